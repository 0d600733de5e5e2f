/*
 * Runs the sheet for mounting a network share, with recent shares on one side and found servers
 * plus a hand-typed address on the other. The choice lives in m_selectedEntry for a recent share
 * or in m_selection for a service; setting one clears the other, and updateChooser derives from
 * them what is visible and enabled. Changes to the history go to the preferences and are read back
 * by refreshHistory, which rebuilds the rows. The scan of mounted shares, the share listing and
 * the unmounting answer through callbacks that test a QPointer, because the sheet may be gone by
 * then.
 */
#include "views/network/NetworkSheet.h"

#include "model/dirs/DirTree.h"
#include "model/network/ConnectedShares.h"
#include "model/network/NetworkMounter.h"
#include "model/network/ServiceDiscovery.h"
#include "model/network/ShareID.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/NetworkMount.h"
#include "platform/ThemeIcons.h"
#include "sheets/SheetParts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

NetworkSheet::NetworkSheet(States* global, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
{
    setWindowTitle(tr("Mount a Network Share"));
    setWindowModality(Qt::WindowModal);
    // This makes 736 pixels: 400 for the history panel, 16 between the halves and 320 for the
    // service list. The same numbers return below and have to change together.
    QVBoxLayout* sheetColumn = SheetParts::makeColumn(this, 400 + 16 + 320);
    sheetColumn->setSpacing(14);
    SheetParts::addHeader(sheetColumn, this, QStringLiteral("externaldrive.connected.to.line.below"),
        tr("Mount a Network Share"));
    auto* mainRow = new QHBoxLayout;
    mainRow->setSpacing(16);
    sheetColumn->addLayout(mainRow);
    // The recently used shares, in a bordered panel of their own.
    auto* historyFrame = new QFrame(this);
    historyFrame->setFrameShape(QFrame::StyledPanel);
    historyFrame->setFixedSize(400, 279);
    m_historyPanel = historyFrame;
    mainRow->addWidget(m_historyPanel, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    mainRow->addLayout(column, 1);
    column->addWidget(new QLabel(tr("Choose a service to connect to:"), this));
    // The servers found on the network, and last the entry for an address typed by hand.
    m_services = new QListWidget(this);
    m_services->setFixedWidth(320);
    m_services->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(m_services);
    m_manualRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_manualRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_scheme = new QComboBox(m_manualRow);
    // The schemes the desktop's share mounts serve; SFTP is the usual way to reach another Linux machine.
    for (const char* scheme : {"afp", "http", "https", "nfs", "smb", "sftp"})
        m_scheme->addItem(QLatin1String(scheme) + QStringLiteral("://"), QLatin1String(scheme));
    m_scheme->setCurrentIndex(m_scheme->findData(QStringLiteral("smb")));
    row->addWidget(m_scheme);
    m_address = new QLineEdit(m_manualRow);
    m_address->setMinimumWidth(210);
    row->addWidget(m_address, 1);
    column->addWidget(m_manualRow);
    // A server typed alone: its shares to choose from, or why there are none.
    m_serverShares = new QListWidget(this);
    m_serverShares->setFixedWidth(320);
    m_serverShares->setFixedHeight(96);
    m_serverShares->setVisible(false);
    m_serverProblem = new QLabel(this);
    m_serverProblem->setWordWrap(true);
    m_serverProblem->setFixedWidth(320);
    m_serverProblem->setVisible(false);
    // Above the list it introduces.
    column->addWidget(m_serverProblem);
    column->addWidget(m_serverShares);
    column->addStretch(1);
    const QList<QPushButton*> buttons
        = SheetParts::addButtonRow(sheetColumn, this, {}, {tr("Cancel"), tr("Connect...")});
    m_connect = buttons[1];
    connect(buttons[0], &QPushButton::clicked, this, &QDialog::reject);
    connect(m_connect, &QPushButton::clicked, this, &NetworkSheet::connectToShare);
    connect(m_address, &QLineEdit::textChanged, this, &NetworkSheet::updateChooser);
    connect(m_serverShares, &QListWidget::itemDoubleClicked, this, &NetworkSheet::connectToShare);
    connect(m_scheme, &QComboBox::currentIndexChanged, this, &NetworkSheet::updateChooser);
    // Selecting a service drops the selected recent share, and only then is the history rebuilt,
    // to take the highlight off its row. An emptied selection leaves m_selectedEntry alone.
    connect(m_services, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = m_services->selectedItems();
        if (selected.isEmpty()) {
            m_selection.reset();
        } else {
            m_selection = serviceOfRow(selected.first());
            if (m_selectedEntry) {
                m_selectedEntry.reset();
                refreshHistory();
            }
        }
        updateChooser();
        // An empty address marks the manual entry, here and in the other methods, so the user can
        // start typing at once.
        if (m_selection && m_selection->ipAddress.isEmpty())
            m_address->setFocus();
    });
    // Without the global state no search runs, and the service list holds just the manual entry.
    if (m_global) {
        connect(m_global, &States::networkListChanged, this, &NetworkSheet::fillServices);
        // Looking for servers starts with the sheet and ends with it.
        m_browser = new MountableBrowser(m_global, this);
        m_browser->browse();
        m_discovery = new WSDiscovery(m_global, this);
        m_discovery->start();
    }
    fillServices();
    updateChooser();
    refreshHistory();
    m_services->setFocus();
    startVolumeScan();
}

// Fills m_connectedShares and m_deadShares. Until the result is in, matchingShare has nothing to
// search, so the rows offer Connect even for mounted shares; the refresh at the end corrects them.
void NetworkSheet::startVolumeScan()
{
    // The probes wait on servers: off the interface thread, the lists filled when they are done.
    QPointer<NetworkSheet> self(this);
    // The worker thread only carries the QPointer along. It is tested and used on the main thread,
    // where widgets are also destroyed, so the sheet cannot vanish between the test and the
    // inserts.
    DispatchQueue::global().async([self] {
        MountedShareScan scan = scanMountedShares();
        DispatchQueue::main().async([self, scan = std::move(scan)] {
            if (!self)
                return;
            self->m_connectedShares.insert(
                self->m_connectedShares.end(), scan.connected.begin(), scan.connected.end());
            self->m_deadShares.insert(self->m_deadShares.end(), scan.dead.begin(), scan.dead.end());
            self->m_scanned = true;
            self->refreshHistory();
        });
    });
}

// Decides whether a row offers Eject. Callers that need a share whose server still answers search
// m_connectedShares directly instead.
std::optional<ConnectedShare> NetworkSheet::matchingShare(const NetworkEntry2& entry) const
{
    // A share whose server is gone is still mounted: it can be ejected too.
    std::vector<ConnectedShare> all = m_connectedShares;
    all.insert(all.end(), m_deadShares.begin(), m_deadShares.end());
    return matchConnectedShare(entry, all);
}

// Rebuilds the service from the strings fillServices stored in the row: name, type and address, in
// that order. A field that is not there comes back as an empty string.
MountableService NetworkSheet::serviceOfRow(const QListWidgetItem* item)
{
    const QStringList fields = item->data(Qt::UserRole).toStringList();
    return {fields.value(0), fields.value(1), fields.value(2)};
}

void NetworkSheet::fillServices()
{
    QList<MountableService> services;
    if (m_global)
        services = m_global->networkList().values();
    if (!services.contains(manualEntryService()))
        services << manualEntryService();
    // Named servers by name and scheme; the manual entry last.
    std::sort(services.begin(), services.end(), [](const MountableService& a, const MountableService& b) {
        // When just one of the two names is empty, the one with a name comes first: for an unnamed
        // a and a named b this returns false, which keeps the manual entry at the end.
        if (a.name.isEmpty() != b.name.isEmpty())
            return b.name.isEmpty();
        return a.name + a.type < b.name + b.type;
    });
    // Clearing the list would otherwise signal an empty selection, and the handler would reset
    // m_selection before the loop below can select that service's new row.
    const QSignalBlocker blocker(m_services);
    m_services->clear();
    for (const MountableService& service : services) {
        auto* item = new QListWidgetItem(m_services);
        if (service.name.isEmpty() || service.type.isEmpty()) {
            item->setText(tr("Enter address manually"));
            item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("pencil"))));
        } else {
            item->setText(service.name + QStringLiteral(" [") + service.type + u']');
            item->setIcon(ThemeIcons::icon(
                {QStringLiteral("network-server-symbolic"), QStringLiteral("network-server")}));
            item->setToolTip(service.type + QStringLiteral("://") + service.ipAddress);
        }
        item->setData(Qt::UserRole, QStringList {service.name, service.type, service.ipAddress});
        if (m_selection && *m_selection == service)
            item->setSelected(true);
    }
}

// Goes through the list widget, so that the selection handler runs and sets m_selection along with
// everything that depends on it. A service without a row changes nothing.
void NetworkSheet::selectService(const MountableService& service)
{
    for (int i = 0; i < m_services->count(); ++i) {
        if (serviceOfRow(m_services->item(i)) == service) {
            m_services->setCurrentRow(i);
            return;
        }
    }
}

// Works everything out from the current selection and address instead of tracking what changed, so
// it can be called after any change to them. It has to run after the members are set, not before.
void NetworkSheet::updateChooser()
{
    const bool manual = m_selection && m_selection->ipAddress.isEmpty();
    m_manualRow->setVisible(manual);
    // Another address than the server listed: its shares and problem no longer apply.
    if (m_listedServer.isValid() && (!manual || shareURL() != m_listedServer)) {
        m_listedServer = QUrl();
        m_serverShares->clear();
        m_serverShares->setVisible(false);
        m_serverProblem->setVisible(false);
    }
    // The list is 41 pixels shorter for the manual entry, which makes room for the address row.
    m_services->setFixedHeight(manual ? 216 : 257);
    // A recent share or a found server is enough by itself; the manual entry also needs an address
    // that gives a valid URL.
    m_connect->setEnabled(m_selectedEntry || (m_selection && (!manual || shareURL().isValid())));
}

// Reads the history anew and rebuilds the whole panel. A selected entry that is no longer stored
// is dropped first, so that Connect cannot act on a row that has disappeared.
void NetworkSheet::refreshHistory()
{
    m_history = Preferences::shared().netHistory();
    if (m_selectedEntry && !m_history.contains(*m_selectedEntry)) {
        m_selectedEntry.reset();
        updateChooser();
    }
    // A widget accepts a new layout only once the old one is gone, and deleting a layout leaves
    // its widgets alive, so they are deleted separately. Only direct children are collected, since
    // their own children die with them and would otherwise be deleted twice.
    delete m_historyPanel->layout();
    // Row actions run after their click has returned, so the old rows can go at once.
    qDeleteAll(m_historyPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* frame = new QVBoxLayout(m_historyPanel);
    frame->setContentsMargins(1, 1, 1, 1);
    if (m_history.isEmpty()) {
        auto* empty = new QLabel(tr("No recent network shares"), m_historyPanel);
        QFont font = empty->font();
        font.setPointSizeF(font.pointSizeF() * 1.6);
        empty->setFont(font);
        QPalette faint = empty->palette();
        QColor grey = faint.color(QPalette::WindowText);
        grey.setAlphaF(0.3);
        faint.setColor(QPalette::WindowText, grey);
        empty->setPalette(faint);
        empty->setAlignment(Qt::AlignCenter);
        frame->addWidget(empty);
        return;
    }
    auto* scroll = new QScrollArea(m_historyPanel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    m_historyRows = new QVBoxLayout(list);
    m_historyRows->setContentsMargins(12, 9, 12, 9);
    m_historyRows->setSpacing(8);
    for (qsizetype i = 0; i < m_history.size(); ++i) {
        m_historyRows->addWidget(makeHistoryRow(m_history[i]));
        if (!(m_history[i] == m_history.last())) {
            auto* divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            m_historyRows->addWidget(divider);
        }
    }
    m_historyRows->addStretch(1);
    scroll->setWidget(list);
    frame->addWidget(scroll);
}

QWidget* NetworkSheet::makeHistoryRow(const NetworkEntry2& entry)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("historyRow"));
    // The event filter turns this index back into an entry. It stays right because the rows are
    // rebuilt whenever m_history is read again.
    row->setProperty("historyIndex", int(m_history.indexOf(entry)));
    row->installEventFilter(this);
    if (m_selectedEntry && *m_selectedEntry == entry) {
        row->setAutoFillBackground(true);
        row->setBackgroundRole(QPalette::Highlight);
        row->setForegroundRole(QPalette::HighlightedText);
    }
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // An entry with no stored value for hidden counts as shown.
    const bool hidden = entry.hidden.value_or(false);
    const auto button = [&](const char* symbol, const QString& tip, bool active) {
        auto* made = new QToolButton(row);
        made->setAutoRaise(true);
        made->setIconSize(QSize(20, 20));
        made->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QLatin1String(symbol))));
        made->setToolTip(tip);
        made->setCheckable(true);
        made->setChecked(active);
        return made;
    };
    QToolButton* pin = button(entry.pinned ? "pin.fill" : "pin", tr("Always show in tree"), entry.pinned);
    pin->setObjectName(QStringLiteral("pin"));
    QToolButton* visibility = button(hidden ? "eye.slash.fill" : "eye.slash",
        hidden ? tr("Show in tree again") : tr("Never show in tree"), hidden);
    visibility->setObjectName(QStringLiteral("visibility"));
    layout->addWidget(pin);
    layout->addWidget(visibility);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(entry.name, row);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.2);
    name->setFont(nameFont);
    const QString address = withoutPassword(entry.url).toString();
    auto* url = new QLabel(row);
    QFont small = url->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    url->setFont(small);
    // Shortened in the middle, which keeps both the scheme and the end of the path in view; the
    // tooltip has the address in full.
    url->setText(QFontMetrics(small).elidedText(address, Qt::ElideMiddle, 220));
    url->setToolTip(address);
    name->setText(QFontMetrics(nameFont).elidedText(entry.name, Qt::ElideRight, 220));
    if (hidden) {
        for (QLabel* label : {name, url}) {
            auto* faint = new QGraphicsOpacityEffect(label);
            faint->setOpacity(0.5);
            label->setGraphicsEffect(faint);
        }
    }
    texts->addWidget(name);
    texts->addWidget(url);
    layout->addLayout(texts, 1);
    auto* forgetButton = button("trash", tr("Forget"), false);
    forgetButton->setObjectName(QStringLiteral("forget"));
    forgetButton->setCheckable(false);
    // Settled once per row, so the button's icon, object name and action agree with each other
    // until the next refresh builds the row again.
    const bool mounted = matchingShare(entry).has_value();
    auto* connectButton
        = mounted ? button("eject.fill", tr("Eject"), false) : button("link", tr("Connect"), false);
    connectButton->setObjectName(mounted ? QStringLiteral("eject") : QStringLiteral("connect"));
    connectButton->setCheckable(false);
    layout->addWidget(forgetButton);
    layout->addWidget(connectButton);
    // Actions run after the click: each rebuilds the rows, this one among them.
    const auto later = [this, entry](void (NetworkSheet::*action)(const NetworkEntry2&)) {
        return [this, entry, action] {
            QPointer<NetworkSheet> self(this);
            QTimer::singleShot(0, this, [self, entry, action] {
                if (self)
                    (self.data()->*action)(entry);
            });
        };
    };
    connect(pin, &QToolButton::clicked, this, later(&NetworkSheet::togglePin));
    connect(visibility, &QToolButton::clicked, this, later(&NetworkSheet::toggleVisibility));
    connect(forgetButton, &QToolButton::clicked, this, later(&NetworkSheet::forget));
    connect(connectButton, &QToolButton::clicked, this,
        later(mounted ? &NetworkSheet::eject : &NetworkSheet::connectToEntry));
    return row;
}

void NetworkSheet::togglePin(const NetworkEntry2& row)
{
    // A copy: storing the history may free what the caller's reference points at.
    const NetworkEntry2 entry = row;
    // From here on, entry is the state before the click and stored the state after it. Pinning a
    // hidden entry also shows it again, because a share cannot be both kept in the tree and kept
    // out of it.
    const std::optional<NetworkEntry2> stored = changeStoredEntry(entry, [&entry](NetworkEntry2& stored) {
        stored.pinned = !stored.pinned;
        if (stored.pinned && entry.hidden.value_or(false))
            stored.hidden = false;
    });
    if (!stored)
        return;
    DirTree& tree = DirTree::shared();
    // Only a share that answered counts as connected here; a dead one gets its placeholder.
    const std::optional<ConnectedShare> connected = matchConnectedShare(entry, m_connectedShares);
    // The share was hidden until now, so a mounted one needs its node added; one that was already
    // shown does not.
    if (stored->pinned && entry.hidden.value_or(false) && connected)
        tree.addShareNode(connected->volume);
    // For a share that is not connected, pinning adds a placeholder and unpinning removes it. When
    // removeSharePlaceholder returns false, the method ends without the scan.
    if (!connected) {
        if (stored->pinned)
            tree.addSharePlaceholder(*stored);
        else if (!tree.removeSharePlaceholder(entry.url))
            return;
    }
    tree.scanReconnectables();
}

void NetworkSheet::toggleVisibility(const NetworkEntry2& row)
{
    // A copy: storing the history may free what the caller's reference points at.
    const NetworkEntry2 entry = row;
    // Taken from the old entry, because the tree update below depends on which way the click went.
    // An unset value counts as visible, so the first click stores true and the next one false.
    const bool wasHidden = entry.hidden.value_or(false);
    const std::optional<NetworkEntry2> stored = changeStoredEntry(entry, [wasHidden](NetworkEntry2& stored) {
        stored.hidden = !wasHidden;
        // A share never shown is not kept in the tree either.
        if (!wasHidden)
            stored.pinned = false;
    });
    if (!stored)
        return;
    DirTree& tree = DirTree::shared();
    // Hiding removes the share's roots whether or not it is connected. Showing it again adds a
    // node only if the share is mounted and its server answered.
    if (!wasHidden)
        tree.removeShareRoots(entry.url);
    else if (const std::optional<ConnectedShare> connected = matchConnectedShare(entry, m_connectedShares))
        tree.addShareNode(connected->volume);
    tree.scanReconnectables();
}

// Reads its argument for the last time before storing, so unlike the toggles it needs no copy.
// Equal duplicates of the entry go as well.
void NetworkSheet::forget(const NetworkEntry2& entry)
{
    QList<NetworkEntry2> stored = Preferences::shared().netHistory();
    stored.removeAll(entry);
    storeHistory(stored);
    DirTree::shared().scanReconnectables();
}

std::optional<NetworkEntry2> NetworkSheet::changeStoredEntry(
    const NetworkEntry2& entry, const std::function<void(NetworkEntry2&)>& change)
{
    // Starts from what the preferences hold now and not from m_history, so that entries stored
    // since the last refresh are not overwritten.
    QList<NetworkEntry2> stored = Preferences::shared().netHistory();
    const qsizetype index = stored.indexOf(entry);
    // The entry changed meanwhile (a mount merged it): the list shows what is stored now.
    if (index < 0) {
        refreshHistory();
        return std::nullopt;
    }
    change(stored[index]);
    storeHistory(stored);
    // Returned because the caller's entry still holds the old values. The local list is untouched
    // by the refresh, so the index is still right.
    return stored[index];
}

void NetworkSheet::storeHistory(const QList<NetworkEntry2>& history)
{
    // Stored before the refresh, which reads the preferences and not the list passed in.
    Preferences::shared().setNetHistory(history);
    refreshHistory();
}

void NetworkSheet::eject(const NetworkEntry2& row)
{
    // A copy: storing the history may free what the caller's reference points at.
    const NetworkEntry2 entry = row;
    const std::optional<ConnectedShare> share = matchingShare(entry);
    if (!share)
        return;
    const auto onVolume = [&](const ConnectedShare& other) { return other.volume == share->volume; };
    // Noted before the share is erased from both lists, so that a failed unmount can put it back
    // where it came from.
    const bool dead = std::any_of(m_deadShares.begin(), m_deadShares.end(), onVolume);
    std::erase_if(m_connectedShares, onVolume);
    std::erase_if(m_deadShares, onVolume);
    // The row offers Connect at once.
    refreshHistory();
    // Windows inside the share leave it first, so that they do not keep it busy.
    DirTree::shared().onVolumeWillUnmount(urlPath(share->volume));
    ejectAttempt(this, *share, dead, 2);
}

// Unmounts after a delay and calls itself again on failure. Starting with 2 attempts, the first
// comes after 250 ms and the second 750 ms after the first has failed; only the second failure is
// reported. The timer belongs to the application and not to the sheet, so the attempts go on, and
// the error is still shown, after the sheet has closed.
void NetworkSheet::ejectAttempt(
    QPointer<NetworkSheet> sheet, const ConnectedShare& share, bool dead, int attemptsLeft)
{
    QTimer::singleShot(
        attemptsLeft == 2 ? 250 : 750, QCoreApplication::instance(), [sheet, share, dead, attemptsLeft] {
            NetworkMounter::shared().unmount(
                share.volume, [sheet, share, dead, attemptsLeft](const std::optional<MyError>& error) {
                    if (!error)
                        return;
                    if (attemptsLeft > 1) {
                        ejectAttempt(sheet, share, dead, attemptsLeft - 1);
                        return;
                    }
                    // Back to the end of the list it came from, so that its row offers Eject again.
                    if (sheet) {
                        (dead ? sheet->m_deadShares : sheet->m_connectedShares).push_back(share);
                        sheet->refreshHistory();
                    }
                    showError(*error);
                });
        });
}

// Lets a plain row widget behave like a list item: a left press selects its entry and a double
// click opens it. Other events take the usual path.
bool NetworkSheet::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool twice = event->type() == QEvent::MouseButtonDblClick;
    if ((press || twice) && watched->objectName() == u"historyRow"
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const int index = watched->property("historyIndex").toInt();
        if (index >= 0 && index < m_history.size()) {
            // Copied now, since m_history may have been replaced by the time the timer fires.
            const NetworkEntry2 entry = m_history[index];
            // After the click: choosing rebuilds the rows, this one among them.
            QPointer<NetworkSheet> self(this);
            QTimer::singleShot(0, this, [self, entry, twice] {
                if (!self)
                    return;
                if (twice)
                    self->openEntry(entry);
                else
                    self->selectEntry(entry);
            });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Makes a recent share the current choice in place of a service.
void NetworkSheet::selectEntry(const NetworkEntry2& entry)
{
    m_selectedEntry = entry;
    {
        // With its signals blocked, the list's handler does not run updateChooser halfway through
        // the change. That is why m_selection has to be reset by hand below.
        const QSignalBlocker blocker(m_services);
        m_services->clearSelection();
    }
    m_selection.reset();
    updateChooser();
    refreshHistory();
}

void NetworkSheet::openEntry(const NetworkEntry2& entry)
{
    // Only shares that answered are searched. One that is mounted but whose server is gone is
    // treated like an unmounted share and goes to connectToEntry.
    const std::optional<ConnectedShare> share = matchConnectedShare(entry, m_connectedShares);
    if (!share) {
        connectToEntry(entry);
        return;
    }
    // Mounted already: the window goes there.
    if (m_global)
        m_global->setReplacePath(urlPath(share->volume));
    accept();
}

void NetworkSheet::connectToEntry(const NetworkEntry2& entry)
{
    if (!m_global)
        return;
    m_global->didRequestMount = true;
    NetworkMounter::shared().mount(entry.url, std::nullopt, m_global, NetworkMounter::reportFailureThenMap());
    accept();
}

QUrl NetworkSheet::shareURL() const
{
    return shareAddressURL(m_scheme->currentData().toString(), m_address->text());
}

// Takes the first case that fits: open the selected recent share, mount the share picked from a
// listed server, list the shares of an smb address that names none, or mount the address as it is.
// Listing keeps the sheet open for the next choice, while mounting closes it.
void NetworkSheet::connectToShare()
{
    if (m_selectedEntry) {
        openEntry(*m_selectedEntry);
        return;
    }
    if (!m_selection || !m_global)
        return;
    // A server found on the network is connected to as it was found; an address as typed.
    QUrl url = m_selection->ipAddress.isEmpty()
        ? shareURL()
        : QUrl(m_selection->type + QStringLiteral("://") + m_selection->ipAddress, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return;
    // The address is still the one that was listed, so this call picks from that list and does not
    // ask the server again.
    if (m_selection->ipAddress.isEmpty() && m_listedServer.isValid() && url == m_listedServer) {
        // One of the server's shares, chosen from its list.
        const QListWidgetItem* chosen = m_serverShares->currentItem();
        if (!chosen)
            return;
        // Choosing “Public” gives the path “/Public”. A percent sign in a share's name is taken
        // literally, since setPath expects decoded text by default.
        url.setPath(u'/' + chosen->text());
    } else if (m_selection->ipAddress.isEmpty() && url.scheme() == u"smb"
        && NetworkMounter::classify(url) == NetworkMounter::Kind::noSingleShare
        && url.path(QUrl::FullyDecoded).remove(u'/').isEmpty()) {
        // Reached when the path is empty or holds nothing but slashes; “/Public” has a name left
        // after the slashes are removed and is mounted directly.
        listServerShares(url);
        return;
    }
    m_global->didRequestMount = true;
    NetworkMounter::shared().mount(url, std::nullopt, m_global, NetworkMounter::reportFailureThenMap());
    accept();
}

// Serves for progress, prompts and errors alike, and an empty text hides the label. It hides the
// share list too, so a caller that wants both has to show the list afterwards.
void NetworkSheet::showServerProblem(const QString& text)
{
    m_serverShares->setVisible(false);
    m_serverProblem->setText(text);
    m_serverProblem->setVisible(!text.isEmpty());
}

void NetworkSheet::listServerShares(const QUrl& server)
{
    // Set before the request goes out, because a reply counts only while m_listedServer still
    // equals the server it was asked for. Editing the address makes updateChooser clear it, so a
    // late reply cannot fill the list for another address.
    m_listedServer = server;
    m_serverShares->clear();
    showServerProblem(tr("Looking for the shares of “%1”…").arg(server.host()));
    m_connect->setEnabled(false);
    QPointer<NetworkSheet> self(this);
    const bool started
        = NetworkMount::shared().listShares(server, [self, server](int status, const QStringList& shares) {
              if (!self || self->m_listedServer != server)
                  return;
              self->m_connect->setEnabled(true);
              // A cancelled listing just takes the progress text away, without an error.
              if (status == NetworkMount::cancelledStatus) {
                  self->showServerProblem(QString());
                  return;
              }
              if (status != 0) {
                  // Translates the status into the same kind of outcome a mount gives, and shows
                  // its text; an outcome without an error leaves the label hidden.
                  const MountOutcome outcome = NetworkMounter::mountOutcome(status, server, {});
                  self->showServerProblem(outcome.error ? outcome.error->text() : QString());
                  return;
              }
              if (shares.isEmpty()) {
                  self->showServerProblem(
                      tr("The server “%1” offers no shares to connect to.").arg(server.host()));
                  return;
              }
              self->showServerProblem(tr("Choose a share of “%1”:").arg(server.host()));
              self->m_serverShares->addItems(shares);
              // The current row is what connectToShare mounts, so with the first one chosen
              // Connect has something to act on at once.
              self->m_serverShares->setCurrentRow(0);
              self->m_serverShares->setVisible(true);
              self->m_serverShares->setFocus();
          });
    // The request did not start, so the button disabled above is enabled again here and the
    // progress text gives way to an error.
    if (!started) {
        m_connect->setEnabled(true);
        showServerProblem(
            NetworkMounter::mountOutcome(NetworkMount::unknownStatus, server, {}).error->text());
    }
}

// Both accept() and reject() end here, so the search for servers stops whichever of them closes
// the sheet. The global state is told last, once the dialog has its result.
void NetworkSheet::done(int result)
{
    if (m_discovery)
        m_discovery->stop();
    delete m_browser;
    QDialog::done(result);
    if (m_global)
        m_global->setShowNetwork(false);
}
