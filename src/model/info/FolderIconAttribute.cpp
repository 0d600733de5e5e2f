/*
 * Stores a folder's icon as JSON in an extended attribute, or removes it. write rejects non-local
 * URLs, then lets jsonFor choose the key through isSingleCharacter, and turns a SystemError into
 * false.
 */
#include "model/info/FolderIconAttribute.h"

#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

namespace FolderIconAttribute {

const QString& attributeName()
{
    static const QString name = QStringLiteral("com.apple.icon.folder#S");
    return name;
}

bool isSingleCharacter(const QString& text)
{
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The first grapheme must end where the text ends: "ab" gives 1 against size 2, while a flag
    // gives 4 of 4 UTF-16 units.
    return finder.toNextBoundary() == text.size();
}

QByteArray jsonFor(const QString& icon)
{
    QJsonObject object;
    object.insert(isSingleCharacter(icon) ? QStringLiteral("emoji") : QStringLiteral("sym"), icon);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool write(const QUrl& folder, const std::optional<QString>& icon)
{
    if (!folder.isLocalFile())
        return false;
    const QString path = localFilePath(folder);
    try {
        if (!icon)
            return ExtendedAttributes::remove(path, attributeName());
        ExtendedAttributes::set(path, attributeName(), jsonFor(*icon));
        return true;
    } catch (const SystemError&) {
        return false;
    }
}

} // namespace FolderIconAttribute
