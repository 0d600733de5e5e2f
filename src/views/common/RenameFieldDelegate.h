#pragma once

#include <QStyledItemDelegate>

// The delegate of a file view whose editor is the rename field (`MyTextField`): the edit commits
// through the field, and a click on another item meanwhile leaves that item selected. Main thread.
class RenameFieldDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The field takes the item once, as the edit begins: a repaint meanwhile keeps what is typed.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    // The name the row shows for its item where it differs from the item's file name (empty: the
    // file name).
    virtual QString shownName(const QModelIndex& index) const
    {
        Q_UNUSED(index);
        return {};
    }
};
