/*
 * Renames an item without replacing an existing one, then updates what depends on its path. Folder
 * monitors and the recent-items history follow on the main queue, while the undo step and the
 * pending selection are set directly and need a window in `m_global`. A failed rename is shown and
 * stops everything after it.
 */
#include "operations/FileOperation.h"

#include "model/dirs/DirMonitor2.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ErrorReporting.h"
#include "model/utilities/UndoAction.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"

#include <QFileInfo>

namespace {

void recordRecentItems(const QString& oldPath, const QString& newPath)
{
    Preferences& preferences = Preferences::shared();
    QList<HistoryEntry> history = preferences.history();
    bool changed = false;
    for (HistoryEntry& entry : history) {
        if (entry.path == oldPath) {
            entry.name = QFileInfo(newPath).fileName();
            entry.path = newPath;
            changed = true;
        }
    }
    if (changed)
        preferences.setHistory(history);
}

} // namespace

void FileOperation::performRename(const QString& oldPath, const QString& newPath, bool select)
{
    try {
        FileRoutines::renameNoReplace(oldPath, newPath);
    } catch (const std::exception& error) {
        showError(error);
        return;
    }
    const QString oldParent = QFileInfo(oldPath).path();
    const QString newParent = QFileInfo(newPath).path();
    // A move between folders changes two listings; a rename in place fires its one folder once.
    DispatchQueue::main().async([oldParent, newParent] {
        DirMonitor2::fireShared(QUrl::fromLocalFile(oldParent));
        if (newParent != oldParent)
            DirMonitor2::fireShared(QUrl::fromLocalFile(newParent));
    });
    if (m_global) {
        // The undo block holds the window weakly. Running it while the window lives performs the
        // swapped rename, which registers the opposite step in turn.
        QPointer<States> window = m_global;
        m_global->undoManager.registerUndo(m_global, [window, oldPath, newPath] {
            FileOperation(window).performRename(newPath, oldPath, true);
        });
        m_global->undoManager.setActionName(undoActionName("Rename 1"));
        if (select)
            m_global->pendingSelectURLs = QList<QUrl> {QUrl::fromLocalFile(newPath)};
    }
    DispatchQueue::main().async([oldPath, newPath] { recordRecentItems(oldPath, newPath); });
}
