/*
 * Runs FileEventStream against real folders in a temporary directory, and against hand-made
 * inotify records passed to injectRecords for cases that are hard to provoke. The stream delivers
 * its batches on a dispatch queue, where a Recorder stores them under a mutex, and the test thread
 * polls that store until the expected paths or names turn up. The usual order is to start the
 * stream, set the watched folders, wait until the watches are applied and then change files,
 * because inotify reports nothing that happened before a watch existed. Batch boundaries depend on
 * timing, so most checks look at the sum of the batches and not at one of them.
 */
#include "platform/FileEventStream.h"

#include "platform/DirectoryReadAhead.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

// Shared between the queue's thread, which appends, and the test's thread, which reads. The
// callback keeps a plain pointer to the recorder, so a test declares the recorder before its
// stream; locals are destroyed in reverse order and the stream goes first.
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
    // Hands out a copy, so a caller can loop over it without holding the lock and without a new
    // batch moving the vector's storage under it.
    std::vector<FileEventBatch> batches() const
    {
        std::lock_guard lock(m_mutex);
        return m_batches;
    }
    // Joins the paths in order of arrival and keeps repeats: a folder named by two batches appears
    // twice. Tests therefore ask whether a path is contained, not how often.
    QStringList allPaths() const
    {
        QStringList paths;
        // The loop runs over the copy that batches() returns, so the lock is already released
        // here; taking m_mutex in this method as well would deadlock, as std::mutex is not
        // recursive.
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
    // Drops what has arrived so far. A batch still on its way is stored after this, so a test that
    // clears must still expect late news of earlier changes.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_batches.clear();
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<FileEventBatch> m_batches;
};

// A latency of 60 ms keeps the waits short, and the fixed pauses of 200 ms in these tests cover
// more than three such windows.
FileEventStream::Options fast()
{
    FileEventStream::Options options;
    options.latency = 60ms;
    return options;
}

// A started stream handing its batches to `recorder`, its watches over `folders` in place.
std::unique_ptr<FileEventStream> startedStream(
    Recorder& recorder, const QStringList& folders, FileEventStream::Options options = fast())
{
    auto stream = std::make_unique<FileEventStream>(recorder.queue, recorder.callback(), options);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // the stream. The result of start() tests false on success.
    EXPECT_FALSE(stream->start());
    stream->setWatchedFolders(folders, {});
    // Without this wait a change made right after the return could come before its watch and go
    // unreported.
    stream->waitUntilApplied();
    return stream;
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
    // A rename inside the folder and a removal belong to the same watch as the 50 writes, so they
    // too must show up as the one path Docs.
    QFile::rename(dir.filePath("Docs/f0"), dir.filePath("Docs/g0"));
    QFile::remove(dir.filePath("Docs/f1"));
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(docs); }));
    // The wait above ends with the first batch; the pause lets the rest of the burst arrive before
    // the batches are counted.
    spinEventLoop(200ms);
    // The burst's 150 events are coalesced: each batch names the folder once, and batches are far
    // fewer than events however slowly the burst was written.
    const auto batches = recorder.batches();
    // The bound is 150 / 3 = 50, so fewer batches than files written; one batch per event or per
    // file would fail.
    EXPECT_LT(batches.size(), 150u / 3);
    for (const auto& batch : batches)
        EXPECT_EQ(batch.paths, QStringList {docs});

    // Changes in an unwatched folder are not reported. Batches of the burst may still be on their
    // way on a busy machine, so a change in a second watched folder, made after the other one, tells
    // when to look: by its batch, nothing has named any folder but the two watched ones.
    const QString marker = dir.mkdir(QStringLiteral("Marker"));
    stream.setWatchedFolders({docs, marker}, {});
    stream.waitUntilApplied();
    // Written before the marker on purpose. One inotify instance queues its events in order, so a
    // wrong report about Other would not come later than the marker's event.
    dir.write(QStringLiteral("Other/x"));
    dir.write(QStringLiteral("Marker/x"));
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(marker); }));
    for (const QString& path : recorder.allPaths())
        EXPECT_TRUE(path == docs || path == marker) << qPrintable(path);
}

// The parameter tells where the subfolder names come from: true takes them from the read ahead,
// false leaves the listing to the stream. The same expectations hold for both.
class SubfolderWatches : public testing::TestWithParam<bool>
{
};

// Listed by the stream, or known from the folder's read ahead (the start's folder, read once).
TEST_P(SubfolderWatches, ofExpandedFoldersAreWatchedIncludingNewOnes)
{
    TempDir dir;
    const QString docs = dir.mkdir(QStringLiteral("Docs"));
    const QString sub = dir.mkdir(QStringLiteral("Docs/Sub"));
    dir.write(QStringLiteral("Docs/file"));
    dir.mkdir(QStringLiteral("Other"));
    const QString other = dir.filePath(QStringLiteral("Other"));
    if (GetParam()) {
        DirectoryReadAhead::start(docs);
        // The names have to be known before the stream asks for them, otherwise this case could
        // quietly turn into the listed one.
        DirectoryReadAhead::waitUntilRead();
        // Another folder's read ahead tells nothing of this one's subfolders.
        EXPECT_FALSE(DirectoryReadAhead::subfolderNames(other));
    }
    Recorder recorder;
    FileEventStream stream(recorder.queue, recorder.callback(), fast());
    ASSERT_FALSE(stream.start());
    // The second list names the folders whose direct subfolders are watched as well. Docs and
    // Docs/Sub give two watches; Docs/file is no folder and gets none.
    stream.setWatchedFolders({docs}, {docs});
    stream.waitUntilApplied();
    EXPECT_EQ(stream.watchedPaths().size(), 2);
    EXPECT_TRUE(stream.watchedPaths().contains(sub));

    dir.write(QStringLiteral("Docs/Sub/inner"));
    // The change is reported under the subfolder's own path, not under the expanded folder above
    // it.
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(sub); }));

    const QString fresh = dir.mkdir(QStringLiteral("Docs/Fresh"));
    // The stream learns of the new folder from an event and places its watch afterwards. Writing
    // into Fresh before that watch exists could go unseen, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return stream.watchedPaths().contains(fresh); }));
    // Makes sure that the path found below comes from a batch delivered after this point.
    recorder.clear();
    dir.write(QStringLiteral("Docs/Fresh/inner"));
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(fresh); }));

    // Dropping the folder from the set removes its watches.
    stream.setWatchedFolders({}, {});
    stream.waitUntilApplied();
    EXPECT_EQ(stream.watchCount(), 0);
}

// testing::Bool() runs the test with false and with true, which this turns into the readable names
// Listed and ReadAhead.
INSTANTIATE_TEST_SUITE_P(ListedOrReadAhead, SubfolderWatches, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "ReadAhead" : "Listed"; });

// The bytes 0xff and 0xfe occur in no valid UTF-8 text. The path must survive the way into a
// QString and back to the same bytes, or the watch would be asked for on a name that does not
// exist.
TEST(FileEventStream, foldersWhoseNamesAreNoUtf8AreWatchedByTheirOwnBytes)
{
    TempDir dir;
    const QByteArray docsBytes = encodedFileName(dir.path()) + "/Docs-\xff";
    const QByteArray subBytes = docsBytes + "/Sub-\xfe";
    ASSERT_EQ(::mkdir(docsBytes.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(subBytes.constData(), 0755), 0);
    const QString docs = decodedFileName(docsBytes);
    const QString sub = decodedFileName(subBytes);
    Recorder recorder;
    const auto stream = startedStream(recorder, {docs});
    // Replaces the set that startedStream gave, now with Docs expanded, so the count goes from one
    // watch to two.
    stream->setWatchedFolders({docs}, {docs});
    stream->waitUntilApplied();
    EXPECT_EQ(stream->watchCount(), 2);
    EXPECT_TRUE(stream->watchedPaths().contains(sub));

    ::close(::open((subBytes + "/inner").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(sub); }));
    ::close(::open((docsBytes + "/file").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(waitUntil([&] { return recorder.allPaths().contains(docs); }));
}

// Ten subfolders against a cap of four: the folder itself plus four gives five watches. The cap
// counts subfolders and not the folder, and which four are taken is left open.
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
    // Parent, Gone, Moved and Inner are listed one by one with nothing expanded, so each has its
    // own watch and the losses below can be told apart.
    stream.setWatchedFolders({parent, gone, moved, inner}, {});
    stream.waitUntilApplied();

    ASSERT_TRUE(QDir(gone).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return recorder.allRemoved().contains(gone); }));
    // Checked without another wait: the parent's change has to arrive no later than the batch that
    // reports the removal.
    EXPECT_TRUE(recorder.allPaths().contains(parent));

    // An inotify watch follows the folder and not its path, so after the move it would go on
    // reporting under a name that is gone.
    ASSERT_TRUE(QDir().rename(moved, dir.filePath("Elsewhere")));
    ASSERT_TRUE(waitUntil([&] { return recorder.allRemoved().contains(moved); }));
    // Inner itself gets no event when a folder above it is renamed. The stream has to conclude
    // from the path that it went with Moved.
    EXPECT_TRUE(recorder.allRemoved().contains(inner));
    stream.waitUntilApplied();
    EXPECT_EQ(stream.watchedPaths(), QStringList {parent});
}

// The kernel reports an overflow with watch number -1, which points to no folder. Events were lost
// and nobody knows whose, so both folders must be named as changed.
TEST(FileEventStream, aQueueOverflowReportsEveryWatchedFolder)
{
    TempDir dir;
    const QString a = dir.mkdir(QStringLiteral("A"));
    const QString b = dir.mkdir(QStringLiteral("B"));
    Recorder recorder;
    const auto stream = startedStream(recorder, {a, b});

    stream->injectRecords(FileEventStream::makeRecord(-1, IN_Q_OVERFLOW));
    ASSERT_TRUE(waitUntil([&] { return !recorder.batches().empty(); }));
    const auto batch = recorder.batches().front();
    EXPECT_TRUE(batch.overflow);
    QStringList paths = batch.paths;
    // The order of the paths in a batch is not part of the promise, so they are sorted before the
    // comparison.
    paths.sort();
    EXPECT_EQ(paths, (QStringList {a, b}));
}

// No folder is watched here, so neither number belongs to a watch. Such records also occur in real
// use, when events of a watch that was just removed are still in the queue.
TEST(FileEventStream, recordsForUnknownWatchesAreIgnored)
{
    Recorder recorder;
    FileEventStream stream(recorder.queue, recorder.callback(), fast());
    ASSERT_FALSE(stream.start());
    stream.injectRecords(FileEventStream::makeRecord(9999, IN_CREATE, "x")
        + FileEventStream::makeRecord(9998, IN_DELETE_SELF));
    // Nothing arriving can only be shown by waiting; 200 ms is longer than three latency windows
    // of 60 ms.
    spinEventLoop(200ms);
    EXPECT_TRUE(recorder.batches().empty());
}

TEST(FileEventStream, batchesNameTheChangedEntriesUnlessAnEventNamedNone)
{
    TempDir dir;
    const QString a = dir.mkdir(QStringLiteral("A"));
    const QString b = dir.mkdir(QStringLiteral("B"));
    Recorder recorder;
    const auto stream = startedStream(recorder, {a, b});
    // Unites the names over the batches, as the writes below may fall into several windows. It
    // also fails if a batch names the folder but gives no entry for it, which would mean that the
    // names are unknown.
    const auto namesOf = [&](const QString& folder) {
        QSet<QByteArray> names;
        for (const FileEventBatch& batch : recorder.batches()) {
            if (batch.paths.contains(folder) && !batch.changedNames.contains(folder))
                ADD_FAILURE() << "a batch without names for " << qPrintable(folder);
            names.unite(batch.changedNames.value(folder));
        }
        return names;
    };

    // Created, written, renamed and removed entries are named, a name that is no UTF-8 byte for byte.
    dir.write(QStringLiteral("A/new.txt"), "x");
    dir.write(QStringLiteral("A/old.txt"), "x");
    QFile::rename(dir.filePath(QStringLiteral("A/old.txt")), dir.filePath(QStringLiteral("A/renamed.txt")));
    QFile::remove(dir.filePath(QStringLiteral("A/new.txt")));
    const QByteArray odd = QFile::encodeName(a) + "/odd-\xff";
    ::close(::open(odd.constData(), O_WRONLY | O_CREAT, 0644));
    // A rename contributes its old and its new name, and new.txt stays in the set although it was
    // removed, which makes four names.
    const QSet<QByteArray> expected {"new.txt", "old.txt", "renamed.txt", "odd-\xff"};
    ASSERT_TRUE(waitUntil([&] { return namesOf(a) == expected; }));

    // The folder's own attributes changed: no name says what, so none is given.
    recorder.clear();
    // Changing the mode of B raises an attribute event on B's own watch, and such an event carries
    // no entry name. The folder above is not watched, so no second event supplies one.
    ASSERT_TRUE(QFile::setPermissions(b, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup));
    ASSERT_TRUE(waitUntil([&] {
        const auto batches = recorder.batches();
        return std::any_of(batches.begin(), batches.end(), [&](const FileEventBatch& batch) { return batch.paths.contains(b); });
    }));
    for (const FileEventBatch& batch : recorder.batches())
        EXPECT_FALSE(batch.changedNames.contains(b));

    // After an overflow nothing is named, whatever was named before it in the window.
    recorder.clear();
    // The three records go in as one buffer and so share a window. A name gathered before the
    // overflow has to be dropped, and the one after it must not start a new list, because either
    // would pass for the full set of changes.
    QByteArray records = FileEventStream::makeRecord(1, IN_CREATE, "before-overflow.txt");
    records += FileEventStream::makeRecord(-1, IN_Q_OVERFLOW);
    records += FileEventStream::makeRecord(1, IN_CREATE, "after-overflow.txt");
    stream->injectRecords(records);
    ASSERT_TRUE(waitUntil([&] {
        const auto batches = recorder.batches();
        return std::any_of(batches.begin(), batches.end(), [](const FileEventBatch& batch) { return batch.overflow; });
    }));
    for (const FileEventBatch& batch : recorder.batches()) {
        if (batch.overflow) {
            EXPECT_TRUE(batch.paths.contains(a));
            EXPECT_TRUE(batch.paths.contains(b));
            EXPECT_TRUE(batch.changedNames.isEmpty());
        }
    }
}

// With a limit of three, the names f0 to f2 are handed over, while f3 makes the folder lose its
// whole list. A list cut to three would wrongly say that nothing else had changed.
TEST(FileEventStream, aFolderWithMoreChangedNamesThanKeptIsNamedNone)
{
    TempDir dir;
    const QString a = dir.mkdir(QStringLiteral("A"));
    Recorder recorder;
    FileEventStream::Options options = fast();
    options.maxNamesPerFolder = 3;
    const auto stream = startedStream(recorder, {a}, options);
    ASSERT_EQ(stream->watchCount(), 1);
    // The first watch of a new inotify instance is number 1. Each group of records arrives at once,
    // so it falls in one batch.
    for (const int count : {3, 4}) {
        // Makes front() below the batch of this round and not the one of the round before.
        recorder.clear();
        QByteArray records;
        QSet<QByteArray> names;
        for (int i = 0; i < count; ++i) {
            names.insert("f" + QByteArray::number(i));
            records += FileEventStream::makeRecord(1, IN_CREATE, "f" + QByteArray::number(i));
        }
        stream->injectRecords(records);
        ASSERT_TRUE(waitUntil([&] { return !recorder.batches().empty(); }));
        const FileEventBatch batch = recorder.batches().front();
        EXPECT_EQ(batch.paths, QStringList {a});
        if (count <= 3)
            EXPECT_EQ(batch.changedNames.value(a), names);
        else
            EXPECT_FALSE(batch.changedNames.contains(a));
    }
}

// A burst of renames, more events than one read takes, reaches the batches with every name.
TEST(FileEventStream, aLongBurstOfRenamesNamesEveryEntry)
{
    TempDir dir;
    const QString a = dir.mkdir(QStringLiteral("A"));
    constexpr int count = 3000;
    // The files are made before the stream starts, so the events seen afterwards come from the
    // renames.
    for (int i = 0; i < count; ++i)
        dir.write(QStringLiteral("A/file %1").arg(i));
    Recorder recorder;
    const auto stream = startedStream(recorder, {a});
    QSet<QByteArray> expected;
    for (int i = 0; i < count; ++i) {
        const QByteArray from = "file " + QByteArray::number(i);
        const QByteArray to = "renamed file " + QByteArray::number(i);
        ASSERT_EQ(::rename(encodedFileName(dir.filePath(QStringLiteral("A/") + QString::fromLatin1(from))).constData(),
                      encodedFileName(dir.filePath(QStringLiteral("A/") + QString::fromLatin1(to))).constData()),
            0);
        expected << from << to;
    }
    const auto names = [&] {
        QSet<QByteArray> seen;
        for (const FileEventBatch& batch : recorder.batches())
            seen.unite(batch.changedNames.value(a));
        return seen;
    };
    // Each of the 3000 renames adds two names, 6000 in all. The wait ends at that number or above
    // it, so an unexpected extra name fails the comparison below and not by a timeout.
    ASSERT_TRUE(waitUntil([&] { return names().size() >= expected.size(); }, 20s));
    EXPECT_EQ(names(), expected);
    for (const FileEventBatch& batch : recorder.batches())
        EXPECT_FALSE(batch.overflow);
}

namespace {

// Counts this process's inotify instances through the links in /proc/self/fd. Such a link points
// to no real path, so it counts as a broken link, which QDir lists only with the System filter.
int openInotifyDescriptors()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)).endsWith(QLatin1String("inotify")))
            ++count;
    }
    return count;
}

} // namespace

// A stream ended while its watches are still being placed lets them finish and closes its
// descriptor after it is gone, off the thread that ended it; nothing is delivered meanwhile.
TEST(FileEventStream, aStreamEndedWhileItsWatchesArePlacedClosesItsDescriptorLater)
{
    TempDir dir;
    QStringList folders;
    for (int i = 0; i < 400; ++i)
        folders << dir.mkdir(QStringLiteral("F%1").arg(i));
    const int before = openInotifyDescriptors();
    Recorder recorder;
    {
        FileEventStream stream(recorder.queue, recorder.callback(), fast());
        ASSERT_FALSE(stream.start());
        EXPECT_EQ(openInotifyDescriptors(), before + 1);
        // Not followed by waitUntilApplied: the stream is destroyed at the end of this block,
        // right after being asked for 400 folders and their subfolders.
        stream.setWatchedFolders(folders, folders);
    }
    dir.write(QStringLiteral("F0/new.txt"));
    // The descriptor may be closed after the destructor has returned, so the count is polled until
    // it is back at its first value.
    EXPECT_TRUE(waitUntil([&] { return openInotifyDescriptors() == before; }));
    // Passing an empty task through the recorder's queue lets a batch already waiting there run
    // before the check that nothing came.
    recorder.queue.sync([] {});
    EXPECT_TRUE(recorder.batches().empty());
}
