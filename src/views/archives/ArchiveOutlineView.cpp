/*
 * Presents the archive's entries as a tree whose row decoration comes from a short-lived
 * ArchiveTableRowView, while QTreeView draws only the cells on top. The transparent highlight set
 * in the constructor and the paint order in drawRow depend on each other. Column layout travels
 * both ways between the header and the States object, with m_loadingSettings stopping a restore
 * from being saved halfway. Delete is taken in eventFilter before the other keys reach
 * keyPressEvent, and a released arrow key publishes the selection after a short rest. The target
 * border is a sibling widget that this view places, resizes and deletes.
 */
#include "views/archives/ArchiveOutlineView.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/archives/ArchiveDataSource.h"
#include "views/archives/ArchiveTableRowView.h"
#include "views/common/TargetBorderView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <map>

namespace {

constexpr int minimumColumnWidth = 40;

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

Qt::KeyboardModifiers modifierKeys(const QKeyEvent* event)
{
    // Qt also reports a keypad bit among the modifiers. Masking it out lets Enter on the number
    // pad count as a key without modifiers in keyPressEvent.
    return event->modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

ArchiveOutlineView::ArchiveOutlineView(States* global, QWidget* parent)
    : QTreeView(parent)
    , m_global(global)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // F2 and a slow second click on a selected name rename the entry, as in the folder views.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The rows draw their selection; a focus frame over them would only repeat it.
    setAllColumnsShowFocus(false);
    // The stripes in ArchiveTableRowView::drawBackground divide a row's position by its own
    // height, which gives the row number only while all rows are equally high.
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    // Qt indents by whole pixels.
    setIndentation(15);
    setExpandsOnDoubleClick(false);
    setTabKeyNavigation(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Per-pixel scrolling makes the scroll bar's value a distance in pixels. The stripe
    // calculation adds that value to a row's top, so scrolling by item would break it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setAlternatingRowColors(Preferences::shared().alternatingTableBackground());
    // The rows draw their own selection in the theme colour (drawRow); the style's highlight and
    // stripes would paint over it cell by cell.
    QPalette colors = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colors.setColor(group, QPalette::Highlight, Qt::transparent);
        colors.setColor(group, QPalette::AlternateBase, Qt::transparent);
        // Cells of a selected row may still be drawn with the highlighted text colour, so it is
        // made equal to the normal one.
        colors.setColor(group, QPalette::HighlightedText, colors.color(group, QPalette::Text));
    }
    setPalette(colors);
    // Filtering its own events lets the view see Delete before its normal event handling does.
    installEventFilter(this);
}

ArchiveOutlineView::~ArchiveOutlineView()
{
    // The overlay is a child of the parent widget, so it would outlive this view if it were not
    // deleted here. If the parent has already deleted it, the QPointer is null and nothing
    // happens.
    delete m_borderOverlay;
}

States* ArchiveOutlineView::global() const
{
    return m_global;
}

TargetBorderView* ArchiveOutlineView::borderOverlay() const
{
    return m_borderOverlay;
}

ArchiveDataSource* ArchiveOutlineView::dataSource() const
{
    // Null when no model is set or the model is of another type; callers have to check.
    return qobject_cast<ArchiveDataSource*>(model());
}

MutableArchiveItemPtr ArchiveOutlineView::itemAt(const QModelIndex& index) const
{
    const ArchiveDataSource* source = dataSource();
    return source ? source->itemAt(index) : nullptr;
}

QList<MutableArchiveItemPtr> ArchiveOutlineView::selectedArchiveItems() const
{
    QList<MutableArchiveItemPtr> items;
    if (!selectionModel())
        return items;
    QModelIndexList rows = selectionModel()->selectedRows();
    // In the order the rows are drawn.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    for (const QModelIndex& index : std::as_const(rows)) {
        if (MutableArchiveItemPtr item = itemAt(index))
            items.append(item);
    }
    return items;
}

void ArchiveOutlineView::setShowingMenu(bool showing)
{
    if (std::exchange(m_showingMenu, showing) != showing)
        viewport()->update();
}

void ArchiveOutlineView::setTarget(bool target)
{
    if (std::exchange(m_isTarget, target) == target)
        return;
    // Before the first show there is no overlay yet. The state is kept in m_isTarget and
    // placeBorderOverlay hands it on later.
    if (m_borderOverlay)
        m_borderOverlay->setTarget(target);
}

void ArchiveOutlineView::showEvent(QShowEvent* event)
{
    QTreeView::showEvent(event);
    placeBorderOverlay();
}

void ArchiveOutlineView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    if (m_borderOverlay)
        m_borderOverlay->setGeometry(geometry());
}

void ArchiveOutlineView::placeBorderOverlay()
{
    // Above the outline, in its parent, so that it frames the whole view.
    QWidget* holder = parentWidget();
    // Runs at each show but builds the overlay only once per parent. After the view has moved to
    // another parent, the old overlay is deleted and a new one made there.
    if (!holder || (m_borderOverlay && m_borderOverlay->parentWidget() == holder))
        return;
    delete m_borderOverlay;
    m_borderOverlay = new TargetBorderView(holder);
    m_borderOverlay->setGeometry(geometry());
    m_borderOverlay->setTarget(m_isTarget);
    m_borderOverlay->show();
    m_borderOverlay->raise();
}

void ArchiveOutlineView::applyColumnSettings()
{
    if (!m_global)
        return;
    // Resizing and moving sections can lead to a save through the header's signals. The flag makes
    // saveColumnSettings return at once, so a half-restored layout cannot overwrite the stored
    // one.
    m_loadingSettings = true;
    QHeaderView* columns = header();
    const ColumnSettingsMap& settings = m_global->archiveTableSettings.value();
    std::map<qint64, int> byOrder;
    for (auto stored = settings.cbegin(); stored != settings.cend(); ++stored) {
        const int column = ArchiveDataSource::columnOfId(stored.key());
        // Entries for columns the outline does not have are passed over, as are repeated orders.
        if (column < 0)
            continue;
        columns->resizeSection(column, stored->width <= minimumColumnWidth ? 100 : int(stored->width));
        if (stored->order >= 0 && stored->order < ArchiveDataSource::ColumnCount
            && !byOrder.contains(stored->order))
            byOrder.emplace(stored->order, column);
    }
    // Ascending order matters: with orders running from 0 without gaps, a later move starts to the
    // right of the places already filled and leaves them alone. For columns A B C stored as C=0,
    // A=1, B=2, moving C to 0 gives C A B, and the other two already stand right.
    for (const auto& [order, column] : byOrder) {
        const int from = columns->visualIndex(column);
        if (from != int(order))
            columns->moveSection(from, int(order));
    }
    m_loadingSettings = false;
}

void ArchiveOutlineView::saveColumnSettings()
{
    if (m_loadingSettings || !m_global)
        return;
    ColumnSettingsMap settings;
    const QHeaderView* columns = header();
    for (int column = 0; column < ArchiveDataSource::ColumnCount; ++column) {
        ColumnSettings entry;
        entry.isHidden = columns->isSectionHidden(column);
        // A hidden section reports a size of 0, so its default width is stored instead.
        entry.width = entry.isHidden ? ArchiveDataSource::defaultWidth(column) : columns->sectionSize(column);
        entry.order = columns->visualIndex(column);
        settings.insert(ArchiveDataSource::columnIds()[column], entry);
    }
    // An unchanged layout is not written again, so whatever listens to the setting is not woken
    // for nothing.
    if (settings != m_global->archiveTableSettings.value())
        m_global->archiveTableSettings.setValue(settings);
}

void ArchiveOutlineView::fitColumnToContent(int column)
{
    ArchiveDataSource* source = dataSource();
    if (!source || column < 0 || column >= source->columnCount())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QAbstractItemDelegate* cells = itemDelegateForColumn(column);
    if (!cells)
        cells = itemDelegate();
    int widest = 0;
    // Every row shown, also those scrolled away.
    for (QModelIndex row = source->index(0, column); row.isValid(); row = indexBelow(row)) {
        // Each ancestor adds one indentation: an entry two folders deep needs 2 * 15 = 30 pixels
        // besides the width its delegate asks for. Entries in closed folders are not visited,
        // because indexBelow steps through the rows laid out in the tree.
        int level = 0;
        if (header()->visualIndex(column) == 0) {
            for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
                ++level;
        }
        widest = std::max(
            widest, level * indentation() + cells->sizeHint(option, row.siblingAtColumn(column)).width());
        row = row.siblingAtColumn(0);
    }
    // With no rows the widest stays 0 and the column keeps its present width.
    if (widest > 0)
        header()->resizeSection(column, std::max(widest, minimumColumnWidth));
}

bool ArchiveOutlineView::isRowOfIndexSelected(const QModelIndex& index) const
{
    return index.isValid() && selectionModel()
        && selectionModel()->isRowSelected(index.row(), index.parent());
}

void ArchiveOutlineView::drawRow(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Starts at 0 and spans the viewport, so the decoration fills the visible width even when the
    // columns are narrower or scrolled sideways.
    const QRectF bounds(0, option.rect.top(), viewport()->width(), option.rect.height());
    ArchiveTableRowView row(*this, index, bounds);
    // These layers go under the cells, so they must be painted before QTreeView::drawRow;
    // afterwards they would cover names and icons. Among themselves, later ones lie over earlier
    // ones.
    row.drawBackground(*painter);
    row.drawSelection(*painter);
    row.drawMenuOutline(*painter);
    row.drawDraggingDestinationFeedback(*painter);
    QStyleOptionViewItem cells = option;
    cells.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QTreeView::drawRow(painter, cells, index);
}

void ArchiveOutlineView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // The selection fill depends on the focus, so every visible selected row has to be repainted,
    // not just the current one.
    viewport()->update();
}

void ArchiveOutlineView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void ArchiveOutlineView::mousePressEvent(QMouseEvent* event)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_pressPoint = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void ArchiveOutlineView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = modifierKeys(event);
    // Set before the base class moves the selection, so that code reacting to the change already
    // finds arrowPressed() true.
    if (isArrowKey(event->key()))
        m_arrowPressed = true;
    if (event->key() == Qt::Key_Tab && !modifiers) {
        focusNextChild();
        return;
    }
    if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier)) {
        focusPreviousChild();
        return;
    }
    if (event->key() == Qt::Key_Space && !modifiers) {
        preview();
        event->accept();
        return;
    }
    // The Return that ends a name field's editing comes here too: it renames, it does not open.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !modifiers
        && state() != QAbstractItemView::EditingState) {
        // Files open; a folder opens or closes in place.
        refreshAffectedItems();
        // Relies on the affected entries refreshed just before. If Open is refused, the current
        // row is toggled when it is a folder; its index may lie in any column, hence the switch to
        // column 0.
        if (validateAction(Command::open))
            performAction(Command::open, {});
        else if (currentIndex().isValid() && itemAt(currentIndex()) && itemAt(currentIndex())->isDirectory)
            setExpanded(currentIndex().siblingAtColumn(0), !isExpanded(currentIndex().siblingAtColumn(0)));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && !modifiers && state() != QAbstractItemView::EditingState) {
        // As in the other file views: the selection goes and the keyboard stays here.
        clearSelection();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ArchiveOutlineView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key can send repeated releases. They must not clear m_arrowPressed, as the key is
    // still down.
    if (event->isAutoRepeat()) {
        QTreeView::keyReleaseEvent(event);
        return;
    }
    const bool arrow = isArrowKey(event->key());
    if (arrow)
        m_arrowPressed = false;
    QTreeView::keyReleaseEvent(event);
    if (!arrow)
        return;
    // Once the arrows rest, the selection they reached is published, unless it moved meanwhile.
    const QModelIndex current = currentIndex();
    QPointer<ArchiveOutlineView> self(this);
    // The persistent index follows its row through model changes and turns invalid if the row
    // goes. Suppose Down is released on row 3, then pressed and released again within 200 ms,
    // reaching row 4: the first timer finds another current index and stays silent, and the second
    // one emits.
    QTimer::singleShot(200, this, [self, current = QPersistentModelIndex(current)] {
        if (self && !self->m_arrowPressed && self->currentIndex() == current)
            emit self->arrowSelectionSettled();
    });
}

bool ArchiveOutlineView::eventFilter(QObject* watched, QEvent* event)
{
    // Delete and Shift+Delete act on the entries here, not on the window's files.
    if (watched == this && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
            // Accepting the ShortcutOverride makes Qt deliver the key here as a KeyPress instead
            // of firing a window shortcut. The command runs only on that KeyPress, otherwise one
            // stroke would run it twice. The key is consumed even when validation refuses the
            // command.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                const Command command = key->modifiers() & Qt::ShiftModifier ? Command::rm : Command::trash;
                if (validateAction(command))
                    performAction(command, {});
            }
            return true;
        }
    }
    return QTreeView::eventFilter(watched, event);
}
