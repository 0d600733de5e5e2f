#pragma once

#include "model/files/FileItem.h"
#include "views/common/FileDrops.h"
#include "views/common/FileView.h"
#include "views/common/FirstPictures.h"
#include "views/common/TypeSelect.h"
#include "views/gallery/GalleryDelegate.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

class FileRowModel;
class States;

// The gallery's thumbnail strip: the window's rows as one horizontal row of thumbnails with names,
// over the window's row model and its one selection (the gallery is never grouped: header rows are
// skipped). It scrolls left to right, starting at the right end in a right-to-left interface; the
// wheel scrolls it sideways. Thumbnails are made in the background for the items in view, under the
// shared permits, and those scrolled far away are released. It answers the file views' commands,
// has their context menu and renames in place. Main thread.
class GalleryStripe : public QAbstractItemView, public FileView
{
    Q_OBJECT

public:
    static constexpr int slot = 96;
    // Left and right inset of the row, and its top and bottom inset.
    static constexpr int sideInset = 16;
    static constexpr int topInset = 8;

    GalleryStripe(States* states, FileRowModel* rows, QWidget* parent = nullptr);

    FileRowModel* rows() const { return m_rows; }
    // The model row of each strip position, in display order.
    const std::vector<int>& positions() const;
    std::optional<int> positionOfRow(int row) const;
    QSizeF itemSize() const;
    // The rectangle of a strip position in content coordinates.
    QRectF itemRect(int position) const;
    // A rectangle of the viewport laid out from the left, placed by the layout's direction (and back).
    QRect mirrored(const QRect& rect) const;
    // The strip positions that meet the content range [left, right).
    std::pair<int, int> positionsIn(double left, double right) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    // The preview's step buttons: the previous or next item, wrapping at the ends.
    void step(bool forward);
    // Scrolls to the start (the right end in a right-to-left interface).
    void scrollToStart();
    // The thumbnails of items more than a few screens away from the view go back to the on-disk store.
    void evictThumbnails();

    // The window's table, over the same rows and selection: the Quick Look panel it controls is the
    // strip's.
    void setWindowHost(FileView* table);

    // The file-view commands on the strip's items.
    // The rows whose every cell is selected: the strip shows whole rows only.
    QList<ItemRange> selectedRowRanges() const override;
    void selectFirstItem() override;
    // The strip's items keep their size: the icon-size commands are the other views'.
    void applyIconSizeCommand(Command command) override { Q_UNUSED(command); }

    // What the controller asks of the strip.
    void showDropTarget(const FileDropPlan& plan) override;
    void dragMovedTo(const QPoint& viewportPoint) override;
    bool handleViewKey(QKeyEvent& event) override;
    TypeSelectController::Items typeSelectItems() override;
    bool slowClickRenamesAt(const QPoint& viewportPoint) const override;
    bool resizeEndsRename() const override { return true; }
    QWidget* quickLookOwner() override { return m_windowHostWidget ? m_windowHostWidget.data() : this; }
    // Opens the rename field on the item of `row` (the first selected one when none).
    bool beginRename(std::optional<int> row = std::nullopt) override;
    std::optional<int> dropRow() const { return m_dropRow; }

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void dataChanged(
        const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void invalidate();
    void ensurePositions() const;
    QModelIndex indexOfPosition(int position) const;
    // The thumbnail of an item in view: its picture when it has one, else it starts the loading once.
    const QImage* thumbnailFor(const FileItemPtr& item, int row);
    bool wantsThumbnail(const FileItem& item) const;
    void loadThumbnail(const FileItemPtr& item, int row);
    void showThumbnail(const FileItemPtr& item, int requestedAt);

    FileRowModel* m_rows;
    QPointer<QWidget> m_windowHostWidget;

    // The item a drop would go into (a folder, an application, an archive), drawn as the target.
    std::optional<int> m_dropRow;
    GalleryDelegate* m_delegate;
    FirstPictures m_firstPictures {viewport()};
    mutable std::vector<int> m_positions;
    mutable bool m_positionsValid = false;
    QTimer m_evictionTimer;
    // An arrow key is down: the window hears of the selection only once it has rested 0.2 s after
    // the key's release, so that running along the row loads no picture on the way.
    bool m_arrowPressed = false;
    void holdDelivery(bool held);
    void arrowReleased();
    // The wheel's fraction of a step not yet scrolled.
    double m_wheelRemainder = 0;
};
