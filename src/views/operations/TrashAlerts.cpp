/*
 * Asks the user about trash and clipboard matters in modal message boxes and turns the button
 * pressed into the engine's answer. installTrashAlerts() registers three of the functions as
 * callbacks, so the engine can ask without knowing about widgets. returnUnpastedCutItemsAndTell()
 * is called directly instead: it does the work first and speaks up only if something was left
 * behind. The alerts all run through runTrashAlert(), which blocks the caller until the box is
 * closed.
 */
#include "views/operations/TrashAlerts.h"

#include "model/operations/UnpastedCutItems.h"
#include "model/operations/Updater.h"
#include "model/utilities/ModalDepth.h"
#include "platform/FileSystem.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString trashAlertText(const char* text)
{
    return QCoreApplication::translate("FileOperation", text);
}

// The scope counts this alert as an open modal for exactly as long as exec() runs its nested event
// loop.
void runTrashAlert(QMessageBox& alert)
{
    ModalDepthScope counted;
    alert.exec();
}

// Cleaning the path drops a trailing slash, which would otherwise leave the name empty:
// "/tmp/docs/" gives "docs".
QString unpastedName(const QUrl& url)
{
    return QFileInfo(QDir::cleanPath(localFilePath(url))).fileName();
}

} // namespace

bool askClipboardReplaced()
{
    QMessageBox alert(QApplication::activeWindow());
    alert.setIcon(QMessageBox::Question);
    alert.setText(trashAlertText("Clipboard Replaced"));
    alert.setInformativeText(
        trashAlertText("The clipboard was replaced while items cut to Trash were waiting "
                       "to be pasted. Those items remain in Trash."));
    QPushButton* restore = alert.addButton(trashAlertText("Restore Clipboard"), QMessageBox::AcceptRole);
    // Closing the alert leaves the new clipboard alone, as "Proceed" does.
    QPushButton* proceed = alert.addButton(trashAlertText("Proceed"), QMessageBox::RejectRole);
    alert.setDefaultButton(restore);
    alert.setEscapeButton(proceed);
    runTrashAlert(alert);
    // True only for a press of Restore Clipboard; Escape and closing the box count as Proceed and
    // give false.
    return alert.clickedButton() == restore;
}

// Delete All and Skip make sense only with more items to come, so without manyItems they are not
// made and their pointers stay null. Whatever is not one of the other buttons counts as Cancel.
OperationRun::TrashAnswer askTrashRefusal(const QString& message, const QString& informative, bool manyItems)
{
    QMessageBox alert(QApplication::activeWindow());
    alert.setIcon(QMessageBox::Warning);
    alert.setText(message);
    alert.setInformativeText(informative);
    QPushButton* deleteOne
        = alert.addButton(trashAlertText("Delete Permanently"), QMessageBox::DestructiveRole);
    QPushButton* deleteAll
        = manyItems ? alert.addButton(trashAlertText("Delete All"), QMessageBox::DestructiveRole) : nullptr;
    QPushButton* skip
        = manyItems ? alert.addButton(trashAlertText("Skip"), QMessageBox::ActionRole) : nullptr;
    QPushButton* cancel = alert.addButton(trashAlertText("Cancel"), QMessageBox::RejectRole);
    // Return never deletes.
    deleteOne->setAutoDefault(false);
    if (deleteAll)
        deleteAll->setAutoDefault(false);
    // An auto-default button takes over Return when it has the focus, so switching that off on the
    // delete buttons and making Cancel the default belong together.
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    runTrashAlert(alert);
    const QAbstractButton* clicked = alert.clickedButton();
    if (clicked == deleteOne)
        return OperationRun::TrashAnswer::deletePermanently;
    // The null test matters: if no button was recorded as clicked, a bare comparison would match
    // the missing button and answer deleteAll.
    if (deleteAll && clicked == deleteAll)
        return OperationRun::TrashAnswer::deleteAll;
    if (skip && clicked == skip)
        return OperationRun::TrashAnswer::skip;
    return OperationRun::TrashAnswer::cancel;
}

// Cancel is both the default and the fall-through answer, so the item is moved or deleted only on
// an explicit press of that button.
OperationRun::PrivateTrashAnswer askKeepInPrivateTrash(const QString& message, const QString& informative)
{
    QMessageBox alert(QApplication::activeWindow());
    alert.setObjectName(QStringLiteral("privateTrashQuestion"));
    alert.setIcon(QMessageBox::Warning);
    alert.setText(message);
    alert.setInformativeText(informative);
    QPushButton* keep = alert.addButton(trashAlertText("Move to Arvenzo’s Trash"), QMessageBox::AcceptRole);
    QPushButton* remove = alert.addButton(trashAlertText("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert.addButton(trashAlertText("Cancel"), QMessageBox::RejectRole);
    // Return and Escape leave the item on its server.
    keep->setAutoDefault(false);
    remove->setAutoDefault(false);
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    runTrashAlert(alert);
    const QAbstractButton* clicked = alert.clickedButton();
    if (clicked == keep)
        return OperationRun::PrivateTrashAnswer::moveToPrivateTrash;
    if (clicked == remove)
        return OperationRun::PrivateTrashAnswer::deleteImmediately;
    return OperationRun::PrivateTrashAnswer::cancel;
}

void returnUnpastedCutItemsAndTell(bool updateClipboard)
{
    // The items are put back whether or not an alert follows; kept lists those that could not be,
    // each with its former place first in the pair.
    const UnpastedCutItems outcome = returnUnpastedCutItems(updateClipboard);
    if (outcome.kept.isEmpty())
        return;
    QMessageBox alert(QApplication::activeWindow());
    alert.setIcon(QMessageBox::Information);
    if (outcome.kept.size() == 1) {
        const QUrl former = outcome.kept.first().first;
        alert.setText(trashAlertText("“%1” Was Not Put Back").arg(unpastedName(former)));
        // The name is in the title, so the text gives only the folder: for "/home/a/x.txt" that is
        // "/home/a".
        alert.setInformativeText(
            trashAlertText("It was cut to the Trash and not pasted. It could not go back to “%1”: an item of "
                           "that name is there now, or the folder is gone. It stays in the Trash.")
                .arg(QFileInfo(QDir::cleanPath(localFilePath(former))).path()));
    } else {
        // Calls translate() directly because trashAlertText() takes no count, and the count is
        // what fills in %n and picks the plural form.
        alert.setText(QCoreApplication::translate(
            "FileOperation", "%n Cut Items Were Not Put Back", nullptr, int(outcome.kept.size())));
        alert.setInformativeText(trashAlertText(
            "They were cut to the Trash and not pasted. They could not go back where they were "
            "cut from: items of those names are there now, or the folders are gone. They stay in "
            "the Trash."));
        QStringList places;
        // Full former paths, one per line, since the items may come from different folders. They
        // sit behind the box's details button, so a long list does not swell the alert.
        for (const auto& pair : outcome.kept)
            places.append(QDir::cleanPath(localFilePath(pair.first)));
        alert.setDetailedText(places.join(QLatin1Char('\n')));
    }
    alert.addButton(QMessageBox::Ok);
    runTrashAlert(alert);
}

// Only hands over the functions; no box appears until the engine calls one. They open widgets, so
// those calls have to come on the main thread.
void installTrashAlerts()
{
    Updater::setReplacedClipboardQuestion(askClipboardReplaced);
    OperationRun::setTrashQuestion(askTrashRefusal);
    OperationRun::setPrivateTrashQuestion(askKeepInPrivateTrash);
}
