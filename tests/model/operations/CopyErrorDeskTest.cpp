/*
 * Drives the error desk of a copy operation from worker threads and checks what each failure is
 * resolved to: skip, retry, replace or cancel all. A failure is handed over as an exception with
 * its source and destination; the worker blocks in resolve() while the test thread runs the event
 * loop in which the question is answered. The fixture's answers object supplies the replies and
 * counts the questions, so a test can tell a question asked once from one asked per worker. The
 * test thread must therefore keep its event loop turning for as long as workers are unresolved.
 */
#include "model/operations/CopyRun.h"

#include "OperationTestSupport.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/SystemError.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace opstest;
using DeskKind = CopyErrorResolution::Kind;

// The desk of one operation, asked by worker threads as the copy run asks it; questions are
// answered from the event loop as `answers` says.
class CopyErrorDeskTest : public ::testing::Test
{
protected:
    // The key window is process-wide state. The previous one is kept and put back in TearDown, so
    // no later test finds a pointer to this fixture's window.
    void SetUp() override
    {
        operation = FileOperation::create(&window);
        operation->setCurrentOpKind(OpKind::copy);
        answerQuestions(operation, answers, context);
        previousKeyWindow = keyWindowStates();
        keyWindowStates() = &window;
    }
    void TearDown() override { keyWindowStates() = previousKeyWindow; }

    // Resolves each failure on a worker of its own, all at once; gives the answers in order.
    std::vector<CopyErrorResolution> resolveTogether(
        const std::vector<std::function<CopyErrorResolution()>>& failures)
    {
        // Sized before the first thread starts: each worker writes its own element, so the vector
        // needs no lock and is not reallocated under them.
        std::vector<CopyErrorResolution> results(failures.size());
        std::vector<std::thread> workers;
        std::atomic<int> ended {0};
        for (size_t index = 0; index < failures.size(); ++index)
            workers.emplace_back([&, index] {
                // The result is stored before the counter goes up, so a full count means that each
                // answer is in place.
                results[index] = failures[index]();
                ++ended;
            });
        // The wait has to come before the joins. It runs the event loop that answers the
        // questions; joining first would block this thread while the workers wait for an answer
        // from it.
        EXPECT_TRUE(waitUntil([&] { return ended == int(failures.size()); }, 20s));
        // The workers hold references to locals of this function, so they must have ended before
        // it returns.
        for (std::thread& worker : workers)
            worker.join();
        return results;
    }

    // Passing the error by reference is sound even for a temporary, because the call returns only
    // after the worker has been joined.
    CopyErrorResolution resolveOne(
        const std::exception& error, const QString& source, const QString& destination)
    {
        return resolveTogether({[&] {
            return operation->errorDesk().resolve(
                error, url(source), url(destination), QStringLiteral("Error while copying"));
        }}).front();
    }

    // Members are destroyed in reverse order, so the fixture gives up its operation before the
    // window that the operation was created with.
    TempDir dir;
    States window;
    QObject context;
    Answerer answers;
    std::shared_ptr<FileOperation> operation;
    // A QPointer turns null if that window is destroyed in the meantime, so TearDown cannot
    // restore a dangling pointer.
    QPointer<States> previousKeyWindow;
};

TEST_F(CopyErrorDeskTest, errorsAreAskedShownOrDroppedByWhatTheyAre)
{
    const QString source = dir.write(QStringLiteral("in/a.txt"), "a");
    const QString destination = dir.filePath(QStringLiteral("out/a.txt"));
    // A file error is asked about.
    EXPECT_EQ(
        resolveOne(SystemError::file(EIO, destination, true), source, destination).kind, DeskKind::skip);
    EXPECT_EQ(answers.errorQuestions, 1);
    // A cancel that is not ours is shown, never dropped silently.
    EXPECT_EQ(resolveOne(SystemError::file(ECANCELED, destination, true), source, destination).kind,
        DeskKind::skip);
    // The worker's answer may arrive before the window has been told, hence a wait instead of a
    // direct check.
    EXPECT_TRUE(waitUntil([&] { return window.showError(); }));
    EXPECT_FALSE(window.errorText.isEmpty());
    // An error outside the file errors is shown and skipped, without a question.
    EXPECT_EQ(
        resolveOne(SystemError(QStringLiteral("com.example.other"), 2000, QStringLiteral("Something odd")),
            source, destination)
            .kind,
        DeskKind::skip);
    EXPECT_TRUE(waitUntil([&] { return window.errorText == QLatin1String("Something odd"); }));
    // Still the one question from the first failure; neither of the two shown errors added to it.
    EXPECT_EQ(answers.errorQuestions, 1);
    // Once the operation is cancelled, every failure ends the run without a word, our own cancel too.
    window.errorText.clear();
    // Set while no worker is running, so the next thread is certain to see it when it starts.
    operation->isCancelled = true;
    EXPECT_EQ(resolveOne(SystemError::file(ECANCELED, destination, true), source, destination).kind,
        DeskKind::cancelAll);
    EXPECT_EQ(
        resolveOne(SystemError::file(EIO, destination, true), source, destination).kind, DeskKind::cancelAll);
    // Nothing can be waited for when nothing should happen. The pause lets a late message arrive,
    // and the text was cleared above so that one would be noticed.
    spinEventLoop(std::chrono::milliseconds(30));
    EXPECT_EQ(answers.errorQuestions, 1);
    EXPECT_TRUE(window.errorText.isEmpty());
}

TEST_F(CopyErrorDeskTest, twoRefusalsAtOnceAskOnceWhenTheAnswerIsSkipAll)
{
    answers.error = [](FileOperation& asked) { asked.answerError(FileOperation::ErrorAnswer::skipAll); };
    const QString destination = dir.filePath(QStringLiteral("out/x"));
    const auto refused = [&] {
        return operation->errorDesk().resolve(SystemError::file(EACCES, destination, true),
            url(dir.write(QStringLiteral("in/x"), "x")), url(destination),
            QStringLiteral("Error while copying"));
    };
    // Three workers fail together, but the first answer settles the error for the two that were
    // waiting behind it.
    const auto results = resolveTogether({refused, refused, refused});
    EXPECT_EQ(answers.errorQuestions, 1);
    for (const CopyErrorResolution& result : results)
        EXPECT_EQ(result.kind, DeskKind::skip);

    // Skip All settles errors, not name conflicts: a clash is still asked.
    const QString existing = dir.write(QStringLiteral("out/clash.txt"), "old");
    EXPECT_EQ(resolveOne(SystemError::file(EEXIST, existing, true),
                  dir.write(QStringLiteral("in/clash.txt"), "new"), existing)
                  .kind,
        DeskKind::skip);
    // Name conflicts are counted apart from errors, so this is the first one although an error has
    // been asked about already.
    EXPECT_EQ(answers.fileQuestions, 1);
}

TEST_F(CopyErrorDeskTest, twoRefusalsAtOnceAskTwiceWhenTheFirstIsRetried)
{
    // Retry speaks for a single failure, so the second worker's question must still be put.
    answers.error = [](FileOperation& asked) { asked.answerError(FileOperation::ErrorAnswer::retry); };
    const QString destination = dir.filePath(QStringLiteral("out/x"));
    const auto refused = [&] {
        return operation->errorDesk().resolve(SystemError::file(EACCES, destination, true),
            url(dir.write(QStringLiteral("in/x"), "x")), url(destination),
            QStringLiteral("Error while copying"));
    };
    const auto results = resolveTogether({refused, refused});
    EXPECT_EQ(answers.errorQuestions, 2) << "one after the other";
    for (const CopyErrorResolution& result : results)
        EXPECT_EQ(result.kind, DeskKind::retry);
}

// One answer to a name conflict and its expected outcome. An empty newName means that no new
// destination is checked.
struct ConflictCase
{
    const char* name;
    FileOperation::FileAnswer answer;
    // Days the existing item is older than the incoming one (negative: newer).
    int existingOlderByDays;
    DeskKind expected;
    QString newName;
};

TEST_F(CopyErrorDeskTest, fileConflictAnswersDoTheirFileWork)
{
    // The date decides strictly: 2 days older is replaced, while an equal date (0) and a newer
    // file (-2) are skipped.
    const std::vector<ConflictCase> cases {
        {"replace older, older existing", FileOperation::FileAnswer::replaceOlder, 2, DeskKind::replace, {}},
        {"replace older, same date", FileOperation::FileAnswer::replaceOlder, 0, DeskKind::skip, {}},
        {"replace older, newer existing", FileOperation::FileAnswer::replaceOlder, -2, DeskKind::skip, {}},
        {"keep both, first copy name taken", FileOperation::FileAnswer::keepBoth, 0, DeskKind::retry,
            QStringLiteral("notes copy 2.txt")},
        {"skip", FileOperation::FileAnswer::skip, 0, DeskKind::skip, {}},
        {"stop", FileOperation::FileAnswer::stop, 0, DeskKind::cancelAll, {}},
    };
    int round = 0;
    for (const ConflictCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ++round;
        // Each round gets a new operation, and the answers are reset, so the counter starts from
        // zero and one question per round can be expected.
        operation = FileOperation::create(&window);
        operation->setCurrentOpKind(OpKind::copy);
        QObject caseContext;
        answers = {};
        answers.file = [&](FileOperation& asked) { asked.answerFileConflict(testCase.answer, false); };
        answerQuestions(operation, answers, caseContext);
        const QString source = dir.write(QStringLiteral("r%1/in/notes.txt").arg(round), "new");
        const QString existing = dir.write(QStringLiteral("r%1/out/notes.txt").arg(round), "old");
        // Occupies the first copy name, so keeping both has to arrive at "notes copy 2.txt".
        dir.write(QStringLiteral("r%1/out/notes copy.txt").arg(round), "taken");
        // One reading of the clock serves both files; two readings would make the "same date" case
        // differ slightly.
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto& [path, time] :
            {std::pair {source, now}, std::pair {existing, now.addDays(-testCase.existingOlderByDays)}}) {
            // ReadWrite opens without truncating, so the contents checked at the end survive. An
            // open file is what setFileTime requires.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.setFileTime(time, QFileDevice::FileModificationTime);
        }
        const CopyErrorResolution result
            = resolveOne(SystemError::file(EEXIST, existing, true), source, existing);
        EXPECT_EQ(answers.fileQuestions, 1);
        EXPECT_EQ(result.kind, testCase.expected);
        if (!testCase.newName.isEmpty()) {
            ASSERT_TRUE(result.newDestination);
            EXPECT_EQ(QFileInfo(result.newDestination->toLocalFile()).fileName(), testCase.newName);
        }
        EXPECT_EQ(readAll(existing), "old") << "the desk itself never writes over the existing file";
    }
}

TEST_F(CopyErrorDeskTest, aSkippedFolderCountsItsEntriesAndBytesAsDone)
{
    answers.folder
        = [](FileOperation& asked) { asked.answerDirConflict(FileOperation::DirAnswer::skip, false); };
    const QString source = dir.mkdir(QStringLiteral("in/album"));
    // The sizes add up to 100 + 200 + 300 = 600 bytes. The entries are a, b, inner and inner/c,
    // and with album itself the count is 5.
    dir.write(QStringLiteral("in/album/a"), QByteArray(100, 'a'));
    dir.write(QStringLiteral("in/album/b"), QByteArray(200, 'b'));
    dir.write(QStringLiteral("in/album/inner/c"), QByteArray(300, 'c'));
    const QString existing = dir.mkdir(QStringLiteral("out/album"));
    // Progress is compared as a difference, so the test does not depend on what the counters hold
    // beforehand.
    const OperationProgress::Counters before = operation->operationProgress().counters();
    EXPECT_EQ(resolveOne(SystemError::file(EEXIST, existing, true), source, existing).kind, DeskKind::skip);
    const OperationProgress::Counters after = operation->operationProgress().counters();
    EXPECT_EQ(after.itemsCompleted - before.itemsCompleted, 5u) << "four entries and the folder itself";
    EXPECT_EQ(after.completedFilesBytes - before.completedFilesBytes, 600u);
}

TEST_F(CopyErrorDeskTest, cancellingEndsTheAskingWorkerAndTheOnesWaitingForTheQuestion)
{
    // The question stays open until Cancel is pressed on the panel.
    answers.error = [](FileOperation&) {};
    const QString destination = dir.filePath(QStringLiteral("out/x"));
    const auto refused = [&] {
        return operation->errorDesk().resolve(SystemError::file(EIO, destination, true),
            url(dir.write(QStringLiteral("in/x"), "x")), url(destination),
            QStringLiteral("Error while copying"));
    };
    // Fires inside the event loop that resolveTogether runs, while the workers are blocked. That
    // noAccess is set shows the question is up at that moment.
    QTimer::singleShot(300, &context, [this] {
        ASSERT_TRUE(operation->operationProgress().noAccess());
        operation->operationProgress().progress.cancel();
    });
    // One worker owns the open question and two queue behind it. If cancelling woke only the
    // first, the others would keep the wait from ending.
    const auto results = resolveTogether({refused, refused, refused});
    EXPECT_EQ(answers.errorQuestions, 1);
    for (const CopyErrorResolution& result : results)
        EXPECT_EQ(result.kind, DeskKind::cancelAll);
}

} // namespace
