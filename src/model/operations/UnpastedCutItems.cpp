/*
 * Walks the shared cut-to-Trash record once: items lying directly in the private trash are moved
 * back, pairs that lie elsewhere stay in the record, and vanished items are dropped from it. A
 * move that fails is listed in the result and leaves the record too. The record and, on request,
 * the clipboard are rewritten after the loop.
 */
#include "model/operations/UnpastedCutItems.h"

#include "model/files/MergedListings.h"
#include "model/operations/OperationErrors.h"
#include "model/operations/Updater.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool unpastedItemExists(const QString& path)
{
    struct stat attributes
    {
    };
    // lstat does not follow links, so a trashed symbolic link counts as present even when its
    // target is gone.
    return ::lstat(encodedFileName(path).constData(), &attributes) == 0;
}

} // namespace

UnpastedCutItems returnUnpastedCutItems(bool updateClipboard)
{
    UnpastedCutItems result;
    QList<QPair<QUrl, QUrl>>& record = cutToTrashItems();
    const std::optional<QUrl> privateTrash = workingFolders().privateTrashFolderURL();
    if (!privateTrash || record.isEmpty())
        return result;
    // Asked before the record shrinks, as checkPasteboard compares the clipboard with the record
    // as it stands.
    const bool clipboardHoldsCut = updateClipboard && Updater::checkPasteboard();
    const QString trashFolder = QDir::cleanPath(localFilePath(*privateTrash));
    QList<QPair<QUrl, QUrl>> remaining;
    for (const auto& pair : record) {
        const QString trashed = QDir::cleanPath(localFilePath(pair.second));
        // Matches direct children alone: with the trash folder /t, /t/a is handled here while
        // /t/sub/a remains in the record.
        if (QFileInfo(trashed).path() != trashFolder) {
            remaining.append(pair);
            continue;
        }
        // Emptied from the Trash by the user meanwhile: nothing is left to return.
        if (!unpastedItemExists(trashed))
            continue;
        try {
            FileRoutines::moveItem(trashed, QDir::cleanPath(localFilePath(pair.first)));
            removeTrashRecord(trashed);
            result.returned.append(pair.first);
        } catch (const std::exception& error) {
            printDiagnostic(QStringLiteral("returnUnpastedCutItems: ") + failureDescription(error));
            result.kept.append(pair);
        }
    }
    // Equal sizes mean that no pair lay in the private trash, so record and clipboard need no
    // rewrite.
    if (remaining.size() == record.size())
        return result;
    record = remaining;
    if (clipboardHoldsCut) {
        if (remaining.isEmpty()) {
            Pasteboard::general().clear();
        } else {
            QList<QUrl> trashed;
            for (const auto& pair : remaining)
                trashed.append(pair.second);
            Pasteboard::general().writeURLs(trashed, false);
        }
    }
    return result;
}
