#include "model/archives/SomeArchive.h"
#include "model/utilities/MyError.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

struct PathEntry
{
    QByteArray path;
    QByteArray data;
    // The target of a symbolic link entry.
    QByteArray link;
};

void writeLinkingArchive(const QString& path, int format, int filter, const QList<PathEntry>& entries)
{
    archive* writer = archive_write_new();
    archive_write_set_format(writer, format);
    archive_write_add_filter(writer, filter);
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const PathEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.constData());
        archive_entry_set_filetype(entry, item.link.isEmpty() ? AE_IFREG : AE_IFLNK);
        archive_entry_set_perm(entry, 0644);
        if (!item.link.isEmpty())
            archive_entry_set_symlink(entry, item.link.constData());
        archive_entry_set_size(entry, item.data.size());
        EXPECT_GE(archive_write_header(writer, entry), ARCHIVE_WARN) << archive_error_string(writer);
        if (!item.data.isEmpty())
            archive_write_data(writer, item.data.constData(), size_t(item.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

} // namespace

// An entry path dragged out lands at the place the drop names: a folder without an entry of its own
// comes with everything below it, a decomposed name is found by its composed form, a path the archive
// lacks writes nothing and is an error naming it, and nothing leaves the destination's folder, whatever the
// entries say.
TEST(SomeArchiveExtractByPath, theNamedEntryOrFolderAppearsAtTheDestinationAndNowhereElse)
{
    TempDir dir(TempDir::root());
    const QList<PathEntry> entries {
        {"docs/a.txt", "a", {}},
        {"docs/sub/b.txt", "b", {}},
        // Inside the archive's docs, above the destination's folder once docs is placed.
        {"docs/up", {}, "../../outside"},
        {"docs/../../escape.txt", "up", {}},
        {"other.txt", "other", {}},
        {QStringLiteral("cafe\u0301/x.txt").toUtf8(), "x", {}},
    };
    const struct
    {
        const char* name;
        int format;
        int filter;
    } cases[] = {{"a.tar.gz", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP},
        {"a.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE},
        {"a.7z", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QLatin1String(c.name));
        writeLinkingArchive(archive, c.format, c.filter, entries);
        const QUrl url = localFileURL(archive);
        const QString drop = dir.filePath(QStringLiteral("drop-") + QLatin1String(c.name));

        SomeArchive::extract(
            QStringLiteral("docs/"), url, localFileURL(drop + QStringLiteral("/Docs")), std::nullopt);
        EXPECT_EQ(folderEntries(drop), QStringList {"Docs"});
        EXPECT_EQ(folderEntries(drop + QStringLiteral("/Docs")), (QStringList {"a.txt", "sub"}));
        EXPECT_EQ(fileContents(drop + QStringLiteral("/Docs/sub/b.txt")), "b");

        SomeArchive::extract(
            QStringLiteral("docs/a.txt"), url, localFileURL(drop + QStringLiteral("/one.txt")), std::nullopt);
        EXPECT_EQ(fileContents(drop + QStringLiteral("/one.txt")), "a");

        SomeArchive::extract(
            QStringLiteral("caf\u00e9"), url, localFileURL(drop + QStringLiteral("/composed")), std::nullopt);
        EXPECT_EQ(fileContents(drop + QStringLiteral("/composed/x.txt")), "x");

        // A name the archive does not hold (nor the start of one) writes nothing, and says so.
        for (const char* absent : {"missing", "doc"}) {
            try {
                SomeArchive::extract(QLatin1String(absent), url,
                    localFileURL(drop + u'/' + QLatin1String(absent)), std::nullopt);
                ADD_FAILURE() << absent << " was extracted";
            } catch (const MyError& error) {
                EXPECT_TRUE(error.text().contains(u'“' + QLatin1String(absent) + u'”'))
                    << error.text().toStdString();
            }
        }
        EXPECT_EQ(folderEntries(drop), (QStringList {"Docs", "composed", "one.txt"}));

        for (const char* invalid : {"../docs", "docs/../..", "", "/"})
            EXPECT_THROW(SomeArchive::extract(QString::fromUtf8(invalid), url,
                             localFileURL(drop + QStringLiteral("/bad")), std::nullopt),
                MyError)
                << invalid;
        EXPECT_FALSE(QFileInfo::exists(drop + QStringLiteral("/bad")));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escape.txt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("outside"))));

    // A compressed file's one file, under the name the drop gives it.
    const QString stream = dir.filePath(QStringLiteral("notes.txt.gz"));
    writeTestGzip(stream, "notes.txt", 1'600'000'000, "notes");
    SomeArchive::extract(QStringLiteral("notes.txt"), localFileURL(stream),
        localFileURL(dir.filePath(QStringLiteral("drop-gz/Renamed.txt"))), std::nullopt);
    EXPECT_EQ(fileContents(dir.filePath(QStringLiteral("drop-gz/Renamed.txt"))), "notes");
}
