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

// Names made from the longest names still fit the folder's limit in bytes: the stem gives way, whole
// characters at a time, never the extension or the series number.
TEST(CopyNames, namesOfASeriesFitTheLimitInBytes)
{
    const QString a244 = QString(244, u'a');
    const QString e = QStringLiteral("\u00e9"); // 2 bytes
    const QString accented = QStringLiteral("e\u0301"); // one character of 3 bytes
    struct Case
    {
        const char* what;
        bool copyStyle;
        QString stem;
        QString extension;
        QString next;
    };
    const Case cases[] = {
        {"short name untouched", true, "Report", ".txt", "Report copy"},
        {"ascii with extension", true, QString(251, u'a'), ".txt", QString(246, u'a') + " copy"},
        {"ascii without extension", true, QString(255, u'a'), "", QString(250, u'a') + " copy"},
        {"number 9 to 10", true, a244 + " copy 9", ".txt", QString(243, u'a') + " copy 10"},
        {"number 2 to 3", true, a244 + " copy 2", ".txt", a244 + " copy 3"},
        {"hyphen 9 to 10", false, QString(253, u'a') + "-9", "", QString(252, u'a') + "-10"},
        {"two-byte letters", true, e.repeated(127) + "x", "", e.repeated(125) + " copy"},
        {"letters of two and one byte", true, e.repeated(85) + QString(81, u'b') + "", ".txt",
            e.repeated(85) + QString(76, u'b') + " copy"},
        {"combining accents stay with their letter", true, accented.repeated(85), "",
            accented.repeated(83) + " copy"},
        {"cut before a space", true, QString(245, u'a') + " bcd", ".txt", QString(245, u'a') + " copy"},
        {"an extension too long to leave room", true, "a", "." + QString(253, u'x'), "a copy"},
        {"an inner extension stays", false, QString(246, u'a') + ".tar-9", ".gz", QString(245, u'a') + ".tar-10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString next = copyNameWithNumber(c.copyStyle, c.stem, c.extension, 255);
        EXPECT_EQ(next.toStdString(), c.next.toStdString());
        if (c.stem.size() > 1 && (c.stem + c.extension).toUtf8().size() <= 255 && c.extension.size() < 200)
            EXPECT_LE((next + c.extension).toUtf8().size(), 255);
        // Never inside a UTF-8 sequence.
        EXPECT_EQ(QString::fromUtf8(next.toUtf8()), next);
    }
}

// A copy of a file whose name has 255 bytes gets a free name that the file system takes.
TEST(CopyNames, theCopyOfTheLongestNameIsOneTheFolderTakes)
{
    TempDir dir;
    const QString name = QStringLiteral("\u00e9").repeated(100) + QString(51, u'n') + QStringLiteral(".txt");
    ASSERT_EQ(name.toUtf8().size(), 255);
    const QUrl original = QUrl::fromLocalFile(dir.write(name));
    for (int i = 0; i < 11; ++i) {
        const QString made = QFileInfo(uniqueDestinationURL(true, original).toLocalFile()).fileName();
        SCOPED_TRACE(made.toStdString());
        EXPECT_LE(made.toUtf8().size(), 255);
        EXPECT_TRUE(made.endsWith(i == 0 ? QStringLiteral(" copy.txt") : QStringLiteral(" copy %1.txt").arg(i + 1)));
        EXPECT_TRUE(made.startsWith(QStringLiteral("\u00e9").repeated(100)));
        ASSERT_FALSE(dir.write(made).isEmpty());
        ASSERT_TRUE(QFileInfo::exists(dir.filePath(made)));
    }
    // A name made longer than the folder takes, as the archive of that file, is shortened too.
    const QUrl archive = uniqueDestinationURL(false, QUrl::fromLocalFile(dir.filePath(name + ".zip")));
    const QString expected = QStringLiteral("\u00e9").repeated(100) + QString(47, u'n') + QStringLiteral(".txt.zip");
    EXPECT_EQ(QFileInfo(archive.toLocalFile()).fileName().toStdString(), expected.toStdString());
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
