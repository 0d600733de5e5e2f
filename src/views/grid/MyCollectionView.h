#pragma once

#include "model/files/FileItem.h"
#include "views/common/FileDrops.h"
#include "views/common/FileListDataSource.h"
#include "views/common/FileView.h"
#include "views/common/FirstPictures.h"
#include "views/common/SelectionBand.h"
#include "views/common/TypeSelect.h"
#include "views/grid/GridLayout.h"
#include "views/quicklook/PreviewPanel.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class CollectionController;
class CollectionEditContoller;
class FileRowModel;
class QMenu;
class SelectionSettle;
class States;
class TargetBorderView;

// The icon grid of a folder: the window's rows as icons with names in rows that wrap at the view's
// width, groups under headers pinned to the top while their items show. A view over the window's row
// model and its one selection model, so switching between the views keeps the selection. Items are
// painted (`CollectionItem`); the only widget per grid is the rename editor. The file commands, the
// context menu and the drops are the file views' shared ones, on this grid's items. Main thread.
class MyCollectionView : public QAbstractItemView,
                         public FileView,
                         public PreviewPanelController,
                         public PreviewPanelDataSource,
                         public PreviewPanelDelegate
{
    Q_OBJECT

public:
    using IndexPath = GridLayout::IndexPath;

    MyCollectionView(States* states, FileRowModel* rows, QWidget* parent = nullptr);
    ~MyCollectionView() override;

    FileRowModel* rows() const { return m_rows; }
    const GridLayout& layout() const;
    const FileListDataSource& dataSource() const;

    // The file-view commands on the grid's items.
    void selectFirstItem() override;
    // The grid's three sizes: icons of 64, 128 and 256 points.
    void applyIconSizeCommand(Command command) override;
    // What the controller asks of the grid. Return opens the selection only: the grid's current
    // item without a selection is not shown as chosen.
    QList<FileItemPtr> itemsToOpen() const override { return selectedItems(); }
    void showDropTarget(const FileDropPlan& plan) override;
    void dragMovedTo(const QPoint& viewportPoint) override;
    bool zoomIcons(int step) override;
    bool handleViewKey(QKeyEvent& event) override;
    TypeSelectController::Items typeSelectItems() override;
    void endRenameForMenu() override;
    bool slowClickRenamesAt(const QPoint& viewportPoint) const override;
    void itemOpening(const FileItemPtr& item) override { playOpenZoom(item); }
    // The row a drag would drop onto (a folder, an application, an archive), drawn highlighted.
    std::optional<int> dropRow() const { return m_dropRow; }
    void setBorderOverlay(TargetBorderView* border);
    CollectionController* controller() const { return m_controller; }
    CollectionEditContoller* editLabel() const { return m_editLabel; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    // Content coordinates of an item's cell (none when the row is no item).
    std::optional<QRectF> itemFrame(int row) const;
    QModelIndex indexOfPath(IndexPath path) const;
    // The vertical position the user chose, kept while the grid reflows.
    double intendedY() const { return m_intendedY; }
    // Reads the rows again and lays them out, keeping the place, the selection and the column of
    // arrow moves afresh: what a grown redraw counter asks for.
    void reload();
    // The open animation of an item shown in the grid: its picture grows to twice its size and fades.
    void playOpenZoom(const FileItemPtr& item);

    // Opens the rename editor on the item of `row` (the single selected item when none); false when
    // the item cannot be renamed in place.
    bool beginRename(std::optional<int> row = std::nullopt) override;

    // The target of an arrow key from the focused item (Qt's key), extending with Shift; none at the
    // edges of the grid. Vertical moves keep the column they started in across short rows and groups.
    std::optional<IndexPath> nextIndexPathForArrow(IndexPath focused, int key, bool extending);
    std::optional<IndexPath> focusedIndexPath() const;
    // Steps the icon size by `delta` points, within 0 to 192, and lays the grid out again.
    void zoomBy(double delta);
    // The icon-size change of a wheel turn with Ctrl held: 2 points per 13 of the system's scroll
    // distance (Qt reports 120 per notch, 15 lines of 8 units), rounded half away from zero.
    static double zoomStepForWheel(int angleDeltaY);

    // Quick Look: the panel lists the selected items in display order.
    bool acceptsPreviewPanelControl(PreviewPanel* panel) override;
    void beginPreviewPanelControl(PreviewPanel* panel) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;
    int numberOfPreviewItems(PreviewPanel* panel) const override;
    QUrl previewItemAt(PreviewPanel* panel, int index) const override;
    QRect sourceFrameOnScreen(PreviewPanel* panel, const QUrl& item) override;
    QPixmap transitionImage(PreviewPanel* panel, const QUrl& item) override;
    bool handleEvent(PreviewPanel* panel, QKeyEvent* event) override;

protected:
    void menuOutlineChanged(bool targetChanged) override;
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
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void dataChanged(
        const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;

private:
    friend class CollectionController;
    void invalidateRows();
    void invalidateLayout();
    void ensureLayout() const;
    void selectPath(IndexPath path, bool extend);
    void setTarget(bool target);
    void paintHeaders(QPainter& painter, const QRect& dirty);
    bool clickStatusBadge(const QPoint& viewportPoint);

    // The band a drag from empty space draws.
    SelectionBand* m_band = nullptr;
    FileRowModel* m_rows;
    QPointer<TargetBorderView> m_border;
    CollectionController* m_controller;
    CollectionEditContoller* m_editLabel;
    // While an arrow key is down the window is not told of each step; after its release, once the
    // selection rested, it is told once.
    SelectionSettle* m_settle;
    mutable FileListDataSource m_source;
    mutable GridLayout m_layout;
    mutable bool m_rowsValid = false;
    mutable bool m_layoutValid = false;
    double m_intendedY = 0;
    bool m_scrollingByProgram = false;
    // In a resize of the viewport, which the base lays out.
    bool m_resizing = false;
    std::optional<int> m_dropRow;
    std::optional<int> m_desiredColumn;
    int m_desiredColumnRowWidth = 0;
    bool m_desiredColumnExtending = false;
    bool m_arrowPressed = false;
    QPointer<PreviewPanel> m_previewPanel;
    FirstPictures m_firstPictures {viewport()};
};
