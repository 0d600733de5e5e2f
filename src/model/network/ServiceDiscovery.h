#pragma once

#include "model/prefs/MountableService.h"
#include "platform/NetworkServices.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class ServiceBrowser;
class States;
struct DiscoveredService;

// The list's item for an address typed by hand: no name, no scheme, no address.
MountableService manualEntryService();

// The service a browsed mDNS announcement stands for: its name cleaned for display, the scheme of its
// type ("smb" for a type not known), and its address with the port when that is not the scheme's own.
std::optional<MountableService> mountableService(const DiscoveredService& service);

// Finds file servers on the local network for one window's connect sheet and lists them in that
// window's `networkList` (always with the manual entry). Browsing stops when the object goes.
// Main thread.
class MountableBrowser : public QObject
{
    Q_OBJECT

public:
    explicit MountableBrowser(States* states, QObject* parent = nullptr);
    ~MountableBrowser() override;

    // The mDNS types browsed, with their schemes.
    static const QList<std::pair<QString, QString>>& serviceTypes();

    // Resets the window's list to the manual entry and starts browsing all the types.
    void browse();
    // Merges one service into the list: it replaces an item of the same name and scheme.
    void add(const MountableService& service);

private:
    QPointer<States> m_states;
    ServiceBrowser* m_browser = nullptr;
};

// WS-Discovery: a probe to the multicast group finds the computers that share files the Windows way;
// each is then asked its name over HTTP. Answers are datagrams from anyone on the network, so only an
// HTTP address on the very computer that sent the datagram is followed, and every text is bounded.
// Main thread; message parsing runs off it.
class WSDiscovery : public QObject
{
    Q_OBJECT

public:
    explicit WSDiscovery(States* states, QObject* parent = nullptr);
    ~WSDiscovery() override;

    // Opens the sockets (once) and sends a probe; forgets the endpoints already answered.
    void start();
    void stop();
    bool isOpen() const { return m_sockets != nullptr; }
    // The port probes go out from and answers come back to; for tests.
    quint16 localPort() const;

    // One computer found in a message.
    struct Match
    {
        QString endpoint;
        QUrl address;
    };
    // The computers a ProbeMatches, ResolveMatches or Hello message lists: those whose types include
    // "Computer", with an endpoint address and their first transport address, an empty one when the
    // message gives none (the computer is then asked for it with a Resolve). Nothing for other messages
    // or malformed XML. Any thread.
    static std::vector<Match> parseMessage(const QByteArray& datagram);
    // The computer's name from its metadata (the "Computer" element, up to its "/"); any thread.
    static std::optional<QString> computerName(const QByteArray& metadata);
    // Whether `address` may be asked: plain HTTP to the IP address the datagram came from, which is
    // neither a loopback nor a multicast address.
    static bool isFollowable(const QUrl& address, const QString& source);
    static QByteArray probeMessage(const QUuid& message);
    // Asks the computer of `endpoint` for its addresses; the endpoint is escaped for XML.
    static QByteArray resolveMessage(const QString& endpoint, const QUuid& message);
    // The metadata request; the endpoint is escaped for XML.
    static QByteArray getMessage(const QString& endpoint, const QUuid& message);

    static constexpr qsizetype maximumAnswered = 256;
    static constexpr int maximumGets = 8;
    static constexpr qint64 maximumReply = 64 * 1024;
    static constexpr int getTimeout = 5000;

private:
    void readDatagram(const QByteArray& data, const QString& source);
    void send(const QByteArray& message);
    void handle(const std::vector<Match>& matches, const QString& source);
    void startGets();
    void addComputer(const QString& name, const QString& host);

    QPointer<States> m_states;
    std::unique_ptr<NetworkServices::DiscoverySockets> m_sockets;
    std::unique_ptr<NetworkServices::HttpClient> m_http;
    QSet<QString> m_answered;
    // Endpoints asked for their addresses.
    QSet<QString> m_resolving;
    struct Get
    {
        QString endpoint;
        QUrl address;
        // The computer's plain address.
        QString host;
    };
    std::deque<Get> m_waitingGets;
    int m_runningGets = 0;
    int m_parsing = 0;
    // Each start is a generation: answers to an earlier one are dropped.
    quint64 m_generation = 0;
};
