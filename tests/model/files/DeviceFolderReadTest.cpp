/*
 * Reads folders through a device client backed by a temporary folder and checks the file items
 * that come out. The tests follow an entry from the listing through its attribute request to its
 * URL and fields, then cover what happens when an entry, the whole folder or the connection fails,
 * or when the task is cancelled. The last one measures how many attribute requests overlap.
 */
#include "model/files/DeviceFolderRead.h"

#include "support/FolderAfcClient.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>

namespace {

const QString udid = QStringLiteral("00008030-abcdef");

// Sorting makes the comparison independent of the order in which the entries were listed or their
// attributes arrived.
QStringList namesOf(const QList<FileItemPtr>& items)
{
    QStringList names;
    for (const FileItemPtr& item : items)
        names << item->fullFileName;
    names.sort();
    return names;
}

// Gives null when no item has the name, which callers must check before using the result.
FileItemPtr itemNamed(const QList<FileItemPtr>& items, const QString& name)
{
    const auto found = std::find_if(
        items.begin(), items.end(), [&](const FileItemPtr& item) { return item->fullFileName == name; });
    return found == items.end() ? nullptr : *found;
}

} // namespace

TEST(DeviceFolderRead, everyEntryBecomesARecordWithItsDeviceURLAndAttributes)
{
    TempDir temp;
    temp.write("DCIM/IMG 1.JPG", "12345");
    // Besides its non-ASCII letter, this name has "#" and "?", which would begin a fragment or a
    // query if they entered the URL unescaped. They become %23 and %3F, and fileName() must give
    // the original name back.
    temp.write("DCIM/Ünïcode #1?.txt", "ab");
    temp.write("DCIM/.hidden", "xyz");
    temp.mkdir("DCIM/100APPLE");
    temp.write("Top.txt");
    FolderAfcClient afc(temp.path());

    struct Case
    {
        QString folder;
        QString name;
        QString encodedURL;
        bool isDirectory;
        // A directory is expected to report -1, which keeps it apart from an empty file such as
        // Top.txt with size 0.
        qint64 size;
    };
    const Case cases[] = {
        {"/DCIM", "IMG 1.JPG", "idevice://00008030-abcdef/DCIM/IMG%201.JPG", false, 5},
        {"/DCIM", "Ünïcode #1?.txt", "idevice://00008030-abcdef/DCIM/%C3%9Cn%C3%AFcode%20%231%3F.txt", false,
            2},
        {"/DCIM", ".hidden", "idevice://00008030-abcdef/DCIM/.hidden", false, 3},
        {"/DCIM", "100APPLE", "idevice://00008030-abcdef/DCIM/100APPLE", true, -1},
        {"/", "Top.txt", "idevice://00008030-abcdef/Top.txt", false, 0},
        {"/", "DCIM", "idevice://00008030-abcdef/DCIM", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const DeviceFolderRead read
            = readDeviceFolder(afc, udid, c.folder, {}, FileItemSettings {}, TaskHandle());
        ASSERT_FALSE(read.error);
        const FileItemPtr item = itemNamed(read.items, c.name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->url.toString(QUrl::FullyEncoded), c.encodedURL);
        EXPECT_EQ(item->url.fileName(), c.name);
        EXPECT_TRUE(item->isOnIDevice);
        EXPECT_EQ(item->isDirectory, c.isDirectory);
        EXPECT_EQ(item->fileSize(), c.size);
        EXPECT_EQ(item->isHidden, c.name.startsWith(u'.'));
        ASSERT_TRUE(item->contentModificationDate);
        // The files were written moments ago, so a ten-minute margin tolerates a slow run but
        // still catches a time shifted by a whole hour or read in the wrong unit.
        EXPECT_LT(qAbs(item->contentModificationDate->secsTo(QDateTime::currentDateTimeUtc())), 600);
    }
    EXPECT_EQ(namesOf(readDeviceFolder(afc, udid, "/", {}, FileItemSettings {}, TaskHandle()).items),
        (QStringList {"DCIM", "Top.txt"}));
}

TEST(DeviceFolderRead, entriesThatCannotBeReadOrNamedAreLeftOutAndAFolderThatCannotBeListedFails)
{
    TempDir temp;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.write(QStringLiteral("Docs/") + QLatin1String(name));
    auto afc = std::make_shared<FolderAfcClient>(temp.path());
    // One unreadable entry is dropped without failing the folder: the read below gives a.txt and
    // c.txt and sets no error.
    afc->failPath("/Docs/b.txt");

    // A device that names entries as it likes: "." and ".." are never listed as items, nor names that
    // would reach outside the folder.
    class OddNames : public FolderAfcClient
    {
    public:
        using FolderAfcClient::FolderAfcClient;
        QStringList contentsOfDirectory(const QString& path) override
        {
            // The real entries come first, followed by a name that climbs out of the folder, one
            // with a separator, one holding a NUL character and an empty one.
            return FolderAfcClient::contentsOfDirectory(path)
                + QStringList {"../Docs", "x/y", QString(QChar(0)), ""};
        }
    } odd(temp.path());

    DeviceFolderRead read = readDeviceFolder(*afc, udid, "/Docs", {}, FileItemSettings {}, TaskHandle());
    EXPECT_FALSE(read.error);
    EXPECT_EQ(namesOf(read.items), (QStringList {"a.txt", "c.txt"}));

    read = readDeviceFolder(odd, udid, "/Docs", {}, FileItemSettings {}, TaskHandle());
    EXPECT_EQ(namesOf(read.items), (QStringList {"a.txt", "b.txt", "c.txt"}));
    // Three requests for three real files show that the four odd names were rejected before their
    // attributes were asked for.
    EXPECT_EQ(odd.attributeReads(), 3);

    for (const QString& folder : {QStringLiteral("/Missing"), QStringLiteral("/Docs")}) {
        // The first pass fails because the folder does not exist, the second because the
        // connection is lost on a folder that does exist.
        afc->disconnected = folder == u"/Docs";
        read = readDeviceFolder(*afc, udid, folder, {}, FileItemSettings {}, TaskHandle());
        ASSERT_TRUE(read.error) << folder.toStdString();
        EXPECT_TRUE(read.items.isEmpty());
        EXPECT_THROW(std::rethrow_exception(read.error), AfcError);
    }

    TaskHandle cancelled;
    cancelled.cancel();
    // The connection is restored so that the cancelled task is the one reason left for an empty
    // result.
    afc->disconnected = false;
    read = readDeviceFolder(*afc, udid, "/Docs", {}, FileItemSettings {}, cancelled);
    EXPECT_TRUE(read.cancelled);
    EXPECT_TRUE(read.items.isEmpty());
}

TEST(DeviceFolderRead, attributesAreAskedForInParallelButNeverMoreThanTheBoundAtOnce)
{
    TempDir temp;
    for (int i = 0; i < 24; ++i)
        temp.write(QStringLiteral("Many/file%1").arg(i));
    FolderAfcClient afc(temp.path());
    // Holding the requests back until the bound is reached makes the overlap certain instead of a
    // matter of timing.
    afc.holdAttributeReadsUntil(deviceAttributeReaders);
    const DeviceFolderRead read = readDeviceFolder(afc, udid, "/Many", {}, FileItemSettings {}, TaskHandle());
    EXPECT_EQ(read.items.size(), 24);
    // Equality checks both sides: a lower number would mean the readers are not all used, a higher
    // one that the bound is broken.
    EXPECT_EQ(afc.mostAttributeReadsInFlight(), deviceAttributeReaders);
}
