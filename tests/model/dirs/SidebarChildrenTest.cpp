/*
 * Checks what the sidebar lists under a folder: subfolders and archives first, then symbolic links
 * that lead to further ones, without repeats or endless nesting. The tests build real files in a
 * temporary directory or in the home Trash and compare the returned entries. In an entry, url is
 * the place to show, oldUrl the item as found in the folder, and fileID the number of that item
 * itself, also when it is a link. A trailing slash on a URL marks a folder, both in what is passed
 * in and in what comes back.
 */
#include "model/dirs/SidebarChildren.h"

#include "model/utilities/PathHelpers.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The slash matters: a folder URL without it is not listed at all.
QUrl childrenFolderUrl(const QString& path)
{
    return QUrl::fromLocalFile(path + u'/');
}

// Reads the number of a link itself, not of its target. The path must not end in a slash, since
// the system would then follow the link.
quint64 ownFileNumber(const QString& path)
{
    return statAttributes(path, false).inode;
}

TEST(SidebarChildren, foldersArchivesAndResolvedLinksEachOnce)
{
    TempDir dir;
    const QString folder = dir.mkdir("folder");
    const QString other = dir.mkdir("other");
    dir.mkdir("folder/sub");
    dir.write("folder/a.zip");
    dir.write("folder/notes.txt");
    dir.write("folder/real.tar.gz");
    const QString toOther = dir.symlink(other, "folder/toOther");
    // A relative link to the folder that toOther already reaches, so only one of the two may
    // appear.
    dir.symlink("../other", "folder/toOtherAgain");
    dir.symlink("sub", "folder/toSibling");
    const QString packedTarget = dir.write("packed.tar.gz");
    // Both the link and its target have archive names and the target lies outside the folder, so
    // this one is listed, as packed.tar.gz.
    const QString packed = dir.symlink("../packed.tar.gz", "folder/packed.zip");
    dir.symlink("real.tar.gz", "folder/toSiblingArchive.zip");
    dir.symlink("notes.txt", "folder/notes.zip");
    dir.symlink("a.zip", "folder/plainLink");
    dir.symlink("missing", "folder/dangling.zip");
    dir.symlink("loop", "folder/loop");

    const std::vector<URLResolution> children = listSidebarChildren(childrenFolderUrl(folder));
    // Three entries of the folder itself (sub, a.zip, real.tar.gz) and two reached through links
    // (other, packed.tar.gz).
    ASSERT_EQ(children.size(), 5u);
    // Folders and archives in listing order first, then the links in listing order.
    QSet<QUrl> listed;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(children[i].isResolved);
        EXPECT_EQ(children[i].url, children[i].oldUrl);
        EXPECT_EQ(children[i].fileID, ownFileNumber(children[i].url.toLocalFile()));
        listed.insert(children[i].url);
    }
    EXPECT_EQ(listed,
        (QSet<QUrl> {childrenFolderUrl(folder + "/sub"), QUrl::fromLocalFile(folder + "/a.zip"),
            QUrl::fromLocalFile(folder + "/real.tar.gz")}));

    // The two links to one folder give one child; the links to siblings, the link to a text file
    // under an archive name, the dangling link and the loop give none.
    const URLResolution& link = children[3].url == childrenFolderUrl(other) ? children[3] : children[4];
    // Which link comes first depends on the directory's listing order, so the two are told apart
    // by their target.
    const URLResolution& archive = children[3].url == childrenFolderUrl(other) ? children[4] : children[3];
    EXPECT_TRUE(link.isResolved);
    // Either of the two links may be the one that was met first and kept.
    EXPECT_TRUE(link.oldUrl == childrenFolderUrl(toOther) || link.oldUrl == childrenFolderUrl(folder + "/toOtherAgain"));
    // Cuts off the trailing slash so that the number read is the link's and not the target
    // folder's.
    EXPECT_EQ(link.fileID, ownFileNumber(link.oldUrl.toLocalFile().chopped(1)));
    EXPECT_TRUE(archive.isResolved);
    EXPECT_EQ(archive.url, QUrl::fromLocalFile(packedTarget));
    EXPECT_EQ(archive.oldUrl, QUrl::fromLocalFile(packed));
    EXPECT_EQ(archive.fileID, ownFileNumber(packed));
}

TEST(SidebarChildren, aListingUpToACountGivesNothingBeyondItAndCountsNoLinks)
{
    TempDir dir;
    const QString folder = dir.mkdir("folder");
    dir.mkdir("folder/one");
    dir.mkdir("folder/two");
    dir.write("folder/a.zip");
    dir.write("folder/notes.txt");
    for (const char* name : {"x", "y", "z"})
        dir.symlink(dir.mkdir(QString::fromLatin1(name)), QStringLiteral("folder/to ") + QLatin1String(name));

    const QUrl url = childrenFolderUrl(folder);
    // Two folders and one archive make three, so a limit of 3 is just met. The three links come on
    // top and the text file is not counted, which gives six entries under both limits.
    for (const size_t count : {size_t(3), size_t(100)}) {
        const auto listed = listSidebarChildrenUpTo(url, count);
        ASSERT_TRUE(listed) << count;
        EXPECT_EQ(listed->size(), 6u) << count;
    }
    // With more entries than the limit the result is no list at all, not a shortened one.
    EXPECT_FALSE(listSidebarChildrenUpTo(url, 2));
    EXPECT_FALSE(listSidebarChildrenUpTo(url, 0));
    EXPECT_EQ(listSidebarChildrenUpTo(url, std::nullopt)->size(), 6u);
    // A missing folder is an error even with a limit, so it cannot be mistaken for one with too
    // many entries.
    EXPECT_THROW(listSidebarChildrenUpTo(childrenFolderUrl(folder + "/gone"), 2), SystemError);
}

TEST(SidebarChildren, aFolderReachedThroughALinkStillKnowsItsSiblings)
{
    TempDir dir;
    dir.mkdir("real/sub");
    dir.symlink("sub", "real/toSub");
    const QString alias = dir.symlink(dir.filePath("real"), "alias");

    const std::vector<URLResolution> children = listSidebarChildren(childrenFolderUrl(alias));
    // The link toSub leads to real/sub while the folder lists alias/sub. Both are the same folder,
    // so it must appear once, under the path it was reached by.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].url, childrenFolderUrl(alias + "/sub"));
}

// A link to the folder or to one above it would hold itself again at every level: in a folder listed
// as it is, and in the Trash, which is listed merged with the other Trash folders.
TEST(SidebarChildren, linksToTheFolderOrAboveItAreShownAsLinksNeverExpanded)
{
    TempDir dir;
    const QString folder = dir.mkdir("outer/inner");
    dir.mkdir("outer/other");
    const QString trash = Trash::homeTrashFilesPath();
    ASSERT_TRUE(QDir().mkpath(trash));
    // Lies beside the Trash's files folder, so that "../other" has a target from there too.
    ASSERT_TRUE(QDir().mkpath(Trash::homeTrashDirectory() + "/other"));
    struct Cleanup
    {
        // Removes the whole home Trash directory, also when an ASSERT ends the test early. The
        // tests therefore need a home whose Trash may be lost.
        ~Cleanup() { QDir(Trash::homeTrashDirectory()).removeRecursively(); }
    } cleanup;
    const struct
    {
        QString folder;
        // A link to a folder beside it: listed as a folder, at the target's place or at its own.
        QUrl sibling;
    } places[] = {
        {folder, childrenFolderUrl(dir.filePath("outer/other"))},
        {trash, childrenFolderUrl(trash + "/sibling")},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.folder.toStdString());
        // Four ways to reach the folder or one above it: itself, its parent, the root, and a
        // detour through the parent back by name, for example "../inner". Only the sibling leads
        // somewhere that does not contain the folder.
        const struct
        {
            const char* name;
            QString target;
            bool loops;
        } links[] = {
            {"self", ".", true},
            {"up", "..", true},
            {"top", "/", true},
            {"again", "../" + QFileInfo(place.folder).fileName(), true},
            {"sibling", "../other", false},
        };
        for (const auto& link : links) {
            const QByteArray linkPath = QFile::encodeName(place.folder + u'/' + QLatin1String(link.name));
            ASSERT_EQ(::symlink(QFile::encodeName(link.target).constData(), linkPath.constData()), 0);
        }

        const std::vector<URLResolution> children = listSidebarChildren(childrenFolderUrl(place.folder));
        // Links that loop are not merged: self and again lead to the same folder and are still two
        // entries.
        ASSERT_EQ(children.size(), std::size(links));
        for (const auto& link : links) {
            SCOPED_TRACE(link.name);
            const QString path = place.folder + u'/' + QLatin1String(link.name);
            // Compared by prefix because oldUrl may end in a slash. This works as long as no link
            // name begins with another one.
            const auto found = std::find_if(children.begin(), children.end(),
                [&](const URLResolution& child) { return child.oldUrl.path().startsWith(path); });
            ASSERT_NE(found, children.end());
            EXPECT_EQ(found->isLoop, link.loops);
            if (link.loops) {
                // The URL has no trailing slash, and such a URL lists nothing, so the entry cannot
                // be expanded.
                EXPECT_EQ(found->url, QUrl::fromLocalFile(path));
                EXPECT_FALSE(found->isResolved);
            } else {
                EXPECT_EQ(found->url, place.sibling);
            }
        }
    }
}

// A name in another encoding keeps its bytes: the folder is listed, and listed into, as any other.
TEST(SidebarChildren, namesThatAreNotUTF8AreListedByteForByte)
{
    TempDir dir;
    const QString folder = dir.mkdir("odd");
    dir.mkdir("odd/good");
    // Built as bytes and created with mkdir directly, because \xff and \xfe never occur in valid
    // UTF-8 and an ordinary text conversion would lose them.
    const QByteArray raw = encodedFileName(folder) + "/bad\xff\xfe";
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((raw + "/inner").constData(), 0755), 0);
    // A folder despite its archive name, so it is expected with a trailing slash below.
    ASSERT_EQ(::mkdir((encodedFileName(folder) + "/caf\xe9.zip").constData(), 0755), 0);

    QSet<QByteArray> listed;
    for (const URLResolution& child : listSidebarChildren(childrenFolderUrl(folder))) {
        // Turning the URL into a path and back must give the same URL, or the folder could be
        // shown but not opened.
        EXPECT_EQ(child.url, fileURL(localFilePath(child.url), true));
        listed.insert(encodedFileName(localFilePath(child.url)));
    }
    const QByteArray base = encodedFileName(folder);
    EXPECT_EQ(listed, (QSet<QByteArray> {base + "/good/", raw + "/", base + "/caf\xe9.zip/"}));

    const std::vector<URLResolution> inside = listSidebarChildren(fileURL(decodedFileName(raw), true));
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(encodedFileName(localFilePath(inside[0].url)), raw + "/inner/");
}

TEST(SidebarChildren, noFolderUrlGivesNothingAndAnUnreadableFolderThrows)
{
    TempDir dir;
    dir.mkdir("folder/sub");
    // The folder exists and has a child; only the missing slash makes the result empty.
    EXPECT_TRUE(listSidebarChildren(QUrl::fromLocalFile(dir.filePath("folder"))).empty());
    EXPECT_TRUE(listSidebarChildren(QUrl("https://example.com/folder/")).empty());
    // Two errors to keep apart: nothing at the path gives ENOENT, a plain file listed as a folder
    // gives ENOTDIR.
    for (const QString& path : {dir.filePath("missing"), dir.write("file.txt")}) {
        try {
            listSidebarChildren(childrenFolderUrl(path));
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const SystemError& error) {
            EXPECT_EQ(error.domain(), SystemError::posixDomain);
            EXPECT_EQ(error.code(), path.endsWith("missing") ? ENOENT : ENOTDIR);
        }
    }
}

// The Trash is listed with the Trash folders merged into it: a link keeps its own place there.
TEST(SidebarChildren, theTrashIsListedMergedAndLinksKeepTheirOwnPath)
{
    TempDir dir;
    const QString elsewhere = dir.mkdir("elsewhere");
    const QString files = Trash::homeTrashFilesPath();
    ASSERT_TRUE(QDir().mkpath(files + "/old folder"));
    QFile(files + "/old.zip").open(QIODevice::WriteOnly);
    QFile(files + "/old.txt").open(QIODevice::WriteOnly);
    // In an ordinary folder this link would be shown at its target. Here the entry must stay at
    // the link's own place.
    ASSERT_TRUE(QFile::link(elsewhere, files + "/old link"));
    struct Cleanup
    {
        ~Cleanup() { QDir(Trash::homeTrashDirectory()).removeRecursively(); }
    } cleanup;

    QMap<QUrl, URLResolution> byUrl;
    for (const URLResolution& child : listSidebarChildren(childrenFolderUrl(files)))
        byUrl.insert(child.url, child);
    const QList<QUrl> urls = byUrl.keys();
    EXPECT_EQ(QSet<QUrl>(urls.begin(), urls.end()),
        (QSet<QUrl> {childrenFolderUrl(files + "/old folder"), childrenFolderUrl(files + "/old link"),
            QUrl::fromLocalFile(files + "/old.zip")}));
    const URLResolution link = byUrl.value(childrenFolderUrl(files + "/old link"));
    // Although it points to a folder elsewhere, the link counts as unresolved. Its url has the
    // folder slash, while oldUrl names the link without it.
    EXPECT_FALSE(link.isResolved);
    EXPECT_EQ(link.oldUrl, QUrl::fromLocalFile(files + "/old link"));
    EXPECT_EQ(link.fileID, ownFileNumber(files + "/old link"));
    EXPECT_FALSE(byUrl.value(childrenFolderUrl(files + "/old folder")).isResolved);
}

} // namespace
