/*
 * Builds the outline that shows an archive's entries and keeps it in step with new listings, the
 * stored column settings and the sort order. New data comes in through update, which compares it
 * with the rows shown and passes it to updateItems; that one swaps the items, then reopens folders
 * and restores selection and scroll position. Open folders are remembered by path, so they survive
 * new item objects. Header clicks change the data source's sort descriptors, and its signal brings
 * the sort indicator up to date.
 */
#include "views/archives/ArchiveController.h"

#include "model/archives/EntryList.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/archives/ArchiveDataSource.h"
#include "views/archives/ArchiveOutlineView.h"
#include "views/archives/MyArchiveHeaderView.h"

#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

ArchiveController::ArchiveController(const ArchiveItemList& data,
    ArchiveDelegate::SelectionChanged selectionChanged, States* global, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
    , m_outlineView(new ArchiveOutlineView(global, this))
    , m_dataSource(new ArchiveDataSource(global, this))
    , m_delegate(new ArchiveDelegate(global, std::move(selectionChanged), this))
    , m_headerMenu(new QMenu(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outlineView);
    setFocusProxy(m_outlineView);
    // The settings of the Table & Archive View show at once.
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == u"alternatingTableBackground") {
            m_outlineView->setAlternatingRowColors(Preferences::shared().alternatingTableBackground());
        } else if (key == u"tableGap" || key == u"truncateAtEnd" || key == u"boldChanges"
            || key == u"dateStyle" || key == u"relativeDate") {
            // Row heights follow the gap; names, weights and dates are drawn again.
            m_outlineView->doItemsLayout();
            m_outlineView->viewport()->update();
        }
    });

    auto* header = new MyArchiveHeaderView(m_outlineView);
    m_outlineView->setHeader(header);
    // The model has to be set before the columns are sized below, because the header has no
    // sections without one.
    m_outlineView->setModel(m_dataSource);
    m_outlineView->setItemDelegate(m_delegate);
    m_dataSource->setOutlineView(m_outlineView);
    // The tree view makes its header clickable only while it sorts by itself; the keys are ours.
    header->setSectionsClickable(true);
    QFont rows = m_outlineView->font();
    // The preference is an offset added to 12 points: a value of 2 gives rows of 14 points.
    rows.setPointSizeF(Preferences::shared().fontSize() + 12.0);
    m_outlineView->setFont(rows);

    // The columns: stored widths and visibility, else the defaults.
    const ColumnSettingsMap& stored = global ? global->archiveTableSettings.value() : ColumnSettingsMap();
    for (int column = 0; column < ArchiveDataSource::ColumnCount; ++column) {
        const auto found = stored.constFind(ArchiveDataSource::columnIds()[column]);
        // A stored width of 0 or less counts as not stored and gives the default width. The size
        // is set before hiding, and a hidden section keeps it for when it is shown again.
        header->resizeSection(column,
            found != stored.cend() && found->width > 0 ? int(found->width)
                                                       : ArchiveDataSource::defaultWidth(column));
        // The names always show.
        header->setSectionHidden(
            column, column != ArchiveDataSource::NameColumn && found != stored.cend() && found->isHidden);
    }

    // The header menu: the columns to show, and Reset Columns.
    for (int column = ArchiveDataSource::DateColumn; column < ArchiveDataSource::ColumnCount; ++column) {
        QAction* toggle = m_headerMenu->addAction(ArchiveDataSource::columnTitle(column));
        toggle->setObjectName(ArchiveDataSource::columnIds()[column]);
        toggle->setCheckable(true);
        connect(toggle, &QAction::toggled, this, [this, column](bool shown) {
            // Acts only when the header disagrees with the check mark: shown is true and the
            // section is hidden, or the reverse. Otherwise nothing is changed or saved.
            if (m_outlineView->header()->isSectionHidden(column) != !shown) {
                m_outlineView->header()->setSectionHidden(column, !shown);
                m_outlineView->saveColumnSettings();
            }
        });
    }
    m_headerMenu->addSeparator();
    m_headerMenu->addAction(tr("Reset Columns"), this, &ArchiveController::resetColumns)
        ->setObjectName(QStringLiteral("resetColumns"));
    // The check marks are read from the header each time the menu opens, since columns also change
    // through resetColumns and the stored settings. Signals are blocked so that setting a mark
    // does not run the toggle's handler.
    connect(m_headerMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* toggle : m_headerMenu->actions()) {
            const int column = ArchiveDataSource::columnOfId(toggle->objectName());
            if (column > 0) {
                const QSignalBlocker blocker(toggle);
                toggle->setChecked(!m_outlineView->header()->isSectionHidden(column));
            }
        }
    });
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
        [this, header](const QPoint& point) { m_headerMenu->popup(header->mapToGlobal(point)); });
    connect(header, &QHeaderView::sectionClicked, this, &ArchiveController::onHeaderClicked);
    // Connected after the widths above were set, so that setup is not reported as a layout change.
    // The isLoadingSettings test does the same for changes made while settings are being loaded.
    const auto layoutChanged = [this] {
        if (!m_outlineView->isLoadingSettings())
            m_delegate->columnLayoutChanged(m_outlineView);
    };
    connect(header, &QHeaderView::sectionResized, this, layoutChanged);
    connect(header, &QHeaderView::sectionMoved, this, layoutChanged);

    // Setting a model gives the view a new selection model, so this connection has to come after
    // setModel; another setModel call would leave it on the old one.
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { m_delegate->selectionDidChange(m_outlineView); });
    connect(m_outlineView, &ArchiveOutlineView::arrowSelectionSettled, this,
        [this] { m_delegate->selectionDidChange(m_outlineView); });
    connect(m_outlineView, &QTreeView::doubleClicked, this, &ArchiveController::doubleClick);
    // The path is stored rather than the index or the item, as both may be replaced by the next
    // listing. updateItems reads this set to reopen folders.
    connect(m_outlineView, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (const MutableArchiveItemPtr item = m_dataSource->itemAt(index))
            m_expanded.insert(item->path);
    });
    connect(m_outlineView, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (const MutableArchiveItemPtr item = m_dataSource->itemAt(index))
            m_expanded.remove(item->path);
    });
    connect(m_dataSource, &ArchiveDataSource::sortDescriptorsDidChange, this,
        &ArchiveController::showSortIndicator);
    connect(m_dataSource, &ArchiveDataSource::sortedBySortDescriptors, this, [this] {
        if (m_outlineView->selectionModel()->hasSelection())
            m_outlineView->scrollTo(m_outlineView->selectionModel()->selectedRows().first());
    });
    connect(m_dataSource, &ArchiveDataSource::previewsChanged, this, [this] {
        // The panel is reloaded only while it is visible and this outline is its current
        // controller; otherwise it may be showing another view's items.
        if (PreviewPanel::sharedExists() && PreviewPanel::shared()->isVisible()
            && PreviewPanel::shared()->currentController() == m_outlineView)
            PreviewPanel::shared()->reloadData();
    });

    m_outlineView->applyColumnSettings();
    m_delegate->applySortDescriptors(m_outlineView);
    // Passing false for sameTree makes the first fill take the full path, with folders opened and
    // the selection restored.
    updateItems(data, false, true);
}

void ArchiveController::update(const ArchiveItemList& data, qint64 updater, bool sortingChanged)
{
    // An empty list names no archive, so it counts as belonging to the one already shown.
    const QUrl archive = data.isEmpty() ? m_archiveUrl : data.first()->archiveUrl;
    const bool sameArchive = archive == m_archiveUrl;
    const bool sameTree = sameArchive && archiveItemTreesMatch(m_dataSource->items(), data);
    QSet<const ArchiveItem*> shown;
    for (const MutableArchiveItemPtr& item : m_dataSource->items())
        shown.insert(item.get());
    // Compares the top-level objects by address and without regard to order: A, B against B, A is
    // the same, while equal entries in new objects are not.
    bool sameObjects = shown.size() == data.size();
    for (qsizetype index = 0; sameObjects && index < data.size(); ++index)
        sameObjects = shown.contains(data[index].get());
    // With the last updater at 4, a call with 4, a matching tree and no sorting change stops here.
    // A higher updater, a different tree or changed sorting goes on to the full update.
    if (sameTree && updater <= m_lastUpdaterValue && !sortingChanged) {
        // The same entries as new objects (the archive was listed again): the rows take them, their
        // values may have changed; nothing is replaced.
        if (!sameObjects)
            updateItems(data, true, true);
        return;
    }
    updateItems(data, sameTree, !(sameTree && sameObjects));
    m_lastUpdaterValue = updater;
    if (sortingChanged) {
        QPointer<ArchiveController> self(this);
        // Sorting waits for the event loop, after this call has returned. The context object and
        // the QPointer both keep it from running on a destroyed controller.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_delegate->applySortDescriptors(self->m_outlineView);
        });
    }
    m_outlineView->setAlternatingRowColors(Preferences::shared().alternatingTableBackground());
}

void ArchiveController::updateItems(const ArchiveItemList& data, bool sameTree, bool clearPreviews)
{
    if (!data.isEmpty() && data.first()->archiveUrl != m_archiveUrl) {
        m_archiveUrl = data.first()->archiveUrl;
        // Paths are only meaningful within one archive: without this, a folder of the same path in
        // the next archive would open by itself.
        m_expanded.clear();
    }
    // Read before the items are replaced, because a reset of the model can move the scroll bars.
    const QPoint scrolled(
        m_outlineView->horizontalScrollBar()->value(), m_outlineView->verticalScrollBar()->value());
    if (clearPreviews)
        m_dataSource->clearPreviews();
    {
        // Replacing the items can drop the selection. With signals blocked, the delegate is not
        // told of that loss, and its own record is still there for restoreSelection.
        const QSignalBlocker blocker(m_outlineView->selectionModel());
        m_dataSource->setItems(data, sameTree);
    }
    ++m_reloadCount;
    if (!sameTree) {
        // Folders are opened parents first, so that each one's row exists when it opens.
        QStringList open(m_expanded.cbegin(), m_expanded.cend());
        // A parent's path is a prefix of its children's, so plain string order puts "a" before
        // "a/b". Working on a copy also matters because expand emits expanded, whose handler
        // inserts into m_expanded.
        std::sort(open.begin(), open.end());
        for (const QString& path : std::as_const(open)) {
            const QModelIndex index = m_dataSource->indexOfPath(path);
            // A path the new tree lacks is skipped but stays in m_expanded, so the folder opens
            // again if a later listing brings it back.
            if (index.isValid())
                m_outlineView->expand(index);
        }
        m_delegate->restoreSelection(m_outlineView);
    }
    // exchange clears the request as it reads it, so one request scrolls up once and later updates
    // keep their position.
    if (m_global && std::exchange(m_global->needsScrollUp, false)) {
        m_outlineView->scrollToTop();
        // A right-to-left layout starts at its right end.
        m_outlineView->horizontalScrollBar()->setValue(m_outlineView->layoutDirection() == Qt::RightToLeft
                ? m_outlineView->horizontalScrollBar()->maximum()
                : 0);
    } else {
        // The scroll bars clamp to their current range, so an old position beyond a shorter list
        // ends at its last possible value.
        m_outlineView->horizontalScrollBar()->setValue(scrolled.x());
        m_outlineView->verticalScrollBar()->setValue(scrolled.y());
    }
}

void ArchiveController::pushSelection(const QList<ArchiveItemPtr>& selection)
{
    QStringList wanted;
    for (const ArchiveItemPtr& item : selection)
        wanted.append(item->path);
    QStringList shown;
    for (const MutableArchiveItemPtr& item : m_outlineView->selectedArchiveItems())
        shown.append(item->path);
    // The paths are compared in order, so the same items in another order count as a different
    // selection and are applied again.
    if (wanted == shown)
        return;
    m_delegate->selectedItems.clear();
    for (const ArchiveItemPtr& item : selection) {
        // The passed items may come from another listing, so the object with the same path in the
        // current tree is used; paths not found there are dropped.
        if (const MutableArchiveItemPtr found = archiveItemInTree(m_dataSource->items(), item->path))
            m_delegate->selectedItems.append(found);
    }
    {
        // Blocked so that clearing does not call selectionDidChange before the new selection is
        // restored from selectedItems.
        const QSignalBlocker blocker(m_outlineView->selectionModel());
        m_outlineView->selectionModel()->clearSelection();
    }
    m_delegate->restoreSelection(m_outlineView);
}

// With the keys K1, K2 both ascending, a click on K2's column gives K2, K1; a second click turns
// K2 to descending and leaves K1 as it was. A column with an empty key does not sort.
void ArchiveController::onHeaderClicked(int column)
{
    const QString key = ArchiveDataSource::sortKeyOf(column);
    if (key.isEmpty())
        return;
    QList<ArchiveSortDescriptor> descriptors = m_dataSource->sortDescriptors();
    if (!descriptors.isEmpty() && descriptors.first().key == key) {
        // The first key's column again turns its order.
        descriptors.first().ascending = !descriptors.first().ascending;
    } else {
        // Another column comes first; the earlier keys break its ties.
        descriptors.removeIf([&](const ArchiveSortDescriptor& descriptor) { return descriptor.key == key; });
        descriptors.prepend({key, true});
    }
    m_dataSource->setSortDescriptors(descriptors);
}

void ArchiveController::showSortIndicator()
{
    const QList<ArchiveSortDescriptor>& descriptors = m_dataSource->sortDescriptors();
    QHeaderView* header = m_outlineView->header();
    // The indicator only mirrors the descriptors, so the header's signals are held back while it
    // is set.
    const QSignalBlocker blocker(header);
    if (descriptors.isEmpty()) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    // The sort key without its first two characters is taken as the column id, so keys from
    // sortKeyOf have to keep that form.
    header->setSortIndicator(ArchiveDataSource::columnOfId(descriptors.first().key.mid(2)),
        descriptors.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ArchiveController::doubleClick(const QModelIndex& index)
{
    const MutableArchiveItemPtr item = m_dataSource->itemAt(index);
    if (!item)
        return;
    if (!item->isDirectory) {
        m_outlineView->performAction(Command::open, {});
        return;
    }
    // The clicked cell can be in any column, but the tree hangs a row's children on its first
    // column, so that index is the one to expand.
    const QModelIndex row = index.siblingAtColumn(0);
    m_outlineView->setExpanded(row, !m_outlineView->isExpanded(row));
}

void ArchiveController::resetColumns()
{
    QHeaderView* header = m_outlineView->header();
    {
        // Blocked so that the moves and resizes do not each report a layout change; the result is
        // saved once at the end.
        const QSignalBlocker blocker(header);
        for (int column = 0; column < ArchiveDataSource::ColumnCount; ++column) {
            // Columns are placed from the left, so those already placed are not disturbed. From
            // the visual order 2, 0, 1, moving column 0 gives 0, 2, 1, and moving column 1 gives
            // 0, 1, 2.
            const int from = header->visualIndex(column);
            if (from != column)
                header->moveSection(from, column);
            header->resizeSection(column, ArchiveDataSource::defaultWidth(column));
            header->setSectionHidden(column, false);
        }
    }
    m_outlineView->saveColumnSettings();
}
