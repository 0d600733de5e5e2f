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
#include "operations/TrashContents.h"
#include "platform/DispatchQueue.h"
#include "platform/Pasteboard.h"
#include "tools/CustomActionRun.h"
#include "views/TableView/TableCommands.h"
#include "views/TableView/TableContextMenu.h"
#include "views/TableView/TableDataSource.h"
#include "views/files/DeleteConfirmation.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/NewDocumentMenu.h"
#include "views/sidebar/FolderPaste.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace {

QUrl tableParentFolder(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveFilename);
}

} // namespace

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
        (range.left() == 0 && range.right() == lastColumn ? spans : partial).append({range.top(), range.bottom()});
    }
    // Rows selected cell by cell count when every cell is selected, as selectedRows has it.
    for (const auto& [top, bottom] : std::as_const(partial)) {
        for (int row = top; row <= bottom; ++row) {
            if (selectionModel()->isRowSelected(row, rootIndex()))
                spans.append({row, row});
        }
    }
    std::sort(spans.begin(), spans.end());
    QList<ItemRange> ranges;
    for (const auto& [top, bottom] : std::as_const(spans)) {
        if (!ranges.isEmpty() && top <= ranges.last().last() + 1)
            ranges.last().count = std::max<qsizetype>(ranges.last().count, bottom - ranges.last().first + 1);
        else
            ranges.append({top, bottom - top + 1});
    }
    return ranges;
}

QList<FileItemPtr> MyTableView::selectedItems() const
{
    auto* source = qobject_cast<TableDataSource*>(model());
    if (!source)
        return {};
    return source->itemsInRanges(selectedRowRanges());
}

QUrl MyTableView::shownFolderURL() const
{
    if (!m_states || !m_states->currDir())
        return {};
    return m_states->currDir()->destinationUrl;
}

bool MyTableView::respondsToAction(const QString& action) const
{
    return fileViewCommands().contains(action);
}

FavoritesCommand MyTableView::favoritesCommand() const
{
    QList<FavoriteCandidate> candidates;
    for (const FileItemPtr& item : affectedItems)
        candidates.append(FavoriteCandidate {item->path(), item->isDirectory});
    return favoritesCommandFor(
        candidates, FavoriteLinks::shared().links(), workingFolders().favoritesFolderURL().has_value());
}

std::optional<CommandForm> MyTableView::commandForm(const QString& action) const
{
    if (action != u"addToFav" && action != u"removeFromFav")
        return std::nullopt;
    if (!m_showingMenu)
        const_cast<MyTableView*>(this)->affectedItems = selectedItems();
    if (favoritesCommand() == FavoritesCommand::remove)
        return CommandForm {
            QStringLiteral("removeFromFav"), tr("Remove from Favorites"), QStringLiteral("star.slash")};
    return CommandForm {QStringLiteral("addToFav"), tr("Add to Favorites"), QStringLiteral("star")};
}

bool MyTableView::validateAction(const QString& action) const
{
    // Outside a context menu, commands act on the selection as it is now.
    if (!m_showingMenu)
        const_cast<MyTableView*>(this)->affectedItems = selectedItems();
    FileCommandFacts facts = FileCommandFacts::of(affectedItems, m_states, isEditing);
    if (action == u"addToFav" || action == u"removeFromFav")
        facts.favorites = favoritesCommand();
    // New windows and tabs need the window shell to listen.
    if (action == u"openNewWin" && !isSignalConnected(QMetaMethod::fromSignal(&MyTableView::openInNewWindowRequested)))
        return false;
    if ((action == u"openNewTab" || action == u"revealInNewTab")
        && !isSignalConnected(QMetaMethod::fromSignal(&MyTableView::openInNewTabRequested)))
        return false;
    if (action == u"revealInNewWindow"
        && !isSignalConnected(QMetaMethod::fromSignal(&MyTableView::openInNewWindowRequested)))
        return false;
    facts.pasteboardHasFiles = Pasteboard::general().hasFileURL();
    if (action == u"newClipboardFile")
        facts.clipboardCanBecomeFile = canCreateFileFromClipboard();
    return validateFileCommand(action, facts);
}

void MyTableView::performAction(const QString& action, const QVariant& argument)
{
    const QList<FileItemPtr> items = affectedItems;
    QList<QUrl> urls;
    for (const FileItemPtr& item : items)
        urls.append(item->url);
    if (action == u"open") {
        emit openItemsRequested(items);
    } else if (action == u"openNewWin" || action == u"openNewTab") {
        for (const FileItemPtr& item : items) {
            if (!item->isDirectory)
                continue;
            if (action == u"openNewWin")
                emit openInNewWindowRequested(item->url);
            else
                emit openInNewTabRequested(item->url);
        }
    } else if (action == u"preview") {
        showSharedQuickLookPanel(this);
    } else if (action == u"eject:") {
        if (items.size() == 1) {
            if (const DirItemPtr volume = ejectableVolumeAt(items.first()->url))
                emit ejectVolumeRequested(volume);
        }
    } else if (action == u"runAction:") {
        // Sent by an item of the Actions submenu, carrying its action; anything else runs nothing.
        if (argument.metaType() != QMetaType::fromType<CustomAction>())
            return;
        const CustomAction custom = argument.value<CustomAction>();
        if (!custom.isAvailable(urls.size()))
            return;
        runCustomAction(custom, urls, shownFolderURL(),
            [custom](const QStringList& errors) { showActionFailure(custom, errors); });
    } else if (action == u"revealInFinder") {
        if (urls.isEmpty())
            openInFinder(shownFolderURL());
        else
            revealInFinder(urls);
    } else if (action == u"revealHere") {
        if (!urls.isEmpty() && m_states)
            m_states->setReplacePath(urlPath(tableParentFolder(urls.first())));
    } else if (action == u"revealInNewWindow" || action == u"revealInNewTab") {
        // Each item's own folder, in a window or tab of its own.
        for (const QUrl& url : std::as_const(urls)) {
            if (action == u"revealInNewWindow")
                emit openInNewWindowRequested(tableParentFolder(url));
            else
                emit openInNewTabRequested(tableParentFolder(url));
        }
    } else if (action == u"newDir") {
        if (m_states)
            m_states->setNewFolder(true);
    } else if (action == u"newDirAndMove") {
        if (m_states) {
            m_states->urlsToAdd = urls;
            m_states->setNewFolder(true);
        }
    } else if (action == u"newFile") {
        if (m_states)
            m_states->setNewFile(true);
    } else if (action == u"newClipboardFile") {
        if (m_states)
            m_states->setNewClipboardFile(true);
    } else if (action == u"newDoc:") {
        if (m_states && !argument.toString().isEmpty())
            NewDocumentMenu::request(*m_states, nullptr, argument.toString());
    } else if (action == u"newTextTag") {
        if (m_states && !items.isEmpty()) {
            m_states->affectedItems = items;
            m_states->setNewTextTagSheet(true);
        }
    } else if (action == u"rename") {
        if (items.size() == 1) {
            if (auto* source = qobject_cast<TableDataSource*>(model())) {
                const std::optional<int> row = source->rowForItem(*items.first());
                if (row && !items.first()->isDocumentContainer)
                    beginRename(*row);
            }
        } else if (m_states) {
            m_states->batchRenameAll = items.isEmpty();
            m_states->setBatchRename(true);
        }
    } else if (action == u"copy:") {
        copyItems(items);
    } else if (action == u"copyAsPath") {
        QStringList paths;
        for (const QUrl& url : std::as_const(urls))
            paths.append(urlPath(url));
        Pasteboard::general().writeText(paths.join(u'\n'));
    } else if (action == u"paste:" || action == u"moveItemHere") {
        pasteClipboardIntoFolder(m_states, shownFolderURL(), action == u"moveItemHere");
    } else if (action == u"pasteIntoDir") {
        if (items.size() == 1 && items.first()->isDirectory)
            pasteClipboardIntoFolder(m_states, items.first()->url, false);
    } else if (action == u"pasteAsSymlinks" || action == u"pasteAsAliases") {
        pasteClipboardAsLinks(m_states, shownFolderURL(), action == u"pasteAsAliases");
    } else if (action == u"undo:") {
        if (m_states)
            m_states->undoManager.undo();
    } else if (action == u"redo:") {
        if (m_states)
            m_states->undoManager.redo();
    } else if (action == u"terminal") {
        openInTerminal(items.size() == 1 && items.first()->isDirectory ? items.first()->url : shownFolderURL());
    } else if (action == u"cut:") {
        if (!urls.isEmpty() && m_states)
            FileOperation::create(m_states)->cutViaTrash(urls, shownFolderIsInTrash());
    } else if (action == u"trash") {
        if (urls.isEmpty() || !m_states)
            return;
        rememberSelectionPosition(urls.size());
        FileOperation::create(m_states)->moveToTrash(urls);
    } else if (action == u"duplicate") {
        if (!urls.isEmpty() && m_states)
            FileOperation::create(m_states)->duplicate(urls);
    } else if (action == u"compress" || action == u"compressTo:") {
        // A chosen format becomes the remembered one before the items are compressed in it.
        if (const auto chosen = ArchiveFormats::fromRawValue(argument.toString());
            chosen && action == u"compressTo:")
            Preferences::shared().setLastCompressionFormat(*chosen);
        if (urls.isEmpty() || !m_states)
            return;
        const CompressionTarget target
            = compressionTarget(urls, items.size() == 1 && items.first()->isDirectory, shownFolderURL(),
                Preferences::shared().lastCompressionFormat());
        // The operation selects the archive it made, under whatever name it took.
        FileOperation::create(m_states)->compress(urls, target.destination);
    } else if (action == u"pwdCompressTo:") {
        const std::optional<ArchiveFormat> chosen = ArchiveFormats::fromRawValue(argument.toString());
        if (!chosen || urls.isEmpty() || !m_states)
            return;
        // The window's sheet takes the password and compresses.
        m_states->urlsToAdd = urls;
        m_states->setArchivePasswordFmt(chosen);
    } else if (action == u"unarchive") {
        // Into the shown folder as it is on disk, whatever path the window shows it under.
        const QUrl folder = shownFolderURL();
        if (!urls.isEmpty() && m_states && folder.isLocalFile())
            FileOperation::create(m_states)->extractArchive(urls.first(), localFilePath(folder));
    } else if (action == u"touch") {
        if (!urls.isEmpty() && m_states)
            FileOperation::create(m_states)->touch(urls);
    } else if (action == u"rm") {
        if (urls.isEmpty() || !m_states || !confirmDeletion())
            return;
        rememberSelectionPosition(urls.size());
        FileOperation::create(m_states)->deleteItems(urls);
    } else if (action == u"putBack") {
        if (!m_states)
            return;
        const PairList pairs = takePutBackPairs(urls);
        if (!pairs.isEmpty())
            FileOperation::create(m_states)->putBack(pairs);
    } else if (action == u"showContents") {
        if (items.size() == 1 && m_states)
            m_states->setAppendPath(items.first()->path());
    } else if (action == u"revealOriginal") {
        if (items.size() == 1 && items.first()->isSymlink && m_states) {
            // The link's target is resolved off the interface thread: it may lie on a share.
            const QString link = items.first()->path();
            QPointer<MyTableView> self(this);
            DispatchQueue::global().async([self, link] {
                const QString original = QFileInfo(link).canonicalFilePath();
                DispatchQueue::main().async([self, original] {
                    if (!self || !self->m_states || original.isEmpty())
                        return;
                    self->m_states->pendingSelectURLs = QList<QUrl> {QUrl::fromLocalFile(original)};
                    self->m_states->setReplacePath(QFileInfo(original).path());
                });
            });
        }
    } else if (action == u"addToFav") {
        if (m_states)
            addFoldersToFavorites(m_states, urls);
    } else if (action == u"removeFromFav") {
        if (m_states)
            removeFoldersFromFavorites(m_states, urls);
    } else if (action == u"setIconSize16" || action == u"setIconSize24" || action == u"setIconSize32") {
        Preferences::shared().setTableIconSize(action == u"setIconSize16" ? 0 : action == u"setIconSize24" ? 8 : 16);
        updateRowHeight();
    } else if (action == u"calculate") {
        if (auto* source = qobject_cast<TableDataSource*>(model()))
            source->calculate(items);
    } else if (action == u"selectAll:") {
        selectAll();
    } else if (action == u"deselAll:") {
        clearSelection();
    } else if (action == u"selectFirst") {
        // The first item, below the first group's header in a grouped table.
        auto* source = qobject_cast<TableDataSource*>(model());
        const std::optional<int> first = source ? source->firstItemRow() : std::nullopt;
        if (first && selectedItems().isEmpty())
            selectRow(*first);
    }
}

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

QMenu* MyTableView::makeContextMenu(const QPoint& viewportPoint)
{
    const QModelIndex index = indexAt(viewportPoint);
    auto* source = qobject_cast<TableDataSource*>(model());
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
    emit targetChanged(m_isTarget);
    menu->exec(event->globalPos());
    delete menu;
    if (!self)
        return;
    setShowingMenu(false);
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

void MyTableView::rememberSelectionPosition(qsizetype count)
{
    // After the one item is gone, the row that takes its place is selected.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    m_selectNextTo = count == 1 && rows.size() == 1 ? std::optional<int>(rows.first().row()) : std::nullopt;
    m_selectNextToFolder = m_states && m_states->currDir() ? m_states->currDir()->destinationUrl : QUrl();
}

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
    int row = std::clamp(*std::exchange(m_selectNextTo, std::nullopt), 0, count - 1);
    // In a grouped table the place may now be a header: the nearest item takes it.
    if (auto* source = qobject_cast<TableDataSource*>(model())) {
        const std::optional<int> item = source->nearestItemRow(row);
        if (!item)
            return;
        row = *item;
    }
    selectRow(row);
}
