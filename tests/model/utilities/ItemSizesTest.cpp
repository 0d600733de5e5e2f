/*
 * Runs two folder walks over real temporary trees: one returns the number of items and the sum of
 * file sizes, the other the space allocated on disk. Both report unreadable places through a flag
 * passed by reference and accept a callback that stops the walk by returning true.
 */
#include "model/utilities/ItemSizes.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QUrl folderUrl(const QString& path)
{
    return QUrl::fromLocalFile(path + u'/');
}

TEST(ItemSizes, countsEveryItemBelowAndAddsTheRegularFiles)
{
    TempDir dir;
    const QString root = dir.mkdir("root");
    dir.write("root/a.txt", QByteArray(10, 'a'));
    dir.write("root/.hidden", "abc");
    dir.write("root/sub/b.txt", "12345");
    dir.write("root/sub/deeper/c", "");
    dir.symlink(root + "/a.txt", "root/link"); // counted, adds nothing

    bool errors = false;
    // Seven items: a.txt, .hidden, link, sub, b.txt, deeper and c, without the root itself. The
    // bytes are 10 + 3 + 5 + 0 = 18.
    EXPECT_EQ(totalFileSize(folderUrl(root), errors), (std::pair<qint64, quint64> {7, 18}));
    EXPECT_FALSE(errors);

    quint64 expected = 0;
    // Folders and the link are left out of the expected sum, so the walk must add nothing for
    // them.
    for (const char* name : {"a.txt", ".hidden", "sub/b.txt", "sub/deeper/c"}) {
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(root + '/' + name).constData(), &info), 0);
        expected += quint64(info.st_blocks) * 512;
    }
    EXPECT_EQ(allocatedSizeOfItems(folderUrl(root), errors), expected);
    EXPECT_FALSE(errors);

    EXPECT_EQ(totalFileSize(folderUrl(dir.mkdir("empty")), errors), (std::pair<qint64, quint64> {0, 0}));
    EXPECT_EQ(
        totalFileSize(QUrl::fromLocalFile(root + "/a.txt"), errors), (std::pair<qint64, quint64> {0, 0}));
    EXPECT_FALSE(errors);
    // A missing folder gives the same zeros as an empty one; only the flag tells them apart.
    EXPECT_EQ(totalFileSize(folderUrl(dir.filePath("missing")), errors), (std::pair<qint64, quint64> {0, 0}));
    EXPECT_TRUE(errors);
}

TEST(ItemSizes, aFolderThatCannotBeReadIsSkippedAndFlagged)
{
    TempDir dir;
    const QString root = dir.mkdir("root");
    dir.write("root/keep/x", "1234");
    dir.write("root/gone/y", "123456789");
    bool removed = false;
    // The folder goes after it was listed and before the walk opens it.
    auto check = [&] {
        // Removes the folder on the first call only, and never asks the walk to stop.
        if (!removed)
            removed = QDir(root + "/gone").removeRecursively();
        return false;
    };
    bool errors = false;
    const auto [count, bytes] = totalFileSize(folderUrl(root), errors, check);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(errors);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(count, 3); // keep, keep/x and the listed gone
}

TEST(ItemSizes, cancellingGivesZeroAndLeavesTheFlagAlone)
{
    TempDir dir;
    const QString root = dir.mkdir("root");
    for (int i = 0; i < 10; ++i)
        dir.write(QStringLiteral("root/f%1").arg(i), "data");
    // Both starting values are tried, so a cancelled walk that sets the flag and one that clears
    // it would each fail.
    for (bool flag : {false, true}) {
        int asked = 0;
        bool errors = flag;
        // The fourth call stops the walk with ten files to visit, so a partial total must be
        // thrown away.
        EXPECT_EQ(totalFileSize(folderUrl(root), errors, [&] { return ++asked > 3; }),
            (std::pair<qint64, quint64> {0, 0}));
        EXPECT_EQ(errors, flag);
        asked = 0;
        EXPECT_EQ(allocatedSizeOfItems(folderUrl(root), errors, [&] { return ++asked > 3; }), 0u);
        EXPECT_EQ(errors, flag);
    }
}

} // namespace
