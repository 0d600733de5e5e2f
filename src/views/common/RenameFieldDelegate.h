#pragma once

#include <QStyledItemDelegate>

// The delegate of a file view whose editor is the rename field (`MyTextField`): the edit commits
// through the field, and a click on another item meanwhile leaves that item selected. Main thread.
class RenameFieldDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
};
