#include "platform/FileEventStream.h"

#include "platform/DispatchQueue.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

class Recorder
{
public:
    DispatchQueue queue {QStringLiteral("test.monitorDispatchQueue")};

    FileEventStream::Callback callback()
    {
        return [this](const FileEventBatch& batch) {
            std::lock_guard lock(m_mutex);
            m_batches.push_back(batch);
        };
    }
    std::vector<FileEventBatch> batches() const
    {
        std::lock_guard lock(m_mutex);
        return m_batches;
    }
    QStringList allPaths() const
    {
        QStringList paths;
        for (const auto& batch : batches())
            paths += batch.paths;
        return paths;
    }
    QStringList allRemoved() const
    {
        QStringList paths;
        for (const auto& batch : batches())
            paths += batch.removedPaths;
        return paths;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_batches.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<FileEventBatch> m_batches;
};

FileEventStream::Options fast()
{
    FileEventStream::Options options;
    options.latency = 60ms;
    return options;
}

} // namespace

TEST(FileEventStream, changesInAWatchedFolderArriveCoalescedAsTheFolderPath)
{
    TempDir dir;
    const QString docs = dir.mkdir(QStringLiteral("Docs"));
    Recorder recorder;
    FileEventStream stream(recorder.queue, recorder.callback(), fast());
    ASSERT_FALSE(stream.start());
    stream.setWatchedFolders({docs}, {});
    stream.waitUntilApplied();
    EXPECT_EQ(stream.watchCount(), 1);

    for (int i = 0; i < 50; ++i)
        dir.write(QStringLiteral("Docs/f%1").arg(i), "x");
    QFile::rename(dir.filePath("Docs/f0"), dir.filePath("Docs/g0"));
    QFile::remove(dir.filePath("Docs/f1"));
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(docs); }));
    spinEventLoop(200ms);
    // The burst's 150 events are coalesced: each batch names the folder once, and batches are far
    // fewer than events however slowly the burst was written.
    const auto batches = recorder.batches();
    EXPECT_LT(batches.size(), 150u / 3);
    for (const auto& batch : batches)
        EXPECT_EQ(batch.paths, QStringList {docs});

    // Changes in an unwatched folder are not reported. Batches of the burst may still be on their
    // way on a busy machine, so a change in a second watched folder, made after the other one, tells
    // when to look: by its batch, nothing has named any folder but the two watched ones.
    const QString marker = dir.mkdir(QStringLiteral("Marker"));
    stream.setWatchedFolders({docs, marker}, {});
    stream.waitUntilApplied();
    dir.write(QStringLiteral("Other/x"));
    dir.write(QStringLiteral("Marker/x"));
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(marker); }));
    for (const QString& path : recorder.allPaths())
        EXPECT_TRUE(path == docs || path == marker) << qPrintable(path);
}

TEST(FileEventStream, subfoldersOfExpandedFoldersAreWatchedIncludingNewOnes)
{
    TempDir dir;
    const QString docs = dir.mkdir(QStringLiteral("Docs"));
    const QString sub = dir.mkdir(QStringLiteral("Docs/Sub"));
    dir.write(QStringLiteral("Docs/file"));
    Recorder recorder;
    FileEventStream stream(recorder.queue, recorder.callback(), fast());
    ASSERT_FALSE(stream.start());
    stream.setWatchedFolders({docs}, {docs});
    stream.waitUntilApplied();
    EXPECT_EQ(stream.watchCount(), 2);

    dir.write(QStringLiteral("Docs/Sub/inner"));
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(sub); }));

    const QString fresh = dir.mkdir(QStringLiteral("Docs/Fresh"));
    ASSERT_TRUE(waitUntil([&] { return stream.watchedPaths().contains(fresh); }));
    recorder.clear();
    dir.write(QStringLiteral("Docs/Fresh/inner"));
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(fresh); }));

    // Dropping the folder from the set removes its watches.
    stream.setWatchedFolders({}, {});
    stream.waitUntilApplied();
    EXPECT_EQ(stream.watchCount(), 0);
}

TEST(FileEventStream, subfolderWatchesStopAtTheCap)
{
    TempDir dir;
    const QString docs = dir.mkdir(QStringLiteral("Docs"));
    for (int i = 0; i < 10; ++i)
        dir.mkdir(QStringLiteral("Docs/S%1").arg(i));
    Recorder recorder;
    auto options = fast();
    options.maxSubfoldersPerFolder = 4;
    FileEventStream stream(recorder.queue, recorder.callback(), options);
    ASSERT_FALSE(stream.start());
    stream.setWatchedFolders({docs}, {docs});
    stream.waitUntilApplied();
    EXPECT_EQ(stream.watchCount(), 5);
}

TEST(FileEventStream, aDeletedOrMovedWatchedFolderIsReportedAsRemoved)
{
    TempDir dir;
    const QString parent = dir.mkdir(QStringLiteral("P"));
    const QString gone = dir.mkdir(QStringLiteral("P/Gone"));
    const QString moved = dir.mkdir(QStringLiteral("P/Moved"));
    const QString inner = dir.mkdir(QStringLiteral("P/Moved/Inner"));
    Recorder recorder;
    FileEventStream stream(recorder.queue, recorder.callback(), fast());
    ASSERT_FALSE(stream.start());
    stream.setWatchedFolders({parent, gone, moved, inner}, {});
    stream.waitUntilApplied();

    ASSERT_TRUE(QDir(gone).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return recorder.allRemoved().contains(gone); }));
    EXPECT_TRUE(recorder.allPaths().contains(parent));

    ASSERT_TRUE(QDir().rename(moved, dir.filePath("Elsewhere")));
    ASSERT_TRUE(waitUntil([&] { return recorder.allRemoved().contains(moved); }));
    EXPECT_TRUE(recorder.allRemoved().contains(inner));
    stream.waitUntilApplied();
    EXPECT_EQ(stream.watchedPaths(), QStringList {parent});
}

TEST(FileEventStream, aQueueOverflowReportsEveryWatchedFolder)
{
    TempDir dir;
    const QString a = dir.mkdir(QStringLiteral("A"));
    const QString b = dir.mkdir(QStringLiteral("B"));
    Recorder recorder;
    FileEventStream stream(recorder.queue, recorder.callback(), fast());
    ASSERT_FALSE(stream.start());
    stream.setWatchedFolders({a, b}, {});
    stream.waitUntilApplied();

    stream.injectRecords(FileEventStream::makeRecord(-1, IN_Q_OVERFLOW));
    ASSERT_TRUE(waitUntil([&] { return !recorder.batches().empty(); }));
    const auto batch = recorder.batches().front();
    EXPECT_TRUE(batch.overflow);
    QStringList paths = batch.paths;
    paths.sort();
    EXPECT_EQ(paths, (QStringList {a, b}));
}

TEST(FileEventStream, recordsForUnknownWatchesAreIgnored)
{
    Recorder recorder;
    FileEventStream stream(recorder.queue, recorder.callback(), fast());
    ASSERT_FALSE(stream.start());
    stream.injectRecords(FileEventStream::makeRecord(9999, IN_CREATE, "x")
        + FileEventStream::makeRecord(9998, IN_DELETE_SELF));
    spinEventLoop(200ms);
    EXPECT_TRUE(recorder.batches().empty());
}
