#pragma once

#include "model/dirs/DirItem.h"
#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/prefs/ColumnSettings.h"
#include "views/common/FileDrops.h"
#include "views/common/FileListDataSource.h"
#include "views/common/FileView.h"
#include "views/common/SelectionBand.h"
#include "views/common/TypeSelect.h"
#include "views/quicklook/PreviewPanel.h"

#include <QPointer>
#include <QTableView>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;
class QMimeData;
class States;
class SelectionSettle;
class TableDataSource;

// The table of a folder: rows of fixed height, movable, hideable and resizable columns whose layout
// is stored with the folder's view options, and the keys that open items. Main thread.
class MyTableView : public QTableView,
                    public FileView,
                    public PreviewPanelController,
                    public PreviewPanelDelegate
{
    Q_OBJECT

public:
    explicit MyTableView(States* states, QWidget* parent = nullptr);

    // The stored layout: widths (40 points or less become 100), visibility (the Containing Folder
    // column follows the search state instead, and the Trash's columns show only in the Trash) and order;
    // identifiers the table does not have and repeated orders are skipped.
    void applyColumnSettings(const ColumnSettingsMap& settings);
    // The present layout, one entry per column.
    ColumnSettingsMap columnSettings() const;
    bool isApplyingColumnSettings() const { return m_applying; }
    // The window shows the Trash: its columns of deletion dates and former places are offered.
    bool showsTrash() const;
    void setApplyingColumnSettings(bool value) { m_applying = value; }

    // Row height from the settings: the icon size and the font size, plus the row gap.
    void updateRowHeight();
    // The height of a group header row, from the font size.
    int groupRowHeight() const;
    // Takes the window's rows (`FileRowModel`) with their selection, which keeps group headers out.
    void setModel(QAbstractItemModel* model) override;
    // The table's columns over the rows, which end after the table.
    void setColumns(TableDataSource* columns) { m_columns = columns; }
    TableDataSource* columns() const { return m_columns; }
    // The header that floats at the top of the view over the first rows of its group while its own
    // row is scrolled out of sight (pushed up by the next group's header), and where it is drawn.
    struct FloatingGroupRow
    {
        int row = -1;
        QRect rect;
    };
    std::optional<FloatingGroupRow> floatingGroupRow() const;
    // Sizes a column to its widest cell over all rows, within the column's limits; without rows, or
    // when no cell has a width, the column stays. Alt+click or a middle click on its header does this.
    void fitColumnToContent(int column);
    // Widens the shown columns still at their standard width that are narrower than their header's
    // text, and the kind column to its widest kind, as far as the table has room; a column the user
    // sized keeps its width. Done once the rows of a location are in, at the first show, and when a
    // column is shown, not for every row that comes.
    void fitStandardColumnWidths();
    // The name column takes the room the other shown columns leave in the viewport, never narrower
    // than the width the layout or the user gave it; that width is the one stored.
    void fillNameColumn();
    int nameColumnWidth() const { return m_nameWidth; }
    void setNameColumnWidth(int width);

    // Opens the rename field on the name of `row` (the current row when none); false when that item
    // cannot be renamed in place.
    bool beginRename(std::optional<int> row = std::nullopt) override;
    // The band a drag from empty space draws.
    const SelectionBand* selectionBand() const { return m_band; }
    // A context menu of the table is open: its rows are outlined.
    void setShowingMenu(bool showing);
    // The row a drag would drop onto (its folder), if any; drawn highlighted.
    std::optional<int> dropRow() const { return m_dropRow; }
    void setDropRow(std::optional<int> row);

    // Whether the selection is drawn as in the focused table (the table or its rename field has the focus).
    bool showsFocusedSelection() const;
    // The shape of a row's selection: the row inset at its sides, reaching into selected neighbours
    // so that a run of selected rows reads as one shape.
    static QRectF selectionShape(const QRectF& row, bool previousSelected, bool nextSelected);
    // The outline of a row a context menu acts on.
    static QRectF menuOutlineShape(
        const QRectF& row, bool selected, bool previousSelected, bool nextSelected);

    // The commands of the file views, on the table's rows.
    void selectFirstItem() override;
    void applyIconSizeCommand(Command command) override;
    void calculateSizes(const QList<FileItemPtr>& items) override;
    // The selected rows (every cell selected) as ascending, disjoint runs.
    QList<ItemRange> selectedRowRanges() const override;
    // What the controller asks of the table.
    void showDropTarget(const FileDropPlan& plan) override;
    bool zoomIcons(int step) override;
    bool handleViewKey(QKeyEvent& event) override;
    TypeSelectController::Items typeSelectItems() override;
    bool slowClickRenamesAt(const QPoint& viewportPoint) const override;

    // The Quick Look panel: the table controls it while it is the focused view, lists its selected
    // items to it and steps its selection with the arrow keys while the panel is in front.
    bool acceptsPreviewPanelControl(PreviewPanel* panel) override;
    void beginPreviewPanelControl(PreviewPanel* panel) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;
    QRect sourceFrameOnScreen(PreviewPanel* panel, const QUrl& item) override
    {
        return previewSourceFrame(panel, item);
    }
    QPixmap transitionImage(PreviewPanel* panel, const QUrl& item) override;
    bool handleEvent(PreviewPanel* panel, QKeyEvent* event) override;
    // The screen rectangle of the icon in the row of the item with that URL; empty when the row is
    // not on screen. Without a window the panel is closed.
    QRect previewSourceFrame(PreviewPanel* panel, const QUrl& item);
    // The panel this table controls now; null when none.
    PreviewPanel* previewPanel() const { return m_previewPanel; }

    // The row an arrow key in the panel selects: forward from after the last selected row, back from
    // before the first, to the nearest row that holds an item, wrapping round to the first or last
    // item row. None when no row holds an item. `selected` is ascending and not empty.
    static std::optional<int> previewStepRow(
        bool forward, const QList<int>& selected, int rowCount, const std::function<bool(int)>& holdsItem);

signals:
    // The folder itself became, or stopped being, the target of a menu or a drop.
    void targetChanged(bool isTarget);
    // The user moved, resized, showed or hid a column.
    void columnLayoutChanged();

protected:
    void menuOutlineChanged(bool changed) override;
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // Draws each visible row's selection, menu outline and drop feedback beneath the cells.
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // The panel this table controls follows its selection.
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // The keyboard's frame spans the whole row: the rows it leaves and reaches are drawn again whole.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // Typing selects by the names through the file views' type-to-select, not Qt's own search.
    void keyboardSearch(const QString& search) override;
    // The arrow, page and Home/End keys pass over group headers.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    // Only the name column edits, never for a secondary click, and only items that may be renamed.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // Alt+click and middle click on the header fit a column.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawRow(QPainter& painter, int row, const QSet<int>& menuRows) const;
    // A group header: its title in bold, its item count and a line beneath, across the whole row.
    void drawGroupRow(QPainter& painter, const QRectF& bounds, const QString& title, int count) const;
    void updateGroupRowHeights();
    bool isRowSelected(int row) const;
    // A press on empty space, or on an unselected row beside its name, and a drag draw a band that
    // selects the rows it crosses.
    bool startsBandAt(const QPoint& viewportPoint) const;
    // The item rows a band of the viewport crosses.
    QItemSelection rowsInBand(const QRect& band) const;
    void scheduleColumnFit();
    // `kindsAsShown`: rows already painted keep the kind width measured before them.
    void fitStandardColumns(bool kindsAsShown);

    TableDataSource* m_columns = nullptr;
    // While Up or Down is held the window hears only of the row the key stops on.
    SelectionSettle* m_settle;
    // The display order type-to-select reads, made afresh at each key.
    FileListDataSource m_typeSelectOrder;
    bool m_applying = false;
    // The name column's own width, which the filling never goes below; 0 until the layout gives one.
    int m_nameWidth = 0;
    bool m_fillingName = false;
    bool m_columnFitPending = false;
    bool m_fitAtNextRows = false;
    // Whether the rows of the location were painted, and the widest kind the last fit measured (-1
    // before one did: a fit without room measures nothing).
    bool m_rowsPainted = false;
    int m_fittedKindWidth = -1;
    // In a resize of the viewport or a paint, which lay the scroll bars out themselves.
    bool m_resizing = false;
    bool m_painting = false;
    // Asked for while the table was not on the screen.
    bool m_geometriesPending = false;
    std::optional<int> m_dropRow;
    QPointer<PreviewPanel> m_previewPanel;
    SelectionBand* m_band;
    // The rows given a header's height, to give back the item height when they hold items again.
    QList<int> m_groupRowsSized;
};
