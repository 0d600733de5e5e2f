/*
 * Connects a table view to a window's shared rows and its States, carrying column layout, sorting
 * and selection both ways between them. Changes in States reach the table through onStatesChanged
 * and onSelectionFromOutside; the user's column moves, header clicks and selections go back
 * through saveColumnSettings, onSortIndicatorChanged and publishSelection. Flags keep either
 * direction from echoing the other: one while the sort indicator is set by code, one while a
 * selection is restored, and one for a selection still waiting to be published. Selection writes
 * and pending selections are mostly put off to the next event loop turn. Without States the
 * handlers return early.
 */
#include "views/table/TableController.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/LinkTargetProbes.h"
#include "model/dirs/PathResolution.h"
#include "model/files/FileList.h"
#include "model/info/MetadataAttributes.h"
#include "model/listing/FileRowModel.h"
#include "model/listing/TableColumns.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/DispatchQueue.h"
#include "views/common/ThumbnailEviction.h"
#include "views/table/MyTableView.h"
#include "views/table/TableDataSource.h"
#include "views/table/TableDelegate.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

TableController::TableController(States* states, FileRowModel* rows, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_rows(rows)
    , m_tableView(new MyTableView(states, this))
    , m_dataSource(new TableDataSource(states, rows, this))
    , m_delegate(new TableDelegate(states, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    m_tableView->setColumns(m_dataSource);
    m_tableView->setModel(rows);
    m_dataSource->setTableView(m_tableView);
    m_tableView->setItemDelegate(m_delegate);
    setFocusProxy(m_tableView);

    connect(m_tableView, &MyTableView::columnLayoutChanged, this, &TableController::saveColumnSettings);
    connect(m_tableView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
        &TableController::onSortIndicatorChanged);
    // Has to follow setModel above, which decides the table's selection model; a connection made
    // before it would not hear this one. The cast gives null for another kind of selection model,
    // and then nothing is ever treated as held.
    auto* rowSelection = qobject_cast<FileRowSelectionModel*>(rows->selectionModel());
    connect(
        m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, rowSelection] {
            // Three cases queue nothing: the change came from onSelectionFromOutside, a publish is
            // already queued and will read the latest selection anyway, or delivery is held and
            // heldSelectionDelivered will publish at the end. Many changes in one turn thus lead
            // to one write.
            if (m_restoringSelection || m_selectionPublishPending
                || (rowSelection && rowSelection->isDeliveryHeld()))
                return;
            // Written on the next turn, after the table finished its own handling of the click.
            m_selectionPublishPending = true;
            QTimer::singleShot(0, this, &TableController::publishSelection);
        });
    if (rowSelection) {
        // publishSelection does nothing unless the flag is set, so it is raised here first. The
        // write happens at once; a timer still queued from before then finds the flag cleared and
        // leaves States alone.
        connect(rowSelection, &FileRowSelectionModel::heldSelectionDelivered, this, [this] {
            m_selectionPublishPending = true;
            publishSelection();
        });
    }
    if (states) {
        connect(states, &States::changed, this, &TableController::onStatesChanged);
        connect(states, &States::selectionChanged, this, &TableController::onSelectionFromOutside);
        connect(states, &States::isKeyWindowChanged, m_tableView->viewport(), qOverload<>(&QWidget::update));
        m_lastSearching = states->isSearching() || states->isQuerying;
    }
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == u"tableIconSize" || key == u"fontSize" || key == u"tableGap")
            m_tableView->updateRowHeight();
        else if (key == u"alternatingTableBackground")
            m_tableView->setAlternatingRowColors(Preferences::shared().alternatingTableBackground());
        else if (key == u"dateStyle" || key == u"relativeDate")
            m_tableView->viewport()->update();
    });
    // The pictures of rows far from view go once scrolling stops; they come back from the cache.
    new ThumbnailEviction(m_tableView, 16, true,
        {[this] { return m_rows->fileList() ? m_rows->fileList()->data : QList<FileItemPtr>(); },
            [this](const QRect& band) { return itemsInBand(band); }});
    connect(rows, &FileRowModel::rowsChanged, this, &TableController::onRowsChanged);
    applyColumnSettings();
    updateSortDescriptors();
    // The header's menu holds an item for each of its columns, well over a hundred: it is made when
    // first opened.
    m_tableView->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tableView->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
        [this](const QPoint& point) {
            headerMenu()->popup(m_tableView->horizontalHeader()->mapToGlobal(point));
        });
    // Covers a selection already pending when the controller is made, which would otherwise wait
    // for the next change of rows.
    QTimer::singleShot(0, this, &TableController::runAfterUpdate);
}

TableController::~TableController()
{
    // The window's rows give up the table's columns while the table still follows them.
    delete m_dataSource;
}

void TableController::onRowsChanged()
{
    if (!m_states)
        return;
    // A one-time request: it is cleared once served, so later changes of the same rows keep the
    // user's scroll position.
    if (m_states->needsScrollUp) {
        m_tableView->scrollToTop();
        m_tableView->horizontalScrollBar()->setValue(
            layoutDirection() == Qt::RightToLeft ? m_tableView->horizontalScrollBar()->maximum() : 0);
        m_states->needsScrollUp = false;
    }
    QTimer::singleShot(0, this, &TableController::runAfterUpdate);
}

void TableController::runAfterUpdate()
{
    if (!m_states || !m_states->pendingSelectURLs)
        return;
    // A pending selection waits, update after update, until its items are listed.
    if (selectURLs(*m_states->pendingSelectURLs))
        m_states->pendingSelectURLs.reset();
}

void TableController::onStatesChanged()
{
    if (!m_states)
        return;
    const QUrl dir = m_states->applied.dirURL;
    // The stored layout is applied only when the folder changes. Doing it at each States change
    // would lay the columns out again for unrelated changes such as a new sort order.
    if (!m_lastDirURL || *m_lastDirURL != dir) {
        m_lastDirURL = dir;
        applyColumnSettings();
    }
    updateSortDescriptors();
    const bool searching = m_states->isSearching() || m_states->isQuerying;
    if (searching != m_lastSearching) {
        m_lastSearching = searching;
        m_tableView->horizontalHeader()->setSectionHidden(
            TableDataSource::columnOfId(QStringLiteral("folder")), !searching);
    }
}

void TableController::applyColumnSettings()
{
    if (m_states)
        m_tableView->applyColumnSettings(m_states->applied.tableSettings);
}

void TableController::saveColumnSettings()
{
    // Layout changes made while a stored layout is being applied are not the user's and must not
    // be stored. The comparison below also spares States a write when the layout ends up as it
    // was.
    if (!m_states || m_tableView->isApplyingColumnSettings())
        return;
    const ColumnSettingsMap settings = m_tableView->columnSettings();
    if (settings == m_states->applied.tableSettings)
        return;
    m_states->setTableColumnOptions(settings);
}

QList<FileItemPtr> TableController::itemsInBand(const QRect& band) const
{
    const int rows = m_rows->rowCount();
    if (rows == 0)
        return {};
    const int height = m_tableView->viewport()->height();
    const int first = std::max(0, m_tableView->rowAt(0));
    // rowAt gives -1 below the last row, which means the rows end inside the viewport, so the last
    // row counts as visible.
    const int last = m_tableView->rowAt(height - 1) < 0 ? rows - 1 : m_tableView->rowAt(height - 1);
    // The band is the visible rows grown by as many above and below as its height holds.
    const int extra
        = int(qint64(last - first + 1) * std::max(0, band.height() - height) / (2 * std::max(1, height)));
    QList<FileItemPtr> items;
    for (int row = std::max(0, first - extra); row <= std::min(rows - 1, last + extra); ++row) {
        if (FileItemPtr item = m_rows->itemAtRow(row))
            items.append(std::move(item));
    }
    return items;
}

void TableController::updateSortDescriptors()
{
    if (!m_states)
        return;
    const FolderViewOptions& applied = m_states->applied;
    // The metadata key counts only while the sorting is Other; with any other sorting a leftover
    // key is ignored. When no key or no column matches, the header keeps the indicator it has.
    const std::optional<QString> key = applied.sorting == FileSortType::Other && applied.metadataSortKey
        ? applied.metadataSortKey
        : sortKeyForSorting(applied.sorting);
    if (!key)
        return;
    const int column = TableDataSource::columnOfId(*key);
    if (column < 0)
        return;
    const Qt::SortOrder order
        = applied.sortOrder == FileOrderType::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    QHeaderView* header = m_tableView->horizontalHeader();
    if (header->sortIndicatorSection() == column && header->sortIndicatorOrder() == order)
        return;
    // setSortIndicator emits sortIndicatorChanged before it returns; without the flag
    // onSortIndicatorChanged would take it for a header click and write it back to States.
    m_updatingIndicator = true;
    header->setSortIndicator(column, order);
    m_updatingIndicator = false;
}

void TableController::onSortIndicatorChanged(int column, Qt::SortOrder order)
{
    if (m_updatingIndicator || !m_states)
        return;
    // A header click: the window's sort options take the column and direction; the file area re-sorts
    // the list, and the rows move with their selection.
    const QString key = TableDataSource::columnId(column);
    // A column with a sorting of its own sets that and drops the metadata key; an attribute column
    // sets its key and the sorting Other; for the rest only a leftover key is dropped. The
    // direction is stored in all three cases. Each setter runs only when its value differs.
    if (const std::optional<FileSortType> sorting = sortingForKey(key)) {
        if (m_states->applied.sorting != *sorting)
            m_states->setSorting(*sorting);
        if (m_states->applied.metadataSortKey)
            m_states->setMetadataSortKey(std::nullopt);
    } else if (allAttributeKeys().contains(key)) {
        if (m_states->applied.metadataSortKey != key)
            m_states->setMetadataSortKey(key);
        if (m_states->applied.sorting != FileSortType::Other)
            m_states->setSorting(FileSortType::Other);
    } else if (m_states->applied.metadataSortKey) {
        m_states->setMetadataSortKey(std::nullopt);
    }
    const FileOrderType direction
        = order == Qt::AscendingOrder ? FileOrderType::Ascending : FileOrderType::Descending;
    if (m_states->applied.sortOrder != direction)
        m_states->setSortOrder(direction);
}

QList<FileItemPtr> TableController::selectedItems() const
{
    return m_tableView->selectedItems();
}

void TableController::publishSelection()
{
    // A selection the window set since then replaced this one.
    if (!std::exchange(m_selectionPublishPending, false) || !m_states)
        return;
    m_states->setSelection(selectedItems());
}

void TableController::onSelectionFromOutside()
{
    if (!m_states)
        return;
    // Set after the table's own change (rows of a refresh went with their selection): it wins, so
    // that a selected file renamed meanwhile stays selected under its new name.
    m_selectionPublishPending = false;
    const QList<FileItemPtr>& wanted = m_states->selection();
    // Only the counts are compared: the table's own selection written back changes nothing.
    qsizetype shown = 0;
    for (const ItemRange& range : m_tableView->selectedRowRanges())
        shown += range.count;
    if (wanted.size() == shown)
        return;
    QItemSelection selection;
    for (const FileItemPtr& item : wanted) {
        // Whole rows are selected, first to last column, because selectedRowRanges counts a row
        // only when all its cells are selected. Items without a row are passed over.
        if (const std::optional<int> row = m_rows->rowForItem(*item))
            selection.select(m_rows->index(*row, 0), m_rows->index(*row, m_rows->columnCount() - 1));
    }
    // The flag keeps this selection from being published back, so wanted items that have no row
    // here are not dropped from States.
    m_restoringSelection = true;
    m_tableView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_restoringSelection = false;
}

// Returns false only when none of the URLs has a row, which keeps the request pending in
// runAfterUpdate; one match is enough to end the wait. In that case the present selection is
// replaced, and this change is published to States like a user's.
bool TableController::selectURLs(const QList<QUrl>& urls)
{
    QItemSelection selection;
    std::optional<int> first;
    for (const QUrl& url : urls) {
        std::optional<int> row = m_rows->rowForURL(url);
        // A folder's URL may come with a trailing slash that its row lacks, so "docs/" is tried
        // again as "docs".
        if (!row)
            row = m_rows->rowForURL(url.adjusted(QUrl::StripTrailingSlash));
        if (!row)
            continue;
        selection.select(m_rows->index(*row, 0), m_rows->index(*row, m_rows->columnCount() - 1));
        // The topmost row wins, whatever the order of the URLs: matches at rows 7 and 3 make row 3
        // current and scroll to it.
        if (!first || *row < *first)
            first = row;
    }
    if (!first)
        return false;
    m_tableView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row, where the arrow keys start, without touching the selection
    // just made.
    m_tableView->selectionModel()->setCurrentIndex(m_rows->index(*first, 0), QItemSelectionModel::NoUpdate);
    m_tableView->scrollTo(m_rows->index(*first, 0));
    return true;
}
