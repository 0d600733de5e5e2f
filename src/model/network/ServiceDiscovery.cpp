#include "model/network/ServiceDiscovery.h"

#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/ServiceBrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUdpSocket>
#include <QXmlStreamReader>

namespace {

const QHostAddress wsDiscoveryGroup(QStringLiteral("239.255.255.250"));
constexpr quint16 wsDiscoveryPort = 3702;
// Answers parsed at once; a flood of datagrams beyond it is dropped.
constexpr int maximumParsing = 32;
constexpr qsizetype maximumEndpointLength = 1024;

// A name from the network as the list shows it: no control or format characters, at most 63
// characters (what an mDNS label holds).
QString displayName(const QString& text)
{
    QString name;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            continue;
        name += c;
    }
    name = name.simplified();
    if (name.size() > 63) {
        name.truncate(63);
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

bool isUsableAddress(const QHostAddress& address)
{
    return !address.isNull() && !address.isLoopback() && !address.isMulticast() && !address.isBroadcast()
        && address != QHostAddress::AnyIPv4 && address != QHostAddress::AnyIPv6;
}

// The host part of a URL for `address`: IPv6 in brackets, without a zone.
QString urlHost(QHostAddress address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        address.setScopeId(QString());
        return u'[' + address.toString() + u']';
    }
    return address.toString();
}

QHostAddress plainAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

std::optional<QString> validUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

MountableService manualEntryService()
{
    return {};
}

std::optional<MountableService> mountableService(const DiscoveredService& service)
{
    const QString name = displayName(service.name);
    if (name.isEmpty() || !isUsableAddress(service.address))
        return std::nullopt;
    QString scheme = QStringLiteral("smb");
    for (const auto& [type, typeScheme] : MountableBrowser::serviceTypes()) {
        if (type == service.type)
            scheme = typeScheme;
    }
    static const QHash<QString, quint16> defaultPorts {{"smb", 445}, {"afp", 548}, {"nfs", 2049}};
    QString host = urlHost(service.address);
    if (service.port != 0 && service.port != defaultPorts.value(scheme))
        host += u':' + QString::number(service.port);
    return MountableService {name, scheme, host};
}

MountableBrowser::MountableBrowser(States* states, QObject* parent)
    : QObject(parent)
    , m_states(states)
{ }

MountableBrowser::~MountableBrowser() = default;

const QList<std::pair<QString, QString>>& MountableBrowser::serviceTypes()
{
    // AFP stays offered: gvfs still mounts it.
    static const QList<std::pair<QString, QString>> types {
        {"_smb._tcp", "smb"}, {"_afpovertcp._tcp", "afp"}, {"_nfs._tcp", "nfs"}};
    return types;
}

void MountableBrowser::browse()
{
    if (!m_states)
        return;
    m_states->setNetworkList({manualEntryService()});
    delete m_browser;
    QStringList types;
    for (const auto& [type, scheme] : serviceTypes())
        types << type;
    m_browser = new ServiceBrowser(types, this);
    connect(m_browser, &ServiceBrowser::found, this, [this](const DiscoveredService& service) {
        if (const std::optional<MountableService> found = mountableService(service))
            add(*found);
    });
}

void MountableBrowser::add(const MountableService& service)
{
    if (!m_states)
        return;
    QSet<MountableService> list = m_states->networkList();
    list.removeIf([&](const MountableService& item) {
        return !item.name.isEmpty() && item.name == service.name && item.type == service.type;
    });
    list.insert(service);
    m_states->setNetworkList(list);
}

WSDiscovery::WSDiscovery(States* states, QObject* parent)
    : QObject(parent)
    , m_states(states)
{ }

WSDiscovery::~WSDiscovery()
{
    stop();
}

quint16 WSDiscovery::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

QByteArray WSDiscovery::probeMessage(const QUuid& message)
{
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
               "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
               "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
               "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\"><soap:Header><wsa:To>urn:"
               "schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To><wsa:Action>http://schemas.xmlsoap.org/ws/"
               "2005/04/discovery/Probe</wsa:Action><wsa:MessageID>urn:uuid:")
        + message.toString(QUuid::WithoutBraces).toLower().toLatin1()
        // Responders such as wsdd answer only probes for devices; Windows answers them too.
        + QByteArrayLiteral("</wsa:MessageID></soap:Header><soap:Body><wsd:Probe><wsd:Types>wsdp:Device</"
                            "wsd:Types></wsd:Probe></soap:Body></soap:Envelope>");
}

QByteArray WSDiscovery::getMessage(const QString& endpoint, const QUuid& message)
{
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
               "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"><soap:Header><wsa:To>")
        + endpoint.toHtmlEscaped().toUtf8()
        + QByteArrayLiteral("</wsa:To><wsa:Action>http://schemas.xmlsoap.org/ws/2004/09/transfer/Get</"
                            "wsa:Action><wsa:MessageID>urn:"
                            "uuid:")
        + message.toString(QUuid::WithoutBraces).toLower().toLatin1()
        + QByteArrayLiteral(
            "</wsa:MessageID><wsa:ReplyTo><wsa:Address>http://schemas.xmlsoap.org/ws/2004/08/"
            "addressing/role/anonymous</wsa:Address></wsa:ReplyTo></soap:Header><soap:Body/></"
            "soap:Envelope>");
}

QByteArray WSDiscovery::resolveMessage(const QString& endpoint, const QUuid& message)
{
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
               "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
               "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><soap:Header><wsa:To>urn:"
               "schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To><wsa:Action>http://schemas.xmlsoap.org/ws/"
               "2005/04/discovery/Resolve</wsa:Action><wsa:MessageID>urn:uuid:")
        + message.toString(QUuid::WithoutBraces).toLower().toLatin1()
        + QByteArrayLiteral(
            "</wsa:MessageID></soap:Header><soap:Body><wsd:Resolve><wsa:EndpointReference><wsa:Address>")
        + endpoint.toHtmlEscaped().toUtf8()
        + QByteArrayLiteral(
            "</wsa:Address></wsa:EndpointReference></wsd:Resolve></soap:Body></soap:Envelope>");
}

std::vector<WSDiscovery::Match> WSDiscovery::parseMessage(const QByteArray& datagram)
{
    if (datagram.isEmpty() || datagram.size() > maximumReply || !validUtf8(datagram))
        return {};
    struct Found
    {
        QString types;
        QString endpoint;
        QString addresses;
    };
    std::vector<Found> found;
    QString action;
    std::optional<Found> current;
    QStringList open;
    QXmlStreamReader reader(datagram);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            const QString name = reader.name().toString();
            if ((name == u"ProbeMatch" || name == u"ResolveMatch" || name == u"Hello") && current) {
                found.push_back(*current);
                current.reset();
            }
            if (!open.isEmpty())
                open.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        const QString parent = open.isEmpty() ? QString() : open.last();
        if (name == u"Action" && action.isEmpty()) {
            action = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            continue;
        }
        if (name == u"ProbeMatch" || name == u"ResolveMatch" || name == u"Hello") {
            current = Found {};
        } else if (current && name == u"Types" && current->types.isEmpty()) {
            current->types = reader.readElementText(QXmlStreamReader::SkipChildElements);
            continue;
        } else if (current && name == u"XAddrs" && current->addresses.isEmpty()) {
            current->addresses = reader.readElementText(QXmlStreamReader::SkipChildElements);
            continue;
        } else if (current && name == u"Address" && parent == u"EndpointReference"
            && current->endpoint.isEmpty()) {
            current->endpoint = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            continue;
        }
        open << name;
    }
    if (reader.hasError()
        || !(action.endsWith(QLatin1String("/ProbeMatches"))
            || action.endsWith(QLatin1String("/ResolveMatches")) || action.endsWith(QLatin1String("/Hello"))))
        return {};
    std::vector<Match> matches;
    for (const Found& match : found) {
        if (!match.types.contains(QLatin1String("Computer")) || match.endpoint.isEmpty()
            || match.endpoint.size() > maximumEndpointLength)
            continue;
        const QStringList addresses = match.addresses.simplified().split(u' ', Qt::SkipEmptyParts);
        // Without an address the computer is asked for one (wsdd answers probes so).
        if (addresses.isEmpty()) {
            matches.push_back({match.endpoint, QUrl()});
            continue;
        }
        const QUrl address(addresses.first(), QUrl::StrictMode);
        if (!address.isValid() || address.host().isEmpty())
            continue;
        matches.push_back({match.endpoint, address});
    }
    return matches;
}

std::optional<QString> WSDiscovery::computerName(const QByteArray& metadata)
{
    if (metadata.isEmpty() || metadata.size() > maximumReply || !validUtf8(metadata))
        return std::nullopt;
    QXmlStreamReader reader(metadata);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"Computer")
            continue;
        const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
        if (reader.hasError())
            return std::nullopt;
        const QString name = displayName(text.section(u'/', 0, 0));
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }
    return std::nullopt;
}

bool WSDiscovery::isFollowable(const QUrl& address, const QHostAddress& source)
{
    if (address.scheme() != u"http")
        return false;
    QHostAddress host;
    if (!host.setAddress(address.host()))
        return false;
    host = plainAddress(host);
    return isUsableAddress(host) && host.isEqual(plainAddress(source));
}

void WSDiscovery::start()
{
    ++m_generation;
    m_answered.clear();
    m_resolving.clear();
    m_waitingGets.clear();
    if (!m_socket) {
        m_socket = new QUdpSocket(this);
        if (!m_socket->bind(QHostAddress::AnyIPv4, 0)) {
            delete m_socket;
            m_socket = nullptr;
            return;
        }
        connect(m_socket, &QUdpSocket::readyRead, this, [this] { readDatagrams(m_socket); });
        // Computers that come later announce themselves to the group.
        m_hellos = new QUdpSocket(this);
        if (m_hellos->bind(QHostAddress::AnyIPv4, wsDiscoveryPort,
                QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)
            && m_hellos->joinMulticastGroup(wsDiscoveryGroup)) {
            connect(m_hellos, &QUdpSocket::readyRead, this, [this] { readDatagrams(m_hellos); });
        } else {
            delete m_hellos;
            m_hellos = nullptr;
        }
        m_network = new QNetworkAccessManager(this);
        m_network->setProxy(QNetworkProxy::NoProxy);
    }
    send(probeMessage(QUuid::createUuid()));
}

void WSDiscovery::send(const QByteArray& message)
{
    // Out on every network the machine is on.
    bool sent = false;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanMulticast)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        m_socket->setMulticastInterface(interface);
        sent |= m_socket->writeDatagram(message, wsDiscoveryGroup, wsDiscoveryPort) == message.size();
    }
    if (!sent)
        m_socket->writeDatagram(message, wsDiscoveryGroup, wsDiscoveryPort);
}

void WSDiscovery::stop()
{
    ++m_generation;
    m_waitingGets.clear();
    m_answered.clear();
    m_resolving.clear();
    if (m_network) {
        for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>())
            reply->abort();
    }
    delete m_socket;
    m_socket = nullptr;
    delete m_hellos;
    m_hellos = nullptr;
}

void WSDiscovery::readDatagrams(QUdpSocket* socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram(maximumReply + 1);
        if (!datagram.isValid() || datagram.data().size() > maximumReply || m_parsing >= maximumParsing)
            continue;
        ++m_parsing;
        QPointer<WSDiscovery> self(this);
        const quint64 generation = m_generation;
        DispatchQueue::global().async(
            [self, generation, data = datagram.data(), source = datagram.senderAddress()] {
                std::vector<Match> matches = parseMessage(data);
                DispatchQueue::main().async([self, generation, matches = std::move(matches), source] {
                    if (!self)
                        return;
                    --self->m_parsing;
                    if (generation == self->m_generation && self->m_socket)
                        self->handle(matches, source);
                });
            });
    }
}

void WSDiscovery::handle(const std::vector<Match>& matches, const QHostAddress& source)
{
    for (const Match& match : matches) {
        if (m_answered.contains(match.endpoint))
            continue;
        if (m_answered.size() + m_resolving.size() >= maximumAnswered)
            return;
        if (match.address.isEmpty()) {
            if (!m_resolving.contains(match.endpoint)) {
                m_resolving.insert(match.endpoint);
                send(resolveMessage(match.endpoint, QUuid::createUuid()));
            }
            continue;
        }
        m_resolving.remove(match.endpoint);
        if (!isFollowable(match.address, source))
            continue;
        m_answered.insert(match.endpoint);
        m_waitingGets.push_back({match.endpoint, match.address, plainAddress(source)});
    }
    startGets();
}

void WSDiscovery::startGets()
{
    while (m_runningGets < maximumGets && !m_waitingGets.empty()) {
        const Get get = m_waitingGets.front();
        m_waitingGets.pop_front();
        QNetworkRequest request(get.address);
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QStringLiteral("application/soap+xml; charset=utf-8"));
        request.setTransferTimeout(getTimeout);
        // A redirect could lead anywhere, this machine's own services included.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network->post(request, getMessage(get.endpoint, QUuid::createUuid()));
        ++m_runningGets;
        const quint64 generation = m_generation;
        connect(reply, &QNetworkReply::readyRead, reply, [reply] {
            if (reply->bytesAvailable() > maximumReply)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, generation, host = get.host] {
            reply->deleteLater();
            --m_runningGets;
            const QByteArray data = reply->bytesAvailable() <= maximumReply ? reply->readAll() : QByteArray();
            QPointer<WSDiscovery> self(this);
            DispatchQueue::global().async([self, generation, data, host] {
                const std::optional<QString> name = computerName(data);
                DispatchQueue::main().async([self, generation, name, host] {
                    if (self && generation == self->m_generation)
                        self->addComputer(name.value_or(host.toString()), host);
                });
            });
            startGets();
        });
    }
}

void WSDiscovery::addComputer(const QString& name, const QHostAddress& host)
{
    if (!m_states)
        return;
    QSet<MountableService> list = m_states->networkList();
    for (const MountableService& item : list) {
        if (item.name == name && item.type == u"smb")
            return;
    }
    list.insert({name, QStringLiteral("smb"), urlHost(host)});
    m_states->setNetworkList(list);
}
