#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>

#include "model/network/ConnectedShares.h"
#include "model/prefs/MountableService.h"
#include "model/prefs/StoredRecords.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class MountableBrowser;
class WSDiscovery;
class QPushButton;
class QVBoxLayout;
class QWidget;
class States;

// Mount a Network Share: a server found on the network, or a scheme and an address typed by the user,
// mounted through the desktop's share mounts (gvfs). While the sheet is open it looks for servers
// (mDNS and WS-Discovery) and lists them in the window's `networkList`. The sheet closes at once on
// Connect; a failed mount is shown in the window afterwards. Main thread.
class NetworkSheet : public QDialog
{
    Q_OBJECT

public:
    NetworkSheet(States* global, QWidget* parent);

    QComboBox* schemePicker() const { return m_scheme; }
    QLineEdit* addressField() const { return m_address; }
    QPushButton* connectButton() const { return m_connect; }
    // The servers found and the manual entry, the selected one connected to.
    QListWidget* serviceList() const { return m_services; }
    QWidget* manualAddressRow() const { return m_manualRow; }
    void selectService(const MountableService& service);
    const std::optional<MountableService>& selection() const { return m_selection; }

    // The share the scheme and address name; invalid unless it has a host.
    QUrl shareURL() const;
    // Mounts the chosen share; an SMB address that names only a server lists its shares to choose
    // from instead (or says why it cannot), and the sheet stays open.
    void connectToShare();
    // The shares of the server typed alone, and why none are listed.
    QListWidget* serverShares() const { return m_serverShares; }
    QLabel* serverProblem() const { return m_serverProblem; }

    // The rows of the history list: a copy of the stored server history, refreshed after each row
    // action. Passwords never show: the history holds none.
    const QList<NetworkEntry2>& history() const { return m_history; }
    QWidget* historyPanel() const { return m_historyPanel; }
    // The row actions, by the row's entry.
    void togglePin(const NetworkEntry2& entry);
    void toggleVisibility(const NetworkEntry2& entry);
    void forget(const NetworkEntry2& entry);
    void connectToEntry(const NetworkEntry2& entry);
    void eject(const NetworkEntry2& entry);
    // A click on a history row chooses it (Connect then opens it), a double click opens it: a share
    // mounted already is shown in the window, another is mounted first.
    void selectEntry(const NetworkEntry2& entry);
    const std::optional<NetworkEntry2>& selectedEntry() const { return m_selectedEntry; }
    void openEntry(const NetworkEntry2& entry);

    // The mounted shares the volume scan found answering, and those whose server no longer answers;
    // a row whose share is in either offers Eject instead of Connect.
    const std::vector<ConnectedShare>& connectedShares() const { return m_connectedShares; }
    const std::vector<ConnectedShare>& deadShares() const { return m_deadShares; }
    // Whether the scan of the mounted volumes that runs when the sheet opens has filled the lists.
    bool hasScannedVolumes() const { return m_scanned; }

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshHistory();
    void listServerShares(const QUrl& server);
    void showServerProblem(const QString& text);
    // One unmount attempt of an eject; a failed first one is tried again 0.75 s later. It goes on
    // when the sheet has closed meanwhile, and a last failure is shown all the same.
    static void ejectAttempt(
        QPointer<NetworkSheet> sheet, const ConnectedShare& share, bool dead, int attemptsLeft);
    std::optional<ConnectedShare> matchingShare(const NetworkEntry2& entry) const;
    // Applies the scan's lists (started when the sheet opens).
    void startVolumeScan();
    void fillServices();
    void updateChooser();
    static MountableService serviceOfRow(const QListWidgetItem* item);
    // Applies `change` to the stored entry equal to `entry`, stores the history and shows it; when the
    // entry is gone meanwhile, only shows what is stored now.
    std::optional<NetworkEntry2> changeStoredEntry(
        const NetworkEntry2& entry, const std::function<void(NetworkEntry2&)>& change);
    void storeHistory(const QList<NetworkEntry2>& history);
    QWidget* makeHistoryRow(const NetworkEntry2& entry);

    QPointer<States> m_global;
    QList<NetworkEntry2> m_history;
    std::vector<ConnectedShare> m_connectedShares;
    std::vector<ConnectedShare> m_deadShares;
    bool m_scanned = false;
    QWidget* m_historyPanel;
    QVBoxLayout* m_historyRows = nullptr;
    QListWidget* m_services;
    QWidget* m_manualRow;
    std::optional<MountableService> m_selection;
    std::optional<NetworkEntry2> m_selectedEntry;
    QPointer<MountableBrowser> m_browser;
    QPointer<WSDiscovery> m_discovery;
    QListWidget* m_serverShares;
    QLabel* m_serverProblem;
    // The server whose shares are listed.
    QUrl m_listedServer;
    QComboBox* m_scheme;
    QLineEdit* m_address;
    QPushButton* m_connect;
};
