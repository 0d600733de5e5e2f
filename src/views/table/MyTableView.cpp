#include "views/table/MyTableView.h"

#include "model/files/MergedListings.h"
#include "model/listing/TableColumns.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/common/FileCommands.h"
#include "views/common/FileListDataSource.h"
#include "views/common/FileViewController.h"
#include "views/common/MyTextField.h"
#include "views/common/SelectionSettle.h"
#include "views/common/ViewHelpers.h"
#include "views/table/TableDataSource.h"
#include "views/table/TableDelegate.h"
#include "views/table/TableRowHeader.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <map>

MyTableView::MyTableView(States* states, QWidget* parent)
    : QTableView(parent)
    , FileView(*this, states)
    , m_settle(new SelectionSettle(this, {Qt::Key_Up, Qt::Key_Down}))
    , m_band(new SelectionBand(this,
          {[this] { return QPoint(horizontalOffset(), verticalOffset()); },
              [this](const QRect& band) { return rowsInBand(band); },
              [this](const QPoint& point) { return startsBandAt(point); }}))
{
    new FileViewController(this, this, Surface::table);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    // F2 renames in place; a slow click on the name of the selected row does through the controller.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    // Tab leaves the table for the window's next part instead of walking its cells.
    setTabKeyNavigation(false);
    setAlternatingRowColors(Preferences::shared().alternatingTableBackground());
    setIconSize(QSize(16, 16));
    setFrameShape(QFrame::NoFrame);
    // Selections are drawn by the rows themselves (drawRow), in the theme colour; the style's own
    // highlight and alternate stripes would paint over them cell by cell.
    QPalette colors = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colors.setColor(group, QPalette::Highlight, Qt::transparent);
        colors.setColor(group, QPalette::AlternateBase, Qt::transparent);
    }
    setPalette(colors);
    setVerticalHeader(new TableRowHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(int(minimumColumnWidth));
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setTextElideMode(Qt::ElideRight);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (m_fillingName)
            return;
        if (column == TableDataSource::columnOfId(QStringLiteral("fileName")) && size > 0)
            m_nameWidth = size;
        fillNameColumn();
        if (!m_applying)
            emit columnLayoutChanged();
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (!m_applying)
            emit columnLayoutChanged();
    });
    header->viewport()->installEventFilter(this);
    // The floating group header is drawn over the rows; a scroll moves the rows beneath it, so the
    // view is drawn again instead of shifted.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (auto* source = qobject_cast<FileRowModel*>(model()); source && source->isGrouped())
            viewport()->update();
    });
    updateRowHeight();
}

void MyTableView::updateRowHeight()
{
    Preferences& preferences = Preferences::shared();
    const double iconSide = 16 + preferences.tableIconSize();
    // The desktop's font, grown or shrunk by the font-size setting.
    QFont table = QApplication::font(this);
    table.setPointSizeF(std::max(6.0, table.pointSizeF() + preferences.fontSize()));
    setFont(table);
    setIconSize(QSize(int(iconSide), int(iconSide)));
    const int textHeight = QFontMetrics(table).height();
    const double height = std::max({preferences.tableIconSize() - 2, preferences.fontSize() * 1.5, 0.0}) + 23
        + preferences.tableGap();
    verticalHeader()->setDefaultSectionSize(std::max({int(height), textHeight + 6, int(iconSide) + 4}));
    updateGroupRowHeights();
}

int MyTableView::groupRowHeight() const
{
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    return std::max(int(Preferences::shared().fontSize() + 22), QFontMetrics(bold).height() + 8);
}

void MyTableView::setModel(QAbstractItemModel* rows)
{
    QItemSelectionModel* old = selectionModel();
    QTableView::setModel(rows);
    if (auto* source = qobject_cast<FileRowModel*>(rows)) {
        // The window's selection belongs to its rows, not to this view.
        QItemSelectionModel* made = selectionModel();
        setSelectionModel(source->selectionModel());
        delete made;
        connect(source, &FileRowModel::groupsChanged, this, &MyTableView::updateGroupRowHeights);
        // A new location: its kinds and columns are measured once its first rows are in, before they
        // are painted, so that no text of theirs moves once shown; rows that come while the table is
        // hidden, when it shows.
        connect(source, &QAbstractItemModel::modelReset, this, [this] {
            m_fitAtNextRows = true;
            m_rowsPainted = false;
            m_fittedKindWidth = -1;
        });
        connect(source, &FileRowModel::rowsChanged, this, [this, source] {
            if (m_fitAtNextRows && source->rowCount() > 0 && isVisible()) {
                m_fitAtNextRows = false;
                fitStandardColumnWidths();
            }
        });
    }
    if (old && old != selectionModel() && old->parent() == this)
        delete old;
    updateGroupRowHeights();
}

void MyTableView::updateGroupRowHeights()
{
    auto* source = qobject_cast<FileRowModel*>(model());
    QHeaderView* rows = verticalHeader();
    const int itemHeight = rows->defaultSectionSize();
    const QList<int> headers = source ? source->headerRows() : QList<int>();
    for (const int row : std::as_const(m_groupRowsSized)) {
        if (row < rows->count() && !headers.contains(row) && rows->sectionSize(row) != itemHeight)
            rows->resizeSection(row, itemHeight);
    }
    // Measured in a font of its own, which a table without groups never loads.
    const int headerHeight = headers.isEmpty() ? 0 : groupRowHeight();
    for (const int row : std::as_const(headers)) {
        if (rows->sectionSize(row) != headerHeight)
            rows->resizeSection(row, headerHeight);
    }
    m_groupRowsSized = headers;
}

std::optional<MyTableView::FloatingGroupRow> MyTableView::floatingGroupRow() const
{
    // Right to left, headers stay in their rows.
    auto* source = qobject_cast<FileRowModel*>(model());
    if (!source || !source->isGrouped() || layoutDirection() == Qt::RightToLeft)
        return std::nullopt;
    const int top = rowAt(0);
    if (top < 0)
        return std::nullopt;
    const QList<int> headers = source->headerRows();
    const auto next = std::upper_bound(headers.begin(), headers.end(), top);
    if (next == headers.begin())
        return std::nullopt;
    const int header = *(next - 1);
    // A header row in full view needs no copy of itself.
    if (rowViewportPosition(header) >= 0)
        return std::nullopt;
    const int height = rowHeight(header);
    int y = 0;
    if (next != headers.end())
        y = std::min(0, rowViewportPosition(*next) - height);
    return FloatingGroupRow {header, QRect(0, y, viewport()->width(), height)};
}

QModelIndex MyTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Home and End go to the first and last row, as in every file list, not along the row's cells.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model()
        && model()->rowCount(rootIndex()) > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const int row = cursorAction == MoveHome ? 0 : model()->rowCount(rootIndex()) - 1;
        auto* source = qobject_cast<FileRowModel*>(model());
        const std::optional<int> item = source ? source->nearestItemRow(row) : std::optional<int>(row);
        return item ? model()->index(*item, column, rootIndex()) : currentIndex();
    }
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    auto* source = qobject_cast<FileRowModel*>(model());
    if (!source || !source->isGrouped() || !next.isValid() || !source->isGroupRow(next.row()))
        return next;
    // On a header, the cursor goes on in its direction to the next item, else back to the nearest one.
    const bool up = cursorAction == MoveUp || cursorAction == MovePageUp || cursorAction == MoveHome
        || cursorAction == MovePrevious;
    std::optional<int> row = source->nextItemRow(next.row(), !up);
    if (!row)
        row = source->nearestItemRow(next.row());
    return row ? next.siblingAtRow(*row) : currentIndex();
}

void MyTableView::applyColumnSettings(const ColumnSettingsMap& settings)
{
    m_applying = true;
    QHeaderView* header = horizontalHeader();
    const QList<ColumnProperties>& columns = tableColumns();
    // Orders as stored, each used once; columns without one keep their default place after them.
    std::map<qint64, int> byOrder;
    for (int column = 0; column < columns.size(); ++column) {
        const ColumnProperties& properties = columns[column];
        const auto stored = settings.constFind(properties.id);
        double width = properties.width;
        bool hidden = properties.isHidden;
        if (stored != settings.cend()) {
            width = stored->width <= minimumColumnWidth ? 100 : stored->width;
            hidden = stored->isHidden;
            if (!byOrder.contains(stored->order))
                byOrder.emplace(stored->order, column);
        }
        // Only the Trash has what its columns show.
        if (isTrashColumn(properties.id))
            hidden = !showsTrash() || (stored != settings.cend() && stored->isHidden);
        if (properties.id == u"fileName")
            setNameColumnWidth(int(width));
        else
            header->resizeSection(column, int(width));
        if (properties.id != u"folder")
            header->setSectionHidden(column, hidden);
        else
            header->setSectionHidden(
                column, !(m_states && (m_states->isSearching() || m_states->isQuerying)));
    }
    QList<int> order;
    for (const auto& [stored, column] : byOrder)
        order.append(column);
    for (int column = 0; column < columns.size(); ++column) {
        if (!order.contains(column))
            order.insert(std::min<qsizetype>(column, order.size()), column);
    }
    for (int visual = 0; visual < order.size(); ++visual) {
        const int from = header->visualIndex(order[visual]);
        if (from != visual)
            header->moveSection(from, visual);
    }
    m_applying = false;
}

ColumnSettingsMap MyTableView::columnSettings() const
{
    ColumnSettingsMap settings;
    const QHeaderView* header = horizontalHeader();
    const QList<ColumnProperties>& columns = tableColumns();
    for (int column = 0; column < columns.size(); ++column) {
        // A hidden metadata column is as the defaults have it: no need to store it with every folder.
        if (column >= standardColumns().size() && header->isSectionHidden(column))
            continue;
        // Elsewhere the Trash's columns keep what the layout says of them there.
        if (isTrashColumn(columns[column].id) && !showsTrash()) {
            if (m_states) {
                const ColumnSettingsMap& stored = m_states->applied.tableSettings;
                if (const auto kept = stored.constFind(columns[column].id); kept != stored.cend())
                    settings.insert(columns[column].id, *kept);
            }
            continue;
        }
        ColumnSettings entry;
        entry.isHidden = header->isSectionHidden(column);
        entry.width = entry.isHidden ? columns[column].width : header->sectionSize(column);
        // The room the name column fills belongs to the window, not to the folder's layout.
        if (columns[column].id == u"fileName" && m_nameWidth > 0)
            entry.width = m_nameWidth;
        entry.order = header->visualIndex(column);
        settings.insert(columns[column].id, entry);
    }
    return settings;
}

bool MyTableView::showsTrash() const
{
    return m_states && isUserTrashURL(m_states->applied.dirURL);
}

bool MyTableView::zoomIcons(int step)
{
    // Steps of 4, within 0 to 16.
    Preferences& preferences = Preferences::shared();
    preferences.setTableIconSize(std::clamp(preferences.tableIconSize() + step, 0.0, 16.0));
    updateRowHeight();
    return true;
}

bool MyTableView::handleViewKey(QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // "=" alone (Shift allowed, for layouts that need it) has the selected folders' sizes calculated.
    if (event.text() == u"=" && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        affectedItems = selectedItems();
        if (validateFileCommand(Command::calculate, FileCommandFacts::of(affectedItems, m_states, isEditing)))
            performAction(Command::calculate, {});
        event.accept();
        return true;
    }
    m_settle->keyPressed(event);
    return false;
}

void MyTableView::mousePressEvent(QMouseEvent* event)
{
    // A click on the floating header goes to its group: the header comes into view, its first item
    // is selected.
    if (const std::optional<FloatingGroupRow> floating = floatingGroupRow(); floating
        && event->button() == Qt::LeftButton && floating->rect.contains(event->position().toPoint())) {
        auto* source = qobject_cast<FileRowModel*>(model());
        scrollTo(source->index(floating->row, 0), PositionAtTop);
        if (const std::optional<int> row = source->nearestItemRow(floating->row))
            selectionModel()->setCurrentIndex(
                source->index(*row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        event->accept();
        return;
    }
    const QModelIndex pressed = indexAt(event->position().toPoint());
    QTableView::mousePressEvent(event);
    // A click on a group header selects the group's first item.
    auto* source = qobject_cast<FileRowModel*>(model());
    if (event->button() == Qt::LeftButton && source && pressed.isValid()
        && source->isGroupRow(pressed.row())) {
        if (const std::optional<int> row = source->nearestItemRow(pressed.row())) {
            selectionModel()->setCurrentIndex(
                pressed.siblingAtRow(*row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
}

bool MyTableView::startsBandAt(const QPoint& viewportPoint) const
{
    // A press on the floating header goes to its group.
    if (const std::optional<FloatingGroupRow> floating = floatingGroupRow();
        floating && floating->rect.contains(viewportPoint))
        return false;
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return true;
    auto* source = qobject_cast<FileRowModel*>(model());
    // A selected row is dragged from anywhere; an unselected one only by its name.
    if (!source || source->isGroupRow(index.row()) || isRowSelected(index.row()))
        return false;
    const QModelIndex name = index.siblingAtColumn(TableDataSource::columnOfId(QStringLiteral("fileName")));
    const auto* cells = qobject_cast<const TableDelegate*>(itemDelegateForIndex(name));
    if (index != name || !cells)
        return true;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(name);
    return !cells->nameRect(option, name).contains(viewportPoint);
}

QItemSelection MyTableView::rowsInBand(const QRect& band) const
{
    if (!model() || model()->rowCount() == 0 || band.isEmpty())
        return {};
    // Above the first row counts from it; below the last row up to it.
    const int first = rowAt(std::max(band.top(), -verticalOffset()));
    if (first < 0)
        return {};
    int last = rowAt(band.bottom());
    if (last < 0)
        last = model()->rowCount() - 1;
    return SelectionBand::itemRows(*model(), first, last);
}

bool MyTableView::slowClickRenamesAt(const QPoint& viewportPoint) const
{
    return indexAt(viewportPoint).column() == TableDataSource::columnOfId(QStringLiteral("fileName"));
}

bool MyTableView::beginRename(std::optional<int> row)
{
    return editRow(rowToRename(row, RenameChoice::currentFirst),
        TableDataSource::columnOfId(QStringLiteral("fileName")),
        [this](const QModelIndex& index) { return edit(index, AllEditTriggers, nullptr); });
}

bool MyTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid())
        return QTableView::edit(index, trigger, event);
    const int nameColumn = TableDataSource::columnOfId(QStringLiteral("fileName"));
    if (index.column() != nameColumn) {
        // F2 on any cell renames the row's item.
        if (trigger != EditKeyPressed)
            return false;
        return edit(index.siblingAtColumn(nameColumn), trigger, event);
    }
    if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    const FileItemPtr item = index.data(FileRowModel::ItemRole).value<FileItemPtr>();
    if (!item || !MyTextField::mayEdit(m_states, item->fullFileName, index.data(Qt::DisplayRole).toString()))
        return false;
    if (!QTableView::edit(index, trigger, event))
        return false;
    // The field took its name after its first geometry: it is fitted to the name now.
    updateEditorGeometries();
    // The view selects a new editor's whole text; the stem is what a rename usually changes.
    if (auto* field = qobject_cast<MyTextField*>(indexWidget(index)); field && field->isEditingStarted())
        field->preselect();
    return true;
}

QRectF MyTableView::selectionShape(const QRectF& row, bool previousSelected, bool nextSelected)
{
    const double previous = previousSelected ? 3 : 0;
    const double next = nextSelected ? 3 : 0;
    return row.adjusted(10, -(previous + next), -10, previous + next).translated(0, next - previous);
}

QRectF MyTableView::menuOutlineShape(
    const QRectF& row, bool selected, bool previousSelected, bool nextSelected)
{
    if (!selected)
        return row.adjusted(11, 1, -11, -1);
    const double inset = (previousSelected ? -2 : 1) - (nextSelected ? 3 : 0);
    const double shift = (nextSelected ? 3 : 0) - (previousSelected ? 3 : 0);
    return row.adjusted(11, inset, -11, -inset).translated(0, shift);
}

void MyTableView::setShowingMenu(bool showing)
{
    if (std::exchange(m_showingMenu, showing) != showing)
        viewport()->update();
}

void MyTableView::setDropRow(std::optional<int> row)
{
    if (std::exchange(m_dropRow, row) != row)
        viewport()->update();
}

bool MyTableView::isRowSelected(int row) const
{
    return row >= 0 && model() && row < model()->rowCount() && selectionModel()
        && selectionModel()->isRowSelected(row, rootIndex());
}

void MyTableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
}

void MyTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Qt repaints only the cell that was current; the frame drawn around the row would stay on the rest.
    for (const QModelIndex& index : {previous, current}) {
        if (index.isValid() && index.model() == model())
            viewport()->update(
                QRect(0, rowViewportPosition(index.row()), viewport()->width(), rowHeight(index.row())));
    }
}

void MyTableView::keyReleaseEvent(QKeyEvent* event)
{
    m_settle->keyReleased(*event);
    QTableView::keyReleaseEvent(event);
}

void MyTableView::focusOutEvent(QFocusEvent* event)
{
    // A key released elsewhere never comes back here: the selection is delivered all the same.
    m_settle->focusLost();
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void MyTableView::resizeEvent(QResizeEvent* event)
{
    QScopedValueRollback resizing(m_resizing, true);
    QTableView::resizeEvent(event);
}

void MyTableView::updateGeometries()
{
    // Laid out once it shows: the header's height is measured from every column's title, with the
    // title's own font, and a window showing its folder in another view never shows this table.
    if (!isVisible()) {
        m_geometriesPending = true;
        return;
    }
    m_geometriesPending = false;
    QTableView::updateGeometries();
    if (!m_resizing && !m_painting)
        showOrHideScrollBarsNow(this);
}

void MyTableView::paintEvent(QPaintEvent* event)
{
    QScopedValueRollback painting(m_painting, true);
    if (model() && model()->rowCount() > 0) {
        m_rowsPainted = true;
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QSet<int> menuRows;
        if (m_showingMenu) {
            if (auto* source = qobject_cast<FileRowModel*>(model())) {
                for (const FileItemPtr& item : std::as_const(affectedItems)) {
                    if (const std::optional<int> row = source->rowForItem(*item))
                        menuRows.insert(*row);
                }
            }
        }
        const int first = std::max(0, rowAt(event->rect().top()));
        int last = rowAt(event->rect().bottom());
        if (last < 0)
            last = model()->rowCount() - 1;
        for (int row = first; row <= last; ++row)
            drawRow(painter, row, menuRows);
    }
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    if (const std::optional<FloatingGroupRow> floating = floatingGroupRow()) {
        painter.fillRect(floating->rect, palette().color(QPalette::Base));
        if (const FileGroup* group = qobject_cast<FileRowModel*>(model())->groupAtRow(floating->row))
            drawGroupRow(painter, floating->rect, group->key.title, int(group->items.size()));
    }
    m_band->paint(painter);
}

void MyTableView::drawRow(QPainter& painter, int row, const QSet<int>& menuRows) const
{
    const QRectF bounds(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    if (bounds.height() <= 0)
        return;
    if (auto* source = qobject_cast<FileRowModel*>(model())) {
        if (const FileGroup* group = source->groupAtRow(row)) {
            drawGroupRow(painter, bounds, group->key.title, int(group->items.size()));
            return;
        }
    }
    painter.save();
    painter.setClipRect(bounds);
    if (Preferences::shared().alternatingTableBackground() && row % 2 == 1)
        painter.fillRect(bounds, palette().color(QPalette::Active, QPalette::Base).darker(104));
    const QColor theme = themeColor();
    const bool selected = isRowSelected(row);
    const bool previous = isRowSelected(row - 1);
    const bool next = isRowSelected(row + 1);
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(selectionShape(bounds, previous, next), 6, 6);
        QColor fill = theme;
        // A table without the focus shows a lighter selection with a thin inner line.
        const bool focused = showsFocusedSelection();
        fill.setAlphaF(focused ? 0.75f : 0.5f);
        painter.fillPath(shape, fill);
        if (!focused) {
            painter.save();
            painter.setClipPath(shape, Qt::IntersectClip);
            QColor line = theme;
            line.setAlphaF(0.5f);
            painter.setPen(QPen(line, 2));
            painter.drawPath(shape);
            painter.restore();
        }
    }
    if (menuRows.contains(row)) {
        QPainterPath outline;
        outline.addRoundedRect(menuOutlineShape(bounds, selected, previous, next), 5, 5);
        QColor first = theme;
        first.setAlphaF(0.5f);
        painter.strokePath(outline, QPen(first, 2));
        QColor second = palette().color(QPalette::WindowText);
        second.setAlphaF(0.3f);
        painter.strokePath(outline, QPen(second, 2));
    }
    if (m_dropRow == row) {
        QPainterPath feedback;
        feedback.addRoundedRect(bounds.adjusted(10, 0, -10, 0), 6, 6);
        QColor fill = theme;
        fill.setAlphaF(0.4f);
        painter.fillPath(feedback, fill);
    }
    // The keyboard's row, when no selection already shows it.
    if (!selected && hasFocus() && currentIndex().row() == row)
        drawFocusFrame(painter, this, bounds.toAlignedRect().adjusted(4, 0, -4, 0));
    painter.restore();
}

void MyTableView::drawGroupRow(QPainter& painter, const QRectF& bounds, const QString& title, int count) const
{
    const double width = bounds.width();
    if (width - 37 <= 0)
        return;
    painter.save();
    painter.setClipRect(bounds);
    QFont titleFont = font();
    titleFont.setWeight(QFont::DemiBold);
    const QString countText = QLocale().toString(count);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF countMetrics(font());
    const double countWidth = countMetrics.horizontalAdvance(countText);
    // A long title gives way to the count, which always shows 8 points after it.
    const double titleRoom = std::max(0.0, width - 37 - countWidth - 8);
    const QString shownTitle = titleMetrics.elidedText(title, Qt::ElideRight, titleRoom);
    const double titleWidth = std::min(titleRoom, titleMetrics.horizontalAdvance(shownTitle));
    const double lineHeight = std::max(titleMetrics.height(), countMetrics.height());
    const double top = bounds.top() + (bounds.height() - lineHeight) * 0.5;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const double leading = 18.5;
    const double titleX = rightToLeft ? bounds.right() - leading - titleWidth : bounds.left() + leading;
    const double countX = rightToLeft ? titleX - 8 - countWidth : titleX + titleWidth + 8;
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.85f);
    QColor tertiary = palette().color(QPalette::WindowText);
    tertiary.setAlphaF(0.5f);
    painter.setFont(titleFont);
    painter.setPen(secondary);
    painter.drawText(
        QRectF(titleX, top, titleWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
    painter.setFont(font());
    painter.setPen(tertiary);
    painter.drawText(
        QRectF(countX, top, countWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, countText);
    // The separator under the header, as wide as the selection shapes.
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15f);
    painter.setPen(QPen(line, 1));
    const double y = bounds.bottom() - 1.5;
    painter.drawLine(QPointF(bounds.left() + 10, y), QPointF(bounds.right() - 10, y));
    painter.restore();
}

bool MyTableView::showsFocusedSelection() const
{
    return hasFocus() || (isEditing && isAncestorOf(QApplication::focusWidget()));
}

void MyTableView::keyboardSearch(const QString& search)
{
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, search);
    inputController->typeSelect(typed);
}

TypeSelectController::Items MyTableView::typeSelectItems()
{
    auto* rows = qobject_cast<FileRowModel*>(model());
    if (!rows || !selectionModel())
        return {};
    m_typeSelectOrder.rebuild(rows);
    const int nameColumn = std::max(TableDataSource::columnOfId(QStringLiteral("fileName")), 0);
    return TypeSelectController::itemsOf(
        m_typeSelectOrder, *rows, currentIndex(), [this, rows, nameColumn](int row) {
            const QModelIndex index = rows->index(row, nameColumn);
            selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            scrollTo(index);
        });
}

void MyTableView::fitColumnToContent(int column)
{
    QAbstractItemModel* rows = model();
    if (!rows || column < 0 || column >= rows->columnCount())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QAbstractItemDelegate* delegate = itemDelegateForColumn(column);
    if (!delegate)
        delegate = itemDelegate();
    // Every row, not only the shown ones: the click asks for the whole column.
    int widest = 0;
    for (int row = 0; row < rows->rowCount(); ++row)
        widest = std::max(widest, delegate->sizeHint(option, rows->index(row, column)).width());
    if (widest <= 0)
        return;
    QHeaderView* header = horizontalHeader();
    header->resizeSection(
        column, std::clamp(widest, header->minimumSectionSize(), header->maximumSectionSize()));
}

void MyTableView::scheduleColumnFit()
{
    if (std::exchange(m_columnFitPending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_columnFitPending = false;
        fitStandardColumns(true);
    });
}

bool MyTableView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::Resize)
        return QTableView::viewportEvent(event);
    // The current row a user saw stays in sight when the rows' room shrinks, as when the info
    // panel opens beside the table and a horizontal scroll bar comes with it.
    const QModelIndex current = currentIndex();
    const QRect before = current.isValid() ? visualRect(current) : QRect();
    const int oldHeight = static_cast<QResizeEvent*>(event)->oldSize().height();
    const bool wasShown = before.isValid() && before.top() >= 0 && before.bottom() < oldHeight;
    const bool handled = QTableView::viewportEvent(event);
    fillNameColumn();
    if (wasShown && visualRect(current).bottom() >= viewport()->height())
        scrollTo(current);
    return handled;
}

void MyTableView::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    if (m_geometriesPending)
        updateGeometries();
    // Rows already in are painted fitted; the fit is made again once the window has its size.
    if (model() && model()->rowCount() > 0) {
        m_fitAtNextRows = false;
        fitStandardColumnWidths();
    }
    scheduleColumnFit();
}

void MyTableView::fitStandardColumnWidths()
{
    fitStandardColumns(false);
}

void MyTableView::fitStandardColumns(bool kindsAsShown)
{
    QAbstractItemModel* rows = model();
    QHeaderView* header = horizontalHeader();
    if (!rows || !isVisible() || viewport()->width() <= 0)
        return;
    const QList<ColumnProperties>& columns = tableColumns();
    // The name column gives up what it fills beyond its own width.
    const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
    int used = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (!header->isSectionHidden(column))
            used += column == name && m_nameWidth > 0 ? m_nameWidth : header->sectionSize(column);
    }
    int room = viewport()->width() - used;
    if (room <= 0)
        return;
    // The widest kind: each kind text is measured once, on the first row that shows it. Rows on the
    // screen keep the kinds they were fitted to: a large folder's later rows bring kinds that would
    // push the columns shown aside.
    const int kind = TableDataSource::columnOfId(QStringLiteral("fileType"));
    int widestKind = 0;
    if (kindsAsShown && m_rowsPainted && m_fittedKindWidth >= 0) {
        widestKind = m_fittedKindWidth;
    } else if (kind >= 0 && !header->isSectionHidden(kind)) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        QAbstractItemDelegate* delegate
            = itemDelegateForColumn(kind) ? itemDelegateForColumn(kind) : itemDelegate();
        QSet<QString> measured;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex cell = rows->index(row, kind);
            const QString text = cell.data().toString();
            if (text.isEmpty() || measured.contains(text))
                continue;
            measured.insert(text);
            widestKind = std::max(widestKind, delegate->sizeHint(option, cell).width());
        }
        m_fittedKindWidth = widestKind;
    }
    m_applying = true;
    for (int visual = 0; visual < header->count() && room > 0; ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < 0 || column >= columns.size() || header->isSectionHidden(column)
            || columns[column].id == u"fileName")
            continue;
        // A width the user gave is theirs.
        const int width = header->sectionSize(column);
        if (width != int(columns[column].width))
            continue;
        const int wanted = std::max(header->sectionSizeHint(column), column == kind ? widestKind : 0);
        if (wanted <= width)
            continue;
        const int grown = std::min(wanted, width + room);
        header->resizeSection(column, grown);
        room -= grown - width;
    }
    m_applying = false;
    fillNameColumn();
}

void MyTableView::setNameColumnWidth(int width)
{
    m_nameWidth = width;
    const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
    if (name >= 0 && name < horizontalHeader()->count())
        horizontalHeader()->resizeSection(name, width);
    fillNameColumn();
}

void MyTableView::fillNameColumn()
{
    QHeaderView* header = horizontalHeader();
    const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
    if (m_fillingName || name < 0 || name >= header->count() || header->isSectionHidden(name))
        return;
    if (m_nameWidth <= 0)
        m_nameWidth = header->sectionSize(name);
    int others = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (column != name && !header->isSectionHidden(column))
            others += header->sectionSize(column);
    }
    const int width = std::max(m_nameWidth, viewport()->width() - others);
    if (width == header->sectionSize(name))
        return;
    QScopedValueRollback filling(m_fillingName, true);
    header->resizeSection(name, width);
}

bool MyTableView::eventFilter(QObject* watched, QEvent* event)
{
    QHeaderView* header = horizontalHeader();
    if (watched != header->viewport() || event->type() != QEvent::MouseButtonPress)
        return QTableView::eventFilter(watched, event);
    const auto* press = static_cast<QMouseEvent*>(event);
    const int column = header->logicalIndexAt(press->position().toPoint());
    if (press->button() == Qt::LeftButton && press->modifiers().testFlag(Qt::AltModifier)) {
        // Alt+click fits instead of sorting or dragging the column.
        fitColumnToContent(column);
        return true;
    }
    if (press->button() == Qt::MiddleButton) {
        // The header handles the click first.
        QPointer<MyTableView> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, column] {
                if (self)
                    self->fitColumnToContent(column);
            },
            Qt::QueuedConnection);
    }
    return QTableView::eventFilter(watched, event);
}
