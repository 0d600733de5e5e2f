#include "platform/DirectoryReadAhead.h"

#include "platform/HandedFolderRead.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::set<QByteArray> namesOf(DirectoryReadAhead& ahead)
{
    std::set<QByteArray> names;
    for (std::vector<DirectoryEntry> batch = ahead.nextBatch(); !batch.empty(); batch = ahead.nextBatch()) {
        for (const DirectoryEntry& entry : batch)
            names.insert(entry.name);
    }
    return names;
}

// The descriptors the launcher's read put in the environment, as it put them.
std::vector<int> handedDescriptors()
{
    std::vector<int> fds;
    for (const QByteArray& part : QByteArray(std::getenv(HandedFolderRead::variable)).split(','))
        fds.push_back(part.toInt());
    return fds;
}

// Bytes of a stream not read yet.
int unread(int fd)
{
    int bytes = -1;
    return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

std::set<QByteArray> listed(const QString& path)
{
    std::set<QByteArray> names;
    DirectoryEnumerator enumerator(path);
    for (const DirectoryEntry& entry : enumerator.readAll())
        names.insert(entry.name);
    return names;
}

struct ChangeCase
{
    const char* name;
    // What happens to the folder once it is read ahead.
    std::function<void(const TempDir&)> change;
    // Whether the entries read ahead still stand for the folder.
    bool stillValid;
};

class DirectoryReadAheadChanges : public testing::TestWithParam<ChangeCase>
{
protected:
    void isGivenOnlyWhileItsNamesStand(bool handed);
};

// Names that came, went or were renamed after the read make it worthless; a file written in place
// does not (its attributes are read after the read ahead is taken).
// The same for a read the launcher started, whose watch was placed by its own reader.
TEST_P(DirectoryReadAheadChanges, isGivenOnlyWhileItsNamesStand)
{
    for (const bool handed : {false, true}) {
        SCOPED_TRACE(handed ? "handed over by the launcher" : "read by the program");
        isGivenOnlyWhileItsNamesStand(handed);
    }
}

void DirectoryReadAheadChanges::isGivenOnlyWhileItsNamesStand(bool handed)
{
    TempDir dir;
    for (int i = 0; i < 300; ++i)
        dir.write(QStringLiteral("entry %1").arg(i), "x");
    dir.mkdir(QStringLiteral("sub"));
    dir.symlink(QStringLiteral("sub"), QStringLiteral("link to sub"));
    if (handed) {
        ASSERT_TRUE(HandedFolderRead::start(encodedFileName(dir.path()).constData()));
        DirectoryReadAhead::takeHandedRead();
    }
    DirectoryReadAhead::start(dir.path());
    DirectoryReadAhead::waitUntilRead();
    GetParam().change(dir);
    // Its subfolders are told before and while it is taken, as long as its names stand.
    const std::optional<std::vector<QByteArray>> before = DirectoryReadAhead::subfolderNames(dir.path());
    ASSERT_EQ(before.has_value(), GetParam().stillValid);
    if (before)
        EXPECT_EQ(*before, std::vector<QByteArray> {"sub"});
    std::unique_ptr<DirectoryReadAhead> ahead = DirectoryReadAhead::take(dir.path());
    ASSERT_EQ(bool(ahead), GetParam().stillValid);
    if (ahead)
        EXPECT_EQ(namesOf(*ahead), listed(dir.path()));
    EXPECT_FALSE(DirectoryReadAhead::take(dir.path())) << "taken once";
    EXPECT_EQ(DirectoryReadAhead::subfolderNames(dir.path()).has_value(), GetParam().stillValid);
    ahead.reset();
    EXPECT_FALSE(DirectoryReadAhead::subfolderNames(dir.path())) << "once its reader is done";
}

const ChangeCase changeCases[] = {
    {"Unchanged", [](const TempDir&) {}, true},
    {"FileWrittenInPlace", [](const TempDir& dir) { dir.write(QStringLiteral("entry 7"), "longer"); }, true},
    {"FileCreated", [](const TempDir& dir) { dir.write(QStringLiteral("new one")); }, false},
    {"FileRemoved", [](const TempDir& dir) { QFile::remove(dir.filePath(QStringLiteral("entry 3"))); },
        false},
    {"FileRenamed",
        [](const TempDir& dir) {
            QFile::rename(dir.filePath(QStringLiteral("entry 4")), dir.filePath(QStringLiteral("other")));
        },
        false},
    {"SubfolderCreated", [](const TempDir& dir) { dir.mkdir(QStringLiteral("sub2")); }, false},
    {"CreatedInASubfolder", [](const TempDir& dir) { dir.mkdir(QStringLiteral("sub/inner")); }, true},
};

INSTANTIATE_TEST_SUITE_P(Changes, DirectoryReadAheadChanges, testing::ValuesIn(changeCases),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Whether a folder read ahead holds a folder, a link or a name its start picked is told once the read
// is at its end, taken or not, while its names stand; not when the start picked no names.
TEST(DirectoryReadAhead, tellsWhetherItHoldsAFolderALinkOrANamePicked)
{
    struct Case
    {
        const char* name;
        std::function<void(const TempDir&)> add;
        std::optional<bool> holds;
        bool picking = true;
    };
    const Case cases[] = {
        {"plain files", [](const TempDir&) {}, false},
        {"a subfolder", [](const TempDir& dir) { dir.mkdir(QStringLiteral("sub")); }, true},
        {"a link", [](const TempDir& dir) { dir.symlink(QStringLiteral("/"), QStringLiteral("root")); },
            true},
        {"a name picked", [](const TempDir& dir) { dir.write(QStringLiteral("x.zip")); }, true},
        {"no names picked", [](const TempDir&) {}, std::nullopt, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TempDir dir;
        // More than one batch of the listing.
        for (int i = 0; i < 20000; ++i)
            dir.write(QStringLiteral("plain file %1.txt").arg(i));
        each.add(dir);
        std::function<bool(QByteArrayView)> zip;
        if (each.picking)
            zip = [](QByteArrayView name) { return name.endsWith(".zip"); };
        DirectoryReadAhead::start(dir.path(), zip);
        EXPECT_EQ(DirectoryReadAhead::holdsAny(dir.path()), each.holds);
        EXPECT_FALSE(DirectoryReadAhead::holdsAny(dir.filePath(QStringLiteral("elsewhere"))));
        std::unique_ptr<DirectoryReadAhead> ahead = DirectoryReadAhead::take(dir.path());
        ASSERT_TRUE(ahead);
        EXPECT_EQ(DirectoryReadAhead::holdsAny(dir.path()), each.holds) << "while taken";
        dir.write(QStringLiteral("came later"));
        EXPECT_FALSE(DirectoryReadAhead::holdsAny(dir.path())) << "once changed";
    }
}

TEST(DirectoryReadAhead, isGivenOnlyForItsOwnFolder)
{
    TempDir dir;
    const QString one = dir.mkdir(QStringLiteral("one"));
    const QString two = dir.mkdir(QStringLiteral("two"));
    dir.write(QStringLiteral("one/a"));
    DirectoryReadAhead::start(one);
    EXPECT_FALSE(DirectoryReadAhead::take(two));
    std::unique_ptr<DirectoryReadAhead> ahead = DirectoryReadAhead::take(one);
    ASSERT_TRUE(ahead);
    EXPECT_EQ(namesOf(*ahead), std::set<QByteArray> {"a"});
}

// The launcher's read is read on by the start for its own folder, and the environment no longer
// names it; a start for another folder, or for another folder put at its path since, reads that
// folder itself.
TEST(DirectoryReadAhead, takesOverTheLaunchersReadOfItsOwnFolderAlone)
{
    TempDir dir;
    const QString one = dir.mkdir(QStringLiteral("one"));
    const QString two = dir.mkdir(QStringLiteral("two"));
    for (int i = 0; i < 2000; ++i)
        dir.write(QStringLiteral("one/%1").arg(i));
    dir.write(QStringLiteral("two/b"));
    enum class Start { SameFolder, OtherFolder, FolderReplaced };
    for (const Start start : {Start::SameFolder, Start::OtherFolder, Start::FolderReplaced}) {
        SCOPED_TRACE(int(start));
        ASSERT_TRUE(HandedFolderRead::start(encodedFileName(one).constData()));
        // A stream of its own onto the reader's, to see what the start left of it.
        FileDescriptor stream(::dup(handedDescriptors().at(1)));
        pollfd ready {stream.get(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 10'000), 1) << "the reader began";
        DirectoryReadAhead::takeHandedRead();
        EXPECT_FALSE(std::getenv(HandedFolderRead::variable));
        QString path = start == Start::OtherFolder ? two : one;
        if (start == Start::FolderReplaced) {
            ASSERT_EQ(::rename(encodedFileName(one).constData(),
                          encodedFileName(dir.filePath(QStringLiteral("old"))).constData()),
                0);
            dir.mkdir(QStringLiteral("one"));
            dir.write(QStringLiteral("one/new"));
        }
        DirectoryReadAhead::start(path);
        std::unique_ptr<DirectoryReadAhead> ahead = DirectoryReadAhead::take(path);
        ASSERT_TRUE(ahead);
        EXPECT_EQ(namesOf(*ahead), listed(path));
        if (start == Start::SameFolder)
            EXPECT_EQ(unread(stream.get()), 0) << "read to its end";
        else
            EXPECT_GT(unread(stream.get()), 0) << "left unread";
        if (start == Start::FolderReplaced) {
            ahead.reset();
            ASSERT_TRUE(QDir(one).removeRecursively());
            ASSERT_EQ(::rename(encodedFileName(dir.filePath(QStringLiteral("old"))).constData(),
                          encodedFileName(one).constData()),
                0);
        }
    }
}

// Whether the process other than this one that holds the stream `stream` has `folder` open; none
// while no such process is found.
std::optional<bool> writerHolds(int stream, const QByteArray& folder)
{
    struct stat pipe
    {
    };
    if (::fstat(stream, &pipe) != 0)
        return std::nullopt;
    const QByteArray pipeLink = "pipe:[" + QByteArray::number(qulonglong(pipe.st_ino)) + ']';
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid == self || !pid.front().isDigit())
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        bool writes = false;
        bool holds = false;
        // Links to folders are told apart from links to files by their targets: all are taken.
        for (const QString& fd :
            QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char link[4096];
            const ssize_t length
                = ::readlink(encodedFileName(fds + u'/' + fd).constData(), link, sizeof link);
            const QByteArrayView target(link, length > 0 ? length : 0);
            writes = writes || target == pipeLink;
            holds = holds || target == folder;
        }
        if (writes)
            return holds;
    }
    return std::nullopt;
}

// The launcher's reader reads on while the program, still loading, takes nothing: a folder larger
// than the stream holds is read to its end, and let go of, before any of it is taken.
TEST(DirectoryReadAhead, theLaunchersReaderReadsOnWhileNothingIsTaken)
{
    TempDir dir;
    // Some 1.3 MB of records, where the stream holds 1 MiB at most.
    const QString longName(240, u'n');
    constexpr int files = 5000;
    for (int i = 0; i < files; ++i)
        dir.write(longName + QString::number(i));
    ASSERT_TRUE(HandedFolderRead::start(encodedFileName(dir.path()).constData()));
    const int stream = handedDescriptors().at(1);
    // Its opening words come once it holds the folder.
    pollfd opened {stream, POLLIN, 0};
    ASSERT_EQ(::poll(&opened, 1, 10'000), 1) << "the reader began";
    std::optional<bool> holds;
    // A bound on the wait, not a measure: a reader that waits for the program never lets go.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (holds != false && std::chrono::steady_clock::now() < giveUp) {
        holds = writerHolds(stream, encodedFileName(dir.path()));
        if (holds != false)
            ::usleep(10'000);
    }
    ASSERT_EQ(holds, false) << "the folder read to its end";
    DirectoryReadAhead::takeHandedRead();
    DirectoryReadAhead::start(dir.path());
    std::unique_ptr<DirectoryReadAhead> ahead = DirectoryReadAhead::take(dir.path());
    ASSERT_TRUE(ahead);
    EXPECT_EQ(namesOf(*ahead), listed(dir.path()));
    EXPECT_EQ(listed(dir.path()).size(), size_t(files));
}

// What the environment names is taken only as the launcher's two descriptors, the second a stream
// whose reader placed its watch: else the start reads the folder itself.
TEST(DirectoryReadAhead, readsItselfWhatTheEnvironmentHandsOverAmiss)
{
    TempDir dir;
    for (int i = 0; i < 100; ++i)
        dir.write(QStringLiteral("%1").arg(i));
    FileDescriptor changes(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    FileDescriptor stream(ends[0]);
    FileDescriptor writer(ends[1]);
    // A reader that could not place its watch.
    const uint32_t refused = ENOSPC;
    ASSERT_EQ(::write(writer.get(), &refused, sizeof refused), ssize_t(sizeof refused));
    writer.reset();
    // Handed over as the launcher hands them, to be closed by their taker.
    const QByteArray both
        = QByteArray::number(::dup(changes.get())) + ',' + QByteArray::number(::dup(stream.get()));
    const QByteArray swapped = QByteArray::number(stream.get()) + ',' + QByteArray::number(changes.get());
    for (const QByteArray& value : {QByteArray("7"), QByteArray("a,b"), swapped, both}) {
        SCOPED_TRACE(value.toStdString());
        ASSERT_EQ(::setenv(HandedFolderRead::variable, value.constData(), 1), 0);
        DirectoryReadAhead::takeHandedRead();
        EXPECT_FALSE(std::getenv(HandedFolderRead::variable));
        DirectoryReadAhead::start(dir.path());
        std::unique_ptr<DirectoryReadAhead> ahead = DirectoryReadAhead::take(dir.path());
        ASSERT_TRUE(ahead);
        EXPECT_EQ(namesOf(*ahead).size(), 100U);
    }
}

TEST(DirectoryReadAhead, ofAFolderThatCannotBeOpenedGivesNone)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("plain"));
    for (const QString& path : {dir.filePath(QStringLiteral("missing")), file}) {
        DirectoryReadAhead::start(path);
        EXPECT_FALSE(DirectoryReadAhead::take(path)) << path.toStdString();
        DirectoryReadAhead::waitUntilRead();
        EXPECT_FALSE(DirectoryReadAhead::entryCount(path)) << path.toStdString();
    }
}

// The count of a folder read to its end stays known once its taker has read it all, for that folder
// alone, until the next start.
TEST(DirectoryReadAhead, countsTheEntriesOfAFolderReadToItsEnd)
{
    TempDir dir;
    const QString one = dir.mkdir(QStringLiteral("one"));
    const QString two = dir.mkdir(QStringLiteral("two"));
    for (int i = 0; i < 1500; ++i)
        dir.write(QStringLiteral("one/%1").arg(i));
    DirectoryReadAhead::start(one);
    {
        std::unique_ptr<DirectoryReadAhead> ahead = DirectoryReadAhead::take(one);
        ASSERT_TRUE(ahead);
        EXPECT_EQ(namesOf(*ahead).size(), 1500U);
    }
    EXPECT_EQ(DirectoryReadAhead::entryCount(one), 1500);
    EXPECT_FALSE(DirectoryReadAhead::entryCount(two));
    DirectoryReadAhead::start(two);
    EXPECT_FALSE(DirectoryReadAhead::entryCount(one));
    DirectoryReadAhead::waitUntilRead();
    EXPECT_EQ(DirectoryReadAhead::entryCount(two), 0);
}

} // namespace
