/*
 * Tests share mounting from the pure translations (status to text, gvfs folder name to URL,
 * address to kind) up to real mounts against a Samba server. SambaShares starts smbd and a private
 * session bus once for all its tests, and each mount passes through NetworkMounter, which reports
 * a MountOutcome to a callback, while NetworkMount puts credential questions to the askers a test
 * installs. Tests wait for callbacks with waitUntil and a time limit. Both mounters are shared
 * objects, so a test must clear the handlers it installed before the locals they capture go away.
 */
#include "network/NetworkMounter.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "network/ConnectedShares.h"
#include "network/GvfsFolders.h"
#include "platform/NetworkMount.h"
#include "platform/NotificationCenter.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>

#include <signal.h>
#include <sys/mount.h>

namespace {

QUrl url(const char* text)
{
    return QUrl(QString::fromUtf8(text));
}

TEST(MountOutcome, statusesGiveTheirTexts)
{
    const struct
    {
        // Either an errno value or one of NetworkMount's own constants.
        int status;
        const char* url;
        MountOutcome::Kind kind;
        // Empty where no error is expected. ENOENT and EACCES name the share, connection failures
        // name the server.
        const char* text;
    } cases[] = {
        {0, "smb://nas/media", MountOutcome::Kind::mounted, ""},
        {NetworkMount::cancelledStatus, "smb://nas/media", MountOutcome::Kind::cancelled, ""},
        {ENOENT, "smb://nas/media", MountOutcome::Kind::failed,
            "The share “media” is not available on this server."},
        {ETIMEDOUT, "smb://nas/media", MountOutcome::Kind::failed, "The server “nas” is not responding."},
        {EHOSTUNREACH, "smb://nas/media", MountOutcome::Kind::failed, "The server “nas” is not responding."},
        {ECONNREFUSED, "smb://nas/media", MountOutcome::Kind::failed, "The server “nas” is not responding."},
        {ENETUNREACH, "smb://nas/media", MountOutcome::Kind::failed, "The server “nas” is not responding."},
        {EACCES, "smb://nas/media", MountOutcome::Kind::failed,
            "You do not have permission to connect to “media”."},
        // A path of "/" alone names the host.
        {EACCES, "smb://nas/", MountOutcome::Kind::failed, "You do not have permission to connect to “nas”."},
        {ENOTSUP, "smb://nas/media", MountOutcome::Kind::failed,
            "Arvenzo cannot connect to “nas”: the server is too old or uses an unsupported protocol."},
        {EEXIST, "smb://nas/media", MountOutcome::Kind::failed, "Could not connect to “nas”."},
        {NetworkMount::unknownStatus, "smb://nas/media", MountOutcome::Kind::failed,
            "Could not connect to “nas”."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The mount point is passed for each row, but only a mounted outcome is checked for
        // handing it back.
        const MountOutcome outcome = NetworkMounter::mountOutcome(c.status, url(c.url), {"/x"});
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == MountOutcome::Kind::mounted) {
            EXPECT_EQ(outcome.mountPoints, QStringList {"/x"});
        }
        // An error exists exactly when the kind is failed. A cancel carries none, so there is
        // nothing to show the user.
        ASSERT_EQ(outcome.error.has_value(), c.kind == MountOutcome::Kind::failed);
        if (outcome.error) {
            EXPECT_EQ(QString::fromUtf8(outcome.error->what()), QString::fromUtf8(c.text));
            EXPECT_EQ(outcome.error->domain(), "NetworkMounter");
            // The status survives as the code even where the text is general: EEXIST reads "Could
            // not connect" but still reports EEXIST.
            EXPECT_EQ(outcome.error->code(), c.status);
        }
    }
}

TEST(GvfsFolders, folderNamesGiveTheirShares)
{
    const struct
    {
        const char* name;
        std::optional<QUrl> expected;
    } cases[] = {
        {"smb-share:port=44512,server=127.0.0.1,share=guest", url("smb://127.0.0.1:44512/guest")},
        {"smb-share:server=nas,share=My%20Media,user=joe", url("smb://joe@nas/My%20Media")},
        {"dav:host=filer,ssl=true,prefix=%2Fdav", url("https://filer/dav")},
        {"dav:host=filer,ssl=false", url("http://filer")},
        {"sftp:host=box,user=joe", url("sftp://joe@box")},
        {"smb-share:server=nas", std::nullopt},
        {"smb-share:share=x", std::nullopt},
        {"mtp:host=device", std::nullopt},
        {"plain folder", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gvfsFolderShareURL(QString::fromUtf8(c.name)), c.expected);
    }
}

TEST(NetworkMounterRequests, onlyOneShareAtATimeIsMountedAndOnlyNetworkAddressesAreHandedOn)
{
    NetworkMounter& mounter = NetworkMounter::shared();
    QList<QUrl> handed;
    // Captures a local of this test, so it is reset at the end.
    mounter.handOff = [&](const QUrl& handedUrl) { handed << handedUrl; };
    const struct
    {
        const char* url;
        // True for a network address that is not exactly one share: a bare server, or a folder
        // below a share. Addresses that are not network ones, or that lack a host, go nowhere.
        bool handedOn;
    } cases[] = {
        {"smb://server", true},
        {"smb://server/share/folder", true},
        {"nfs://filer/", true},
        {"file:///home", false},
        {"arvenzo://open?path=/", false},
        {"smb:///share", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        handed.clear();
        bool called = false;
        // False means that no mount was started. The completion is not called then, so a caller
        // must not wait for it.
        EXPECT_FALSE(
            mounter.mount(url(c.url), std::nullopt, nullptr, [&](const MountOutcome&) { called = true; }));
        EXPECT_EQ(handed, c.handedOn ? QList<QUrl> {url(c.url)} : QList<QUrl> {});
        EXPECT_FALSE(called);
    }
    EXPECT_EQ(NetworkMounter::classify(url("https://filer")), NetworkMounter::Kind::webDav);
    EXPECT_EQ(NetworkMounter::classify(url("nfs://filer/export")), NetworkMounter::Kind::share);
    EXPECT_EQ(NetworkMounter::requestKey(url("smb://Filer/Media")), "filer/media");
    EXPECT_EQ(NetworkMounter::requestKey(url("afp://filer/media")), "filer/media");
    mounter.handOff = {};
}

// A Samba server of the test's own on a private port (a guest share and a password share), and a
// private session bus on which gvfs mounts its shares. Everything is started and stopped by id.
class SambaShares : public ::testing::Test
{
protected:
    // Runs once before the first test. Problems are stored in setupFailure, which SetUp turns into
    // a failure of each test, and an early return leaves the remaining pointers null for
    // TearDownTestSuite.
    static void SetUpTestSuite()
    {
        const QStringList needed {"smbd", "pdbedit", "dbus-daemon"};
        for (const QString& program : needed) {
            if (QStandardPaths::findExecutable(program).isEmpty())
                setupFailure = program + " is not installed";
        }
        if (!QFile::exists("/usr/libexec/gvfsd") || !QFile::exists("/usr/libexec/gvfsd-smb"))
            setupFailure = "gvfs and its SMB backend are not installed";
        if (!setupFailure.isEmpty())
            return;
        temp = new TempDir();
        const QString root = temp->path();
        for (const char* folder :
            {"lock", "state", "cache", "private", "ncalrpc", "pid", "run", "guest", "secret"})
            QDir().mkpath(root + "/" + folder);
        // Becomes XDG_RUNTIME_DIR, which by convention only its owner may access.
        QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        temp->write("guest/hello.txt", "hello");
        temp->write("secret/s.txt", "s");
        // Qt's permission flags use one hex digit each for owner, user, group and other, so this
        // is read, write and execute for everyone. The server reads the shares as "nobody", not as
        // the user running the test.
        QFile::setPermissions(root + "/guest", QFile::Permissions(0x7777));
        QFile::setPermissions(root + "/secret", QFile::Permissions(0x7777));
        // A port of our own: the test never touches another server.
        QTcpServer probe;
        // Listening without a port number lets the system pick a free one. The listener is closed
        // again so that smbd can bind it.
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
        probe.close();
        // A client that logs in as "alice" is treated as "nobody", the account that gets a
        // password below and the only valid user of the secret share.
        temp->write("users.map", "nobody = alice\n");
        // With "map to guest = Bad User" an unknown user becomes a guest, while a known user with
        // a wrong password is refused. The password test relies on that refusal.
        temp->write("smb.conf",
            QString(R"([global]
  smb ports = %2
  interfaces = lo
  bind interfaces only = yes
  pid directory = %1/pid
  lock directory = %1/lock
  state directory = %1/state
  cache directory = %1/cache
  private dir = %1/private
  ncalrpc dir = %1/ncalrpc
  log file = %1/smbd.log
  passdb backend = tdbsam:%1/private/passdb.tdb
  username map = %1/users.map
  map to guest = Bad User
  guest account = nobody
  load printers = no
  disable spoolss = yes
  server role = standalone server
  server min protocol = SMB2
[guest]
  path = %1/guest
  guest ok = yes
  read only = yes
[secret]
  path = %1/secret
  valid users = nobody
  read only = yes
)")
                .arg(root)
                .arg(port)
                .toUtf8());
        QProcess passwords;
        passwords.start("pdbedit", {"-s", root + "/smb.conf", "-a", "-u", "nobody", "-t"});
        // With -t pdbedit reads the password from standard input, once to set it and once to
        // confirm it.
        passwords.write("wonderland\nwonderland\n");
        passwords.closeWriteChannel();
        passwords.waitForFinished(20000);
        // The -F option keeps smbd in the foreground, so this QProcess stays its handle and
        // terminate() reaches it at the end.
        smbd = new QProcess();
        // In a process group of its own: smbd stops its children by signalling its group.
        smbd->start("smbd", {"-s", root + "/smb.conf", "-F"});
        // A started process need not be listening yet, so the port is polled as well.
        if (!smbd->waitForStarted(10000) || !waitForPort()) {
            setupFailure = "smbd did not start: " + QString::fromUtf8(smbd->readAllStandardError());
            return;
        }
        // The session bus gvfs lives on, with its FUSE folder in our temporary folder.
        qputenv("XDG_RUNTIME_DIR", (root + "/run").toUtf8());
        QProcess bus;
        // With --fork the launched process exits once the daemon runs, which lets waitForFinished
        // return. The daemon is then no child of this process, so its printed id is the only
        // handle for stopping it. The address comes on the first line, the id on the second.
        bus.start("dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"});
        bus.waitForFinished(10000);
        const QStringList lines
            = QString::fromUtf8(bus.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        if (lines.size() < 2) {
            setupFailure = "no private session bus";
            return;
        }
        busPid = lines[1].toLongLong();
        // Has to be set before the first mount, so that the client side connects to this bus and
        // not to the user's own.
        qputenv("DBUS_SESSION_BUS_ADDRESS", lines[0].toUtf8());
    }

    static bool waitForPort()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(200))
                return true;
            // A refused connection returns at once, so the pause keeps the loop from spinning.
            QThread::msleep(100);
        }
        return false;
    }

    static void TearDownTestSuite()
    {
        // gvfs's daemons are children of our bus: each is stopped by its id, the bus last.
        if (busPid > 0) {
            for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
                QFile stat("/proc/" + entry + "/stat");
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                // The line reads: id, name in parentheses, state, parent id. Index 3 is therefore
                // the parent, which is compared with the bus.
                const QList<QByteArray> fields = stat.readAll().split(' ');
                if (fields.size() > 3 && fields[3].toLongLong() == busPid)
                    ::kill(pid_t(entry.toLongLong()), SIGTERM);
            }
            // Gives the daemons time to finish while the bus they talk over still exists.
            spinEventLoop(std::chrono::milliseconds(500));
            ::kill(pid_t(busPid), SIGTERM);
        }
        // A lazy unmount detaches gvfs's FUSE folder even if it is still busy, so that the
        // temporary folder around it can be removed.
        if (temp)
            ::umount2(QFile::encodeName(temp->path() + "/run/gvfs").constData(), MNT_DETACH);
        if (smbd) {
            smbd->terminate();
            // Destroying a QProcess that still runs would kill it, so it gets time to stop in
            // order first.
            smbd->waitForFinished(5000);
            delete smbd;
        }
        // Comes last, because the server's files and the gvfs folder live inside.
        delete temp;
    }

    // A fatal failure here keeps googletest from running the test body.
    void SetUp() override
    {
        // scripts/install-deps installs the server and gvfs: a share world that did not come up is a
        // failure, never a quiet skip.
        if (!setupFailure.isEmpty())
            GTEST_FAIL() << setupFailure.toStdString();
    }

    static QUrl share(const QString& name)
    {
        return QUrl(QString("smb://127.0.0.1:%1/%2").arg(port).arg(name));
    }

    // Returns an empty optional if no outcome arrives within 30 seconds, so callers assert on it
    // before reading it. Pass states to have a window's state follow the mount.
    static std::optional<MountOutcome> mountAndWait(const QUrl& target, States* states = nullptr)
    {
        std::optional<MountOutcome> outcome;
        NetworkMounter::shared().mount(
            target, std::nullopt, states, [&](const MountOutcome& o) { outcome = o; });
        waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30));
        return outcome;
    }

    static inline TempDir* temp = nullptr;
    static inline QProcess* smbd = nullptr;
    // Zero means that no bus was started, and the teardown then signals nothing.
    static inline qint64 busPid = 0;
    static inline quint16 port = 0;
    static inline QString setupFailure;
};

TEST_F(SambaShares, aGuestShareMountsAndTheWindowThatAskedGoesThere)
{
    // The server offers to connect as a guest; the user takes it.
    bool offeredGuest = false;
    NetworkMount::shared().setAskers(
        [&](const QUrl&, const MountCredentialRequest& request, std::function<void(MountCredentials)> reply) {
            offeredGuest = request.anonymousAllowed;
            MountCredentials answer;
            answer.anonymous = true;
            reply(answer);
        },
        {});
    States states(Preferences::shared());
    // Marks the window as waiting for a mount. On success its replacePath becomes the mount point,
    // which is checked below.
    states.didRequestMount = true;
    const std::optional<MountOutcome> outcome = mountAndWait(share("guest"), &states);
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->kind, MountOutcome::Kind::mounted) << (outcome->error ? outcome->error->what() : "");
    ASSERT_EQ(outcome->mountPoints.size(), 1);
    // The file was written on the server's side during setup, so seeing it here proves that the
    // folder really shows the share.
    EXPECT_TRUE(QFile::exists(outcome->mountPoints.first() + "/hello.txt"));
    EXPECT_TRUE(waitUntil([&] { return states.replacePath() == outcome->mountPoints.first(); }));
    // Mounting it again finds it where it is.
    const std::optional<MountOutcome> again = mountAndWait(share("guest"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, MountOutcome::Kind::mounted);
    // The same folder as before: the share was found, not mounted a second time.
    EXPECT_EQ(again->mountPoints, outcome->mountPoints);
    // Share names match regardless of case.
    EXPECT_EQ(NetworkMounter::findMountedShare(share("GUEST")), outcome->mountPoints.first());
    // Another name of the same server finds it; a name that leads elsewhere does not.
    QUrl byName = share("guest");
    byName.setHost("localhost");
    EXPECT_EQ(NetworkMounter::findMountedShare(byName), outcome->mountPoints.first());
    QUrl elsewhere = share("guest");
    // The .invalid domain is reserved and never resolves, so this host cannot turn out to be the
    // test server.
    elsewhere.setHost("elsewhere.invalid");
    EXPECT_EQ(NetworkMounter::findMountedShare(elsewhere), std::nullopt);
    EXPECT_TRUE(offeredGuest);
    NetworkMount::shared().setAskers({}, {});
}

TEST_F(SambaShares, aPasswordIsAskedForAndAWrongOneOrACancelEndsTheMount)
{
    // Counts the questions and also selects the answer: question 0 gets "wrong", question 1
    // "wonderland", and later ones a cancel.
    int asked = 0;
    QStringList answers {"wrong", "wonderland"};
    NetworkMount::shared().setAskers(
        [&](const QUrl& asking, const MountCredentialRequest& request,
            std::function<void(MountCredentials)> reply) {
            // The address shown to the user must not carry the password.
            EXPECT_FALSE(asking.toString().contains("wonderland"));
            EXPECT_TRUE(request.needsPassword);
            MountCredentials answer;
            if (asked >= answers.size()) {
                answer.cancelled = true;
            } else {
                answer.user = "alice";
                answer.password = answers[asked];
            }
            ++asked;
            reply(answer);
        },
        {});
    States states(Preferences::shared());
    states.didRequestMount = true;
    // A wrong password is asked again; the right one mounts.
    std::optional<MountOutcome> outcome = mountAndWait(share("secret"), &states);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, MountOutcome::Kind::mounted) << (outcome->error ? outcome->error->what() : "");
    // At least two, since the wrong password has to lead to another question.
    EXPECT_GE(asked, 2);

    // A cancel: nothing shown, the window no longer waits.
    asked = 0;
    // With no answers left, the first question is already cancelled.
    answers.clear();
    states.didRequestMount = true;
    outcome = mountAndWait(share("missing"), &states);
    ASSERT_TRUE(outcome);
    // The share does not exist on the server, so both a cancel and a failure are accepted.
    EXPECT_NE(outcome->kind, MountOutcome::Kind::mounted);
    // The flag must be cleared without a mount too, or the window would go on waiting.
    EXPECT_FALSE(states.didRequestMount);
    NetworkMount::shared().setAskers({}, {});

    // Without anyone to ask, a missing share fails with a text that names it or its server.
    outcome = mountAndWait(share("missing"));
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->kind, MountOutcome::Kind::failed);
    EXPECT_FALSE(QString::fromUtf8(outcome->error->what()).isEmpty());
}

TEST_F(SambaShares, aServerThatNeverAnswersLeavesTheInterfaceFree)
{
    // Accepts connections and says nothing.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        // The sockets are kept open and unread. Closing them would give the client an answer.
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held << socket;
    });
    const QUrl hung(QString("smb://127.0.0.1:%1/share").arg(silent.serverPort()));
    std::optional<MountOutcome> outcome;
    QElapsedTimer call;
    call.start();
    ASSERT_TRUE(NetworkMounter::shared().mount(
        hung, std::nullopt, nullptr, [&](const MountOutcome& o) { outcome = o; }));
    // Times the call itself: mount() must return before the server has said anything.
    EXPECT_LT(call.elapsed(), 500);
    // The event loop keeps turning while the server is silent.
    QElapsedTimer turn;
    qint64 longest = 0;
    for (int i = 0; i < 20 && !outcome; ++i) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Taken before the sleep, so it holds only the time spent handling events. One blocking
        // call in a handler would show up as a long turn.
        longest = std::max(longest, turn.elapsed());
        QThread::msleep(50);
    }
    EXPECT_LT(longest, 1000);
    // A second request for the same share is not a second mount.
    EXPECT_FALSE(NetworkMounter::shared().mount(hung, std::nullopt, nullptr, {}));
    // Ends the request by hand, as the silent server never would.
    NetworkMount::shared().cancel(hung);
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
    if (outcome) {
        EXPECT_NE(outcome->kind, MountOutcome::Kind::mounted);
    }
    // Once the request has ended it must leave the pending set, otherwise a later mount of the
    // same share would be refused as a duplicate.
    EXPECT_FALSE(NetworkMounter::shared().isPending(hung));
}

} // namespace

// A mounted share is found by the scan of the mounted volumes and unmounted as gvfs mounted it. gvfs's
// share folders never show in the mount table, so the mounter tells of both.
TEST_F(SambaShares, aMountedShareIsScannedAndUnmountedThroughTheDesktop)
{
    NetworkMount::shared().setAskers(
        [](const QUrl&, const MountCredentialRequest&, std::function<void(MountCredentials)> reply) {
            MountCredentials answer;
            answer.anonymous = true;
            reply(answer);
        },
        {});
    QStringList mounted;
    QStringList unmounted;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(shareFolderMountedNotification, &context,
        [&](const Notification& note) { mounted << note.userInfo.value("path").toString(); });
    NotificationCenter::defaultCenter().addObserver(shareFolderUnmountedNotification, &context,
        [&](const Notification& note) { unmounted << note.userInfo.value("path").toString(); });

    const std::optional<MountOutcome> outcome = mountAndWait(share("guest"));
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->kind, MountOutcome::Kind::mounted) << (outcome->error ? outcome->error->what() : "");
    // Paths are cleaned on both sides of the comparisons below, so a trailing slash makes no
    // difference.
    const QString folder = QDir::cleanPath(outcome->mountPoints.value(0));
    EXPECT_TRUE(mounted.contains(folder)) << mounted.join(' ').toStdString();
    // An entry matches only if the folder is the same and its remount address leads to the same
    // share.
    const auto listed = [&](const std::vector<ConnectedShare>& shares) {
        return std::any_of(shares.begin(), shares.end(), [&](const ConnectedShare& s) {
            return QDir::cleanPath(s.volume.toLocalFile()) == folder
                && shareIDForURL(s.remountUrl) == shareIDForURL(share("guest"));
        });
    };
    MountedShareScan scan = scanMountedShares();
    EXPECT_TRUE(listed(scan.connected));
    EXPECT_FALSE(listed(scan.dead));

    // The outer optional tells whether the completion was called, the inner one holds its error. A
    // success is therefore a set outer value with an empty inner one.
    std::optional<std::optional<MyError>> ended;
    NetworkMounter::shared().unmount(
        QUrl::fromLocalFile(folder), [&](const std::optional<MyError>& error) { ended = error; });
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, std::chrono::seconds(30)));
    // The streamed text is evaluated only when the check fails, so the error is read only if there
    // is one.
    EXPECT_FALSE(*ended) << (*ended)->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(folder); }));
    // Exact equality also shows that the notification came once, not twice.
    EXPECT_EQ(unmounted, QStringList {folder});
    scan = scanMountedShares();
    EXPECT_FALSE(listed(scan.connected));

    // What is no longer mounted cannot be unmounted: the reason is given.
    ended.reset();
    NetworkMounter::shared().unmount(
        QUrl::fromLocalFile(folder), [&](const std::optional<MyError>& error) { ended = error; });
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(*ended);
    // The refused attempt must not announce another unmount.
    EXPECT_EQ(unmounted.size(), 1);
    NetworkMount::shared().setAskers({}, {});
}
