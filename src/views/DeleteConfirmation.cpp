/*
 * Shows the modal warnings that stand before permanent deletion and emptying the Trash, and
 * returns the answer. Both build a message box with a cancel and a destructive button, run it
 * inside a ModalDepthScope, and compare the clicked button with the destructive one. Nothing is
 * deleted here; the caller acts on the result.
 */
#include "views/DeleteConfirmation.h"

#include "model/utilities/ModalDepth.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool confirmPermanentDeletion(QWidget* parent, bool itemsAreInTrash)
{
    if (itemsAreInTrash)
        return true;
    const QString question = QCoreApplication::translate(
        "DeleteConfirmation", "Are you sure you want to delete the selected items permanently?");
    QMessageBox alert(QMessageBox::Warning, question, question, QMessageBox::NoButton, parent);
    alert.setInformativeText(
        QCoreApplication::translate("DeleteConfirmation", "This action is immediate and cannot be undone."));
    QPushButton* cancel = alert.addButton(
        QCoreApplication::translate("DeleteConfirmation", "Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = alert.addButton(
        QCoreApplication::translate("DeleteConfirmation", "Delete"), QMessageBox::DestructiveRole);
    alert.setDefaultButton(cancel);
    alert.setObjectName(QStringLiteral("deleteConfirmation"));
    {
        // The braces end the scope as soon as the alert closes, so the modal depth does not stay
        // raised for the rest of the function.
        const ModalDepthScope modal;
        alert.exec();
    }
    // Escape or closing the window counts as Cancel, the one button with the reject role, so it
    // gives false.
    return alert.clickedButton() == remove;
}

bool confirmEmptyTrash(QWidget* parent, int itemCount)
{
    // Qt puts itemCount in place of %n: 3 gives "erase the 3 items".
    const QString question = QCoreApplication::translate("DeleteConfirmation",
        "Are you sure you want to permanently erase the %n items in the Trash?", nullptr, itemCount);
    QMessageBox alert(QMessageBox::Warning, QCoreApplication::translate("DeleteConfirmation", "Empty Trash"),
        question, QMessageBox::NoButton, parent);
    alert.setInformativeText(
        QCoreApplication::translate("DeleteConfirmation", "This action is immediate and cannot be undone."));
    QPushButton* cancel = alert.addButton(
        QCoreApplication::translate("DeleteConfirmation", "Cancel"), QMessageBox::RejectRole);
    QPushButton* empty = alert.addButton(
        QCoreApplication::translate("DeleteConfirmation", "Empty Trash"), QMessageBox::DestructiveRole);
    alert.setDefaultButton(cancel);
    alert.setObjectName(QStringLiteral("emptyTrashConfirmation"));
    {
        const ModalDepthScope modal;
        alert.exec();
    }
    return alert.clickedButton() == empty;
}
