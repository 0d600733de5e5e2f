/*
 * Drives a copy that is refused in the application's own process and then retried through the
 * helper process, which must first get an answer from the test polkit authority. SetUp points the
 * shared RootHelper at a private bus, and copyRefused builds the source items, denies the target,
 * runs the copy and answers its error question. The tests differ in what the authority replies:
 * authorized, not authorized, held or dismissed. They then check the files, the questions asked of
 * polkit, the window's error text and the undo stack. RootHelper and the key window are shared
 * state, so TearDown has to put both back.
 */
#include "model/operations/RootHelper.h"

#include "OperationTestSupport.h"
#include "helper/HelperProtocol.h"
#include "model/operations/FileOperation.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "support/HelperBus.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using namespace opstest;

// The engine's retry as administrator against the real helper, started by activation on a private
// bus with the tests' own polkit authority. The application's own attempt is refused behind its
// copy routine (the tests run as root, so a real refusal would not happen); the helper, another
// process, is not refused.
class RetryAsAdministratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus = std::make_unique<HelperBus>();
        ASSERT_TRUE(bus->isRunning());
        RootHelper::Settings settings;
        const QDBusConnection connection = bus->connection();
        // The connection is captured by value, so the function stays usable after SetUp's local is
        // gone.
        settings.bus = [connection] { return connection; };
        // The helper on the private bus runs as the user running the tests.
        settings.expectedOwnerUid = ::getuid();
        // The `false` command exits with a failure and does nothing else, so an attempt to install
        // the helper cannot succeed or alter the machine.
        settings.installCommand = {QStringLiteral("false")};
        RootHelper::shared().setSettingsForTesting(settings);
        previousKeyWindow = keyWindowStates();
        keyWindowStates() = &window;
    }
    // Runs before the fixture's members are destroyed, so the shared helper's settings and the key
    // window pointer are replaced while the bus and `window` still exist.
    void TearDown() override
    {
        FileFaults::reset();
        RootHelper::shared().setSettingsForTesting({});
        keyWindowStates() = previousKeyWindow;
    }

    // Copies two items into a refused folder, answering the first question with `answer`.
    std::shared_ptr<FileOperation> copyRefused(FileOperation::ErrorAnswer answer, Answerer& answers,
        std::function<void(FileOperation&)> whileAsked = {})
    {
        source = dir.write(QStringLiteral("in/report.txt"), "report");
        folder = dir.mkdir(QStringLiteral("in/album"));
        dir.write(QStringLiteral("in/album/a.jpg"), QByteArray(5000, 'a'));
        dir.write(QStringLiteral("in/album/b.jpg"), QByteArray(7000, 'b'));
        target = dir.mkdir(QStringLiteral("protected"));
        // The denial comes after the folders are made, and names the target rather than the
        // sources, so reading the items still works and the write is what fails.
        FileFaults::deny(target);
        auto operation = FileOperation::create(&window);
        // `whileAsked` runs before the answer is given, so it sees the progress state with the
        // question still open.
        answers.error = [answer, whileAsked](FileOperation& asked) {
            if (whileAsked)
                whileAsked(asked);
            asked.answerError(answer);
        };
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the operation.
        EXPECT_TRUE(runToEnd(
            operation,
            [&] {
                operation->copy(
                    {{url(source), url(target + "/report.txt")}, {url(folder), url(target + "/album")}});
            },
            answers));
        // Cleared before returning, so the callers' checks on the target run without the fault.
        FileFaults::reset();
        return operation;
    }

    TempDir dir;
    States window;
    std::unique_ptr<HelperBus> bus;
    // A QPointer turns null if the earlier window is destroyed meanwhile, so TearDown cannot
    // restore a dangling pointer.
    QPointer<States> previousKeyWindow;
    QString source, folder, target;
};

TEST_F(RetryAsAdministratorTest, anAuthorizedRetryCopiesThroughTheHelperAndCountsTheItems)
{
    bus->authority()->setAnswer(TestAuthority::Answer::Authorized);
    Answerer answers;
    // Both flags start at the opposite of the expected value, so the test also fails if the
    // question never comes up.
    bool offered = false;
    bool needsSetup = true;
    auto operation
        = copyRefused(FileOperation::ErrorAnswer::retryAsAdministrator, answers, [&](FileOperation& asked) {
              offered = asked.operationProgress().escalatable();
              needsSetup = asked.operationProgress().helperNeedsSetup();
          });
    EXPECT_EQ(answers.errorQuestions, 1) << "the answer stands for the second refusal";
    EXPECT_TRUE(offered) << "a refused write on a local volume is offered to the helper";
    EXPECT_FALSE(needsSetup) << "the helper can be started on the bus";
    EXPECT_EQ(readAll(target + "/report.txt"), "report");
    EXPECT_EQ(readAll(target + "/album/a.jpg"), QByteArray(5000, 'a'));
    EXPECT_EQ(readAll(target + "/album/b.jpg"), QByteArray(7000, 'b'));
    EXPECT_TRUE(bus->helperRunning());
    const QList<TestAuthority::Check> checks = bus->authority()->checks();
    // Without an entry the loop below would pass without checking anything.
    ASSERT_FALSE(checks.isEmpty());
    for (const TestAuthority::Check& check : checks)
        EXPECT_EQ(check.action, ArvenzoHelperProtocol::fileOpAction);
    EXPECT_TRUE(std::any_of(checks.begin(), checks.end(), [](const TestAuthority::Check& check) {
        return check.flags & ArvenzoHelperProtocol::polkitAllowUserInteraction;
    })) << "the application asks with the password dialog allowed";
    // The helper's copies count as done: every item and byte.
    const OperationProgress::Counters counters = operation->operationProgress().counters();
    // "report" is 6 bytes, so the total is 6 + 5000 + 7000 = 12006.
    EXPECT_EQ(counters.completedFilesBytes, 6u + 5000u + 7000u);
    // Two, not three: the selection holds the copied top-level items, report.txt and album, and
    // not the files inside album.
    EXPECT_EQ(window.pendingSelectURLs.value_or(QList<QUrl> {}).size(), 2);
    EXPECT_TRUE(window.undoManager.canUndo());
}

TEST_F(RetryAsAdministratorTest, aRefusedAuthorizationShowsTheMessageAndSkipsTheItems)
{
    bus->authority()->setAnswer(TestAuthority::Answer::NotAuthorized);
    Answerer answers;
    copyRefused(FileOperation::ErrorAnswer::retryAsAdministrator, answers);
    EXPECT_EQ(answers.errorQuestions, 1);
    EXPECT_TRUE(entriesOf(target).isEmpty());
    // The message may reach the window after the operation has ended, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return window.showError(); }));
    EXPECT_TRUE(window.errorText.contains(QStringLiteral("not authorized")))
        << window.errorText.toStdString();
    EXPECT_FALSE(window.undoManager.canUndo());
}

TEST_F(RetryAsAdministratorTest, cancellingWhileTheAuthorizationWaitsSkipsSilently)
{
    bus->authority()->setAnswer(TestAuthority::Answer::Hold);
    Answerer answers;
    // Cancel is pressed once the password dialog is up (the authority holds the check).
    std::thread canceller;
    // Ends the polling loop if no check is ever held, so that the join below returns instead of
    // hanging the test.
    std::atomic<bool> stop {false};
    auto operation
        = copyRefused(FileOperation::ErrorAnswer::retryAsAdministrator, answers, [&](FileOperation& asked) {
              // Needs its own thread because this one is busy in runToEnd until the operation
              // ends. The callback must run just once: assigning to a thread that is still
              // joinable terminates the program.
              canceller = std::thread([&stop, &asked, authority = bus->authority()] {
                  while (!stop && authority->heldCount() == 0)
                      std::this_thread::sleep_for(10ms);
                  asked.operationProgress().progress.cancel();
              });
          });
    stop = true;
    // Joined before `stop` and `operation` go out of scope, since the thread uses both by
    // reference.
    if (canceller.joinable())
        canceller.join();
    // The held check gets its reply after the operation has ended, so the end cannot have depended
    // on the authority answering.
    bus->authority()->releaseHeld(TestAuthority::Answer::NotAuthorized);
    EXPECT_TRUE(operation->isCancelled);
    EXPECT_TRUE(entriesOf(target).isEmpty());
    // Gives a late error message time to arrive; checking at once could pass too early.
    spinEventLoop(50ms);
    EXPECT_FALSE(window.showError()) << "a cancelled retry says nothing";
    EXPECT_FALSE(window.undoManager.canUndo());
}

} // namespace

// The launcher request asks polkit for its own action, interactively; a dismissed question is no
// failure, and an authorized request for a program with no launcher beside it says so.
TEST_F(RetryAsAdministratorTest, theLauncherRequestAsksForItsOwnActionAndADismissalIsNoFailure)
{
    bus->authority()->setAnswer(TestAuthority::Answer::Dismissed);
    const RootHelper::RunResult dismissed = RootHelper::shared().changeLauncher(true);
    EXPECT_EQ(dismissed.kind, RootHelper::RunResult::Kind::cancelled);
    ASSERT_FALSE(bus->authority()->checks().isEmpty());
    EXPECT_EQ(bus->authority()->checks().last().action, ArvenzoHelperProtocol::launcherAction);
    // Compared for equality, so no flag other than user interaction may be set on this request.
    EXPECT_EQ(bus->authority()->checks().last().flags, ArvenzoHelperProtocol::polkitAllowUserInteraction);

    bus->authority()->setAnswer(TestAuthority::Answer::Authorized);
    // The same call now gets past the authorization, so the failure comes from the launcher step
    // itself.
    const RootHelper::RunResult missing = RootHelper::shared().changeLauncher(true);
    EXPECT_EQ(missing.kind, RootHelper::RunResult::Kind::failure);
    EXPECT_EQ(missing.message, QStringLiteral("The launcher script is missing from the app bundle."));
}
