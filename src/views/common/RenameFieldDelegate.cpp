#include "views/common/RenameFieldDelegate.h"

#include "views/common/FileViewController.h"
#include "views/common/MyTextField.h"

void RenameFieldDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    Q_UNUSED(model);
    Q_UNUSED(index);
    if (auto* field = qobject_cast<MyTextField*>(editor))
        field->commit(FileViewController::renamedItemStaysSelected(field->fileView()));
}

void RenameFieldDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (auto* field = qobject_cast<MyTextField*>(editor))
        field->endEditing();
    QStyledItemDelegate::destroyEditor(editor, index);
}
