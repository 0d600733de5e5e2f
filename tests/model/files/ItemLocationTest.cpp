#include "model/files/ItemLocation.h"

#include "platform/FileSystem.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// A location kept as a folder and a name stands for exactly the URL of its path: the same URL, text
// and answers, equal to and hashed as the location made from that URL.
TEST(ItemLocation, aFolderAndANameStandForThePathsURL)
{
    const QString folder = QStringLiteral("/srv/share/");
    for (const QString& name : {QStringLiteral("plain.txt"), QStringLiteral("with space #1 %20?.txt"),
             QStringLiteral("Übersicht – 日本.pdf"), decodedFileName("bad\xff\xfe.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const QUrl url = localFileURL(folder + name);
        const ItemLocation kept = ItemLocation::ofLocalFile(folder, name);
        EXPECT_TRUE(kept.isLocalPath());
        EXPECT_EQ(kept.toUrl(), url);
        EXPECT_EQ(kept.toString(QUrl::FullyEncoded), url.toString(QUrl::FullyEncoded));
        EXPECT_EQ(kept.localPath(), folder + name);
        EXPECT_EQ(kept.fileName(), url.fileName());
        EXPECT_EQ(kept.path(), url.path());
        EXPECT_EQ(kept.scheme(), url.scheme());
        EXPECT_TRUE(kept.isLocalFile());

        const ItemLocation fromURL(url);
        EXPECT_TRUE(fromURL.isLocalPath());
        EXPECT_EQ(fromURL, kept);
        EXPECT_EQ(qHash(fromURL), qHash(kept));
        EXPECT_EQ(fromURL.localPath(), folder + name);
        EXPECT_TRUE(kept == url);
    }
    EXPECT_FALSE(ItemLocation::ofLocalFile(folder, QStringLiteral("a"))
        == ItemLocation::ofLocalFile(folder, QStringLiteral("b")));
}

// URLs a path does not give back stay URLs, whole: other schemes, a host, a query, the root, a
// trailing slash. None equals a location kept as a path.
TEST(ItemLocation, otherURLsAreKeptAsTheyAre)
{
    for (const QUrl& url : {QUrl(QStringLiteral("idevice://0123abcd/DCIM/IMG_0001.JPG")),
             QUrl(QStringLiteral("file://server/share/file.txt")),
             QUrl(QStringLiteral("file:///srv/file.txt?x=1")), QUrl::fromLocalFile(QStringLiteral("/")),
             QUrl::fromLocalFile(QStringLiteral("/srv/folder/")),
             QUrl(QStringLiteral("smb://host/share/a.txt")), QUrl()}) {
        SCOPED_TRACE(url.toString().toStdString());
        const ItemLocation location(url);
        EXPECT_FALSE(location.isLocalPath());
        EXPECT_EQ(location.toUrl(), url);
        EXPECT_EQ(location.toString(QUrl::FullyEncoded), url.toString(QUrl::FullyEncoded));
        EXPECT_EQ(location.fileName(), url.fileName());
        EXPECT_EQ(location.isEmpty(), url.isEmpty());
        EXPECT_EQ(location.localPath(), localFilePath(url));
        EXPECT_TRUE(location == url);
        EXPECT_FALSE(
            location == ItemLocation::ofLocalFile(QStringLiteral("/srv/"), QStringLiteral("file.txt")));
    }
}

} // namespace
