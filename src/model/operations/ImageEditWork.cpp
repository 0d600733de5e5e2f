// Turning and mirroring image files in place, with undo through a backup in the private trash.

#include "model/operations/ImageEditWork.h"

#include "model/operations/FileOperation.h"

#include "model/files/CopyNames.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A backup's place: the file's name in `folder`, made unique by the copy-naming rule.
QUrl imageBackupURL(const QUrl& folder, const QString& path)
{
    return uniqueDestinationURL(true, childURL(folder, QFileInfo(path).fileName()));
}

// An image is changed only where the user may write it: a file without write permission is left as it
// is, also for the administrator.
void checkImageWritable(const QString& path)
{
    const QByteArray encoded = encodedFileName(path);
    struct stat info
    {
    };
    if (::stat(encoded.constData(), &info) != 0)
        throw SystemError::file(errno, path, true);
    if (!S_ISREG(info.st_mode))
        throw MyError(operationText("“%1” is not an image file.").arg(QFileInfo(path).fileName()));
    if ((info.st_mode & 0222) == 0 || ::access(encoded.constData(), W_OK) != 0)
        throw SystemError::file(EACCES, path, true);
}

void removeImageLeftover(const QString& path)
{
    try {
        FileRoutines::removeTree(path);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("removeImageLeftover: ") + failureDescription(error));
    }
}

// Turns the file and keeps its former contents as a backup in `trash`; gives the backup.
QUrl transformKeepingBackup(
    const QString& path, const QString& mimeType, ImageTransform transform, const QUrl& trash)
{
    checkImageWritable(path);
    const QByteArray bytes = transformImageFile(path, mimeType, transform);
    const QUrl backup = imageBackupURL(trash, path);
    FileRoutines::copyItem(path, localFilePath(backup));
    try {
        FileRoutines::replaceFileContents(path, bytes);
    } catch (...) {
        removeImageLeftover(localFilePath(backup));
        throw;
    }
    return backup;
}

// The backup takes the file's place; the version it displaces becomes the backup, which is given.
QUrl swapImageWithBackup(const QString& path, const QString& backupPath)
{
    try {
        FileRoutines::exchange(backupPath, path);
        return localFileURL(backupPath);
    } catch (const SystemError& error) {
        if (error.posixCode() != EXDEV)
            throw;
    }
    // Another volume: the backup comes beside the file first, so the exchange is one step there too.
    const QString staging = FileRoutines::temporarySiblingPath(path);
    FileRoutines::copyItem(backupPath, staging);
    try {
        FileRoutines::exchange(staging, path);
    } catch (...) {
        removeImageLeftover(staging);
        throw;
    }
    const QUrl next = imageBackupURL(localFileURL(QFileInfo(backupPath).path()), path);
    try {
        FileRoutines::moveItem(staging, localFilePath(next));
    } catch (...) {
        // The displaced version goes back into place; the backup stays where it was.
        try {
            FileRoutines::exchange(staging, path);
            removeImageLeftover(staging);
        } catch (const std::exception& error) {
            printDiagnostic(QStringLiteral("swapImageWithBackup: ") + failureDescription(error));
        }
        throw;
    }
    removeImageLeftover(backupPath);
    return next;
}

void announceImageFolders(const QList<QString>& paths)
{
    QSet<QUrl> folders;
    for (const QString& path : paths)
        folders.insert(localFileURL(QFileInfo(path).path()));
    fireFolderChanges(folders);
}

} // namespace

ImageEditWork::ImageEditWork(OperationRun& run)
    : m_run(run)
{ }

void ImageEditWork::rotateImage(
    const FileItem& item, ImageTransform transform, std::function<void(std::exception_ptr)> done)
{
    const QString undoName = imageTransformUndoName(transform);
    const QUrl url = item.url;
    const QString mimeType = item.contentType ? item.contentType->preferredMimeType() : QString();
    const std::optional<QUrl> trash = workingFolders().privateTrashFolderURL();
    auto undo = UndoAction::create(undoName, m_run.window());
    DispatchQueue::global().async([self = m_run.shared_from_this(), url, mimeType, transform, trash, undoName,
                                      undo, done]() mutable {
        std::exception_ptr failure;
        QString path;
        QUrl backup;
        try {
            if (!url.isLocalFile())
                throw MyError(operationText("Images on a device can’t be rotated or flipped."));
            if (!trash)
                throw MyError(operationText("Could not access temporary directory."));
            // Through a link, the file it leads to changes and the link stays.
            path = canonicalFilePath(localFilePath(url));
            if (path.isEmpty())
                throw SystemError::file(ENOENT, localFilePath(url), true);
            backup = transformKeepingBackup(path, mimeType, transform, *trash);
            // The backup is ours until undo puts it back; it goes when the application does.
            temporaryItemURLs().append(backup);
        } catch (...) {
            failure = std::current_exception();
        }
        DispatchQueue::main().async([self = std::move(self), path, backup, undoName, failure,
                                        undo = std::move(undo), done = std::move(done)] {
            if (failure) {
                undo->withdraw();
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    printDiagnostic(QStringLiteral("ERROR TRANSFORMING IMAGE: ") + failureDescription(error));
                }
            } else {
                undo->action = [global = self->window(), path, backup, undoName] {
                    FileOperation::performOnNewOperation(
                        global, [path, backup, undoName](FileOperation& fresh) {
                            fresh.restoreImageBackup(localFileURL(path), backup, undoName);
                        });
                };
                announceImageFolders({path});
            }
            if (done)
                done(failure);
            emit self->finished();
        });
    });
}

void ImageEditWork::restoreImageBackup(const QUrl& item, const QUrl& backup, const QString& undoName)
{
    auto undo = UndoAction::create(undoName, m_run.window());
    DispatchQueue::global().async([self = m_run.shared_from_this(), item, backup, undoName, undo]() mutable {
        std::exception_ptr failure;
        QUrl next;
        try {
            next = swapImageWithBackup(localFilePath(item), localFilePath(backup));
            if (next != backup) {
                temporaryItemURLs().remove(backup);
                temporaryItemURLs().append(next);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        DispatchQueue::main().async(
            [self = std::move(self), item, backup, next, undoName, failure, undo = std::move(undo)] {
                if (failure) {
                    showError(failure);
                    undo->withdraw();
                } else {
                    undo->action = [global = self->window(), item, next, undoName] {
                        FileOperation::performOnNewOperation(
                            global, [item, next, undoName](FileOperation& fresh) {
                                fresh.restoreImageBackup(item, next, undoName);
                            });
                    };
                    announceImageFolders({localFilePath(item), localFilePath(backup), localFilePath(next)});
                }
                emit self->finished();
            });
    });
}
