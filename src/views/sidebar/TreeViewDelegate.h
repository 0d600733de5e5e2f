#pragma once

#include "model/dirs/DirItem.h"

#include <QPointer>
#include <QStyledItemDelegate>

class States;

// Draws the cells of the sidebar: the node's icon (in its tint: a tag's, a folder's label or its
// section's colour, iconTint), its name dimmed for sections,
// hidden and unmounted nodes, its colour-tag circles, the stars of a rating node and the eject or
// connect button, which it also hit-tests. No widget per row. Main thread only.
class TreeViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TreeViewDelegate(States* states, QObject* parent = nullptr);

    QPointer<States> global;

    // Which button a node's row carries: none, eject (a mounted ejectable or external volume) or
    // connect (an unmounted share).
    enum class Button { None, Eject, Connect };
    static Button buttonOf(const DirItem& node);
    // Where the button of a row lies.
    static QRect buttonRect(const QRect& cell, Qt::LayoutDirection direction);
    // The colour of a node's icon: a tag node's tag colour; a folder's colour tag when "Show folder
    // label color" is on; its section's colour; none for the theme colour.
    static QColor iconTint(const DirItem& node);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // The inline rename field of a row.
    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The font of a node's name.
    static QFont nameFont(const QFont& base, const DirItem& node);

signals:
    void ejectClicked(const DirItemPtr& node);
    void connectClicked(const DirItemPtr& node);

private:
    void paintStars(QPainter* painter, const QRect& rect, const DirItem& node, bool rightToLeft) const;
};
