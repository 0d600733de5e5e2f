/*
 * Rebuilds the stored history list around one folder and writes it back whole.
 */
#include "model/dirs/FolderHistory.h"

#include "model/dirs/DirItem.h"
#include "model/prefs/Preferences.h"

void recordFolderHistory(const DirItem& node, bool replace)
{
    recordFolderHistory(node, replace, Preferences::shared());
}

void recordFolderHistory(const DirItem& node, bool replace, Preferences& preferences)
{
    constexpr qsizetype limit = 10;
    QString name;
    // The trailing slash goes first, because a URL ending in one has an empty file name.
    if (node.name && !node.name->isEmpty())
        name = *node.name;
    else
        name = node.destinationUrl.adjusted(QUrl::StripTrailingSlash).fileName();
    const HistoryEntry entry {name, node.key()};

    QList<HistoryEntry> list = preferences.history();
    // With A, B, C stored and `replace` set, D gives D, B, C, but the known B gives B, A, C.
    if (list.contains(entry))
        list.removeAll(entry);
    else if (replace && !list.isEmpty())
        list.removeFirst();
    list.prepend(entry);
    if (list.size() > limit)
        list.resize(limit);
    preferences.setHistory(std::move(list));
}
