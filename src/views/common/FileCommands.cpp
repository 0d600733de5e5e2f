/*
 * Decides which file-view commands are enabled, in two steps: facts are gathered from the items,
 * the window's States, the cut lists and the preferences, and a chain of rules then reads those
 * facts. The gathering leaves the pasteboard, favourites, key window and full-screen fields at
 * their defaults, so a caller sets those that its command needs before it asks the rules. In the
 * chain the first matching rule answers, so the Trash and device refusals stand ahead of the rules
 * for single commands.
 */
#include "views/common/FileCommands.h"

#include "views/common/FileItemValidation.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/operations/TrashContents.h"

#include "platform/Pasteboard.h"

#include <algorithm>

FileCommandFacts FileCommandFacts::of(const QList<FileItemPtr>& items, const States* states, bool editing)
{
    FileCommandFacts facts;
    facts.count = int(items.size());
    // Starts false for an empty list, so that no items do not read as all folders; the loop can
    // only turn it off.
    facts.allDirectories = !items.isEmpty();
    for (const FileItemPtr& item : items) {
        facts.anyDirectory = facts.anyDirectory || item->isDirectory;
        facts.allDirectories = facts.allDirectories && item->isDirectory;
    }
    facts.anyNotSymlink = anyItemLacksFlag(items, &FileItem::isSymlink);
    // With two or more items the single facts stay false, which disables the commands that need
    // one of them.
    if (items.size() == 1) {
        const FileItem& item = *items.first();
        facts.singleIsSymlinkOrAlias = item.isSymlink || item.isAlias;
        facts.singleIsDocumentContainer = item.isDocumentContainer;
        facts.singleIsArchive = ArchiveFormats::fromUrl(item.url).has_value();
        facts.singleIsAppOrPackage = item.isApp || item.isPackage;
        facts.singleIsEjectableVolume = item.isDirectory && ejectableVolumeAt(item.url);
    }
    facts.editing = editing;
    if (states) {
        facts.searching = states->isSearching();
        facts.querying = states->isQuerying;
        if (const DirItemPtr& dir = states->currDir()) {
            facts.inTrash = dir->isInTrash;
            facts.onDevice = dir->isIDevice();
        }
        // Uses inTrash from just above, and asks for the former places only in the Trash. The
        // check for items is needed because all_of is true for an empty list.
        facts.allCanPutBack = facts.inTrash && !items.isEmpty()
            && std::all_of(items.cbegin(), items.cend(),
                [](const FileItemPtr& item) { return putBackPlace(item->url).has_value(); });
        facts.canUndo = states->undoManager.canUndo();
        facts.canRedo = states->undoManager.canRedo();
    }
    facts.cutPending = !cutToTrashItems().isEmpty() || !cutItems().isEmpty();
    facts.offersCutViaTrash = Preferences::shared().cutViaTrash();
    return facts;
}

DirItemPtr ejectableVolumeAt(const QUrl& url)
{
    // Both paths go through the same standardizing, so that two spellings of one mount point
    // compare equal.
    const QString path = standardizedPath(urlPath(url));
    for (const DirItemPtr& root : DirTree::shared().allData) {
        if (root->isVolume && root->isEjectable && !root->isEjecting && !root->isUnmounted
            && root->destinationUrl.isLocalFile() && standardizedPath(urlPath(root->destinationUrl)) == path)
            return root;
    }
    return nullptr;
}

bool validateFileCommand(Command action, const FileCommandFacts& f)
{
    const int n = f.count;
    // True while an ordinary folder is listed; commands that create in or paste into the shown
    // folder ask for it.
    const bool browsing = !f.searching && !f.querying;
    const bool pasteable = f.pasteboardHasFiles;
    // A folder in the Trash takes nothing new and changes nothing in place.
    static const QList<Command> notInTrash {Command::trash, Command::rename, Command::duplicate,
        Command::touch, Command::compress, Command::compressTo, Command::pwdCompressTo, Command::unarchive,
        Command::paste, Command::moveItemHere, Command::pasteIntoDir, Command::pasteAsSymlinks,
        Command::pasteAsAliases, Command::addToFav, Command::removeFromFav, Command::terminal,
        Command::newDir, Command::newDirAndMove, Command::newFile, Command::newClipboardFile, Command::newDoc,
        Command::revealOriginal, Command::runAction, Command::cutViaTrash};
    // rm, copy and putBack are not in the list, so they go on to their own rules below.
    if (f.inTrash && notInTrash.contains(action))
        return false;
    static const QList<Command> notOnDevice {Command::touch, Command::compress, Command::compressTo,
        Command::pwdCompressTo, Command::unarchive, Command::pasteAsSymlinks, Command::pasteAsAliases,
        Command::addToFav, Command::removeFromFav, Command::terminal, Command::newDirAndMove,
        Command::revealOriginal, Command::copyAsPath, Command::runAction, Command::calculate, Command::newDoc,
        Command::cutViaTrash};
    // Commands left out of the list still have to pass the rules below: paste on a device needs
    // browsing and files on the pasteboard.
    if (f.onDevice) {
        if (notOnDevice.contains(action))
            return false;
        // Only folders open from a device's listing.
        if (action == Command::open || action == Command::openNewWin || action == Command::openNewTab)
            return n >= 1 && f.allDirectories;
    }
    if (action == Command::putBack)
        return n >= 1 && f.allCanPutBack && !f.editing;
    // Offered for one item in search or query results only; in a plain listing the item's folder
    // is already shown.
    if (action == Command::revealHere || action == Command::revealInNewWindow
        || action == Command::revealInNewTab)
        return n == 1 && !browsing;
    if (action == Command::revealOriginal)
        return n == 1 && f.singleIsSymlinkOrAlias;
    if (action == Command::eject)
        return n == 1 && f.singleIsEjectableVolume;
    if (action == Command::open || action == Command::copy || action == Command::copyAsPath
        || action == Command::preview)
        return n >= 1;
    if (action == Command::newFile || action == Command::newDir || action == Command::newDoc)
        return browsing;
    if (action == Command::newClipboardFile)
        return browsing && f.clipboardCanBecomeFile;
    if (action == Command::newTextTag)
        return n >= 1 && !f.onDevice;
    if (action == Command::newDirAndMove)
        return n >= 1 && browsing;
    // Tests searching rather than browsing, so items in query results can be cut but not
    // duplicated.
    if (action == Command::cut)
        return n >= 1 && !f.searching;
    if (action == Command::cutViaTrash)
        return n >= 1 && !f.searching && f.offersCutViaTrash;
    if (action == Command::touch || action == Command::rm || action == Command::trash)
        return n >= 1 && !f.searching && !f.editing;
    if (action == Command::duplicate)
        return n >= 1 && browsing;
    if (action == Command::deselectAll)
        return false;
    if (Commands::starsOf(action))
        return n >= 1 && !f.searching;
    if (action == Command::paste || action == Command::moveItemHere)
        return browsing && pasteable;
    // Links to items that wait to be moved would soon point nowhere.
    if (action == Command::pasteAsSymlinks || action == Command::pasteAsAliases)
        return browsing && !f.cutPending && pasteable;
    if (action == Command::pasteIntoDir)
        return n == 1 && f.anyDirectory && pasteable;
    if (action == Command::undo)
        return f.canUndo;
    if (action == Command::redo)
        return f.canRedo;
    // None or several items lead to the batch rename, which is enabled in search results too; only
    // one item, renamed in place, has conditions.
    if (action == Command::rename)
        return n != 1 || (!f.searching && !f.singleIsDocumentContainer);
    if (action == Command::calculate || action == Command::openNewTab)
        return f.anyDirectory;
    if (action == Command::openNewWin)
        return f.hasKeyWindow && !f.fullScreen && f.anyDirectory;
    // One item that is not a symlink is enough: two links and a file can be compressed, two links
    // alone cannot.
    if (action == Command::compress || action == Command::compressTo || action == Command::pwdCompressTo)
        return n >= 1 && browsing && f.anyNotSymlink;
    if (action == Command::unarchive)
        return n == 1 && f.singleIsArchive && browsing;
    if (action == Command::showContents)
        return n == 1 && f.singleIsAppOrPackage;
    // One rule for both, so that the item is validated the same way whichever form it shows.
    if (action == Command::addToFav || action == Command::removeFromFav)
        return f.favorites != FavoritesCommand::unavailable;
    // A command without a rule is enabled, as selectAll and revealInFinder are, so a new command
    // that has conditions needs its own test above.
    return true;
}
