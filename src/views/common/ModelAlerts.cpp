/*
 * Asks the user the questions that the models raise and turns the button clicked into a return
 * value, a changed preference or a relaunch. installModelAlerts registers the functions as
 * callbacks, so the models can ask without knowing about message boxes. Each box runs modally, and
 * its function goes on only once the box is closed.
 */
#include "views/common/ModelAlerts.h"

#include "model/files/MergedListings.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "model/operations/FileOperation.h"
#include "views/common/ApplicationQuit.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

FirstSyncChoice askFirstSyncWithMessageBox()
{
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setText(QCoreApplication::translate("PreferencesSync", "Share Arvenzo Settings Through Your Settings Folder"));
    box.setInformativeText(QCoreApplication::translate("PreferencesSync",
        "The settings are shared through the folder you chose for them. Choose whether to start from the settings already in that folder or from the settings of this computer."));
    QPushButton* pull = box.addButton(
        QCoreApplication::translate("PreferencesSync", "Use the Folder’s Settings"), QMessageBox::AcceptRole);
    QPushButton* push = box.addButton(
        QCoreApplication::translate("PreferencesSync", "Use This Computer’s Settings"), QMessageBox::AcceptRole);
    QPushButton* cancel
        = box.addButton(QCoreApplication::translate("PreferencesSync", "Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(pull);
    // Escape or closing the box counts as a click on Cancel, so the function falls through to the
    // last return and neither side's settings are chosen.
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
    // Raised and lowered in pairs around the modal loop, so that the depth returns to what it was
    // before the alert.
    incrementModalAlertDepth();
    alert.exec();
    decrementModalAlertDepth();
    // Linux has no privacy pane for this grant; the access is the user's own rights.
    if (alert.clickedButton() == open)
        return;
    // Reached by Cancel and by closing the box alike. The preference is changed first, so
    // `onDecline` already finds the Trash section switched off.
    Preferences::shared().setShowTrash(false);
    if (onDecline)
        onDecline();
}

void askToRelaunchWithMessageBox()
{
    QMessageBox alert;
    alert.setIcon(QMessageBox::Question);
    alert.setText(QCoreApplication::translate(
        "Localizable", "Changing Home folder requires Arvenzo to be relaunched to take effect."));
    alert.setInformativeText(QCoreApplication::translate("Localizable", "Do you want to relaunch now?"));
    QPushButton* later = alert.addButton(QCoreApplication::translate("Localizable", "Later"), QMessageBox::RejectRole);
    QPushButton* relaunch
        = alert.addButton(QCoreApplication::translate("Localizable", "Relaunch Now"), QMessageBox::DestructiveRole);
    // Both Return and Escape lead to the choice that changes nothing; relaunching takes a
    // deliberate click.
    alert.setDefaultButton(later);
    alert.setEscapeButton(later);
    incrementModalAlertDepth();
    alert.exec();
    decrementModalAlertDepth();
    if (alert.clickedButton() != relaunch)
        return;
    // The new instance waits for this one to end, so that it takes the bus name instead of handing
    // its start to the instance that is quitting.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\""),
            QStringLiteral("arvenzo-relaunch"), QString::number(QCoreApplication::applicationPid()),
            QCoreApplication::applicationFilePath()});
    // Comes after the shell has been started: the waiting has to be in place before this process
    // begins to end.
    requestApplicationQuit();
}

void installModelAlerts()
{
    FileOperation::setRelaunchQuestion(askToRelaunchWithMessageBox);
    setFirstSyncQuestion(askFirstSyncWithMessageBox);
    // The callback is taken by value and moved on, so the prompt owns it for as long as the alert
    // is open.
    setFullDiskAccessPrompt([](std::function<void()> onDecline) { showFullDiskAccessPrompt(std::move(onDecline)); });
}
