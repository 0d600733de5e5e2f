#pragma once

#include "views/common/RenameFieldDelegate.h"
#include <QPointer>

class States;

// Draws the table's cells: the name with the item's icon, its git badge and its colour-tag circles, every
// text dimmed for hidden items (and names of items marked by the last Cut), and the whole row faded while the
// window is not the key window. No widget per cell. Main thread.
class TableDelegate : public RenameFieldDelegate
{
    Q_OBJECT

public:
    explicit TableDelegate(States* states, QObject* parent = nullptr);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The rename field of a name cell (`MyTextField`); no editor for other columns.
    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the icon of a name cell is drawn within `option.rect`.
    QRect iconRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // What a name cell draws within `option.rect`: its icon and its text, from the leading edge.
    QRect nameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // How far the leading column's content stays from the table's edge.
    static constexpr int leadingInset = 12;

    // The opacity of a presentation in a window that is not the key window.
    static constexpr double inactiveOpacity = 0.65;
    // The opacity of a dimmed text.
    static constexpr double dimmedOpacity = 0.5;

protected:
    // The field knows the name as the cell shows it.
    QString shownName(const QModelIndex& index) const override;
    static QStyleOptionViewItem insetOption(const QStyleOptionViewItem& option, const QModelIndex& index);
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // A cell as QStyledItemDelegate draws it, its text laid out once rather than at every paint.
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QPointer<States> m_states;
};
