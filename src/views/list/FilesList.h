#pragma once

#include "model/files/FileItem.h"
#include "views/common/FileDrops.h"
#include "views/common/FileListDataSource.h"
#include "views/common/FileView.h"
#include "views/common/FileViewLayers.h"
#include "views/common/SelectionBand.h"
#include "views/common/TypeSelect.h"
#include "views/list/ColumnFlowLayout.h"
#include "views/list/FileListDelegate.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class FileRowModel;
class FilesEmptyState;
class SelectionSettle;
class ThumbnailEviction;
class LoadingIndicator;
class QMenu;
class QTimer;
class TargetBorderView;
class States;

// The list presentation of a folder: the window's rows as icon and name, filling a column from top to
// bottom, then the next column; the content scrolls sideways. A view over the window's row model and
// its one selection model, so switching between the table and the list keeps the selection. Main thread.
class FilesList : public QAbstractItemView, public FileView
{
    Q_OBJECT

public:
    FilesList(States* states, FileRowModel* rows, QWidget* parent = nullptr);

    // The file-view commands on the list's items.
    void selectFirstItem() override;
    void applyIconSizeCommand(Command command) override;
    // What the controller asks of the list.
    void showDropTarget(const FileDropPlan& plan) override;
    bool zoomIcons(int step) override;
    bool handleViewKey(QKeyEvent& event) override;
    TypeSelectController::Items typeSelectItems() override;
    bool slowClickRenamesAt(const QPoint& viewportPoint) const override;
    bool resizeEndsRename() const override { return true; }
    // The row a drag would drop onto (a folder, an application, an archive), drawn highlighted.
    std::optional<int> dropRow() const { return m_dropRow; }
    // Opens the rename field on the current item (the first selected one when none); false when it
    // cannot be renamed in place.
    bool beginRename(std::optional<int> row = std::nullopt) override;
    // What shows over the list: the empty folder's message, the loading indicator, the target border.
    FilesEmptyState* emptyState() const { return m_layers.emptyState(); }
    LoadingIndicator* loadingIndicator() const { return m_layers.loadingIndicator(); }

    FileRowModel* rows() const { return m_rows; }
    const ColumnFlowLayout& flow() const;
    const FileListDataSource& dataSource() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    // The folder itself became, or stopped being, the target of a menu.
    void targetChanged(bool isTarget);

protected:
    void menuOutlineChanged(bool changed) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    // The rows of the items a rectangle of the viewport meets.
    QItemSelection selectionIn(const QRect& rect) const;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dataChanged(
        const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    // Only a left click on the name of a selected item (no modifier) or F2 and the rename command
    // open the field, and only for items that may be renamed.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    // The rows changed: sections and widths are read again at the next use.
    void invalidateRows();
    // The widths stay; the columns are laid out again (a new height, new fonts).
    void invalidateLayout();
    void ensureLayout() const;
    // Measures the items of the columns [begin, end) not measured yet; true when any was.
    bool measureColumns(int begin, int end) const;
    // Measures the items of one column without laying out again; false when it was measured.
    bool measureItemsOf(int column) const;
    // Measures the columns in view, keeping `anchor` (a column; by default the first measured one in
    // view) where it stands on screen, so that nothing the user looks at moves.
    void measureColumnsInView(std::optional<int> anchor = std::nullopt);
    // One slice of measuring the columns out of view, on a later turn than the first screen.
    void measureSlice();
    // Runs `measure` and scrolls by as much as it moved the anchor column's leading edge.
    void keepColumnInPlace(std::optional<int> anchor, const std::function<void()>& measure);
    void updateScrollRange();
    std::optional<int> firstColumnInView() const;
    QModelIndex indexOfPath(ColumnFlowLayout::IndexPath path) const;
    // Shows the empty-folder message or the loading indicator by the rows and the window's count.
    void updateLayers();
    // An arrow key that leads past either end, or that starts without a current item; false when the
    // usual move takes it.
    bool arrowKey(QKeyEvent& event);
    // Left or Right (`direction` +1 forward on screen) from the current item at the remembered row;
    // none past either end.
    QModelIndex horizontalMove(int direction, bool extending);
    // Before the rows change: what the user looks at, to be shown at the same place afterwards.
    void rememberScrollPlace();
    void restoreScrollPlace();
    // The items of the columns that meet a band of the viewport.
    QList<FileItemPtr> itemsInBand(const QRect& band) const;

    // The band a drag from empty space draws.
    SelectionBand* m_band = nullptr;
    FileRowModel* m_rows;
    FileListDelegate* m_delegate;
    mutable FileListDataSource m_source;
    mutable ColumnFlowLayout m_flow;
    // Each row's preferred width, below 0 until measured: the layout reads every row's. Names are
    // measured (into each item's `intrinsicWidth`, which outlives a change of the rows) for the
    // columns in view before they are drawn, the others in slices on later turns: measuring 100,000
    // names at once held the first screen for half a second.
    mutable std::vector<float> m_widths;
    QTimer* m_measureTimer = nullptr;
    // Since the rows last changed: a slice waits until the turn that took the change is over.
    QElapsedTimer m_sinceRowsChanged;
    bool m_measuring = false;
    // In a resize of the viewport or a paint, which lay the scroll bar out themselves.
    bool m_resizing = false;
    bool m_painting = false;
    // The font the items' names were measured in: another one measures every item again.
    mutable QString m_measuredFont;
    mutable bool m_rowsValid = false;
    mutable bool m_layoutValid = false;
    FileViewLayers m_layers;
    std::optional<int> m_dropRow;
    // The row Left and Right keep across short columns and groups; taken for a number of items per
    // column and with or without Shift, forgotten when either changes.
    std::optional<int> m_desiredRow;
    int m_desiredRowColumnHeight = 0;
    bool m_desiredRowExtending = false;
    SelectionSettle* m_settle;
    ThumbnailEviction* m_eviction;
    // The item the user looks at before the rows change and its distance from the viewport's left
    // edge, with the scroll position to fall back on when the item went.
    struct ScrollPlace
    {
        FileItemPtr item;
        int row = 0;
        int offset = 0;
        int scroll = 0;
    };
    std::optional<ScrollPlace> m_scrollPlace;
    bool m_scrollToStart = false;
    // Between the first notice of a change of the rows and its end.
    bool m_rowsChanging = false;
};
