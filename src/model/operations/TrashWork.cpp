// Move to Trash and put back, delete, cut via Trash and paste back, and the one step that moves an
// item into a trash.
#include "model/operations/TrashWork.h"

#include "model/operations/CopyErrorDesk.h"
#include "model/operations/CopyMoveWork.h"
#include "model/operations/FileOperation.h"

#include "model/devices/DeviceFiles.h"
#include "model/devices/DevicePaths.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/DirTree.h"
#include "model/files/CopyNames.h"
#include "model/files/MergedListings.h"
#include "model/network/GvfsFolders.h"
#include "model/operations/CopyRun.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/OperationSounds.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/ModalDepth.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// How the share an item lies on is named: the desktop's name of a gvfs share ("public on nas"),
// "share on server" for a kernel mount of a share, else the mount's folder. The mount table is read
// here: the shared watcher lives on the main thread.
QString shareNameOf(const QString& path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    const std::vector<MountEntry> mounts = table.open(QIODevice::ReadOnly)
        ? Volumes::parseMountInfo(table.readAll())
        : std::vector<MountEntry>();
    const MountEntry* found = nullptr;
    for (const MountEntry& mount : mounts) {
        const QString point = QDir::cleanPath(mount.mountPoint);
        // The longest mount point that contains the path wins: for /mnt/nas/a both "/" and
        // "/mnt/nas" match, and the second is taken. The added slash keeps /mnt/nas from claiming
        // /mnt/nas2/a; the root already ends in one.
        if ((path == point || path.startsWith(point == u"/" ? point : point + u'/'))
            && (!found || point.size() > QDir::cleanPath(found->mountPoint).size()))
            found = &mount;
    }
    // Also the way out when the mount table could not be opened: the item's folder stands in for
    // the share's name.
    if (!found)
        return QFileInfo(path).path();
    const QString point = QDir::cleanPath(found->mountPoint);
    if (found->fileSystemType == u"fuse.gvfsd-fuse") {
        // Each share is one folder directly below the gvfs mount, so the first path component
        // after the mount point identifies it. When it has no display name, the code goes on to
        // the general rules below.
        const QString folder = path.mid(point.size() + 1).section(u'/', 0, 0);
        if (const std::optional<QString> name = gvfsShareDisplayNameOfFolder(folder))
            return *name;
    }
    // A source of "//nas/public" splits into "nas" and "public" and gives "public on nas". Local
    // sources such as /dev/sda1 begin with a single slash and fall through to the mount folder's
    // name.
    const QStringList source = found->source.split(u'/', Qt::SkipEmptyParts);
    if (found->source.startsWith(QStringLiteral("//")) && source.size() >= 2)
        return operationText("%1 on %2").arg(source.last(), source.first());
    // The root has no file name, so it is shown as "/" itself.
    return QFileInfo(point).fileName().isEmpty() ? point : QFileInfo(point).fileName();
}

QString trashedItemName(const QUrl& url)
{
    if (url.scheme() == QLatin1String("idevice"))
        return url.adjusted(QUrl::StripTrailingSlash).fileName();
    // cleanPath drops a trailing slash; with it, QFileInfo would give a folder an empty name.
    return QFileInfo(QDir::cleanPath(localFilePath(url))).fileName();
}

QString createdByUsText(const QUrl& url)
{
    return operationText("Could not remove “%1”. This file was created by Arvenzo and will be automatically "
                         "deleted when Arvenzo quits.")
        .arg(trashedItemName(url));
}

bool isTemporaryItem(const QUrl& url)
{
    return temporaryItemURLs().contains(url) || isAppWorkingDirectory(url);
}

// The error a volume without a Trash gives.
bool isNoTrashError(const std::exception& error)
{
    const auto* system = dynamic_cast<const SystemError*>(&error);
    return system && system->code() == SystemError::FeatureUnsupported;
}

// The device number of the file system a folder lies on, or none when the folder cannot be read.
// Callers compare two of them to choose between a rename and a copy, as a rename cannot cross file
// systems.
std::optional<uint64_t> deviceOfFolder(const QString& path)
{
    try {
        return statAttributes(path, true).device;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The private trash's record of an item now in it; without one, it would still be in the Trash, only
// without its place and time.
void keepPrivateTrashRecord(const QUrl& placed, const QString& originalPath)
{
    try {
        writePrivateTrashRecord(localFilePath(placed), originalPath);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("FileOperation.trashItem: no record: ") + failureDescription(error));
    }
}

QUrl parentURL(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveFilename).adjusted(QUrl::StripTrailingSlash);
}

} // namespace

TrashWork::TrashWork(OperationRun& run)
    : m_run(run)
{ }

// How many items may be deleted at once: 6, lowered to 4 as soon as one lies on a network volume,
// and 1 when any item is on a device, whatever the others are. Items on a local disk and on a
// share together give min(6, 4) = 4.
int deleteWorkerCount(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return 1;
    int count = 6;
    QSet<uint64_t> seen;
    for (const QUrl& url : urls) {
        if (url.scheme() == QLatin1String("idevice"))
            return 1;
        const auto device = deviceOfFolder(QFileInfo(localFilePath(url)).path());
        // Each file system is judged once, by the first item found on it, so a long list from one
        // folder costs one network check. An item whose folder cannot be read leaves the count as
        // it is.
        if (!device || seen.contains(*device))
            continue;
        seen.insert(*device);
        count = std::min(count, isOnNetworkVolume(url) ? 4 : 6);
    }
    return count;
}

// Tries the system Trash, then the private trash, then permanent deletion with the user's consent.
// False means the item is in no trash: deleted, skipped, cancelled or not movable. True alone does
// not prove arrival, since a copy that failed leaves resultingItemURL untouched; runMoveToTrash
// therefore tests both. With forcePrivateTrash the deletion part is not reached, because a cut
// item must still exist for the paste.
bool TrashWork::trashItem(const QUrl& url, QUrl* resultingItemURL, bool isCalled, bool forcePrivateTrash)
{
    const bool onDevice = url.scheme() == QLatin1String("idevice");
    const QString path = onDevice ? QString() : QDir::cleanPath(localFilePath(url));
    std::exception_ptr refusal;
    try {
        // A device has no Trash: its items can only go to the private trash on this computer.
        if (onDevice)
            throw SystemError::file(EOPNOTSUPP, devicePathOf(url), true);
        const QString placed = Trash::moveToTrash(path);
        if (resultingItemURL)
            *resultingItemURL = localFileURL(placed);
        return true;
    } catch (const std::exception&) {
        // Kept so that the last part can judge and rethrow the Trash's own error, whatever goes
        // wrong with the private trash in between.
        refusal = std::current_exception();
    }

    // The Trash refused: the private trash, where allowed.
    const std::optional<QUrl> privateTrash = workingFolders().privateTrashFolderURL();
    // The preference allows the private trash for ordinary use; a cut passes forcePrivateTrash and
    // does not depend on it.
    const bool mayUsePrivate = forcePrivateTrash || Preferences::shared().usePrivateTrash();
    if (privateTrash && mayUsePrivate) {
        // Nothing leaves a server for this computer without the user's word.
        if (!onDevice && !forcePrivateTrash && !isCalled && isOnNetworkVolume(url)) {
            switch (m_run.askPrivateTrashQuestion(url, shareNameOf(path))) {
            case OperationRun::PrivateTrashAnswer::moveToPrivateTrash:
                break;
            case OperationRun::PrivateTrashAnswer::deleteImmediately:
                // The callback lets a cancel stop the removal inside a large folder. The result is
                // false because nothing went to a trash and there is nothing to put back.
                FileRoutines::removeTree(path, [this] { return m_run.isCancelled.load(); });
                return false;
            case OperationRun::PrivateTrashAnswer::cancel:
                m_run.isCancelled = true;
                return false;
            }
        }
        if (!isCalled) {
            // Progress titles are set on the main thread. The block holds a shared pointer to the
            // run, which keeps it alive until the main queue gets there. With two items completed
            // the title counts the one under way and says 3.
            DispatchQueue::main().async([self = m_run.shared_from_this()] {
                OperationProgress& progress = self->operationProgress();
                progress.setTitle(operationText(
                    "Moving %n items to private trash...", progress.progress.completedUnitCount() + 1));
            });
        }
        try {
            // A file or a link standing in its place is no private trash; the error says where.
            if (!isDirectoryResource(*privateTrash))
                throw MyError(operationText("The private trash cannot be used: “%1” is not a folder.")
                                  .arg(localFilePath(*privateTrash)));
            const QUrl destination
                = uniqueDestinationURL(true, childURL(*privateTrash, trashedItemName(url)));
            if (onDevice) {
                // Copied over, then only what was copied is removed from the device.
                const Success outcome = CopyMoveWork(m_run).copyOrMove(url, destination, nullptr, true, true);
                // A partial success counts too: something has arrived, so it gets its record and
                // its place is reported. Otherwise the place stays unset.
                if (outcome == Success::success || outcome == Success::someSuccess) {
                    keepPrivateTrashRecord(destination, devicePathOf(url));
                    if (resultingItemURL)
                        *resultingItemURL = destination;
                }
                return true;
            }
            // The parent folders are compared, since the destination itself does not exist yet. On
            // one file system a single rename moves the item, however large it is. Across two,
            // copyIntoPrivateTrash takes folders it can share among workers, and what it declines
            // goes through one copyOrMove.
            const auto from = deviceOfFolder(QFileInfo(path).path());
            const auto to = deviceOfFolder(QFileInfo(localFilePath(destination)).path());
            if (!from || !to)
                throw SystemError::file(EIO, path, false);
            QUrl placed = destination;
            if (*from == *to) {
                FileRoutines::renameNoReplace(path, localFilePath(destination));
            } else if (const auto staged = copyIntoPrivateTrash(url, destination)) {
                // Nothing arrived: the run's questions settled it (skipped or cancelled) and the
                // folder is whole where it was, so it is in no trash.
                if (!staged->sourceRemoved)
                    return false;
                // sourceRemoved was tested above for being set, not for being true. False means
                // that the copy was made but the old folder still holds something; the item then
                // counts as trashed and gets its record.
                placed = staged->destination;
            } else {
                const Success outcome = CopyMoveWork(m_run).copyOrMove(url, destination, nullptr, true, true);
                // A cleared place skips the record and leaves the caller's URL empty, so the item
                // is not listed as trashed.
                if (outcome != Success::success && outcome != Success::someSuccess)
                    placed.clear();
            }
            if (!placed.isEmpty()) {
                keepPrivateTrashRecord(placed, path);
                if (resultingItemURL)
                    *resultingItemURL = placed;
            }
            return true;
        } catch (const std::exception& error) {
            printDiagnostic(
                QStringLiteral("FileOperation.trashItem: private trash: ") + failureDescription(error));
            // A forced move ends here. An ordinary one goes on to the question below, as if there
            // were no private trash.
            if (forcePrivateTrash)
                return false;
        }
    } else if (forcePrivateTrash) {
        return false;
    }

    // Nowhere to keep it: delete it permanently only when the user says so.
    try {
        std::rethrow_exception(refusal);
    } catch (const std::exception& error) {
        const bool protectedLocation = isProtectedLocalLocation(url);
        // Deletion is offered only for a protected location or a volume without a Trash. Other
        // errors go to the caller, whose loop reports them with the operation's title.
        if (!protectedLocation && !isNoTrashError(error))
            throw;
        // Preset for the case that the user has already answered "delete all". That answer is kept
        // in this object, and startMoveToTrash makes a new one for each operation, so it does not
        // carry over to the next.
        OperationRun::TrashAnswer answer = OperationRun::TrashAnswer::deleteAll;
        if (!m_deleteAllPermanently)
            answer = m_run.askTrashQuestion(url, protectedLocation);
        switch (answer) {
        case OperationRun::TrashAnswer::cancel:
            m_run.isCancelled = true;
            return false;
        case OperationRun::TrashAnswer::skip:
            return false;
        case OperationRun::TrashAnswer::deleteAll:
            m_deleteAllPermanently = true;
            break;
        case OperationRun::TrashAnswer::deletePermanently:
            break;
        }
        if (onDevice) {
            removeDeviceItem(url);
            return false;
        }
        if (protectedLocation) {
            // The user's own rights do not suffice here, so the step goes through the run's root
            // retry. A failure is shown at once instead of thrown; a cancel passes silently.
            const OperationRun::RootResult result = m_run.retryItemAsRoot(OpKind::deleteItem, url, url);
            if (result.kind == OperationRun::RootResult::Kind::failure)
                showError(MyError(result.message));
            return false;
        }
        FileRoutines::removeTree(path, [this] { return m_run.isCancelled.load(); });
        // The item is gone, not trashed: false makes runMoveToTrash drop the pair, so undo does
        // not look for it.
        return false;
    }
}

// A folder into the private trash on another volume ------------------------------------------------

std::optional<TrashWork::PrivateTrashCopy> TrashWork::copyIntoPrivateTrash(
    const QUrl& source, const QUrl& destination)
{
    // An empty result means "not handled here" and sends trashItem to the single copy. That is the
    // case for anything but a folder, and for a place where fewer than two workers are allowed.
    if (!isDirectoryResource(source))
        return std::nullopt;
    const PairList pairs {{source, destination}};
    const int workers = copyWorkerCount(pairs);
    if (workers < 2)
        return std::nullopt;
    Queue queue(pairs);
    // The files go one by one, so the move can wait between them.
    const bool wasPausable = m_run.operationProgress().progress.isPausable();
    m_run.operationProgress().progress.setPausable(true);
    CopyMoveWork moving(m_run);
    // Files leave the source during the run, so afterwards it holds folders, files that were kept
    // because they changed, and whatever was skipped or not reached.
    moving.setRemovesSourcesAsCopied(true);
    copyRun(moving, queue, workers);
    m_run.operationProgress().progress.setPausable(wasPausable);

    const QStringList kept = moving.takeKeptSources();
    if (!kept.isEmpty())
        m_run.askToContinueAfterError(
            MyError(operationText("Some items stayed at their old place because they changed "
                                  "while they were moved: %1")
                        .arg(kept.join(QStringLiteral(", ")))),
            operationText("Error while deleting"));

    const PairList done = queue.doneElements();
    // No value for sourceRemoved is how the caller learns that nothing arrived and that it must
    // not report the folder as trashed.
    if (done.isEmpty())
        return PrivateTrashCopy {std::nullopt, destination};
    // A folder merged into one that was there is done as its children, at the place asked for.
    QUrl placed = destination;
    // The top folder's own pair names the place it really got, which may differ from the one asked
    // for.
    for (const Pair& pair : done) {
        if (pair.source == source && pair.destination) {
            placed = *pair.destination;
            break;
        }
    }
    // Only folders that were copied go: one the run never reached, or failed to make, stays even
    // when empty.
    return PrivateTrashCopy {removeEmptyFolderTree(source, placed), placed};
}

namespace {

// The folders below an open folder, by their paths relative to it, parents first; links are not
// followed and folders that cannot be read are passed over.
std::vector<QByteArray> sourceFoldersBelow(int top)
{
    // A stack of folders still to be read. A folder is listed while its parent is being read, so
    // "a" comes before "a/b"; removeEmptyFolderTree then sorts the list into the order it needs.
    std::vector<QByteArray> folders;
    std::vector<QByteArray> pending {QByteArray(".")};
    while (!pending.empty()) {
        const QByteArray relative = pending.back();
        pending.pop_back();
        const FileDescriptor folder = FileRoutines::openFolderWithoutLinks(top, relative);
        if (!folder.isValid())
            continue;
        try {
            DirectoryEnumerator entries(folder.get(), QByteArrayLiteral("."));
            for (const DirectoryEntry& entry : entries.readAll()) {
                if (entry.type != DirectoryEntryType::Directory)
                    continue;
                // Children of the top get their bare name, without a leading "./". The slash count
                // used for sorting, and the split into parent and name, rely on this.
                const QByteArray child = relative == "." ? entry.name : relative + '/' + entry.name;
                folders.push_back(child);
                pending.push_back(child);
            }
        } catch (const std::exception&) { }
    }
    return folders;
}

} // namespace

// Removes the empty folders below root and then root itself, and tells whether root is gone. Files
// are left alone: a folder that still holds one cannot be removed, and neither can the folders
// above it.
bool TrashWork::removeEmptyFolderTree(const QUrl& root, const std::optional<QUrl>& copiedTo)
{
    const QString rootPath = QDir::cleanPath(localFilePath(root));
    // The top is opened once and the walk below goes by this descriptor, so renaming a folder on
    // the way to it does not lead the walk elsewhere. O_NOFOLLOW makes the open fail when root
    // itself is a link.
    const FileDescriptor top(
        ::open(encodedFileName(rootPath).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.isValid())
        return false;
    FileDescriptor counterpart;
    if (copiedTo) {
        counterpart.reset(::open(encodedFileName(QDir::cleanPath(localFilePath(*copiedTo))).constData(),
            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Without the copy there is no telling which folders were copied, so none is removed.
        if (!counterpart.isValid())
            return false;
    }
    std::vector<QByteArray> folders = sourceFoldersBelow(top.get());
    // Deepest first, by the number of slashes: "a/b/c" has 2, "a/b" has 1 and "a" has 0. A folder
    // can be empty only after its subfolders have gone.
    std::stable_sort(folders.begin(), folders.end(),
        [](const QByteArray& a, const QByteArray& b) { return a.count('/') > b.count('/'); });
    for (const QByteArray& relative : folders) {
        // A folder without a counterpart at the destination was not copied. It stays, and with it
        // the folders above it.
        if (counterpart.isValid()
            && !FileRoutines::openFolderWithoutLinks(counterpart.get(), relative).isValid())
            continue;
        // "a/b" is removed as "b" in the opened "a". For a plain "a" there is no slash, the index
        // is -1, and the name is taken whole from the top folder.
        const qsizetype slash = relative.lastIndexOf('/');
        const FileDescriptor parent = FileRoutines::openFolderWithoutLinks(
            top.get(), slash < 0 ? QByteArray(".") : relative.left(slash));
        // A folder that still holds something stays.
        if (parent.isValid())
            ::unlinkat(parent.get(), relative.mid(slash + 1).constData(), AT_REMOVEDIR);
    }
    // rmdir refuses a folder that is not empty, so the result also tells whether anything was left
    // behind.
    return ::rmdir(encodedFileName(rootPath).constData()) == 0;
}

// Move to Trash ----------------------------------------------------------------------------------

void TrashWork::moveToTrash(const QList<QUrl>& urls)
{
    startMoveToTrash(urls, false);
}

void TrashWork::startMoveToTrash(const QList<QUrl>& urls, bool cut)
{
    m_run.operationProgress().progress.setTotalUnitCount(0);
    if (urls.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    const QString title = operationText("Moving %n items to trash...", urls.size());
    m_run.operationProgress().setTitle(title);
    m_run.run(title, cut ? QStringLiteral("tray.and.arrow.down") : QStringLiteral("trash"));
    // Created before the work starts. Only the end of runMoveToTrash gives it an action, or
    // withdraws it when nothing was moved.
    auto undo = UndoAction::create(undoActionName(cut ? "Cut via Trash" : "Move to Trash"), m_run.window());
    PairList pairs;
    // Both sides start out equal, which marks an item as not moved yet; runMoveToTrash sorts out
    // failed items by this.
    for (const QUrl& url : urls)
        pairs.append({url, url});
    // Captures the run and not this object: the work makes its own TrashWork, so the one that
    // started it may be gone by then.
    m_run.startWork([&run = m_run, pairs, undo, cut] { TrashWork(run).runMoveToTrash(pairs, undo, cut); });
}

// Whether a cut only marks the items on the clipboard instead of moving them to a trash. One item
// on a device, in a protected place or, with the preference set, in cloud storage decides for the
// whole list, so a cut is not split between the two ways.
bool TrashWork::cutIsPlain(const QList<QUrl>& urls, bool isInTrash)
{
    const Preferences& preferences = Preferences::shared();
    if (isInTrash || !preferences.cutViaTrash())
        return true;
    for (const QUrl& url : urls) {
        if (url.scheme() == QLatin1String("idevice") || isProtectedLocalLocation(url))
            return true;
        if (preferences.internalCutForCS()
            && url.toString().contains(QLatin1String("/Library/CloudStorage/")))
            return true;
    }
    return false;
}

void TrashWork::cut(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    // The list first: the watcher then finds exactly its items on the clipboard.
    cutItems() = urls;
    Pasteboard::general().writeURLs(urls, true);
}

void TrashWork::cutViaTrash(const QList<QUrl>& urls, bool isInTrash)
{
    if (cutIsPlain(urls, isInTrash)) {
        cut(urls);
        return;
    }
    startMoveToTrash(urls, true);
}

void TrashWork::runMoveToTrash(const PairList& pairs, std::shared_ptr<UndoAction> undo, bool cut)
{
    Queue queue(pairs);
    PairLoop loop;
    loop.errorTitle
        = cut ? operationText("Error while cutting to trash") : operationText("Error while moving to trash");
    loop.step = [this, cut](const Pair& pair, Queue& queue, PairFailure&) {
        const QUrl url = *pair.source;
        // Temporary items are refused before anything is touched. The exception goes to the loop,
        // which handles it as this item's failure.
        if (isTemporaryItem(url)) {
            if (cut)
                throw MyForbiddenError(
                    operationText("Could not cut “%1”. This file was created by Arvenzo and "
                                  "will be automatically deleted when Arvenzo quits.")
                        .arg(trashedItemName(url)));
            throw MyForbiddenError(createdByUsText(url));
        }
        QUrl placed;
        if (trashItem(url, &placed, false, cut) && !placed.isEmpty()) {
            // The pair now leads from the old place to the place in the trash. Undo, the cut list
            // and the clipboard are built from it.
            queue.replaceCurrent({url, placed});
        } else {
            // Removing an element moves the next one into its index. Stepping back makes the
            // loop's advance land on it: after removing index 2, the former 3 is the new 2,
            // reached from 1.
            queue.removeCurrent();
            queue.stepBack();
        }
        // Counted for items that were skipped or deleted as well, so the progress still reaches
        // its end.
        m_run.advanceProgressByOne();
        return true;
    };
    PairList done = m_run.forEachPair(queue, loop);
    // A failed item left in the list still has two equal sides: nothing of it is in a trash.
    done.removeIf([](const Pair& pair) { return pair.source == pair.destination; });
    // A cut's items stay on their devices until the paste.
    m_run.finishPairs(cut ? PairList() : done, [&run = m_run, done, undo, cut] {
        if (done.isEmpty()) {
            undo->withdraw();
            return;
        }
        PairList back;
        QList<QUrl> trashed;
        for (const Pair& pair : done) {
            // Turned round for undo: put back moves from the place in the trash to the former
            // place.
            back.append({pair.destination, pair.source});
            trashed.append(*pair.destination);
        }
        undo->action = [global = run.window(), back, cut] {
            FileOperation::performOnNewOperation(global, [back, cut](FileOperation& fresh) {
                if (cut)
                    fresh.pasteBack(back);
                else
                    fresh.putBack(back);
            });
        };
        // The sidebar drops what it kept for items reached through a link.
        for (const Pair& pair : done)
            DirTree::shared().forgetHashPrefix(*pair.source);
        if (!cut) {
            playTrashSound();
            return;
        }
        // The former place comes first and the place in the trash second; putBackPlace and
        // takePutBackPairs read the cut list in that order.
        QList<QPair<QUrl, QUrl>> record;
        for (const Pair& pair : done)
            record.append({*pair.source, *pair.destination});
        // The list first: the watcher then finds exactly its items on the clipboard.
        cutItems().clear();
        cutToTrashItems() = record;
        // The clipboard gets the places in the trash, since the items no longer exist where they
        // were cut.
        Pasteboard::general().writeURLs(trashed, false);
    });
}

// Put back ---------------------------------------------------------------------------------------

void TrashWork::putBack(const PairList& pairs)
{
    startPutBack(pairs, false);
}

void TrashWork::pasteBack(const PairList& pairs)
{
    startPutBack(pairs, true);
}

void TrashWork::startPutBack(const PairList& pairs, bool cut)
{
    m_run.operationProgress().progress.setTotalUnitCount(0);
    if (pairs.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    const QString title = operationText("Moving %n items from trash...", pairs.size());
    m_run.operationProgress().setTitle(title);
    m_run.run(title, cut ? QStringLiteral("tray.and.arrow.up") : QStringLiteral("trash.slash"));
    auto undo = UndoAction::create(undoActionName(cut ? "Cut via Trash" : "Move to Trash"), m_run.window());
    // Across volumes the items merge into folders that exist again and skip files that do, unasked.
    m_run.mergeDirs = true;
    m_run.skipFile = true;
    m_run.applyToAllDirs = true;
    m_run.applyToAllFiles = true;
    m_run.startWork([&run = m_run, pairs, undo, cut] { TrashWork(run).runPutBack(pairs, undo, cut); });
}

void TrashWork::runPutBack(const PairList& pairs, std::shared_ptr<UndoAction> undo, bool cut)
{
    Queue queue(pairs);
    PairLoop loop;
    loop.errorTitle = operationText("Error while moving items from trash");
    loop.step = [this](const Pair& pair, Queue& queue, PairFailure& failure) {
        // The sides of a pair choose the step: both set moves an item, only a destination makes a
        // folder, only a source removes one. A pair with neither side, or with two equal sides,
        // has nothing to do and is dropped from the queue.
        if ((!pair.source && !pair.destination) || pair.source == pair.destination) {
            queue.removeCurrent();
            queue.stepBack();
        } else if (!pair.source) {
            const QString folder = localFilePath(*pair.destination);
            // Set before the work, so that an error thrown below is reported with this title and
            // this folder instead of the loop's general title.
            failure = {operationText("Error while creating a folder"), *pair.destination,
                parentURL(*pair.destination)};
            // A folder that already exists is taken as it is, so repeating the step does no harm.
            if (!itemExists(folder))
                FileRoutines::makeFolder(folder);
        } else if (!pair.destination) {
            const QString folder = localFilePath(*pair.source);
            failure = {operationText("Error while removing a folder"), *pair.source, parentURL(*pair.source)};
            DirectoryEnumerator entries(folder);
            // Only an empty folder is removed. One that has gained contents since stays, without
            // an error.
            if (entries.nextBatch().empty()) {
                if (isTemporaryItem(*pair.source))
                    throw MyForbiddenError(createdByUsText(*pair.source));
                if (::rmdir(encodedFileName(folder).constData()) != 0)
                    throw SystemError::file(errno, folder, true);
            }
        } else {
            const QString from = localFilePath(*pair.source);
            const QString to = localFilePath(*pair.destination);
            // Items trashed from a device go back to it by copying (its folders are on no volume here).
            if (pair.source->scheme() == QLatin1String("idevice")
                || pair.destination->scheme() == QLatin1String("idevice")) {
                CopyMoveWork(m_run).copyOrMove(*pair.source, *pair.destination, &queue, true, false);
            } else {
                const auto fromDevice = deviceOfFolder(QFileInfo(from).path());
                const auto toDevice = deviceOfFolder(QFileInfo(to).path());
                if (!fromDevice)
                    throw SystemError::file(errno ? errno : ENOENT, QFileInfo(from).path(), false);
                if (!toDevice)
                    throw SystemError::file(ENOENT, QFileInfo(to).path(), false);
                // On one file system the item is moved straight back. The record goes after the
                // move, because putBack leaves by an exception when it fails, and the item still
                // in the trash then keeps the note of its former place.
                if (*fromDevice == *toDevice) {
                    Trash::putBack(from, to);
                    removeTrashRecord(from);
                } else {
                    const Success outcome = CopyMoveWork(m_run).copyOrMove(
                        *pair.source, *pair.destination, &queue, true, false);
                    // After a skipped or failed copy the record stays, so the item can be put back
                    // later.
                    if (outcome == Success::success || outcome == Success::someSuccess)
                        removeTrashRecord(from);
                }
            }
            // Only pairs that move an item count; the folders made or removed around them do not.
            m_run.advanceProgressByOne();
        }
        return true;
    };
    const PairList done = m_run.forEachPair(queue, loop);
    m_run.finishPairs(done, [&run = m_run, done, undo, cut] {
        if (cut)
            cutToTrashItems().clear();
        if (done.isEmpty()) {
            undo->withdraw();
            return;
        }
        QList<QUrl> restored;
        // Folder steps have just one side and are left out, so undo and the selection deal with
        // real items only.
        for (const Pair& pair : done)
            if (pair.source && pair.destination)
                restored.append(*pair.destination);
        // Undo sends the restored items to the trash again in a new operation, the same way they
        // got there: by a cut or by a plain move.
        undo->action = [global = run.window(), restored, cut] {
            FileOperation::performOnNewOperation(global, [restored, cut](FileOperation& fresh) {
                if (cut)
                    fresh.cutViaTrash(restored, false);
                else
                    fresh.moveToTrash(restored);
            });
        };
        playDoneSound();
        run.selectResultItems(restored, false);
    });
}

// Delete ------------------------------------------------------------------------------------------

void TrashWork::removeQueueItem(const QUrl& url)
{
    if (isTemporaryItem(url))
        throw MyForbiddenError(createdByUsText(url));
    if (url.scheme() == QLatin1String("idevice")) {
        removeDeviceItem(url);
        return;
    }
    const QString path = QDir::cleanPath(localFilePath(url));
    // The contents go before the record: if the removal throws, the record stays with what is left
    // of the item.
    FileRoutines::removeTree(path, [this] { return m_run.isCancelled.load(); });
    // An item deleted from a Trash leaves no record behind that names it.
    removeTrashRecord(path);
}

void TrashWork::deleteItems(const QList<QUrl>& urls)
{
    m_run.setCurrentOpKind(OpKind::deleteItem);
    m_run.operationProgress().progress.setTotalUnitCount(urls.size());
    if (urls.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    m_run.operationProgress().setTitle(operationText("Deleting %n items...", urls.size()));
    m_run.run(operationText("Deleting %n items...", urls.size()), std::nullopt);
    PairList pairs;
    for (const QUrl& url : urls)
        pairs.append({url, url});
    m_run.startWork([&run = m_run, pairs, urls] {
        Queue queue(pairs);
        // Worked out on the worker side because it reads file attributes, which can block on a
        // slow volume. No more workers than items are used: three items on a local disk give 3, a
        // single item gives 1 and takes the sequential way.
        const int workers = std::min<int>(int(urls.size()), deleteWorkerCount(urls));
        TrashWork work(run);
        PairList removed;
        if (workers >= 2) {
            work.deleteInParallel(queue, workers);
            removed = queue.doneElements();
        } else {
            work.sequentialDelete(queue);
            removed = queue.elements();
        }
        run.finishPairs(removed, [removed] {
            if (!removed.isEmpty())
                playDeleteSound();
            for (const Pair& pair : removed)
                if (pair.source)
                    DirTree::shared().forgetHashPrefix(*pair.source);
        });
    });
}

void TrashWork::sequentialDelete(Queue& queue)
{
    PairLoop loop;
    loop.errorTitle = operationText("Error while deleting");
    loop.step = [this](const Pair& pair, Queue&, PairFailure& failure) {
        if (!pair.source)
            return false;
        // Names the item itself as the place of the failure, since a deletion has no destination.
        failure.destination = *pair.source;
        removeQueueItem(*pair.source);
        return true;
    };
    loop.afterEach = [this] { m_run.advanceProgressByOne(); };
    m_run.forEachPair(queue, loop);
}

// Lets several threads take items from one queue until it is empty or the run is cancelled. Each
// claimed item ends either as replaced by itself, which records it as done, or as skipped.
// deleteItems reads the done ones after this returns.
void TrashWork::deleteInParallel(Queue& queue, int workerCount)
{
    const QString title = operationText("Error while deleting");
    std::vector<std::thread> workers;
    for (int i = 0; i < workerCount; ++i) {
        workers.emplace_back([this, &queue, &title] {
            while (!m_run.isCancelled) {
                // A pause takes effect between items: a removal already under way runs on, as its
                // callback tests only for a cancel. A cancel also ends the pause.
                while (m_run.isPaused && !m_run.isCancelled)
                    std::this_thread::sleep_for(100ms);
                // An index is claimed before the work on it begins, and a worker that gets none
                // has nothing left to do and ends.
                const auto claimed = queue.claimNext();
                if (!claimed)
                    return;
                const auto& [index, element] = *claimed;
                // Nothing to delete, so the element is handed back unchanged, without counting
                // towards the progress.
                if (!element.source) {
                    queue.replace(index, element);
                    continue;
                }
                bool done = false;
                // Repeats the same item for as long as the answer is retry. A cancel by another
                // worker is noticed before each attempt.
                while (true) {
                    if (m_run.isCancelled)
                        break;
                    try {
                        removeQueueItem(*element.source);
                        done = true;
                        break;
                    } catch (const std::exception& error) {
                        // Errors have to be settled inside the thread: an exception that left its
                        // function would end the whole program. The desk's answer is either to try
                        // again, to count the item as handled, to stop all workers through the
                        // shared flag, or to skip this one.
                        const CopyErrorResolution answer
                            = m_run.errorDesk().resolve(error, *element.source, *element.source, title);
                        if (answer.kind == CopyErrorResolution::Kind::retry)
                            continue;
                        if (answer.kind == CopyErrorResolution::Kind::handled)
                            done = true;
                        else if (answer.kind == CopyErrorResolution::Kind::cancelAll)
                            m_run.isCancelled = true;
                        break;
                    }
                }
                // An item interrupted by a cancel before it was done is marked skipped, so it does
                // not appear among the deleted ones.
                if (done)
                    queue.replace(index, element);
                else
                    queue.setStatus(index, QueueItemStatus::skipped);
                m_run.advanceProgressByOne();
            }
        });
    }
    // The threads hold references to the queue and to the title on this stack, so the method must
    // not return before they have ended.
    for (std::thread& worker : workers)
        worker.join();
    // Done after the last worker has stopped, so no item is claimed while the remaining ones are
    // being cancelled.
    if (m_run.isCancelled)
        queue.cancelPending();
}
