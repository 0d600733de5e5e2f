/*
 * Supplies the message boxes for two questions: where the first settings sync starts from, and
 * what to do when the Trash cannot be browsed. installModelAlerts registers them as handlers, so
 * they can only be used through those hooks once it has run. Each box blocks in exec, and its
 * answer is read from the clicked button.
 */
#include "views/ModelAlerts.h"

#include "model/files/MergedListings.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

FirstSyncChoice askFirstSyncWithMessageBox()
{
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setText(QCoreApplication::translate("PreferencesSync", "Share Arvenzo Settings Through Your Settings Folder"));
    box.setInformativeText(QCoreApplication::translate("PreferencesSync",
        "The settings are shared through the folder you chose for them. Choose whether to start from the settings already in that folder or from the settings of this computer."));
    // Both choices have the accept role, so the role cannot tell them apart; the answer is found
    // by comparing button pointers.
    QPushButton* pull = box.addButton(
        QCoreApplication::translate("PreferencesSync", "Use the Folder’s Settings"), QMessageBox::AcceptRole);
    QPushButton* push = box.addButton(
        QCoreApplication::translate("PreferencesSync", "Use This Computer’s Settings"), QMessageBox::AcceptRole);
    QPushButton* cancel
        = box.addButton(QCoreApplication::translate("PreferencesSync", "Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(pull);
    // Escape and closing the box count as Cancel, so neither sync direction is chosen that way.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == pull)
        return FirstSyncChoice::Pull;
    if (box.clickedButton() == push)
        return FirstSyncChoice::Push;
    return FirstSyncChoice::Cancel;
}

void showFullDiskAccessPrompt(std::function<void()> onDecline)
{
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setText(QCoreApplication::translate("Standalone", "Full Disk Access required"));
    alert.setInformativeText(QCoreApplication::translate("Standalone",
        "Trash is only browsable when Arvenzo has Full Disk Access. Grant access in System Settings > "
        "Privacy & Security > Full Disk Access."));
    QPushButton* open = alert.addButton(
        QCoreApplication::translate("Standalone", "Open System Settings"), QMessageBox::AcceptRole);
    alert.addButton(QCoreApplication::translate("Localizable", "Cancel"), QMessageBox::RejectRole);
    // The depth is raised only while the alert is open, and is lowered again before the answer is
    // handled.
    incrementModalAlertDepth();
    alert.exec();
    decrementModalAlertDepth();
    // Linux has no privacy pane for this grant; the access is the user's own rights.
    if (alert.clickedButton() == open)
        return;
    // Every answer but the open button ends here, Escape included. The setting is changed before
    // onDecline runs, so the callback comes after the Trash was switched off.
    Preferences::shared().setShowTrash(false);
    if (onDecline)
        onDecline();
}

void installModelAlerts()
{
    setFirstSyncQuestion(askFirstSyncWithMessageBox);
    setFullDiskAccessPrompt([](std::function<void()> onDecline) { showFullDiskAccessPrompt(std::move(onDecline)); });
}
