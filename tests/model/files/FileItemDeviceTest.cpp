/*
 * Checks records built by FileItem::fromDeviceAttributes from a map of text attributes and an
 * idevice URL, so neither a device nor a real file is needed. make() combines the two with the
 * extension settings, and the tests read back kind, size, dates, shown names and the flags drawn
 * from them. The last test takes its settings from the current ones and works with the shared
 * pointer to the key window's states.
 */
#include "model/files/FileItem.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using Attributes = QMap<QString, QString>;

// The path is parsed as part of a URL, so percent escapes in it are decoded: a%3Ab.txt arrives as
// a:b.txt.
QUrl deviceUrl(const QString& path)
{
    return QUrl(QStringLiteral("idevice://00008030-001A/") + path);
}

FileItemPtr make(const Attributes& attributes, const QString& path, ShowExtension show = ShowExtension::Show,
    bool showFolderExtension = false)
{
    return FileItem::fromDeviceAttributes(
        attributes, deviceUrl(path), {}, FileItemSettings {show, showFolderExtension, 0.0});
}

TEST(FileItemDevice, kindAndSizeFollowTheFileTypeAttribute)
{
    struct Row
    {
        Attributes attributes;
        bool isDirectory;
        bool isSymlink;
        qint64 size;
    };
    // Without st_ifmt an item counts as a plain file. A folder's st_size is ignored, so 64 becomes
    // -1, while a link keeps its own 12. Text that is not wholly a number gives -1, not 12 for
    // "12kB" or 0 for an empty string.
    const Row rows[] = {
        {{}, false, false, -1},
        {{{"st_size", "1024"}}, false, false, 1024},
        {{{"st_ifmt", "S_IFREG"}, {"st_size", "1024"}}, false, false, 1024},
        {{{"st_ifmt", "S_IFDIR"}, {"st_size", "64"}}, true, false, -1},
        {{{"st_ifmt", "S_IFLNK"}, {"st_size", "12"}}, false, true, 12},
        {{{"st_ifmt", "S_IFREG"}, {"st_size", "12kB"}}, false, false, -1},
        {{{"st_ifmt", "S_IFREG"}, {"st_size", ""}}, false, false, -1},
    };
    for (const Row& row : rows) {
        const FileItemPtr item = make(row.attributes, QStringLiteral("DCIM/photo.jpg"));
        SCOPED_TRACE(row.attributes.value("st_size").toStdString());
        EXPECT_TRUE(item->isOnIDevice);
        EXPECT_EQ(item->isDirectory, row.isDirectory);
        EXPECT_EQ(item->isSymlink, row.isSymlink);
        EXPECT_EQ(item->fileSize(), row.size);
        EXPECT_FALSE(item->cloudState.has_value());
        EXPECT_FALSE(item->mayHaveExtendedAttributes);
        EXPECT_FALSE(item->fileID.has_value());
    }
}

TEST(FileItemDevice, datesAreNanosecondsSince1970)
{
    // 1700000000000000000 ns are 1700000000 s, which is 22:13:20 UTC on 14 November 2023. 1500 ns
    // are less than a millisecond and come out as 0, which is still a date and not a missing one.
    const FileItemPtr item
        = make({{"st_mtime", "1700000000000000000"}, {"st_birthtime", "1500"}, {"st_ifmt", "S_IFREG"}},
            QStringLiteral("a.txt"));
    ASSERT_TRUE(item->contentModificationDate);
    EXPECT_EQ(*item->contentModificationDate, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    ASSERT_TRUE(item->creationDate);
    EXPECT_EQ(item->creationDate->toMSecsSinceEpoch(), 0);

    // Text that is no number and an attribute that is absent both leave the date unset, instead of
    // giving 1970.
    const FileItemPtr bad = make({{"st_mtime", "yesterday"}}, QStringLiteral("a.txt"));
    EXPECT_FALSE(bad->contentModificationDate);
    EXPECT_FALSE(bad->creationDate);
}

TEST(FileItemDevice, namesTypesAndHiddenItems)
{
    // Hiding extensions shortens a folder's shown name too, unless the folder setting keeps it.
    // fullFileName stays whole either way.
    const FileItemPtr folder
        = make({{"st_ifmt", "S_IFDIR"}}, QStringLiteral("Photos.backup"), ShowExtension::Hide);
    EXPECT_EQ(folder->fullFileName, QStringLiteral("Photos.backup"));
    EXPECT_EQ(folder->fileName, QStringLiteral("Photos"));
    EXPECT_FALSE(folder->fileType.isEmpty());
    EXPECT_TRUE(folder->fileType.text()[0].isUpper());
    EXPECT_EQ(
        make({{"st_ifmt", "S_IFDIR"}}, QStringLiteral("Photos.backup"), ShowExtension::Hide, true)->fileName,
        QStringLiteral("Photos.backup"));
    // A trailing slash on a folder's path must not leave the name empty.
    EXPECT_EQ(make({{"st_ifmt", "S_IFDIR"}}, QStringLiteral("Photos.backup/"), ShowExtension::Show)->fileName,
        QStringLiteral("Photos.backup"));

    const FileItemPtr image
        = make({{"st_ifmt", "S_IFREG"}}, QStringLiteral("DCIM/IMG_0001.JPG"), ShowExtension::Hide);
    EXPECT_EQ(image->fileName, QStringLiteral("IMG_0001"));
    EXPECT_TRUE(image->isImage);
    EXPECT_TRUE(image->isEditableImage);
    EXPECT_EQ(image->contentType, UniformType::jpeg());

    // An unknown extension's type is dynamic: the name keeps it.
    EXPECT_EQ(
        make({}, QStringLiteral("data.zzqx"), ShowExtension::Hide)->fileName, QStringLiteral("data.zzqx"));
    EXPECT_TRUE(make({}, QStringLiteral("notes.txt"))->isText());

    // The kind text tells of the link, but the type flags still follow the extension in its name.
    const FileItemPtr link = make({{"st_ifmt", "S_IFLNK"}}, QStringLiteral("clip.mov"));
    EXPECT_EQ(link->fileType, QStringLiteral("Symbolic link"));
    EXPECT_TRUE(link->isVideo);

    // The leading dot starts no extension, so the name stays whole under Hide and gives no type.
    const FileItemPtr hidden = make({}, QStringLiteral(".DS_Store"), ShowExtension::Hide);
    EXPECT_TRUE(hidden->isHidden);
    EXPECT_EQ(hidden->fileName, QStringLiteral(".DS_Store"));
    EXPECT_FALSE(hidden->contentType);

    const FileItemPtr archive = make({}, QStringLiteral("backup.zip"));
    EXPECT_TRUE(archive->isArchive);
    EXPECT_FALSE(archive->isReadOnlyArchive);

    // Names are taken as they are, not cleaned.
    EXPECT_EQ(make({}, QStringLiteral("a%3Ab.txt"))->fullFileName, QStringLiteral("a:b.txt"));
}

} // namespace

// The list view measures names in the font it draws them with, as it lays out its columns: making an
// item measures nothing, whichever view the active window shows, and a name is measured when asked.
TEST(FileItemDevice, nameIsMeasuredOnlyWhenAsked)
{
    States window;
    // The shared pointer refers to a local object, so it has to be cleared before the test
    // returns.
    keyWindowStates() = &window;
    for (const FileViewType view : {FileViewType::List, FileViewType::Table, FileViewType::Icons}) {
        window.applied.view = view;
        const FileItemPtr item = FileItem::fromDeviceAttributes(
            {{"st_ifmt", "S_IFREG"}}, deviceUrl("DCIM/a.jpg"), {}, FileItemSettings::current());
        // textWidth() fills intrinsicWidth as it measures, so an empty value here shows that
        // nothing has measured the name yet. Each round makes a new record, so no width carries
        // over from the view before.
        EXPECT_FALSE(item->intrinsicWidth.has_value());
        EXPECT_GT(item->textWidth(false), 0.0);
        EXPECT_TRUE(item->intrinsicWidth.has_value());
    }
    keyWindowStates() = nullptr;
}
