#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Qt Network, with the libraries it brings (Kerberos, the proxy library), in a module of its own
// (module "network"): share discovery, the share mounter's comparison of hosts and the update check
// load it the first time they run, not every start. Addresses pass as text ("192.0.2.7", "fd00::7").
class NetworkServices
{
public:
    static constexpr const char* moduleName = "network";
    static constexpr const char* interfaceName = "NetworkServices 1";

    virtual ~NetworkServices() = default;

    // The address `text` stands for, IPv4-mapped IPv6 as IPv4; none for text that is no address.
    virtual std::optional<QString> plainAddress(const QString& text) = 0;
    // Whether a share may be reached at the address: not null, loopback, multicast, broadcast or
    // unspecified.
    virtual bool isUsableAddress(const QString& address) = 0;
    // The host part of a URL for `address`: IPv6 in brackets, without a zone.
    virtual QString urlHost(const QString& address) = 0;
    // The plain addresses a host name or literal stands for. Looks names up, so never on the main
    // thread; any thread.
    virtual QStringList hostAddresses(const QString& host) = 0;

    // WS-Discovery's datagrams: a socket on a free port for probes and their answers, and one on the
    // protocol's own port, in its multicast group, for the hellos of computers that come later.
    class DiscoverySockets
    {
    public:
        virtual ~DiscoverySockets() = default;
        virtual quint16 localPort() const = 0;
        // Sends `message` to the group, out on every network the machine is on.
        virtual void sendToGroup(const QByteArray& message) = 0;
    };
    // Opens them; null when the probe socket cannot be bound. `received` gets every datagram of at most
    // `maximumSize` bytes (larger ones are dropped) with its sender's address, on the main thread, until
    // the sockets go. Main thread.
    virtual std::unique_ptr<DiscoverySockets> openDiscoverySockets(
        qint64 maximumSize, std::function<void(const QByteArray& data, const QString& sender)> received)
        = 0;

    // Where a client's requests go: through the system's proxy, or straight to the computer.
    enum class Proxy { system, none };
    // HTTP requests that end with their client: a request still running when it goes never ends.
    // Main thread.
    class HttpClient
    {
    public:
        virtual ~HttpClient() = default;
        // Posts `body` without following redirects; `done` runs once with the reply's body, empty when
        // the request failed or the body went over `maximumSize`.
        virtual void post(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
            int timeoutMs, qint64 maximumSize, std::function<void(const QByteArray& reply)> done)
            = 0;
        // Gets `url`, following only redirects that are no less safe; `done` runs once with at most
        // `maximumSize` bytes of the body, or with the reason it failed.
        virtual void get(const QUrl& url, int timeoutMs, qint64 maximumSize,
            std::function<void(const QByteArray& body, const QString& error)> done)
            = 0;
        // Ends every request under way; each `done` runs before this returns.
        virtual void abortAll() = 0;
    };
    virtual std::unique_ptr<HttpClient> newHttpClient(Proxy proxy) = 0;
};
