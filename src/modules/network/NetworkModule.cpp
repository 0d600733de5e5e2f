// Qt Network for share discovery, the share mounter and the update check, loaded on first use.

#include "platform/LoadableModule.h"
#include "platform/NetworkServices.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUdpSocket>

namespace {

// Wraps Qt's sockets, HTTP client and address handling behind plain interfaces that speak in
// strings, byte arrays and callbacks. Discovery sends its messages to a multicast group and passes
// on both the answers and the announcements that arrive by themselves. HTTP requests run
// asynchronously and report through a callback unless their client is destroyed first. Both work
// on Qt signals, so the thread that uses them needs a running event loop.
constexpr quint16 wsDiscoveryPort = 3702;

QHostAddress wsDiscoveryGroup()
{
    return QHostAddress(QStringLiteral("239.255.255.250"));
}

QHostAddress plain(const QHostAddress& address)
{
    // An IPv4 sender can show up in IPv6-mapped form. Reducing it to plain IPv4 gives one computer
    // one spelling, so that texts can be compared.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

class Sockets final : public NetworkServices::DiscoverySockets
{
public:
    Sockets(qint64 maximumSize, std::function<void(const QByteArray&, const QString&)> received)
        : m_maximumSize(maximumSize)
        , m_received(std::move(received))
    { }

    bool open()
    {
        // Port 0 lets the system choose a free port. Answers come back to it, and localPort()
        // tells which one it is.
        if (!m_socket.bind(QHostAddress::AnyIPv4, 0))
            return false;
        // The handler captures this, which holds because the socket is a member and its
        // connections end with it.
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] { read(m_socket); });
        // Computers that come later announce themselves to the group.
        if (m_hellos.bind(QHostAddress::AnyIPv4, wsDiscoveryPort,
                QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)
            && m_hellos.joinMulticastGroup(wsDiscoveryGroup()))
            QObject::connect(&m_hellos, &QUdpSocket::readyRead, [this] { read(m_hellos); });
        else
            m_hellos.close();
        return true;
    }

    quint16 localPort() const override { return m_socket.localPort(); }

    void sendToGroup(const QByteArray& message) override
    {
        // The message goes out once through each suitable interface, since the system would
        // otherwise pick a single one. Only when no send took the whole message is it tried once
        // more without a check.
        bool sent = false;
        for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
            const auto flags = interface.flags();
            if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanMulticast)
                || (flags & QNetworkInterface::IsLoopBack))
                continue;
            m_socket.setMulticastInterface(interface);
            sent |= m_socket.writeDatagram(message, wsDiscoveryGroup(), wsDiscoveryPort) == message.size();
        }
        if (!sent)
            m_socket.writeDatagram(message, wsDiscoveryGroup(), wsDiscoveryPort);
    }

private:
    void read(QUdpSocket& socket)
    {
        while (socket.hasPendingDatagrams()) {
            // One byte above the limit tells a datagram that just fits from one that was cut: with
            // a limit of 1000, a datagram of 1500 arrives as 1001 bytes and is dropped, while one
            // of 1000 passes. Dropped ones have been taken from the queue, so the loop moves on.
            const QNetworkDatagram datagram = socket.receiveDatagram(m_maximumSize + 1);
            if (!datagram.isValid() || datagram.data().size() > m_maximumSize)
                continue;
            m_received(datagram.data(), plain(datagram.senderAddress()).toString());
        }
    }

    qint64 m_maximumSize;
    // Declared before the sockets and therefore destroyed after them, so the callback outlives
    // what calls it.
    std::function<void(const QByteArray&, const QString&)> m_received;
    QUdpSocket m_socket;
    QUdpSocket m_hellos;
};

class Http final : public NetworkServices::HttpClient
{
public:
    explicit Http(NetworkServices::Proxy proxy)
    {
        if (proxy == NetworkServices::Proxy::none)
            m_network.setProxy(QNetworkProxy::NoProxy);
    }

    // Replies are children of the manager and go down with it. Cutting their connections first
    // keeps a finished signal from calling back into a caller that is being destroyed.
    ~Http() override
    {
        // A request still running ends without a word: its caller is going.
        for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>())
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
    }

    void post(const QUrl& url, const QByteArray& contentType, const QByteArray& body, int timeoutMs,
        qint64 maximumSize, std::function<void(const QByteArray&)> done) override
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(contentType));
        request.setTransferTimeout(timeoutMs);
        // A redirect could lead anywhere, this machine's own services included.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network.post(request, body);
        // Stops the download as soon as more than the limit is waiting, instead of buffering it to
        // the end.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maximumSize] {
            if (reply->bytesAvailable() > maximumSize)
                reply->abort();
        });
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [reply, maximumSize, done = std::move(done)] {
                // The reply is still emitting its signal here, so it may only be deleted later,
                // from the event loop.
                reply->deleteLater();
                // The callback gets no error text; a body over the limit arrives as an empty
                // array.
                done(reply->bytesAvailable() <= maximumSize ? reply->readAll() : QByteArray());
            });
    }

    void get(const QUrl& url, int timeoutMs, qint64 maximumSize,
        std::function<void(const QByteArray&, const QString&)> done) override
    {
        QNetworkRequest request(url);
        request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(timeoutMs);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [reply, maximumSize, done = std::move(done)] {
                reply->deleteLater();
                if (reply->error() != QNetworkReply::NoError)
                    done({}, reply->errorString());
                else
                    done(reply->read(maximumSize), QString());
            });
    }

    void abortAll() override
    {
        // abort() emits finished, so the callbacks run inside this loop. It walks a list of its
        // own, and the replies are deleted only later.
        for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>())
            reply->abort();
    }

private:
    QNetworkAccessManager m_network;
};

class QtNetworkServices final : public NetworkServices
{
public:
    std::optional<QString> plainAddress(const QString& text) override
    {
        QHostAddress address;
        if (!address.setAddress(text))
            return std::nullopt;
        return plain(address).toString();
    }

    bool isUsableAddress(const QString& text) override
    {
        // Text that is no address gives a null QHostAddress and is refused by the first test. The
        // others leave out addresses that do not name one particular other computer.
        const QHostAddress address(text);
        return !address.isNull() && !address.isLoopback() && !address.isMulticast() && !address.isBroadcast()
            && address != QHostAddress::AnyIPv4 && address != QHostAddress::AnyIPv6;
    }

    QString urlHost(const QString& text) override
    {
        QHostAddress address(text);
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            // The scope names an interface of this computer and has no place in the URL. The
            // brackets keep the colons of an IPv6 address apart from the one before a port.
            address.setScopeId(QString());
            return u'[' + address.toString() + u']';
        }
        return address.toString();
    }

    QStringList hostAddresses(const QString& host) override
    {
        QHostAddress literal;
        if (literal.setAddress(host))
            return {literal.toString()};
        QStringList addresses;
        // This lookup blocks until the resolver answers, so it does not belong on a thread that
        // must stay responsive. A failed lookup gives an empty list; a literal address above needs
        // no lookup.
        for (const QHostAddress& address : QHostInfo::fromName(host).addresses())
            addresses << address.toString();
        return addresses;
    }

    std::unique_ptr<DiscoverySockets> openDiscoverySockets(
        qint64 maximumSize, std::function<void(const QByteArray&, const QString&)> received) override
    {
        auto sockets = std::make_unique<Sockets>(maximumSize, std::move(received));
        // Null means that the socket for sending could not be bound; missing announcements do not
        // count as failure.
        if (!sockets->open())
            return nullptr;
        return sockets;
    }

    std::unique_ptr<HttpClient> newHttpClient(Proxy proxy) override { return std::make_unique<Http>(proxy); }
};

// Holds no state of its own. The sockets and clients it creates belong to their callers through
// unique_ptr.
QtNetworkServices services;

} // namespace

ARVENZO_MODULE_ENTRY(NetworkServices, &services)
