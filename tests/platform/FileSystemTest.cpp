/*
 * Checks attribute reading, symbolic links, folder listing and file-name conversion against a real
 * Linux file system. The tests that need files build them in a temporary folder, partly through
 * raw system calls so that names and metadata are known byte for byte, and compare the results
 * with the kernel's own answers or with literals. Failure cases go through one helper that turns a
 * thrown SystemError into a value whose codes and path can be compared. The record parser and the
 * name and URL conversions are tested without a folder, on bytes built in memory. The tests share
 * no mutable state and can run in any order.
 */
#include "platform/FileSystem.h"

#include "platform/SystemError.h"
#include "support/TempDir.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <linux/fs.h>
#include <map>
#include <set>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Gives the bytes for a system call. Callers take constData() of the temporary result inside the
// call itself; a pointer kept past that full expression would dangle.
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Runs `call` and returns the SystemError it throws; fails the test when it throws none.
SystemError errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const SystemError& error) {
        return error;
    }
    // Only a non-fatal failure: the ASSERT macros return without a value, so they cannot be used
    // in a function that returns one. The caller goes on with a placeholder error, and its own
    // comparisons then usually fail too.
    ADD_FAILURE() << "no error";
    return SystemError({}, 0, {});
}

// The flags FS_IOC_SETFLAGS sets, as chattr does; false when the file system refuses.
bool setInodeFlags(const QString& path, int add, int remove = 0)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Starts from the flags just read, because FS_IOC_SETFLAGS replaces the whole set: writing
    // `add` alone would drop flags the file already has, such as ext4's extents flag. A bit in
    // both `add` and `remove` ends up cleared.
    flags = (flags | add) & ~remove;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// Makes listings comparable whatever order the kernel returns them in. A repeated name collapses
// into one key, so a caller that cares about repeats must compare the number of entries as well.
std::map<QByteArray, DirectoryEntryType> namesAndTypes(const std::vector<DirectoryEntry>& entries)
{
    std::map<QByteArray, DirectoryEntryType> result;
    for (const DirectoryEntry& entry : entries)
        result[entry.name] = entry.type;
    return result;
}

// Not UTF-8: 0xe9 opens a three-byte sequence but '-' cannot continue it, and 0xff occurs nowhere
// in UTF-8. A conversion that replaces bad bytes would therefore change this name.
const QByteArray invalidUtf8Name("caf\xe9-\xff.txt");

// Files "0-ppp…" to "<count - 1>-ppp…" in `dir`: long names, so that the listing is several times the
// size of one batch. Returns the padding.
QByteArray createLongNamedFiles(const TempDir& dir, int count)
{
    const QByteArray folder = encoded(dir.path()) + '/';
    // With a four-digit number the name has 4 + 1 + 120 = 125 bytes, and its kernel record 19 +
    // 125 + 1 = 145, rounded up to 152. So 5000 files need about 760,000 bytes of records.
    const QByteArray padding(120, 'p');
    for (int i = 0; i < count; ++i) {
        // O_EXCL makes an already existing name an error, so success means that exactly `count`
        // new files were added.
        const int fd = ::open((folder + QByteArray::number(i) + '-' + padding).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        ::close(fd);
    }
    return padding;
}

} // namespace

TEST(FileSystem, statAttributesDescribesAFile)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"), QByteArray(5000, 'x'));
    // Set explicitly, because the mode a new file gets depends on the umask.
    ASSERT_EQ(::chmod(encoded(file).constData(), 0640), 0);
    ASSERT_EQ(
        ::link(encoded(file).constData(), encoded(dir.filePath(QStringLiteral("hard"))).constData()), 0);
    const struct timespec times[2] = {{1600000000, 123456789}, {1700000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded(file).constData(), times, 0), 0);
    struct stat expected;
    // Taken after the chmod, link and utimensat calls, as each of them moves the change time that
    // is compared below.
    ASSERT_EQ(::stat(encoded(file).constData(), &expected), 0);

    const FileAttributes attributes = statAttributes(file);
    EXPECT_TRUE(attributes.isRegularFile());
    EXPECT_FALSE(attributes.isDirectory());
    EXPECT_FALSE(attributes.isSymbolicLink());
    EXPECT_EQ(attributes.size, 5000u);
    // st_blocks counts units of 512 bytes whatever the block size of the file system.
    EXPECT_EQ(attributes.allocatedSize, uint64_t(expected.st_blocks) * 512);
    EXPECT_EQ(attributes.mode, uint32_t(S_IFREG | 0640));
    EXPECT_EQ(attributes.uid, ::getuid());
    EXPECT_EQ(attributes.gid, ::getgid());
    EXPECT_EQ(attributes.linkCount, 2u);
    EXPECT_EQ(attributes.inode, expected.st_ino);
    EXPECT_EQ(attributes.device, expected.st_dev);
    EXPECT_EQ(attributes.deviceMajor, major(expected.st_dev));
    EXPECT_EQ(attributes.deviceMinor, minor(expected.st_dev));
    using namespace std::chrono;
    EXPECT_EQ(attributes.accessed, FileTime(seconds(1600000000) + nanoseconds(123456789)));
    EXPECT_EQ(attributes.modified, FileTime(seconds(1700000000) + nanoseconds(987654321)));
    EXPECT_EQ(attributes.changed.time_since_epoch(),
        seconds(expected.st_ctim.tv_sec) + nanoseconds(expected.st_ctim.tv_nsec));
    // Milliseconds are cut, not rounded: 987,654,321 ns becomes 987 ms.
    EXPECT_EQ(toDateTime(attributes.modified).toMSecsSinceEpoch(), 1700000000987);

    // The test folder's file system keeps birth times (ext4 does); /proc keeps none.
    ASSERT_TRUE(attributes.created.has_value());
    // The birth time cannot be set like the other times, so it is only checked to lie near the
    // present. The bound on both sides also rejects a time in the future.
    const auto age = system_clock::now() - *attributes.created;
    EXPECT_LT(age, minutes(5));
    EXPECT_GT(age, -minutes(5));
    EXPECT_FALSE(statAttributes(QStringLiteral("/proc/self/status")).created.has_value());

    EXPECT_TRUE(statAttributes(dir.path()).isDirectory());
}

TEST(FileSystem, statAttributesFollowsLinksOnlyWhenAsked)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("file"), "12345");
    dir.mkdir(QStringLiteral("folder"));
    const QString toFile = dir.symlink(QStringLiteral("file"), QStringLiteral("toFile"));
    const QString toFolder = dir.symlink(QStringLiteral("folder"), QStringLiteral("toFolder"));
    const QString broken = dir.symlink(QStringLiteral("nothing here"), QStringLiteral("broken"));

    const FileAttributes link = statAttributes(toFile, false);
    EXPECT_TRUE(link.isSymbolicLink());
    EXPECT_EQ(link.size, 4u); // the target's length
    EXPECT_TRUE(statAttributes(toFile, true).isRegularFile());
    EXPECT_EQ(statAttributes(toFile, true).size, 5u);
    EXPECT_TRUE(statAttributes(toFolder, false).isSymbolicLink());
    EXPECT_TRUE(statAttributes(toFolder, true).isDirectory());
    EXPECT_TRUE(statAttributes(broken, false).isSymbolicLink());
    // Following a broken link fails on the missing target, yet the error must carry the path that
    // was asked for, the link's own.
    const SystemError error = errorOf([&] { statAttributes(broken, true); });
    EXPECT_EQ(error.posixCode(), ENOENT);
    EXPECT_EQ(error.code(), SystemError::FileReadNoSuchFile);
    EXPECT_EQ(error.path(), broken);
}

// Two things are separate here: the POSIX code keeps the kernel's exact reason, while the
// SystemError code groups reasons. ENOENT and ENOTDIR both become FileReadNoSuchFile. An empty
// path is reported as missing and not taken as the current folder.
TEST(FileSystem, statFailuresAreFileErrors)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("file"));
    // The 300-character name exceeds Linux's limit of 255 bytes for one path component, which
    // gives ENAMETOOLONG.
    const struct
    {
        QString path;
        int posixCode;
        int code;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing")), ENOENT, SystemError::FileReadNoSuchFile},
        {file + QStringLiteral("/child"), ENOTDIR, SystemError::FileReadNoSuchFile},
        {QString(), ENOENT, SystemError::FileReadNoSuchFile},
        {dir.filePath(QString(300, QLatin1Char('n'))), ENAMETOOLONG, SystemError::FileReadInvalidFileName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const SystemError error = errorOf([&] { statAttributes(c.path); });
        EXPECT_EQ(error.domain(), SystemError::cocoaDomain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.posixCode(), c.posixCode);
        EXPECT_EQ(error.path(), c.path);
    }
}

TEST(FileSystem, statAttributesAtTakesRawNamesRelativeToAnOpenFolder)
{
    TempDir dir;
    // The raw bytes are appended after encoding, so the name never passes through a QString on its
    // way to open().
    const QByteArray path = encoded(dir.filePath(QString())) + invalidUtf8Name;
    const int created = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(created, 0);
    ASSERT_EQ(::write(created, "abc", 3), 3);
    ::close(created);
    dir.symlink(QStringLiteral("nowhere"), QStringLiteral("link"));

    const FileDescriptor folder(::open(encoded(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(statAttributesAt(folder.get(), invalidUtf8Name).size, 3u);
    EXPECT_TRUE(statAttributesAt(folder.get(), "link").isSymbolicLink());
    // An empty name means the open folder itself.
    EXPECT_TRUE(statAttributesAt(folder.get(), {}).isDirectory());
    // Without the third argument the link itself was described; with `true` it is followed, and
    // its target does not exist. The error has to name the full path although the call received
    // only a descriptor and a bare name.
    const SystemError error = errorOf([&] { statAttributesAt(folder.get(), "link", true); });
    EXPECT_EQ(error.posixCode(), ENOENT);
    EXPECT_EQ(error.path(), dir.filePath(QStringLiteral("link")));
}

TEST(FileSystem, attributeFlagsComeFromTheFileSystem)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("file"));
    FileAttributes plain = statAttributes(file);
    EXPECT_FALSE(plain.isNoDump());
    EXPECT_FALSE(plain.isImmutable());
    EXPECT_FALSE(plain.isAppendOnly());
    EXPECT_FALSE(plain.isMountRoot());

    // Any owner may set "no dump"; ext4 says it supports the flag.
    ASSERT_TRUE(setInodeFlags(file, FS_NODUMP_FL));
    const FileAttributes noDump = statAttributes(file);
    EXPECT_TRUE(noDump.isNoDump());
    // The mask says which flags the file system reports at all. A clear flag whose mask bit is
    // also clear means "unknown" and not "off".
    EXPECT_TRUE(noDump.attributesMask & STATX_ATTR_NODUMP);
    EXPECT_TRUE(noDump.attributesMask & STATX_ATTR_IMMUTABLE);

    // Immutable and append-only need CAP_LINUX_IMMUTABLE: checked where the test has it.
    if (setInodeFlags(file, FS_IMMUTABLE_FL | FS_APPEND_FL)) {
        const FileAttributes locked = statAttributes(file);
        // Cleared straight after the attributes are read: an immutable or append-only file cannot
        // be unlinked, even by root, so the folder could not be deleted while the flags are set.
        setInodeFlags(file, 0, FS_IMMUTABLE_FL | FS_APPEND_FL);
        EXPECT_TRUE(locked.isImmutable());
        EXPECT_TRUE(locked.isAppendOnly());
    } else {
        EXPECT_EQ(errno, EPERM);
    }
    // /proc is a file system of its own, so its top folder is the root of a mount, unlike the
    // plain file above.
    EXPECT_TRUE(statAttributes(QStringLiteral("/proc")).isMountRoot());
}

TEST(FileSystem, readSymbolicLinkReadsTargetsOfAnyLength)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("file"));
    const QString shortLink = dir.symlink(QStringLiteral("../some/where"), QStringLiteral("short"));
    // The longest target ext4 keeps: one byte short of PATH_MAX.
    const QString longTarget = QString(PATH_MAX - 1, QLatin1Char('t'));
    const QString longLink = dir.symlink(longTarget, QStringLiteral("long"));
    const QByteArray rawLink = encoded(dir.filePath(QStringLiteral("raw")));
    ASSERT_EQ(::symlink(invalidUtf8Name.constData(), rawLink.constData()), 0);

    EXPECT_EQ(readSymbolicLink(shortLink), QStringLiteral("../some/where"));
    EXPECT_EQ(readSymbolicLink(longLink), longTarget);
    const FileDescriptor folder(::open(encoded(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The version relative to a folder returns the target as raw bytes, so a target that is not
    // UTF-8 must come back unchanged.
    EXPECT_EQ(readSymbolicLinkAt(folder.get(), "raw"), invalidUtf8Name);

    // readlink answers EINVAL for an item that exists but is not a link, which tells it apart from
    // the missing one below.
    EXPECT_EQ(errorOf([&] { readSymbolicLink(file); }).posixCode(), EINVAL);
    const SystemError missing = errorOf([&] { readSymbolicLinkAt(folder.get(), "missing"); });
    EXPECT_EQ(missing.posixCode(), ENOENT);
    EXPECT_EQ(missing.path(), dir.filePath(QStringLiteral("missing")));
}

TEST(FileSystem, enumeratorListsEveryKindOfEntryWithRawNames)
{
    TempDir dir;
    dir.write(QStringLiteral("file.txt"), "hello");
    dir.write(QStringLiteral(".hidden"));
    // Also creates the folder "sub". The expected names hold "sub" but not "inner.txt", since a
    // listing does not descend.
    dir.write(QStringLiteral("sub/inner.txt"));
    dir.mkdir(QStringLiteral("empty"));
    dir.symlink(QStringLiteral("file.txt"), QStringLiteral("toFile"));
    dir.symlink(QStringLiteral("sub"), QStringLiteral("toFolder"));
    dir.symlink(QStringLiteral("missing"), QStringLiteral("broken"));
    ASSERT_EQ(::mkfifo(encoded(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    const int raw = ::open(
        (encoded(dir.path()) + '/' + invalidUtf8Name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(raw, 0);
    ::close(raw);

    const std::map<QByteArray, DirectoryEntryType> expected {
        {"file.txt", DirectoryEntryType::Regular},
        {".hidden", DirectoryEntryType::Regular},
        {"sub", DirectoryEntryType::Directory},
        {"empty", DirectoryEntryType::Directory},
        {"toFile", DirectoryEntryType::SymbolicLink},
        {"toFolder", DirectoryEntryType::SymbolicLink},
        {"broken", DirectoryEntryType::SymbolicLink},
        {"pipe", DirectoryEntryType::Fifo},
        {invalidUtf8Name, DirectoryEntryType::Regular},
    };

    DirectoryEnumerator plain(dir.path());
    const std::vector<DirectoryEntry> entries = plain.readAll();
    EXPECT_EQ(entries.size(), expected.size()); // no ".", ".." and no repeats
    EXPECT_EQ(namesAndTypes(entries), expected);
    for (const DirectoryEntry& entry : entries) {
        EXPECT_FALSE(entry.attributes.has_value());
        // The inode in the listing and the one from a stat must agree, for links too, because that
        // stat does not follow them. The enumerator's descriptor is still usable after everything
        // was read.
        EXPECT_EQ(entry.inode, statAttributesAt(plain.fd(), entry.name).inode);
    }
    // An exhausted enumerator keeps answering with an empty batch; it does not start over.
    EXPECT_TRUE(plain.nextBatch().empty());

    // The same entries handed over one by one, without DirectoryEntry records.
    DirectoryEnumerator visited(dir.path());
    std::map<QByteArray, DirectoryEntryType> visits;
    size_t visitCount = 0;
    EXPECT_EQ(visited.visitEntries([&](QByteArrayView name, DirectoryEntryType type) {
        // Counted apart from the map, because emplace ignores a name that is already there and
        // would hide a repeat.
        ++visitCount;
        // The view does not own its bytes, so the name is copied to outlive the callback.
        visits.emplace(name.toByteArray(), type);
        return true;
    }),
        DirectoryEnumerator::VisitEnd::AllSeen);
    EXPECT_EQ(visitCount, expected.size());
    EXPECT_EQ(visits, expected);

    DirectoryEnumerator statted(dir.path(), DirectoryEnumerator::Option::StatEntries);
    const std::vector<DirectoryEntry> withAttributes = statted.readAll();
    EXPECT_EQ(namesAndTypes(withAttributes), expected);
    for (const DirectoryEntry& entry : withAttributes) {
        SCOPED_TRACE(entry.name.toStdString());
        ASSERT_TRUE(entry.attributes.has_value());
        EXPECT_EQ(entry.statError, 0);
        // The first inode comes from the stat and the second from the folder record, so a mismatch
        // would mean attributes attached to the wrong entry.
        EXPECT_EQ(entry.attributes->inode, entry.inode);
        if (entry.name == "file.txt") {
            EXPECT_EQ(entry.attributes->size, 5u);
        } else if (entry.name == "toFolder") { // the link itself, not the folder it names
            EXPECT_TRUE(entry.attributes->isSymbolicLink());
        }
    }

    // A copied entry has attributes of its own, and one listed without them copies as such.
    DirectoryEntry copy = withAttributes.front();
    ASSERT_TRUE(copy.attributes);
    // Changing the copy must leave the source alone. If both shared one attributes object, the
    // sizes would stay equal and the difference of 7 would not show.
    copy.attributes->size += 7;
    EXPECT_EQ(copy.attributes->size, withAttributes.front().attributes->size + 7);
    // Assigning an entry without attributes over one that has them must clear them in the copy,
    // while the entry it was copied from keeps its own.
    copy = entries.front();
    EXPECT_FALSE(copy.attributes);
    EXPECT_TRUE(withAttributes.front().attributes);
}

TEST(FileSystem, enumeratorOpensRelativeToAFolderWithoutFollowingLinks)
{
    TempDir dir;
    dir.write(QStringLiteral("sub/a"));
    dir.write(QStringLiteral("sub/b"));
    dir.symlink(QStringLiteral("sub"), QStringLiteral("toSub"));
    DirectoryEnumerator parent(dir.path());

    DirectoryEnumerator child(parent.fd(), "sub");
    EXPECT_EQ(child.path(), dir.filePath(QStringLiteral("sub")));
    EXPECT_EQ(child.readAll().size(), 2u);
    // "toSub" leads to a folder, so success here would mean the link was followed. The link itself
    // is not a folder, hence ENOTDIR.
    const SystemError error = errorOf([&] { DirectoryEnumerator(parent.fd(), "toSub"); });
    EXPECT_EQ(error.posixCode(), ENOTDIR);
    EXPECT_EQ(error.path(), dir.filePath(QStringLiteral("toSub")));
}

TEST(FileSystem, enumeratorReadsBigFoldersAcrossBatches)
{
    TempDir dir;
    constexpr int count = 5000;
    const QByteArray padding = createLongNamedFiles(dir, count);

    DirectoryEnumerator enumerator(dir.path(), DirectoryEnumerator::Option::StatEntries);
    std::set<QByteArray> names;
    int batches = 0;
    // An empty batch marks the end of the listing, so a batch in the middle must never be empty.
    for (std::vector<DirectoryEntry> batch = enumerator.nextBatch(); !batch.empty();
         batch = enumerator.nextBatch()) {
        ++batches;
        for (const DirectoryEntry& entry : batch) {
            EXPECT_TRUE(entry.attributes.has_value() && entry.attributes->isRegularFile());
            names.insert(entry.name);
        }
    }
    EXPECT_GE(batches, 2);
    // A set ignores repeats, so this proves that no name was lost between batches; it does not
    // prove that none came twice.
    EXPECT_EQ(names.size(), size_t(count));
    EXPECT_EQ(names.count(QByteArray::number(count - 1) + '-' + padding), 1u);
}

TEST(FileSystem, aVisitOfAFolderStopsWhenAskedOrOnceTheLimitIsPassedAtTheEndOfABatch)
{
    TempDir dir;
    constexpr int count = 5000;
    createLongNamedFiles(dir, count);
    // Visits the folder with a new enumerator per call, so that each count starts at the first
    // entry, and returns how many entries were handed over. The callback refuses to go on at entry
    // number `stopAt`; 0 never matches, because the counter is already 1 at the first comparison.
    const auto visitsUntil = [&](int stopAt, qsizetype limit, DirectoryEnumerator::VisitEnd expectedEnd) {
        DirectoryEnumerator enumerator(dir.path());
        int visits = 0;
        EXPECT_EQ(enumerator.visitEntries(
                      [&](QByteArrayView, DirectoryEntryType type) {
                          EXPECT_EQ(type, DirectoryEntryType::Regular);
                          return ++visits != stopAt;
                      },
                      limit),
            expectedEnd);
        return visits;
    };

    // The entry at which the callback says stop counts as visited: ten calls, not nine.
    EXPECT_EQ(visitsUntil(10, -1, DirectoryEnumerator::VisitEnd::Stopped), 10);
    // Reached only when more is there: a limit of every entry still sees them all.
    EXPECT_EQ(visitsUntil(0, count, DirectoryEnumerator::VisitEnd::AllSeen), count);
    // The limit is checked between batches: the first is handed over whole, and it is not all.
    const int firstBatch = visitsUntil(0, 1, DirectoryEnumerator::VisitEnd::LimitReached);
    EXPECT_GT(firstBatch, 1);
    EXPECT_LT(firstBatch, count);
    // A limit of 0 is passed before anything is read: no entry is handed over, and the folder is
    // not taken for empty.
    EXPECT_EQ(visitsUntil(0, 0, DirectoryEnumerator::VisitEnd::LimitReached), 0);
    // A bounded look asks the kernel for about as many records as it has left to see: it passes its
    // limit by less than a whole batch of a plain read.
    const qsizetype wholeBatch = qsizetype(DirectoryEnumerator(dir.path()).nextBatch().size());
    const int bounded = visitsUntil(0, 1000, DirectoryEnumerator::VisitEnd::LimitReached);
    EXPECT_GE(bounded, 1000);
    // Together with the line above, this needs a plain batch of more than 1000 entries, which is
    // over 140,000 bytes of records with these names.
    EXPECT_LT(bounded, wholeBatch);
}

TEST(FileSystem, enumeratorFailuresAreFileErrors)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("file"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const QString locked = dir.mkdir(QStringLiteral("locked"));
    dir.write(QStringLiteral("locked/inside"));
    // Mode 0 comes after "inside" was written, since an ordinary user could no longer create a
    // file in the folder.
    ASSERT_EQ(::chmod(encoded(locked).constData(), 0), 0);

    // The braces matter: `DirectoryEnumerator(missing);` would be read as the declaration of a
    // variable called `missing`, and the path would never be opened.
    SystemError error = errorOf([&] { DirectoryEnumerator {missing}; });
    EXPECT_EQ(error.code(), SystemError::FileReadNoSuchFile);
    EXPECT_EQ(error.posixCode(), ENOENT);
    EXPECT_EQ(error.path(), missing);
    error = errorOf([&] { DirectoryEnumerator {file}; });
    EXPECT_EQ(error.posixCode(), ENOTDIR);

    // Root reads any folder: the denial is checked with the file-system identity of an ordinary
    // user, which Linux keeps per thread.
    std::thread unprivileged([&] {
        // Only root can take another identity, and only root needs to. Moving the file-system user
        // ID from 0 to another value also drops the capabilities that override permission checks,
        // so that mode 0 really denies access. The change ends with the thread and leaves the rest
        // of the test run privileged.
        if (::geteuid() == 0) {
            ::setfsgid(65534);
            ::setfsuid(65534);
        }
        error = errorOf([&] { DirectoryEnumerator {locked}; });
    });
    // `error` is written by the other thread, so it may be read only after the join.
    unprivileged.join();
    EXPECT_EQ(error.code(), SystemError::FileReadNoPermission);
    EXPECT_EQ(error.posixCode(), EACCES);
    EXPECT_EQ(error.path(), locked);
}

// Provokes a race between listing a folder and reading each entry's attributes: one thread keeps
// creating and deleting files while this one lists. The outcome of a single pass is a matter of
// timing, so passes repeat until one vanished entry is seen, 20,000 at most.
TEST(FileSystem, anEntryThatVanishesBeforeItsStatIsFlaggedNotFatal)
{
    TempDir dir;
    const QByteArray folder = encoded(dir.path()) + '/';
    for (int i = 0; i < 50; ++i)
        dir.write(QStringLiteral("stays-%1").arg(i));

    // Atomic, because one thread polls it while the other sets it.
    std::atomic<bool> stop = false;
    std::thread churn([&] {
        for (int i = 0; !stop; ++i) {
            // The names cycle through 64 values, "churn-0" to "churn-63", and each file is deleted
            // right after it is created.
            const QByteArray name = folder + "churn-" + QByteArray::number(i % 64);
            ::close(::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            ::unlink(name.constData());
        }
    });
    int vanished = 0;
    for (int pass = 0; pass < 20000 && vanished == 0; ++pass) {
        DirectoryEnumerator enumerator(dir.path(), DirectoryEnumerator::Option::StatEntries);
        int stays = 0;
        for (const DirectoryEntry& entry : enumerator.readAll()) {
            if (entry.name.startsWith("stays-")) {
                ++stays;
                EXPECT_TRUE(entry.attributes.has_value());
            } else if (entry.vanished()) {
                ++vanished;
                EXPECT_FALSE(entry.attributes.has_value());
            } else {
                // A churn file that still existed at its stat must have attributes like any other;
                // being missing is the only accepted reason for having none.
                EXPECT_TRUE(entry.attributes.has_value()) << entry.statError;
            }
        }
        // The files nobody touches must all appear in each pass, however much the folder changes
        // around them.
        ASSERT_EQ(stays, 50);
    }
    // Must come before the join, as the other thread loops until it sees this.
    stop = true;
    churn.join();
    EXPECT_GT(vanished, 0);
}

namespace {

// One getdents64 record: header, name, NUL, padding to `length`.
QByteArray record(uint64_t inode, unsigned char type, const QByteArray& name, int length = -1)
{
    // The header takes 19 bytes: inode at 0, offset at 8, record length at 16, type at 18. The
    // name and its NUL follow, and the sum is rounded up to a multiple of 8. For "a" that is 19 +
    // 1 + 1 = 21, so 24; for 200 letters it is 220, so 224.
    const int natural = (19 + int(name.size()) + 1 + 7) & ~7;
    QByteArray bytes(length < 0 ? natural : length, '\0');
    const uint16_t recordLength = uint16_t(bytes.size());
    std::memcpy(bytes.data(), &inode, 8);
    if (bytes.size() >= 19) {
        std::memcpy(bytes.data() + 16, &recordLength, 2);
        bytes[18] = char(type);
    }
    // The name is cut to the room left after the header, so an explicit `length` can yield a
    // record without space for a NUL.
    std::memcpy(
        bytes.data() + 19, name.constData(), size_t(std::min<qsizetype>(name.size(), bytes.size() - 19)));
    return bytes;
}

} // namespace

// Feeds the parser two valid records and then buffers broken in one way each. The results wanted
// are Record for each sound record, End exactly at the end of the buffer, and Malformed for
// anything whose stated length or name does not fit.
TEST(FileSystem, recordReaderChecksEveryBoundBeforeReading)
{
    using Status = DirectoryRecordReader::Status;
    const QByteArray good = record(7, DT_REG, "a") + record(8, DT_DIR, QByteArray(200, 'd'));
    {
        DirectoryRecordReader reader(good.constData(), size_t(good.size()));
        DirectoryRecordReader::Record r;
        ASSERT_EQ(reader.next(r), Status::Record);
        EXPECT_EQ(r.inode, 7u);
        EXPECT_EQ(r.type, DT_REG);
        EXPECT_EQ(QByteArray(r.name, qsizetype(r.nameLength)), "a");
        ASSERT_EQ(reader.next(r), Status::Record);
        EXPECT_EQ(r.inode, 8u);
        // The record has 224 - 19 = 205 bytes after the header, so the length must stop at the NUL
        // and not count the padding.
        EXPECT_EQ(r.nameLength, 200u);
        EXPECT_EQ(reader.next(r), Status::End);
    }

    QByteArray zeroLength = record(1, DT_REG, "a");
    // A reader that trusted a length of 0 would never move forward.
    zeroLength[16] = zeroLength[17] = 0;
    QByteArray beyondBuffer = record(1, DT_REG, "abc");
    // The low byte of the length on a little-endian machine: the record has 24 bytes and now
    // claims 32.
    beyondBuffer[16] = char(beyondBuffer.size() + 8);
    QByteArray noTerminator = record(1, DT_REG, "abcd", 24); // 19 + 5 bytes, all name
    noTerminator[23] = 'e';
    const struct
    {
        const char* what;
        QByteArray buffer;
    } malformed[] = {
        {"short header", good.left(10)},
        {"zero length", zeroLength},
        {"length under the header", record(1, DT_REG, "", 19)},
        {"length past the buffer", beyondBuffer},
        {"good record then a cut one", good.left(good.size() - 4)},
        {"name without NUL", noTerminator},
        {"empty name", record(1, DT_REG, "", 24)},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.what);
        DirectoryRecordReader reader(c.buffer.constData(), size_t(c.buffer.size()));
        DirectoryRecordReader::Record r;
        Status status;
        int records = 0;
        while ((status = reader.next(r)) == Status::Record)
            ++records;
        EXPECT_EQ(status, Status::Malformed);
        // Only the buffer that starts with a good record may yield one; the other cases must fail
        // at once.
        EXPECT_LE(records, 1);
        EXPECT_EQ(reader.next(r), Status::Malformed); // and stays there
    }
}

// Every name survives the trip to text and back, and names that differ stay different as text.
TEST(FileSystem, namesThatAreNotUTF8SurviveAsTextAndInURLs)
{
    const QByteArray names[] = {
        "plain.txt",
        "\xc3\x9cn\xc3\xaf" "code \xf0\x9f\x98\x80.txt",
        "bad\xff\xfe.txt",
        "bad\xef\xbf\xbd\xef\xbf\xbd.txt",
        "overlong\xc0\xaf",
        "surrogate\xed\xa0\x80",
        "cut short\xe2\x82",
        "\x80 leading continuation",
        "percent %41 and # and ?",
        // Unicode non-characters, in the first plane and beyond it.
        "\xef\xbf\xbf \xef\xbf\xbe \xef\xb7\x90 \xef\xb7\xaf",
        "\xf0\x9f\xbf\xbe\xf0\x9f\xbf\xbf.txt",
        "100% \xf4\x8f\xbf\xbe\xf4\x8f\xbf\xbf",
    };
    QSet<QString> texts;
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QString text = decodedFileName(name);
        EXPECT_EQ(encodedFileName(text), name);
        texts.insert(text);
        const QString path = QStringLiteral("/srv/") + text;
        const QUrl url = localFileURL(path);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(localFilePath(url), path);
        // Writes the URL out as text and parses it strictly, with no repair of stray characters.
        // The literal "%41" in one of the names must come back as those three characters and not
        // as "A".
        EXPECT_EQ(localFilePath(QUrl(url.toString(QUrl::FullyEncoded), QUrl::StrictMode)), path);
        // A path set on a URL of another scheme comes back the same.
        QUrl other(QStringLiteral("sftp://host"));
        setDecodedURLPath(other, path);
        EXPECT_EQ(decodedURLPath(other), path);
        EXPECT_EQ(decodedURLPath(QUrl(other.toString(QUrl::FullyEncoded), QUrl::StrictMode)), path);
        EXPECT_EQ(decodedURLPath(url), path);
        const QList<uint> characters = QString::fromUtf8(name).toUcs4();
        const bool nonCharacter = std::any_of(
            characters.cbegin(), characters.cend(), [](uint c) { return QChar::isNonCharacter(c); });
        // Holds for names that Qt's own UTF-8 conversion already carries without loss and that
        // contain no non-characters. For these the text and the URL must equal Qt's results, so
        // ordinary names look the same to other Qt code.
        if (QString::fromUtf8(name).toUtf8() == name && !nonCharacter) {
            EXPECT_EQ(text, QString::fromUtf8(name));
            EXPECT_EQ(url, QUrl::fromLocalFile(path));
        }
    }
    // A smaller set would mean that two different names had become the same text.
    EXPECT_EQ(texts.size(), qsizetype(std::size(names)));
    // The text for display may lose information: each bad byte turns into one U+FFFD. It therefore
    // cannot lead back to the file.
    EXPECT_EQ(displayedFileName(decodedFileName("bad\xff\xfe.txt")), QStringLiteral("bad\uFFFD\uFFFD.txt"));
    EXPECT_NE(localFileURL(decodedFileName("/srv/bad\xff\xfe.txt")),
        localFileURL(decodedFileName("/srv/bad\xef\xbf\xbd\xef\xbf\xbd.txt")));
}

// The checks by path read the item itself, not the look-alike a conversion to text and back names.
TEST(FileSystem, resolvingAndCheckingAPathWhoseNameIsNotUtf8ReachTheItemItself)
{
    TempDir dir;
    const QString folder = dir.mkdir(decodedFileName("dossier\xe9"));
    const QString item = dir.write(decodedFileName("dossier\xe9/caf\xe9.txt"), "item");
    // The decoy sits at the path a lossy conversion would produce. Its contents are 14 bytes
    // against the 4 of "item", so a size tells which of the two was reached.
    dir.write(displayedFileName(decodedFileName("dossier\xe9/caf\xe9.txt")), "the look-alike");
    const QString link = dir.symlink(item, decodedFileName("link\xe9"));
    // The link has a decoy as well, pointing to the decoy file, so a lossy conversion would
    // succeed on the wrong item instead of failing visibly.
    dir.symlink(displayedFileName(item), displayedFileName(decodedFileName("link\xe9")));

    EXPECT_EQ(canonicalFilePath(link), item);
    EXPECT_EQ(canonicalFilePath(folder + QStringLiteral("/../") + decodedFileName("dossier\xe9/caf\xe9.txt")), item);
    // A path that cannot be resolved gives an empty string, not an exception.
    EXPECT_EQ(canonicalFilePath(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_EQ(canonicalFilePath(QString()), QString());

    // Fatal on failure, because the next line dereferences the result.
    ASSERT_TRUE(statAttributesIfAny(link));
    EXPECT_EQ(statAttributesIfAny(link)->size, 4u);
    EXPECT_TRUE(statAttributesIfAny(link, false)->isSymbolicLink());
    EXPECT_TRUE(statAttributesIfAny(folder)->isDirectory());
    // A missing item and an empty path give an empty result here, where statAttributes throws.
    EXPECT_FALSE(statAttributesIfAny(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(statAttributesIfAny(QString()));
    // The checks by path follow links: this one counts as the regular file it points to.
    EXPECT_TRUE(pathIsRegularFile(link));
    EXPECT_FALSE(pathIsFolder(link));
    EXPECT_TRUE(pathIsFolder(folder));
    EXPECT_FALSE(pathIsRegularFile(folder));
    EXPECT_FALSE(pathIsRegularFile(dir.filePath(decodedFileName("caf\xe9"))));
}
