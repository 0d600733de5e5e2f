#include "platform/DirectoryHashRanges.h"

#include "platform/DirectoryReadAhead.h"
#include "platform/FileSystem.h"
#include "platform/HandedFolderRead.h"

#include "support/PrivateVolume.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Each name given, with how often.
using Names = std::map<std::string, int>;

Names namesInRecords(const char* records, size_t length)
{
    Names names;
    for (size_t at = 0; at < length;) {
        unsigned short size = 0;
        std::memcpy(&size, records + at + 16, sizeof size);
        ++names[std::string(records + at + 19)];
        at += size;
    }
    return names;
}

Names readInRanges(int folder, int ranges, int& error)
{
    Names names;
    error = DirectoryHashRanges::read(
        folder, ranges,
        [](void* context, const char* records, size_t length) {
            for (const auto& [name, count] : namesInRecords(records, length))
                (*static_cast<Names*>(context))[name] += count;
            return true;
        },
        &names);
    return names;
}

Names readWhole(int folder)
{
    Names names;
    FileDescriptor own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    alignas(8) static char batch[DirectoryHashRanges::batchBytes];
    for (long length; (length = ::syscall(SYS_getdents64, own.get(), batch, sizeof batch)) > 0;) {
        for (const auto& [name, count] : namesInRecords(batch, size_t(length)))
            names[name] += count;
    }
    return names;
}

// Files of `count` names in `folder`, `stem` and a number each.
void makeFiles(int folder, int count, const std::string& stem)
{
    for (int i = 0; i < count; ++i) {
        const int file
            = ::openat(folder, (stem + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << std::strerror(errno);
        ::close(file);
    }
}

bool isHashIndexed(int folder)
{
    int flags = 0;
    return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL);
}

// An ext4 volume of the tests' own, whatever the file system of their usual folder: an image made
// by mkfs.ext4 and mounted through a loop device in the program's private mount namespace.
class Ext4Volume
{
public:
    Ext4Volume()
        : m_mountPoint(m_folder.mkdir(QStringLiteral("volume")))
    {
        const QString image = m_folder.filePath(QStringLiteral("ext4.img"));
        QProcess make;
        // Inodes enough for the largest folder below; names hashed into an index, as ext4 makes them.
        make.start(QStringLiteral("mkfs.ext4"),
            {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-N"), QStringLiteral("60000"),
                QStringLiteral("-O"), QStringLiteral("dir_index"), image, QStringLiteral("96M")});
        const bool made = make.waitForFinished(60'000) && make.exitCode() == 0;
        m_error = QString::fromLocal8Bit(make.readAllStandardError());
        if (!made || !PrivateVolumeDetail::inPrivateMountNamespace)
            return;
        QProcess mount;
        mount.start(
            QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, m_mountPoint});
        m_mounted = mount.waitForFinished(60'000) && mount.exitCode() == 0;
        m_error += QString::fromLocal8Bit(mount.readAllStandardError());
    }
    ~Ext4Volume()
    {
        if (m_mounted)
            ::umount2(encodedFileName(m_mountPoint).constData(), MNT_DETACH);
    }
    Ext4Volume(const Ext4Volume&) = delete;
    Ext4Volume& operator=(const Ext4Volume&) = delete;

    bool isMounted() const { return m_mounted; }
    const QString& path() const { return m_mountPoint; }
    // What mkfs.ext4 and mount said.
    std::string error() const { return m_error.toStdString(); }

private:
    TempDir m_folder;
    QString m_mountPoint;
    QString m_error;
    bool m_mounted = false;
};

// One volume for the program's tests, each in a folder of its own there.
const Ext4Volume& ext4Volume()
{
    static const Ext4Volume volume;
    return volume;
}

FileDescriptor openFolder(const QString& path)
{
    return FileDescriptor(::open(encodedFileName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

// Whatever the number of ranges, and however few entries lie in each, every entry comes exactly once:
// a range that holds one entry or none begins its read with the first entry of the next.
TEST(DirectoryHashRanges, givesEveryEntryOnceInAnyNumberOfRanges)
{
    ASSERT_TRUE(ext4Volume().isMounted()) << ext4Volume().error();
    TempDir dir(ext4Volume().path());
    FileDescriptor folder = openFolder(dir.path());
    ASSERT_TRUE(folder.isValid());
    makeFiles(folder.get(), 3000, "an entry of a folder that is read in ranges ");
    ASSERT_TRUE(isHashIndexed(folder.get()));
    for (const int kept : {3000, 5, 1, 0}) {
        SCOPED_TRACE(kept);
        // An indexed folder stays indexed as its entries go.
        for (int i = kept; i < 3000; ++i)
            ::unlinkat(folder.get(),
                ("an entry of a folder that is read in ranges " + std::to_string(i)).c_str(), 0);
        const Names whole = readWhole(folder.get());
        ASSERT_EQ(whole.size(), size_t(kept + 2));
        for (const int ranges : {2, 3, 8}) {
            SCOPED_TRACE(ranges);
            int error = -1;
            EXPECT_EQ(readInRanges(folder.get(), ranges, error), whole);
            EXPECT_EQ(error, 0);
        }
    }
}

// A taker that says no stops the read, which says why.
TEST(DirectoryHashRanges, stopsWhenTheTakerSaysNo)
{
    ASSERT_TRUE(ext4Volume().isMounted()) << ext4Volume().error();
    TempDir dir(ext4Volume().path());
    FileDescriptor folder = openFolder(dir.path());
    makeFiles(folder.get(), 2000, "entry ");
    ASSERT_TRUE(isHashIndexed(folder.get()));
    int batches = 0;
    EXPECT_EQ(DirectoryHashRanges::read(
                  folder.get(), 4,
                  [](void* context, const char*, size_t) {
                      ++*static_cast<int*>(context);
                      return false;
                  },
                  &batches),
        ECANCELED);
    EXPECT_EQ(batches, 1);
}

// A large indexed folder read in ranges gives all of it to the program: through the launcher's
// reader, and through its own reads; one of those left early lets its threads go.
TEST(DirectoryHashRanges, aLargeFolderReadInRangesGivesEveryEntry)
{
    ASSERT_TRUE(ext4Volume().isMounted()) << ext4Volume().error();
    TempDir dir(ext4Volume().path());
    FileDescriptor folder = openFolder(dir.path());
    // Some 2.5 MB of entries: a folder read in ranges, with more than one processor.
    makeFiles(folder.get(), 40'000, std::string(40, 'n'));
    ASSERT_EQ(DirectoryHashRanges::rangesFor(folder.get(), 4), 4);
    EXPECT_EQ(DirectoryHashRanges::rangesFor(folder.get(), 1), 1);
    ASSERT_TRUE(HandedFolderRead::start(encodedFileName(dir.path()).constData()));
    DirectoryReadAhead::takeHandedRead();
    DirectoryReadAhead::start(dir.path());
    std::unique_ptr<DirectoryReadAhead> ahead = DirectoryReadAhead::take(dir.path());
    ASSERT_TRUE(ahead);
    Names names;
    for (std::vector<DirectoryEntry> batch = ahead->nextBatch(); !batch.empty(); batch = ahead->nextBatch()) {
        for (const DirectoryEntry& entry : batch)
            ++names[entry.name.toStdString()];
    }
    Names whole = readWhole(folder.get());
    whole.erase(".");
    whole.erase("..");
    EXPECT_EQ(names.size(), size_t(40'000));
    EXPECT_EQ(names, whole);

    Names own;
    for (const DirectoryEntry& entry : DirectoryEnumerator::inRanges(dir.path())->readAll())
        ++own[entry.name.toStdString()];
    EXPECT_EQ(own, whole);
    // Each read left early closes its folder once its threads see that nobody takes the rest.
    ahead.reset();
    const auto folderDescriptors = [&dir] {
        int count = 0;
        for (const QString& fd : QDir(QStringLiteral("/proc/self/fd"))
                                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096] {};
            const QByteArray link = encodedFileName(QStringLiteral("/proc/self/fd/") + fd);
            if (::readlink(link.constData(), target, sizeof target - 1) > 0
                && QByteArray(target) == encodedFileName(dir.path()))
                ++count;
        }
        return count;
    };
    const int before = folderDescriptors();
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<DirectoryEnumerator> left = DirectoryEnumerator::inRanges(dir.path());
        EXPECT_FALSE(left->nextBatch().empty());
    }
    // A bound on the wait, not a measure.
    for (int wait = 0; wait < 1000 && folderDescriptors() > before; ++wait)
        ::usleep(10'000);
    EXPECT_EQ(folderDescriptors(), before);
}
