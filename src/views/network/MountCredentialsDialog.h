#pragma once

#include "platform/NetworkMount.h"

#include <QDialog>
#include <QUrl>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Asks for the name and password a server wants before it mounts a share. Shown window-modal and
// answered when it closes, so the interface never waits on it. The password stays in the field and
// in the answer only: it is never written anywhere. An unencrypted web folder (http) warns that the
// password goes over the network in the clear, and never offers to remember it.
class MountCredentialsDialog : public QDialog
{
    Q_OBJECT
public:
    MountCredentialsDialog(const QUrl& url, const MountCredentialRequest& request, QWidget* parent = nullptr);
    ~MountCredentialsDialog() override;

    // The answer as it stands: cancelled unless the dialog was accepted.
    MountCredentials credentials() const;

    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QComboBox* rememberPicker() const { return m_remember; }
    QRadioButton* guestChoice() const { return m_guest; }
    QLabel* warning() const { return m_warning; }
    // Shown when the server refused the last answer of the same mount.
    QLabel* refusal() const { return m_refusal; }
    QPushButton* connectButton() const { return m_connect; }

private:
    void updateEnabled();

    MountCredentialRequest m_request;
    QRadioButton* m_guest = nullptr;
    QRadioButton* m_registered = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_domain = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_remember = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_refusal = nullptr;
    QPushButton* m_connect = nullptr;
};

// Makes the application answer the questions servers ask while shares mount: names and passwords in
// a MountCredentialsDialog, other questions in a message box. Main thread, once at start.
void installMountAskers();
