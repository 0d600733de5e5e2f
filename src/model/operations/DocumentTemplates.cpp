#include "model/operations/DocumentTemplates.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace DocumentTemplates {

std::optional<QString> folderInUserDirs(const QByteArray& contents, const QString& home)
{
    static const QRegularExpression line(QStringLiteral(R"(^\s*XDG_TEMPLATES_DIR\s*=\s*"([^"]*)\"\s*$)"));
    for (const QByteArray& text : contents.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text).trimmed());
        if (!match.hasMatch())
            continue;
        QString value = match.captured(1);
        if (value == QLatin1String("$HOME") || value.startsWith(QLatin1String("$HOME/")))
            value = home + value.mid(5);
        else if (!value.startsWith(QLatin1Char('/')))
            continue;
        return QDir::cleanPath(value);
    }
    return std::nullopt;
}

std::optional<QString> folder()
{
    const QString home = QDir::cleanPath(QDir::homePath());
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/user-dirs.dirs"));
    std::optional<QString> configured;
    // A few lines; the start of anything larger (a link to a device) is enough.
    if (file.open(QIODevice::ReadOnly))
        configured = folderInUserDirs(file.read(64 * 1024), home);
    const QString chosen = configured.value_or(home + QStringLiteral("/Templates"));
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
