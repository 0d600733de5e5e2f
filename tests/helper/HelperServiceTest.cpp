/*
 * Runs the helper as a process on a bus from HelperBus, with TestAuthority answering in polkit's
 * place, and judges it by its replies and by what it leaves on disk. Most tests start the bus,
 * choose the authority's answer, send a request and compare folders; an answer of Hold parks a
 * request, so that callers can leave or files change while it waits. A file operation or launcher
 * request replies with one string: empty for success, otherwise the reason for the failure. The
 * launcher tests need a caller that is another program, and the last one calls the launcher
 * functions directly, without a bus.
 */
#include "helper/HelperService.h"
#include "helper/HelperProtocol.h"

#include "support/HelperBus.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDBusPendingCall>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace Protocol = ArvenzoHelperProtocol;

namespace {

// Paths travel as byte arrays, so that names which are not UTF-8 survive; a QString argument would
// go out as a D-Bus string, which the helper's methods do not take.
QByteArray bytes(const QString& path)
{
    return QFile::encodeName(path);
}

// Every item below `folder` with its kind and, for files, contents: what a refused request must leave as it was.
QStringList snapshot(const QString& folder)
{
    QStringList items;
    // Hidden and System bring in dot files and broken links. Links are listed but not entered, as
    // FollowSymlinks is not given, so a link out of the folder cannot pull in foreign items.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The link test comes first because isDir follows links: a link to a folder must be
        // recorded with its target and not as a folder. Entries look like "/tmp/d/a/",
        // "/tmp/d/a/file = file" and "/tmp/d/link -> /tmp/d/elsewhere".
        QString entry = info.filePath() + (info.isSymLink() ? QStringLiteral(" -> ") + info.symLinkTarget()
                                               : info.isDir() ? QStringLiteral("/")
                                                              : QString());
        if (info.isFile() && !info.isSymLink()) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                entry += QStringLiteral(" = ") + QString::fromUtf8(file.readAll());
        }
        items.append(entry);
    }
    // The iterator promises no order, and two snapshots are compared as lists.
    items.sort();
    return items;
}

// Turns bus errors and replies of another shape into a text starting with "<", so that they can be
// confused neither with success, which is empty, nor with the helper's own texts.
QString replyText(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return QStringLiteral("<not a reply: %1 %2>").arg(reply.errorName(), reply.errorMessage());
    return reply.arguments().constFirst().toString();
}

bool processGone(uint pid)
{
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH is the one error that
    // means it does not; EPERM would mean it is there but belongs to someone else. Process id 0 is
    // ruled out first, since kill would take it as the caller's own process group.
    return pid != 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

class HelperServiceTest : public ::testing::Test
{
protected:
    // Kept out of SetUp, because the tests need different options, and void, because ASSERT_TRUE
    // returns from the function it stands in.
    void startBus(HelperBus::Options options = {})
    {
        bus = std::make_unique<HelperBus>(std::move(options));
        ASSERT_TRUE(bus->isRunning());
    }

    // Sends from the test's own connection and waits for the reply; an empty result is success.
    QString call(const QString& method, const QVariantList& arguments)
    {
        return replyText(bus->call(method, arguments));
    }

    TempDir dir;
    // Declared after the folder and so destroyed before it: the bus is gone by the time the folder
    // is removed.
    std::unique_ptr<HelperBus> bus;
};

TEST_F(HelperServiceTest, VersionIsAnsweredWithoutAuthorizationByTheActivatedHelper)
{
    startBus();
    // A refusing authority is set on purpose: an answer all the same, with no check recorded,
    // shows that polkit was not asked.
    bus->authority()->setAnswer(TestAuthority::Answer::NotAuthorized);
    // Must come before the first call, since it is that call which has the bus start the helper.
    EXPECT_FALSE(bus->helperRunning());
    const QDBusMessage reply = bus->call(QString(Protocol::versionMethod));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toInt(), Protocol::version);
    EXPECT_TRUE(bus->helperRunning());
    EXPECT_NE(bus->helperPid(), 0u);
    EXPECT_TRUE(bus->authority()->checks().isEmpty());
}

// One operation with its preparation and its proof. Both functions get the same folder, and
// arguments must run before the request, as it writes the files the operation works on.
struct OperationCase
{
    const char* label;
    QString method;
    // Prepares the folder and gives the arguments.
    std::function<QVariantList(const TempDir&)> arguments;
    // Whether the folder shows the operation done.
    std::function<bool(const TempDir&)> done;
};

std::vector<OperationCase> operationCases()
{
    return {
        {"CreateDirectory", Protocol::createDirectoryMethod,
            [](const TempDir& d) { return QVariantList {bytes(d.filePath(QStringLiteral("made")))}; },
            [](const TempDir& d) { return QFileInfo(d.filePath(QStringLiteral("made"))).isDir(); }},
        {"Remove", Protocol::removeMethod,
            [](const TempDir& d) {
                // Nested, so that the removal has to go down through folders that are not empty.
                d.write(QStringLiteral("tree/inner/file"), "x");
                return QVariantList {bytes(d.filePath(QStringLiteral("tree")))};
            },
            [](const TempDir& d) { return !QFileInfo::exists(d.filePath(QStringLiteral("tree"))); }},
        {"Copy", Protocol::copyMethod,
            [](const TempDir& d) {
                d.write(QStringLiteral("tree/inner/file"), "contents");
                return QVariantList {bytes(d.filePath(QStringLiteral("tree"))), bytes(d.filePath(QStringLiteral("copy")))};
            },
            [](const TempDir& d) {
                // A copy has to bring the contents along and leave the source where it was.
                QFile copied(d.filePath(QStringLiteral("copy/inner/file")));
                return copied.open(QIODevice::ReadOnly) && copied.readAll() == "contents"
                    && QFileInfo::exists(d.filePath(QStringLiteral("tree/inner/file")));
            }},
        {"Move", Protocol::moveMethod,
            [](const TempDir& d) {
                d.write(QStringLiteral("tree/inner/file"), "contents");
                return QVariantList {bytes(d.filePath(QStringLiteral("tree"))), bytes(d.filePath(QStringLiteral("moved")))};
            },
            [](const TempDir& d) {
                // A move differs from the copy above in that the source must be gone.
                return QFileInfo::exists(d.filePath(QStringLiteral("moved/inner/file")))
                    && !QFileInfo::exists(d.filePath(QStringLiteral("tree")));
            }},
    };
}

TEST_F(HelperServiceTest, EachOperationRunsWhenPolkitAuthorizesTheCallerAndNotOtherwise)
{
    startBus();
    for (const OperationCase& c : operationCases()) {
        SCOPED_TRACE(c.label);
        TempDir refusedDir;
        // Taken before the snapshot, because building the arguments also fills the folder; the
        // other way round, the prepared files would look like a change.
        const QVariantList refusedArguments = c.arguments(refusedDir);
        const QStringList before = snapshot(refusedDir.path());
        bus->authority()->setAnswer(TestAuthority::Answer::NotAuthorized);
        EXPECT_EQ(call(c.method, refusedArguments), Protocol::notAuthorizedReply);
        EXPECT_EQ(snapshot(refusedDir.path()), before);

        // A second, fresh folder, so that the authorized run does not depend on what the refused
        // one may have left.
        TempDir authorizedDir;
        bus->authority()->setAnswer(TestAuthority::Answer::Authorized);
        EXPECT_EQ(call(c.method, c.arguments(authorizedDir)), QString());
        EXPECT_TRUE(c.done(authorizedDir));
    }
    const QList<TestAuthority::Check> checks = bus->authority()->checks();
    // Four operations, each asked once refused and once authorized, make 8 checks: one for each
    // request, with no authorization remembered by the helper from one to the next.
    ASSERT_EQ(checks.size(), 8);
    for (const TestAuthority::Check& check : checks) {
        EXPECT_EQ(check.subjectKind, QStringLiteral("system-bus-name"));
        // The subject is the caller's unique bus name, so polkit judges the sender of the request
        // and not the helper.
        EXPECT_EQ(check.busName, bus->connection().baseService());
        EXPECT_EQ(check.action, Protocol::fileOpAction);
        EXPECT_EQ(check.flags, 0u) << "the helper never asks the user";
    }
}

TEST_F(HelperServiceTest, AnAuthorityThatFailsIsMissingOrSilentRefusesTheRequest)
{
    // For "missing" the answer is never used, as there is no authority to give it.
    struct AuthorityCase
    {
        const char* label;
        bool withAuthority;
        TestAuthority::Answer answer;
    };
    for (const AuthorityCase& c : {AuthorityCase {"error", true, TestAuthority::Answer::Error},
             AuthorityCase {"silent", true, TestAuthority::Answer::Hold},
             AuthorityCase {"missing", false, TestAuthority::Answer::Authorized}}) {
        SCOPED_TRACE(c.label);
        HelperBus::Options options;
        options.withAuthority = c.withAuthority;
        // Bounds the wait in the silent case: the held check is never released, so only this
        // timeout can bring the refusal.
        options.authorityTimeout = 300ms;
        startBus(options);
        if (bus->authority())
            bus->authority()->setAnswer(c.answer);
        EXPECT_EQ(call(Protocol::createDirectoryMethod, {bytes(dir.filePath(QStringLiteral("made")))}),
            Protocol::notAuthorizedReply);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("made"))));
        // startBus builds the new bus before its assignment would drop the old one, so the old one
        // is ended here first.
        bus.reset();
    }
}

TEST_F(HelperServiceTest, ACallerThatIsNotTheApplicationIsRefusedBeforePolkitIsAsked)
{
    HelperBus::Options options;
    // Any program other than this test will do: the list of allowed clients then leaves the test
    // out.
    options.clients = {QStringLiteral("/usr/bin/false")};
    startBus(options);
    EXPECT_EQ(call(Protocol::createDirectoryMethod, {bytes(dir.filePath(QStringLiteral("made")))}),
        Protocol::notAuthorizedReply);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("made"))));
    // Polkit would be the second gate. An empty list shows that the caller was turned away at the
    // first one.
    EXPECT_TRUE(bus->authority()->checks().isEmpty());
    // The version stays open even to a caller that is refused everything else.
    EXPECT_EQ(bus->call(QString(Protocol::versionMethod)).arguments().value(0).toInt(), Protocol::version);
}

// A request that must fail although it is authorized; its arguments refer to the folder laid out
// in BadInputGetsAClearTextAndChangesNothing.
struct BadInput
{
    const char* label;
    QString method;
    std::function<QVariantList(const TempDir&)> arguments;
};

std::vector<BadInput> badInputs()
{
    // Wraps a function giving one path into a full argument list. It is captured by value, because
    // the row outlives this call.
    const auto one = [](const char* label, const QString& method, std::function<QByteArray(const TempDir&)> path) {
        return BadInput {label, method, [path](const TempDir& d) { return QVariantList {path(d)}; }};
    };
    // The same for the methods that take a source and a destination, in that order.
    const auto two = [](const char* label, const QString& method,
                         std::function<std::pair<QByteArray, QByteArray>(const TempDir&)> paths) {
        return BadInput {label, method, [paths](const TempDir& d) {
                             const auto [source, destination] = paths(d);
                             return QVariantList {source, destination};
                         }};
    };
    // Some rows fail on form alone and others on what is on disk. "a/../keep" would lead to a file
    // that exists, so only its form can refuse it. The long path fills up to the limit whatever
    // the folder's length: for a folder of 20 bytes, 20 + 1 + 4,075 = 4,096. The NUL row gives its
    // size of 6 so that the bytes after the NUL are sent too.
    return {
        one("relative", Protocol::createDirectoryMethod, [](const TempDir&) { return QByteArray("relative/made"); }),
        one("dot dot", Protocol::removeMethod, [](const TempDir& d) { return bytes(d.filePath(QStringLiteral("a/../keep"))); }),
        one("NUL byte", Protocol::createDirectoryMethod,
            [](const TempDir& d) { return bytes(d.path()) + QByteArray("/ma\0de", 6); }),
        one("empty", Protocol::removeMethod, [](const TempDir&) { return QByteArray(); }),
        one("4,096 bytes", Protocol::createDirectoryMethod,
            [](const TempDir& d) { return bytes(d.path()) + "/" + QByteArray(4095 - bytes(d.path()).size(), 'x'); }),
        one("root", Protocol::removeMethod, [](const TempDir&) { return QByteArray("/"); }),
        one("pseudo file system", Protocol::removeMethod, [](const TempDir&) { return QByteArray("/proc/sys"); }),
        one("missing item", Protocol::removeMethod, [](const TempDir& d) { return bytes(d.filePath(QStringLiteral("absent"))); }),
        one("missing parent", Protocol::createDirectoryMethod,
            [](const TempDir& d) { return bytes(d.filePath(QStringLiteral("absent/made"))); }),
        one("existing folder", Protocol::createDirectoryMethod, [](const TempDir& d) { return bytes(d.filePath(QStringLiteral("a"))); }),
        one("link on the way", Protocol::removeMethod, [](const TempDir& d) { return bytes(d.filePath(QStringLiteral("link/keep"))); }),
        two("missing source", Protocol::copyMethod,
            [](const TempDir& d) {
                return std::pair {bytes(d.filePath(QStringLiteral("absent"))), bytes(d.filePath(QStringLiteral("copy")))};
            }),
        two("existing file", Protocol::copyMethod,
            [](const TempDir& d) {
                // The source is fine; the file already at the destination must not be overwritten.
                return std::pair {bytes(d.filePath(QStringLiteral("keep"))), bytes(d.filePath(QStringLiteral("a/file")))};
            }),
        two("existing folder", Protocol::moveMethod,
            [](const TempDir& d) {
                // An existing folder as destination is a failure, not a request to move the item
                // into it.
                return std::pair {bytes(d.filePath(QStringLiteral("keep"))), bytes(d.filePath(QStringLiteral("a")))};
            }),
        two("inside its source", Protocol::copyMethod,
            [](const TempDir& d) {
                // Copying a folder into itself would keep finding its own output to copy.
                return std::pair {bytes(d.filePath(QStringLiteral("a"))), bytes(d.filePath(QStringLiteral("a/inner")))};
            }),
        two("moved inside itself", Protocol::moveMethod,
            [](const TempDir& d) {
                return std::pair {bytes(d.filePath(QStringLiteral("a"))), bytes(d.filePath(QStringLiteral("a/inner")))};
            }),
        two("destination through a link", Protocol::copyMethod,
            [](const TempDir& d) {
                // Links on the way are refused for the destination as well; otherwise the copy
                // would land in "elsewhere".
                return std::pair {bytes(d.filePath(QStringLiteral("keep"))), bytes(d.filePath(QStringLiteral("link/copy")))};
            }),
    };
}

TEST_F(HelperServiceTest, BadInputGetsAClearTextAndChangesNothing)
{
    // The authority's answer is left as it starts out, which must be to authorize, since a
    // not-authorized reply fails the test below. One helper serves all the rows.
    startBus();
    for (const BadInput& c : badInputs()) {
        SCOPED_TRACE(c.label);
        TempDir d;
        d.write(QStringLiteral("keep"), "kept");
        d.write(QStringLiteral("a/file"), "file");
        d.write(QStringLiteral("elsewhere/keep"), "elsewhere");
        d.symlink(d.filePath(QStringLiteral("elsewhere")), QStringLiteral("link"));
        const QStringList before = snapshot(d.path());
        const QString reply = call(c.method, c.arguments(d));
        // Three wrong outcomes are ruled out in turn: success, a refusal by authorization, and a
        // bus error, which replyText marks with "<".
        EXPECT_FALSE(reply.isEmpty());
        EXPECT_NE(reply, Protocol::notAuthorizedReply);
        EXPECT_FALSE(reply.startsWith(QLatin1Char('<'))) << reply.toStdString();
        EXPECT_EQ(snapshot(d.path()), before) << reply.toStdString();
    }
    // None of the inputs may have brought the helper down.
    EXPECT_TRUE(bus->helperRunning());
}

TEST_F(HelperServiceTest, LinksAsTheLastComponentAreActedOnAsLinks)
{
    startBus();
    dir.write(QStringLiteral("target/file"), "kept");
    dir.symlink(dir.filePath(QStringLiteral("target")), QStringLiteral("link"));
    EXPECT_EQ(call(Protocol::copyMethod, {bytes(dir.filePath(QStringLiteral("link"))), bytes(dir.filePath(QStringLiteral("copied")))}),
        QString());
    // Had the link been followed, "copied" would be a folder with "file" in it.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("copied"))).isSymLink());
    EXPECT_EQ(call(Protocol::removeMethod, {bytes(dir.filePath(QStringLiteral("link")))}), QString());
    // isSymLink looks at the item itself, where exists would follow the link and report on its
    // target.
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("link"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("target/file"))));
}

TEST_F(HelperServiceTest, NamesThatAreNotUtf8AreKeptByteForByte)
{
    startBus();
    // Joined as bytes and not through QString, because a lone 0xE9 is not valid UTF-8 and might
    // not come back the same.
    const QByteArray folder = bytes(dir.path()) + "/caf\xe9";
    EXPECT_EQ(call(Protocol::createDirectoryMethod, {folder}), QString());
    struct stat info;
    // Asked of the system directly with the raw bytes, so no conversion of the test's own can hide
    // a changed name. lstat also would not follow a link put there instead.
    ASSERT_EQ(::lstat(folder.constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The bytes 0xFF and 0xFE never occur in UTF-8, so this name fails any decoding.
    const QByteArray moved = bytes(dir.path()) + "/\xff\xfe";
    EXPECT_EQ(call(Protocol::moveMethod, {folder, moved}), QString());
    EXPECT_EQ(::lstat(moved.constData(), &info), 0);
    EXPECT_EQ(call(Protocol::removeMethod, {moved}), QString());
    EXPECT_NE(::lstat(moved.constData(), &info), 0);
}

TEST_F(HelperServiceTest, WrongArgumentsAndUnknownMethodsGetBusErrorsAndTheHelperStays)
{
    startBus();
    // Right count, wrong type: two strings where copy takes two byte arrays. The call fails as a
    // bus error and not with a text in a normal reply.
    const QDBusMessage strings = bus->call(QString(Protocol::copyMethod), {QStringLiteral("/a"), QStringLiteral("/b")});
    EXPECT_EQ(strings.type(), QDBusMessage::ErrorMessage);
    const QDBusMessage missing = bus->call(QString(Protocol::removeMethod), {});
    EXPECT_EQ(missing.type(), QDBusMessage::ErrorMessage);
    const QDBusMessage unknown = bus->call(QStringLiteral("Chmod"), {bytes(dir.path())});
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
    // Still answered after three malformed calls.
    EXPECT_EQ(bus->call(QString(Protocol::versionMethod)).arguments().value(0).toInt(), Protocol::version);
}

// The bus policy as installed: the helper's interface and introspection, nothing else.
TEST_F(HelperServiceTest, TheBusPolicyLetsCallersReachOnlyTheInterfaceAndIntrospection)
{
    startBus();
    // A plain call first, so that a failure further down is about the policy and not about a
    // helper that never started.
    ASSERT_EQ(bus->call(QString(Protocol::versionMethod)).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage introspection = bus->connection().call(QDBusMessage::createMethodCall(Protocol::serviceName,
        Protocol::objectPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(introspection.arguments().value(0).toString().contains(Protocol::interfaceName));
    QDBusMessage properties = QDBusMessage::createMethodCall(Protocol::serviceName, Protocol::objectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    // GetAll takes an interface name; with it the call is well formed, and only the policy is left
    // to refuse it.
    properties << QString(Protocol::interfaceName);
    const QDBusMessage refused = bus->connection().call(properties);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    // The name of the error matters: AccessDenied is the refusal of the bus's policy, while a
    // helper without such a method would give another error.
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
}

TEST_F(HelperServiceTest, TheHelperExitsAfterItsLastCallerLeftForTheIdleInterval)
{
    HelperBus::Options options;
    // Long enough for a helper started by the last call below to serve it on a loaded machine (a
    // sanitizer build starts slowly) before its idle interval can end it.
    options.idleExit = 1500ms;
    startBus(options);
    // Two callers with connections of their own, so that one can leave while the other stays. Both
    // have to call, since the helper can know a caller only from its requests.
    QDBusConnection first = bus->connectClient();
    QDBusConnection second = bus->connectClient();
    ASSERT_EQ(HelperBus::callOn(first, Protocol::versionMethod, {}).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(HelperBus::callOn(second, Protocol::versionMethod, {}).type(), QDBusMessage::ReplyMessage);
    const uint pid = bus->helperPid();
    ASSERT_NE(pid, 0u);

    HelperBus::disconnectClient(first);
    // Twice the idle interval of 1,500 ms: had the first caller's leaving started the countdown,
    // the helper would be gone by now.
    spinEventLoop(3000ms);
    EXPECT_EQ(bus->helperPid(), pid) << "a caller is still on the bus";

    HelperBus::disconnectClient(second);
    EXPECT_TRUE(waitUntil([&] { return !bus->helperRunning(); }, 10s));
    // Leaving the bus and ending are two steps, so the process is waited for separately, by the id
    // noted while it ran.
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, 10s));

    // The next request starts it again.
    EXPECT_EQ(bus->call(QString(Protocol::versionMethod)).arguments().value(0).toInt(), Protocol::version);
    EXPECT_NE(bus->helperPid(), 0u);
}

TEST_F(HelperServiceTest, ARequestWhoseCallerLeftFinishesAndItsReplyIsDropped)
{
    HelperBus::Options options;
    // Short, so that a helper which ignored its running request would exit well within the wait
    // below.
    options.idleExit = 300ms;
    startBus(options);
    bus->authority()->setAnswer(TestAuthority::Answer::Hold);
    QDBusConnection leaving = bus->connectClient();
    const QString made = dir.filePath(QStringLiteral("made"));
    leaving.asyncCall(HelperBus::helperCall(Protocol::createDirectoryMethod, {bytes(made)}));
    // The caller may leave only once its request has reached the authority; sooner, the test might
    // not have a request under way at all.
    ASSERT_TRUE(waitUntil([&] { return bus->authority()->heldCount() == 1; }));
    const uint pid = bus->helperPid();
    HelperBus::disconnectClient(leaving);
    // Two idle intervals without any caller: what keeps the helper up now is the held request.
    spinEventLoop(600ms);
    EXPECT_EQ(bus->helperPid(), pid) << "a request still runs";
    bus->authority()->releaseHeld(TestAuthority::Answer::Authorized);
    // The folder appears although nobody is left to get the reply.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(made).isDir(); }));
    // With the request done, nothing holds the helper any longer and the idle exit takes place.
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, 10s));
}

TEST_F(HelperServiceTest, ALinkSwappedInWhileARequestWaitsIsRefused)
{
    startBus();
    bus->authority()->setAnswer(TestAuthority::Answer::Hold);
    dir.mkdir(QStringLiteral("folder"));
    dir.mkdir(QStringLiteral("elsewhere"));
    QDBusPendingCall pending = bus->connection().asyncCall(
        HelperBus::helperCall(Protocol::createDirectoryMethod, {bytes(dir.filePath(QStringLiteral("folder/made")))}));
    // The held check marks the moment between asking for authorization and doing the work, which
    // is when the folder is swapped.
    ASSERT_TRUE(waitUntil([&] { return bus->authority()->heldCount() == 1; }));
    // The real folder has to go before a link can take its name.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("folder"))).removeRecursively());
    dir.symlink(dir.filePath(QStringLiteral("elsewhere")), QStringLiteral("folder"));
    // The work starts only now, so the path has to be judged as it stands at this point; what it
    // was when the request came in no longer counts.
    bus->authority()->releaseHeld(TestAuthority::Answer::Authorized);
    ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }));
    const QString reply = replyText(pending.reply());
    // The text must name the link as the reason, so that a failure for some other cause does not
    // pass.
    EXPECT_TRUE(reply.contains(QStringLiteral("symbolic link"))) << reply.toStdString();
    // Following the link would have made the folder here, outside the path that was asked for.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere/made"))));
}

TEST_F(HelperServiceTest, TwoCallersAreServedAtOnce)
{
    startBus();
    bus->authority()->setAnswer(TestAuthority::Answer::Hold);
    QDBusConnection first = bus->connectClient();
    QDBusConnection second = bus->connectClient();
    // Sent without waiting: this request stays open at the authority while the second caller is
    // served.
    QDBusPendingCall waiting = first.asyncCall(
        HelperBus::helperCall(Protocol::createDirectoryMethod, {bytes(dir.filePath(QStringLiteral("first")))}));
    ASSERT_TRUE(waitUntil([&] { return bus->authority()->heldCount() == 1; }));

    EXPECT_EQ(HelperBus::callOn(second, Protocol::versionMethod, {}).arguments().value(0).toInt(), Protocol::version);
    // Applies to checks from here on; the one already held stays held, as the test of waiting
    // below confirms.
    bus->authority()->setAnswer(TestAuthority::Answer::Authorized);
    EXPECT_EQ(replyText(HelperBus::callOn(second, Protocol::createDirectoryMethod, {bytes(dir.filePath(QStringLiteral("second")))})),
        QString());
    // The second request was finished while the first was still open, so requests do not queue
    // behind one another.
    EXPECT_FALSE(waiting.isFinished());

    bus->authority()->releaseHeld(TestAuthority::Answer::Authorized);
    ASSERT_TRUE(waitUntil([&] { return waiting.isFinished(); }));
    EXPECT_EQ(replyText(waiting.reply()), QString());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("first"))).isDir());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("second"))).isDir());
}

} // namespace

namespace {

// A caller of the helper that is another program than the test: a copy of dbus-send in a folder of
// its own, with an `arvenzo` launcher beside it.
struct LauncherCaller
{
    // Sets up the folder with both programs in it. The folder's name is the caller's choice,
    // because the launcher script must quote it correctly.
    LauncherCaller(const TempDir& dir, const QString& folderName)
    {
        folder = dir.filePath(folderName);
        QDir().mkpath(folder);
        program = folder + QStringLiteral("/dbus-send");
        // A copy and not a link: a program started through a link runs as the file the link leads
        // to, which would be /usr/bin/dbus-send.
        QFile::copy(QStringLiteral("/usr/bin/dbus-send"), program);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A script without commands, which ends with exit code 0; that is how the tests below see
        // that it was reached.
        dir.write(folderName + QStringLiteral("/arvenzo"), "#!/bin/sh\n");
        QFile::setPermissions(
            folder + QStringLiteral("/arvenzo"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The helper's reply to `method`, sent by this program.
    QString call(const QString& method) const
    {
        QProcess send;
        // The literal format prints a string without quotes or type, so an empty reply comes out
        // as nothing but white space.
        send.start(program,
            {QStringLiteral("--system"), QStringLiteral("--print-reply=literal"),
                QStringLiteral("--dest=") + QString(Protocol::serviceName), QString(Protocol::objectPath),
                QString(Protocol::interfaceName) + u'.' + method});
        // dbus-send exits with another code than 0 on an error reply. The "<" keeps such a failure
        // apart from the helper's texts, as in replyText.
        if (!send.waitForFinished(60000) || send.exitCode() != 0)
            return QStringLiteral("<no reply: %1>").arg(QString::fromLocal8Bit(send.readAllStandardError()));
        // Trimming makes the helper's empty success reply an empty string again.
        return QString::fromUtf8(send.readAllStandardOutput()).trimmed();
    }

    // Without a slash at the end; the expected script text below is built from it.
    QString folder;
    QString program;
};

} // namespace

// The launcher request carries nothing: the helper writes a fixed script running the launcher beside
// the verified caller, only once polkit allows it; a link in its place is replaced, never followed;
// removing it twice is no failure.
TEST_F(HelperServiceTest, TheLauncherIsAFixedScriptForTheVerifiedCallersLauncher)
{
    ASSERT_TRUE(QFileInfo(QStringLiteral("/usr/bin/dbus-send")).isExecutable())
        << "dbus-send comes with scripts/install-deps (dbus)";
    // The bus's activation line takes no quotes: the quoting of the script is shown below.
    const LauncherCaller caller(dir, QStringLiteral("appfolder"));
    // Not created yet, so that the refused request can be seen not to make it either.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString installed = bin + QStringLiteral("/arvenzo");
    HelperBus::Options options;
    // Only the copied program is a client now; the launcher requests below are sent through it and
    // not through the test's own connection.
    options.clients = {caller.program};
    options.helperArguments = {QStringLiteral("--launcher-folder=") + bin};
    startBus(options);

    bus->authority()->setAnswer(TestAuthority::Answer::NotAuthorized);
    const QString refused = caller.call(Protocol::installLauncherMethod);
    EXPECT_EQ(refused, Protocol::notAuthorizedReply) << refused.toStdString();
    // A refusal comes before any work: not even the folder is made.
    EXPECT_FALSE(QFileInfo::exists(bin));

    // What stood there before is a link to a file of someone else's: it goes, the file stays.
    const QString victim = dir.write(QStringLiteral("victim"), "keep");
    QDir().mkpath(bin);
    ASSERT_TRUE(QFile::link(victim, installed));
    bus->authority()->setAnswer(TestAuthority::Answer::Authorized);
    EXPECT_EQ(caller.call(Protocol::installLauncherMethod), QString());
    // Writing through the link would have replaced this text.
    EXPECT_EQ(fileContents(victim), QByteArray("keep"));
    const QFileInfo script(installed);
    ASSERT_TRUE(script.isFile());
    // isFile follows links, so it alone would also be true of the old link.
    EXPECT_FALSE(script.isSymLink());
    struct stat status
    {
    };
    // lstat describes the script itself, so neither mode nor owner can be those of a link's
    // target.
    ASSERT_EQ(::lstat(QFile::encodeName(installed).constData(), &status), 0);
    // Everyone may run and read the script, but only its owner may change it. The mask takes in
    // the special bits, so none of them may be set.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    // Inside single quotes the shell has just one special character, the quote itself: it is
    // closed, escaped and opened again. This folder's name has none, so here the replacement
    // matters only if the temporary path does.
    const QByteArray quoted = QFile::encodeName(caller.folder).replace('\'', "'\\''");
    // Compared in full, so nothing a caller could influence gets in apart from its own folder.
    // "$@" in double quotes hands each argument on unsplit.
    EXPECT_EQ(fileContents(installed),
        "#!/bin/sh\n# The arvenzo command of Arvenzo Pro: opens folders and reveals files in it.\nexec '"
            + quoted + "/arvenzo' \"$@\"\n");
    // The script runs the launcher, quotes and all.
    QProcess run;
    run.start(installed, {QStringLiteral("x")});
    ASSERT_TRUE(run.waitForFinished(10000));
    // 0 comes from the empty launcher at the end of the exec; a wrong path would make the shell
    // fail with another code.
    EXPECT_EQ(run.exitCode(), 0);

    EXPECT_EQ(caller.call(Protocol::removeLauncherMethod), QString());
    EXPECT_FALSE(QFileInfo::exists(installed));
    // The script is already gone, which is the state asked for, so the reply is again empty.
    EXPECT_EQ(caller.call(Protocol::removeLauncherMethod), QString());
    // Covers the refused request as well as the authorized ones: none was checked against the file
    // operation's action, whose authorization polkit keeps for a while.
    for (const TestAuthority::Check& check : bus->authority()->checks())
        EXPECT_EQ(check.action, Protocol::launcherAction);
}

// The script quotes the program's folder whatever it holds; a launcher folder that is a link is
// refused, and a caller with no launcher beside it gets the missing-launcher text; neither writes
// anything.
TEST(HelperLauncher, aQuotedScriptButNoLinkedFolderNorAMissingLauncher)
{
    TempDir dir;
    // Each character tries something: the single quote would end the quoting, the double quotes
    // and the space would split or change the path, and $(x) would run a command if the shell
    // expanded it.
    const LauncherCaller caller(dir, QStringLiteral("it's \"here\" $(x)"));
    const QString real = dir.filePath(QStringLiteral("real"));
    QDir().mkpath(real);
    // Called in the test's own process, so no authorization is involved; the caller's program path
    // is handed over directly.
    EXPECT_EQ(HelperFileOps::installLauncher(caller.program, real), QString());
    QProcess run;
    run.start(real + QStringLiteral("/arvenzo"), {QStringLiteral("x")});
    ASSERT_TRUE(run.waitForFinished(10000));
    // A crash could leave an exit code that means nothing, so the normal end is checked on its
    // own.
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    // "it's" has to appear as it'\''s, while the double quotes and $(x) stand unchanged, being
    // plain text within single quotes.
    EXPECT_TRUE(
        fileContents(real + QStringLiteral("/arvenzo")).contains("/it'\\''s \"here\" $(x)/arvenzo' \"$@\""));
    // Clears the folder, so that finding it empty below proves the refused calls wrote nothing
    // through the link.
    QFile::remove(real + QStringLiteral("/arvenzo"));
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(real, linked));
    // Unlike a link in the script's place, which is replaced, a link as the launcher folder is
    // refused, for installing and for removing alike.
    EXPECT_TRUE(HelperFileOps::installLauncher(caller.program, linked).contains(u"symbolic link"));
    EXPECT_TRUE(HelperFileOps::removeLauncher(linked).contains(u"symbolic link"));
    EXPECT_TRUE(QDir(real).isEmpty());

    // Only the launcher goes; the program stays, so the missing launcher is the one thing wrong
    // with this caller.
    QFile::remove(caller.folder + QStringLiteral("/arvenzo"));
    EXPECT_EQ(HelperFileOps::installLauncher(caller.program, real),
        QStringLiteral("The launcher script is missing from the app bundle."));
    // The launcher has to be looked for before anything is written, or a script leading nowhere
    // would be left behind.
    EXPECT_TRUE(QDir(real).isEmpty());
}
