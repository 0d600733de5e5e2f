/*
 * Lays out the rows of a file list as one horizontal line of thumbnails and handles its painting,
 * scrolling, keys, selection, renaming and drops. Rows and selection model come from the shared
 * FileRowModel; group rows have no place here, so geometry works on positions, a lazily rebuilt
 * list of the other rows. Rectangles are computed along the strip from its leading side, then
 * shifted by the scroll value and mirrored for right-to-left layouts. Painting an item without a
 * picture claims and starts its load, which passes through background queues and a semaphore and
 * returns to the main queue. Once scrolling rests, distant pictures are released together with
 * their claims.
 */
#include "views/gallery/GalleryStripe.h"

#include "model/files/CloudState.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/AsyncSemaphore.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "views/common/FileDrops.h"
#include "views/common/FileViewContextMenu.h"
#include "views/common/FileViewController.h"
#include "views/common/MyTextField.h"
#include "views/common/ViewHelpers.h"
#include "views/menus/MenuRegistry.h"
#include "views/quicklook/PreviewPanel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Files this large take the one-at-a-time permit: 72 MiB, or 20 MiB on a named volume.
bool isLargeForStripThumbnail(const FileItem& item)
{
    const qint64 size = item.fileSize();
    // Both limits are exclusive, and the path is looked up only for sizes above 20 MiB and up to
    // 72 MiB; smaller and larger files are decided by size alone.
    return size > 75'497'472 || (size > 20'971'520 && isOnNamedVolume(item.path()));
}

} // namespace

// --- view ---------------------------------------------------------------------------------------------

GalleryStripe::GalleryStripe(States* states, FileRowModel* rows, QWidget* parent)
    : QAbstractItemView(parent)
    , FileView(*this, states)
    , m_rows(rows)
    , m_delegate(new GalleryDelegate(this))
{
    new FileViewController(this, this, Surface::gallery);
    setObjectName(QStringLiteral("galleryStrip"));
    setProperty("states", QVariant::fromValue(states));
    setItemDelegate(m_delegate);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectRows);
    // A slow click renames through the controller, which waits for the pointer to rest.
    setEditTriggers(EditKeyPressed);
    // Items are dragged out as file URLs and taken in by the drop rules every file view shares.
    setDragEnabled(true);
    setDragDropMode(DragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Always shown, so the viewport keeps its height whether or not the items overflow it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setModel(rows);
    // Must follow setModel(), which installs a selection model of its own and would replace this
    // one; Qt also refuses a selection model that belongs to a different model.
    setSelectionModel(rows->selectionModel());

    connect(rows, &QAbstractItemModel::modelReset, this, &GalleryStripe::invalidate);
    connect(rows, &QAbstractItemModel::layoutChanged, this, &GalleryStripe::invalidate);
    connect(rows, &QAbstractItemModel::rowsInserted, this, &GalleryStripe::invalidate);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &GalleryStripe::invalidate);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &GalleryStripe::invalidate);
    connect(rows, &FileRowModel::groupsChanged, this, &GalleryStripe::invalidate);
    // The gap is part of the distance between items, so a new value moves every item after the
    // first and changes the scroll range.
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == u"iconGap")
            invalidate();
    });
    // Connected after invalidate(), so on a reset the cached positions are already marked stale
    // when scrollToStart() measures the strip. The request flag is cleared before scrolling and is
    // therefore served once.
    connect(rows, &QAbstractItemModel::modelReset, this, [this] {
        m_firstPictures.expect();
        if (m_states && m_states->needsScrollUp) {
            m_states->needsScrollUp = false;
            scrollToStart();
        }
    });

    // The preview's step buttons post these with their window's state; only that window's strip acts.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const bool forward : {false, true}) {
        center.addObserver(forward ? QStringLiteral("galleryStepRight") : QStringLiteral("galleryStepLeft"),
            this, [this, forward](const Notification& notification) {
                if (m_states && notification.object == m_states.data())
                    step(forward);
            });
    }
    // Thumbnails far from view go a quarter second after scrolling stops.
    m_evictionTimer.setSingleShot(true);
    m_evictionTimer.setInterval(250);
    connect(&m_evictionTimer, &QTimer::timeout, this, &GalleryStripe::evictThumbnails);
}

// Marks the row list stale without rebuilding it. A hidden strip does no more than that, so a
// burst of model changes costs it nothing; the next ensurePositions() rebuilds the list.
void GalleryStripe::invalidate()
{
    m_positionsValid = false;
    if (isVisible()) {
        updateGeometries();
        viewport()->update();
    }
}

// Fills m_positions with the rows that are not group rows, in ascending order. With groups at rows
// 0 and 3 of five rows it holds 1, 2, 4, so position 2 is row 4. Anything that reads m_positions
// has to call this first, as the list may be stale.
void GalleryStripe::ensurePositions() const
{
    if (m_positionsValid)
        return;
    m_positions.clear();
    const int count = m_rows->rowCount();
    m_positions.reserve(size_t(count));
    for (int row = 0; row < count; ++row)
        if (!m_rows->isGroupRow(row))
            m_positions.push_back(row);
    m_positionsValid = true;
}

const std::vector<int>& GalleryStripe::positions() const
{
    ensurePositions();
    return m_positions;
}

// The reverse lookup, a binary search that relies on m_positions being ascending. In a list of 1,
// 2, 4, row 4 gives position 2, while group row 3 lands on the entry 4, does not match and gives
// nothing.
std::optional<int> GalleryStripe::positionOfRow(int row) const
{
    ensurePositions();
    const auto it = std::lower_bound(m_positions.begin(), m_positions.end(), row);
    if (it == m_positions.end() || *it != row)
        return std::nullopt;
    return int(it - m_positions.begin());
}

// Worked out anew on each call, so a changed font size or supplement setting takes effect without
// any cache to reset. All items share this size, which lets positions be computed by division
// instead of a search.
QSizeF GalleryStripe::itemSize() const
{
    return GalleryDelegate::itemSize(
        GalleryDelegate::stripFontSize(), GalleryDelegate::showsSupplement(m_states));
}

// In strip coordinates: not scrolled and not mirrored. With items 100 wide and a gap of 10,
// position 2 starts 220 after sideInset. A negative gap counts as 0 here, as in positionsIn() and
// updateGeometries(); the three must agree or hits and painting drift apart.
QRectF GalleryStripe::itemRect(int position) const
{
    const QSizeF size = itemSize();
    const double gap = std::max(Preferences::shared().iconGap(), 0.0);
    return {sideInset + position * (size.width() + gap), double(topInset), size.width(), size.height()};
}

// Gives the half-open range of positions that may touch the span from left to right, in strip
// coordinates. With items 100 wide, a gap of 10 and a span of 215 to 400 measured after sideInset,
// first is floor(115 / 110) + 1 = 2 and last is floor(400 / 110) + 1 = 4, so positions 2 and 3.
// Callers still test each rectangle, because the range is chosen horizontally only.
std::pair<int, int> GalleryStripe::positionsIn(double left, double right) const
{
    ensurePositions();
    const double pitch = itemSize().width() + std::max(Preferences::shared().iconGap(), 0.0);
    const int count = int(m_positions.size());
    const int first
        = std::clamp(int(std::floor((left - sideInset - itemSize().width()) / pitch)) + 1, 0, count);
    const int last = std::clamp(int(std::floor((right - sideInset) / pitch)) + 1, 0, count);
    // Keeps last from falling below first, so an inverted span comes out as an empty range.
    return {first, std::max(first, last)};
}

// A position outside the list gives an invalid index, so callers may ask for position 0 of an
// empty strip and test the result.
QModelIndex GalleryStripe::indexOfPosition(int position) const
{
    ensurePositions();
    if (position < 0 || position >= int(m_positions.size()))
        return {};
    return m_rows->index(m_positions[size_t(position)], 0);
}

// In viewport coordinates: the scroll value is taken off first and the result mirrored afterwards.
// Group rows and indexes of another model give an empty rectangle. Only the row counts, so every
// column of an item shares its rectangle.
QRect GalleryStripe::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != m_rows)
        return {};
    const auto position = positionOfRow(index.row());
    if (!position)
        return {};
    return mirrored(itemRect(*position).toAlignedRect().translated(-horizontalOffset(), 0));
}

// Mirroring twice gives the first rectangle back, so the same call turns strip order into screen
// order and screen order into strip order. In a viewport 800 wide, a rectangle 100 wide at 0 goes
// to 700 when the layout runs right to left; otherwise it is unchanged.
QRect GalleryStripe::mirrored(const QRect& rect) const
{
    // The strip runs from the leading side: right to left, the first item stands at the right edge.
    return QStyle::visualRect(layoutDirection(), viewport()->rect(), rect);
}

void GalleryStripe::dataChanged(
    const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Every row of a large folder changes when another view takes over (their pictures): walking
    // them held the interface for a second.
    passChangedRows(*this, topLeft, bottomRight, state() == EditingState,
        [&](const QModelIndex& first, const QModelIndex& last) {
            QAbstractItemView::dataChanged(first, last, roles);
        });
}

// The point is mirrored as a rectangle of one pixel, so it lands on the matching pixel, and is
// tested at that pixel's centre. A point in a gap, or above or below the items, gives an invalid
// index.
QModelIndex GalleryStripe::indexAt(const QPoint& point) const
{
    const double x = mirrored(QRect(point, QSize(1, 1))).x() + horizontalOffset() + 0.5;
    const auto [first, last] = positionsIn(x, x + 1);
    for (int position = first; position < last; ++position)
        if (itemRect(position).contains(QPointF(x, point.y() + 0.5)))
            return indexOfPosition(position);
    return {};
}

// With the default hint an item wholly in view does not move the strip. In a viewport 800 wide, an
// item whose right edge is at 949 adds 949 - 799 + sideInset to the scroll value, leaving the
// inset visible beyond it. Group rows have no rectangle and are ignored.
void GalleryStripe::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // Measured along the strip, from its leading side.
    const QRect rect = mirrored(visualRect(index));
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    QScrollBar* bar = horizontalScrollBar();
    if (hint == PositionAtCenter)
        bar->setValue(bar->value() + rect.center().x() - area.center().x());
    else if (rect.left() < area.left() || hint == PositionAtTop)
        bar->setValue(bar->value() + rect.left() - sideInset);
    else if (rect.right() > area.right() || hint == PositionAtBottom)
        bar->setValue(bar->value() + rect.right() - area.right() + sideInset);
    viewport()->update();
}

void GalleryStripe::scrollToStart()
{
    // A hidden strip skips this in invalidate(), so the range may still be that of the former
    // list.
    updateGeometries();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(0);
}

// The distance scrolled from the leading side in pixels, in both layout directions; 0 shows the
// first item.
int GalleryStripe::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int GalleryStripe::verticalOffset() const
{
    return 0;
}

// Group rows stay in the model but take no place here, in keeping with the empty rectangle
// visualRect() gives them.
bool GalleryStripe::isIndexHidden(const QModelIndex& index) const
{
    return m_rows->isGroupRow(index.row());
}

// Sets the scroll range from the number of items. Ten items 100 wide with a gap of 10 need 1090
// plus both insets; in a viewport 800 wide the largest scroll value is then 290 plus both insets.
// An empty strip is handled apart, as count - 1 would add a negative gap and the insets would
// still count.
void GalleryStripe::updateGeometries()
{
    ensurePositions();
    const QSizeF size = itemSize();
    const double gap = std::max(Preferences::shared().iconGap(), 0.0);
    const int count = int(m_positions.size());
    const double content = count == 0 ? 0 : 2 * sideInset + count * size.width() + (count - 1) * gap;
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(int(size.width() + gap));
    bar->setRange(0, std::max(int(std::ceil(content)) - viewport()->width(), 0));
    QAbstractItemView::updateGeometries();
}

void GalleryStripe::scrollContentsBy(int dx, int dy)
{
    QAbstractItemView::scrollContentsBy(dx, dy);
    // Starting a running timer again restarts its interval, so eviction waits until no scroll has
    // come for the whole interval.
    m_evictionTimer.start();
}

// Works in strip order and mirrors each item's rectangle only just before drawing it. The exposed
// area is mirrored the other way first, so that both are compared in the same coordinates and only
// the items it touches are visited.
void GalleryStripe::paintEvent(QPaintEvent* event)
{
    ensurePositions();
    QPainter painter(viewport());
    const int offset = horizontalOffset();
    const QRect dirty = mirrored(event->rect());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    QItemSelectionModel* selection = selectionModel();
    // QRect::right() is the last pixel inside the rectangle, hence the added 1 to reach its outer
    // edge.
    const auto [first, last] = positionsIn(dirty.left() + offset, dirty.right() + 1 + offset);
    // A new location's first rows decode their pictures here.
    const ThemeIcons::DecodingHere decoding = m_firstPictures.decodeHere();
    const quint64 pictures = m_firstPictures.mark();
    bool paintedRows = false;
    for (int position = first; position < last; ++position) {
        const QModelIndex index = indexOfPosition(position);
        option.rect = itemRect(position).toAlignedRect().translated(-offset, 0);
        if (!index.isValid() || !option.rect.intersects(dirty))
            continue;
        option.rect = mirrored(option.rect);
        paintedRows = true;
        // One option object serves all items, so its state starts afresh for each; otherwise the
        // selected look of one item would carry over to the next.
        option.state = QStyle::State_Enabled;
        if (isActiveWindow())
            option.state |= QStyle::State_Active;
        // The item a drop would go into shows the selected look.
        if ((selection && selection->isSelected(index)) || m_dropRow == index.row())
            option.state |= QStyle::State_Selected;
        if (focused)
            option.state |= QStyle::State_HasFocus;
        // Called for its effect, not its result: an item without a picture gets its load started
        // because it is being painted.
        if (const FileItemPtr item = m_rows->itemAtRow(index.row()))
            thumbnailFor(item, index.row());
        m_delegate->paint(&painter, option, index);
        // With the keyboard focus here, a current item that is not selected gets an outline, so
        // the place the arrows move from stays visible. The half-pixel inset puts the thin line on
        // pixel centres.
        if (focused && index == current && !(selection && selection->isSelected(index))) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
            painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    }
    if (m_firstPictures.hides(pictures, paintedRows)) {
        // The strip is drawn over its pane: covered with the pane's own look.
        QColor base = palette().color(QPalette::Base);
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
        base.setAlphaF(0.5);
        painter.fillRect(event->rect(), base);
    }
}

// Turns a viewport rectangle into strip coordinates, widened by one pixel so that an empty one can
// still hit an item. Whole rows are selected, across all columns, because selectedRows(), which
// selectedRowRanges() reads, reports only rows selected in every column. Going by positions keeps
// group rows out of the selection.
void GalleryStripe::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QRectF area
        = QRectF(mirrored(rect.normalized())).translated(horizontalOffset(), 0).adjusted(0, 0, 1, 1);
    const auto [first, last] = positionsIn(area.left(), area.right());
    QItemSelection selection;
    for (int position = first; position < last; ++position)
        if (itemRect(position).intersects(area)) {
            const QModelIndex index = indexOfPosition(position);
            selection.select(index, index.siblingAtColumn(m_rows->columnCount() - 1));
        }
    selectionModel()->select(selection, command);
}

// Group rows and items scrolled out of view add nothing, since their rectangles do not meet the
// viewport.
QRegion GalleryStripe::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QRect rect = visualRect(m_rows->index(row, 0));
            if (rect.intersects(area))
                region += rect;
        }
    return region;
}

QModelIndex GalleryStripe::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers)
    ensurePositions();
    const int count = int(m_positions.size());
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    const auto position = current.isValid() ? positionOfRow(current.row()) : std::nullopt;
    // Without a current item End goes to the last, as in the other views; every other key to the first.
    if (!position)
        return indexOfPosition(cursorAction == MoveEnd ? count - 1 : 0);
    // With a viewport 800 wide, items 100 wide and a gap of 10, a page is 7 items. It is at least
    // 1, so the page keys still move in a very narrow strip.
    const int perPage
        = std::max(int(viewport()->width() / (itemSize().width() + Preferences::shared().iconGap())), 1);
    // Past either end the first or the last item stays selected.
    auto at = [&](int p) { return indexOfPosition(std::clamp(p, 0, count - 1)); };
    // Right to left, the arrow to the left goes on along the strip.
    if (isRightToLeft() && (cursorAction == MoveLeft || cursorAction == MoveRight))
        cursorAction = cursorAction == MoveLeft ? MoveRight : MoveLeft;
    switch (cursorAction) {
    case MoveLeft:
    case MoveUp:
    case MovePrevious:
        return at(*position - 1);
    case MoveRight:
    case MoveDown:
    case MoveNext:
        return at(*position + 1);
    case MoveHome:
        return at(0);
    case MoveEnd:
        return at(count - 1);
    case MovePageUp:
        return at(*position - perPage);
    case MovePageDown:
        return at(*position + perPage);
    }
    return current;
}

// Moves to the neighbouring item and leaves it alone selected, even if several were selected
// before.
void GalleryStripe::step(bool forward)
{
    ensurePositions();
    const int count = int(m_positions.size());
    if (count == 0)
        return;
    // From the first selected item in display order, wrapping at the ends.
    std::optional<int> from;
    for (int position = 0; position < count && !from; ++position)
        if (selectionModel()->isRowSelected(m_positions[size_t(position)], {}))
            from = position;
    // Adding count keeps the remainder from going negative. Of five items, forward from 4 gives 10
    // % 5 = 0 and backward from 0 gives 4 % 5 = 4. With nothing selected, forward takes the first
    // item and backward the last.
    const int next = from ? (*from + (forward ? 1 : -1) + count) % count : (forward ? 0 : count - 1);
    const QModelIndex index = indexOfPosition(next);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

// Handles the left and right arrows where the usual cursor movement is not enough, and returns
// true when the key is used up. It may return false after holding the delivery of the selection;
// the hold then lasts until arrowReleased().
bool GalleryStripe::handleViewKey(QKeyEvent& event)
{
    // Drops flags such as the keypad one, which arrow keys carry on macOS and which would defeat
    // the test for no modifiers below.
    const Qt::KeyboardModifiers modifiers
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event.key() != Qt::Key_Left && event.key() != Qt::Key_Right)
        return false;
    if (!(modifiers & (Qt::AltModifier | Qt::MetaModifier))) {
        m_arrowPressed = true;
        holdDelivery(true);
    }
    // Without an item to move from, the backward arrow starts at the last item and the forward one
    // at the first; what is selected stays.
    if (!currentIndex().isValid() && !(modifiers & (Qt::AltModifier | Qt::MetaModifier))) {
        ensurePositions();
        if (m_positions.empty())
            return false;
        // Left is backward in a left-to-right layout and forward in a right-to-left one; for Right
        // it is the reverse.
        const bool backward = (event.key() == Qt::Key_Left) != isRightToLeft();
        const QModelIndex start = indexOfPosition(backward ? int(m_positions.size()) - 1 : 0);
        selectionModel()->setCurrentIndex(start, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        scrollTo(start);
        event.accept();
        return true;
    }
    // An arrow that runs past either end selects the first or the last item alone.
    if (!modifiers && currentIndex().isValid()
        && moveCursor(event.key() == Qt::Key_Left ? MoveLeft : MoveRight, modifiers) == currentIndex()) {
        // moveCursor() stops at the ends, so getting the current index back means there is nowhere
        // further to go. A selection of several items then shrinks to the current one. With Shift
        // held this is skipped, so an extended selection survives.
        selectionModel()->select(
            currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        event.accept();
        return true;
    }
    return false;
}

// Has an effect only on a FileRowSelectionModel; with another kind of selection model nothing is
// held.
void GalleryStripe::holdDelivery(bool held)
{
    if (auto* selection = qobject_cast<FileRowSelectionModel*>(selectionModel()))
        selection->setDeliveryHeld(held);
}

void GalleryStripe::arrowReleased()
{
    // Cleared before the delivery, so a focus change that the delivery sets off does not run it a
    // second time.
    m_arrowPressed = false;
    if (auto* selection = qobject_cast<FileRowSelectionModel*>(selectionModel()))
        selection->releaseHeldDelivery();
}

void GalleryStripe::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as releases and presses marked as repeats: only the real release counts.
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && !event->isAutoRepeat()
        && m_arrowPressed)
        arrowReleased();
    QAbstractItemView::keyReleaseEvent(event);
}

void GalleryStripe::focusOutEvent(QFocusEvent* event)
{
    // A key released elsewhere never comes back here: the selection is delivered all the same.
    if (m_arrowPressed)
        arrowReleased();
    QAbstractItemView::focusOutEvent(event);
}

// Describes the items by position, not by row. The count is taken now, while the functions read
// m_positions when called, so the result holds only as long as the rows stay as they are. The
// functions also capture this strip and must not outlive it.
TypeSelectController::Items GalleryStripe::typeSelectItems()
{
    ensurePositions();
    TypeSelectController::Items items;
    items.count = int(m_positions.size());
    items.focused = currentIndex().isValid() ? positionOfRow(currentIndex().row()) : std::nullopt;
    items.name = [this](int position) {
        const FileItemPtr item = m_rows->itemAtRow(m_positions[size_t(position)]);
        return item ? item->fileName : QString();
    };
    items.select = [this](int position) {
        const QModelIndex index = indexOfPosition(position);
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    };
    return items;
}

bool GalleryStripe::viewportEvent(QEvent* event)
{
    // The wheel turned up or down scrolls sideways: a notch (120) moves about a third of an item.
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // Pixel deltas are preferred where the device gives them, and the sideways part goes
        // before the vertical one.
        const int along = pixels.isNull() ? (angle.x() != 0 ? angle.x() : angle.y())
                                          : (pixels.x() != 0 ? pixels.x() : pixels.y());
        if (along != 0) {
            // For items 120 wide, one notch upwards gives -120 * 40 / 120 = -40, that is 40 pixels
            // towards the start. Pixel deltas are used one to one.
            const double move = pixels.isNull() ? -along * (itemSize().width() / 3) / 120.0 : -double(along);
            m_wheelRemainder += move;
            // The scroll bar takes whole pixels, so the fraction is kept for the next event: a
            // move of 13.4 scrolls 13 and leaves 0.4. Without it, the small steps of a fine wheel
            // would be lost. Rounding towards zero makes this work in both directions.
            const int whole = int(m_wheelRemainder);
            m_wheelRemainder -= whole;
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() + whole);
            // Accepted even when the strip is already at its end, so the wheel does not go on to
            // scroll a parent.
            event->accept();
            return true;
        }
    }
    return QAbstractItemView::viewportEvent(event);
}

// --- thumbnails ---------------------------------------------------------------------------------------

bool GalleryStripe::wantsThumbnail(const FileItem& item) const
{
    // Refused before any claim is made, so a repaint after the file's state has changed can ask
    // again.
    if (item.cloudState == CloudState::NotDownloaded || item.cloudState == CloudState::Downloading)
        return false;
    if (!m_states || m_states->applied.isRemote || !m_states->applied.showThumbnails)
        return false;
    if (item.isDirectory)
        return Preferences::shared().folderThumbnails() == 2 || Preferences::shared().folderThumbnails() == 3;
    return !item.isApp && !item.isSymlink && !item.isAlias;
}

// Returns the picture the item holds, or null after starting its load if none was started yet. The
// pointer leads into the item and is good only until that picture is replaced or cleared, as
// evictThumbnails() does.
const QImage* GalleryStripe::thumbnailFor(const FileItemPtr& item, int row)
{
    if (item->thumbnail(96))
        return &*item->thumbnail(96);
    if (!wantsThumbnail(*item))
        return nullptr;
    bool claimed = false;
    {
        // Test and insertion share one lock, so two requests cannot both claim the same slot. The
        // lock is let go before the load starts.
        const std::lock_guard guard(thumbnailClaimLock());
        if (!item->thumbnailsClaimed.contains(slot)) {
            item->thumbnailsClaimed.insert(slot);
            claimed = true;
        }
    }
    // A repaint of the same item starts nothing more.
    if (claimed) {
        item->dropThumbnail(slot);
        loadThumbnail(item, row);
    }
    return nullptr;
}

namespace {

// Runs one attempt as a chain: wait for a permit, check on the main queue that the item is still
// wanted, then generate on a background queue. The item is held weakly while it waits, so the
// queue does not keep discarded items alive. After the wait, each path signals the semaphore
// exactly once; a path that did not would lose the permit for good. The semaphore is captured by
// reference and must outlive the chain.
void generateStripThumbnail(const std::weak_ptr<FileItem>& weak, const QPointer<GalleryStripe>& strip,
    AsyncSemaphore& semaphore, int attempt, int row)
{
    // A waiting item holds no thread; the newest request is served first.
    semaphore.wait(0, DispatchQueue::global(), [weak, strip, &semaphore, attempt, row] {
        // The strip and its rows belong to the main thread, so the check has to be made there.
        DispatchQueue::main().async([weak, strip, &semaphore, attempt, row] {
            const FileItemPtr item = weak.lock();
            // An item that left the strip, or went far from where it was painted, while it waited costs
            // no generation and gives its claim back.
            if (!item || !strip || !strip->rows()->rowForItemAround(*item, row)) {
                semaphore.signal();
                if (item) {
                    const std::lock_guard guard(thumbnailClaimLock());
                    // Without this the slot would stay claimed, and thumbnailFor() would start no
                    // load when the item is painted again.
                    item->thumbnailsClaimed.remove(GalleryStripe::slot);
                }
                return;
            }
            DispatchQueue::global().async([item, strip, &semaphore, attempt, row] {
                const bool retry = item->loadThumbnail(GalleryStripe::slot, true, true, true, attempt);
                // Given back before a retry queues for a permit again. If the retry waited while
                // this one was held, a semaphore with a single permit would never serve it.
                semaphore.signal();
                if (retry) {
                    generateStripThumbnail(item, strip, semaphore, attempt + 1, row);
                    return;
                }
                DispatchQueue::main().async([item, strip] {
                    if (strip && item->thumbnail(96))
                        QMetaObject::invokeMethod(strip, [strip, item] { strip->update(); });
                });
            });
        });
    });
}

} // namespace

// Tries the stored picture first and falls back to generating one. Which semaphore applies is
// settled here, before the work leaves this thread. If the item is gone when the background block
// runs, its claim went with it and nothing needs undoing.
void GalleryStripe::loadThumbnail(const FileItemPtr& item, int row)
{
    const std::weak_ptr<FileItem> weak = item;
    const QPointer<GalleryStripe> self(this);
    AsyncSemaphore* semaphore
        = isLargeForStripThumbnail(*item) ? &fileViewSerialSemaphore() : &fileViewWorkSemaphore();
    DispatchQueue::global().async([weak, self, semaphore, row] {
        const FileItemPtr item = weak.lock();
        if (!item)
            return;
        // A stored picture is used before any permit is taken.
        if (item->loadCachedThumbnail(slot, true)) {
            DispatchQueue::main().async([item, self, row] {
                if (self && item->thumbnail(96))
                    self->showThumbnail(item, row);
            });
            return;
        }
        generateStripThumbnail(weak, self, *semaphore, 0, row);
    });
}

// Runs on the main queue. The row may have shifted since the load began, so requestedAt is only
// the place around which the item is looked for.
void GalleryStripe::showThumbnail(const FileItemPtr& item, int requestedAt)
{
    // Far from where it was painted it is off the screen, and paints its picture when it comes back.
    const std::optional<int> row = m_rows->rowForItemAround(*item, requestedAt);
    if (!row)
        return;
    // The list may have been read again meanwhile: the record now shown takes the picture.
    const FileItemPtr shown = m_rows->itemAtRow(*row);
    // A record that already has a picture keeps it.
    if (shown && shown != item && !shown->thumbnail(96))
        *shown->editThumbnail(96) = item->thumbnail(96);
    viewport()->update(visualRect(m_rows->index(*row, 0)));
}

void GalleryStripe::evictThumbnails()
{
    ensurePositions();
    const double left = horizontalOffset();
    // Three viewport widths are kept on either side. With a viewport 800 wide scrolled to 5000,
    // items touching 2600 to 8200 keep their pictures, so short scrolls back and forth load
    // nothing again.
    const double margin = 3.0 * std::max(viewport()->width(), 1);
    const auto [first, last] = positionsIn(left - margin, left + viewport()->width() + margin);
    const int count = int(m_positions.size());
    for (int position = 0; position < count; ++position) {
        if (position >= first && position < last)
            continue;
        const FileItemPtr item = m_rows->itemAtRow(m_positions[size_t(position)]);
        // Only pictures the on-disk store holds are released: they come back cheaply.
        if (!item || !item->thumbnail(96) || !item->thumbnailKey(slot, true))
            continue;
        item->clearThumbnail(96);
        const std::lock_guard guard(thumbnailClaimLock());
        // The claim goes along with the picture; if it stayed, thumbnailFor() would take the load
        // as already started and the item would remain without one.
        item->thumbnailsClaimed.remove(slot);
    }
}

// --- commands -----------------------------------------------------------------------------------------

void GalleryStripe::setWindowHost(FileView* table)
{
    m_windowHostWidget = table ? table->fileViewWidget() : nullptr;
}

QList<ItemRange> GalleryStripe::selectedRowRanges() const
{
    // Display order, never the order the selection was made in; rows past the end give nothing.
    QList<ItemRange> ranges;
    if (selectionModel())
        for (const QModelIndex& index : selectionModel()->selectedRows())
            ranges.append({index.row(), 1});
    return mergedRanges(std::move(ranges));
}

// An existing selection is left as it is, and an empty strip changes nothing.
void GalleryStripe::selectFirstItem()
{
    if (!selectedItems().isEmpty())
        return;
    const QModelIndex index = indexOfPosition(0);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

bool GalleryStripe::beginRename(std::optional<int> row)
{
    // Ends in the edit() of this class, so a rename started by a command passes the same
    // mayRenameInPlace() test as a click, with no event to place it.
    return editRow(rowToRename(row, RenameChoice::selectionFirst), 0,
        [this](const QModelIndex& index) { return edit(index, AllEditTriggers, nullptr); });
}

// Uses the same label rectangle as edit(), so a slow click is taken up only where edit() would
// look for the name.
bool GalleryStripe::slowClickRenamesAt(const QPoint& viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    return index.isValid()
        && GalleryDelegate::labelRect(QRectF(visualRect(index)), GalleryDelegate::stripFontSize())
               .contains(viewportPoint);
}

bool GalleryStripe::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid())
        return QAbstractItemView::edit(index, trigger, event);
    // A click renames only on the name under the thumbnail.
    if (!MyTextField::mayRenameInPlace(m_states, m_rows->itemAtRow(index.row()), event,
            GalleryDelegate::labelRect(QRectF(visualRect(index)), GalleryDelegate::stripFontSize())))
        return false;
    // The name field exists only once the base class has opened the editor, so indexWidget() can
    // be asked for it only after this succeeds.
    if (!QAbstractItemView::edit(index, trigger, event))
        return false;
    // The stem is what a rename usually changes.
    if (auto* field = qobject_cast<MyTextField*>(indexWidget(index)); field && field->isEditingStarted())
        field->preselect();
    return true;
}

void GalleryStripe::startDrag(Qt::DropActions supportedActions)
{
    // Replaces the drag of the base class, which is not called.
    inputController->startDrag(supportedActions);
}

// --- drops --------------------------------------------------------------------------------------------

void GalleryStripe::showDropTarget(const FileDropPlan& plan)
{
    // The item a drop would go into is drawn as the target.
    const std::optional<int> row = plan.isOnItem() ? m_rows->rowForItem(*plan.item) : std::nullopt;
    // Drag moves come in quick succession, so the strip is repainted only when the target changes.
    // A plan that is not on an item stores no row, which removes the highlight that paintEvent()
    // draws from m_dropRow.
    if (std::exchange(m_dropRow, row) != row)
        viewport()->update();
}

void GalleryStripe::dragMovedTo(const QPoint& viewportPoint)
{
    // Near either end the strip scrolls on.
    const int x = viewportPoint.x();
    // The bar limits each value to its range, so the steps below need no check at the ends.
    QScrollBar* bar = horizontalScrollBar();
    if (x < 24)
        bar->setValue(bar->value() - 12);
    else if (x > viewport()->width() - 24)
        bar->setValue(bar->value() + 12);
}
