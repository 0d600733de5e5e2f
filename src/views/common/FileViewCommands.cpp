/*
 * Carries out the file-view commands and validates them. One static table maps a command to its
 * handler; respondsToAction and handledCommands read it, and performAction runs the handler with a
 * CommandCall copied from affectedItems. Those items are set by takeMenuItems for a context menu
 * and otherwise refreshed from the selection by validateAction or commandForm, so validation comes
 * before performing. Handlers work through the window's States, start a FileOperation, or pass a
 * request to the input controller, which is skipped while none is set.
 */
#include "platform/FileSystem.h"
#include "views/common/FileView.h"

#include "views/common/FileViewController.h"

#include "model/archives/ArchiveFormat.h"
#include "model/commands/CommandDispatch.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/SystemHelpers.h"
#include "model/files/TagChanges.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/ClipboardFiles.h"
#include "model/operations/FavoriteLinks.h"
#include "model/operations/FileOperation.h"
#include "model/operations/FolderPaste.h"
#include "model/operations/TrashContents.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/shelf/ShelfStore.h"
#include "model/tools/CustomActionRun.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/Pasteboard.h"
#include "views/common/FileCommands.h"
#include "views/common/FileItemValidation.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/NewDocumentMenu.h"
#include "views/menus/TagMenuView.h"
#include "views/operations/DeleteConfirmation.h"
#include "views/quicklook/PreviewPanel.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// The items' names as the user sees them, for a question that names them.
QStringList displayedNames(const QList<QUrl>& urls)
{
    // A local name is the last non-empty part of the path, so /a/b/ gives b; other URLs lose their
    // trailing slash first, since fileName would be empty after one.
    QStringList names;
    for (const QUrl& url : urls)
        names << (url.isLocalFile()
                ? displayedFileName(localFilePath(url).section(u'/', -1, -1, QString::SectionSkipEmpty))
                : url.adjusted(QUrl::StripTrailingSlash).fileName());
    return names;
}

QUrl parentFolder(const QUrl& url)
{
    // Removes the name and then the slash left at the end: /a/b gives /a, while /b gives the root.
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveFilename);
}

// The table is built on the first call and shared by all file views, so a handler holds no view of
// its own and takes the view and the call as parameters.
const CommandDispatch<FileView, const FileView::CommandCall&>& fileViewCommandTable()
{
    using Call = const FileView::CommandCall&;
    // Files in a mixed selection are passed over, as validation may ask for no more than one
    // folder among the items.
    const auto openFolders = [](FileView& view, Call call) {
        for (const FileItemPtr& item : call.items) {
            if (!item->isDirectory)
                continue;
            if (call.command == Command::openNewWin)
                view.requestNewWindow(item->url);
            else
                view.requestNewTab(item->url);
        }
    };
    // Each item's own folder, in a window or tab of its own.
    const auto revealInOwn = [](FileView& view, Call call) {
        for (const QUrl& url : call.urls) {
            if (call.command == Command::revealInNewWindow)
                view.requestNewWindow(parentFolder(url));
            else
                view.requestNewTab(parentFolder(url));
        }
    };
    const auto paste = [](FileView& view, Call call) {
        // Both pasting commands come here; the last argument is true only for moveItemHere.
        pasteClipboardIntoFolder(view.states(), view.shownFolderURL(), call.command == Command::moveItemHere);
    };
    const auto pasteLinks = [](FileView& view, Call call) {
        pasteClipboardAsLinks(view.states(), view.shownFolderURL(), call.command == Command::pasteAsAliases);
    };
    const auto compress = [](FileView& view, Call call) {
        // A chosen format becomes the remembered one before the items are compressed in it.
        if (const auto chosen = ArchiveFormats::fromRawValue(call.argument.toString());
            chosen && call.command == Command::compressTo)
            Preferences::shared().setLastCompressionFormat(*chosen);
        // A format chosen from the menu has been stored by now, and stays remembered even when
        // this ends the command.
        if (call.urls.isEmpty() || !view.states())
            return;
        // Reads the format back from the preferences, so plain compress uses the last one chosen
        // and compressTo the one just stored. An unknown format in the argument leaves the last
        // one in use.
        const CompressionTarget target
            = compressionTarget(call.urls, call.items.size() == 1 && call.items.first()->isDirectory,
                view.shownFolderURL(), Preferences::shared().lastCompressionFormat());
        // The operation selects the archive it made, under whatever name it took.
        FileOperation::create(view.states())->compress(call.urls, target.destination);
    };
    const auto iconSize = [](FileView& view, Call call) { view.applyIconSizeCommand(call.command); };
    const auto rate = [](FileView& view, Call call) {
        if (const std::optional<int> stars = Commands::starsOf(call.command))
            FileView::rateItems(view.states(), call.items, *stars);
    };
    // Lets deselectAll and nothing count as handled although they do nothing.
    const auto none = [](FileView&, Call) {};
    static const CommandDispatch<FileView, Call> table {
        {Command::open, [](FileView& view, Call call) { view.requestOpen(call.items); }},
        {Command::openNewWin, openFolders},
        {Command::openNewTab, openFolders},
        {Command::preview, [](FileView& view, Call) { showSharedQuickLookPanel(view.fileViewWidget()); }},
        {Command::eject,
            [](FileView& view, Call call) {
                if (call.items.size() != 1)
                    return;
                // Looked up anew, because validation keeps only a yes or no and the volume may
                // have gone or begun ejecting since.
                if (const DirItemPtr volume = ejectableVolumeAt(call.items.first()->url))
                    view.requestEject(volume);
            }},
        {Command::runAction,
            [](FileView& view, Call call) {
                // Sent by an item of the Actions submenu, carrying its action; anything else runs nothing.
                if (call.argument.metaType() != QMetaType::fromType<CustomAction>())
                    return;
                const CustomAction custom = call.argument.value<CustomAction>();
                // Asks with the number of items the command acts on now, since an action need not
                // be available for every count.
                if (!custom.isAvailable(call.urls.size()))
                    return;
                if (!custom.canRunHere())
                    return;
                startCustomActionRun(custom, call.urls, view.shownFolderURL());
            }},
        {Command::revealInFinder,
            [](FileView& view, Call call) {
                // This command has no validation rule, so a call without items does arrive here;
                // it means the shown folder itself.
                if (call.urls.isEmpty())
                    openInFinder(view.shownFolderURL());
                else
                    revealInFinder(call.urls);
            }},
        {Command::revealHere,
            [](FileView& view, Call call) {
                if (!call.urls.isEmpty() && view.states())
                    view.states()->setReplacePath(urlPath(parentFolder(call.urls.first())));
            }},
        {Command::revealInNewWindow, revealInOwn},
        {Command::revealInNewTab, revealInOwn},
        {Command::putBack,
            [](FileView& view, Call call) {
                if (!view.states())
                    return;
                const PairList pairs = takePutBackPairs(call.urls);
                if (!pairs.isEmpty())
                    FileOperation::create(view.states())->putBack(pairs);
            }},
        {Command::newDir,
            [](FileView& view, Call) {
                if (view.states())
                    view.states()->setNewFolder(true);
            }},
        {Command::newDirAndMove,
            [](FileView& view, Call call) {
                if (!view.states())
                    return;
                // Stored before the flag is set, so that whatever reacts to the flag already finds
                // the URLs.
                view.states()->urlsToAdd = call.urls;
                view.states()->setNewFolder(true);
            }},
        {Command::newFile,
            [](FileView& view, Call) {
                if (view.states())
                    view.states()->setNewFile(true);
            }},
        {Command::newClipboardFile,
            [](FileView& view, Call) {
                if (view.states())
                    view.states()->setNewClipboardFile(true);
            }},
        {Command::newDoc,
            [](FileView& view, Call call) {
                if (view.states() && !call.argument.toString().isEmpty())
                    NewDocumentMenu::request(*view.states(), nullptr, call.argument.toString());
            }},
        {Command::newTextTag,
            [](FileView& view, Call call) {
                if (!view.states() || call.items.isEmpty())
                    return;
                // The view's own affectedItems change with the next validation, so the window gets
                // its copy of the items before the sheet's flag is set.
                view.states()->affectedItems = call.items;
                view.states()->setNewTextTagSheet(true);
            }},
        {Command::rename,
            [](FileView& view, Call call) {
                // One item is renamed in place, unless it is a document container. With none the
                // batch rename is told to cover all, with several it is not.
                if (call.items.size() == 1) {
                    if (!call.items.first()->isDocumentContainer)
                        view.renameInPlace(call.items.first());
                } else if (view.states()) {
                    view.states()->batchRenameAll = call.items.isEmpty();
                    view.states()->setBatchRename(true);
                }
            }},
        {Command::copy, [](FileView&, Call call) { FileView::copyItems(call.items); }},
        {Command::copyAsPath,
            [](FileView&, Call call) {
                QStringList paths;
                for (const QUrl& url : call.urls)
                    paths.append(urlPath(url));
                // One path per line, without a newline after the last.
                Pasteboard::general().writeText(paths.join(u'\n'));
            }},
        {Command::paste, paste},
        {Command::moveItemHere, paste},
        {Command::pasteIntoDir,
            [](FileView& view, Call call) {
                // The false makes it a plain paste, as for Command::paste, only into the selected
                // folder.
                if (call.items.size() == 1 && call.items.first()->isDirectory)
                    pasteClipboardIntoFolder(view.states(), call.items.first()->url, false);
            }},
        {Command::pasteAsSymlinks, pasteLinks},
        {Command::pasteAsAliases, pasteLinks},
        {Command::terminal,
            [](FileView& view, Call call) {
                // A single folder is opened itself; a file, several items or none open the shown
                // folder. toUrl brings both branches to the same type.
                openInTerminal(call.items.size() == 1 && call.items.first()->isDirectory
                        ? call.items.first()->url.toUrl()
                        : view.shownFolderURL());
            }},
        {Command::cut, [](FileView&, Call call) { FileOperation::cut(call.urls); }},
        {Command::cutViaTrash,
            [](FileView& view, Call call) {
                if (!call.urls.isEmpty() && view.states())
                    FileOperation::create(view.states())->cutViaTrash(call.urls, view.shownFolderIsInTrash());
            }},
        {Command::trash,
            [](FileView& view, Call call) {
                if (call.urls.isEmpty() || !view.states())
                    return;
                // Has to come before the operation, while the items still have their places in the
                // view.
                view.rememberSelectionPosition(call.urls.size());
                FileOperation::create(view.states())->moveToTrash(call.urls);
            }},
        {Command::duplicate,
            [](FileView& view, Call call) {
                if (!call.urls.isEmpty() && view.states())
                    FileOperation::create(view.states())->duplicate(call.urls);
            }},
        {Command::compress, compress},
        {Command::compressTo, compress},
        {Command::pwdCompressTo,
            [](FileView& view, Call call) {
                const std::optional<ArchiveFormat> chosen
                    = ArchiveFormats::fromRawValue(call.argument.toString());
                // Unlike compress, this does not fall back on the remembered format: an unknown
                // one ends the command.
                if (!chosen || call.urls.isEmpty() || !view.states())
                    return;
                // The window's sheet takes the password and compresses.
                view.states()->urlsToAdd = call.urls;
                // Comes last, after urlsToAdd, so that a sheet that reacts to the format finds its
                // items.
                view.states()->setArchivePasswordFmt(chosen);
            }},
        {Command::unarchive,
            [](FileView& view, Call call) {
                // Into the shown folder as it is on disk, whatever path the window shows it under.
                const QUrl folder = view.shownFolderURL();
                // A shown folder that is not local has no path on disk to extract to. Only the
                // first URL is used; validation admits one archive.
                if (!call.urls.isEmpty() && view.states() && folder.isLocalFile())
                    FileOperation::create(view.states())
                        ->extractArchive(call.urls.first(), localFilePath(folder));
            }},
        {Command::touch,
            [](FileView& view, Call call) {
                if (!call.urls.isEmpty() && view.states())
                    FileOperation::create(view.states())->touch(call.urls);
            }},
        {Command::rm,
            [](FileView& view, Call call) {
                // The question is the last operand, so it is asked only when there is something to
                // delete and a window to delete in.
                if (call.urls.isEmpty() || !view.states()
                    || !confirmPermanentDeletion(
                        view.fileViewWidget()->window(), view.shownFolderIsInTrash(), displayedNames(call.urls)))
                    return;
                view.rememberSelectionPosition(call.urls.size());
                FileOperation::create(view.states())->deleteItems(call.urls);
            }},
        {Command::showContents,
            [](FileView& view, Call call) {
                if (call.items.size() == 1 && view.states())
                    view.states()->setAppendPath(call.items.first()->path());
            }},
        {Command::revealOriginal,
            [](FileView& view, Call call) {
                if (call.items.size() != 1 || !call.items.first()->isSymlink || !view.states())
                    return;
                // The link's target is resolved off the interface thread: it may lie on a share.
                const QString link = call.items.first()->path();
                // The window may close while the link is resolved; the guarded pointer then turns
                // null instead of dangling.
                QPointer<States> states(view.states());
                DispatchQueue::global().async([states, link] {
                    const QString original = canonicalFilePath(link);
                    DispatchQueue::main().async([states, original] {
                        // Back on the main queue, a window that is gone or a target that could not
                        // be resolved ends the command quietly.
                        if (!states || original.isEmpty())
                            return;
                        // Named before the path changes, so that the selection is already pending
                        // when the target's folder is shown.
                        states->pendingSelectURLs = QList<QUrl> {localFileURL(original)};
                        states->setReplacePath(QFileInfo(original).path());
                    });
                });
            }},
        {Command::addToFav,
            [](FileView& view, Call call) {
                if (view.states())
                    addFoldersToFavorites(view.states(), call.urls);
            }},
        {Command::removeFromFav,
            [](FileView& view, Call call) {
                if (view.states())
                    removeFoldersFromFavorites(view.states(), call.urls);
            }},
        {Command::setIconSize16, iconSize},
        {Command::setIconSize24, iconSize},
        {Command::setIconSize32, iconSize},
        {Command::calculate, [](FileView& view, Call call) { view.calculateSizes(call.items); }},
        {Command::selectAll, [](FileView& view, Call) { view.selectAllItems(); }},
        {Command::deselAll, [](FileView& view, Call) { view.deselectAllItems(); }},
        {Command::deselectAll, none},
        {Command::nothing, none},
        {Command::selectFirst, [](FileView& view, Call) { view.selectFirstItem(); }},
        {Command::rating0, rate},
        {Command::rating1, rate},
        {Command::rating2, rate},
        {Command::rating3, rate},
        {Command::rating4, rate},
        {Command::rating5, rate},
        {Command::toggleTag,
            [](FileView& view, Call call) {
                auto* button = qobject_cast<TagMenuButton*>(call.argument.value<QObject*>());
                if (!button || !view.states() || call.items.isEmpty())
                    return;
                // The click has already switched the button, so its present state is the wanted
                // one: on adds the color, anything else removes it.
                const bool add = button->state() == MyButtonCell::on;
                QList<ColorTagChange> changes;
                for (const FileItemPtr& item : call.items)
                    changes.append(ColorTagChange {item->url, add, std::nullopt});
                // Nothing changed: the button shows what the items still carry.
                if (!FileItem::changeColorTag(changes, button->colorNumber(), *view.states()))
                    button->setState(button->cell().previousState);
            }},
        {Command::toggleTextTag,
            [](FileView& view, Call call) {
                const QString tag = call.argument.toString();
                if (tag.isEmpty() || !view.states() || call.items.isEmpty())
                    return;
                // Items that all carry it lose it; otherwise all get it.
                const bool add = !std::all_of(call.items.cbegin(), call.items.cend(),
                    [&](const FileItemPtr& item) { return item->tags().contains(tag); });
                // Each item gets the same change: when two of three carry the tag, all three are
                // told to add it, and the next toggle removes it from all.
                QList<TextTagChange> changes;
                for (const FileItemPtr& item : call.items)
                    changes.append(TextTagChange {item->url, add});
                FileItem::changeTextTag(changes, tag, *view.states());
            }},
    };
    return table;
}

} // namespace

// Does nothing while no controller is set, as do the other request methods below.
void FileView::requestOpen(const QList<FileItemPtr>& items)
{
    if (inputController)
        inputController->openItems(items);
}

void FileView::requestNewWindow(const QUrl& folder)
{
    // Emits the controller's own signal from outside, which works because Qt signals are public;
    // the window listens there.
    if (inputController)
        emit inputController->openInNewWindowRequested(folder);
}

void FileView::requestNewTab(const QUrl& folder)
{
    if (inputController)
        emit inputController->openInNewTabRequested(folder);
}

void FileView::requestEject(const DirItemPtr& volume)
{
    if (inputController)
        emit inputController->ejectVolumeRequested(volume);
}

bool FileView::opensNewWindows() const
{
    // False without a controller, which makes validateAction refuse the commands for new windows.
    return inputController && inputController->opensNewWindows();
}

bool FileView::opensNewTabs() const
{
    return inputController && inputController->opensNewTabs();
}

void FileView::rememberSelectionPosition(qsizetype count)
{
    if (inputController)
        inputController->rememberSelectionPosition(count);
}

QMenu* FileView::makeContextMenu(const QPoint& viewportPoint)
{
    return inputController ? inputController->makeContextMenu(viewportPoint) : nullptr;
}

bool FileView::shelveSelectionOnKey(const QKeyEvent& event)
{
    QWidget* view = fileViewWidget();
    // Forward follows the reading direction, so the key turns to Left in a right-to-left view.
    const int forward = view && view->isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
    // Only these four modifiers are compared; the keypad modifier, which Qt also sets for arrow
    // keys on macOS, must not spoil the match.
    const Qt::KeyboardModifiers held
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // While a rename field is open the key is left to it.
    if (event.key() != forward || held != Qt::ControlModifier || isEditing)
        return false;
    // The view's own selection: the window's may still wait for a held arrow key to settle.
    shelveItems(selectedItems());
    // The key counts as taken even when nothing is selected; the shelf is shown all the same.
    return true;
}

void FileView::shelveItems(const QList<FileItemPtr>& items)
{
    const QList<QUrl> urls = fileItemURLs(items);
    if (!urls.isEmpty())
        ShelfStore::shared().add(urls);
    if (!Preferences::shared().shelfEnabled())
        Preferences::shared().setShelfEnabled(true);
}

QUrl FileView::shownFolderURL() const
{
    const States* shown = states();
    if (!shown || !shown->currDir())
        return {};
    // Gives the folder's destination, which can differ from the path the window shows it under.
    return shown->currDir()->destinationUrl;
}

bool FileView::shownFolderIsInTrash() const
{
    const States* shown = states();
    return shown && shown->currDir() && shown->currDir()->isInTrash;
}

bool FileView::takeMenuItems(const FileItemPtr& clicked, bool clickedIsSelected, bool& folderIsTarget)
{
    folderIsTarget = false;
    if (clicked && clickedIsSelected) {
        // A click on a selected item acts on the whole selection; a click on another item acts on
        // that item alone and leaves the selection as it is.
        affectedItems = selectedItems();
    } else if (clicked) {
        affectedItems = {clicked};
    } else {
        affectedItems.clear();
        // The items are already cleared here, so a refused menu leaves affectedItems empty.
        if (states() && states()->isSearching())
            return false;
        folderIsTarget = true;
    }
    return true;
}

bool FileView::respondsToAction(Command action) const
{
    // Tells only that a handler exists; whether the command can run now is validateAction's
    // answer.
    return fileViewCommandTable().handles(action);
}

QList<Command> FileView::handledCommands()
{
    return fileViewCommandTable().commands();
}

FavoritesCommand FileView::favoritesCommand() const
{
    QList<FavoriteCandidate> candidates;
    // Works on affectedItems as they stand, so callers bring them up to date first.
    for (const FileItemPtr& item : affectedItems)
        candidates.append(FavoriteCandidate {item->path(), item->isDirectory});
    return favoritesCommandFor(
        candidates, FavoriteLinks::shared().links(), workingFolders().favoritesFolderURL().has_value());
}

std::optional<CommandForm> FileView::commandForm(Command action) const
{
    if (action != Command::addToFav && action != Command::removeFromFav)
        return std::nullopt;
    // favoritesCommand reads affectedItems, so they are refreshed first; an open menu keeps the
    // items it was opened on. The method is const to its callers, hence the cast.
    if (!isShowingMenu())
        const_cast<FileView*>(this)->affectedItems = selectedItems();
    // Unavailable also takes the add form, which validation then disables.
    const Command form
        = favoritesCommand() == FavoritesCommand::remove ? Command::removeFromFav : Command::addToFav;
    return CommandForm {form, Commands::title(form), Commands::symbol(form)};
}

bool FileView::validateAction(Command action) const
{
    // Outside a context menu, commands act on the selection as it is now.
    if (!isShowingMenu())
        const_cast<FileView*>(this)->affectedItems = selectedItems();
    // Has to follow the refresh above. Facts that the gathering leaves open are filled in below,
    // before the rules are asked.
    FileCommandFacts facts = FileCommandFacts::of(affectedItems, states(), isEditing);
    // Worked out for these two commands only, as it goes through all affected items and the
    // favourites links.
    if (action == Command::addToFav || action == Command::removeFromFav)
        facts.favorites = favoritesCommand();
    // New windows and tabs need the window shell to listen.
    if ((action == Command::openNewWin || action == Command::revealInNewWindow) && !opensNewWindows())
        return false;
    if ((action == Command::openNewTab || action == Command::revealInNewTab) && !opensNewTabs())
        return false;
    // Read anew for each validation, so a change of the pasteboard shows at the next one.
    facts.pasteboardHasFiles = Pasteboard::general().hasFileURL();
    if (action == Command::newClipboardFile)
        facts.clipboardCanBecomeFile = canCreateFileFromClipboard();
    return validateFileCommand(action, facts);
}

void FileView::performAction(Command action, const QVariant& argument)
{
    // The items are copied into the call, so a handler that changes the selection or affectedItems
    // still works on the items it started with. Nothing is validated again here, which is why
    // handlers test for empty lists and a missing window themselves.
    CommandCall call {action, affectedItems, fileItemURLs(affectedItems), argument};
    fileViewCommandTable().perform(*this, action, call);
}

void FileView::copyItems(const QList<FileItemPtr>& items)
{
    const QList<QUrl> urls = fileItemURLs(items);
    // An empty copy clears the pasteboard instead of leaving old files there to be pasted.
    if (urls.isEmpty())
        Pasteboard::general().clear();
    else
        Pasteboard::general().writeURLs(urls);
    // A paste after a copy copies; what a Cut marked is no longer waiting.
    cutItems().clear();
}

void FileView::rateItems(States* states, const QList<FileItemPtr>& items, int stars)
{
    if (!states || items.isEmpty())
        return;
    // One change per item, each with the same number of stars, handed over together in one call.
    QList<StarRatingChange> changes;
    for (const FileItemPtr& each : items)
        changes.append(StarRatingChange {each->url, stars});
    FileItem::changeStarRating(changes, *states);
}
