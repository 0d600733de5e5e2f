/*
 * Turns a window's state into the lists of items its action bar offers, in two steps.
 * ToolbarFacts::of first copies what matters out of States, the preferences, the pending cut and
 * the Trash state into plain values. The list builders and the two yes-or-no checks then choose
 * from those values alone, so facts filled in by hand lead to the same choice as a live window.
 * The facts are a snapshot and go stale with the next change, so they must be gathered again
 * before the lists are rebuilt. Items that do not apply are left out; only Empty Trash can be
 * listed yet switched off.
 */
#include "views/menus/ContextToolbarParts.h"

#include "model/archives/ArchiveFormat.h"
#include "model/archives/ArchiveItem.h"
#include "model/dirs/DirItem.h"
#include "model/files/FileItem.h"
#include "model/files/MergedListings.h"
#include "model/operations/TrashState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/Localization.h"
#include "model/utilities/NameCollation.h"
#include "model/utilities/SharedObjects.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/SourceControlMenu.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

QString barText(const char* key)
{
    // The English text is itself the lookup key, so rewording a label here also changes the key it
    // is looked up by.
    return localizedString(key, QString::fromUtf8(key));
}

ToolbarItem barButton(const char* group, Command command, const QString& tooltip, const char* symbol)
{
    return {
        QString::fromLatin1(group), ToolbarItemKind::button, command, tooltip, QString::fromLatin1(symbol)};
}

bool usesSelection(const CustomAction& action)
{
    // A plain, case-sensitive substring test: a body with "{stem}.txt" counts as using the
    // selection, one with "{Path}" does not. A new placeholder that stands for a selected item has
    // to be added here, or its actions would count as needing no selection.
    for (const char* placeholder : {"{path}", "{name}", "{stem}"}) {
        if (action.body.contains(QLatin1String(placeholder)))
            return true;
    }
    return false;
}

} // namespace

ToolbarFacts ToolbarFacts::of(const States& states, bool hasFileURL, bool optPressed)
{
    ToolbarFacts f;
    const QList<FileItemPtr>& selection = states.selection();
    f.selected = selection.size();
    // A stale item meets this test and the next one, so a single such item sets both flags. On an
    // empty selection any_of is false, which leaves both unset.
    f.anyNotDownloaded = std::any_of(selection.cbegin(), selection.cend(), [](const FileItemPtr& item) {
        return item->cloudState == CloudState::NotDownloaded || item->cloudState == CloudState::Stale;
    });
    f.anyDownloaded = std::any_of(selection.cbegin(), selection.cend(), [](const FileItemPtr& item) {
        return item->cloudState == CloudState::Stale || item->cloudState == CloudState::Current;
    });
    // False only when nothing is selected or every selected item is a link; one link together with
    // one ordinary file gives true, and Compress stays on offer.
    f.anyNotSymlink = std::any_of(
        selection.cbegin(), selection.cend(), [](const FileItemPtr& item) { return !item->isSymlink; });
    if (selection.size() == 1) {
        // The name alone says whether it is an archive: no file is read.
        f.singleIsArchive = ArchiveFormats::fromUrl(selection.first()->url).has_value();
        f.singleIsDirectory = selection.first()->isDirectory;
    }
    const QList<ArchiveItemPtr>& entries = states.archiveSelection();
    f.archiveSelected = entries.size();
    // The size test has to come first, because first() must not be called on an empty list.
    f.singleArchiveEntryIsDirectory = entries.size() == 1 && entries.first()->isDirectory;
    f.searching = states.isSearching();
    f.querying = states.isQuerying;
    // Without a current folder the folder facts keep their defaults, all false, and trashEmpty
    // stays unset.
    if (const DirItemPtr& dir = states.currDir()) {
        f.archiveFolder = dir->isArchive;
        f.readOnlyArchive = dir->isReadOnlyArchive;
        f.inTrash = dir->isInTrash;
        // Must be set before trashNode, which reads it to skip the path comparison for device
        // folders.
        f.deviceFolder = dir->isIDevice();
        // The Trash reached by its path is the Trash too.
        f.trashNode = (dir->nodeType == QLatin1String("trash") && !dir->parentNode())
            || (!f.deviceFolder && isUserTrashURL(dir->destinationUrl));
        if (f.trashNode)
            f.trashEmpty = TrashState::shared().isEmpty();
    }
    f.itemCount = states.itemCount();
    f.accessDenied = states.accessDenied();
    f.gitRepo = states.gitRepo() != nullptr || states.inGitWorkTree();
    f.hasFileURL = hasFileURL;
    f.cutWaiting = !cutItems().isEmpty() || !cutToTrashItems().isEmpty();
    f.optPressed = optPressed;
    const Preferences& preferences = Preferences::shared();
    f.linkingSymlinks = preferences.linking() == 2;
    f.compressFormat = ArchiveFormats::displayName(preferences.lastCompressionFormat());
    const QList<CustomAction>& actions = preferences.customActions();
    f.hasCustomActions = !actions.isEmpty();
    f.anyActionWithoutSelection = std::any_of(
        actions.cbegin(), actions.cend(), [](const CustomAction& action) { return !usesSelection(action); });
    return f;
}

QString ToolbarItem::id() const
{
    // Only the button kind leaves the switch to get a composed id. The id follows the command, not
    // the label: "Rename" and "Batch Rename" share one id, while holding Alt, which swaps trash
    // for rm, changes it.
    switch (kind) {
    case ToolbarItemKind::sourceControlMenu:
        return QStringLiteral("sourceControl");
    case ToolbarItemKind::actionsMenu:
        return QStringLiteral("actions");
    case ToolbarItemKind::emptyTrash:
        return QStringLiteral("emptyTrash");
    case ToolbarItemKind::button:
        break;
    }
    return group + u':' + Commands::name(command);
}

bool isActionsButtonAvailable(const ToolbarFacts& f)
{
    if (!f.hasCustomActions || f.inTrash || f.searching || f.deviceFolder || f.accessDenied
        || f.archiveFolder)
        return false;
    // With a selection every action has something to work on, even in query results. With none,
    // one action free of placeholders is enough, but not while querying.
    if (f.selected > 0)
        return true;
    return f.anyActionWithoutSelection && !f.querying;
}

QList<ToolbarItem> leadingToolbarItems(const ToolbarFacts& f)
{
    QList<ToolbarItem> items;
    const bool selection = f.selected > 0;
    if (!f.searching && !f.querying && selection && !f.inTrash && !f.deviceFolder) {
        items << barButton("create", Command::newDirAndMove, barText("New Folder with Selection..."),
            "square.grid.3x1.folder.badge.plus");
        // A lone archive is not offered for compression again, but two selected archives are,
        // since singleIsArchive is set only for a selection of exactly one.
        if (!f.singleIsArchive && f.anyNotSymlink)
            items << barButton(
                "create", Command::compress, barText("Compress to ") + f.compressFormat, "doc.zipper");
    }
    // Cloud downloads ("Download Now", "Remove Download") do not exist on this desktop: no item of
    // this system is ever not downloaded, so those buttons are left out.
    if (!f.searching && (selection || (f.archiveSelected > 0 && !f.readOnlyArchive && !f.inTrash))) {
        // Inside the Trash the permanent form is the only one, with or without Alt.
        if (f.optPressed || f.inTrash)
            items << barButton("delete", Command::rm, barText("Delete Permanently"), "trash.fill");
        else
            items << barButton("delete", Command::trash,
                f.deviceFolder ? barText("Move to Private Trash") : barText("Move to Trash"), "trash");
    }
    // An archive folder enters this block even with nothing selected, so that "Extract All" can
    // appear.
    if (selection || f.archiveFolder) {
        // Outside an archive folder this block is reached only with a selection, so a count other
        // than 1 means two or more items.
        if (!f.searching && !f.archiveFolder && !f.inTrash)
            items << (f.selected == 1 ? barButton("edit", Command::rename, barText("Rename"), "pencil")
                                      : barButton("edit", Command::rename, barText("Batch Rename"),
                                          "rectangle.and.pencil.and.ellipsis"));
        if (!f.searching && !f.querying && !f.archiveFolder && !f.inTrash)
            items << barButton(
                "edit", Command::duplicate, barText("Duplicate"), "rectangle.portrait.on.rectangle.portrait");
        if (!f.searching && !f.archiveFolder && !f.inTrash && !f.deviceFolder)
            items << barButton("edit", Command::touch, barText("Set Modified Date"), "hand.point.up");
        const bool extract = !f.searching && !f.querying && !f.inTrash && !f.deviceFolder
            && ((f.selected == 1 && f.singleIsArchive) || f.archiveFolder);
        // In an archive folder with no entry selected the label is "Extract All"; with two entries
        // selected, or for a single archive selected in an ordinary folder, it is "Extract".
        if (extract)
            items << barButton("edit", Command::unarchive,
                f.archiveFolder && f.archiveSelected == 0 ? barText("Extract All") : barText("Extract"),
                "arrow.up.archivebox");
        if (selection || f.archiveSelected > 0)
            items << barButton("edit", Command::preview, barText("Quick Look"), "eye");
    }
    if (selection) {
        if (!f.searching && !f.archiveFolder)
            items << barButton("copy", Command::cut, barText("Cut"), "scissors");
        // In archive and device folders Alt changes nothing here, and plain Copy stays.
        if (f.optPressed && !f.archiveFolder && !f.deviceFolder)
            items << barButton("copy", Command::copyAsPath, barText("Copy as Path"), "doc.viewfinder");
        else
            items << barButton("copy", Command::copy, barText("Copy"), "doc.on.doc");
    }
    if ((f.searching || f.querying) && f.selected == 1) {
        items << barButton("reveal", Command::revealHere, barText("Go to Containing Folder"), "arrow.up.folder");
        items << barButton("reveal", Command::revealInNewWindow, barText("Containing Folder in New Window"),
            "arrow.up.rectangle");
        items << barButton("reveal", Command::revealInNewTab, barText("Containing Folder in New Tab"),
            "arrow.up.square.on.square");
    }
    if (f.gitRepo && !f.searching)
        items << ToolbarItem {{}, ToolbarItemKind::sourceControlMenu, Command::nothing,
            sourceControlMenuTitle(), QString::fromLatin1(sourceControlMenuSymbol)};
    if (isActionsButtonAvailable(f))
        items << ToolbarItem {{}, ToolbarItemKind::actionsMenu, Command::runAction,
            standaloneString("Actions", QStringLiteral("Actions")), QStringLiteral("bolt.fill")};
    return items;
}

QList<ToolbarItem> trailingToolbarItems(const ToolbarFacts& f)
{
    QList<ToolbarItem> items;
    if (f.inTrash) {
        ToolbarItem empty {{}, ToolbarItemKind::emptyTrash, Command::emptyTrash,
            standaloneString("Empty Trash", QStringLiteral("Empty Trash")), {}};
        // The Trash itself is off while it holds nothing (hidden items count); a folder inside it
        // always can be emptied.
        empty.enabled = !f.trashNode || !f.trashEmpty.value_or(f.itemCount == 0);
        items << empty;
    }
    if (!f.searching && !f.querying && !f.readOnlyArchive && !f.inTrash && f.hasFileURL) {
        items << (f.optPressed ? barButton("clipboard", Command::moveItemHere, barText("Move Item Here"),
                      "arrow.forward.page.on.clipboard")
                               : barButton("clipboard", Command::paste, barText("Paste"), "doc.on.clipboard"));
        // The target is one selected folder or, with no ordinary selection, one selected folder
        // entry of an archive.
        if ((f.selected == 1 && f.singleIsDirectory) || (f.selected == 0 && f.singleArchiveEntryIsDirectory))
            items << barButton(
                "clipboard", Command::pasteIntoDir, barText("Paste into Folder"), "arrow.down.folder");
        // Links are symbolic links on this desktop: with Alt the bar offers no other kind.
        const bool offerAliases = f.optPressed == f.linkingSymlinks;
        // The button shows when Alt and the linking preference differ. With linkingSymlinks true
        // it shows without Alt and goes away with it; with linkingSymlinks false it shows only
        // while Alt is held. A pending cut hides it either way.
        if (!f.cutWaiting && !f.archiveFolder && !f.deviceFolder && !offerAliases)
            items << barButton("clipboard", Command::pasteAsSymlinks, barText("Paste as Symlinks"), "symlink");
    }
    return items;
}

bool toolbarHasContent(const ToolbarFacts& f)
{
    // Answers from the facts without building the lists, so a condition changed in a builder may
    // need the same change here. The Trash always counts, because Empty Trash is listed there even
    // when it is off.
    return f.archiveFolder || f.inTrash || f.selected > 0 || (!f.searching && !f.querying && f.hasFileURL)
        || f.gitRepo || isActionsButtonAvailable(f);
}

// The menu becomes a child of parent, which deletes it along with itself; with a null parent the
// caller has to delete it.
QMenu* makeCustomActionsMenu(QWidget* start, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Each action is checked again when it is sent, with the items it would get.
    fillCustomActionsMenu(menu, std::numeric_limits<qsizetype>::max(), Command::runAction, start);
    return menu;
}
