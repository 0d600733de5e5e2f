#pragma once

#include "model/files/FileItem.h"
#include "views/files/ColumnFlowLayout.h"
#include "views/files/FileListDataSource.h"
#include "views/files/TypeSelect.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <vector>

class FileRowModel;
class States;

// Paints one item of the list: its icon and its name, highlighted when selected.
class FileListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A section's header: the group's title and its item count.
    void paintHeader(
        QPainter* painter, const QRect& rect, const QModelIndex& index, const QPalette& palette) const;

    static double iconSide();
    // The height of every item, from the font and the icon size.
    static double itemHeight(const QFontMetricsF& metrics);
    // The width an item with this name asks for: icon, gaps and the name, up to a limit.
    static double preferredWidth(const QString& name, const QFontMetricsF& metrics);
};

// The list presentation of a folder: the window's rows as icon and name, filling a column from top to
// bottom, then the next column; the content scrolls sideways. A view over the window's row model and
// its one selection model, so switching between the table and the list keeps the selection. Main thread.
class FilesList : public QAbstractItemView
{
    Q_OBJECT

public:
    FilesList(States* states, FileRowModel* rows, QWidget* parent = nullptr);

    FileRowModel* rows() const { return m_rows; }
    const ColumnFlowLayout& flow() const;
    const FileListDataSource& dataSource() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    // A double click on an item, or Return: the items to open (the selection, else the current item).
    void openRequested(const QList<FileItemPtr>& items);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The rows changed: sections and widths are read again at the next use.
    void invalidateRows();
    // The widths stay; the columns are laid out again (a new height, new fonts).
    void invalidateLayout();
    void ensureLayout() const;
    QModelIndex indexOfPath(ColumnFlowLayout::IndexPath path) const;
    QList<FileItemPtr> itemsToOpen() const;
    // Offers a key to type-to-select; false when it is not for it.
    bool typeSelect(QKeyEvent* event);

    QPointer<States> m_states;
    FileRowModel* m_rows;
    FileListDelegate* m_delegate;
    mutable FileListDataSource m_source;
    mutable ColumnFlowLayout m_flow;
    // Each row's preferred width, measured once per change of the rows.
    mutable std::vector<double> m_widths;
    mutable bool m_rowsValid = false;
    mutable bool m_layoutValid = false;
    TypeSelectController m_typeSelect;
};
