#include "platform/DirectoryHashRanges.h"

#include "platform/DirectoryReadAhead.h"
#include "platform/FileSystem.h"
#include "platform/HandedFolderRead.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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

} // namespace

// Whatever the number of ranges, and however few entries lie in each, every entry comes exactly once:
// a range that holds one entry or none begins its read with the first entry of the next.
TEST(DirectoryHashRanges, givesEveryEntryOnceInAnyNumberOfRanges)
{
    TempDir dir;
    FileDescriptor folder(
        ::open(encodedFileName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.isValid());
    makeFiles(folder.get(), 3000, "an entry of a folder that is read in ranges ");
    if (!isHashIndexed(folder.get()))
        GTEST_SKIP() << "the tests' folder is on no hash-indexed file system (ext4): "
                     << dir.path().toStdString();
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
    TempDir dir;
    FileDescriptor folder(
        ::open(encodedFileName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    makeFiles(folder.get(), 2000, "entry ");
    if (!isHashIndexed(folder.get()))
        GTEST_SKIP() << "the tests' folder is on no hash-indexed file system (ext4)";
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
    TempDir dir;
    FileDescriptor folder(
        ::open(encodedFileName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some 2.5 MB of entries: a folder read in ranges.
    makeFiles(folder.get(), 40'000, std::string(40, 'n'));
    if (DirectoryHashRanges::rangesFor(folder.get(), 4) < 2)
        GTEST_SKIP() << "the tests' folder is on no hash-indexed file system (ext4)";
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
