/*
 * Runs the table's commands: finds the items a command is for, says whether it may run, and
 * carries it out. The items are held in affectedItems, which validation refreshes from the
 * selection, or which makeContextMenu fixes for as long as its menu is up. performAction packs
 * them into a CommandCall and hands it to the one dispatch table, whose handlers emit signals, set
 * requests on the window's States or start a FileOperation. Removing a single item also notes its
 * row, so that applySelectNextTo can later select the row that took its place.
 */
#include "views/TableView/MyTableView.h"

#include "archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/SystemHelpers.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "operations/ArchiveCreation.h"
#include "operations/ClipboardFiles.h"
#include "operations/FavoriteLinks.h"
#include "operations/FileOperation.h"
#include "operations/FolderPaste.h"
#include "operations/TrashContents.h"
#include "platform/DispatchQueue.h"
#include "platform/Pasteboard.h"
#include "tools/CustomActionRun.h"
#include "views/TableView/TableCommands.h"
#include "views/TableView/TableContextMenu.h"
#include "views/TableView/TableDataSource.h"
#include "views/DeleteConfirmation.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/NewDocumentMenu.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace {

// The folder that holds an item, without a trailing slash: /a/b/c.txt gives /a/b. The root keeps
// its slash, so /c.txt gives /.
QUrl tableParentFolder(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveFilename);
}

} // namespace

// The selected rows as sorted ranges that neither overlap nor touch. Ranges that span every column
// are taken whole; only the partial ones are checked row by row. Without a model or selection
// model the result is empty.
QList<ItemRange> MyTableView::selectedRowRanges() const
{
    if (!model() || !selectionModel())
        return {};
    // Read from the selection's ranges in one pass: asking row by row (selectedRows) costs every
    // cell of every row, which a Select All of a large folder cannot afford.
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    QList<std::pair<int, int>> spans;
    QList<std::pair<int, int>> partial;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        (range.left() == 0 && range.right() == lastColumn ? spans : partial)
            .append({range.top(), range.bottom()});
    }
    // Rows selected cell by cell count when every cell is selected, as selectedRows has it.
    for (const auto& [top, bottom] : std::as_const(partial)) {
        for (int row = top; row <= bottom; ++row) {
            // A row covered by two partial ranges, such as its left and right halves, is added
            // twice here; the merge below folds the copies into one.
            if (selectionModel()->isRowSelected(row, rootIndex()))
                spans.append({row, row});
        }
    }
    // The merge compares each span with the last range only, so the spans must be in order of
    // their top row.
    std::sort(spans.begin(), spans.end());
    QList<ItemRange> ranges;
    for (const auto& [top, bottom] : std::as_const(spans)) {
        // The + 1 joins neighbours as well as overlaps: (0,2), (3,3), (5,7) become rows 0 to 3 and
        // rows 5 to 7. The maximum keeps a range from shrinking when a later span lies inside it:
        // (2,3) after (0,9) leaves the count at 10.
        if (!ranges.isEmpty() && top <= ranges.last().last() + 1)
            ranges.last().count = std::max<qsizetype>(ranges.last().count, bottom - ranges.last().first + 1);
        else
            ranges.append({top, bottom - top + 1});
    }
    return ranges;
}

// Empty when the model is not a TableDataSource, since only that can turn rows into items.
QList<FileItemPtr> MyTableView::selectedItems() const
{
    auto* source = qobject_cast<TableDataSource*>(model());
    if (!source)
        return {};
    return source->itemsInRanges(selectedRowRanges());
}

// Commands that need a folder use this destination URL, not the path the window shows. It is an
// empty URL while there are no states or no current folder, so callers must allow for that.
QUrl MyTableView::shownFolderURL() const
{
    if (!m_states || !m_states->currDir())
        return {};
    return m_states->currDir()->destinationUrl;
}

// Answered from the dispatch table itself, so a command counts as handled as soon as it has an
// entry there, even one that does nothing.
bool MyTableView::respondsToAction(Command action) const
{
    return commandTable().handles(action);
}

QList<Command> MyTableView::handledCommands()
{
    return commandTable().commands();
}

// Judges affectedItems as they stand, against the present favorites and whether a favorites folder
// is known. Callers bring affectedItems up to date first.
FavoritesCommand MyTableView::favoritesCommand() const
{
    QList<FavoriteCandidate> candidates;
    for (const FileItemPtr& item : affectedItems)
        candidates.append(FavoriteCandidate {item->path(), item->isDirectory});
    return favoritesCommandFor(
        candidates, FavoriteLinks::shared().links(), workingFolders().favoritesFolderURL().has_value());
}

// Adding and removing favorites share one changing form: asked about either command, it returns
// the title and symbol of the one that fits the items now. Other commands get no form and keep
// their own.
std::optional<CommandForm> MyTableView::commandForm(Command action) const
{
    if (action != Command::addToFav && action != Command::removeFromFav)
        return std::nullopt;
    // While a context menu is up its items stay as they are, because a click on an unselected row
    // targets that row and not the selection. The cast is needed because a const query refreshes
    // this member.
    if (!m_showingMenu)
        const_cast<MyTableView*>(this)->affectedItems = selectedItems();
    const Command form
        = favoritesCommand() == FavoritesCommand::remove ? Command::removeFromFav : Command::addToFav;
    return CommandForm {form, Commands::title(form), Commands::symbol(form)};
}

bool MyTableView::validateAction(Command action) const
{
    // Outside a context menu, commands act on the selection as it is now.
    if (!m_showingMenu)
        const_cast<MyTableView*>(this)->affectedItems = selectedItems();
    // Gathers what the decision depends on, so that validateFileCommand can judge from the facts
    // alone. The facts set further down must be in place before that call.
    FileCommandFacts facts = FileCommandFacts::of(affectedItems, m_states, isEditing);
    if (action == Command::addToFav || action == Command::removeFromFav)
        facts.favorites = favoritesCommand();
    // New windows and tabs need the window shell to listen.
    if (action == Command::openNewWin
        && !isSignalConnected(QMetaMethod::fromSignal(&MyTableView::openInNewWindowRequested)))
        return false;
    if ((action == Command::openNewTab || action == Command::revealInNewTab)
        && !isSignalConnected(QMetaMethod::fromSignal(&MyTableView::openInNewTabRequested)))
        return false;
    if (action == Command::revealInNewWindow
        && !isSignalConnected(QMetaMethod::fromSignal(&MyTableView::openInNewWindowRequested)))
        return false;
    facts.pasteboardHasFiles = Pasteboard::general().hasFileURL();
    // Asked for this command only; for others the fact keeps its initial value.
    if (action == Command::newClipboardFile)
        facts.clipboardCanBecomeFile = canCreateFileFromClipboard();
    return validateFileCommand(action, facts);
}

// Acts on affectedItems without reading the selection again, so they must be current when this is
// called. The call holds its own list of items, and its URLs have the same order and length, so
// handlers may use either.
void MyTableView::performAction(Command action, const QVariant& argument)
{
    CommandCall call {action, affectedItems, {}, argument};
    for (const FileItemPtr& item : std::as_const(call.items))
        call.urls.append(item->url);
    commandTable().perform(*this, action, call);
}

// One table, built on first use and shared by all views. The handlers therefore capture no view
// but get it as an argument, and a new command needs just an entry here to be both reported and
// performed.
const CommandDispatch<MyTableView, const MyTableView::CommandCall&>& MyTableView::commandTable()
{
    using Call = const CommandCall&;
    const auto openFolders = [](MyTableView& view, Call call) {
        // Files in a mixed selection are passed over: two folders and a file make two requests.
        for (const FileItemPtr& item : call.items) {
            if (!item->isDirectory)
                continue;
            if (call.command == Command::openNewWin)
                emit view.openInNewWindowRequested(item->url);
            else
                emit view.openInNewTabRequested(item->url);
        }
    };
    // Each item's own folder, in a window or tab of its own.
    const auto revealInOwn = [](MyTableView& view, Call call) {
        // Parents are not merged: three items of the same folder ask for three windows or tabs.
        for (const QUrl& url : call.urls) {
            if (call.command == Command::revealInNewWindow)
                emit view.openInNewWindowRequested(tableParentFolder(url));
            else
                emit view.openInNewTabRequested(tableParentFolder(url));
        }
    };
    // The two commands differ only in the last argument, which asks for a move instead of going by
    // the clipboard.
    const auto paste = [](MyTableView& view, Call call) {
        pasteClipboardIntoFolder(view.m_states, view.shownFolderURL(), call.command == Command::moveItemHere);
    };
    const auto pasteLinks = [](MyTableView& view, Call call) {
        pasteClipboardAsLinks(view.m_states, view.shownFolderURL(), call.command == Command::pasteAsAliases);
    };
    const auto compress = [](MyTableView& view, Call call) {
        // A chosen format becomes the remembered one before the items are compressed in it.
        if (const auto chosen = ArchiveFormats::fromRawValue(call.argument.toString());
            chosen && call.command == Command::compressTo)
            Preferences::shared().setLastCompressionFormat(*chosen);
        // Comes after the format is stored, so choosing a format is remembered even when there is
        // nothing to compress.
        if (call.urls.isEmpty() || !view.m_states)
            return;
        // Both commands take the format from the preferences. That is why a chosen one is stored
        // first, and why an unknown format falls back to the last one used. The second argument is
        // true for a single folder only.
        const CompressionTarget target
            = compressionTarget(call.urls, call.items.size() == 1 && call.items.first()->isDirectory,
                view.shownFolderURL(), Preferences::shared().lastCompressionFormat());
        // The operation selects the archive it made, under whatever name it took.
        FileOperation::create(view.m_states)->compress(call.urls, target.destination);
    };
    const auto iconSize = [](MyTableView& view, Call call) {
        // The preference holds what is added to the basic 16 points, so sizes 16, 24 and 32 are
        // stored as 0, 8 and 16. updateRowHeight adds the 16 back, and must run for the new size
        // to show.
        Preferences::shared().setTableIconSize(call.command == Command::setIconSize16 ? 0
                : call.command == Command::setIconSize24                              ? 8
                                                                                      : 16);
        view.updateRowHeight();
    };
    const auto rate = [](MyTableView& view, Call call) {
        if (const std::optional<int> stars = Commands::starsOf(call.command))
            TableContextMenu::rateItems(&view, call.items, *stars);
    };
    // Keeps a command handled without any effect, so that it is still reported by
    // respondsToAction.
    const auto none = [](MyTableView&, Call) {};
    static const CommandDispatch<MyTableView, Call> table {
        {Command::open, [](MyTableView& view, Call call) { emit view.openItemsRequested(call.items); }},
        {Command::openNewWin, openFolders},
        {Command::openNewTab, openFolders},
        {Command::preview, [](MyTableView& view, Call) { showSharedQuickLookPanel(&view); }},
        {Command::eject,
            [](MyTableView& view, Call call) {
                if (call.items.size() != 1)
                    return;
                // Emits nothing when the item is not on a volume that can be ejected.
                if (const DirItemPtr volume = ejectableVolumeAt(call.items.first()->url))
                    emit view.ejectVolumeRequested(volume);
            }},
        {Command::runAction,
            [](MyTableView& view, Call call) {
                // Sent by an item of the Actions submenu, carrying its action; anything else runs nothing.
                if (call.argument.metaType() != QMetaType::fromType<CustomAction>())
                    return;
                const CustomAction custom = call.argument.value<CustomAction>();
                // The number of items is checked again here, so an action that does not fit it
                // does not run even if it was offered.
                if (!custom.isAvailable(call.urls.size()))
                    return;
                // The callback holds its own copy of the action, since it may be called after this
                // handler has returned.
                runCustomAction(custom, call.urls, view.shownFolderURL(),
                    [custom](const QStringList& errors) { showActionFailure(custom, errors); });
            }},
        {Command::revealInFinder,
            [](MyTableView& view, Call call) {
                // With no items the shown folder itself is opened; otherwise the items are pointed
                // out in their folders.
                if (call.urls.isEmpty())
                    openInFinder(view.shownFolderURL());
                else
                    revealInFinder(call.urls);
            }},
        {Command::revealHere,
            [](MyTableView& view, Call call) {
                // One window can show one folder, so the first item decides when the items come
                // from several, as they can in search results.
                if (!call.urls.isEmpty() && view.m_states)
                    view.m_states->setReplacePath(urlPath(tableParentFolder(call.urls.first())));
            }},
        {Command::revealInNewWindow, revealInOwn},
        {Command::revealInNewTab, revealInOwn},
        {Command::putBack,
            [](MyTableView& view, Call call) {
                if (!view.m_states)
                    return;
                const PairList pairs = takePutBackPairs(call.urls);
                // Items without a known place to return to may leave no pairs, and then no
                // operation is created.
                if (!pairs.isEmpty())
                    FileOperation::create(view.m_states)->putBack(pairs);
            }},
        {Command::newDir,
            [](MyTableView& view, Call) {
                if (view.m_states)
                    view.m_states->setNewFolder(true);
            }},
        {Command::newDirAndMove,
            [](MyTableView& view, Call call) {
                if (!view.m_states)
                    return;
                // The URLs are set before the request is raised, so that whatever reacts to
                // setNewFolder finds them already there. The other requests with data keep the
                // same order.
                view.m_states->urlsToAdd = call.urls;
                view.m_states->setNewFolder(true);
            }},
        {Command::newFile,
            [](MyTableView& view, Call) {
                if (view.m_states)
                    view.m_states->setNewFile(true);
            }},
        {Command::newClipboardFile,
            [](MyTableView& view, Call) {
                if (view.m_states)
                    view.m_states->setNewClipboardFile(true);
            }},
        {Command::newDoc,
            [](MyTableView& view, Call call) {
                if (view.m_states && !call.argument.toString().isEmpty())
                    NewDocumentMenu::request(*view.m_states, nullptr, call.argument.toString());
            }},
        {Command::newTextTag,
            [](MyTableView& view, Call call) {
                if (!view.m_states || call.items.isEmpty())
                    return;
                view.m_states->affectedItems = call.items;
                view.m_states->setNewTextTagSheet(true);
            }},
        {Command::rename,
            [](MyTableView& view, Call call) {
                // One item is renamed in its row. Several go to the batch rename sheet, and so
                // does an empty selection, which then stands for the whole folder.
                if (call.items.size() == 1) {
                    if (auto* source = qobject_cast<TableDataSource*>(view.model())) {
                        // The row is looked up again from the item, because it may have moved or
                        // gone since the command was prepared. A document container is not renamed
                        // in place.
                        const std::optional<int> row = source->rowForItem(*call.items.first());
                        if (row && !call.items.first()->isDocumentContainer)
                            view.beginRename(*row);
                    }
                } else if (view.m_states) {
                    view.m_states->batchRenameAll = call.items.isEmpty();
                    view.m_states->setBatchRename(true);
                }
            }},
        {Command::copy, [](MyTableView& view, Call call) { view.copyItems(call.items); }},
        {Command::copyAsPath,
            [](MyTableView&, Call call) {
                QStringList paths;
                for (const QUrl& url : call.urls)
                    paths.append(urlPath(url));
                Pasteboard::general().writeText(paths.join(u'\n'));
            }},
        {Command::paste, paste},
        {Command::moveItemHere, paste},
        {Command::pasteIntoDir,
            [](MyTableView& view, Call call) {
                // Pastes into the selected folder and not the shown one, and without forcing a
                // move.
                if (call.items.size() == 1 && call.items.first()->isDirectory)
                    pasteClipboardIntoFolder(view.m_states, call.items.first()->url, false);
            }},
        {Command::pasteAsSymlinks, pasteLinks},
        {Command::pasteAsAliases, pasteLinks},
        {Command::terminal,
            [](MyTableView& view, Call call) {
                // A single folder opens itself; a file, several items or none open the shown
                // folder.
                openInTerminal(call.items.size() == 1 && call.items.first()->isDirectory
                        ? call.items.first()->url
                        : view.shownFolderURL());
            }},
        {Command::cut,
            [](MyTableView& view, Call call) {
                if (!call.urls.isEmpty() && view.m_states)
                    FileOperation::create(view.m_states)->cutViaTrash(call.urls, view.shownFolderIsInTrash());
            }},
        {Command::trash,
            [](MyTableView& view, Call call) {
                if (call.urls.isEmpty() || !view.m_states)
                    return;
                // The position must be noted before the operation starts, while the item still has
                // its row.
                view.rememberSelectionPosition(call.urls.size());
                FileOperation::create(view.m_states)->moveToTrash(call.urls);
            }},
        {Command::duplicate,
            [](MyTableView& view, Call call) {
                if (!call.urls.isEmpty() && view.m_states)
                    FileOperation::create(view.m_states)->duplicate(call.urls);
            }},
        {Command::compress, compress},
        {Command::compressTo, compress},
        {Command::pwdCompressTo,
            [](MyTableView& view, Call call) {
                // The format only goes to the window's sheet here; unlike compressTo, this does
                // not store it as the remembered one.
                const std::optional<ArchiveFormat> chosen
                    = ArchiveFormats::fromRawValue(call.argument.toString());
                if (!chosen || call.urls.isEmpty() || !view.m_states)
                    return;
                // The window's sheet takes the password and compresses.
                view.m_states->urlsToAdd = call.urls;
                view.m_states->setArchivePasswordFmt(chosen);
            }},
        {Command::unarchive,
            [](MyTableView& view, Call call) {
                // Into the shown folder as it is on disk, whatever path the window shows it under.
                const QUrl folder = view.shownFolderURL();
                // Only the first archive is extracted, and only when the shown folder is a local
                // one.
                if (!call.urls.isEmpty() && view.m_states && folder.isLocalFile())
                    FileOperation::create(view.m_states)
                        ->extractArchive(call.urls.first(), localFilePath(folder));
            }},
        {Command::touch,
            [](MyTableView& view, Call call) {
                if (!call.urls.isEmpty() && view.m_states)
                    FileOperation::create(view.m_states)->touch(call.urls);
            }},
        {Command::rm,
            [](MyTableView& view, Call call) {
                // The confirmation comes last in the condition, so no question appears when there
                // is nothing to delete. Declining it leaves the noted position and the items
                // untouched.
                if (call.urls.isEmpty() || !view.m_states || !view.confirmDeletion())
                    return;
                view.rememberSelectionPosition(call.urls.size());
                FileOperation::create(view.m_states)->deleteItems(call.urls);
            }},
        {Command::showContents,
            [](MyTableView& view, Call call) {
                if (call.items.size() == 1 && view.m_states)
                    view.m_states->setAppendPath(call.items.first()->path());
            }},
        {Command::revealOriginal,
            [](MyTableView& view, Call call) {
                if (call.items.size() != 1 || !call.items.first()->isSymlink || !view.m_states)
                    return;
                // The link's target is resolved off the interface thread: it may lie on a share.
                const QString link = call.items.first()->path();
                // The view may be closed while the link is being resolved. The guard is passed
                // along, but is only looked at back on the main queue.
                QPointer<MyTableView> self(&view);
                DispatchQueue::global().async([self, link] {
                    // Empty for a link whose target does not exist; the handler then changes
                    // nothing.
                    const QString original = QFileInfo(link).canonicalFilePath();
                    DispatchQueue::main().async([self, original] {
                        if (!self || !self->m_states || original.isEmpty())
                            return;
                        // The selection is requested before the folder changes, so that the new
                        // listing can pick it up. A link to /a/b/c.txt shows /a/b and asks for
                        // c.txt to be selected.
                        self->m_states->pendingSelectURLs = QList<QUrl> {QUrl::fromLocalFile(original)};
                        self->m_states->setReplacePath(QFileInfo(original).path());
                    });
                });
            }},
        {Command::addToFav,
            [](MyTableView& view, Call call) {
                if (view.m_states)
                    addFoldersToFavorites(view.m_states, call.urls);
            }},
        {Command::removeFromFav,
            [](MyTableView& view, Call call) {
                if (view.m_states)
                    removeFoldersFromFavorites(view.m_states, call.urls);
            }},
        {Command::setIconSize16, iconSize},
        {Command::setIconSize24, iconSize},
        {Command::setIconSize32, iconSize},
        {Command::calculate,
            [](MyTableView& view, Call call) {
                if (auto* source = qobject_cast<TableDataSource*>(view.model()))
                    source->calculate(call.items);
            }},
        {Command::selectAll, [](MyTableView& view, Call) { view.selectAll(); }},
        {Command::deselAll, [](MyTableView& view, Call) { view.clearSelection(); }},
        {Command::deselectAll, none},
        {Command::nothing, none},
        {Command::selectFirst,
            [](MyTableView& view, Call) {
                // The first item, below the first group's header in a grouped table.
                auto* source = qobject_cast<TableDataSource*>(view.model());
                const std::optional<int> first = source ? source->firstItemRow() : std::nullopt;
                // Leaves an existing selection alone, so it only gives a starting point when
                // nothing is selected.
                if (first && view.selectedItems().isEmpty())
                    view.selectRow(*first);
            }},
        {Command::rating0, rate},
        {Command::rating1, rate},
        {Command::rating2, rate},
        {Command::rating3, rate},
        {Command::rating4, rate},
        {Command::rating5, rate},
    };
    return table;
}

// Copying no items clears the pasteboard, so a later paste does not bring back older content.
void MyTableView::copyItems(const QList<FileItemPtr>& items) const
{
    QList<QUrl> urls;
    for (const FileItemPtr& item : items)
        urls.append(item->url);
    if (urls.isEmpty())
        Pasteboard::general().clear();
    else
        Pasteboard::general().writeURLs(urls);
    // A paste after a copy copies; what a Cut marked is no longer waiting.
    cutItems().clear();
}

// Chooses what the menu acts on: the whole selection for a click on a selected row, that one item
// for a click on another row, and the folder itself on empty space. It returns null when there is
// nothing to act on. The caller deletes the menu.
QMenu* MyTableView::makeContextMenu(const QPoint& viewportPoint)
{
    const QModelIndex index = indexAt(viewportPoint);
    auto* source = qobject_cast<TableDataSource*>(model());
    // Null for a row that holds no item; unless that row is selected, the click counts as one on
    // empty space.
    const FileItemPtr clicked = source && index.isValid() ? source->itemAtRow(index.row()) : nullptr;
    m_isTarget = false;
    if (index.isValid() && isRowSelected(index.row())) {
        affectedItems = selectedItems();
    } else if (clicked) {
        affectedItems = {clicked};
    } else {
        affectedItems.clear();
        // On empty space the folder itself is the target, but not while search results are shown.
        if (m_states && m_states->isSearching())
            return nullptr;
        m_isTarget = true;
    }
    return new TableContextMenu(this);
}

void MyTableView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(event->pos());
    if (!menu) {
        event->accept();
        return;
    }
    QPointer<MyTableView> self(this);
    setShowingMenu(true);
    // Sent before the menu opens, so the folder can be marked as the target for as long as the
    // menu is up.
    emit targetChanged(m_isTarget);
    menu->exec(event->globalPos());
    delete menu;
    // exec runs an event loop of its own, in which the view can be closed; its members are used
    // again only if it is still there.
    if (!self)
        return;
    setShowingMenu(false);
    // Clears the mark and reports it only if it had been set, so item menus do not send a second
    // signal.
    if (std::exchange(m_isTarget, false))
        emit targetChanged(false);
    event->accept();
}

bool MyTableView::shownFolderIsInTrash() const
{
    return m_states && m_states->currDir() && m_states->currDir()->isInTrash;
}

bool MyTableView::confirmDeletion()
{
    return confirmPermanentDeletion(window(), shownFolderIsInTrash());
}

// Called before the items are removed. With several items no position is kept, and an older one is
// dropped.
void MyTableView::rememberSelectionPosition(qsizetype count)
{
    // After the one item is gone, the row that takes its place is selected.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    m_selectNextTo = count == 1 && rows.size() == 1 ? std::optional<int>(rows.first().row()) : std::nullopt;
    // The folder is kept with the row, because the same row number means nothing in another
    // folder.
    m_selectNextToFolder = m_states && m_states->currDir() ? m_states->currDir()->destinationUrl : QUrl();
}

// Selects the row noted by rememberSelectionPosition once the table is ready for it. Moving to
// another folder drops the position, while a remaining selection or an empty table leaves it
// waiting for a later call.
void MyTableView::applySelectNextTo()
{
    if (!m_selectNextTo || !model() || !selectionModel())
        return;
    if (!m_states || !m_states->currDir() || m_states->currDir()->destinationUrl != m_selectNextToFolder) {
        m_selectNextTo.reset();
        return;
    }
    if (!selectedRowRanges().isEmpty())
        return;
    // A reload that emptied the list first keeps the position for the rows that come back.
    const int count = model()->rowCount();
    if (count == 0)
        return;
    // The position is used up here, so it is applied once. If row 4 of ten was removed, the new
    // row 4 is selected; if it was the last, row 9, the clamp gives row 8.
    int row = std::clamp(*std::exchange(m_selectNextTo, std::nullopt), 0, count - 1);
    // In a grouped table the place may now be a header: the nearest item takes it.
    if (auto* source = qobject_cast<TableDataSource*>(model())) {
        // A table that has only headers left has no item to offer, and nothing is selected.
        const std::optional<int> item = source->nearestItemRow(row);
        if (!item)
            return;
        row = *item;
    }
    selectRow(row);
}
