/*
 * Decides which file commands are enabled for a set of items, and which URLs of a paste are
 * usable. FileCommandFacts::of boils the items and the window's state down to plain flags, and
 * validateFileCommand answers from those flags alone, without looking at the items again. The
 * clipboard, window and favorites flags that the rules also read are not set by `of`, so they keep
 * their defaults until a caller fills them in between the two calls. Command names are compared as
 * exact strings, trailing colon included.
 */
#include "views/TableView/TableCommands.h"

#include "archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "operations/TrashContents.h"

#include "platform/Pasteboard.h"

#include <algorithm>

FileCommandFacts FileCommandFacts::of(const QList<FileItemPtr>& items, const States* states, bool editing)
{
    FileCommandFacts facts;
    facts.count = int(items.size());
    // Starts true only when there are items, so that an empty selection does not count as "all
    // folders". A folder and a file give true, then true, then false.
    facts.allDirectories = !items.isEmpty();
    for (const FileItemPtr& item : items) {
        facts.anyDirectory = facts.anyDirectory || item->isDirectory;
        facts.allDirectories = facts.allDirectories && item->isDirectory;
        facts.anyNotSymlink = facts.anyNotSymlink || !item->isSymlink;
    }
    // The single... flags describe exactly one item; for none or several they keep their defaults,
    // and the rules that read them test the count as well.
    if (items.size() == 1) {
        const FileItem& item = *items.first();
        facts.singleIsSymlinkOrAlias = item.isSymlink || item.isAlias;
        facts.singleIsDocumentContainer = item.isDocumentContainer;
        facts.singleIsArchive = ArchiveFormats::fromUrl(item.url).has_value();
        facts.singleIsAppOrPackage = item.isApp || item.isPackage;
        // The folder test comes first, so the volume list is searched only for directories; the
        // found volume is reduced to a yes or no.
        facts.singleIsEjectableVolume = item.isDirectory && ejectableVolumeAt(item.url);
    }
    facts.editing = editing;
    // Without states the search, Trash, device, put-back and undo flags all keep their defaults.
    if (states) {
        facts.searching = states->isSearching();
        facts.querying = states->isQuerying;
        if (const DirItemPtr& dir = states->currDir()) {
            facts.inTrash = dir->isInTrash;
            facts.onDevice = dir->isIDevice();
        }
        // Looks up the put-back places only in the Trash, since the tests before it cut the search
        // short. The empty case is excluded by hand because all_of is true for an empty list. One
        // item without a known place turns the flag off for the whole selection.
        facts.allCanPutBack = facts.inTrash && !items.isEmpty()
            && std::all_of(items.cbegin(), items.cend(),
                [](const FileItemPtr& item) { return putBackPlace(item->url).has_value(); });
        facts.canUndo = states->undoManager.canUndo();
        facts.canRedo = states->undoManager.canRedo();
    }
    // Either kind of pending cut counts. Both lists are shared by the whole program, so a cut made
    // in another window shows up here too.
    facts.cutPending = !cutToTrashItems().isEmpty() || !cutItems().isEmpty();
    return facts;
}

// Compares standardized paths, so both sides must go through the same normalization to match. A
// volume that is already being ejected or is unmounted is passed over, which keeps eject from
// being offered for it again. The result is null when no volume root has this path; a folder
// inside a volume does not match.
DirItemPtr ejectableVolumeAt(const QUrl& url)
{
    const QString path = standardizedPath(urlPath(url));
    for (const DirItemPtr& root : DirTree::shared().allData) {
        if (root->isVolume && root->isEjectable && !root->isEjecting && !root->isUnmounted
            && root->destinationUrl.isLocalFile() && standardizedPath(urlPath(root->destinationUrl)) == path)
            return root;
    }
    return nullptr;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QStringList& fileViewCommands()
{
    static const QStringList commands {QStringLiteral("open"), QStringLiteral("eject:"),
        QStringLiteral("openNewWin"), QStringLiteral("openNewTab"), QStringLiteral("revealInFinder"),
        QStringLiteral("revealHere"), QStringLiteral("revealInNewWindow"), QStringLiteral("revealInNewTab"),
        QStringLiteral("newDir"), QStringLiteral("newDirAndMove"), QStringLiteral("newFile"),
        QStringLiteral("newClipboardFile"), QStringLiteral("newDoc:"), QStringLiteral("rename"),
        QStringLiteral("copy:"), QStringLiteral("copyAsPath"), QStringLiteral("paste:"),
        QStringLiteral("pasteIntoDir"), QStringLiteral("undo:"), QStringLiteral("redo:"),
        QStringLiteral("terminal"), QStringLiteral("selectAll:"), QStringLiteral("deselAll:"),
        QStringLiteral("selectFirst"), QStringLiteral("deselectAll:"), QStringLiteral("nothing"),
        QStringLiteral("cut:"), QStringLiteral("trash"), QStringLiteral("rm"), QStringLiteral("duplicate"),
        QStringLiteral("touch"), QStringLiteral("moveItemHere"), QStringLiteral("showContents"),
        QStringLiteral("revealOriginal"), QStringLiteral("setIconSize16"), QStringLiteral("setIconSize24"),
        QStringLiteral("setIconSize32"), QStringLiteral("pasteAsSymlinks"), QStringLiteral("pasteAsAliases"),
        QStringLiteral("addToFav"), QStringLiteral("removeFromFav"), QStringLiteral("newTextTag"),
        QStringLiteral("compress"), QStringLiteral("compressTo:"), QStringLiteral("pwdCompressTo:"),
        QStringLiteral("unarchive"), QStringLiteral("runAction:"), QStringLiteral("calculate"),
        QStringLiteral("preview"), QStringLiteral("putBack")};
    return commands;
}

// The order of the rules matters. The Trash and device lists come first and can only refuse; a
// command they let through still has to pass its own rule further down, so "rm" in the Trash still
// needs at least one item. A name without a rule, such as "selectAll:", reaches the end and is
// allowed, so a new command is enabled everywhere until a rule is added for it.
bool validateFileCommand(const QString& action, const FileCommandFacts& f)
{
    const int n = f.count;
    const bool browsing = !f.searching && !f.querying;
    const bool pasteable = f.pasteboardHasFiles;
    // A folder in the Trash takes nothing new and changes nothing in place.
    static const QStringList notInTrash {QStringLiteral("trash"), QStringLiteral("rename"),
        QStringLiteral("duplicate"), QStringLiteral("touch"), QStringLiteral("compress"),
        QStringLiteral("compressTo:"), QStringLiteral("pwdCompressTo:"), QStringLiteral("unarchive"),
        QStringLiteral("paste:"), QStringLiteral("moveItemHere"), QStringLiteral("pasteIntoDir"),
        QStringLiteral("pasteAsSymlinks"), QStringLiteral("pasteAsAliases"), QStringLiteral("addToFav"),
        QStringLiteral("removeFromFav"), QStringLiteral("terminal"), QStringLiteral("newDir"),
        QStringLiteral("newDirAndMove"), QStringLiteral("newFile"), QStringLiteral("newClipboardFile"),
        QStringLiteral("newDoc:"), QStringLiteral("revealOriginal"), QStringLiteral("runAction:")};
    if (f.inTrash && notInTrash.contains(action))
        return false;
    static const QStringList notOnDevice {QStringLiteral("touch"), QStringLiteral("compress"),
        QStringLiteral("compressTo:"), QStringLiteral("pwdCompressTo:"), QStringLiteral("unarchive"),
        QStringLiteral("pasteAsSymlinks"), QStringLiteral("pasteAsAliases"), QStringLiteral("addToFav"),
        QStringLiteral("removeFromFav"), QStringLiteral("terminal"), QStringLiteral("newDirAndMove"),
        QStringLiteral("revealOriginal"), QStringLiteral("copyAsPath"), QStringLiteral("runAction:"),
        QStringLiteral("calculate"), QStringLiteral("newDoc:")};
    // The answer for the three open commands is final here. Other commands that the device list
    // lets through go on to the general rules.
    if (f.onDevice) {
        if (notOnDevice.contains(action))
            return false;
        // Only folders open from a device's listing.
        if (action == u"open" || action == u"openNewWin" || action == u"openNewTab")
            return n >= 1 && f.allDirectories;
    }
    if (action == u"putBack")
        return n >= 1 && f.allCanPutBack && !f.editing;
    // Offered only in search or query results, where the item's own folder is not what the view is
    // browsing.
    if (action == u"revealHere" || action == u"revealInNewWindow" || action == u"revealInNewTab")
        return n == 1 && !browsing;
    if (action == u"revealOriginal")
        return n == 1 && f.singleIsSymlinkOrAlias;
    if (action == u"eject:")
        return n == 1 && f.singleIsEjectableVolume;
    if (action == u"open" || action == u"copy:" || action == u"copyAsPath" || action == u"preview")
        return n >= 1;
    // These need no selection, only a real folder on show, because search and query results are
    // not a place to create something in.
    if (action == u"newFile" || action == u"newDir" || action == u"newDoc:")
        return browsing;
    if (action == u"newClipboardFile")
        return browsing && f.clipboardCanBecomeFile;
    if (action == u"newTextTag")
        return n >= 1 && !f.onDevice;
    if (action == u"newDirAndMove")
        return n >= 1 && browsing;
    // Cut is refused in search results but allowed in query results, unlike the commands that ask
    // for `browsing`, which are refused in both.
    if (action == u"cut:")
        return n >= 1 && !f.searching;
    // Refused while a name is being edited, so that the command cannot act on the item under the
    // editor.
    if (action == u"touch" || action == u"rm" || action == u"trash")
        return n >= 1 && !f.searching && !f.editing;
    if (action == u"duplicate")
        return n >= 1 && browsing;
    if (action == u"deselectAll:")
        return false;
    if (action == u"paste:" || action == u"moveItemHere")
        return browsing && pasteable;
    // Links to items that wait to be moved would soon point nowhere.
    if (action == u"pasteAsSymlinks" || action == u"pasteAsAliases")
        return browsing && !f.cutPending && pasteable;
    // With exactly one item, anyDirectory says that this item is the folder. Browsing is not
    // required, because the target is the item and not the shown listing.
    if (action == u"pasteIntoDir")
        return n == 1 && f.anyDirectory && pasteable;
    if (action == u"undo:")
        return f.canUndo;
    if (action == u"redo:")
        return f.canRedo;
    if (action == u"rename")
        return n != 1 || (!f.searching && !f.singleIsDocumentContainer);
    if (action == u"calculate" || action == u"openNewTab")
        return f.anyDirectory;
    if (action == u"openNewWin")
        return f.hasKeyWindow && !f.fullScreen && f.anyDirectory;
    // One item that is not a symlink is enough: two symlinks are refused, a symlink with a file is
    // allowed.
    if (action == u"compress" || action == u"compressTo:" || action == u"pwdCompressTo:")
        return n >= 1 && browsing && f.anyNotSymlink;
    if (action == u"unarchive")
        return n == 1 && f.singleIsArchive && browsing;
    if (action == u"showContents")
        return n == 1 && f.singleIsAppOrPackage;
    // No selection is allowed, one item must be a folder, and two or more are refused.
    if (action == u"terminal")
        return n <= 1 && (n == 0 || f.anyDirectory);
    // One rule for both, so that the item is validated the same way whichever form it shows.
    if (action == u"addToFav" || action == u"removeFromFav")
        return f.favorites != FavoritesCommand::unavailable;
    return true;
}

// Keeps the order of the clipboard and does not remove duplicates. The result is empty when
// nothing qualifies, so callers have to expect an empty list.
QList<QUrl> pastedFileURLs(const QMimeData* data)
{
    QList<QUrl> urls;
    for (const QUrl& url : Pasteboard::fileURLs(data)) {
        // Only absolute local paths name something to paste; a relative or foreign entry is refused.
        if (!url.isLocalFile() || !url.toLocalFile().startsWith(u'/'))
            continue;
        urls.append(url);
    }
    return urls;
}
