#include "model/operations/OperationProgress.h"
#include "model/operations/OperationErrors.h"
#include "platform/Progress.h"

#include "platform/FileSystem.h"
#include "support/TestUtils.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QUrl progressFile(const QByteArray& path)
{
    return localFileURL(decodedFileName(path));
}

struct NamedFileStep
{
    enum class Kind { add, remove } kind;
    QByteArray path;
    uint64_t size;
    // The file named after the step; empty for none.
    QByteArray shown;
    bool nameChanged;
};

} // namespace

// The panel names the largest file in flight, ties to the newest; a name goes when its file ends and
// the largest of the rest takes its place. Names that are not UTF-8 or that hold URL characters are
// files of their own.
TEST(OperationProgressNamedFile, namesTheLargestFileInFlight)
{
    using Kind = NamedFileStep::Kind;
    const NamedFileStep steps[] = {
        {Kind::add, "/in/small", 10, "/in/small", true},
        {Kind::add, "/in/large", 500, "/in/large", true},
        {Kind::add, "/in/medium", 100, "/in/large", false},
        {Kind::add, "/in/tie", 500, "/in/tie", true},
        {Kind::add, "/in/bad\xff name", 900, "/in/bad\xff name", true},
        {Kind::add, "/in/bad\xfe name", 1, "/in/bad\xff name", false},
        {Kind::add, "/in/50% #1?.txt", 2, "/in/bad\xff name", false},
        {Kind::remove, "/in/medium", 0, "/in/bad\xff name", false},
        {Kind::remove, "/in/bad\xff name", 0, "/in/large", true},
        {Kind::remove, "/in/large", 0, "/in/tie", true},
        {Kind::remove, "/in/tie", 0, "/in/small", true},
        {Kind::remove, "/in/small", 0, "/in/50% #1?.txt", true},
        {Kind::remove, "/in/50% #1?.txt", 0, "/in/bad\xfe name", true},
        {Kind::remove, "/in/never added", 0, "/in/bad\xfe name", false},
        {Kind::remove, "/in/bad\xfe name", 0, "", true},
    };
    OperationProgress::NamedFile named;
    int index = 0;
    for (const NamedFileStep& step : steps) {
        SCOPED_TRACE(index++);
        const QString key = OperationProgress::namedFileKey(progressFile(step.path));
        const bool changed = step.kind == Kind::add ? named.addFile(key, step.size) : named.removeFile(key);
        EXPECT_EQ(changed, step.nameChanged);
        if (step.shown.isEmpty()) {
            EXPECT_FALSE(named.shown.has_value());
        } else {
            ASSERT_TRUE(named.shown.has_value());
            EXPECT_EQ(*named.shown, decodedFileName(step.shown));
        }
    }
    EXPECT_TRUE(named.sizes.empty());
}

// A run of small files names the newest of them taken, while nothing larger is in flight; a large
// file is named over them until it ends. Files of other places are named by their URLs.
TEST(OperationProgressNamedFile, smallFilesAreNamedWhileNothingLargerIsInFlight)
{
    OperationProgress progress;
    const auto shows = [&](const char* name) {
        return waitUntil([&] { return progress.fileName() == QLatin1String(name); });
    };
    progress.smallFileStarted(QStringLiteral("/in/a.txt"));
    EXPECT_TRUE(shows("a.txt"));
    progress.fileStarted(QStringLiteral("/in/big.iso"), 5 << 20);
    EXPECT_TRUE(shows("big.iso"));
    progress.smallFileStarted(QStringLiteral("/in/b.txt"));
    QCoreApplication::processEvents();
    EXPECT_EQ(progress.shownFile(), std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/in/big.iso"))));
    progress.fileEnded(QStringLiteral("/in/big.iso"));
    EXPECT_TRUE(shows("b.txt"));
    progress.smallFileStarted(QStringLiteral("/in/c.txt"));
    EXPECT_TRUE(shows("c.txt"));

    const QUrl deviceFile(QStringLiteral("idevice://0000-1111/DCIM/IMG%20%231.JPG"));
    progress.fileStarted(deviceFile, 3 << 20);
    EXPECT_TRUE(shows("IMG #1.JPG"));
    EXPECT_EQ(progress.shownFile(), std::optional<QUrl>(deviceFile));
}

// The bytes in flight are kept per file: an update reaches only a file that was started, and an
// ended file's bytes leave the sum.
TEST(OperationProgressInFlight, bytesAreKeptPerFileUntilItEnds)
{
    SafeDict inFlight;
    const QUrl first = progressFile("/in/a");
    const QUrl second = progressFile("/in/b\xff");
    const QUrl unknown = progressFile("/in/c");
    inFlight.setValue(first, 0);
    inFlight.setValue(second, 0);
    EXPECT_TRUE(inFlight.updateValue(first, 4096));
    EXPECT_TRUE(inFlight.updateValue(second, 100));
    EXPECT_FALSE(inFlight.updateValue(unknown, 7));
    EXPECT_EQ(inFlight.sum(), 4196u);
    EXPECT_EQ(inFlight.keysSnapshot().size(), 2u);
    EXPECT_EQ(inFlight.removeValue(first), std::optional<uint64_t>(4096));
    EXPECT_EQ(inFlight.removeValue(first), std::nullopt);
    EXPECT_EQ(inFlight.sum(), 100u);
    inFlight.setValue(second, 5);
    EXPECT_EQ(inFlight.sum(), 5u);
    EXPECT_EQ(inFlight.keysSnapshot(), std::vector<QUrl> {second});
}

// Titles, names and redraw pulses asked for by many workers at once reach the interface thread as a
// few steps, and what was asked last is what shows once they have run.
TEST(OperationProgressPosting, requestsFromWorkersCoalesceAndTheLastOneShows)
{
    OperationProgress progress;
    int changes = 0;
    QObject context;
    QObject::connect(&progress, &OperationProgress::changed, &context, [&] { ++changes; });
    constexpr int workers = 4;
    constexpr int requestsEach = 2000;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&progress, worker] {
            for (int request = 0; request < requestsEach; ++request) {
                const QUrl file
                    = progressFile("/in/w" + QByteArray::number(worker) + "-" + QByteArray::number(request));
                progress.fileStarted(file, uint64_t(request));
                progress.scheduleTitle(QStringLiteral("Copying item %1").arg(request));
                progress.schedulePulse();
                progress.fileEnded(file);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const QUrl last = progressFile("/in/the last one.txt");
    progress.fileStarted(last, 1);
    progress.scheduleTitle(QStringLiteral("Copying item 8000 of 8000"));
    progress.schedulePulse();
    EXPECT_TRUE(waitUntil([&] {
        return progress.title() == QStringLiteral("Copying item 8000 of 8000")
            && progress.fileName() == QStringLiteral("the last one.txt") && changes > 0;
    }));
    // Every title and name set emits a change too; far fewer than the requests all the same.
    EXPECT_LT(changes, workers * requestsEach / 10);
    EXPECT_EQ(progress.shownFile(), std::optional<QUrl>(last));
}

// A counted title is made once per step on the interface thread, from the highest count that workers
// finishing out of order gave meanwhile; a plain title set after it takes its place, and the other way.
TEST(OperationProgressPosting, countedTitlesShowTheHighestCountAndGiveWayToLaterTitles)
{
    OperationProgress progress;
    progress.itemCount = 8000;
    static std::atomic<int> made {0};
    const OperationProgress::CountedTitle counted = [](uint64_t done, int64_t total) {
        ++made;
        return QStringLiteral("Copying item %1 of %2").arg(done).arg(total);
    };
    constexpr int workers = 4;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&progress, counted, worker] {
            for (uint64_t done = uint64_t(worker) + 1; done <= 8000; done += workers)
                progress.scheduleCountedTitle(counted, done);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(waitUntil([&] { return progress.title() == QStringLiteral("Copying item 8000 of 8000"); }));
    EXPECT_LT(made.load(), 800) << "one text per step, not per request";

    progress.scheduleTitle(QStringLiteral("Finishing"));
    EXPECT_TRUE(waitUntil([&] { return progress.title() == QStringLiteral("Finishing"); }));
    progress.scheduleCountedTitle(counted, 8000);
    EXPECT_TRUE(waitUntil([&] { return progress.title() == QStringLiteral("Copying item 8000 of 8000"); }));
}

// Texts that count take the form their count needs: "1 item", never "1 items".
TEST(OperationProgressTexts, countsTakeTheirPluralForm)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {operationText("Copying %n items...", 1), QStringLiteral("Copying 1 item...")},
        {operationText("Copying %n items...", 3), QStringLiteral("Copying 3 items...")},
        {operationText("Moving %n items to trash...", 1), QStringLiteral("Moving 1 item to trash...")},
        {operationText("Deleting %n items...", 0), QStringLiteral("Deleting 0 items...")},
        {operationText("Creating %n symlinks...", 1), QStringLiteral("Creating 1 symlink...")},
        {Progress::remainingText(1), QStringLiteral("About 1 second remaining")},
        {Progress::remainingText(42), QStringLiteral("About 42 seconds remaining")},
        {Progress::remainingText(60), QStringLiteral("About 1 minute remaining")},
        {Progress::remainingText(7200), QStringLiteral("About 2 hours remaining")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}
