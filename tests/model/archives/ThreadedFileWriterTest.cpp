#include "model/archives/ThreadedFileWriter.h"
#include "model/archives/ArchiveExtraction.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Blocks land at their offsets, joined or not, across the writer's buffers; a gap between them stays
// a hole of zeros.
TEST(ThreadedFileWriter, writesEveryBlockAtItsOffsetAndLeavesGapsEmpty)
{
    TempDir temp;
    const QString path = temp.write(QStringLiteral("written"));
    const FileDescriptor file(::open(encodedFileName(path).constData(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(file.isValid());
    const QByteArray large = incompressibleBytes(2'500'000, 3);
    {
        ThreadedFileWriter writer(file.get());
        EXPECT_TRUE(writer.write("abc", 3, 0));
        EXPECT_TRUE(writer.write("def", 3, 3));
        EXPECT_TRUE(writer.write(large.constData(), size_t(large.size()), 10));
        EXPECT_TRUE(writer.write("z", 1, 5'000'000));
        EXPECT_TRUE(writer.finish());
    }
    const QByteArray written = fileContents(path);
    ASSERT_EQ(written.size(), 5'000'001);
    EXPECT_EQ(written.left(6), "abcdef");
    EXPECT_EQ(written.mid(6, 4), QByteArray(4, '\0'));
    EXPECT_EQ(written.mid(10, large.size()), large);
    EXPECT_EQ(written.mid(10 + large.size(), 5'000'000 - 10 - large.size()),
        QByteArray(5'000'000 - 10 - large.size(), '\0'));
    EXPECT_EQ(written.right(1), "z");
}

// A write the kernel refuses is told by the finish, with its error, and by every write after it.
TEST(ThreadedFileWriter, aRefusedWriteIsToldWithItsError)
{
    TempDir temp;
    const QString path = temp.write(QStringLiteral("read only"));
    const FileDescriptor file(::open(encodedFileName(path).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.isValid());
    ThreadedFileWriter writer(file.get());
    writer.write("abc", 3, 0);
    errno = 0;
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(writer.write("d", 1, 3));
    EXPECT_EQ(errno, EBADF);
}

// An entry large enough to be written on a thread of its own comes out whole, from a tar (read by
// libarchive alone) and from a 7z, beside a small one written in place.
TEST(ArchiveExtraction, aLargeEntryComesOutWhole)
{
    TempDir temp;
    const QByteArray large = incompressibleBytes(qsizetype(ThreadedFileWriter::threadedBytes) + 123'457, 5);
    for (const auto& [name, format] :
        {std::pair {"large.tar", ARCHIVE_FORMAT_TAR_USTAR}, std::pair {"large.7z", ARCHIVE_FORMAT_7ZIP}}) {
        SCOPED_TRACE(name);
        const QString path = temp.filePath(QLatin1String(name));
        writeTestArchive(path, format, ARCHIVE_FILTER_NONE, {{"large.bin", large}, {"small.txt", "small"}});
        const QString out = temp.mkdir(QLatin1String(name) + QStringLiteral(".out"));
        ExtractionHooks hooks;
        hooks.privateFolder = true;
        const ExtractionResult result = extractArchiveInto(path, out, std::nullopt, std::nullopt, hooks);
        EXPECT_EQ(result.writtenItems, 2u);
        EXPECT_TRUE(fileContents(out + QStringLiteral("/large.bin")) == large);
        EXPECT_EQ(fileContents(out + QStringLiteral("/small.txt")), "small");
    }
}
