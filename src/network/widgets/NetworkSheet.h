#pragma once

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QPushButton;
class States;

// Mount a Network Share: a scheme and an address typed by the user, mounted through the desktop's
// share mounts (gvfs). The sheet closes at once; a failed mount is shown in the window afterwards.
// Main thread.
class NetworkSheet : public QDialog
{
    Q_OBJECT

public:
    NetworkSheet(States* global, QWidget* parent);

    QComboBox* schemePicker() const { return m_scheme; }
    QLineEdit* addressField() const { return m_address; }
    QPushButton* connectButton() const { return m_connect; }

    // The share the scheme and address name; invalid unless it has a host.
    QUrl shareURL() const;
    void connectToShare();

protected:
    void done(int result) override;

private:
    QPointer<States> m_global;
    QComboBox* m_scheme;
    QLineEdit* m_address;
    QPushButton* m_connect;
};
