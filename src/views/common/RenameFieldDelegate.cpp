/*
 * Ties the view's editor calls to the rename field: setEditorData opens the edit, setModelData
 * commits it and destroyEditor closes whatever is still open.
 */
#include "views/common/RenameFieldDelegate.h"

#include "views/common/FileViewController.h"
#include "views/common/MyTextField.h"

#include "model/listing/FileRowModel.h"

void RenameFieldDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* field = qobject_cast<MyTextField*>(editor);
    if (!field || field->isEditingStarted())
        return;
    const FileItemPtr item = index.data(FileRowModel::ItemRole).value<FileItemPtr>();
    field->takeItem(item, item ? shownName(index) : QString());
    field->beginEditing();
}

void RenameFieldDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    Q_UNUSED(model);
    Q_UNUSED(index);
    // The model is not written to: the field asks for the rename itself, and the row changes when
    // the folder is read again.
    if (auto* field = qobject_cast<MyTextField*>(editor))
        field->commit(FileViewController::renamedItemStaysSelected(field->fileView()));
}

void RenameFieldDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Catches cancelled and refused edits, which would otherwise leave the view marked as editing;
    // after a successful commit it does nothing.
    if (auto* field = qobject_cast<MyTextField*>(editor))
        field->endEditing();
    QStyledItemDelegate::destroyEditor(editor, index);
}
