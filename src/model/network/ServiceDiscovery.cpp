/*
 * Fills the networkList of a States from two independent searches. MountableBrowser turns mDNS
 * announcements into entries through mountableService and merges them one by one. WSDiscovery
 * works in rounds: start sends a probe, readDatagram has answers parsed on the global queue,
 * handle filters them on the main queue, startGets fetches metadata over HTTP and addComputer
 * lists the result. Work that leaves the main queue carries the generation it began with, and its
 * result is dropped once start or stop has raised that number.
 */
#include "model/network/ServiceDiscovery.h"

#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/LoadableModule.h"
#include "platform/ServiceBrowser.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

// Answers parsed at once; a flood of datagrams beyond it is dropped.
constexpr int maximumParsing = 32;
// Counted in UTF-16 units. Endpoints are kept in sets and written back into Resolve and Get
// messages, so this bounds both the memory held and the size of what is sent.
constexpr qsizetype maximumEndpointLength = 1024;

// A name from the network as the list shows it: no control or format characters, at most 63
// characters (what an mDNS label holds).
QString displayName(const QString& text)
{
    QString name;
    for (const QChar c : text) {
        // Tabs and line breaks are control characters too, so they vanish here before simplified
        // could make spaces of them: "a", a tab and "b" become "ab".
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            continue;
        name += c;
    }
    name = name.simplified();
    if (name.size() > 63) {
        name.truncate(63);
        // The limit counts UTF-16 units, so the cut can fall inside a surrogate pair. The lone
        // first half is then dropped and 62 units remain.
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

// Addresses are read through the network module, which holds Qt Network.
NetworkServices* network()
{
    return loadedModule<NetworkServices>();
}

std::optional<QString> validUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Storing the result in a QString is what runs the conversion; hasError has nothing to report
    // about these bytes before that.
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
    NetworkServices* const addresses = network();
    // A name that is empty after cleaning is refused because a nameless item stands for the manual
    // entry, which add never replaces. Without the network module no address can be judged, so
    // nothing is listed.
    if (name.isEmpty() || !addresses || !addresses->isUsableAddress(service.address))
        return std::nullopt;
    QString scheme = QStringLiteral("smb");
    for (const auto& [type, typeScheme] : MountableBrowser::serviceTypes()) {
        if (type == service.type)
            scheme = typeScheme;
    }
    static const QHash<QString, quint16> defaultPorts {{"smb", 445}, {"afp", 548}, {"nfs", 2049}};
    QString host = addresses->urlHost(service.address);
    // Port 0 counts as no port. For "smb", 445 leaves the bare host, while 1445 appends ":1445".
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
    // This replaces the whole list, so computers that a WSDiscovery on the same States has added
    // go as well.
    m_states->setNetworkList({manualEntryService()});
    // Deleting the old browser also ends its connection, so a repeated browse does not deliver
    // each service through two browsers. On the first call the pointer is null and nothing
    // happens.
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
    // Items match by name and scheme, not by address, so a server announced again at a new address
    // takes its old place instead of showing twice. The same name under "smb" and "afp" stays as
    // two items.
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
    return m_sockets ? m_sockets->localPort() : 0;
}

// The identity is the only variable part and consists of hex digits and hyphens, so nothing here
// needs escaping.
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

// The envelope is addressed to the endpoint itself, unlike Probe and Resolve, whose To is the
// fixed discovery name. An unescaped ampersand in the endpoint would make the XML malformed.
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

// This goes to the whole group, as a probe does, so the endpoint in the body is what singles out
// the one computer meant.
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

// Works in two passes: the reader first collects the raw texts of each match, and they are judged
// only when the whole document has proved well formed and its action is known. Element names are
// compared without their namespace prefix, which each sender chooses for itself.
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
    // Names of the elements the reader is inside, outermost first, so the last one is the parent
    // of an element that has just started.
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
            // readElementText also consumes the end tag. This branch and the similar ones below
            // therefore skip the push at the end of the loop, which would leave a name that no end
            // tag removes.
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
            // The parent test keeps an Address inside some other element from being taken for the
            // endpoint.
            current->endpoint = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            continue;
        }
        open << name;
    }
    // One XML error discards the matches already read too. Requests fail the suffix test, since
    // "/Probe" and "/Resolve" do not end in "/ProbeMatches" or "/ResolveMatches".
    if (reader.hasError()
        || !(action.endsWith(QLatin1String("/ProbeMatches"))
            || action.endsWith(QLatin1String("/ResolveMatches")) || action.endsWith(QLatin1String("/Hello"))))
        return {};
    std::vector<Match> matches;
    for (const Found& match : found) {
        // Types can hold several prefixed names, as in "wsdp:Device pub:Computer", so the word is
        // looked for anywhere in the text.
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
        // An address that is present but unusable drops the match. Passing it on as an empty one
        // would make handle send a Resolve.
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
        // "FILER/Workgroup:HOME" gives "FILER", and a text without a slash is taken whole. The
        // first Computer element decides: when its name is empty, later ones are not tried.
        const QString name = displayName(text.section(u'/', 0, 0));
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }
    return std::nullopt;
}

bool WSDiscovery::isFollowable(const QUrl& address, const QString& source)
{
    NetworkServices* const addresses = network();
    if (address.scheme() != u"http" || !addresses)
        return false;
    const std::optional<QString> host = addresses->plainAddress(address.host());
    // The host is tested first because two empty optionals compare equal: without that, an
    // unreadable host would match an unreadable source. Both sides go through plainAddress so that
    // they are compared in the same form.
    return host && addresses->isUsableAddress(*host) && host == addresses->plainAddress(source);
}

// A call while the sockets are open keeps them and begins a new round with another probe. If they
// cannot be opened, no probe goes out, m_sockets stays null and the next call tries again.
void WSDiscovery::start()
{
    ++m_generation;
    m_answered.clear();
    m_resolving.clear();
    m_waitingGets.clear();
    if (!m_sockets) {
        NetworkServices* const services = network();
        if (!services)
            return;
        m_sockets = services->openDiscoverySockets(maximumReply,
            [this](const QByteArray& data, const QString& source) { readDatagram(data, source); });
        if (!m_sockets)
            return;
        // The client is made only after the sockets have opened and is kept through stop. Open
        // sockets thus imply a client, and startGets relies on this without testing m_http.
        if (!m_http)
            m_http = services->newHttpClient(NetworkServices::Proxy::none);
    }
    send(probeMessage(QUuid::createUuid()));
}

// Needs open sockets: start has made sure of them, and readDatagram checks them before it calls
// handle.
void WSDiscovery::send(const QByteArray& message)
{
    m_sockets->sendToGroup(message);
}

// The counts m_parsing and m_runningGets are left alone, because work still under way lowers them
// itself when it ends.
void WSDiscovery::stop()
{
    ++m_generation;
    // The queue is emptied before the requests are aborted, so a handler that runs during the
    // abort finds nothing more to start.
    m_waitingGets.clear();
    m_answered.clear();
    m_resolving.clear();
    if (m_http)
        m_http->abortAll();
    m_sockets.reset();
}

void WSDiscovery::readDatagram(const QByteArray& data, const QString& source)
{
    if (m_parsing >= maximumParsing)
        return;
    ++m_parsing;
    QPointer<WSDiscovery> self(this);
    const quint64 generation = m_generation;
    // The object can be gone before the parsing ends, so the task touches only its own copies, and
    // self is tested back on the main queue.
    DispatchQueue::global().async([self, generation, data, source] {
        std::vector<Match> matches = parseMessage(data);
        DispatchQueue::main().async([self, generation, matches = std::move(matches), source] {
            if (!self)
                return;
            // Lowered before the generation is compared, so a message from an earlier round gives
            // its place back too.
            --self->m_parsing;
            if (generation == self->m_generation && self->m_sockets)
                self->handle(matches, source);
        });
    });
}

void WSDiscovery::handle(const std::vector<Match>& matches, const QString& source)
{
    for (const Match& match : matches) {
        if (m_answered.contains(match.endpoint))
            continue;
        // Both sets count towards the limit: with 200 endpoints answered and 56 being resolved, no
        // further endpoint is taken until start or stop clears them.
        if (m_answered.size() + m_resolving.size() >= maximumAnswered)
            return;
        if (match.address.isEmpty()) {
            // An endpoint gets one Resolve per round, however often it answers without an address.
            if (!m_resolving.contains(match.endpoint)) {
                m_resolving.insert(match.endpoint);
                send(resolveMessage(match.endpoint, QUuid::createUuid()));
            }
            continue;
        }
        m_resolving.remove(match.endpoint);
        if (!isFollowable(match.address, source))
            continue;
        // Marked only after the address has passed, so an endpoint whose first address was refused
        // can still be taken from a later message. From here on, repeated answers are ignored,
        // even if the request brings no name.
        m_answered.insert(match.endpoint);
        m_waitingGets.push_back({match.endpoint, match.address, source});
    }
    startGets();
}

// Keeps up to maximumGets requests running. With ten waiting, eight start at once and the other
// two as earlier ones end.
void WSDiscovery::startGets()
{
    while (m_runningGets < maximumGets && !m_waitingGets.empty()) {
        // A copy, because pop_front destroys the element that front refers to.
        const Get get = m_waitingGets.front();
        m_waitingGets.pop_front();
        ++m_runningGets;
        const quint64 generation = m_generation;
        m_http->post(get.address, "application/soap+xml; charset=utf-8",
            getMessage(get.endpoint, QUuid::createUuid()), getTimeout, maximumReply,
            [this, generation, host = get.host](const QByteArray& data) {
                // The count falls only here, so each post must end in a call of this handler, or
                // its place stays taken.
                --m_runningGets;
                QPointer<WSDiscovery> self(this);
                DispatchQueue::global().async([self, generation, data, host] {
                    const std::optional<QString> name = computerName(data);
                    DispatchQueue::main().async([self, generation, name, host] {
                        // When the metadata yields no name, the computer is listed under its
                        // address.
                        if (self && generation == self->m_generation)
                            self->addComputer(name.value_or(host), host);
                    });
                });
                startGets();
            });
    }
}

// An existing "smb" item of the same name wins here, whereas MountableBrowser::add replaces it. A
// computer found both ways therefore ends up with its mDNS entry, whichever arrives first.
void WSDiscovery::addComputer(const QString& name, const QString& host)
{
    if (!m_states)
        return;
    QSet<MountableService> list = m_states->networkList();
    for (const MountableService& item : list) {
        if (item.name == name && item.type == u"smb")
            return;
    }
    NetworkServices* const addresses = network();
    if (!addresses)
        return;
    // The host comes from the datagram's source. The port of the metadata address belongs to the
    // HTTP service and is left out.
    list.insert({name, QStringLiteral("smb"), addresses->urlHost(host)});
    m_states->setNetworkList(list);
}
