#include "model/operations/ArchiveEntriesMimeData.h"
#include "model/archives/ArchiveWriting.h"
#include "model/archives/SevenZipCommand.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QFileInfo>

// Entries dragged out of the outline become files only when a drop asks for them: a folder with
// everything below it and a file, each under its own name, also out of a 7z whose names are encrypted.
TEST(ArchiveDrags, aDropAsksForFilesAndGetsTheEntriesUnderTheirNames)
{
    TempDir dir(TempDir::root());
    const std::optional<QUrl> saved = workingFolders().appWorkFolderURL();
    workingFolders().set(workingFolders().privateTrashFolderURL(),
        localFileURL(dir.mkdir(QStringLiteral("work"))), workingFolders().favoritesFolderURL());
    dir.write(QStringLiteral("Box/docs/a.txt"), "a");
    dir.write(QStringLiteral("Box/docs/deep/b.txt"), "b");
    dir.write(QStringLiteral("Box/top.txt"), "top");
    const QString box = dir.filePath(QStringLiteral("Box"));
    QList<std::pair<QString, std::optional<QString>>> archives {
        {QStringLiteral("box.zip"), std::nullopt}, {QStringLiteral("box.tar.gz"), std::nullopt}};
    if (!SevenZipCommand::programPath().isEmpty())
        archives.append({QStringLiteral("box.7z"), QStringLiteral("secret")});
    for (const auto& [name, password] : archives) {
        SCOPED_TRACE(name.toStdString());
        const QString archive = dir.filePath(name);
        writeArchive({box + QStringLiteral("/docs"), box + QStringLiteral("/top.txt")}, box, archive,
            *ArchiveFormats::fromFileName(name), password, {});
        const QUrl url = localFileURL(archive);
        SomeArchiveEntry top;
        top.path = QStringLiteral("top.txt");
        const ArchiveEntriesMimeData drag(url,
            {std::make_shared<ArchiveItem>(QStringLiteral("docs/"), url),
                std::make_shared<ArchiveItem>(url, top)},
            password);
        EXPECT_TRUE(drag.hasFormat(QStringLiteral("text/uri-list")));
        const QList<QUrl> files = drag.writtenFiles();
        ASSERT_EQ(files.size(), 2);
        EXPECT_EQ(QFileInfo(files[0].toLocalFile()).fileName(), QStringLiteral("docs"));
        EXPECT_EQ(fileContents(files[0].toLocalFile() + QStringLiteral("/deep/b.txt")), "b");
        EXPECT_EQ(fileContents(files[1].toLocalFile()), "top");
        // Asked again, the same copies.
        EXPECT_EQ(drag.writtenFiles(), files);
    }
    workingFolders().set(
        workingFolders().privateTrashFolderURL(), saved, workingFolders().favoritesFolderURL());
}

// A copy made again replaces the earlier one without following a link: neither a link the earlier
// copy held nor one in its place reaches what lies outside the folder.
TEST(ArchiveDrags, anEarlierCopyGoesWithoutFollowingItsLinks)
{
    TempDir dir(TempDir::root());
    dir.write(QStringLiteral("Box/docs/a.txt"), "a");
    dir.write(QStringLiteral("Box/top.txt"), "top");
    const QString box = dir.filePath(QStringLiteral("Box"));
    const QString archive = dir.filePath(QStringLiteral("box.zip"));
    writeArchive({box + QStringLiteral("/docs"), box + QStringLiteral("/top.txt")}, box, archive,
        ArchiveFormat::zip, std::nullopt, {});
    const QString outside = dir.filePath(QStringLiteral("Outside"));
    dir.write(QStringLiteral("Outside/keep.txt"), "keep");
    struct Case
    {
        const char* entry;
        // What the earlier copy was: a folder holding a link out, or a link out in its place.
        bool linkInside;
    };
    for (const Case& c : {Case {"docs", true}, Case {"docs", false}, Case {"top.txt", false}}) {
        SCOPED_TRACE(std::string(c.entry) + (c.linkInside ? " holding a link" : " as a link"));
        const QString copies = dir.mkdir(QStringLiteral("copies"));
        const QString name = QString::fromLatin1(c.entry);
        if (c.linkInside) {
            dir.write(QStringLiteral("copies/docs/old.txt"), "old");
            dir.symlink(outside, QStringLiteral("copies/docs/out"));
        } else {
            dir.symlink(outside, QStringLiteral("copies/") + name);
        }
        const std::optional<QString> copy
            = extractEntryCopy(localFileURL(archive), name, name, copies, std::nullopt);
        ASSERT_EQ(copy, copies + u'/' + name);
        EXPECT_EQ(fileContents(outside + QStringLiteral("/keep.txt")), "keep");
        EXPECT_FALSE(QFileInfo(*copy).isSymLink());
        if (name == u"docs")
            EXPECT_EQ(folderEntries(*copy), QStringList {"a.txt"});
        else
            EXPECT_EQ(fileContents(*copy), "top");
        FileRoutines::removeTree(copies);
    }
}
