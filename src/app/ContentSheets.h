#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

class ContentView;
class States;

// The sheets and the error alert of one tab, over its window: each sheet shows while its request
// flag in the tab's `States` is set, made anew each time, and a flag set back to false closes it.
// Main thread only.
class ContentSheets : public QObject
{
    Q_OBJECT

public:
    ContentSheets(ContentView& tab, States* states);

    // Shows or closes each sheet as its flag says.
    void present();
    // The error the window state holds, in an alert over the window, once.
    void showErrorAlert();

private:
    void presentSheet(QPointer<QDialog>& slot, bool shown, const std::function<QDialog*()>& make);
    QWidget* window() const;

    ContentView& m_tab;
    States* m_states;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QDialog> m_newFolderSheet;
    QPointer<QDialog> m_newFileSheet;
    QPointer<QDialog> m_newClipboardFileSheet;
    QPointer<QDialog> m_newDocSheet;
    QPointer<QDialog> m_newTagSheet;
    QPointer<QDialog> m_accessWarningSheet;
    QPointer<QDialog> m_archivePasswordSheet;
    QPointer<QDialog> m_newArchivePasswordSheet;
    QPointer<QDialog> m_gitCommitSheet;
    QPointer<QDialog> m_networkSheet;
    QPointer<QDialog> m_tabSheet;
    QPointer<QDialog> m_saveTabSetSheet;
    QPointer<QDialog> m_manageTabSetsSheet;
    QPointer<QDialog> m_batchRenameSheet;
};
