#include "model/files/CopyNames.h"

#include "model/devices/IDeviceManager.h"
#include "platform/SystemError.h"
#include "support/FolderAfcClient.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>

TEST(CopyNames, nextNameOfEachSeries)
{
    struct Case
    {
        QString name;
        QString copy;
        QString hyphen;
    };
    const Case cases[] = {
        {"Report", "Report copy", "Report-1"},
        {"Report copy", "Report copy 2", "Report copy-1"},
        {"Report copy 2", "Report copy 3", "Report copy 2-1"},
        {"Report copy 9", "Report copy 10", "Report copy 9-1"},
        {"Report copy7", "Report copy7 2", "Report copy7-1"},
        {"Report copy ", "Report copy  2", "Report copy -1"},
        {"Report-3", "Report-3 copy", "Report-4"},
        {"photo-2019", "photo-2019 copy", "photo-2020"},
        {"copy", "copy copy", "copy-1"},
        {"a-07", "a-07 copy", "a-8"},
        {"Report Copy", "Report Copy copy", "Report Copy-1"},
        {"Report\tcopy", "Report\tcopy 2", "Report\tcopy-1"},
        {"Report\u00a0copy 4", "Report copy 5", "Report\u00a0copy 4-1"},
        {"Report copy12", "Report copy 13", "Report copy12-1"},
        {"", " copy", "-1"},
        // Past 64 bits the series still continues.
        {"n-9223372036854775807", "n-9223372036854775807 copy", "n-9223372036854775808"},
        {"x copy 99999999999999999999", "x copy 100000000000000000000", "x copy 99999999999999999999-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(copyNameWithNumber(true, c.name), c.copy) << c.name.toStdString();
        EXPECT_EQ(copyNameWithNumber(false, c.name), c.hyphen) << c.name.toStdString();
    }
}

TEST(CopyNames, uniqueDestinationSkipsTakenNamesAndKeepsTheExtension)
{
    TempDir dir;
    const QUrl free = QUrl::fromLocalFile(dir.filePath(QStringLiteral("new.txt")));
    EXPECT_EQ(uniqueDestinationURL(true, free), free);

    dir.write(QStringLiteral("a.txt"));
    dir.write(QStringLiteral("a copy.txt"));
    EXPECT_EQ(uniqueDestinationURL(true, QUrl::fromLocalFile(dir.filePath("a.txt"))).toLocalFile(),
        dir.filePath("a copy 2.txt"));

    dir.mkdir(QStringLiteral("Folder"));
    EXPECT_EQ(uniqueDestinationURL(false, QUrl::fromLocalFile(dir.filePath("Folder"))).toLocalFile(),
        dir.filePath("Folder-1"));

    // The series continues from the suffix the given name already has.
    dir.write(QStringLiteral("b copy 4"));
    EXPECT_EQ(uniqueDestinationURL(true, QUrl::fromLocalFile(dir.filePath("b copy 4"))).toLocalFile(),
        dir.filePath("b copy 5"));

    // A hidden name's leading dot is not an extension.
    dir.write(QStringLiteral(".profile"));
    EXPECT_EQ(uniqueDestinationURL(true, QUrl::fromLocalFile(dir.filePath(".profile"))).toLocalFile(),
        dir.filePath(".profile copy"));
}

TEST(CopyNames, aDanglingSymbolicLinkTakesItsName)
{
    TempDir dir;
    dir.symlink(QStringLiteral("/nonexistent/target"), QStringLiteral("link"));
    EXPECT_EQ(uniqueDestinationURL(true, QUrl::fromLocalFile(dir.filePath("link"))).toLocalFile(),
        dir.filePath("link copy"));
}

TEST(CopyNames, thousandsOfExistingCopiesAreSkippedAndTheSearchIsBounded)
{
    TempDir dir;
    dir.write(QStringLiteral("r"));
    dir.write(QStringLiteral("r copy"));
    for (int i = 2; i <= 1500; ++i)
        dir.write(QStringLiteral("r copy %1").arg(i));
    EXPECT_EQ(uniqueDestinationURL(true, QUrl::fromLocalFile(dir.filePath("r"))).toLocalFile(),
        dir.filePath("r copy 1501"));

    // Ten thousand taken names end the search with an error instead of running on.
    TempDir full;
    full.write(QStringLiteral("h"));
    for (int i = 1; i <= 10000; ++i)
        full.write(QStringLiteral("h-%1").arg(i));
    try {
        uniqueDestinationURL(false, QUrl::fromLocalFile(full.filePath("h")));
        FAIL() << "expected an error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), SystemError::FileWriteFileExists);
    }
}

// Copies made one after another resume after the last taken name of their series while it is still
// taken, instead of walking the whole series again; once it is gone the walk starts over.
TEST(CopyNames, copiesMadeOneAfterAnotherResumeWhereTheSeriesWasLeft)
{
    TempDir dir;
    const QUrl original = QUrl::fromLocalFile(dir.write(QStringLiteral("n.txt")));
    QStringList made;
    for (int i = 0; i < 5; ++i) {
        const QString path = uniqueDestinationURL(true, original).toLocalFile();
        dir.write(QFileInfo(path).fileName());
        made.append(QFileInfo(path).fileName());
    }
    EXPECT_EQ(
        made, (QStringList {"n copy.txt", "n copy 2.txt", "n copy 3.txt", "n copy 4.txt", "n copy 5.txt"}));

    QFile::remove(dir.filePath(QStringLiteral("n copy 2.txt")));
    EXPECT_EQ(uniqueDestinationURL(true, original).toLocalFile(), dir.filePath("n copy 6.txt"));
    QFile::remove(dir.filePath(QStringLiteral("n copy 4.txt")));
    QFile::remove(dir.filePath(QStringLiteral("n copy 5.txt")));
    EXPECT_EQ(uniqueDestinationURL(true, original).toLocalFile(), dir.filePath("n copy 2.txt"));
}

TEST(CopyNames, uniqueDestinationOnADevice)
{
    TempDir temp;
    auto afc = std::make_shared<FolderAfcClient>(temp.path());
    temp.write("DCIM/IMG_1.JPG");
    temp.write("DCIM/IMG_1 copy.JPG");
    auto device = std::make_shared<ConnectedIDevice>();
    device->udid = QStringLiteral("00008030-ABCDEF");
    device->afc = afc;
    IDeviceManager::shared().deviceConnected(device);

    const QUrl taken(QStringLiteral("idevice://00008030-abcdef/DCIM/IMG_1.JPG"));
    EXPECT_EQ(uniqueDestinationURL(true, taken).path(), QStringLiteral("/DCIM/IMG_1 copy 2.JPG"));
    EXPECT_EQ(uniqueDestinationURL(true, taken).host(), taken.host());

    // Only a missing item means a free name; any other failure fails the request.
    afc->disconnected = true;
    EXPECT_THROW(uniqueDestinationURL(true, taken), AfcError);

    // A device that is gone answers with the candidate as it stands.
    IDeviceManager::shared().deviceDisconnected(device->udid);
    EXPECT_EQ(uniqueDestinationURL(true, taken), taken);
}
