#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>

#include "model/prefs/StoredRecords.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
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

    // The rows of the history list: a copy of the stored server history, refreshed after each row
    // action. Passwords never show: the history holds none.
    const QList<NetworkEntry2>& history() const { return m_history; }
    QWidget* historyPanel() const { return m_historyPanel; }
    // The row actions, by the row's entry.
    void togglePin(const NetworkEntry2& entry);
    void toggleVisibility(const NetworkEntry2& entry);
    void forget(const NetworkEntry2& entry);
    void connectToEntry(const NetworkEntry2& entry);

protected:
    void done(int result) override;

private:
    void refreshHistory();
    // Applies `change` to the stored entry equal to `entry`, stores the history and shows it; when the
    // entry is gone meanwhile, only shows what is stored now.
    void changeStoredEntry(const NetworkEntry2& entry, const std::function<void(NetworkEntry2&)>& change);
    void storeHistory(const QList<NetworkEntry2>& history);
    QWidget* makeHistoryRow(const NetworkEntry2& entry);

    QPointer<States> m_global;
    QList<NetworkEntry2> m_history;
    QWidget* m_historyPanel;
    QVBoxLayout* m_historyRows = nullptr;
    QComboBox* m_scheme;
    QLineEdit* m_address;
    QPushButton* m_connect;
};
