/*
 * Shows the window's rows as a scrolling grid and turns mouse, keyboard, drag and preview requests
 * into selections and commands. Two flags drive it: invalidateRows() and invalidateLayout() clear
 * them, and ensureLayout() rebuilds the section list and then the geometry. Places pass through
 * three forms: a model row, a section with an item number, and a frame in content coordinates,
 * which verticalOffset() turns into viewport coordinates. The scroll place the user chose is kept
 * in m_intendedY, apart from the bar's value, so that relayouts can return to it.
 */
#include "views/grid/MyCollectionView.h"

#include "model/devices/AFCQuickLook.h"
#include "model/dirs/DirItem.h"
#include "model/files/ChangedSince.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "views/common/FileViewContextMenu.h"
#include "views/common/FileViewController.h"
#include "views/common/ItemDrag.h"
#include "views/common/SelectionSettle.h"
#include "views/common/TargetBorderView.h"
#include "views/common/ViewHelpers.h"
#include "views/grid/CloudAttachmentCell.h"
#include "views/grid/CollectionController.h"
#include "views/grid/CollectionEditContoller.h"
#include "views/grid/CollectionItem.h"
#include "views/grid/GroupSectionHeaderView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Keeps only these four, so that other flags, such as the keypad's, do not make a plain press look
// modified.
Qt::KeyboardModifiers plainModifiers(const QInputEvent* event)
{
    return event->modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

// `rows` must not be null, as it is used at once; `states` may be, and is tested wherever it is
// read.
MyCollectionView::MyCollectionView(States* states, FileRowModel* rows, QWidget* parent)
    : QAbstractItemView(parent)
    , FileView(*this, states)
    , m_rows(rows)
    , m_controller(new CollectionController(this))
    , m_editLabel(new CollectionEditContoller(this))
    , m_settle(new SelectionSettle(this, {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}))
{
    new FileViewController(this, this, Surface::icons);
    setItemDelegate(new CollectionDelegate(this));
    setSelectionMode(ExtendedSelection);
    // Whole rows: the other views read the selection by rows.
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDropIndicatorShown(false);
    setAutoScroll(true);
    // setModel() installs a selection model of its own, so the shared one has to be set after it.
    setModel(rows);
    // The window's one selection: every view shows the same selected rows.
    setSelectionModel(rows->selectionModel());
    m_band = new SelectionBand(this,
        {[this] { return QPoint(0, verticalOffset()); },
            [this](const QRect& band) { return selectionIn(band); },
            [this](const QPoint& point) { return !indexAt(point).isValid(); }});

    connect(rows, &QAbstractItemModel::modelReset, this, [this] {
        m_firstPictures.expect();
        // Another folder starts at the top.
        m_intendedY = 0;
        m_desiredColumn.reset();
        // m_intendedY has to be 0 by now: this call lays out at once and sets the scroll bar from
        // it.
        invalidateRows();
        verticalScrollBar()->setValue(0);
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows, signal, this, &MyCollectionView::invalidateRows);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &MyCollectionView::invalidateRows);
    connect(rows, &QAbstractItemModel::layoutChanged, this, &MyCollectionView::invalidateRows);
    connect(rows, &FileRowModel::groupsChanged, this, &MyCollectionView::invalidateRows);
    // Changed data needs a redraw but no new layout, since cells have one size whatever they show.
    connect(rows, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    // The first three keys feed the cell size, header height or spacing; the other two change only
    // how a cell is drawn.
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == u"iconSize" || key == u"fontSize" || key == u"iconGap")
            invalidateLayout();
        else if (key == u"boldChanges" || key == u"themeColorIndex")
            viewport()->update();
    });
    if (states)
        connect(states, &States::changed, this, &MyCollectionView::invalidateLayout);
}

MyCollectionView::~MyCollectionView() = default;

void MyCollectionView::setBorderOverlay(TargetBorderView* border)
{
    m_border = border;
}

// Brought up to date before it is handed out. The reference is to the view's own layout, so its
// contents change with the next relayout.
const GridLayout& MyCollectionView::layout() const
{
    ensureLayout();
    return m_layout;
}

const FileListDataSource& MyCollectionView::dataSource() const
{
    ensureLayout();
    return m_source;
}

// For changes in the rows or their groups. The flag has to fall before invalidateLayout(), which
// lays out straight away through updateGeometries() and would otherwise count the old rows.
void MyCollectionView::invalidateRows()
{
    m_rowsValid = false;
    m_desiredColumn.reset();
    // Rows of a new sort or search start at the top; the window's table, told after the rows changed,
    // takes the request back.
    if (m_states && m_states->needsScrollUp)
        m_intendedY = 0;
    invalidateLayout();
}

void MyCollectionView::reload()
{
    // The new places have to exist before the rename editor can move to one.
    invalidateRows();
    // A rename under way stays, over its item's new place.
    m_editLabel->follow();
}

// For changes of size, spacing or direction. m_rowsValid is left alone, so zooming or resizing
// does not walk the rows again. The layout is rebuilt here rather than at the next paint, because
// the scroll range depends on its height.
void MyCollectionView::invalidateLayout()
{
    m_layoutValid = false;
    updateGeometries();
    // Left out during resizeEvent(): a bar that comes or goes resizes the viewport, which would
    // lead back there.
    if (!m_resizing)
        showOrHideScrollBarsNow(this);
    viewport()->update();
}

// Works in two stages, rows to sections and sections to geometry, and returns at once when both
// are current. It is const because read-only queries call it first; it changes only cached values.
void MyCollectionView::ensureLayout() const
{
    if (m_layoutValid)
        return;
    if (!m_rowsValid) {
        m_source.rebuild(m_rows);
        m_rowsValid = true;
    }
    const FolderViewOptions* applied = m_states ? &m_states->applied : nullptr;
    // paintEvent() makes the same test. If the two differed, the second line would be drawn
    // without its 18 points of height, or the height would stay empty.
    const bool secondLine = applied && !applied->isRemote && applied->showSupplement;
    GridLayout::Input input;
    input.viewportWidth = viewport()->width();
    input.itemSize = CollectionItem::gridItemSize(secondLine);
    const double gap = Preferences::shared().iconGap();
    // NaN would pass through std::clamp(), as comparisons with it are false, and spoil the column
    // count. Values that are not finite therefore become 12, and a setting of 250 becomes 100.
    input.spacing = std::isfinite(gap) ? std::clamp(gap, 0.0, 100.0) : 12.0;
    input.inset = 16;
    // A height of 0 also makes the layout report no header rectangles.
    input.headerHeight = m_source.isGrouped() ? CollectionItem::fontSizeSetting() + 24 : 0;
    input.rightToLeft = isRightToLeft();
    input.sectionCounts = m_source.sectionCounts();
    // The scroll bar comes and goes on a later turn: the width it will take or give back is laid out
    // now, so that the columns do not move sideways once it came or went.
    const QScrollBar* bar = verticalScrollBar();
    // Asks about the bar itself, so the answer holds even while the whole view is not shown yet.
    const bool barShown = bar->isVisibleTo(this);
    const double barWidth
        = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar) ? 0 : bar->sizeHint().width();
    const double height = viewport()->height();
    // First pass at the viewport's present width. `input` is copied here because a second pass may
    // need it.
    m_layout.prepare(input);
    if (barWidth > 0 && !barShown && m_layout.contentSize().height() > height) {
        // Room for the bar can cost a column: in a viewport of 1000 with items of 96 and spacing
        // 12, a bar of 14 takes the columns from 9 to 8.
        input.scrollBarWidth = barWidth;
        m_layout.prepare(std::move(input));
    } else if (barWidth > 0 && barShown && m_layout.contentSize().height() <= height) {
        // The layout with the bar's width given back is tried aside and taken only if it fits the
        // height as well. Otherwise the layout beside the bar stays.
        GridLayout wider;
        input.scrollBarWidth = -barWidth;
        wider.prepare(std::move(input));
        if (wider.contentSize().height() <= height)
            m_layout = std::move(wider);
    }
    m_layoutValid = true;
}

// Reads the source as it stands: indexAt() and selectionIn() call ensureLayout() before they come
// here. A path without a row gives an invalid index.
QModelIndex MyCollectionView::indexOfPath(IndexPath path) const
{
    const auto row = m_source.row(path);
    return row ? m_rows->index(*row, 0) : QModelIndex();
}

// The frame is in content coordinates, so callers that draw or compare with the mouse subtract
// verticalOffset(). None for a row that has no place among the items.
std::optional<QRectF> MyCollectionView::itemFrame(int row) const
{
    ensureLayout();
    const auto path = m_source.indexPath(row);
    return path ? m_layout.itemRect(*path) : std::nullopt;
}

void MyCollectionView::dataChanged(
    const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // The rows drawn again as one (the model's notice updates the viewport): every row of a large
    // folder changes when another view takes over, and walking them held the interface.
    passChangedRows(*this, topLeft, bottomRight, state() == EditingState,
        [&](const QModelIndex& first, const QModelIndex& last) {
            // The class name is needed: a plain dataChanged() would call this override again.
            QAbstractItemView::dataChanged(first, last, roles);
        });
}

QRect MyCollectionView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != m_rows)
        return {};
    const auto frame = itemFrame(index.row());
    if (!frame)
        return {};
    // Rounded outwards, because cell heights can be fractional: a font setting of 1 gives 114.75
    // without the second line.
    return frame->toAlignedRect().translated(0, -verticalOffset());
}

QModelIndex MyCollectionView::indexAt(const QPoint& point) const
{
    ensureLayout();
    // Tests the middle of the pixel, so one cut by a fractional edge belongs to the frame that
    // covers its centre. Points in gaps, insets and headers give no item.
    const auto path = m_layout.itemAt(QPointF(point.x() + 0.5, point.y() + verticalOffset() + 0.5));
    return path ? indexOfPath(*path) : QModelIndex();
}

void MyCollectionView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const auto frame = index.isValid() ? itemFrame(index.row()) : std::nullopt;
    if (!frame)
        return;
    QScrollBar* bar = verticalScrollBar();
    const double top = bar->value();
    const double height = viewport()->height();
    // The pinned header covers the top of the view.
    const double header = m_layout.input().headerHeight;
    // Without a position hint the view moves only as far as needed, leaving 8 points beyond the
    // item. At scroll 0 in a view 600 high, an item from 590 to 703 gives 703 - 600 + 8 = 111. The
    // upper edge is tested first, so an item taller than the view shows its top. Centring replaces
    // either result.
    double target = top;
    if (hint == PositionAtTop || frame->top() - header < top)
        target = frame->top() - header - 8;
    else if (hint == PositionAtBottom || frame->bottom() > top + height)
        target = frame->bottom() - height + 8;
    if (hint == PositionAtCenter)
        target = frame->center().y() - height / 2;
    // The bar limits the value to its range. Coming from outside updateGeometries(), the move is
    // also recorded as the place to keep.
    bar->setValue(int(std::lround(target)));
}

int MyCollectionView::horizontalOffset() const
{
    // The content is laid out at the viewport's width and the horizontal bar is off.
    return 0;
}

int MyCollectionView::verticalOffset() const
{
    // The bar counts in content points, so its value is the offset itself.
    return verticalScrollBar()->value();
}

bool MyCollectionView::isIndexHidden(const QModelIndex& index) const
{
    // Group rows are part of the model but have no cell; paintHeaders() draws them from the
    // sections.
    return m_rows->isGroupRow(index.row());
}

void MyCollectionView::updateGeometries()
{
    ensureLayout();
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    bar->setPageStep(height);
    bar->setSingleStep(int(std::max(m_layout.input().itemSize.height() / 3, 20.0)));
    // A reflow keeps the vertical place the user chose, not the items that were in view.
    const bool program = std::exchange(m_scrollingByProgram, true);
    // Changing the range can move the bar as well as setValue() does, and both reach
    // scrollContentsBy(); the flag keeps them from overwriting m_intendedY. With 900 intended and
    // a range that shrinks to 400, the bar goes to 400 but 900 is remembered, and it returns there
    // once the content is tall enough again.
    bar->setRange(0, std::max(int(std::ceil(m_layout.contentSize().height())) - height, 0));
    // An emptied grid forgets the place, so rows that arrive later start at the top.
    if (m_source.itemCount() == 0)
        m_intendedY = 0;
    bar->setValue(int(std::lround(m_layout.clampedScrollY(m_intendedY, height))));
    // Put back to its former value, not to false, so that a nested call does not end the
    // protection of the outer one.
    m_scrollingByProgram = program;
    QAbstractItemView::updateGeometries();
}

// Runs whenever the bar's value changes, by hand or by code. Only moves made outside
// updateGeometries() count as a place to return to.
void MyCollectionView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx)
    if (!m_scrollingByProgram)
        m_intendedY = verticalScrollBar()->value();
    m_editLabel->follow();
    viewport()->scroll(0, dy);
}

void MyCollectionView::resizeEvent(QResizeEvent* event)
{
    // The base sets the scroll range: from the layout for the new size, not the old one.
    m_layoutValid = false;
    // Holds until the function returns, so the invalidateLayout() at the end leaves the scroll
    // bars alone too.
    QScopedValueRollback resizing(m_resizing, true);
    QAbstractItemView::resizeEvent(event);
    // Live resizing ends a rename without renaming.
    m_editLabel->cancel();
    invalidateLayout();
}

// Paints from back to front: the cells that meet the dirty rectangle, the focus frame, the
// headers, then the selection band. Headers must follow the cells, because a pinned one covers
// cells scrolled beneath it. Only cells in the dirty area are visited, so the cost does not grow
// with the folder.
void MyCollectionView::paintEvent(QPaintEvent* event)
{
    ensureLayout();
    QPainter painter(viewport());
    const int offset = verticalOffset();
    const QRect dirty = event->rect();
    const QRectF area = QRectF(dirty).translated(0, offset);
    QItemSelectionModel* selection = selectionModel();
    // During a rename the editor has the focus; the selection keeps its focused colours all the
    // same.
    const bool focused = hasFocus() || (m_editLabel->isActive());
    const FolderViewOptions* applied = m_states ? &m_states->applied : nullptr;
    const bool secondLine = applied && !applied->isRemote && applied->showSupplement;
    // Without states there is no opening date to compare with, so nothing is bold.
    const bool bold = Preferences::shared().boldChanges() && m_states;
    const QDateTime opened = m_states ? m_states->dateOpened : QDateTime();
    const QList<QUrl>& cut = cutItems();
    // Filled only while a menu is open, and kept as a set because each painted cell looks itself
    // up in it.
    QSet<QUrl> menuURLs;
    if (m_showingMenu)
        for (const FileItemPtr& item : std::as_const(affectedItems))
            menuURLs.insert(item->url);
    const std::optional<int> editedRow = m_editLabel->row();
    // A new location's first rows decode their pictures here.
    const ThemeIcons::DecodingHere decoding = m_firstPictures.decodeHere();
    const quint64 pictures = m_firstPictures.mark();
    bool paintedRows = false;
    for (const GridLayout::Run& run : m_layout.itemsIn(area)) {
        for (int i = 0; i < run.count; ++i) {
            const IndexPath path {run.section, run.firstItem + i};
            const auto row = m_source.row(path);
            const FileItemPtr item = row ? m_rows->itemAtRow(*row) : nullptr;
            const auto frame = m_layout.itemRect(path);
            if (!item || !frame)
                continue;
            CollectionItem::Look look;
            look.selected = selection && selection->isRowSelected(*row, QModelIndex());
            look.focused = focused;
            look.dimmed = item->isHidden || (!cut.isEmpty() && cut.contains(item->url));
            look.menuOutline = menuURLs.contains(item->url);
            // An empty m_dropRow equals no row, so without a drop target no cell is marked. A
            // selected cell keeps its selection look instead.
            look.dropTarget = m_dropRow == *row && !look.selected;
            look.bold = bold && isChangedSince(*item, opened);
            if (secondLine)
                look.secondLine = item->statusText();
            look.nameHidden = editedRow == *row;
            // Asked for painted cells only. startRequestedLoads() follows on both ways out of this
            // function, and a new early return would have to call it too.
            const QImage* thumbnail = m_controller->requestThumbnail(item, *row);
            CollectionItem::paint(painter, frame->translated(0, -offset), *item,
                thumbnail ? *thumbnail : QImage(), look, palette());
            paintedRows = true;
        }
    }
    if (m_firstPictures.hides(pictures, paintedRows)) {
        // The cells just painted are covered with the background again. Their thumbnail requests
        // stand, so the loads still start before returning.
        painter.fillRect(dirty, viewport()->palette().brush(viewport()->backgroundRole()));
        m_controller->startRequestedLoads();
        return;
    }
    // The keyboard's item, when no selection already shows it.
    const QModelIndex current = currentIndex();
    if (focused && current.isValid()
        && !(selection && selection->isRowSelected(current.row(), QModelIndex()))) {
        const QRect frame = visualRect(current);
        if (frame.intersects(dirty))
            drawFocusFrame(painter, this, frame.adjusted(1, 1, -1, -1));
    }
    paintHeaders(painter, dirty);
    m_band->paint(painter);
    m_controller->startRequestedLoads();
}

void MyCollectionView::paintHeaders(QPainter& painter, const QRect& dirty)
{
    if (!m_source.isGrouped())
        return;
    const int offset = verticalOffset();
    // QRect::bottom() is the last row inside, while sectionsIn() wants the end after it: a
    // rectangle from 0 with height 100 has bottom 99, hence the 1 added.
    const auto [begin, end] = m_layout.sectionsIn(offset + dirty.top(), offset + dirty.bottom() + 1);
    for (int s = begin; s < end; ++s) {
        const auto rect = m_layout.pinnedHeaderRect(s, offset);
        // Negative when a section has no header row; such a section is passed over below.
        const int headerRow = m_source.sections()[size_t(s)].headerRow;
        const FileGroup* group = headerRow >= 0 ? m_rows->groupAtRow(headerRow) : nullptr;
        if (!rect || !group)
            continue;
        GroupSectionHeaderView::paint(painter, rect->translated(0, -offset), group->key.title,
            qsizetype(group->items.size()), palette(), isRightToLeft());
    }
}

void MyCollectionView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    selectionModel()->select(selectionIn(rect), command);
}

QItemSelection MyCollectionView::selectionIn(const QRect& rect) const
{
    ensureLayout();
    // normalized() takes care of a rectangle drawn upwards or to the left. The extra point at the
    // right and bottom gives even an empty rectangle an area that can meet a frame.
    const QRectF area = QRectF(rect.normalized()).translated(0, verticalOffset()).adjusted(0, 0, 1, 1);
    QItemSelection selection;
    // Each run becomes one range from its first to its last item. This relies on the items of a
    // section standing in consecutive model rows.
    for (const GridLayout::Run& run : m_layout.itemsIn(area)) {
        const QModelIndex first = indexOfPath({run.section, run.firstItem});
        const QModelIndex last = indexOfPath({run.section, run.firstItem + run.count - 1});
        // Reaches to the last column, because selections are kept as whole rows.
        if (first.isValid() && last.isValid())
            selection.select(first, last.siblingAtColumn(m_rows->columnCount() - 1));
    }
    return selection;
}

QRegion MyCollectionView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QRect rect = visualRect(m_rows->index(row, 0));
            // Cells out of view are left out, so the region stays small even with a whole large
            // folder selected.
            if (rect.intersects(area))
                region += rect;
        }
    }
    return region;
}

void MyCollectionView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    // A selection not made with the arrows starts vertical moves afresh.
    if (!m_arrowPressed)
        m_desiredColumn.reset();
    // The panel previews the selected rows, so a new selection gives it new contents.
    if (m_previewPanel)
        m_previewPanel->reloadData();
}

std::optional<MyCollectionView::IndexPath> MyCollectionView::focusedIndexPath() const
{
    ensureLayout();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return m_source.indexPath(current.row());
}

// Left and Right step through display order, across row and section ends; Up and Down keep to a
// column. No result means nothing lies that way. `focused` must come from the current source,
// because its section is used as an index without a check.
std::optional<MyCollectionView::IndexPath> MyCollectionView::nextIndexPathForArrow(
    IndexPath focused, int key, bool extending)
{
    ensureLayout();
    // Going from plain arrows to Shift, or back, starts from the focused item's own column.
    if (extending != m_desiredColumnExtending) {
        m_desiredColumn.reset();
        m_desiredColumnExtending = extending;
    }
    const bool rtl = isRightToLeft();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        m_desiredColumn.reset();
        const int position = m_source.sections().empty()
            ? 0
            : m_source.sections()[size_t(focused.section)].firstPosition + focused.item;
        // In a right-to-left interface Right steps back and Left steps forward.
        const int step = (key == Qt::Key_Right) != rtl ? 1 : -1;
        return m_source.indexPathAtPosition(position + step);
    }
    const int columns = m_layout.columnCount();
    // A column remembered at another grid width names a different place, so it is dropped.
    if (columns != m_desiredColumnRowWidth) {
        m_desiredColumn.reset();
        m_desiredColumnRowWidth = columns;
    }
    // Set by the first vertical move and kept for the next ones. With 9 columns and 12 items, Down
    // from item 7 stops at 11, in column 2, but Up then returns to 7 because column 7 is
    // remembered.
    if (!m_desiredColumn)
        m_desiredColumn = focused.item % columns;
    const auto& sections = m_source.sections();
    const int count = sections[size_t(focused.section)].count;
    const int row = focused.item / columns + (key == Qt::Key_Down ? 1 : -1);
    if (row < 0) {
        // Goes to the last row of the nearest section above that has items. For 12 items in 9
        // columns that row starts at 11 / 9 * 9 = 9, and column 7 would be 16, so it is cut to the
        // last item, 11.
        for (int s = focused.section - 1; s >= 0; --s) {
            const int n = sections[size_t(s)].count;
            if (n > 0)
                return IndexPath {s, std::min((n - 1) / columns * columns + *m_desiredColumn, n - 1)};
        }
        return std::nullopt;
    }
    // No such row in this section: the move goes on to the first row of the next section with
    // items, cut to its last item when that row is short.
    if (row * columns >= count) {
        for (int s = focused.section + 1; s < int(sections.size()); ++s) {
            const int n = sections[size_t(s)].count;
            if (n > 0)
                return IndexPath {s, std::min(*m_desiredColumn, n - 1)};
        }
        return std::nullopt;
    }
    return IndexPath {focused.section, std::min(row * columns + *m_desiredColumn, count - 1)};
}

void MyCollectionView::selectPath(IndexPath path, bool extend)
{
    const QModelIndex index = indexOfPath(path);
    if (!index.isValid())
        return;
    if (extend) {
        // Moving back over a Shift range gives up the item left behind.
        const QModelIndex previous = currentIndex();
        // With items 3 to 5 selected and 5 current, Shift+Left reaches 4, which is selected
        // already, so 5 is given up. The previous index has to be read before setCurrentIndex()
        // replaces it.
        const bool back = selectionModel()->isRowSelected(index.row(), QModelIndex());
        if (back && previous.isValid())
            selectionModel()->select(previous, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    } else {
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    scrollTo(index);
}

QModelIndex MyCollectionView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers)
    ensureLayout();
    // Has to return before atPosition() is used: without items `last` would be -1 and the clamp
    // range upside down.
    if (m_source.itemCount() == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int last = m_source.itemCount() - 1;
    // Clamping makes a page or step past either end stop at the outermost item, and keeps the
    // position one that has a row.
    auto atPosition
        = [&](int p) { return m_rows->index(*m_source.rowAtPosition(std::clamp(p, 0, last)), 0); };
    // Without a current item, Next starts at the first item and Previous at the last.
    const std::optional<int> found = current.isValid() ? m_source.flatPosition(current.row()) : std::nullopt;
    const bool hasPosition = found.has_value();
    const int position = hasPosition ? *found : 0;
    // A view 600 high with items of 113 and spacing 12 holds 600 / 125 = 4 whole rows, so with 9
    // columns a page is 36 items. At least one row, or paging would stand still in a low view.
    const int rowsPerPage = std::max(
        int(viewport()->height() / (m_layout.input().itemSize.height() + m_layout.input().spacing)), 1);
    switch (cursorAction) {
    case MoveHome:
        return atPosition(0);
    case MoveEnd:
        return atPosition(last);
    case MovePageUp:
        return atPosition(position - rowsPerPage * m_layout.columnCount());
    case MovePageDown:
        return atPosition(position + rowsPerPage * m_layout.columnCount());
    case MoveNext:
        return atPosition(hasPosition ? position + 1 : 0);
    case MovePrevious:
        return atPosition(hasPosition ? position - 1 : last);
    default:
        return current;
    }
}

double MyCollectionView::zoomStepForWheel(int angleDeltaY)
{
    // One notch (120) is a scroll of 15 lines, of about 8 points each on the system the steps were
    // tuned on: 120 units ≈ 13 points of delta gives one step of 2.
    const double delta = angleDeltaY / 120.0 * 13.0;
    // Halves round away from zero: 120 gives 2, 60 gives 0.5 and so also 2, and 30 gives 0, which
    // zoomBy() ignores.
    return 2 * std::round(delta / 13.0);
}

void MyCollectionView::zoomBy(double delta)
{
    if (delta == 0)
        return;
    // Starts from the setting as limited to 0 to 192, so a stored value outside that range is
    // brought into it by the first step.
    const double size = std::clamp(CollectionItem::iconSizeSetting() + delta, 0.0, 192.0);
    if (size == Preferences::shared().iconSize())
        return;
    Preferences::shared().setIconSize(size);
    // Preferences announce the change; a grid that missed it lays out here.
    invalidateLayout();
    // A relayout keeps the scroll place, not the items in view, so the current item is brought
    // back into sight.
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

void MyCollectionView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        zoomBy(zoomStepForWheel(event->angleDelta().y()));
        // Accepted even when the step came to 0, so that small turns with Ctrl held do not scroll
        // the grid instead.
        event->accept();
        return;
    }
    QAbstractItemView::wheelEvent(event);
}

bool MyCollectionView::zoomIcons(int step)
{
    zoomBy(step);
    return true;
}

bool MyCollectionView::handleViewKey(QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = plainModifiers(&event);
    const int key = event.key();
    if (!isArrowKey(key))
        return false;
    // Arrows with Alt or Ctrl belong to the window (back, forward, enclosing folder).
    if (modifiers & (Qt::AltModifier | Qt::ControlModifier)) {
        // Ignoring the event lets Qt pass it on to the parent widgets, while the grid itself does
        // nothing with it.
        event.ignore();
        return true;
    }
    ensureLayout();
    // Has to be set before the selection changes: selectionChanged() reads it and would otherwise
    // drop the remembered column at each step.
    m_arrowPressed = true;
    m_settle->keyPressed(event);
    const bool extending = modifiers & Qt::ShiftModifier;
    if (const auto focused = focusedIndexPath()) {
        // Where no item lies in that direction, a plain arrow clears the selection and Shift
        // leaves it as it is. The current index stays in both cases, so the next arrow goes on
        // from there.
        if (const auto target = nextIndexPathForArrow(*focused, key, extending))
            selectPath(*target, extending);
        else if (!extending)
            selectionModel()->clearSelection();
    } else if (m_source.itemCount() > 0) {
        const int last = m_source.itemCount() - 1;
        const bool rtl = isRightToLeft();
        // Without a focused item, the arrow enters from the side it points away from: Down at the
        // first item, Up at the last, Left and Right according to the reading direction.
        const int start = key == Qt::Key_Down ? 0
            : key == Qt::Key_Up               ? last
            : key == Qt::Key_Right            ? (rtl ? last : 0)
                                              : (rtl ? 0 : last);
        if (const auto path = m_source.indexPathAtPosition(start))
            selectPath(*path, false);
    }
    event.accept();
    return true;
}

void MyCollectionView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as releases and presses marked as repeats: only the real release counts.
    if (isArrowKey(event->key()) && !event->isAutoRepeat() && m_arrowPressed) {
        m_arrowPressed = false;
        m_settle->keyReleased(*event);
    }
    QAbstractItemView::keyReleaseEvent(event);
}

// Positions count the items in display order and are not model rows. The functions hold `this` and
// read the source when called, so they must not outlive the view.
TypeSelectController::Items MyCollectionView::typeSelectItems()
{
    ensureLayout();
    TypeSelectController::Items items;
    items.count = m_source.itemCount();
    items.focused = currentIndex().isValid() ? m_source.flatPosition(currentIndex().row()) : std::nullopt;
    items.name = [this](int position) {
        const FileItemPtr item = m_rows->itemAtRow(m_source.rowAtPosition(position).value_or(-1));
        return item ? item->fileName : QString();
    };
    items.select = [this](int position) {
        if (const auto path = m_source.indexPathAtPosition(position))
            selectPath(*path, false);
    };
    return items;
}

void MyCollectionView::mousePressEvent(QMouseEvent* event)
{
    // Comes before any look at the click's position, because finishing a rename may change the
    // rows.
    if (m_editLabel->isActive())
        m_editLabel->commit();
    // Clicks with a modifier are left to the selection. A click taken by the badge does not reach
    // the base class, so it neither selects nor begins a drag.
    if (event->button() == Qt::LeftButton && !plainModifiers(event)
        && clickStatusBadge(event->position().toPoint())) {
        event->accept();
        return;
    }
    QAbstractItemView::mousePressEvent(event);
}

bool MyCollectionView::clickStatusBadge(const QPoint& viewportPoint)
{
    const QModelIndex index = indexAt(viewportPoint);
    const FileItemPtr item = index.isValid() ? m_rows->itemAtRow(index.row()) : nullptr;
    const auto frame = item ? itemFrame(index.row()) : std::nullopt;
    // `frame` is set only when there is an item, so the item can be used after this first test.
    if (!frame || !item->isAwaitingDownload())
        return false;
    // Must match the test in paintEvent(): a bold name is wider and moves the badge, so a
    // different answer here would put the clickable area beside the drawn one.
    const bool bold
        = Preferences::shared().boldChanges() && m_states && isChangedSince(*item, m_states->dateOpened);
    const QRectF cell = frame->translated(0, -verticalOffset());
    const auto badge = CollectionItem::statusBadgeRect(cell, *item, bold);
    if (!badge || !badge->contains(QPointF(viewportPoint)))
        return false;
    CloudAttachmentCell attachment;
    attachment.global = m_states;
    attachment.setImage(item->statusBadgeImage(CollectionItem::fontSizeSetting() + 10, 3));
    attachment.download(*item);
    viewport()->update(cell.toAlignedRect());
    return true;
}

void MyCollectionView::playOpenZoom(const FileItemPtr& item)
{
    if (!item || !isVisible())
        return;
    const auto row = m_rows->rowForItem(*item);
    const auto frame = row ? itemFrame(*row) : std::nullopt;
    if (!frame)
        return;
    const QRect icon = CollectionItem::iconRect(frame->translated(0, -verticalOffset())).toAlignedRect();
    // An icon scrolled out of view has no place to zoom from, so nothing is played.
    if (!viewport()->rect().intersects(icon))
        return;
    const QImage image = item->thumbnail(64) && m_controller->wantsThumbnail(*item)
        ? *item->thumbnail(64)
        : item->icon64().pixmap(icon.size(), devicePixelRatioF()).toImage();
    playOpenZoomFade(image, viewport(), icon, 2.0);
}

void MyCollectionView::focusInEvent(QFocusEvent* event)
{
    QAbstractItemView::focusInEvent(event);
    // The selection's colours and the focus frame depend on the focus, so visible cells are drawn
    // again.
    viewport()->update();
}

void MyCollectionView::focusOutEvent(QFocusEvent* event)
{
    // A key released elsewhere never comes back here: the selection is delivered all the same.
    if (std::exchange(m_arrowPressed, false))
        m_settle->focusLost();
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

void MyCollectionView::changeEvent(QEvent* event)
{
    QAbstractItemView::changeEvent(event);
    // Tag dots and selection colours follow the appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::StyleChange)
        viewport()->update();
    // A change of direction mirrors the columns, so a redraw alone would not do.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        invalidateLayout();
}

void MyCollectionView::setTarget(bool target)
{
    // Passes on real changes only, as drags report their target again and again.
    if (std::exchange(m_isTarget, target) == target)
        return;
    if (m_border)
        m_border->setTarget(target);
}

// --- context menu and commands --------------------------------------------------------------------

void MyCollectionView::endRenameForMenu()
{
    if (m_editLabel->isActive())
        m_editLabel->commit(false);
}

bool MyCollectionView::slowClickRenamesAt(const QPoint& viewportPoint) const
{
    // The name renames; the icon is what a press drags.
    const QModelIndex index = indexAt(viewportPoint);
    const auto frame = index.isValid() ? itemFrame(index.row()) : std::nullopt;
    return frame && CollectionItem::nameRect(frame->translated(0, -verticalOffset())).contains(viewportPoint);
}

void MyCollectionView::menuOutlineChanged(bool targetChanged)
{
    if (targetChanged && m_border)
        m_border->setTarget(m_isTarget);
}

void MyCollectionView::selectFirstItem()
{
    ensureLayout();
    // A selection already made is kept.
    if (!selectedItems().isEmpty())
        return;
    if (const auto path = m_source.indexPathAtPosition(0))
        selectPath(*path, false);
}

void MyCollectionView::applyIconSizeCommand(Command command)
{
    // The setting is what is added to 64, so 0, 64 and 192 give icons of 64, 128 and 256 points,
    // not the sizes in the commands' names. Any command other than the two tested gets the
    // largest.
    Preferences::shared().setIconSize(command == Command::setIconSize16 ? 0
            : command == Command::setIconSize24                         ? 64
                                                                        : 192);
    invalidateLayout();
}

bool MyCollectionView::beginRename(std::optional<int> row)
{
    row = rowToRename(row, RenameChoice::onlySelected);
    if (!row || !m_rows->itemAtRow(*row))
        return false;
    // Scrolled first, so that the editor opens over a cell that is in view.
    scrollTo(m_rows->index(*row, 0));
    return m_editLabel->begin(*row);
}

// --- Quick Look -----------------------------------------------------------------------------------

bool MyCollectionView::acceptsPreviewPanelControl(PreviewPanel*)
{
    return true;
}

void MyCollectionView::beginPreviewPanelControl(PreviewPanel* panel)
{
    // Kept so that selectionChanged() can have the panel reload while this view supplies its
    // items.
    m_previewPanel = panel;
    beginDeviceFilePreviews();
    panel->setDataSource(this);
    panel->setDelegate(this);
}

void MyCollectionView::endPreviewPanelControl(PreviewPanel* panel)
{
    endDeviceFilePreviews();
    // Each tie is cut only if it still leads here, so a view that has taken the panel over in the
    // meantime keeps it.
    if (panel->dataSource() == this)
        panel->setDataSource(nullptr);
    if (panel->delegate() == this)
        panel->setDelegate(nullptr);
    if (m_previewPanel == panel)
        m_previewPanel = nullptr;
}

int MyCollectionView::numberOfPreviewItems(PreviewPanel*) const
{
    return int(selectionModel()->selectedRows().size());
}

QUrl MyCollectionView::previewItemAt(PreviewPanel*, int index) const
{
    const QList<FileItemPtr> items = selectedItems();
    // The count is taken from the selected rows and the items from selectedItems(), so the index
    // is checked against the list actually read.
    if (index < 0 || index >= items.size())
        return {};
    // A device file shows through its local copy, none until the copy is made.
    return AFCQuickLook::shared().prepare(items[index]->url.toUrl()).value_or(QUrl());
}

QRect MyCollectionView::sourceFrameOnScreen(PreviewPanel* panel, const QUrl& url)
{
    // A panel whose view is gone from sight is closed here; the empty rectangle tells the caller
    // there is no icon to animate from.
    if (!window() || !isVisible()) {
        if (panel)
            panel->close();
        return {};
    }
    const auto row = m_rows->rowForURL(AFCQuickLook::shared().localURL(url));
    const auto frame = row ? itemFrame(*row) : std::nullopt;
    if (!frame)
        return {};
    const QRect icon = CollectionItem::iconRect(frame->translated(0, -verticalOffset())).toAlignedRect();
    if (!viewport()->rect().intersects(icon))
        return {};
    return QRect(viewport()->mapToGlobal(icon.topLeft()), icon.size());
}

QPixmap MyCollectionView::transitionImage(PreviewPanel* panel, const QUrl& url)
{
    // An empty frame covers a hidden view, an unknown URL and an icon out of view, so none of
    // these gets a picture.
    if (sourceFrameOnScreen(panel, url).isEmpty())
        return {};
    const auto row = m_rows->rowForURL(AFCQuickLook::shared().localURL(url));
    const FileItemPtr item = row ? m_rows->itemAtRow(*row) : nullptr;
    if (!item)
        return {};
    if (item->thumbnail(64))
        return QPixmap::fromImage(*item->thumbnail(64));
    return item->icon64().pixmap(QSize(128, 128), devicePixelRatioF());
}

bool MyCollectionView::handleEvent(PreviewPanel*, QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isArrowKey(event->key()))
        return false;
    ensureLayout();
    QList<int> positions;
    // Only rows with a place among the items count; the others have no position to step from.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const auto position = m_source.flatPosition(index.row()))
            positions << *position;
    if (positions.isEmpty())
        return false;
    // Selected rows come in no promised order, and the steps below start from the outermost
    // positions. With 2 and 5 selected, Right or Down goes to 6 and Left or Up to 1.
    std::sort(positions.begin(), positions.end());
    const bool forward = event->key() == Qt::Key_Right || event->key() == Qt::Key_Down;
    // Steps in display order and wraps at both ends.
    std::optional<IndexPath> path = forward ? m_source.indexPathAtPosition(positions.last() + 1)
                                            : m_source.indexPathAtPosition(positions.first() - 1);
    // Past an end, the step goes on at the other one: after the last item comes position 0.
    if (!path)
        path = m_source.indexPathAtPosition(forward ? 0 : m_source.itemCount() - 1);
    if (path)
        selectPath(*path, false);
    return true;
}

// --- drops ----------------------------------------------------------------------------------------

void MyCollectionView::showDropTarget(const FileDropPlan& plan)
{
    const std::optional<int> row = plan.isOnItem() ? m_rows->rowForItem(*plan.item) : std::nullopt;
    // Called again as a drag moves, so the grid is redrawn only when the target row is another
    // one.
    if (std::exchange(m_dropRow, row) != row)
        viewport()->update();
    setTarget(plan.kind == FileDropPlan::ShownFolder);
}

void MyCollectionView::dragMovedTo(const QPoint& viewportPoint)
{
    // Near the top and bottom edges the grid scrolls, so that every folder can be reached.
    const int edge = 24;
    const int y = viewportPoint.y();
    // Each call moves the grid 20 points, so it goes on only while moves keep being reported. The
    // bar stops at its own ends.
    if (y < edge || y > viewport()->height() - edge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (y < edge ? -20 : 20));
}

void MyCollectionView::startDrag(Qt::DropActions supportedActions)
{
    // Replaces the base class's drag altogether.
    inputController->startDrag(supportedActions);
}
