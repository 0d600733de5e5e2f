/*
 * Turns the clipboard's files or a given list of sources into source and destination pairs and
 * hands them to a new FileOperation of the window. Copies and moves take two steps: a background
 * test drops sources that hold the target folder, then a callback on the main thread builds the
 * pairs and starts the operation. Links skip that test and start within the call. A paste also
 * updates the shared cut lists and the clipboard, and these can change between its two steps.
 */
#include "model/operations/FolderPaste.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "model/operations/DropRules.h"
#include "model/operations/FileOperation.h"
#include "model/operations/PasteIntoFolder.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace {

using AcceptedSources = std::function<void(States* global, const QList<QUrl>& accepted)>;

// Finds, off the interface thread, which sources may go into `folder` (none of them holds it), then
// hands those to `then` on the main thread while the window still exists.
void whenSourcesOutsideFolder(
    States* global, const QList<QUrl>& sources, const QUrl& folder, AcceptedSources then)
{
    // The window can close while the test runs, so a guarded pointer crosses the threads and is
    // checked again on the main thread before use.
    QPointer<States> window(global);
    const QString target = QDir::cleanPath(urlPath(folder));
    DispatchQueue::global().async([window, sources, target, then = std::move(then)] {
        QList<QUrl> outside;
        for (const QUrl& source : sources) {
            // A refused source is dropped without a message and the others go on; if none is left,
            // `then` isn't called at all.
            if (!folderLiesInItem(target, urlPath(source)))
                outside.append(source);
        }
        DispatchQueue::main().async([window, outside, then] {
            if (window && !outside.isEmpty())
                then(window, outside);
        });
    });
}

void makeLinksInFolder(States* global, const QList<QUrl>& targets, const QUrl& folder, bool aliases)
{
    // Sources are not tested against the folder here: a link may lie inside the very folder it
    // leads to, as nothing is moved or copied into itself.
    PairList pairs;
    for (const QUrl& target : targets)
        pairs.append(Pair {target, transferPairInto(target, folder).second});
    if (pairs.isEmpty())
        return;
    if (aliases)
        FileOperation::create(global)->createAliases(pairs);
    else
        FileOperation::create(global)->createSymlinks(pairs);
}

} // namespace

bool folderLiesInItem(const QString& folder, const QString& itemPath)
{
    const QString target = QDir::cleanPath(folder);
    const QString item = QDir::cleanPath(itemPath);
    // The paths as written are compared first, which needs no disk access: /a/b/c lies in /a/b,
    // while /a/bc does not.
    if (isSameOrInsidePath(target, item))
        return true;
    // Where links lead can only be read while both volumes answer; otherwise the paths as written decide.
    if (!volumeIsResponsive(target) || !volumeIsResponsive(item))
        return false;
    const QString realTarget = canonicalFilePath(target);
    const QFileInfo info(item);
    // Only the item's parent is resolved. With /home/link leading to /data, a paste of the link
    // into /data/sub compares /data/sub with /home/link and is allowed; resolving the link itself
    // would give /data and refuse it.
    const QString realParent = canonicalFilePath(info.path());
    if (realTarget.isEmpty() || realParent.isEmpty())
        return false;
    // For an item directly under the root the joined path starts with two slashes, which cleanPath
    // reduces to one.
    return isSameOrInsidePath(realTarget, QDir::cleanPath(realParent + u'/' + info.fileName()));
}

FolderTransfer linkDropTransfer()
{
    return Preferences::shared().linking() == 2 ? FolderTransfer::Symlinks : FolderTransfer::Aliases;
}

void pasteClipboardIntoFolder(States* global, const QUrl& folder, bool moveAll)
{
    if (!global || !folder.isLocalFile())
        return;
    const QMimeData* data = Pasteboard::general().mimeData();
    const QList<QUrl> sources = pastedFileURLs(data);
    if (sources.isEmpty())
        return;
    const bool plainCut = Pasteboard::isCut(data);
    // Taken together with the sources, before the background test, so the callback can tell
    // whether the clipboard still holds what is being pasted.
    const qint64 change = Pasteboard::general().changeCount();
    whenSourcesOutsideFolder(global, sources, folder,
        [folder, moveAll, plainCut, change](States* window, const QList<QUrl>& accepted) {
            QList<QPair<QUrl, QUrl>>& trashed = cutToTrashItems();
            // Cleaned so that it can equal a parent path below: /a/b/ becomes /a/b, the parent of
            // /a/b/c.txt.
            const QString target = QDir::cleanPath(urlPath(folder));
            PairList moves;
            PairList copies;
            QList<QUrl> movedBack;
            for (const QUrl& source : accepted) {
                // Only what a Cut put in the Trash goes back under its old name.
                const bool fromTrash = std::any_of(trashed.cbegin(), trashed.cend(),
                    [&](const QPair<QUrl, QUrl>& pair) { return pair.second == source; });
                const QPair<QUrl, QUrl> pair = pasteIntoFolder(source, folder);
                const Pair transfer {pair.first, pair.second};
                // Comes before the cut and `moveAll` cases, so an item from the Trash moves even
                // when neither is set.
                if (fromTrash) {
                    moves.append(transfer);
                    movedBack.append(source);
                } else if (plainCut || moveAll) {
                    // Moving an item into the folder it is in changes nothing.
                    if (QFileInfo(QDir::cleanPath(urlPath(source))).path() != target)
                        moves.append(transfer);
                } else {
                    // Copies into the folder the item is already in are kept, unlike moves.
                    copies.append(transfer);
                }
            }
            if (!moves.isEmpty()) {
                // Removed only after the loop, which looks up every source in this same list.
                trashed.removeIf(
                    [&](const QPair<QUrl, QUrl>& pair) { return movedBack.contains(pair.second); });
                FileOperation::create(window)->move(moves);
                // A cut is pasted once; the items have left the places the clipboard names. What was
                // put on the clipboard since stays.
                if (plainCut) {
                    cutItems().clear();
                    if (Pasteboard::general().changeCount() == change)
                        Pasteboard::general().clear();
                }
            }
            // One paste can start both operations, when some sources come from the Trash and the
            // rest are plain copies.
            if (!copies.isEmpty())
                FileOperation::create(window)->copy(copies);
        });
}

void pasteClipboardAsLinks(States* global, const QUrl& folder, bool aliases)
{
    if (!global || !folder.isLocalFile())
        return;
    makeLinksInFolder(global, pastedFileURLs(Pasteboard::general().mimeData()), folder, aliases);
}

void transferIntoFolder(States* global, const QList<QUrl>& sources, const QUrl& folder, FolderTransfer kind)
{
    if (!global || !folder.isLocalFile() || sources.isEmpty())
        return;
    if (kind == FolderTransfer::Symlinks || kind == FolderTransfer::Aliases) {
        makeLinksInFolder(global, sources, folder, kind == FolderTransfer::Aliases);
        return;
    }
    whenSourcesOutsideFolder(
        global, sources, folder, [folder, kind](States* window, const QList<QUrl>& accepted) {
            const QString target = QDir::cleanPath(urlPath(folder));
            PairList pairs;
            for (const QUrl& source : accepted) {
                // Only a move is skipped here; a copy beside its source goes ahead.
                if (kind == FolderTransfer::Move
                    && QFileInfo(QDir::cleanPath(urlPath(source))).path() == target)
                    continue;
                pairs.append(Pair {source, transferPairInto(source, folder).second});
            }
            if (pairs.isEmpty())
                return;
            // Both link kinds returned earlier, so whatever is not a copy here is a move.
            if (kind == FolderTransfer::Copy)
                FileOperation::create(window)->copy(pairs);
            else
                FileOperation::create(window)->move(pairs);
        });
}
