#pragma once

#include "model/archives/ArchiveItem.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class ArchiveOutlineView;
class States;

// The archive outline's cells and selection: entries changed since the archive was opened in bold,
// hidden ones and folder sizes faded, names shortened at the end or in the middle as the settings
// say; the user's selection published to the window (once the arrow keys rest) and put back after a
// re-listing by the entries' paths; the window's sort options as the outline's first sort key.
// Main thread.
class ArchiveDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using SelectionChanged = std::function<void(const QList<ArchiveItemPtr>&)>;
    ArchiveDelegate(States* global, SelectionChanged selectionChanged, QObject* parent = nullptr);

    // The row height from the settings: font size × 1.5 + 23 + the row gap.
    static int rowHeight();

    // The selection last published or pushed by the window.
    QList<MutableArchiveItemPtr> selectedItems;
    // The user's last change emptied the selection: the window's selection is not pushed back.
    bool userDeselected = false;

    void selectionDidChange(ArchiveOutlineView* outline);
    // Selects the rows of `selectedItems` still in the tree (matched by their paths' hash), while the
    // outline has no selection.
    void restoreSelection(ArchiveOutlineView* outline);
    // The window's sort key and order as the outline's first sort key; other keys stay behind it.
    void applySortDescriptors(ArchiveOutlineView* outline);
    // The outline stores its layout after a column was resized or moved.
    void columnLayoutChanged(ArchiveOutlineView* outline);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QPointer<States> m_global;
    SelectionChanged m_selectionChanged;
};
