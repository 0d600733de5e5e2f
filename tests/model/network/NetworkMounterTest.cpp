/*
 * Exercises network mounting at two levels. Table-driven tests feed status codes, gvfs folder
 * names and addresses to functions that need no server, while the SambaShares tests mount real
 * shares through gvfs and look at the outcome, the folder, the notifications and the scan of
 * mounted shares. A mounting test first installs an asker that answers credential requests, then
 * starts the mount and waits for its callback. NetworkMounter, NetworkMount and NotificationCenter
 * are process-wide, so a handler set in one test would still be there in the next; each test that
 * sets askers therefore replaces them with empty ones.
 */
#include "model/network/NetworkMounter.h"
#include "SambaShares.h"
#include "model/network/ConnectedShares.h"
#include "model/network/GvfsFolders.h"
#include "model/operations/DropRules.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/NetworkMount.h"
#include "platform/NotificationCenter.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <thread>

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
        int status;
        const char* url;
        MountOutcome::Kind kind;
        // Stays empty for the mounted and cancelled rows and is not compared there, since those
        // outcomes carry no error.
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
        // The same mount point is passed for every status, failures included; only the mounted row
        // requires it back.
        const MountOutcome outcome = NetworkMounter::mountOutcome(c.status, url(c.url), {"/x"});
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == MountOutcome::Kind::mounted) {
            EXPECT_EQ(outcome.mountPoints, QStringList {"/x"});
        }
        // An error exists exactly when the kind is failed, so a cancel must come back without one.
        // The assertion stops the test on a mismatch.
        ASSERT_EQ(outcome.error.has_value(), c.kind == MountOutcome::Kind::failed);
        if (outcome.error) {
            EXPECT_EQ(QString::fromUtf8(outcome.error->what()), QString::fromUtf8(c.text));
            EXPECT_EQ(outcome.error->domain(), "NetworkMounter");
            // The error keeps the original status, so ETIMEDOUT and ECONNREFUSED can still be told
            // apart although they share one text.
            EXPECT_EQ(outcome.error->code(), c.status);
        }
    }
}

TEST(GvfsFolders, folderNamesGiveTheirShares)
{
    const struct
    {
        const char* name;
        // No address results when an smb-share lacks its server or its share, when the type is not
        // a supported one (mtp), or when the name is not of this form.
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

// The name is the last part of the decoded path, then the host: prefix=%2Fteam%2Fdav reads
// /team/dav and gives “dav on filer”. Without a path the host stands alone. User and port are left
// out, and nfs takes its path from volume.
TEST(GvfsFolders, sharesAreNamedAsTheDesktopNamesThem)
{
    const struct
    {
        const char* name;
        std::optional<QString> expected;
    } cases[] = {
        {"smb-share:port=44512,server=127.0.0.1,share=guest", QStringLiteral("guest on 127.0.0.1")},
        {"smb-share:server=nas,share=My%20Media,user=joe", QStringLiteral("My Media on nas")},
        {"dav:host=filer,ssl=true,prefix=%2Fteam%2Fdav", QStringLiteral("dav on filer")},
        {"dav:host=filer,ssl=false", QStringLiteral("filer")},
        {"sftp:host=box,user=joe", QStringLiteral("box")},
        {"nfs:host=filer,volume=%2Fexport%2Fhome", QStringLiteral("home on filer")},
        {"plain folder", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gvfsShareDisplayNameOfFolder(QString::fromUtf8(c.name)), c.expected) << c.name;
    // Only a folder directly in a gvfs bridge has such a name.
    EXPECT_FALSE(gvfsShareDisplayName(QStringLiteral("/tmp/smb-share:server=nas,share=media")));
}

// None of these addresses starts a mount, so no server is needed. A server without a share, or a
// folder below a share, goes to handOff; a local file, the application's own scheme and an address
// without a host are dropped.
TEST(NetworkMounterRequests, onlyOneShareAtATimeIsMountedAndOnlyNetworkAddressesAreHandedOn)
{
    NetworkMounter& mounter = NetworkMounter::shared();
    QList<QUrl> handed;
    // The mounter outlives this test, but the handler refers to the local list, so it must be
    // taken off again before the test returns.
    mounter.handOff = [&](const QUrl& handedUrl) { handed << handedUrl; };
    const struct
    {
        const char* url;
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
        // The list is shared by all rows; without clearing it, an address from an earlier row
        // would count against a later one.
        handed.clear();
        bool called = false;
        // A false return means that no request was started, so the completion callback must stay
        // silent: a caller must not wait for it.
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

TEST_F(SambaShares, aGuestShareMountsAndTheWindowThatAskedGoesThere)
{
    // The server offers to connect as a guest; the user takes it.
    bool offeredGuest = false;
    // The flag is only recorded in the asker and checked at the end. A check placed here alone
    // would pass unnoticed if the asker were never called.
    NetworkMount::shared().setAskers(
        [&](const QUrl&, const MountCredentialRequest& request, std::function<void(MountCredentials)> reply) {
            offeredGuest = request.anonymousAllowed;
            MountCredentials answer;
            answer.anonymous = true;
            reply(answer);
        },
        {});
    States states(Preferences::shared());
    // Marks the window as waiting for a mount. The repeated mount further down passes no window,
    // so it moves none.
    states.didRequestMount = true;
    const std::optional<MountOutcome> outcome = mountAndWait(share("guest"), &states);
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->kind, MountOutcome::Kind::mounted) << (outcome->error ? outcome->error->what() : "");
    ASSERT_EQ(outcome->mountPoints.size(), 1);
    EXPECT_TRUE(QFile::exists(outcome->mountPoints.first() + "/hello.txt"));
    // Polled, so the test does not depend on the window having moved by the time the outcome
    // arrives.
    EXPECT_TRUE(waitUntil([&] { return states.replacePath() == outcome->mountPoints.first(); }));
    // Mounting it again finds it where it is.
    const std::optional<MountOutcome> again = mountAndWait(share("guest"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, MountOutcome::Kind::mounted);
    EXPECT_EQ(again->mountPoints, outcome->mountPoints);
    // The share is found although its name is written in another case.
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
    // Nor does another port of the same host, another server (as another test's own, beside this one).
    QUrl otherPort = share("guest");
    // 65535 is the highest port, so it wraps to 1 to stay valid; a port such as 44512 becomes
    // 44513.
    otherPort.setPort(otherPort.port() == 65535 ? 1 : otherPort.port() + 1);
    EXPECT_EQ(NetworkMounter::findMountedShare(otherPort), std::nullopt);
    EXPECT_TRUE(offeredGuest);
    NetworkMount::shared().setAskers({}, {});
}

TEST_F(SambaShares, aPasswordIsAskedForAndAWrongOneOrACancelEndsTheMount)
{
    // Counts the questions and also picks the answer: question 0 gets “wrong”, question 1
    // “wonderland”. Later, resetting it to 0 and emptying the list makes the very first question a
    // cancel.
    int asked = 0;
    QStringList answers {"wrong", "wonderland"};
    NetworkMount::shared().setAskers(
        [&](const QUrl& asking, const MountCredentialRequest& request,
            std::function<void(MountCredentials)> reply) {
            EXPECT_FALSE(asking.toString().contains("wonderland"));
            EXPECT_TRUE(request.needsPassword);
            MountCredentials answer;
            // Cancelling once the answers run out also ends a mount that would otherwise go on
            // asking.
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
    EXPECT_GE(asked, 2);

    // A cancel: nothing shown, the window no longer waits.
    asked = 0;
    answers.clear();
    states.didRequestMount = true;
    outcome = mountAndWait(share("missing"), &states);
    ASSERT_TRUE(outcome);
    // Only the lack of a mount is required, which leaves room for both a cancel and a failure.
    EXPECT_NE(outcome->kind, MountOutcome::Kind::mounted);
    EXPECT_FALSE(states.didRequestMount);
    // Taken off here and not at the end, because the next mount must run with nobody to ask.
    NetworkMount::shared().setAskers({}, {});

    // Without anyone to ask, a missing share fails with a text that names it or its server.
    outcome = mountAndWait(share("missing"));
    ASSERT_TRUE(outcome);
    // Must stop the test here, since the next line reads the error, which is there only for a
    // failed outcome.
    ASSERT_EQ(outcome->kind, MountOutcome::Kind::failed);
    EXPECT_FALSE(QString::fromUtf8(outcome->error->what()).isEmpty());
}

// gvfs serves every share as a folder of one FUSE mount; a drag between two shares still crosses
// from one server's volume to another's, so it copies.
TEST_F(SambaShares, eachShareIsAVolumeOfItsOwnForDrops)
{
    NetworkMount::shared().setAskers(
        [](const QUrl&, const MountCredentialRequest& request, std::function<void(MountCredentials)> reply) {
            MountCredentials answer;
            // One asker serves both shares: the request's message tells them apart. A message
            // mentioning “secret” is answered as alice with the password, another one as a guest
            // if the server allows it.
            answer.anonymous = request.anonymousAllowed && !request.message.contains("secret");
            answer.user = "alice";
            answer.password = "wonderland";
            reply(answer);
        },
        {});
    const std::optional<MountOutcome> guest = mountAndWait(share("guest"));
    const std::optional<MountOutcome> secret = mountAndWait(share("secret"));
    ASSERT_TRUE(guest && secret);
    ASSERT_EQ(guest->kind, MountOutcome::Kind::mounted);
    ASSERT_EQ(secret->kind, MountOutcome::Kind::mounted) << (secret->error ? secret->error->what() : "");
    // Cleaning removes a trailing slash, so the file path appended below is well formed.
    const QString guestFolder = QDir::cleanPath(guest->mountPoints.value(0));
    const QString secretFolder = QDir::cleanPath(secret->mountPoints.value(0));
    // Both folders lie on the same FUSE mount, so the plain device number of the file system could
    // not separate them; the function has to tell the shares apart itself.
    const std::optional<quint64> guestVolume = dropFolderDevice(guestFolder);
    const std::optional<quint64> secretVolume = dropFolderDevice(secretFolder);
    ASSERT_TRUE(guestVolume && secretVolume);
    EXPECT_NE(*guestVolume, *secretVolume);
    const std::vector<SidebarDraggedItem> dragged
        = examineDraggedURLs({QUrl::fromLocalFile(guestFolder + "/hello.txt")});
    ASSERT_EQ(dragged.size(), 1u);
    // The dragged file must carry the same number as its share's folder, because the choice of
    // operation compares it with the target's.
    EXPECT_EQ(dragged[0].device, guestVolume);
    // The drag permits both copy and move, so the choice is left to the rule: the volumes differ,
    // hence a copy.
    EXPECT_EQ(dropOperationFor({}, Qt::CopyAction | Qt::MoveAction, dragged, secretVolume, 2),
        SidebarDropOperation::Copy);
    NetworkMount::shared().setAskers({}, {});
}

TEST_F(SambaShares, aServerThatNeverAnswersLeavesTheInterfaceFree)
{
    // Accepts connections and says nothing.
    QTcpServer silent;
    // No port is given, so the system picks a free one; the address below reads it back from the
    // server.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        // One signal may stand for several connections, so the queue is drained. Nothing is read
        // from or written to the sockets.
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held << socket;
    });
    const QUrl hung(QString("smb://127.0.0.1:%1/share").arg(silent.serverPort()));
    std::optional<MountOutcome> outcome;
    ASSERT_TRUE(NetworkMounter::shared().mount(
        hung, std::nullopt, nullptr, [&](const MountOutcome& o) { outcome = o; }));
    // The call returned without waiting for the server, and the event loop keeps turning while the
    // server stays silent: work posted now runs before any outcome.
    EXPECT_FALSE(outcome.has_value());
    // Each turn posts a zero timer and waits until it has run, which a blocked event loop would
    // not allow. An early outcome ends the loop.
    for (int turn = 0; turn < 20 && !outcome; ++turn) {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        ASSERT_TRUE(waitUntil([&] { return ran; }));
    }
    // A second request for the same share is not a second mount.
    EXPECT_FALSE(NetworkMounter::shared().mount(hung, std::nullopt, nullptr, {}));
    // A cancelled request still has to report an outcome. The wait also matters for lifetime, as
    // the callback writes to a local variable of this test.
    NetworkMount::shared().cancel(hung);
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
    if (outcome) {
        EXPECT_NE(outcome->kind, MountOutcome::Kind::mounted);
    }
    // Once the request has ended its address is free again; a lasting entry would refuse later
    // mounts of this share.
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
    // Both observers are registered before the mount starts, or its notification would be missed.
    NotificationCenter::defaultCenter().addObserver(shareFolderMountedNotification, &context,
        [&](const Notification& note) { mounted << note.userInfo.value("path").toString(); });
    NotificationCenter::defaultCenter().addObserver(shareFolderUnmountedNotification, &context,
        [&](const Notification& note) { unmounted << note.userInfo.value("path").toString(); });

    const std::optional<MountOutcome> outcome = mountAndWait(share("guest"));
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->kind, MountOutcome::Kind::mounted) << (outcome->error ? outcome->error->what() : "");
    const QString folder = QDir::cleanPath(outcome->mountPoints.value(0));
    // Checked without waiting: the notification has to be delivered before the outcome is.
    EXPECT_TRUE(mounted.contains(folder)) << mounted.join(' ').toStdString();
    // A share counts as listed only if its folder matches and its remount address leads back to
    // the same share.
    const auto listed = [&](const std::vector<ConnectedShare>& shares) {
        return std::any_of(shares.begin(), shares.end(), [&](const ConnectedShare& s) {
            return QDir::cleanPath(s.volume.toLocalFile()) == folder
                && shareIDForURL(s.remountUrl) == shareIDForURL(share("guest"));
        });
    };
    MountedShareScan scan = scanMountedShares();
    EXPECT_TRUE(listed(scan.connected));
    EXPECT_FALSE(listed(scan.dead));

    // The outer optional tells whether the unmount has ended, the inner one holds its error. Ended
    // with an empty inner value means success.
    std::optional<std::optional<MyError>> ended;
    NetworkMounter::shared().unmount(
        QUrl::fromLocalFile(folder), [&](const std::optional<MyError>& error) { ended = error; });
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(*ended) << (*ended)->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(folder); }));
    // Exactly one notification for the one unmount; the failed attempt below must not add a
    // second.
    EXPECT_EQ(unmounted, QStringList {folder});
    scan = scanMountedShares();
    EXPECT_FALSE(listed(scan.connected));

    // What is no longer mounted cannot be unmounted: the reason is given.
    ended.reset();
    NetworkMounter::shared().unmount(
        QUrl::fromLocalFile(folder), [&](const std::optional<MyError>& error) { ended = error; });
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(*ended);
    EXPECT_EQ(unmounted.size(), 1);
    NetworkMount::shared().setAskers({}, {});
}

// A share whose server stopped answering does not hold the scan of the mounted volumes: it is
// passed over, neither answering nor known dead.
TEST_F(SambaShares, aShareWhoseServerHangsDoesNotHoldTheScan)
{
    NetworkMount::shared().setAskers(
        [](const QUrl&, const MountCredentialRequest&, std::function<void(MountCredentials)> reply) {
            MountCredentials answer;
            answer.anonymous = true;
            reply(answer);
        },
        {});
    const std::optional<MountOutcome> outcome = mountAndWait(share("guest"));
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->kind, MountOutcome::Kind::mounted);
    const QString folder = QDir::cleanPath(outcome->mountPoints.value(0));
    // Paused only after the mount has succeeded, so that the scan alone meets the silent server.
    SambaServer::setPaused(true);
    // The thread holds its own reference to the result, so a scan that outlasts the wait still has
    // somewhere to write after the test has returned.
    auto scan = std::make_shared<std::optional<MountedShareScan>>();
    // Run on a separate thread, so a scan that blocks shows up as a timeout after 60 seconds and
    // does not hang the test.
    std::thread([scan] { *scan = scanMountedShares(); }).detach();
    const bool ended = waitUntil([&] { return scan->has_value(); }, std::chrono::seconds(60));
    // Resumed before the assertion, which would otherwise leave the test and the server still
    // paused.
    SambaServer::setPaused(false);
    ASSERT_TRUE(ended) << "the scan waited on the server";
    const auto listed = [&](const std::vector<ConnectedShare>& shares) {
        return std::any_of(shares.begin(), shares.end(),
            [&](const ConnectedShare& s) { return QDir::cleanPath(s.volume.toLocalFile()) == folder; });
    };
    EXPECT_FALSE(listed((*scan)->connected));
    // Once the server answers again, the share is found.
    EXPECT_TRUE(waitUntil([&] { return listed(scanMountedShares().connected); }, std::chrono::seconds(30)));
    std::optional<std::optional<MyError>> unmounted;
    NetworkMounter::shared().unmount(
        QUrl::fromLocalFile(folder), [&](const std::optional<MyError>& error) { unmounted = error; });
    EXPECT_TRUE(waitUntil([&] { return unmounted.has_value(); }, std::chrono::seconds(30)));
    NetworkMount::shared().setAskers({}, {});
}
