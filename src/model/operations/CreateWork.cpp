// New folders, folders with the selection, duplicates, links, new files, touch and changed contents,
// each with its undo.
#include "model/operations/CreateWork.h"

#include "model/operations/CopyMoveWork.h"
#include "model/operations/DeviceTransferWork.h"
#include "model/operations/FileOperation.h"
#include "model/operations/ItemLinks.h"
#include "model/operations/TrashWork.h"

#include "model/devices/DeviceFiles.h"
#include "model/devices/DevicePaths.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/files/CopyNames.h"
#include "model/operations/AliasRecords.h"
#include "model/operations/ClipboardFiles.h"
#include "model/operations/DocumentTemplates.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/operations/PasteIntoFolder.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/OperationSounds.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/AppIdentity.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unicode/ucnv.h>

#include <memory>

#include <unistd.h>

// Outside any namespace, as resource registration needs.
static void registerTemplateResources()
{
    // The macro declares a function named after the resource file at the scope where it stands, so
    // inside a namespace it would look for a namespaced symbol that does not exist. The call also
    // keeps the linker from dropping the resource when it comes from a static library.
    Q_INIT_RESOURCE(templates);
}

namespace {

// Gives the last component of a path for messages. The path is cleaned first because QFileInfo
// gives an empty name for one that ends in a slash: "/a/New/" becomes "/a/New" and so "New".
QString createdItemName(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

QUrl folderURLOfPath(const QString& path)
{
    // Cleaning takes off repeated and trailing slashes, so exactly one is put back: "/a/b//"
    // becomes "/a/b" and then "/a/b/". The root cleans to "/" and keeps its slash, which is why
    // the ending is tested before one is added.
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return localFileURL(clean);
}

// Only the item made or removed is read again, not its whole folder.
void fireParentFolderOfPath(const QString& path)
{
    // Without the cleaning, a folder path with a trailing slash would count as its own parent:
    // QFileInfo("/a/b/").path() is "/a/b", while for "/a/b" it is "/a".
    const QFileInfo item(QDir::cleanPath(path));
    const QUrl parent = localFileURL(item.path());
    const EntryChanges changes {false, {encodedFileName(item.fileName())}};
    // Posted even when the caller is already on the main thread, so monitors hear of the change in
    // a later turn of the loop, after the code that made it has returned.
    DispatchQueue::main().async([parent, changes] { DirMonitor2::fireShared(parent, changes); });
}

void closeNewFolderSheet(States* global)
{
    // The window may close before this block runs. The QPointer is then null and there is no sheet
    // left to close.
    DispatchQueue::main().async([global = QPointer<States>(global)] {
        if (!global)
            return;
        global->newFolderAtDir = nullptr;
        global->setNewFolder(false);
    });
}

// The step is registered at once, where the undo manager expects it (a redo while undoing); the
// work runs off the interface thread and then gives the step its action, or withdraws it.
void settleUndo(const std::shared_ptr<UndoAction>& undo, bool done, std::function<void()> action)
{
    // Each registered step has to come through here or be withdrawn by its own caller, once the
    // outcome is known. Until then it has no action, and one left that way would offer the user an
    // undo that does nothing. The callers do this on the main thread.
    if (done)
        undo->action = std::move(action);
    else
        undo->withdraw();
}

MyError notEmptyError(const QString& name)
{
    return MyError(operationText("“%1” was not removed because it is no longer empty.").arg(name));
}

// Removes an empty folder and nothing else: whatever was put into it since stays, and so does it.
void removeEmptyFolder(const QString& path)
{
    // rmdir itself refuses a folder that has entries, so there is no separate look inside and no
    // moment between look and removal in which a new file could be lost.
    if (::rmdir(encodedFileName(path).constData()) == 0)
        return;
    // Copied at once, since building the message below calls library code that may overwrite
    // errno.
    const int error = errno;
    // POSIX lets a system report a folder with entries by either of these codes, so both lead to
    // the same message.
    if (error == ENOTEMPTY || error == EEXIST)
        throw notEmptyError(createdItemName(path));
    throw SystemError::file(error, path, true);
}

void selectInWindow(States* global, const QList<QUrl>& urls)
{
    // The callers hold the window through a weak pointer, so null is an ordinary case here: the
    // item was made, but no window is left to select it in.
    if (!global)
        return;
    global->pendingSelectURLs = urls;
    global->sendChange();
}

// New Folder and its undo, local or on a device: `work` runs off the interface thread (a dead volume
// or a slow device never holds it); then, on it, a failure is shown, New Folder's sheet closes
// (`creating`), the step registered at once gets `reverse` as its action or is withdrawn, and on
// success `announce` tells the folder's monitors and `select` is selected.
void runFolderStep(States* window, bool creating, std::function<void()> work, std::function<void()> announce,
    std::function<void(FileOperation&)> reverse, std::optional<QUrl> select)
{
    // Created before the work is dispatched. Inside an undo, the undo manager files a step as the
    // redo only while the undo is running; one registered from the later block would come too
    // late.
    auto undo = UndoAction::create(undoActionName("Create Folder"), window);
    DispatchQueue::global().async(
        [global = QPointer<States>(window), work, announce, reverse, select, undo, creating] {
            // An exception cannot cross from one queue to the other by itself, so it travels as an
            // exception_ptr. A null pointer means that `work` succeeded, and each decision on the
            // main thread is taken from that.
            std::exception_ptr failure;
            try {
                work();
            } catch (const std::exception&) {
                failure = std::current_exception();
            }
            DispatchQueue::main().async([global, announce, reverse, select, failure, undo, creating] {
                if (failure)
                    showError(failure);
                // The sheet closes after a failure too, so the user has to open New Folder again
                // to try another name. An undo passes false and leaves alone any sheet that is
                // open at that moment.
                if (creating)
                    closeNewFolderSheet(global);
                // `reverse` runs on a fresh operation, which registers a step of its own. Undo and
                // redo therefore alternate between the create and remove methods, each one handing
                // the other on as its reverse.
                settleUndo(undo, !failure,
                    [global, reverse] { FileOperation::performOnNewOperation(global, reverse); });
                if (failure)
                    return;
                announce();
                // The removals pass no URL here, since the folder is gone and there is nothing to
                // select.
                if (select)
                    selectInWindow(global, {*select});
            });
        });
}

} // namespace

CreateWork::CreateWork(OperationRun& run)
    : m_run(run)
{ }

// New Folder ---------------------------------------------------------------------------------------

void CreateWork::createFolder(const QUrl& url)
{
    m_run.setCurrentOpKind(OpKind::mkdir);
    // Local folders go on by path and device folders by URL, and each branch stays with its own
    // kind: the undo step of a device folder carries the URL, that of a local one the path.
    if (url.scheme() != QLatin1String("idevice")) {
        createFolderAtPath(localFilePath(url));
        return;
    }
    runFolderStep(
        m_run.window(), true, [url] { makeDeviceFolder(url); },
        [url] {
            fireDeviceParents({{std::nullopt, url}});
        },
        [url](FileOperation& fresh) { fresh.undoCreateFolder(url); }, url);
}

void CreateWork::createFolderAtPath(const QString& path)
{
    // Set here as well as in createFolder, because the redo registered by undoCreateFolderAtPath
    // asks for the path version directly and does not pass through the URL version.
    m_run.setCurrentOpKind(OpKind::mkdir);
    runFolderStep(
        m_run.window(), true, [path] { FileRoutines::makeFolder(path); },
        [path] { fireParentFolderOfPath(path); },
        [path](FileOperation& fresh) { fresh.undoCreateFolderAtPath(path); }, folderURLOfPath(path));
}

void CreateWork::undoCreateFolder(const QUrl& url)
{
    if (url.scheme() != QLatin1String("idevice")) {
        undoCreateFolderAtPath(localFilePath(url));
        return;
    }
    runFolderStep(
        m_run.window(), false,
        [url] {
            // A false result means the folder was kept because it has entries. It is turned into
            // an exception so that runFolderStep shows it and withdraws the step, as it does for a
            // local folder that rmdir refuses.
            if (!removeEmptyDeviceFolder(url))
                throw notEmptyError(url.fileName());
        },
        [url] {
            fireDeviceParents({{std::nullopt, url}});
        },
        [url](FileOperation& fresh) { fresh.createFolder(url); }, std::nullopt);
}

void CreateWork::undoCreateFolderAtPath(const QString& path)
{
    // Passes `creating` as false and no selection, but otherwise mirrors createFolderAtPath. When
    // the folder has been filled since, removeEmptyFolder throws, the folder stays, and no redo is
    // offered.
    runFolderStep(
        m_run.window(), false, [path] { removeEmptyFolder(path); }, [path] { fireParentFolderOfPath(path); },
        [path](FileOperation& fresh) { fresh.createFolderAtPath(path); }, std::nullopt);
}

// Create Folder with Selection ----------------------------------------------------------------------

std::shared_ptr<UndoAction> CreateWork::startFolderWithSelection(int count)
{
    // Shared by the command and its undo, since both are a run of moves. Call it on the interface
    // thread before startWork: it sets the progress total, which moveSequentially uses up by one
    // unit per pair, and it registers the undo step in time.
    m_run.setCurrentOpKind(OpKind::move);
    m_run.operationProgress().progress.setTotalUnitCount(count);
    if (count >= 2)
        m_run.operationProgress().setManyItems(true);
    const QString title = operationText("Moving %n items...", count);
    m_run.operationProgress().setTitle(title);
    m_run.run(title, std::nullopt);
    return UndoAction::create(undoActionName("Create Folder with Selection"), m_run.window());
}

void CreateWork::createFolderWithSelection(const QList<QUrl>& urls, const QString& path)
{
    auto undo = startFolderWithSelection(int(urls.size()));
    const QUrl folder = folderURLOfPath(path);
    PairList pairs;
    for (const QUrl& url : urls) {
        // The destinations are worked out before the folder exists, from its URL alone. That URL
        // has to end in a slash, as folderURLOfPath provides, to stand for a folder and not a
        // file.
        const auto [source, destination] = transferPairInto(url, folder);
        pairs.append({source, destination});
    }
    // Items selected in different folders can share a name: "/a/x.txt" and "/b/x.txt" would both
    // land at "x.txt" in the new folder. The whole list is therefore settled together, before the
    // first move.
    pairs = uniqueDestinationURLs(pairs);
    m_run.startWork([&run = m_run, pairs, path, undo] {
        // The folder has to be there before the first move. If it cannot be made, nothing has been
        // moved yet, so it is enough to show the error, withdraw the step and end the run.
        try {
            FileRoutines::makeFolder(path);
        } catch (const std::exception&) {
            const std::exception_ptr failure = std::current_exception();
            run.finishOnMain([undo, failure] {
                showError(failure);
                undo->withdraw();
            });
            return;
        }
        Queue queue(pairs);
        CreateWork(run).moveSequentially(queue, operationText("Error while moving"), true);
        // What the queue holds after the loop is taken as the list of moves that were made. The
        // undo is built from it and not from the pairs first asked for, so it handles the final
        // destinations.
        const PairList done = queue.elements();
        run.finishOnMain([&run, done, path, undo] {
            closeNewFolderSheet(run.window());
            // With no item moved there is nothing to bring back, so the step is withdrawn. The new
            // folder itself stays on disk.
            if (done.isEmpty()) {
                undo->withdraw();
                return;
            }
            undo->action = [global = run.window(), done, path] {
                FileOperation::performOnNewOperation(global,
                    [done, path](FileOperation& fresh) { fresh.undoCreateFolderWithSelection(done, path); });
            };
            playDoneSound();
            run.selectResultItems({folderURLOfPath(path)}, false);
        });
    });
}

void CreateWork::undoCreateFolderWithSelection(const PairList& pairs, const QString& path)
{
    auto undo = startFolderWithSelection(int(pairs.size()));
    // Each pair is turned round: a move from "/a/x.txt" to "/a/New/x.txt" becomes one from
    // "/a/New/x.txt" to "/a/x.txt". The destination recorded by the first run is used, so an item
    // that got another name on the way in is still found.
    PairList back;
    for (const Pair& pair : pairs)
        back.append({pair.destination, pair.source});
    m_run.startWork([&run = m_run, back, path, undo] {
        Queue queue(back);
        CreateWork(run).moveSequentially(queue, operationText("Error while undoing"), false);
        std::exception_ptr removal;
        // After a cancel, some items may still be in the folder, and trying to remove it would
        // only add an error about a folder that is not empty.
        if (!run.isCancelled) {
            try {
                removeEmptyFolder(path);
            } catch (const std::exception&) {
                removal = std::current_exception();
            }
        }
        const PairList done = queue.elements();
        run.finishOnMain([&run, done, path, undo, removal] {
            if (removal)
                showError(removal);
            // If the folder could not be removed, the step is withdrawn even though items went
            // back. A redo would start by making a folder at a path where one still stands.
            if (done.isEmpty() || removal) {
                undo->withdraw();
                return;
            }
            // The pairs are reversed here, so their destinations are the items' original places.
            // That is the list createFolderWithSelection expects as its selection when the redo
            // runs.
            QList<QUrl> sources;
            for (const Pair& pair : done)
                sources.append(*pair.destination);
            undo->action = [global = run.window(), sources, path] {
                FileOperation::performOnNewOperation(global, [sources, path](FileOperation& fresh) {
                    fresh.createFolderWithSelection(sources, path);
                });
            };
            playDoneSound();
        });
    });
}

// Moves each pair's source to its destination within the queue, one at a time.
void CreateWork::moveSequentially(Queue& queue, const QString& title, bool refuseTemporary)
{
    PairLoop loop;
    loop.errorTitle = title;
    // Runs on the worker for one pair at a time and reports trouble by throwing. A pair that lacks
    // a source or a destination is left out before either optional is read.
    loop.step = [refuseTemporary](const Pair& pair, Queue&, PairFailure&) {
        if (!pair.source || !pair.destination)
            return false;
        // The refusal applies only on the way into a new folder. Items the application deletes
        // when it quits would vanish from the folder the user just made. The undo passes false, as
        // it only returns items to where they were.
        if (refuseTemporary
            && (temporaryItemURLs().contains(*pair.source) || isAppWorkingDirectory(*pair.source)))
            throw MyForbiddenError(operationText("Could not move “%1”. This file was created by Arvenzo and "
                                                 "will be automatically deleted when Arvenzo quits.")
                                       .arg(createdItemName(localFilePath(*pair.source))));
        FileRoutines::moveItem(localFilePath(*pair.source), localFilePath(*pair.destination));
        return true;
    };
    // One unit per pair, matching the total that startFolderWithSelection set from the number of
    // pairs.
    loop.afterEach = [this] { m_run.advanceProgressByOne(); };
    m_run.forEachPair(queue, loop);
}

// Duplicate ----------------------------------------------------------------------------------------

void CreateWork::duplicate(const QList<QUrl>& urls)
{
    m_run.setCurrentOpKind(OpKind::copy);
    m_run.operationProgress().progress.setTotalUnitCount(0);
    m_run.operationProgress().setTitle(operationText("Preparing to duplicate..."));
    m_run.run(operationText("Duplicating..."), QStringLiteral("doc.on.doc"));
    if (urls.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    // Registered before the work starts and handed to duplicateRun, which from then on is the one
    // to give it an action or withdraw it.
    auto undo = UndoAction::create(undoActionName("Duplicate"), m_run.window());
    PairList pairs;
    // Both sides are the original at this point, because no name for the copy has been chosen yet.
    for (const QUrl& url : urls)
        pairs.append({url, url});
    m_run.startWork([&run = m_run, pairs, undo] { CopyMoveWork(run).duplicateRun(pairs, undo); });
}

void CreateWork::undoDuplicate(const PairList& pairs)
{
    // Counts as a deletion, not a copy, since it takes the duplicates away. In the pairs, the
    // source is the original and the destination is the copy; only the copy is touched.
    m_run.setCurrentOpKind(OpKind::deleteItem);
    m_run.operationProgress().progress.setTotalUnitCount(0);
    const QString title = operationText("Undoing duplicate...");
    m_run.operationProgress().setTitle(title);
    m_run.run(title, std::nullopt);
    if (pairs.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    auto undo = UndoAction::create(undoActionName("Duplicate"), m_run.window());
    m_run.startWork([&run = m_run, pairs, undo] {
        Queue queue(pairs);
        PairLoop loop;
        loop.errorTitle = operationText("Error while undoing duplicate");
        loop.step = [&run](const Pair& pair, Queue&, PairFailure& failure) {
            // The item being worked on is the copy, so an error is to name the copy and not the
            // original, which stands as the pair's source.
            failure.source = *pair.destination;
            // The copies go to the Trash: whatever the user did with them since stays within reach.
            // A device has none: a copy there goes only while it is still what was made.
            QUrl placed;
            if (pair.destination->scheme() == QLatin1String("idevice"))
                DeviceTransferWork(run).removeDeviceCopy(*pair.source, *pair.destination);
            else if (!TrashWork(run).trashItem(*pair.destination, &placed, true, true))
                throw MyError(operationText("“%1” could not be moved to the Trash and was kept.")
                                  .arg(createdItemName(localFilePath(*pair.destination))));
            // Reached only when the copy is gone from its place. The other outcome of the Trash
            // call throws, which keeps a copy that stayed from being counted as undone.
            return true;
        };
        const PairList done = run.forEachPair(queue, loop);
        run.finishPairs(done, [&run, done, undo] {
            if (done.isEmpty()) {
                undo->withdraw();
                return;
            }
            // The redo duplicates the originals afresh and does not bring copies back from the
            // Trash, so only the sources are kept. They come from `done`: an original whose copy
            // could not be removed is not duplicated a second time.
            QList<QUrl> sources;
            for (const Pair& pair : done)
                sources.append(*pair.source);
            undo->action = [global = run.window(), sources] {
                FileOperation::performOnNewOperation(
                    global, [sources](FileOperation& fresh) { fresh.duplicate(sources); });
            };
            playDeleteSound();
        });
    });
}

// Symbolic links and aliases ----------------------------------------------------------------------

void CreateWork::createSymlinks(const PairList& pairs)
{
    runLinkCommand(pairs, LinkCommand::createSymlinks);
}

void CreateWork::removeSymlinks(const PairList& pairs)
{
    // Takes the same pairs as createSymlinks, with the original as the source and the link as the
    // destination, so that either command can hand its list to the other for undo and redo.
    runLinkCommand(pairs, LinkCommand::removeSymlinks);
}

void CreateWork::createAliases(const PairList& pairs)
{
    runLinkCommand(pairs, LinkCommand::createAliases);
}

void CreateWork::removeAliases(const PairList& pairs)
{
    runLinkCommand(pairs, LinkCommand::removeAliases);
}

// One routine for all four commands, told apart by two flags. removeAliases, for example, gives
// `creating` false and `alias` true, so it deletes the pair's destination as an alias and offers
// createAliases as its reverse.
void CreateWork::runLinkCommand(const PairList& pairs, LinkCommand command)
{
    const bool creating = command == LinkCommand::createSymlinks || command == LinkCommand::createAliases;
    const bool alias = command == LinkCommand::createAliases || command == LinkCommand::removeAliases;
    m_run.operationProgress().progress.setTotalUnitCount(pairs.size());
    if (pairs.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    const char* progressText = !creating ? "Deleting %n items..."
        : alias                          ? "Creating %n aliases..."
                                         : "Creating %n symlinks...";
    const QString title = operationText(progressText, pairs.size());
    m_run.operationProgress().setTitle(title);
    m_run.run(title, std::nullopt);
    // A removal bears the name of the creation it reverses, so the user sees the same step name in
    // both directions.
    auto undo
        = UndoAction::create(undoActionName(alias ? "Create Aliases" : "Create Symlinks"), m_run.window());
    m_run.startWork([&run = m_run, pairs, command, creating, alias, undo] {
        const QString errorTitle = operationText(creating
                ? (alias ? "Error while creating an alias" : "Error while creating a symlink")
                : (alias ? "Error while removing an alias" : "Error while removing a symlink"));
        Queue queue(pairs);
        PairLoop loop;
        loop.errorTitle = errorTitle;
        loop.step = [creating, alias](const Pair& pair, Queue& queue, PairFailure& failure) {
            if (!pair.source || !pair.destination)
                return false;
            QUrl link = *pair.destination;
            // Names the item an error is about: when creating, the original that was to be linked;
            // when removing, the link itself.
            failure.source = creating ? *pair.source : link;
            if (creating) {
                // The name is chosen immediately before the link is made, so links made earlier in
                // the same run are already on disk and count as taken. The name settled on is
                // written back into the queue, because the undo and the final selection have to
                // use the link that really exists and not the one first proposed.
                link = uniqueDestinationURL(true, link);
                queue.replaceCurrent({pair.source, link});
                failure.destination = link;
                makeItemLink(*pair.source, link, alias);
            } else {
                removeItemLink(link, alias);
            }
            return true;
        };
        loop.afterEach = [&run] { run.advanceProgressByOne(); };
        const PairList done = run.forEachPair(queue, loop);
        run.finishOnMain([&run, done, pairs, command, creating, undo] {
            if (done.isEmpty()) {
                undo->withdraw();
                return;
            }
            // The redo of an alias removal makes the whole list it was given again.
            const PairList handed = command == LinkCommand::removeAliases ? pairs : done;
            undo->action = [global = run.window(), handed, command] {
                FileOperation::performOnNewOperation(global, [handed, command](FileOperation& fresh) {
                    // Each command registers its opposite, so a new LinkCommand needs a case here.
                    // Without one, its undo step would run and change nothing.
                    switch (command) {
                    case LinkCommand::createSymlinks:
                        fresh.removeSymlinks(handed);
                        break;
                    case LinkCommand::removeSymlinks:
                        fresh.createSymlinks(handed);
                        break;
                    case LinkCommand::createAliases:
                        fresh.removeAliases(handed);
                        break;
                    case LinkCommand::removeAliases:
                        fresh.createAliases(handed);
                        break;
                    }
                });
            };
            // Only a creation has something to show. The links are taken from `done`, where the
            // destinations already carry the names chosen in the step.
            if (creating) {
                playDoneSound();
                QList<QUrl> links;
                for (const Pair& pair : done)
                    links.append(*pair.destination);
                run.selectResultItems(links, false);
            } else {
                playDeleteSound();
            }
        });
    });
}

// New File and New File from Clipboard ---------------------------------------------------------------

namespace {

// A file this command made, as it was made: its undo removes it only while it is still that file.
struct CreatedFile
{
    // Device and inode tell whether it is the same file, size and modification time whether it was
    // written to. A program that saves by replacing the file changes the inode; one that writes in
    // place keeps the inode but changes the time.
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    FileTime modified;
};

CreatedFile createdFileNow(const QString& path)
{
    const FileAttributes attributes = statAttributes(path, false);
    return {attributes.device, attributes.inode, attributes.size, attributes.modified};
}

bool stillTheCreatedFile(const QString& path, const CreatedFile& made)
{
    // A file whose attributes cannot be read, for instance because it is gone, counts as changed.
    // The undo then takes the Trash path and does not delete anything outright.
    try {
        const CreatedFile now = createdFileNow(path);
        return now.device == made.device && now.inode == made.inode && now.size == made.size
            && now.modified == made.modified;
    } catch (const std::exception&) {
        return false;
    }
}

QString builtInTemplatesFolder()
{
    // A local static is initialised once, even when several threads arrive together. That matters
    // because this is reached both from the interface thread, through newFileUndoName, and from
    // workers, through newFileContents.
    static const bool registered = [] {
        registerTemplateResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/templates");
}

// What a new file holds: the clipboard's bytes, else the template of its extension (for a New
// Document the desktop's one first), else nothing.
QByteArray newFileContents(
    const QString& extension, const std::optional<QByteArray>& data, bool documentTemplate)
{
    // It counts whether `data` is set, not whether it has bytes: an empty array still means
    // contents were given, and no template is looked up.
    if (data)
        return *data;
    std::optional<QString> templatePath;
    // The desktop's template comes first only for a New Document. If it has none for this
    // extension, the search falls through to the same templates that New File uses.
    if (documentTemplate)
        templatePath = DocumentTemplates::pathForFormat(extension);
    if (!templatePath)
        templatePath = newFileTemplatePath(extension);
    // No template is not an error: the file is then made with no bytes in it.
    if (!templatePath)
        return {};
    // Our own templates are resources; one in the user's folder may have any name: read by its own
    // bytes.
    if (templatePath->startsWith(builtInTemplatesFolder() + u'/')) {
        // The slash in the test keeps the match to entries inside the resource folder. A template
        // found there is read through QFile, which understands ":/" paths; the plain file routines
        // do not.
        QFile resource(*templatePath);
        if (!resource.open(QIODevice::ReadOnly))
            throw SystemError::file(EACCES, *templatePath, false);
        return resource.readAll();
    }
    // A template that exists but cannot be read raises an error. Going on with no bytes would make
    // an empty file where the user expects the template's contents.
    const SmallFileRead source = readSmallFile(*templatePath);
    if (source.outcome != SmallFileRead::Outcome::Read)
        throw SystemError::file(EACCES, *templatePath, false);
    return source.bytes;
}

MyError newFileRefusal(bool fromClipboard, const QString& name)
{
    return MyError((fromClipboard
            ? operationText("Could not create a file “%1” because a file with such name already exists.")
            : operationText(
                "Could not create an empty file “%1” because a file with such name already exists."))
                       .arg(name));
}

void closeCreationSheets(States* global, std::exception_ptr error)
{
    // Resets the state of the New File, New File from Clipboard and New Document sheets together,
    // after success and failure alike, so the callers need not know which one was open.
    DispatchQueue::main().async([global = QPointer<States>(global), error] {
        if (global) {
            global->setNewFile(false);
            global->setNewClipboardFile(false);
            global->newFileAtDir = nullptr;
            global->newDocAtDir = nullptr;
            global->newDocFormat.reset();
            global->newDocApp.reset();
            global->setNewDoc(false);
        }
        // Stands outside the test for the window, so the error is shown even when the window has
        // gone. It follows 350 ms after the sheets are told to close and not in the same turn.
        if (error)
            DispatchQueue::main().asyncAfter(std::chrono::milliseconds(350), [error] { showError(error); });
    });
}

} // namespace

// Looks for "Untitled." plus the extension, first in the application's data folder and then among
// its built-in resources, so a user's own "Untitled.rtf" wins over the built-in one. None means
// that a new file with this extension starts empty.
std::optional<QString> newFileTemplatePath(const QString& extension)
{
    // Without this test, a name that has no extension would search for a file called "Untitled.".
    if (extension.isEmpty())
        return std::nullopt;
    const QString name = QStringLiteral("Untitled.") + extension;
    // The desktop's templates ("Letter.txt" in ~/Templates) are not New File's: an empty file is empty.
    const QString candidate = AppIdentity::dataDirectory() + QStringLiteral("/Templates/") + name;
    // A missing file makes statAttributes throw, which here only means that the next place is
    // tried. A folder that happens to bear the template's name is passed over by the regular-file
    // test.
    try {
        if (statAttributes(candidate, true).isRegularFile())
            return candidate;
    } catch (const std::exception&) { }
    // The application's own, so a new document is one its editors open (an empty RTF file is not).
    const QString builtIn = builtInTemplatesFolder() + QLatin1Char('/') + name;
    if (QFile::exists(builtIn))
        return builtIn;
    return std::nullopt;
}

QString newFileUndoName(const QString& extension)
{
    // The name follows the templates present at the moment of the call. The undo asks again
    // instead of carrying the name along, so it may differ if a template was added or removed in
    // between.
    return newFileTemplatePath(extension) ? undoActionName("Create File")
                                          : undoActionName("Create Empty File");
}

void CreateWork::createFileFromTemplate(const QUrl& url)
{
    if (url.scheme() == QLatin1String("idevice"))
        createDeviceFile(url, std::nullopt);
    else
        createFileFromTemplateAtPath(localFilePath(url));
}

void CreateWork::createDeviceFile(const QUrl& url, const std::optional<QByteArray>& data)
{
    // fileName() is empty for a URL that ends in a slash, so the slash goes first. The name is
    // used both in messages and for its suffix, where only the last part counts: "a.tar.gz" gives
    // "gz".
    const QString name = url.adjusted(QUrl::StripTrailingSlash).fileName();
    const QString undoName
        = data ? undoActionName("Create File from Clipboard") : newFileUndoName(QFileInfo(name).suffix());
    auto undo = UndoAction::create(undoName, m_run.window());
    // The device may answer slowly: the file is written off the interface thread.
    DispatchQueue::global().async([global = m_run.window(), url, name, data, undo] {
        std::exception_ptr failure;
        // What writeNewDeviceFile says about the file it wrote. It is not read here, only passed
        // on to the undo, which hands it back to removeDeviceFileIfUnchanged as proof of what was
        // written.
        QString made;
        try {
            const QByteArray contents = newFileContents(QFileInfo(name).suffix(), data, false);
            // The inner try turns one failure, a name already taken, into a message that says so.
            // Other system errors are thrown again unchanged, and both kinds end up in the outer
            // handler.
            try {
                made = writeNewDeviceFile(url, contents);
            } catch (const SystemError& error) {
                if (error.kind() != SystemError::Kind::Exists)
                    throw;
                throw newFileRefusal(data.has_value(), name);
            }
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        DispatchQueue::main().async([global, url, data, failure, made, undo] {
            closeCreationSheets(global, failure);
            // The clipboard's bytes travel with the step. A redo can therefore write the same
            // contents again, even if the clipboard holds something else by then.
            settleUndo(undo, !failure, [global, url, data, made] {
                FileOperation::performOnNewOperation(global,
                    [url, data, made](FileOperation& fresh) { fresh.undoCreateDeviceFile(url, data, made); });
            });
            if (failure)
                return;
            fireDeviceParents({{std::nullopt, url}});
            selectInWindow(global, {url});
        });
    });
}

void CreateWork::undoCreateDeviceFile(
    const QUrl& url, const std::optional<QByteArray>& data, const QString& made)
{
    const QString name = url.adjusted(QUrl::StripTrailingSlash).fileName();
    auto undo = UndoAction::create(
        data ? undoActionName("Create File from Clipboard") : newFileUndoName(QFileInfo(name).suffix()),
        m_run.window());
    DispatchQueue::global().async([global = m_run.window(), url, data, made, name, undo] {
        std::exception_ptr failure;
        try {
            // A device has no Trash: the file goes only while it is the one the command wrote.
            if (!removeDeviceFileIfUnchanged(url, made))
                throw MyError(operationText("“%1” was changed since it was made and was kept.").arg(name));
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        DispatchQueue::main().async([global, url, data, failure, undo] {
            if (failure)
                showError(failure);
            settleUndo(undo, !failure, [global, url, data] {
                FileOperation::performOnNewOperation(
                    global, [url, data](FileOperation& fresh) { fresh.createDeviceFile(url, data); });
            });
            if (!failure)
                fireDeviceParents({{std::nullopt, url}});
        });
    });
}

void CreateWork::createFileFromTemplateAtPath(const QString& path)
{
    createFileAtPath(path, std::nullopt);
}

void CreateWork::createEmptyFile(const QString& path)
{
    // Despite the name, the file is not bound to be empty: the last argument lets newFileContents
    // use the desktop's template for the extension first. Only when no template is found does the
    // file have no bytes.
    createFileAtPath(path, std::nullopt, true);
}

void CreateWork::createFileFromClipboard(const QUrl& url, const QByteArray& data)
{
    if (url.scheme() == QLatin1String("idevice"))
        createDeviceFile(url, data);
    else
        createFileFromClipboardAtPath(localFilePath(url), data);
}

void CreateWork::createFileFromClipboardAtPath(const QString& path, const QByteArray& data)
{
    createFileAtPath(path, data);
}

// False means that nothing was started, because the clipboard has no image, the format is not in
// the list, or the conversion gave no bytes; the error has then been shown. True means only that
// the creation was started: it runs on a worker and reports its own failure later.
bool CreateWork::createImageFileFromClipboard(const QUrl& url, const QString& formatName)
{
    const std::optional<QImage> image = pasteboardImage();
    if (!image || !clipboardImageFormatNames().contains(formatName)) {
        showError(MyError(operationText("Could not read an image from the clipboard.")));
        return false;
    }
    const QByteArray bytes = encodeClipboardImage(*image, formatName);
    // Caught here because createFileFromClipboard would take an empty array as valid contents and
    // make an empty file.
    if (bytes.isEmpty()) {
        showError(MyError(operationText("Could not convert the clipboard image to the selected format.")));
        return false;
    }
    createFileFromClipboard(url, bytes);
    return true;
}

// `data` none: New File (a template's contents, else empty); set: New File from Clipboard.
void CreateWork::createFileAtPath(
    const QString& path, const std::optional<QByteArray>& data, bool documentTemplate)
{
    // The name is settled before the work starts, as the step is registered at once. Clipboard
    // data decides first, then the New Document flag, and only then whether a template exists for
    // the extension.
    const QString undoName = data ? undoActionName("Create File from Clipboard")
        : documentTemplate        ? undoActionName("Create File")
                                  : newFileUndoName(QFileInfo(path).suffix());
    auto undo = UndoAction::create(undoName, m_run.window());
    DispatchQueue::global().async([global = m_run.window(), path, data, undo, documentTemplate] {
        std::exception_ptr failure;
        CreatedFile made;
        const QString extension = QFileInfo(path).suffix();
        try {
            const QByteArray contents = newFileContents(extension, data, documentTemplate);
            try {
                // O_EXCL: the name is refused when anything has it, a dangling link included.
                FileRoutines::writeNewFile(path, contents, 0666);
            } catch (const SystemError& error) {
                if (error.kind() != SystemError::Kind::Exists)
                    throw;
                throw newFileRefusal(data.has_value(), createdItemName(path));
            }
            // Taken right after the write and kept for the undo. Any change made before this
            // moment would be taken for the command's own work, so nothing slow belongs between
            // the two.
            made = createdFileNow(path);
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        // `made` still holds its zero values when the creation failed. That does no harm, since
        // settleUndo then withdraws the step and the action that would read them is dropped.
        DispatchQueue::main().async([global, path, data, failure, made, undo] {
            closeCreationSheets(global, failure);
            settleUndo(undo, !failure, [global, path, data, made] {
                FileOperation::performOnNewOperation(global, [path, data, made](FileOperation& fresh) {
                    fresh.undoCreateFileAtPath(path, data, made.device, made.inode, made.size, made.modified);
                });
            });
            if (failure)
                return;
            fireParentFolderOfPath(path);
            selectInWindow(global, {localFileURL(path)});
        });
    });
}

void CreateWork::undoCreateFileAtPath(const QString& path, const std::optional<QByteArray>& data,
    uint64_t device, uint64_t inode, uint64_t size, FileTime modified)
{
    // The stamp comes in as separate values because CreatedFile is private to this file and cannot
    // appear in the method's declaration. The order here has to match that of the struct's fields.
    const CreatedFile made {device, inode, size, modified};
    auto undo = UndoAction::create(
        data ? undoActionName("Create File from Clipboard") : newFileUndoName(QFileInfo(path).suffix()),
        m_run.window());
    // Removed for good only while it is the file the command made; a file changed since goes to the
    // Trash, so nothing the user wrote into it is lost.
    m_run.startWork([&run = m_run, path, data, made, undo] {
        std::exception_ptr failure;
        try {
            // Two ways to undo. An untouched file holds nothing of the user's and is unlinked. One
            // that was edited, replaced or can no longer be read goes to the Trash, and if that
            // fails too, an error says it was kept.
            if (stillTheCreatedFile(path, made)) {
                if (::unlink(encodedFileName(path).constData()) != 0)
                    throw SystemError::file(errno, path, true);
            } else {
                QUrl placed;
                if (!TrashWork(run).trashItem(localFileURL(path), &placed, true, true))
                    throw MyError(
                        operationText("“%1” was changed since it was made and could not be moved to the "
                                      "Trash; it was kept.")
                            .arg(createdItemName(path)));
            }
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        // The shared reference keeps the operation alive until this block has read its window from
        // it; the worker's own part is over by then.
        DispatchQueue::main().async([self = run.shared_from_this(), path, data, failure, undo] {
            if (failure)
                showError(failure);
            settleUndo(undo, !failure, [global = QPointer<States>(self->global()), path, data] {
                FileOperation::performOnNewOperation(global,
                    [path, data](FileOperation& fresh) { CreateWork(fresh).createFileAtPath(path, data); });
            });
            if (!failure)
                fireParentFolderOfPath(path);
        });
    });
}

// Touch ------------------------------------------------------------------------------------------

namespace {

// Sets each item's modification time (none: now) and gives what each had before, for those that
// took it.
CreateWork::ModificationDates setModificationTimes(const QList<QPair<QUrl, std::optional<FileTime>>>& items)
{
    // Filled only with items whose time was really set. An empty result therefore tells the
    // callers that there is nothing to undo and no folder to refresh.
    CreateWork::ModificationDates changed;
    for (const auto& [url, time] : items) {
        const QString path = localFilePath(url);
        // Each item has its own try, so one that refuses the change, a file without write
        // permission for example, is noted in the diagnostics and the rest still get their time.
        try {
            // Has to be read before the next line overwrites it, as it is the only record of the
            // old time for the undo.
            const FileTime before = statAttributes(path).modified;
            setModificationTime(path, time);
            changed.append({url, before});
        } catch (const std::exception& error) {
            printDiagnostic(QStringLiteral("Touch: ") + failureDescription(error));
        }
    }
    return changed;
}

void fireParentsOfChanged(const CreateWork::ModificationDates& changed)
{
    // A set, so that a folder is announced once however many of its items changed: 200 touched
    // files in one folder give one entry.
    QSet<QUrl> parents;
    for (const auto& item : changed)
        parents.insert(localFileURL(QFileInfo(QDir::cleanPath(localFilePath(item.first))).path()));
    fireFolderChanges(parents);
}

} // namespace

void CreateWork::touch(const QList<QUrl>& urls)
{
    // An empty time stands for "now", which setModificationTime settles for each item when its
    // turn comes on the worker.
    QList<QPair<QUrl, std::optional<FileTime>>> items;
    for (const QUrl& url : urls)
        items.append({url, std::nullopt});
    auto undo = UndoAction::create(undoActionName("Set Modified Date"), m_run.window());
    // The references move on to the main queue: the operation and its undo step are QObjects that
    // must end on the main thread, never with this block on the worker.
    DispatchQueue::global().async([self = m_run.shared_from_this(), items, undo]() mutable {
        const ModificationDates changed = setModificationTimes(items);
        DispatchQueue::main().async([self = std::move(self), changed, undo = std::move(undo)] {
            settleUndo(undo, !changed.isEmpty(), [global = self->window(), changed] {
                FileOperation::performOnNewOperation(
                    global, [changed](FileOperation& fresh) { fresh.restoreModificationDates(changed); });
            });
            if (!changed.isEmpty())
                fireParentsOfChanged(changed);
            // Comes last and on every outcome, also when no item took the new time.
            emit self->finished();
        });
    });
}

// The undo of touch. A file from 10:00 that was touched at 12:00 is recorded with 10:00 and gets
// that back here; a redo at 12:30 then gives it 12:30.
void CreateWork::restoreModificationDates(const ModificationDates& record)
{
    auto undo = UndoAction::create(undoActionName("Set Modified Date"), m_run.window());
    QList<QPair<QUrl, std::optional<FileTime>>> items;
    for (const auto& [url, time] : record)
        items.append({url, time});
    DispatchQueue::global().async([self = m_run.shared_from_this(), items, undo]() mutable {
        const ModificationDates changed = setModificationTimes(items);
        DispatchQueue::main().async([self = std::move(self), changed, undo = std::move(undo)] {
            // The times found just before the restore are dropped, because the redo needs only to
            // know which items to touch.
            QList<QUrl> restored;
            for (const auto& item : changed)
                restored.append(item.first);
            // The redo touches again: the time of that moment, not of the first touch.
            settleUndo(undo, !changed.isEmpty(), [global = self->window(), restored] {
                FileOperation::performOnNewOperation(
                    global, [restored](FileOperation& fresh) { fresh.touch(restored); });
            });
            if (!changed.isEmpty())
                fireParentsOfChanged(changed);
            emit self->finished();
        });
    });
}

// Changing a file's contents -------------------------------------------------------------------------
// The contents it had are kept aside as a staged copy in the application's temporary folder; undo
// and redo swap them back and forth.

namespace {

// The staged copy's place: the file's name in the temporary folder, made unique by the copy-naming rule.
QUrl stagedCopyURL(const QUrl& temporaryFolder, const QString& path)
{
    // Files of the same name from different folders, or several changes to one file, can be staged
    // at the same time, so the plain name may already be taken.
    return uniqueDestinationURL(true, childURL(temporaryFolder, QFileInfo(path).fileName()));
}

// Keeps a device file's present contents aside in a local staged copy, then gives the file
// `contents`. Gives the staged copy's place.
QUrl stageAndReplaceOnDevice(const QUrl& url, const QByteArray& contents, const QUrl& temporaryFolder)
{
    // The order protects the contents: they are read and written to the local copy before the
    // device's file is touched. If either step throws, the device still has its file as it was.
    const QByteArray present = readDeviceFile(url);
    const QUrl staged = stagedCopyURL(temporaryFolder, devicePathOf(url));
    FileRoutines::writeNewFile(localFilePath(staged), present);
    // When the replacement fails, the staged copy serves no undo step, so it is removed. The bare
    // throw then passes on the original error.
    try {
        replaceDeviceFileContents(url, contents);
    } catch (...) {
        ::unlink(encodedFileName(localFilePath(staged)).constData());
        throw;
    }
    return staged;
}

QUrl contentsTemporaryFolder()
{
    // Raises an error when there is no work folder or it is not a folder, so callers stop before a
    // file is changed whose old contents could not be kept.
    const std::optional<QUrl> folder = workingFolders().appWorkFolderURL();
    if (!folder || !pathIsFolder(localFilePath(*folder)))
        throw MyError(operationText("Could not access temporary directory."));
    return *folder;
}

void fireParentOfContents(const QString& path)
{
    fireFolderChanges({localFileURL(QFileInfo(path).path())});
}

// Keeps the file's present contents aside, then gives it `contents`. Gives the staged copy's place.
QUrl stageAndReplace(const QString& path, const QByteArray& contents, const QUrl& temporaryFolder)
{
    // Follows symbolic links to the real file, so a change made through a link reaches the file it
    // points to and the link stays a link. The result is empty when nothing exists at the path,
    // which is reported as a missing file.
    const QString target = canonicalFilePath(path);
    if (target.isEmpty())
        throw SystemError::file(ENOENT, path, true);
    // Named after the resolved file and not after the link. The copy has to be complete before the
    // contents are replaced, as afterwards it is the only place that still has the old ones.
    const QUrl staged = stagedCopyURL(temporaryFolder, target);
    FileRoutines::copyItem(target, localFilePath(staged));
    try {
        FileRoutines::replaceFileContents(target, contents);
    } catch (...) {
        FileRoutines::removeTree(localFilePath(staged));
        throw;
    }
    return staged;
}

// Stages the present contents of a file here or on a connected device, then gives it `contents`.
QUrl stageAndReplaceItem(const QUrl& url, const QByteArray& contents, const QUrl& temporaryFolder)
{
    if (url.scheme() == QLatin1String("idevice"))
        return stageAndReplaceOnDevice(url, contents, temporaryFolder);
    return stageAndReplace(localFilePath(url), contents, temporaryFolder);
}

void fireParentOfItem(const QUrl& url)
{
    // Leaves the folder without its trailing slash: an item at "/a/b.txt" on the device gives
    // "/a".
    if (url.scheme() == QLatin1String("idevice"))
        fireFolderChanges({url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash)});
    else
        fireParentOfContents(localFilePath(url));
}
} // namespace

// Throws when the encoding's name is unknown or when the text has a character the encoding lacks.
// The caller gets either all of the text or an error, not a file with characters replaced.
QByteArray encodeTextStrictly(const QString& text, const QByteArray& encoding)
{
    const auto failure
        = [] { return MyError(operationText("Could not encode text in the selected encoding.")); };
    UErrorCode status = U_ZERO_ERROR;
    // Tied to ucnv_close, so the converter is released on the paths that throw as well.
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(
        ucnv_open(encoding.constData(), &status), ucnv_close);
    if (U_FAILURE(status) || !converter)
        throw failure();
    // A character the encoding lacks stops the conversion instead of becoming a substitute.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    // This first call has no buffer and only measures. "é" in UTF-8 gives 2 along with a buffer
    // overflow status, which is the expected answer here and not a failure. An empty text needs 0
    // bytes and passes too.
    const int32_t needed
        = ucnv_fromUChars(converter.get(), nullptr, 0, source, int32_t(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        throw failure();
    QByteArray bytes(needed, Qt::Uninitialized);
    // The status has to be cleared, because ICU functions return at once when they are handed a
    // failed one, and the overflow from measuring counts as such.
    status = U_ZERO_ERROR;
    // The buffer has exactly the measured size, so there is no room for a closing zero. ICU
    // reports that as a warning, which U_FAILURE does not count.
    ucnv_fromUChars(converter.get(), bytes.data(), needed, source, int32_t(text.size()), &status);
    if (U_FAILURE(status))
        throw failure();
    return bytes;
}

void CreateWork::changeFileContents(const QUrl& url, const QString& text, const QByteArray& encoding,
    std::function<void(std::exception_ptr)> done)
{
    // Failures found before the work starts are also handed over through the main queue, so `done`
    // does not run inside the call to changeFileContents, whichever way it ends.
    const auto report = [done](std::exception_ptr failure) {
        DispatchQueue::main().async([done, failure] {
            if (done)
                done(failure);
        });
    };
    QByteArray contents;
    QUrl temporaryFolder;
    // Encoding the text and finding the temporary folder come before the undo step is registered.
    // If either fails, the file is untouched and there is no step to withdraw.
    try {
        contents = encodeTextStrictly(text, encoding);
        temporaryFolder = contentsTemporaryFolder();
    } catch (...) {
        report(std::current_exception());
        return;
    }
    auto undo = UndoAction::create(undoActionName("Change File"), m_run.window());
    DispatchQueue::global().async(
        [self = m_run.shared_from_this(), url, contents, temporaryFolder, undo, done]() mutable {
            std::exception_ptr failure;
            QUrl staged;
            try {
                staged = stageAndReplaceItem(url, contents, temporaryFolder);
            } catch (...) {
                failure = std::current_exception();
            }
            DispatchQueue::main().async([self = std::move(self), url, staged, failure, undo = std::move(undo),
                                            done = std::move(done)] {
                settleUndo(undo, !failure, [global = self->window(), url, staged] {
                    FileOperation::performOnNewOperation(global,
                        [url, staged](FileOperation& fresh) { fresh.swapWithStagedCopy(url, staged); });
                });
                if (!failure)
                    fireParentOfItem(url);
                // Unlike the other commands here, this one shows no error itself: `done` gets the
                // failure, or a null pointer after success. It runs on the main thread, once the
                // undo step is settled.
                if (done)
                    done(failure);
                emit self->finished();
            });
        });
}

// Serves as both undo and redo. With the file at B and the staged copy at A, it leaves the file at
// A and a new staged copy at B, and registers itself with that new copy; running it again brings B
// back.
void CreateWork::swapWithStagedCopy(const QUrl& url, const QUrl& staged)
{
    auto undo = UndoAction::create(undoActionName("Change File"), m_run.window());
    DispatchQueue::global().async([self = m_run.shared_from_this(), url, staged, undo]() mutable {
        std::exception_ptr failure;
        QUrl setAside;
        try {
            // Named after the item: read by its own bytes.
            const SmallFileRead read = readSmallFile(localFilePath(staged));
            // A staged copy that is gone is reported as missing and any other trouble as denied
            // access. The file itself has not been touched at this point.
            if (read.outcome != SmallFileRead::Outcome::Read)
                throw SystemError::file(read.outcome == SmallFileRead::Outcome::Missing ? ENOENT : EACCES,
                    localFilePath(staged), false);
            const QByteArray earlier = read.bytes;
            // The old staged copy is still on disk here, so the new one gets a name of its own and
            // does not overwrite it.
            setAside = stageAndReplaceItem(url, earlier, contentsTemporaryFolder());
            // Removed only after the file has taken the earlier contents. If the replacement
            // throws, this line is not reached and the staged copy stays.
            FileRoutines::removeTree(localFilePath(staged));
        } catch (...) {
            failure = std::current_exception();
        }
        DispatchQueue::main().async([self = std::move(self), url, setAside, failure, undo = std::move(undo)] {
            if (failure)
                showError(failure);
            settleUndo(undo, !failure, [global = self->window(), url, setAside] {
                FileOperation::performOnNewOperation(global,
                    [url, setAside](FileOperation& fresh) { fresh.swapWithStagedCopy(url, setAside); });
            });
            if (!failure)
                fireParentOfItem(url);
            emit self->finished();
        });
    });
}
