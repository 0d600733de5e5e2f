/*
 * Paints the sidebar's tree and turns keys and clicks into commands, jumps between sections and
 * changes of focus. Which rows are open is kept as a list of node keys: the tree's expanded and
 * collapsed signals update it, and with shared tree state the list is passed on to the other
 * outlines of the same window, which reload to match. `m_isSyncingExpandedIds` keeps that exchange
 * from coming back to its sender. Opening a folder by keyboard is put off until the selection has
 * rested, for which the press and release handlers share `arrowPressed`.
 */
#include "views/sidebar/MyOutlineView.h"

#include "model/dirs/DirTree.h"
#include "model/operations/TrashState.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/StableHash.h"
#include "platform/NotificationCenter.h"
#include "views/menus/CommandRouter.h"
#include "views/sidebar/TreeViewController.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

MyOutlineView::MyOutlineView(QWidget* parent)
    : QTreeView(parent)
{
    // The Trash's menu asks whether there is anything to empty: the first look starts now.
    TrashState::shared();
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setExpandsOnDoubleClick(true);
    setRootIsDecorated(true);
    setUniformRowHeights(false);
    setAnimated(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    // Tab reaches keyPressEvent, which sends the focus to the file view.
    setTabKeyNavigation(true);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(
        Preferences::shared().showTreeHScroll() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The step grows with the font: size 13 gives 12 + 6.5, cut to 18 pixels.
    setIndentation(int(12 + Preferences::shared().fontSize() * 0.5));
    header()->setStretchLastSection(true);
    // The rows draw their own selection; the stock highlight would cover it.
    QPalette clear = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        clear.setColor(group, QPalette::Highlight, Qt::transparent);
        clear.setColor(group, QPalette::HighlightedText, clear.color(group, QPalette::Text));
    }
    // The transparent base and the viewport without a fill let whatever lies behind the tree show
    // through.
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
    connect(this, &QTreeView::expanded, this, &MyOutlineView::onExpanded);
    connect(this, &QTreeView::collapsed, this, &MyOutlineView::onCollapsed);
}

MyOutlineView::~MyOutlineView() = default;

TreeViewDataSource* MyOutlineView::dataSource() const
{
    return qobject_cast<TreeViewDataSource*>(model());
}

// Gives null while no `TreeViewDataSource` is set as the model, so callers test the result before
// using it.
DirItemPtr MyOutlineView::nodeAt(const QModelIndex& index) const
{
    const TreeViewDataSource* source = dataSource();
    return source ? source->node(index) : nullptr;
}

void MyOutlineView::setIsShowingMenu(bool value)
{
    const bool changed = value != m_isShowingMenu;
    m_isShowingMenu = value;
    if (changed && affectedItem && dataSource()) {
        const QModelIndex index = dataSource()->indexOf(affectedItem);
        // `visualRect` covers only the item's cell, which starts after the indentation. The area
        // is widened by 32 levels to the left and by the view's width to the right, so the frame
        // `drawRow` paints across the row is redrawn or removed whole.
        if (index.isValid())
            viewport()->update(visualRect(index).adjusted(-indentation() * 32, 0, width(), 0));
    }
}

// Sets the list and the set together so that they hold the same keys, and tells no other outline.
// Code that must not reach the peers uses this instead of `setExpandedItemIds`.
void MyOutlineView::store(const QStringList& keys)
{
    m_expandedItemIds = keys;
    m_expandedSet = QSet<QString>(keys.begin(), keys.end());
}

// Stores the keys and, with shared tree state, makes each other outline in this window store and
// show them too. While an exchange is running the call ends after the storing.
void MyOutlineView::setExpandedItemIds(const QStringList& keys)
{
    store(keys);
    if (!Preferences::shared().shareTreeState() || m_isSyncingExpandedIds)
        return;
    // The peers are collected first because all their flags must be up before the first one
    // changes. Otherwise a peer expanding a row in its reload could send its list to the rest,
    // this outline included.
    std::vector<MyOutlineView*> peers;
    for (const auto& view : DirTree::shared().pruneOutlineViews()) {
        auto* other = dynamic_cast<TreeViewController*>(view.get());
        if (other && other->outlineView() != this && other->outlineView()->window() == window())
            peers.push_back(other->outlineView());
    }
    m_isSyncingExpandedIds = true;
    for (MyOutlineView* peer : peers)
        peer->m_isSyncingExpandedIds = true;
    for (MyOutlineView* peer : peers) {
        peer->setExpandedItemIds(keys);
        peer->reloadPreservingExpansion();
    }
    for (MyOutlineView* peer : peers)
        peer->m_isSyncingExpandedIds = false;
    m_isSyncingExpandedIds = false;
}

// Gives an outline that has no expanded keys yet the list of the first peer in the window that has
// some. The rows themselves open only when `reloadPreservingExpansion` runs afterwards.
void MyOutlineView::inheritExpandedItemIds()
{
    if (!Preferences::shared().shareTreeState() || !m_expandedItemIds.isEmpty())
        return;
    for (const auto& view : DirTree::shared().pruneOutlineViews()) {
        auto* other = dynamic_cast<TreeViewController*>(view.get());
        if (other && other->outlineView() != this && other->outlineView()->window() == window()
            && !other->outlineView()->expandedItemIds().isEmpty()) {
            store(other->outlineView()->expandedItemIds());
            return;
        }
    }
}

// Makes the rows that are open match `m_expandedItemIds`: first it closes those not in the list,
// then it opens those that are. The list is the same afterwards as before.
void MyOutlineView::reloadPreservingExpansion()
{
    TreeViewDataSource* source = dataSource();
    if (!source)
        return;
    source->isDraggingFavorite = false;
    const QSet<QString> wanted(m_expandedItemIds.begin(), m_expandedItemIds.end());
    // Collapse what is expanded but not wanted, walking only the reported rows.
    std::vector<QModelIndex> toCollapse;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        if (!source->hasReportedChildren(parent))
            return;
        const int rows = source->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = source->index(row, 0, parent);
            if (!isExpanded(index))
                continue;
            // An unwanted row is not searched further, since closing it hides everything below it.
            // The rows are gathered first and closed later, so no collapse handler runs in the
            // middle of the walk.
            if (!wanted.contains(source->node(index)->key()))
                toCollapse.push_back(index);
            else
                walk(index);
        }
    };
    walk({});
    // Closing a row runs `onCollapsed`, which also drops the keys below it. With only "a/b" wanted
    // and "a" open, closing "a" would take "a/b" out of the list, so the copy is put back after
    // the loop.
    const QStringList keep = m_expandedItemIds;
    for (const QModelIndex& index : toCollapse)
        collapse(index);
    store(keep);
    for (const QString& key : keep) {
        const DirItemPtr node = findDirItem(DirTree::shared().allData, stableUUIDForString(key));
        // A key whose node is not in the tree at present is passed over but stays in the list, so
        // a later reload can still open it.
        if (!node)
            continue;
        const QModelIndex index = source->indexOf(node);
        if (index.isValid() && !isExpanded(index))
            expand(index);
    }
    // Handlers run by `expand` may have altered the list, so it is put back once more.
    store(keep);
    clampScrollPosition();
}

void MyOutlineView::clampScrollPosition()
{
    // Callers may still be in the middle of a collapse or a reload, when the scroll bar's range
    // need not be final, so the check waits for the next turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = verticalScrollBar();
        if (bar->value() > bar->maximum())
            bar->setValue(bar->maximum());
    });
}

void MyOutlineView::onExpanded(const QModelIndex& index)
{
    const DirItemPtr node = nodeAt(index);
    if (!node)
        return;
    // The key is already listed when the row is opened from a reload; then the list is left alone
    // and only the signal goes out.
    if (!m_expandedItemIds.contains(node->key())) {
        QStringList keys = m_expandedItemIds;
        keys << node->key();
        setExpandedItemIds(keys);
    }
    emit nodeExpanded(node);
}

void MyOutlineView::onCollapsed(const QModelIndex& index)
{
    const DirItemPtr node = nodeAt(index);
    if (!node)
        return;
    const QString key = node->key();
    // The slash limits the match to real descendants: closing "a" removes "a" and "a/b" but keeps
    // "ab".
    const QString below = key + QLatin1Char('/');
    QStringList kept;
    for (const QString& entry : m_expandedItemIds) {
        if (entry != key && !entry.startsWith(below))
            kept << entry;
    }
    if (kept != m_expandedItemIds)
        setExpandedItemIds(kept);
    clampScrollPosition();
    emit nodeCollapsed(node);
}

QColor MyOutlineView::themeColor() const
{
    // The upper bound is the last index read, so the palette needs at least 18 entries. A stored
    // index of 40 is taken as 17.
    const qint64 index = std::clamp<qint64>(Preferences::shared().themeColorIndex(), 0, 17);
    QColor color = paletteColors()[size_t(index)].current();
    // An entry without a visible colour falls back to the application's highlight colour.
    if (!color.isValid() || color.alpha() == 0)
        color = QPalette().color(QPalette::Active, QPalette::Highlight);
    return color;
}

// Paints the selection, the drop target, the menu's frame and the indent guides first and leaves
// the row's content to the base class, which draws over them.
void MyOutlineView::drawRow(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const DirItemPtr node = nodeAt(index);
    const double F = Preferences::shared().fontSize();
    const double G = Preferences::shared().treeGap();
    const QRect bounds = option.rect;
    const double height = bounds.height();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool laterSection = !index.parent().isValid() && index.row() != 0;
    // The inset keeps the band from filling a row that is taller than its font needs. With height
    // 40, font 13 and gap 2 it is (40 - 36) / 2 - 1 = 1 pixel at top and bottom; it never goes
    // below zero.
    const double e = std::max(0.0, (height - (F + 23)) * 0.5 - G * 0.5);
    QRectF band = QRectF(bounds).adjusted(6, e, -6, -e);
    if (laterSection)
        band.translate(0, e > 0 ? 0 : 3);
    if (selectionModel() && selectionModel()->isSelected(index)) {
        QColor color = themeColor();
        QPainterPath shape;
        shape.addRoundedRect(band, 6, 6);
        if (hasFocus()) {
            color.setAlphaF(0.75);
            painter->fillPath(shape, color);
        } else {
            color.setAlphaF(0.5);
            painter->fillPath(shape, color);
            // The clip cuts off the outer half of the 2-pixel outline, so the band without focus
            // is no larger than the one with it.
            painter->setClipPath(shape);
            painter->setPen(QPen(color, 2));
            painter->drawPath(shape);
        }
    }
    if (m_dropTarget.isValid() && QModelIndex(m_dropTarget) == index) {
        QColor fill = palette().color(QPalette::Active, QPalette::Button);
        fill.setAlphaF(0.4);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(bounds).adjusted(5, e, -5, -e), 6, 6);
        painter->fillPath(shape, fill);
        QColor border = themeColor();
        border.setAlphaF(0.6);
        painter->setPen(QPen(border, 1.5));
        painter->drawPath(shape);
    }
    if (m_isShowingMenu && node && affectedItem && node->chainId() == affectedItem->chainId()) {
        QColor border = themeColor();
        border.setAlphaF(0.5);
        // A selected row without focus has left its clip set, which would cut into this frame.
        painter->setClipping(false);
        painter->setPen(QPen(border, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(band.adjusted(0, 1, 0, -1), 5, 5);
    }
    if (Preferences::shared().showIndentGuides() && node) {
        // Counts the row's ancestors, one guide for each; a top-level row has none.
        int level = 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++level;
        QColor guide = palette().color(QPalette::PlaceholderText);
        guide.setAlphaF(0.45);
        painter->setPen(QPen(guide, 1));
        const double a = 5 - F / 3;
        for (int l = 1; l <= level; ++l) {
            const double x = isRightToLeft() ? bounds.right() - a - indentation() * l
                                             : bounds.left() + a + indentation() * l;
            painter->drawLine(QPointF(x, bounds.top()), QPointF(x, bounds.bottom()));
        }
    }
    // Pen, brush and clip are put back before the base class draws with the same painter.
    painter->restore();
    QTreeView::drawRow(painter, option, index);
}

// Takes the place of the style's own branch drawing, so a row without children gets no mark at
// all.
void MyOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const DirItemPtr node = nodeAt(index);
    if (!node || !model()->hasChildren(index))
        return;
    const double F = Preferences::shared().fontSize();
    const double s = F + 13;
    const QRect area = isRightToLeft()
        ? QRect(rect.right() - indentation() + 1, rect.top(), indentation(), rect.height())
        : QRect(rect.right() - indentation() + 1, rect.top(), indentation(), rect.height());
    const int shift = !index.parent().isValid() && index.row() != 0 ? 3 : 0;
    const QPointF centre(area.center().x() + 1, area.center().y() + shift + 1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::Active, QPalette::PlaceholderText);
    // Tested before the chevron is built, because a row still being looked into must not promise
    // that it can be opened.
    if (node->expandabilityPending) {
        // Whether it has children is still being found out: a dimmed bullet.
        color.setAlphaF(0.5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(centre, s * 0.12, s * 0.12);
        painter->restore();
        return;
    }
    // Dimmed while its first listing runs; a row listed before keeps its look while a change has it
    // listed again, or a folder changing often would blink.
    if (node->isPopulating() && !node->children)
        color.setAlphaF(0.35);
    // With font 12, `s` is 25 and `half` is 4.9, so an open chevron is 9.8 wide and 4.9 high, and
    // a closed one has these sizes exchanged.
    const double half = s * 0.7 * 0.28;
    QPainterPath chevron;
    if (isExpanded(index)) {
        chevron.moveTo(centre.x() - half, centre.y() - half / 2);
        chevron.lineTo(centre.x(), centre.y() + half / 2);
        chevron.lineTo(centre.x() + half, centre.y() - half / 2);
    } else {
        // Turns the tip of the closed chevron to the left in right-to-left layouts.
        const double dir = isRightToLeft() ? -1 : 1;
        chevron.moveTo(centre.x() - dir * half / 2, centre.y() - half);
        chevron.lineTo(centre.x() + dir * half / 2, centre.y());
        chevron.lineTo(centre.x() - dir * half / 2, centre.y() + half);
    }
    painter->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(chevron);
    painter->restore();
}

namespace {

// Of the modifiers only Shift, Ctrl (Command), Alt (Option) and Meta (Control) count.
Qt::KeyboardModifiers countedModifiers(const QKeyEvent* event)
{
    // Dropping the keypad modifier matters on macOS, where arrow keys carry it: without the mask,
    // Command+Right would not equal `ControlModifier` alone.
    return event->modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

// Handles the sidebar's own keys and returns for each; what is left goes to the tree view, which
// moves the selection. The order counts, as a key taken by an earlier test does not reach the
// later ones.
void MyOutlineView::keyPressEvent(QKeyEvent* event)
{
    // The item view would copy the row's name as text: Copy, Cut and Paste act on the folder itself.
    for (const auto& [standard, command] : {std::pair {QKeySequence::Copy, Command::copy},
             std::pair {QKeySequence::Cut, Command::cut}, std::pair {QKeySequence::Paste, Command::paste}}) {
        if (event->matches(standard)) {
            CommandRouter::sendAction(command, {}, this);
            event->accept();
            return;
        }
    }
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = countedModifiers(event);
    // The shelf shortcut follows the reading direction: Right normally, Left in right-to-left
    // layouts.
    const int shelfKey = isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
    if (key == shelfKey && modifiers == Qt::ControlModifier) {
        shelveSelection();
        return;
    }
    // Stays set until the key is really let go, so no folder is opened while the selection runs
    // along under a held arrow key.
    if (isArrowKey(key))
        arrowPressed = true;
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        // The window's next part (the path bar, else the files); the item view's own Tab handling
        // would move between rows.
        QAbstractScrollArea::focusNextPrevChild(true);
        return;
    }
    // Qt usually reports Shift+Tab as `Key_Backtab`; the second test covers a plain Tab key with
    // Shift.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && modifiers == Qt::ShiftModifier)) {
        QAbstractScrollArea::focusNextPrevChild(false);
        return;
    }
    // With any other value of `retKey` the key goes on to the tree view.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Preferences::shared().retKey() == 1) {
        focusFileView();
        return;
    }
    // The key is used up even when the row has no children, so the item view does not act on it as
    // well.
    if (key == Qt::Key_Space && modifiers == Qt::NoModifier) {
        const QModelIndex index = selectedRow();
        if (index.isValid() && model()->hasChildren(index))
            setExpanded(index, !isExpanded(index));
        return;
    }
    if (modifiers == Qt::AltModifier && key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Subtracting `Key_0` turns the key into its digit: Alt+3 gives 3.
        toggleSectionByNumber(key - Qt::Key_0);
        return;
    }
    if (modifiers == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        jumpToSection(key == Qt::Key_Up);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void MyOutlineView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key sends releases marked as auto-repeat while it is still down; they must not clear
    // the flag.
    if (isArrowKey(event->key()) && !event->isAutoRepeat())
        arrowPressed = false;
    QTreeView::keyReleaseEvent(event);
    if (event->isAutoRepeat())
        return;
    // The folder opens once the selection has rested: only when the same row is still selected.
    const QPersistentModelIndex rested(selectedRow());
    // Each release starts its own timer. If Down is released twice within 100 ms, the first timer
    // finds another row selected and does nothing, and the second announces the row. The
    // persistent index still points to the same row if others are inserted or removed meanwhile.
    QTimer::singleShot(250, this, [this, rested] {
        if (!arrowPressed && controller && rested.isValid() && selectedRow() == rested)
            controller->announceSelection();
    });
}

QModelIndex MyOutlineView::selectedRow() const
{
    if (!selectionModel())
        return {};
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Single selection mode allows one row at most; an invalid index means that nothing is
    // selected.
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// Counts only category rows, from 1. If the top level holds a category, a plain row and another
// category, 2 toggles the third row. A number beyond the last category does nothing.
void MyOutlineView::toggleSectionByNumber(int n)
{
    if (!model() || n < 1)
        return;
    int count = 0;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, 0);
        const DirItemPtr node = nodeAt(index);
        if (!node || !node->isCategory)
            continue;
        if (++count == n) {
            setExpanded(index, !isExpanded(index));
            return;
        }
    }
}

// Selects the nearest selectable row of the next or previous top-level entry. At the end of the
// tree it does not wrap round, and the selection stays.
void MyOutlineView::jumpToSection(bool up)
{
    if (!model())
        return;
    const auto selectable
        = [this](const QModelIndex& index) { return bool(model()->flags(index) & Qt::ItemIsSelectable); };
    const auto selectAlone = [this](const QModelIndex& index) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    };
    const int rows = model()->rowCount();
    // The top-level row at or above the selected one.
    int start = up ? rows : -1;
    QModelIndex selected = selectedRow();
    if (selected.isValid()) {
        while (selected.parent().isValid())
            selected = selected.parent();
        start = selected.row();
    }
    const int step = up ? -1 : 1;
    // The entry that holds the selection is itself not looked at: from a child in section 2, going
    // up leads to section 1, not to the start of section 2.
    for (int row = start + step; row >= 0 && row < rows; row += step) {
        const QModelIndex index = model()->index(row, 0);
        if (!nodeAt(index))
            continue;
        if (selectable(index)) {
            selectAlone(index);
            return;
        }
        // A section header: its first (or last) child that can be selected.
        const int children = model()->rowCount(index);
        // A header whose children cannot be selected, or that has none, is passed over and the
        // search goes on to the next entry.
        for (int i = 0; i < children; ++i) {
            const QModelIndex child = model()->index(up ? children - 1 - i : i, 0, index);
            if (!selectable(child))
                continue;
            // Opened before the child is selected, so that `scrollTo` has a visible row to go to.
            expand(index);
            selectAlone(child);
            return;
        }
    }
}

void MyOutlineView::shelveSelection()
{
    const DirItemPtr node = nodeAt(selectedRow());
    // Section headers, search rows and nodes marked as non-enumerable are not put on the shelf.
    if (node && !node->isCategory && !node->isNonEnumerable && !node->isSearchNode) {
        const QUrl url = node->destinationUrl.scheme() == QLatin1String("idevice") ? node->destinationUrl
                                                                                   : node->originalUrl;
        emit shelfAddRequested(url);
    }
    // Done whether or not an item was added, so the shortcut also serves to turn the shelf on.
    if (!Preferences::shared().shelfEnabled())
        Preferences::shared().setShelfEnabled(true);
}

void MyOutlineView::focusFileView()
{
    // The window that holds this sidebar knows its file view; without one the next widget takes it.
    if (isSignalConnected(QMetaMethod::fromSignal(&MyOutlineView::fileViewFocusRequested)))
        emit fileViewFocusRequested();
    else
        QAbstractScrollArea::focusNextPrevChild(true);
}

void MyOutlineView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    isEditing = false;
    // `drawRow` paints the selected row differently with and without focus, so the rows are
    // redrawn here and in `focusOutEvent`.
    viewport()->update();
}

void MyOutlineView::mousePressEvent(QMouseEvent* event)
{
    // A right click only opens the row's menu: it neither selects the row nor opens its folder.
    if (event->button() == Qt::RightButton) {
        // Accepting the event keeps it from being passed on to the parent widget.
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
    // A click in the sidebar ends a search the window runs.
    QTimer::singleShot(0, this,
        [] { NotificationCenter::defaultCenter().post(QStringLiteral("arvenzo-request-search-reset")); });
}

void MyOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the base class handles the release, which ends the drag and resets the state.
    const bool dragging = state() == DraggingState;
    QTreeView::mouseReleaseEvent(event);
    if (dragging || event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier || isEditing)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const DirItemPtr node = index.isValid() ? nodeAt(index) : nullptr;
    // Only a row that was chosen: not a section header, nor the space beside the rows.
    if (!node || node->isCategory || index != selectedRow())
        return;
    // Waits until the click has been dealt with before the focus moves. Unlike `focusFileView`
    // there is no fallback: if nothing listens, the focus stays in the sidebar.
    QTimer::singleShot(0, this, [this] {
        if (isSignalConnected(QMetaMethod::fromSignal(&MyOutlineView::fileViewFocusRequested)))
            emit fileViewFocusRequested();
    });
}

void MyOutlineView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Cleared however the editing ended, as `mouseReleaseEvent` ignores clicks while it is set.
    isEditing = false;
    QTreeView::closeEditor(editor, hint);
}

void MyOutlineView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}
