#include "views/list/FilesList.h"

#include "model/listing/FileRowModel.h"
#include "model/listing/TableColumns.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/common/FileViewController.h"
#include "views/common/FilesEmptyState.h"
#include "views/common/LoadingIndicator.h"
#include "views/common/SelectionSettle.h"
#include "views/common/TargetBorderView.h"
#include "views/common/ThumbnailEviction.h"
#include "views/common/ViewHelpers.h"
#include "views/quicklook/PreviewPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds between a change of the rows and the next slice of measuring.
constexpr int sliceDelayAfterChange = 4;

} // namespace

FilesList::FilesList(States* states, FileRowModel* rows, QWidget* parent)
    : QAbstractItemView(parent)
    , FileView(*this, states)
    , m_rows(rows)
    , m_delegate(new FileListDelegate(states, this))
    , m_layers(states, QStringLiteral("list.bullet"), this)
    , m_settle(new SelectionSettle(this, {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}))
    , m_eviction(new ThumbnailEviction(this, 16, true,
          {[this] { return m_rows->items(); }, [this](const QRect& band) { return itemsInBand(band); }}))
{
    new FileViewController(this, this, Surface::list);
    m_measureTimer = new QTimer(this);
    m_measureTimer->setSingleShot(true);
    m_measureTimer->setInterval(0);
    connect(m_measureTimer, &QTimer::timeout, this, &FilesList::measureSlice);
    setItemDelegate(m_delegate);
    setSelectionMode(ExtendedSelection);
    // Whole rows: the table reads the selection by rows.
    setSelectionBehavior(SelectRows);
    // F2 renames in place; a slow click on the selected item does through the controller, which
    // waits for the pointer to rest.
    setEditTriggers(EditKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    // Items are dragged out as the table drags them, and files dropped onto folders, applications,
    // archives or the list itself.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDropIndicatorShown(false);
    setModel(rows);
    // The window's one selection: the table and the list show the same selected rows.
    setSelectionModel(rows->selectionModel());
    m_band = new SelectionBand(this,
        {[this] { return QPoint(horizontalOffset(), 0); },
            [this](const QRect& band) { return selectionIn(band); },
            [this](const QPoint& point) { return !indexAt(point).isValid(); }});

    // What the user looks at stays in place over a reload; a new folder starts at its beginning.
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (m_states && m_states->needsScrollUp)
            m_scrollToStart = true;
        rememberScrollPlace();
    });
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this, &FilesList::rememberScrollPlace);
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, &FilesList::rememberScrollPlace);
    connect(rows, &QAbstractItemModel::layoutAboutToBeChanged, this, &FilesList::rememberScrollPlace);
    connect(rows, &FileRowModel::rowsChanged, this, &FilesList::restoreScrollPlace);
    connect(rows, &QAbstractItemModel::modelReset, this, &FilesList::invalidateRows);
    connect(rows, &QAbstractItemModel::rowsInserted, this, &FilesList::invalidateRows);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &FilesList::invalidateRows);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &FilesList::invalidateRows);
    connect(rows, &QAbstractItemModel::layoutChanged, this, &FilesList::invalidateRows);
    connect(rows, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            // A picture that arrived only needs drawing; names can change with a record read again,
            // and the widths are measured again.
            if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)
                && !roles.contains(FileRowModel::ItemRole)) {
                viewport()->update();
                return;
            }
            // Within a change of the rows its end keeps the place; otherwise this does.
            if (m_rowsChanging) {
                invalidateRows();
                return;
            }
            rememberScrollPlace();
            invalidateRows();
            restoreScrollPlace();
        });
    connect(rows, &FileRowModel::groupsChanged, this, &FilesList::invalidateRows);
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == u"listView" || key == u"listGap")
            invalidateLayout();
    });
    connect(this, &FilesList::targetChanged, m_layers.border(), &TargetBorderView::setTarget);
    if (states)
        connect(states, &States::itemCountChanged, this, &FilesList::updateLayers);
    updateLayers();
    // A selection made otherwise than by an arrow key forgets the row the arrows kept.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_settle->isArrowDown())
            m_desiredRow.reset();
    });
}

const ColumnFlowLayout& FilesList::flow() const
{
    ensureLayout();
    return m_flow;
}

const FileListDataSource& FilesList::dataSource() const
{
    ensureLayout();
    return m_source;
}

void FilesList::dataChanged(
    const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    passChangedRows(*this, topLeft, bottomRight, state() == EditingState,
        [&](const QModelIndex& first, const QModelIndex& last) {
            QAbstractItemView::dataChanged(first, last, roles);
        });
}

void FilesList::invalidateRows()
{
    m_rowsValid = false;
    m_desiredRow.reset();
    invalidateLayout();
    updateLayers();
}

void FilesList::updateLayers()
{
    m_layers.update(m_rows->items().isEmpty());
}

void FilesList::invalidateLayout()
{
    m_layoutValid = false;
    // Within a change of the rows the list is laid out once, when the change is over.
    if (isVisible() && !m_rowsChanging) {
        updateGeometries();
        viewport()->update();
    }
}

void FilesList::ensureLayout() const
{
    if (m_layoutValid)
        return;
    const QFontMetricsF metrics(font());
    const bool nothingMeasured = !m_rowsValid;
    if (!m_rowsValid) {
        m_source.rebuild(m_rows);
        m_widths.assign(size_t(m_rows->rowCount()), -1);
        // Another font gives every name another width. An item keeps its name's width while it is
        // listed (a renamed item comes as another one); its tags are counted as it is laid out.
        if (m_measuredFont != font().key()) {
            // Before the first layout this list measured nothing: a walk over every item then held the
            // first screen of a large folder.
            if (!m_measuredFont.isEmpty()) {
                for (int row = 0, rows = m_rows->rowCount(); row < rows; ++row)
                    if (const FileItemPtr item = m_rows->itemAtRow(row))
                        item->intrinsicWidth = std::nullopt;
            }
            m_measuredFont = font().key();
        }
        m_rowsValid = true;
    }
    ColumnFlowLayout::Input input;
    input.viewportWidth = viewport()->width();
    input.viewportHeight = viewport()->height();
    input.itemHeight = FileListDelegate::itemHeight(metrics);
    input.minimumLineSpacing = Preferences::shared().listGap() + 1.5;
    input.headerHeight = m_source.isGrouped() ? FileListDelegate::headerHeight(metrics) : 0;
    input.rightToLeft = isRightToLeft();
    if (Preferences::shared().listView() != 2)
        input.fixedItemWidth = std::max(Preferences::shared().fontSize(), 0.0) * 14 + 220;
    input.sectionCounts = m_source.sectionCounts();
    input.preferredWidth = [this](ColumnFlowLayout::IndexPath path) {
        const auto row = m_source.row(path);
        return row ? double(m_widths[size_t(*row)]) : 0.0;
    };
    input.nothingMeasured = nothingMeasured;
    input.estimatedWidth = std::ceil(FileListDelegate::sidePadding * 2 + FileListDelegate::iconSide()
        + FileListDelegate::iconGap + metrics.averageCharWidth() * 20);
    // The scroll bar comes and goes on a later turn: the height it will leave is laid out now, so that
    // the columns do not reflow once it came.
    const bool barShown = horizontalScrollBar()->isVisibleTo(this);
    const double barHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, horizontalScrollBar());
    m_flow.prepare(input);
    if (!barShown && m_flow.contentSize().width() > input.viewportWidth) {
        input.viewportHeight -= barHeight;
        m_flow.prepare(std::move(input));
    } else if (barShown && m_flow.contentSize().width() <= input.viewportWidth) {
        ColumnFlowLayout taller;
        input.viewportHeight += barHeight;
        taller.prepare(input);
        if (taller.contentSize().width() <= input.viewportWidth)
            m_flow = std::move(taller);
    }
    m_layoutValid = true;
    if (!m_flow.isMeasured() && isVisible())
        m_measureTimer->start();
}

bool FilesList::measureColumns(int begin, int end) const
{
    begin = std::max(begin, 0);
    end = std::min(end, int(m_flow.columns().size()));
    bool measured = false;
    for (int c = begin; c < end; ++c)
        measured = measureItemsOf(c) || measured;
    if (measured)
        m_flow.remeasure(begin, end);
    return measured;
}

bool FilesList::measureItemsOf(int columnIndex) const
{
    const ColumnFlowLayout::Column& column = m_flow.columns()[size_t(columnIndex)];
    if (column.measured)
        return false;
    const QFontMetricsF metrics(font());
    for (int i = 0; i < column.count; ++i) {
        const auto row = m_source.row({column.section, column.firstItem + i});
        if (!row || m_widths[size_t(*row)] >= 0)
            continue;
        const FileItemPtr item = m_rows->itemAtRow(*row);
        if (!item) {
            m_widths[size_t(*row)] = 0;
            continue;
        }
        if (!item->intrinsicWidth)
            item->intrinsicWidth = float(metrics.horizontalAdvance(item->fileName));
        m_widths[size_t(*row)] = float(FileListDelegate::preferredWidth(*item, *item->intrinsicWidth));
    }
    return true;
}

void FilesList::keepColumnInPlace(std::optional<int> anchor, const std::function<void()>& measure)
{
    const int columns = int(m_flow.columns().size());
    const bool hasAnchor = anchor && *anchor >= 0 && *anchor < columns;
    const double before = hasAnchor ? m_flow.leadingEdge(*anchor) : 0;
    measure();
    updateScrollRange();
    if (hasAnchor) {
        const int moved = int(std::lround(m_flow.leadingEdge(*anchor) - before));
        if (moved != 0) {
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() + moved);
            // What the viewport shows did not move: its pixels scrolled with the value are drawn again.
            viewport()->update();
        }
    }
}

void FilesList::measureColumnsInView(std::optional<int> anchor)
{
    ensureLayout();
    if (m_flow.isMeasured() || m_measuring)
        return;
    QScopedValueRollback guard(m_measuring, true);
    bool measured = false;
    // Measured columns make others in view move: a few rounds settle them.
    for (int round = 0; round < 8; ++round) {
        const int offset = horizontalOffset();
        const std::pair<int, int> range = m_flow.columnsIn(offset, offset + viewport()->width());
        const int begin = range.first;
        const int end = range.second;
        const auto& columns = m_flow.columns();
        const auto first = std::find_if(columns.begin() + begin, columns.begin() + end,
            [](const ColumnFlowLayout::Column& column) { return !column.measured; });
        if (first == columns.begin() + end)
            break;
        std::optional<int> kept = anchor;
        if (!kept) {
            const auto measured = std::find_if(columns.begin() + begin, columns.begin() + end,
                [](const ColumnFlowLayout::Column& column) { return column.measured; });
            if (measured != columns.begin() + end)
                kept = int(measured - columns.begin());
        }
        keepColumnInPlace(kept, [&] { measured = measureColumns(begin, end) || measured; });
    }
    if (measured)
        viewport()->update();
}

std::optional<int> FilesList::firstColumnInView() const
{
    ensureLayout();
    const int offset = horizontalOffset();
    const auto [begin, end] = m_flow.columnsIn(offset, offset + viewport()->width());
    return begin < end ? std::optional(begin) : std::nullopt;
}

void FilesList::measureSlice()
{
    if (!isVisible() || m_rowsChanging)
        return;
    m_measureTimer->setInterval(0);
    // A change of the rows (a large folder's growth) took its share of this turn, and the columns in
    // view were measured with it: a slice now would hold the interface thread for as long again.
    if (m_sinceRowsChanged.isValid() && m_sinceRowsChanged.elapsed() < sliceDelayAfterChange) {
        m_measureTimer->start(sliceDelayAfterChange);
        return;
    }
    ensureLayout();
    if (m_flow.isMeasured())
        return;
    measureColumnsInView();
    QScopedValueRollback guard(m_measuring, true);
    const int count = int(m_flow.columns().size());
    const std::optional<int> firstInView = firstColumnInView();
    const int inView = firstInView.value_or(0);
    QElapsedTimer clock;
    clock.start();
    // The columns in view stay where they stand (all of them are measured).
    keepColumnInPlace(firstInView, [&] {
        int low = count, high = -1;
        // Onwards from the view first, where scrolling goes next, then from the start.
        for (int k = 0; k < count && clock.nsecsElapsed() < 3'000'000; ++k) {
            const int c = (inView + k) % count;
            if (measureItemsOf(c)) {
                low = std::min(low, c);
                high = std::max(high, c);
            }
        }
        m_flow.remeasure(low, high + 1);
    });
    if (!m_flow.isMeasured())
        m_measureTimer->start();
}

void FilesList::rememberScrollPlace()
{
    if (!m_rowsChanging) {
        m_rowsChanging = true;
        // The model ends a change with its rows-changed notice; a reset of its columns alone has none.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_rowsChanging)
                    restoreScrollPlace();
            },
            Qt::QueuedConnection);
    }
    // A run of changes keeps the place taken before the first.
    if (m_scrollPlace || m_scrollToStart || !isVisible())
        return;
    // At the start the start stays in view: a folder still being read grows above its first rows.
    const QScrollBar* bar = horizontalScrollBar();
    if (bar->value() == (isRightToLeft() ? bar->maximum() : bar->minimum())) {
        m_scrollToStart = true;
        return;
    }
    ensureLayout();
    ScrollPlace place;
    place.scroll = horizontalOffset();
    // The current item when it is in view, else the first item of the leftmost column in view.
    const QRect area = viewport()->rect();
    const QModelIndex current = currentIndex();
    if (const QRect rect = visualRect(current); rect.isValid() && rect.intersects(area)) {
        place.item = m_rows->itemAtRow(current.row());
        place.row = current.row();
        place.offset = rect.left();
    } else {
        const auto [begin, end] = m_flow.columnsIn(place.scroll, place.scroll + area.width());
        if (begin < end) {
            const ColumnFlowLayout::Column& column = m_flow.columns()[size_t(begin)];
            const QModelIndex first = indexOfPath({column.section, column.firstItem});
            place.item = m_rows->itemAtRow(first.row());
            place.row = first.row();
            place.offset = visualRect(first).left();
        }
    }
    m_scrollPlace = std::move(place);
}

void FilesList::restoreScrollPlace()
{
    m_rowsChanging = false;
    m_sinceRowsChanged.start();
    if (!isVisible()) {
        m_scrollPlace.reset();
        if (std::exchange(m_scrollToStart, false))
            horizontalScrollBar()->setValue(0);
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    std::optional<int> anchor;
    {
        // The columns in view are measured once the place is known.
        QScopedValueRollback hold(m_measuring, true);
        updateGeometries();
        const int start = isRightToLeft() ? bar->maximum() : 0;
        if (std::exchange(m_scrollToStart, false)) {
            m_scrollPlace.reset();
            bar->setValue(start);
        } else if (m_scrollPlace) {
            const ScrollPlace place = *std::exchange(m_scrollPlace, std::nullopt);
            const std::optional<int> row
                = place.item ? m_rows->rowForItem(*place.item, place.row) : std::nullopt;
            const auto path = row ? m_source.indexPath(*row) : std::nullopt;
            const auto column = path ? m_flow.columnForItem(*path) : std::nullopt;
            if (column) {
                // The item's own width places it in a right-to-left list.
                anchor = column->first;
                measureColumns(column->first, column->first + 1);
                updateScrollRange();
            }
            const QRect rect = row ? visualRect(m_rows->index(*row, 0)) : QRect();
            // Without the item the old position holds as far as the new content reaches.
            bar->setValue(rect.isValid() ? bar->value() + rect.left() - place.offset : place.scroll);
        }
    }
    measureColumnsInView(anchor);
    // A change that leaves nothing in view (a filter while far along) goes back to the start.
    if (m_source.itemCount() > 0 && itemsInBand(viewport()->rect()).isEmpty()) {
        bar->setValue(isRightToLeft() ? bar->maximum() : 0);
        measureColumnsInView();
    }
    viewport()->update();
}

QList<FileItemPtr> FilesList::itemsInBand(const QRect& band) const
{
    ensureLayout();
    const int offset = horizontalOffset();
    QList<FileItemPtr> items;
    const auto [begin, end] = m_flow.columnsIn(band.left() + offset, band.right() + 1 + offset);
    for (int c = begin; c < end; ++c) {
        const ColumnFlowLayout::Column& column = m_flow.columns()[size_t(c)];
        for (int i = 0; i < column.count; ++i) {
            if (FileItemPtr item
                = m_rows->itemAtRow(indexOfPath({column.section, column.firstItem + i}).row()))
                items.append(std::move(item));
        }
    }
    return items;
}

QModelIndex FilesList::indexOfPath(ColumnFlowLayout::IndexPath path) const
{
    const auto row = m_source.row(path);
    return row ? m_rows->index(*row, 0) : QModelIndex();
}

QRect FilesList::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != m_rows)
        return {};
    ensureLayout();
    const auto path = m_source.indexPath(index.row());
    const auto rect = path ? m_flow.itemRect(*path) : std::nullopt;
    if (!rect)
        return {};
    return rect->toAlignedRect().translated(-horizontalOffset(), 0);
}

QModelIndex FilesList::indexAt(const QPoint& point) const
{
    ensureLayout();
    const auto path = m_flow.itemAt(QPointF(point.x() + horizontalOffset() + 0.5, point.y() + 0.5));
    return path ? indexOfPath(*path) : QModelIndex();
}

void FilesList::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The item's own width says how far to scroll.
    ensureLayout();
    const auto path
        = index.isValid() && index.model() == m_rows ? m_source.indexPath(index.row()) : std::nullopt;
    if (const auto column = path ? m_flow.columnForItem(*path) : std::nullopt)
        keepColumnInPlace(firstColumnInView(), [&] { measureColumns(column->first, column->first + 1); });
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    QScrollBar* bar = horizontalScrollBar();
    const int inset = 12;
    if (hint == PositionAtCenter)
        bar->setValue(bar->value() + rect.center().x() - area.center().x());
    else if (rect.left() < area.left() + inset || hint == PositionAtTop)
        bar->setValue(bar->value() + rect.left() - inset);
    else if (rect.right() > area.right() - inset || hint == PositionAtBottom)
        bar->setValue(bar->value() + std::min(rect.right() - area.right() + inset, rect.left() - inset));
    viewport()->update();
}

int FilesList::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int FilesList::verticalOffset() const
{
    return 0;
}

bool FilesList::isIndexHidden(const QModelIndex& index) const
{
    return m_rows->isGroupRow(index.row());
}

void FilesList::updateGeometries()
{
    measureColumnsInView();
    updateScrollRange();
    QAbstractItemView::updateGeometries();
    if (!m_resizing && !m_painting)
        showOrHideScrollBarsNow(this);
}

void FilesList::scrollContentsBy(int dx, int dy)
{
    // Columns scrolled into view are measured before they are drawn.
    measureColumnsInView();
    QAbstractItemView::scrollContentsBy(dx, dy);
}

void FilesList::showEvent(QShowEvent* event)
{
    QAbstractItemView::showEvent(event);
    if (m_layoutValid && !m_flow.isMeasured())
        m_measureTimer->start();
}

void FilesList::updateScrollRange()
{
    ensureLayout();
    const int content = int(std::ceil(m_flow.contentSize().width()));
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(
        int(std::max(m_flow.contentSize().width() / std::max<size_t>(m_flow.columns().size(), 1), 20.0)));
    bar->setRange(0, std::max(content - viewport()->width(), 0));
}

void FilesList::resizeEvent(QResizeEvent* event)
{
    QScopedValueRollback resizing(m_resizing, true);
    QAbstractItemView::resizeEvent(event);
    m_layers.setGeometry(rect(), rect());
    // Another height gives another number of rows per column; the measured widths stay.
    invalidateLayout();
}

void FilesList::paintEvent(QPaintEvent* event)
{
    QScopedValueRollback painting(m_painting, true);
    ensureLayout();
    QPainter painter(viewport());
    const int offset = horizontalOffset();
    const QRect dirty = event->rect();
    auto [begin, end] = m_flow.columnsIn(dirty.left() + offset, dirty.right() + 1 + offset);
    // Columns are measured before they come into view; one that was not is measured now.
    if (measureColumns(begin, end))
        std::tie(begin, end) = m_flow.columnsIn(dirty.left() + offset, dirty.right() + 1 + offset);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    QItemSelectionModel* selection = selectionModel();
    // The items an open context menu acts on are outlined.
    QSet<const FileItem*> menuItems;
    if (m_showingMenu) {
        for (const FileItemPtr& item : std::as_const(affectedItems))
            menuItems.insert(item.get());
    }
    for (int c = begin; c < end; ++c) {
        const ColumnFlowLayout::Column& column = m_flow.columns()[size_t(c)];
        if (column.isSectionStart) {
            const auto header = m_flow.headerRect(column.section);
            const int headerRow = m_source.sections()[size_t(column.section)].headerRow;
            if (header && headerRow >= 0)
                m_delegate->paintHeader(&painter, header->toAlignedRect().translated(-offset, 0),
                    m_rows->index(headerRow, 0), palette(), layoutDirection());
        }
        for (int i = 0; i < column.count; ++i) {
            const ColumnFlowLayout::IndexPath path {column.section, column.firstItem + i};
            const auto rect = m_flow.itemRect(path);
            const QModelIndex index = indexOfPath(path);
            if (!rect || !index.isValid())
                continue;
            option.rect = rect->toAlignedRect().translated(-offset, 0);
            if (!option.rect.intersects(dirty))
                continue;
            option.state = QStyle::State_Enabled;
            if (isActiveWindow())
                option.state |= QStyle::State_Active;
            if (selection && selection->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (focused && index == current)
                option.state |= QStyle::State_HasFocus;
            m_delegate->paint(&painter, option, index);
            const bool outlined = index.row() == m_dropRow
                || (!menuItems.isEmpty() && menuItems.contains(m_rows->itemAtRow(index.row()).get()));
            if (outlined) {
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(themeColor(), 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 4, 4);
                painter.restore();
            }
        }
    }
    m_band->paint(painter);
}

void FilesList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    selectionModel()->select(selectionIn(rect), command);
}

QItemSelection FilesList::selectionIn(const QRect& rect) const
{
    ensureLayout();
    const QRectF area = QRectF(rect.normalized()).translated(horizontalOffset(), 0);
    QItemSelection selection;
    const auto [begin, end] = m_flow.columnsIn(area.left(), area.right() + 1);
    for (int c = begin; c < end; ++c) {
        const ColumnFlowLayout::Column& column = m_flow.columns()[size_t(c)];
        // The rows of the column that the rectangle meets, as one run.
        int first = -1, last = -1;
        for (int i = 0; i < column.count; ++i) {
            const auto itemRect = m_flow.itemRect({column.section, column.firstItem + i});
            if (itemRect && itemRect->intersects(area.adjusted(0, 0, 1, 1))) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first < 0)
            continue;
        const QModelIndex top = indexOfPath({column.section, column.firstItem + first});
        const QModelIndex bottom = indexOfPath({column.section, column.firstItem + last});
        selection.select(top, bottom.siblingAtColumn(m_rows->columnCount() - 1));
    }
    return selection;
}

QRegion FilesList::visualRegionForSelection(const QItemSelection& selection) const
{
    // Only the items in view: a selection of every item of a large folder is not walked.
    ensureLayout();
    QRegion region;
    const int offset = horizontalOffset();
    const auto [begin, end] = m_flow.columnsIn(offset, offset + viewport()->width());
    for (int c = begin; c < end; ++c) {
        const ColumnFlowLayout::Column& column = m_flow.columns()[size_t(c)];
        for (int i = 0; i < column.count; ++i) {
            const QModelIndex index = indexOfPath({column.section, column.firstItem + i});
            if (index.isValid() && selection.contains(index))
                region += visualRect(index);
        }
    }
    return region;
}

QModelIndex FilesList::horizontalMove(int direction, bool extending)
{
    const QModelIndex current = currentIndex();
    const std::optional<ColumnFlowLayout::IndexPath> from = m_source.indexPath(current.row());
    if (!from)
        return current;
    const int rows = std::max(m_flow.itemsPerColumn(), 1);
    if (extending != m_desiredRowExtending) {
        m_desiredRow.reset();
        m_desiredRowExtending = extending;
    }
    if (rows != m_desiredRowColumnHeight) {
        m_desiredRow.reset();
        m_desiredRowColumnHeight = rows;
    }
    const int row = m_desiredRow.value_or(from->item % rows);
    m_desiredRow = row;
    const std::optional<ColumnFlowLayout::IndexPath> target
        = ColumnFlowLayout::horizontalNeighbour(m_source.sectionCounts(), rows, *from, direction, row);
    return target ? indexOfPath(*target) : QModelIndex();
}

QModelIndex FilesList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    ensureLayout();
    if (m_source.itemCount() == 0)
        return {};
    const QModelIndex current = currentIndex();
    const auto position = current.isValid() ? m_source.flatPosition(current.row()) : std::nullopt;
    const int last = m_source.itemCount() - 1;
    const bool rtl = isRightToLeft();
    if (!position) {
        // Without an item to start from, Up and the backward arrow start at the end.
        const bool backward = cursorAction == MoveUp || cursorAction == MovePrevious
            || cursorAction == MoveEnd || cursorAction == (rtl ? MoveRight : MoveLeft);
        return m_rows->index(*m_source.rowAtPosition(backward ? last : 0), 0);
    }
    const auto path = *m_source.indexPathAtPosition(*position);
    const auto place = m_flow.columnForItem(path);
    auto atPosition
        = [this, last](int p) { return m_rows->index(*m_source.rowAtPosition(std::clamp(p, 0, last)), 0); };
    // The item in the same row of another column, or the last one of a shorter column.
    auto inColumn = [&](int columnIndex, int row) {
        const auto& columns = m_flow.columns();
        columnIndex = std::clamp(columnIndex, 0, int(columns.size()) - 1);
        const ColumnFlowLayout::Column& column = columns[size_t(columnIndex)];
        return indexOfPath({column.section, column.firstItem + std::min(row, column.count - 1)});
    };
    const bool extending = modifiers.testFlag(Qt::ShiftModifier);
    // Up and Down follow the display order from column to column; none past either end.
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        m_desiredRow.reset();
        return *position > 0 ? atPosition(*position - 1) : QModelIndex();
    case MoveDown:
    case MoveNext:
        m_desiredRow.reset();
        return *position < last ? atPosition(*position + 1) : QModelIndex();
    case MoveLeft:
        return horizontalMove(rtl ? 1 : -1, extending);
    case MoveRight:
        return horizontalMove(rtl ? -1 : 1, extending);
    case MoveHome:
        return atPosition(0);
    case MoveEnd:
        return atPosition(last);
    case MovePageUp: {
        // A page is what the viewport shows of columns.
        const int perPage = std::max(
            int(viewport()->width()
                / std::max(m_flow.contentSize().width() / std::max<size_t>(m_flow.columns().size(), 1), 1.0)),
            1);
        return place ? inColumn(place->first - perPage, place->second) : current;
    }
    case MovePageDown: {
        const int perPage = std::max(
            int(viewport()->width()
                / std::max(m_flow.contentSize().width() / std::max<size_t>(m_flow.columns().size(), 1), 1.0)),
            1);
        return place ? inColumn(place->first + perPage, place->second) : current;
    }
    }
    return current;
}

bool FilesList::zoomIcons(int step)
{
    // Steps of 4, within 0 to 16.
    Preferences& preferences = Preferences::shared();
    preferences.setListIconSize(std::clamp(preferences.listIconSize() + step, 0.0, 16.0));
    invalidateRows();
    return true;
}

bool FilesList::handleViewKey(QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Alt or Ctrl with an arrow does nothing here.
    const bool arrow = event.key() == Qt::Key_Left || event.key() == Qt::Key_Right
        || event.key() == Qt::Key_Up || event.key() == Qt::Key_Down;
    if (arrow && (modifiers & (Qt::AltModifier | Qt::ControlModifier))) {
        event.accept();
        return true;
    }
    m_settle->keyPressed(event);
    return arrow && arrowKey(event);
}

bool FilesList::arrowKey(QKeyEvent& event)
{
    ensureLayout();
    if (m_source.itemCount() == 0)
        return false;
    const bool extending = event.modifiers().testFlag(Qt::ShiftModifier);
    const CursorAction action = event.key() == Qt::Key_Up ? MoveUp
        : event.key() == Qt::Key_Down                     ? MoveDown
        : event.key() == Qt::Key_Left                     ? MoveLeft
                                                          : MoveRight;
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !m_source.flatPosition(current.row())) {
        // The start (the end for Up and the backward arrow) joins the selection, which stays.
        const QModelIndex start = moveCursor(action, event.modifiers());
        selectionModel()->setCurrentIndex(start, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        scrollTo(start);
        event.accept();
        return true;
    }
    if (moveCursor(action, event.modifiers()).isValid())
        return false;
    // Past either end: without Shift nothing stays selected, and the next arrow starts afresh.
    if (!extending) {
        selectionModel()->clearSelection();
        selectionModel()->clearCurrentIndex();
    }
    event.accept();
    return true;
}

TypeSelectController::Items FilesList::typeSelectItems()
{
    ensureLayout();
    return TypeSelectController::itemsOf(m_source, *m_rows, currentIndex(), [this](int row) {
        const QModelIndex index = m_rows->index(row, 0);
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    });
}

void FilesList::keyReleaseEvent(QKeyEvent* event)
{
    m_settle->keyReleased(*event);
    QAbstractItemView::keyReleaseEvent(event);
}

void FilesList::focusOutEvent(QFocusEvent* event)
{
    m_settle->focusLost();
    QAbstractItemView::focusOutEvent(event);
}

bool FilesList::viewportEvent(QEvent* event)
{
    // A wheel turned up or down scrolls the columns sideways.
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        if (delta.x() == 0 && delta.y() != 0) {
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() - delta.y() * bar->singleStep() / 120);
            event->accept();
            return true;
        }
    }
    return QAbstractItemView::viewportEvent(event);
}
