#include "model/network/ServiceDiscovery.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/ServiceBrowser.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <csignal>
#include <sched.h>

namespace {

QByteArray probeMatches(const QString& matches)
{
    return (
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                       "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
                       "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                       "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><soap:Header>"
                       "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
                       "</soap:Header><soap:Body><wsd:ProbeMatches>")
        + matches + QStringLiteral("</wsd:ProbeMatches></soap:Body></soap:Envelope>"))
        .toUtf8();
}

QString match(const QString& endpoint, const QString& types, const QString& addresses)
{
    return QStringLiteral("<wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>%1</wsa:Address>"
                          "</wsa:EndpointReference><wsd:Types>%2</wsd:Types><wsd:XAddrs>%3</wsd:XAddrs>"
                          "</wsd:ProbeMatch>")
        .arg(endpoint, types, addresses);
}

TEST(WSDiscoveryMessages, onlyComputersWithAnAddressAreTakenFromWellFormedAnswers)
{
    const QString computer = "wsdp:Device pub:Computer";
    const QByteArray hello
        = "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
          "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
          "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><soap:Header><wsa:Action>"
          "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello</wsa:Action></"
          "soap:Header><soap:Body><wsd:Hello>"
          "<wsa:EndpointReference><wsa:Address>urn:uuid:h</wsa:Address></wsa:EndpointReference>"
          "<wsd:Types>pub:Computer</wsd:Types><wsd:XAddrs>http://10.0.0.9:5357/h</wsd:XAddrs></wsd:Hello>"
          "</soap:Body></soap:Envelope>";
    QByteArray bye = hello;
    bye.replace("/Hello</wsa:Action>", "/Bye</wsa:Action>");
    QByteArray notUtf8 = probeMatches(match("urn:uuid:a", computer, "http://10.0.0.2/"));
    notUtf8.replace("urn:uuid:a", "urn:uuid:\xff");
    const struct
    {
        const char* what;
        QByteArray datagram;
        QStringList expected; // endpoint → address
    } cases[] = {
        {"two computers and a printer; only the first address of several",
            probeMatches(match("urn:uuid:a", computer, "http://10.0.0.2:5357/a http://10.0.0.3/")
                + match("urn:uuid:p", "wsdp:Device", "http://10.0.0.4/")
                + match("urn:uuid:b", "pub:Computer", "http://[fd00::7]:5357/b")),
            {"urn:uuid:a http://10.0.0.2:5357/a", "urn:uuid:b http://[fd00::7]:5357/b"}},
        {"a Hello is one match", hello, {"urn:uuid:h http://10.0.0.9:5357/h"}},
        {"a Bye is ignored", bye, {}},
        {"no address: asked for with a Resolve", probeMatches(match("urn:uuid:a", computer, " ")),
            {"urn:uuid:a "}},
        {"an address that is no URL", probeMatches(match("urn:uuid:a", computer, "http://[x")), {}},
        {"no endpoint", probeMatches(match("", computer, "http://10.0.0.2/")), {}},
        {"an endpoint too long", probeMatches(match(QString(2000, 'e'), computer, "http://10.0.0.2/")), {}},
        {"not XML", "<soap:Envelope><wsa:Action>x/ProbeMatches</wsa:Action>", {}},
        {"not UTF-8", notUtf8, {}},
        {"too large", probeMatches(match("urn:uuid:a", computer, "http://10.0.0.2/") + QString(70000, ' ')),
            {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList found;
        for (const WSDiscovery::Match& m : WSDiscovery::parseMessage(c.datagram))
            found << m.endpoint + ' ' + m.address.toString();
        EXPECT_EQ(found, c.expected);
    }

    // The metadata's computer name, up to its workgroup.
    const auto metadata = [](const QString& computerElement) {
        return ("<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
                "xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\"><soap:Body>"
            + computerElement + "</soap:Body></soap:Envelope>")
            .toUtf8();
    };
    EXPECT_EQ(WSDiscovery::computerName(metadata("<pub:Computer>FILER/Workgroup:WORKGROUP</pub:Computer>")),
        "FILER");
    EXPECT_EQ(WSDiscovery::computerName(metadata("<pub:Computer>Bad\tName\u202e</pub:Computer>")), "BadName");
    EXPECT_EQ(WSDiscovery::computerName(metadata("<pub:Computer>/Workgroup:X</pub:Computer>")), std::nullopt);
    EXPECT_EQ(WSDiscovery::computerName(metadata("<pub:Other>FILER</pub:Other>")), std::nullopt);
    EXPECT_EQ(WSDiscovery::computerName("not xml <"), std::nullopt);

    // The endpoint cannot break out of its element in the request.
    const QByteArray get = WSDiscovery::getMessage("urn:</wsa:To><x>&", QUuid::createUuid());
    EXPECT_TRUE(get.contains("<wsa:To>urn:&lt;/wsa:To&gt;&lt;x&gt;&amp;</wsa:To>")) << get.constData();
    const QByteArray probe = WSDiscovery::probeMessage(QUuid("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));
    EXPECT_TRUE(
        probe.contains("<wsa:MessageID>urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e</wsa:MessageID>"));
    EXPECT_TRUE(probe.endsWith(
        "<soap:Body><wsd:Probe><wsd:Types>wsdp:Device</wsd:Types></wsd:Probe></soap:Body></soap:Envelope>"));
}

TEST(WSDiscoveryMessages, onlyPlainHttpOnTheSendersOwnAddressIsFollowed)
{
    const QString sender = "192.0.2.7";
    const struct
    {
        const char* address;
        QString source;
        bool followed;
    } cases[] = {
        {"http://192.0.2.7:5357/x", sender, true},
        {"http://192.0.2.8:5357/x", sender, false},
        {"https://192.0.2.7/x", sender, false},
        {"http://filer.example/x", sender, false},
        {"http://127.0.0.1:631/", sender, false},
        {"http://127.0.0.1:631/", "127.0.0.1", false},
        {"http://239.255.255.250/", "239.255.255.250", false},
        {"http://[fd00::7]:5357/", "fd00::7", true},
        {"http://192.0.2.7/", "::ffff:192.0.2.7", true},
        {"http://192.0.2.7/", "not an address", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(WSDiscovery::isFollowable(QUrl(c.address), c.source), c.followed);
    }
}

TEST(MountableServices, announcementsBecomeCleanEntriesAndMergeByNameAndScheme)
{
    DiscoveredService office {"Office Files", "_smb._tcp", "local", "eth0", "office.local", "192.0.2.5", 445};
    DiscoveredService nfs {"Office Files", "_nfs._tcp", "local", "eth0", "office.local", "192.0.2.5", 2050};
    DiscoveredService other {"Odd\nName\u200b", "_other._tcp", "local", "eth0", "x.local", "192.0.2.6", 0};
    DiscoveredService loopback {"Me", "_smb._tcp", "local", "eth0", "me.local", "127.0.0.1", 445};
    EXPECT_EQ(mountableService(office), (MountableService {"Office Files", "smb", "192.0.2.5"}));
    EXPECT_EQ(mountableService(nfs), (MountableService {"Office Files", "nfs", "192.0.2.5:2050"}));
    EXPECT_EQ(mountableService(other), (MountableService {"OddName", "smb", "192.0.2.6"}));
    EXPECT_EQ(mountableService(loopback), std::nullopt);

    States states(Preferences::shared());
    MountableBrowser browser(&states);
    states.setNetworkList({manualEntryService()});
    browser.add(*mountableService(office));
    browser.add(*mountableService(nfs));
    office.address = "192.0.2.9";
    browser.add(*mountableService(office));
    EXPECT_EQ(states.networkList(),
        (QSet<MountableService> {manualEntryService(), {"Office Files", "smb", "192.0.2.9"},
            {"Office Files", "nfs", "192.0.2.5:2050"}}));
}

// The machine's first network that is up and takes multicast, beside loopback.
std::optional<std::pair<QString, QHostAddress>> multicastNetwork()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanMulticast)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return std::pair {interface.name(), entry.ip()};
        }
    }
    return std::nullopt;
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
}

// Moves the calling thread (and the processes it starts) into a network namespace of its own: loopback
// and a pair of virtual interfaces that take multicast, nothing of the machine's network. Needs root,
// which the tests run as.
bool enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    return QProcess::execute("sh",
               {"-c",
                   "ip link set lo up && ip link add arv0 type veth peer name arv1"
                   " && ip link set arv0 multicast on up && ip link set arv1 multicast on up"
                   " && ip addr add 10.77.0.1/24 dev arv0 && ip addr add 10.77.0.2/24 dev arv1"})
        == 0;
}

// A real WS-Discovery responder (wsdd) answers the probe and its name is fetched; an answer that points
// elsewhere than its sender is never followed.
void discoverAComputerAndRefuseAForgedAnswer()
{
    const auto network = multicastNetwork();
    ASSERT_TRUE(network) << "the private network has two interfaces that take multicast";
    QProcess wsdd;
    wsdd.setProcessChannelMode(QProcess::MergedChannels);
    wsdd.start("wsdd", {"-i", network->first, "-4", "-n", "ARVTESTFILER", "-w", "TESTGROUP", "-p"});
    ASSERT_TRUE(wsdd.waitForStarted(5000)) << "wsdd is installed by scripts/install-deps";
    // wsdd serves its metadata over HTTP once it is up (a Python start is slow on a busy machine).
    ASSERT_TRUE(waitUntil(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(network->second, 5357);
            return socket.waitForConnected(200);
        },
        std::chrono::seconds(30)))
        << wsdd.readAll().constData();

    // Something on this machine that a forged answer would like us to post to.
    QTcpServer trap;
    ASSERT_TRUE(trap.listen(QHostAddress::LocalHost));
    int trapped = 0;
    QObject::connect(&trap, &QTcpServer::newConnection, [&] { ++trapped; });

    States states(Preferences::shared());
    WSDiscovery discovery(&states);
    discovery.start();
    ASSERT_TRUE(discovery.isOpen());
    const MountableService filer {"ARVTESTFILER", "smb", network->second.toString()};
    const bool listed
        = waitUntil([&] { return states.networkList().contains(filer); }, std::chrono::seconds(30));
    stop(wsdd);
    ASSERT_TRUE(listed) << wsdd.readAll().constData();

    // A forged answer from this machine's own address, pointing at loopback and at another host.
    QUdpSocket forger;
    ASSERT_TRUE(forger.bind(network->second, 0));
    const QString trapUrl = QString("http://127.0.0.1:%1/").arg(trap.serverPort());
    forger.writeDatagram(probeMatches(match("urn:uuid:forged1", "pub:Computer", trapUrl)
                             + match("urn:uuid:forged2", "pub:Computer", "http://192.0.2.250:5357/"))
            + QByteArray(100, ' '),
        network->second, discovery.localPort());
    forger.writeDatagram(QByteArray(65000, 'x'), network->second, discovery.localPort());
    spinEventLoop(std::chrono::milliseconds(1500));
    EXPECT_EQ(trapped, 0);
    for (const MountableService& service : states.networkList())
        EXPECT_TRUE(service.ipAddress == network->second.toString()) << service.ipAddress.toStdString();
    discovery.stop();
    EXPECT_FALSE(discovery.isOpen());
}

// The failures of `check`, each written to the error output: a fresh process made for a test reports
// nothing of its own, and the parent shows what it wrote there. True when it had none.
bool passesReportingToStandardError(void (*check)())
{
    testing::TestPartResultArray results;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        check();
    }
    bool passed = true;
    for (int index = 0; index < results.size(); ++index) {
        const testing::TestPartResult& result = results.GetTestPartResult(index);
        if (!result.failed())
            continue;
        passed = false;
        fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
            result.summary());
    }
    return passed;
}

// Run on a network of its own in a fresh process, so neither the machine's interfaces nor a responder
// already serving the port decide the outcome.
TEST(WSDiscoveryOnTheNetwork, aComputerAnsweringIsListedByNameAndAForgedAnswerIsNot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!enterPrivateNetwork()) {
                fprintf(stderr, "no network namespace of its own\n");
                std::exit(2);
            }
            std::exit(passesReportingToStandardError(&discoverAComputerAndRefuseAForgedAnswer) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// mDNS through a real Avahi daemon on a private system bus, in a network namespace of its own with a
// pair of virtual interfaces; a service published there is listed with its address and port. Runs in
// a fresh process (the system bus address is read once per process): 0 when listed.
int browseAPublishedShare()
{
    TempDir temp;
    const QString busConfig = temp.write("bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig><type>system</type>"
        "<listen>unix:path="
            + temp.filePath("bus").toUtf8()
            + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow "
              "own=\"*\"/>"
              "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>");
    const QString avahiConfig = temp.write("avahi.conf",
        "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=arv0,arv1\nenable-dbus=yes\n"
        "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    QProcess bus;
    bus.start("dbus-daemon", {"--config-file=" + busConfig, "--nofork"});
    if (!bus.waitForStarted(5000) || !waitUntil([&] { return QFile::exists(temp.filePath("bus")); })) {
        fprintf(stderr, "no private system bus\n");
        return 1;
    }
    const QByteArray address = "unix:path=" + temp.filePath("bus").toUtf8();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromUtf8(address));
    // Its own mounts keep its pid file away from any daemon of the machine's.
    QProcess avahi;
    avahi.setProcessEnvironment(environment);
    avahi.setProcessChannelMode(QProcess::MergedChannels);
    avahi.start("unshare",
        {"-n", "-m", "sh", "-c",
            "mkdir -p /run/avahi-daemon && mount -t tmpfs none /run/avahi-daemon"
            " && ip link add arv0 type veth peer name arv1 && ip link set arv0 multicast on up"
            " && ip link set arv1 multicast on up && ip addr add 10.77.0.1/24 dev arv0"
            " && ip addr add 10.77.0.2/24 dev arv1"
            " && exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "
                + avahiConfig});
    QByteArray log;
    avahi.waitForStarted(5000);
    waitUntil(
        [&] {
            log += avahi.readAll();
            return avahi.state() != QProcess::Running || log.contains("startup complete");
        },
        std::chrono::seconds(10));
    QProcess publisher;
    publisher.setProcessEnvironment(environment);
    publisher.start("avahi-publish", {"-s", "Office Files", "_smb._tcp", "4450"});
    publisher.waitForStarted(5000);

    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    States states(Preferences::shared());
    auto* browser = new MountableBrowser(&states);
    browser->browse();
    const bool startsWithManualEntry = states.networkList() == QSet<MountableService> {manualEntryService()};
    const auto listed = [&] {
        for (const MountableService& service : states.networkList()) {
            if (service.name == "Office Files" && service.type == "smb"
                && (service.ipAddress == "10.77.0.1:4450" || service.ipAddress == "10.77.0.2:4450"))
                return true;
        }
        return false;
    };
    const bool found = waitUntil(listed, std::chrono::seconds(15));
    delete browser;
    stop(publisher);
    stop(avahi);
    stop(bus);
    // One entry per name and scheme though the service shows on both interfaces.
    if (!startsWithManualEntry || !found || states.networkList().size() != 2) {
        fprintf(stderr, "not listed: %s\n", (log + avahi.readAll()).constData());
        return 1;
    }
    return 0;
}

TEST(MountableBrowserWithAvahi, aPublishedShareIsListedWithItsAddress)
{
    ASSERT_EQ(QProcess::execute("unshare", {"-n", "-m", "true"}), 0)
        << "the tests run as root, who may make a network namespace for Avahi";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(browseAPublishedShare()), testing::ExitedWithCode(0), "");
}

} // namespace
