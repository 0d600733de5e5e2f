#include "model/operations/DocumentTemplates.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/UserFolders.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace DocumentTemplates {

std::optional<QString> folder()
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString chosen = QDir::cleanPath(userTemplatesFolder().value_or(home + QStringLiteral("/Templates")));
    // A desktop that names the home folder has turned templates off.
    if (chosen == home)
        return std::nullopt;
    return chosen;
}

QList<DocumentTemplate> list(const QString& folder)
{
    // Listed by the names' own bytes, so a template whose name is not UTF-8 is read as itself.
    std::vector<DirectoryEntry> entries;
    try {
        entries = DirectoryEnumerator(folder).readAll();
    } catch (const SystemError&) {
        return {};
    }
    const QString base = QDir(folder).absolutePath() + u'/';
    QList<DocumentTemplate> templates;
    for (const DirectoryEntry& entry : entries) {
        const QString name = entry.fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (name.startsWith(QLatin1Char('.')) || dot <= 0 || dot == name.size() - 1)
            continue;
        const QString path = base + name;
        // Regular files (or links to them) that can be read, as a template must be.
        if (!pathIsRegularFile(path) || ::access(encodedFileName(path).constData(), R_OK) != 0)
            continue;
        templates.append({path, name.left(dot), name.mid(dot + 1)});
    }
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(templates.begin(), templates.end(), [&](const DocumentTemplate& a, const DocumentTemplate& b) {
        const int order = collator.compare(a.title, b.title);
        return order != 0 ? order < 0 : a.path < b.path;
    });
    // Two templates of one format would make documents of the same name; the first stands.
    QSet<QString> seen;
    templates.removeIf([&](const DocumentTemplate& t) {
        if (seen.contains(t.format))
            return true;
        seen.insert(t.format);
        return false;
    });
    return templates;
}

std::optional<QString> pathForFormat(const QString& format)
{
    const std::optional<QString> templates = folder();
    if (!templates || format.isEmpty())
        return std::nullopt;
    for (const DocumentTemplate& entry : list(*templates)) {
        if (entry.format == format)
            return entry.path;
    }
    return std::nullopt;
}

} // namespace DocumentTemplates
