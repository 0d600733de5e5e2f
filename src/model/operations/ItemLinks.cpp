// Symbolic links and aliases made and removed one at a time, never over or instead of another item.
#include "model/operations/ItemLinks.h"

#include "model/operations/AliasRecords.h"
#include "model/operations/OperationErrors.h"
#include "model/utilities/MyError.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString linkedItemName(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

} // namespace

void makeItemLink(const QUrl& target, const QUrl& link, bool alias)
{
    const QString targetPath = QDir::cleanPath(localFilePath(target));
    const QString linkPath = QDir::cleanPath(localFilePath(link));
    if (!alias && !statAttributesIfAny(targetPath))
        throw MyNoFileError(
            operationText("Couldn’t not create the symbolic link because the file “%1” doesn’t exist")
                .arg(linkedItemName(targetPath)));
    // symlink fails on any existing name, a dangling link included: nothing is ever replaced.
    if (::symlink(encodedFileName(targetPath).constData(), encodedFileName(linkPath).constData()) != 0)
        throw SystemError::file(errno, linkPath, true);
    if (alias) {
        try {
            AliasRecords::add(linkPath, targetPath);
        } catch (...) {
            ::unlink(encodedFileName(linkPath).constData());
            throw;
        }
    }
}

void removeItemLink(const QUrl& link, bool alias)
{
    const QString linkPath = QDir::cleanPath(localFilePath(link));
    const FileAttributes attributes = statAttributes(linkPath, false);
    // Only the link itself goes: an item that took its name since is not ours to remove.
    if (!attributes.isSymbolicLink())
        throw MyForbiddenError(
            operationText("“%1” is no longer a link and was not removed.").arg(linkedItemName(linkPath)));
    if (alias)
        AliasRecords::remove(attributes.device, attributes.inode);
    if (::unlink(encodedFileName(linkPath).constData()) != 0)
        throw SystemError::file(errno, linkPath, true);
}
