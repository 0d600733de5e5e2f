/*
 * Puts the modal questions that come before a permanent deletion and runs the emptying of the
 * Trash. Both questions go through askDestructive(), which returns true only when the destructive
 * button was clicked. Emptying starts on the main thread, lists the Trash on a background queue,
 * then returns to the main queue to ask and to start the deletion.
 */
#include "views/operations/DeleteConfirmation.h"

#include "model/prefs/States.h"
#include "model/utilities/ModalDepth.h"
#include "model/operations/FileOperation.h"
#include "model/operations/TrashContents.h"
#include "platform/DispatchQueue.h"
#include "platform/TextDirection.h"

#include <QPointer>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A warning with Cancel as the default and one destructive button; true when that button was chosen.
bool askDestructive(QWidget* parent, const QString& title, const QString& question, const QString& action,
    const QString& objectName)
{
    // A name in the question reads in its own direction.
    QMessageBox alert(QMessageBox::Warning, title,
        isolatedQuotations(question, parent ? parent->layoutDirection() : QGuiApplication::layoutDirection()),
        QMessageBox::NoButton, parent);
    alert.setInformativeText(
        QCoreApplication::translate("DeleteConfirmation", "This action is immediate and cannot be undone."));
    QPushButton* cancel = alert.addButton(
        QCoreApplication::translate("DeleteConfirmation", "Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = alert.addButton(action, QMessageBox::DestructiveRole);
    // Enter picks Cancel, so a stray key press deletes nothing.
    alert.setDefaultButton(cancel);
    alert.setObjectName(objectName);
    {
        // The scope covers only the dialog's own event loop, so the modal depth is back to its
        // former value before the answer is read.
        const ModalDepthScope modal;
        alert.exec();
    }
    // Escape or closing the window counts as the Cancel button, so both give false here.
    return alert.clickedButton() == confirm;
}

} // namespace

bool confirmPermanentDeletion(QWidget* parent, bool itemsAreInTrash, const QStringList& names)
{
    if (itemsAreInTrash)
        return true;
    // names.first() is read only for exactly one name; an empty list takes the counting form.
    const QString question = names.size() == 1
        ? QCoreApplication::translate("DeleteConfirmation", "Delete “%1” permanently?").arg(names.first())
        : QCoreApplication::translate("DeleteConfirmation", "Delete the %n selected items permanently?", nullptr,
            int(names.size()));
    // The title says what the window is for; the question is said once, in the window.
    return askDestructive(parent, QCoreApplication::translate("DeleteConfirmation", "Delete Permanently"),
        question, QCoreApplication::translate("DeleteConfirmation", "Delete"), QStringLiteral("deleteConfirmation"));
}

bool confirmEmptyTrash(QWidget* parent, int itemCount)
{
    const QString question = QCoreApplication::translate("DeleteConfirmation",
        "Are you sure you want to permanently erase the %n items in the Trash?", nullptr, itemCount);
    const QString emptyTrash = QCoreApplication::translate("DeleteConfirmation", "Empty Trash");
    return askDestructive(parent, emptyTrash, question, emptyTrash, QStringLiteral("emptyTrashConfirmation"));
}

void emptyTrashAfterAsking(QWidget* parent, States* states)
{
    // The window and the states can be destroyed while the listing runs, so guarded pointers are
    // carried along and first tested on the main thread.
    const QPointer<QWidget> window = parent;
    const QPointer<States> target = states;
    DispatchQueue::global().async([window, target] {
        const QList<QUrl> items = listTrashForEmptying();
        DispatchQueue::main().async([window, target, items] {
            // The states are tested again after the question, because its event loop can run long
            // enough for them to go. A window that has gone only leaves the alert without a
            // parent.
            if (items.isEmpty() || !target)
                return;
            // What the question counts is what goes: items trashed while it is open stay.
            if (!confirmEmptyTrash(window, int(items.size())) || !target)
                return;
            FileOperation::create(target)->deleteItems(items);
        });
    });
}
