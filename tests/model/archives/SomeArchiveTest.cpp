#include "model/archives/SomeArchive.h"
#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveHeaders.h"
#include "model/archives/ArchiveWorkingCopy.h"
#include "model/archives/LibzipArchive.h"
#include "model/archives/SevenZipCommand.h"
#include "model/prefs/ErrorReporting.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

QString entrySummary(const SomeArchiveEntry& entry)
{
    const char* types[] = {"file", "directory", "app", "package", "symlink"};
    return entry.path + u' ' + QLatin1String(types[int(entry.type)]) + u' '
        + QString::number(entry.uncompressedSize);
}

QStringList summaries(const QList<SomeArchiveEntry>& entries)
{
    QStringList result;
    for (const SomeArchiveEntry& entry : entries)
        result << entrySummary(entry);
    return result;
}

// Every back end lists its entries in archive order with their kinds and sizes, and reports encrypted
// entries through the test of its own: libzip's for a zip, the listing's for the others.
TEST(SomeArchive, listsEntriesOfEveryBackEndAndNoticesEncryptedOnes)
{
    TempDir temp;
    const QList<TestArchiveEntry> plain {
        {"docs/", {}, true}, {"docs/readme.txt", "hello"}, {"./top.bin", "12345678"}};
    struct Case
    {
        QString name;
        std::function<void(const QString&)> write;
        QStringList expected;
        bool zipEncrypted;
        bool listedEncrypted;
    };
    const QStringList plainListing {"docs/ directory 0", "docs/readme.txt file 5", "top.bin file 8"};
    const QList<Case> cases {
        {"plain.zip",
            [&](const QString& p) {
                writeTestZip(p, {{"docs/", {}, true}, {"docs/readme.txt", "hello"}, {"top.bin", "12345678"}});
            },
            plainListing, false, false},
        {"locked.zip",
            [&](const QString& p) {
                writeTestZip(p, {{"open.txt", "abc"}, {"secret.txt", "hidden words", false, true}});
            },
            {"open.txt file 3", "secret.txt file 12"}, true, false},
        {"plain.tar.gz",
            [&](const QString& p) {
                writeTestArchive(p, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, plain);
            },
            plainListing, false, false},
        // The 7z writer stores the entries without data after the others.
        {"plain.7z",
            [&](const QString& p) { writeTestArchive(p, ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, plain); },
            {"docs/readme.txt file 5", "top.bin file 8", "docs/ directory 0"}, false, false},
        {"notes.txt.gz",
            [&](const QString& p) {
                writeTestArchive(p, ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_GZIP, {{"data", "twelve bytes"}});
            },
            {"notes.txt file 12"}, false, false},
        // libarchive finds the format by content: a zip with traditional encryption stands here for any
        // format it reads with encrypted entries.
        {"locked.tar",
            [&](const QString& p) {
                writeTestArchive(p, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"a.txt", "abc"}},
                    "zip:encryption=zipcrypt", "pw");
            },
            {"a.txt file 3"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = temp.filePath(c.name);
        c.write(path);
        SomeArchive archive(
            localFileURL(path), SomeArchive::AccessMode::read, std::nullopt, localFileURL(path));
        EXPECT_EQ(archive.libzipArchive() != nullptr, c.name.endsWith(u".zip"));
        if (archive.libzipArchive())
            EXPECT_EQ(archive.libzipArchive()->hasEncryptedEntries(), c.zipEncrypted);
        EXPECT_FALSE(archive.hasEncryptedEntries);
        EXPECT_EQ(
            summaries(archive.entries()).join(u" | ").toStdString(), c.expected.join(u" | ").toStdString());
        EXPECT_EQ(archive.hasEncryptedEntries, c.listedEncrypted);
    }
}

// Back ends that give no packed sizes (tar, 7z) get the archive's size shared out by content size;
// folders keep theirs, and a zip's own sizes stay.
TEST(SomeArchive, compressedSizesAreEstimatedWhereTheBackEndGivesNone)
{
    TempDir temp;
    const QList<TestArchiveEntry> entries {
        {"docs/", {}, true}, {"docs/a.txt", QByteArray(3000, 'a')}, {"b.bin", QByteArray(1000, 'b')}};
    for (const char* name : {"a.tar.gz", "a.7z"}) {
        SCOPED_TRACE(name);
        const QString path = temp.filePath(QString::fromLatin1(name));
        if (QByteArray(name).endsWith("7z"))
            writeTestArchive(path, ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, entries);
        else
            writeTestArchive(path, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, entries);
        SomeArchive archive(
            localFileURL(path), SomeArchive::AccessMode::read, std::nullopt, localFileURL(path));
        QHash<QString, uint64_t> compressed;
        for (const SomeArchiveEntry& entry : archive.entries())
            compressed.insert(entry.path, entry.compressedSize);
        const uint64_t size = QFileInfo(path).size();
        EXPECT_EQ(compressed,
            (QHash<QString, uint64_t> {{"docs/", 0}, {"docs/a.txt", uint64_t(3000.0 * double(size) / 4000.0)},
                {"b.bin", uint64_t(1000.0 * double(size) / 4000.0)}}));
    }
    const QString zip = temp.filePath(QStringLiteral("a.zip"));
    writeTestZip(zip, entries);
    SomeArchive archive(localFileURL(zip), SomeArchive::AccessMode::read, std::nullopt, localFileURL(zip));
    EXPECT_LT(archive.entries()[1].compressedSize, 100u);
}

// Damaged archives and unreadable files fail at opening: the first as the application's own error,
// the second as a permission error that keeps its errno.
TEST(SomeArchive, openingFailsForDamagedOrUnreadableArchives)
{
    TempDir temp;
    for (const char* name : {"broken.zip", "broken.7z", "broken.tar.xz"}) {
        const QString path = temp.write(QString::fromLatin1(name), "this is not an archive at all");
        EXPECT_THROW(
            SomeArchive(localFileURL(path), SomeArchive::AccessMode::read, std::nullopt, localFileURL(path)),
            MyError)
            << name;
    }
    const QString missing = temp.filePath(QStringLiteral("gone.zip"));
    try {
        SomeArchive(
            localFileURL(missing), SomeArchive::AccessMode::read, std::nullopt, localFileURL(missing));
        FAIL() << "a missing archive opened";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.posixCode(), ENOENT);
        EXPECT_FALSE(isPermissionError(error));
    }
}

// A name stored without the UTF-8 mark in a legacy code page is listed decoded, and kept as bytes
// for another code page; an archive of UTF-8 names has no legacy table.
TEST(SomeArchive, zipNamesThatAreNotUtf8AreKeptForAnotherCodePage)
{
    TempDir temp;
    const QString legacy = temp.filePath(QStringLiteral("legacy.zip"));
    writeTestZip(legacy, {{"caf\x82.txt", "x"}, {"plain.txt", "y"}});
    SomeArchive archive(
        localFileURL(legacy), SomeArchive::AccessMode::read, std::nullopt, localFileURL(legacy));
    EXPECT_EQ(summaries(archive.entries()).join(u" | ").toStdString(), "café.txt file 1 | plain.txt file 1");
    const std::shared_ptr<const LegacyNames> names = archive.legacyNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(names->names, (QSet<QByteArray> {QByteArray("caf\x82.txt")}));

    const QString modern = temp.filePath(QStringLiteral("modern.zip"));
    writeTestZip(modern, {{"café.txt", "x"}});
    EXPECT_FALSE(
        SomeArchive(localFileURL(modern), SomeArchive::AccessMode::read, std::nullopt, localFileURL(modern))
            .legacyNames());
}

QString fixture(const char* name)
{
    return QFileInfo(QStringLiteral(__FILE__))
        .dir()
        .filePath(QStringLiteral("../../fixtures/archives/") + QString::fromLatin1(name));
}

// 7z archives made by 7-Zip with a password, read through the 7-Zip command: encrypted names list
// nothing without the password (the caller is told to ask), everything with it, and a wrong one is
// an error that says so; encrypted contents list with or without one, and the listing says so.
TEST(SomeArchive, encrypted7zNeedsItsPasswordForItsNamesAndReportsEncryptedContents)
{
    ASSERT_FALSE(SevenZipCommand::programPath().isEmpty()) << "scripts/install-deps installs 7zip";
    const QString sealedHeaders = fixture("sealed-headers.7z");
    const QString sealedContents = fixture("sealed-contents.7z");
    ASSERT_TRUE(QFileInfo::exists(sealedHeaders));
    const auto open = [](const QString& path, const std::optional<QString>& password) {
        return std::make_unique<SomeArchive>(
            localFileURL(path), SomeArchive::AccessMode::read, password, localFileURL(path));
    };
    const std::string listing = "docs/ directory 0 | docs/readme.txt file 5 | top.bin file 8";
    const auto locked = open(sealedHeaders, std::nullopt);
    EXPECT_TRUE(locked->entries().isEmpty());
    EXPECT_TRUE(locked->hasEncryptedEntries);
    EXPECT_EQ(
        summaries(open(sealedHeaders, QStringLiteral("open sesame"))->entries()).join(u" | ").toStdString(),
        listing);
    try {
        open(sealedHeaders, QStringLiteral("wrong"));
        ADD_FAILURE() << "a wrong password opened the archive";
    } catch (const ArchivePasswordError& error) {
        EXPECT_TRUE(error.wrongPassword);
        EXPECT_TRUE(error.text().contains(QStringLiteral("sealed-headers.7z")));
        EXPECT_FALSE(error.text().contains(QStringLiteral("wrong")));
    }
    for (const std::optional<QString>& password :
        {std::optional<QString>(), std::optional<QString>("open sesame")}) {
        const auto archive = open(sealedContents, password);
        EXPECT_EQ(summaries(archive->entries()).join(u" | ").toStdString(), listing);
        EXPECT_TRUE(archive->hasEncryptedEntries);
    }
}

// Encrypted RAR archives, whose contents or names nothing here can decrypt, say so when opened and
// fail to extract with an error naming them, and never ask for a password that could not help.
TEST(SomeArchive, encryptedRarArchivesAreRefusedWithAClearError)
{
    TempDir temp;
    for (const char* name : {"rar4_encrypted.rar", "rar5_encrypted.rar", "rar5_encrypted_filenames.rar"}) {
        SCOPED_TRACE(name);
        const QString path = fixture(name);
        // libarchive does not tell RAR5 entries with encrypted contents: their names list.
        if (QByteArray(name) != "rar5_encrypted.rar")
            try {
                SomeArchive archive(
                    localFileURL(path), SomeArchive::AccessMode::read, std::nullopt, localFileURL(path));
                archive.entries();
                ADD_FAILURE() << "an encrypted RAR archive listed";
            } catch (const MyError& error) {
                EXPECT_TRUE(error.text().contains(QLatin1String(name))) << error.text().toStdString();
                EXPECT_TRUE(error.text().contains(QStringLiteral("encrypted RAR archives cannot be read")))
                    << error.text().toStdString();
            }
        const QString into = temp.mkdir(QString::fromLatin1(name));
        try {
            extractArchiveInto(path, into, std::nullopt, QStringLiteral("password"), {});
            ADD_FAILURE() << "an encrypted RAR archive extracted";
        } catch (const ArchivePasswordError&) {
            ADD_FAILURE() << "a password was asked for";
        } catch (const MyError& error) {
            EXPECT_TRUE(error.text().contains(QLatin1String(name))) << error.text().toStdString();
        }
    }
}

// Extraction through the command: with the password everything is there; entries whose names lead
// outside are never handed to it, and links it made that point outside are removed, whether the
// command listed the archive first or libarchive had read its headers.
TEST(SomeArchive, sevenZipCommandExtractionKeepsEverythingInside)
{
    TempDir temp;
    const QString sealed = fixture("sealed-headers.7z");
    const QString into = temp.mkdir(QStringLiteral("sealed"));
    EXPECT_THROW(extractArchiveInto(sealed, into, std::nullopt, std::nullopt, {}), ArchivePasswordError);
    const ExtractionResult opened
        = extractArchiveInto(sealed, into, std::nullopt, QStringLiteral("open sesame"), {});
    EXPECT_EQ(opened.writtenItems, 3u);
    EXPECT_EQ(fileContents(into + QStringLiteral("/docs/readme.txt")), "hello");

    const QString outside = temp.mkdir(QStringLiteral("outside"));
    // Entries written as given: names leading outside, and a link whose plain name hides a target
    // outside, which the command's own checks let through.
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        QByteArray link;
    };
    const auto write7z = [](const QString& path, const QList<Entry>& entries) {
        archive* writer = archive_write_new();
        archive_write_set_format_7zip(writer);
        archive_write_open_filename(writer, QFile::encodeName(path).constData());
        for (const Entry& item : entries) {
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, item.name.constData());
            archive_entry_set_filetype(entry, item.link.isEmpty() ? AE_IFREG : AE_IFLNK);
            archive_entry_set_perm(entry, 0644);
            if (!item.link.isEmpty())
                archive_entry_set_symlink(entry, item.link.constData());
            archive_entry_set_size(entry, item.data.size());
            archive_write_header(writer, entry);
            archive_write_data(writer, item.data.constData(), size_t(item.data.size()));
            archive_entry_free(entry);
        }
        archive_write_close(writer);
        archive_write_free(writer);
    };
    const Entry ok {"ok.txt", "fine", {}};
    const Entry out {"out", {}, QFile::encodeName(outside)};
    const Entry inside {"inside", {}, "ok.txt"};
    struct Case
    {
        const char* name;
        QList<Entry> entries;
        qsizetype refused;
    };
    const Case cases[] = {
        {"hostile.7z", {ok, {"../escape.txt", "up", {}}, {"a/../../escape2.txt", "up", {}}, out, inside}, 3},
        {"linked.7z", {ok, out, inside}, 1},
    };
    for (const Case& row : cases) {
        const QString archive = temp.filePath(QLatin1String(row.name));
        write7z(archive, row.entries);
        // The same with the headers libarchive read beforehand, as a large archive's extraction has them.
        const std::optional<SevenZipCommand::Headers> headers = SevenZipCommand::readHeaders(archive);
        ASSERT_TRUE(headers && headers->readable);
        for (const SevenZipCommand::Headers* known : {(const SevenZipCommand::Headers*)nullptr, &*headers}) {
            SCOPED_TRACE(std::string(row.name) + (known ? ", read headers" : ", the command's listing"));
            const QString dest = temp.mkdir(QStringLiteral("dest"));
            const ExtractionResult result
                = SevenZipCommand::extractAll(archive, dest, std::nullopt, row.name, {}, known);
            EXPECT_EQ(folderEntries(dest), (QStringList {"inside", "ok.txt"}));
            EXPECT_EQ(
                QFile::symLinkTarget(dest + QStringLiteral("/inside")), dest + QStringLiteral("/ok.txt"));
            EXPECT_EQ(folderEntries(outside), QStringList {});
            EXPECT_EQ(result.refusedEntries.size(), row.refused);
            FileRoutines::removeTree(dest);
        }
    }
    EXPECT_EQ(folderEntries(temp.path()), (QStringList {"hostile.7z", "linked.7z", "outside", "sealed"}));
}

// A large 7z that packs well is unpacked by the command whether it is one file or a set of volumes
// given by its first: the headers of every volume are read, and the whole content is written.
TEST(SomeArchive, aLargeSevenZipSetUnpacksThroughTheCommandAsOneFileDoes)
{
    ASSERT_FALSE(SevenZipCommand::programPath().isEmpty()) << "scripts/install-deps installs 7zip";
    TempDir temp;
    const QString big = temp.filePath(QStringLiteral("zeros.bin"));
    constexpr qint64 size = qint64(65) << 20;
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.write("end", 3);
    }
    struct Case
    {
        const char* archive;
        QStringList options;
        const char* opened;
    };
    const Case cases[] = {
        {"one.7z", {}, "one.7z"},
        {"set.7z", {QStringLiteral("-v4k")}, "set.7z.001"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.archive);
        QProcess tool;
        tool.setWorkingDirectory(temp.path());
        tool.start(SevenZipCommand::programPath(),
            QStringList {QStringLiteral("a"), QStringLiteral("-t7z")} + row.options
                + QStringList {QLatin1String(row.archive), QStringLiteral("zeros.bin")});
        ASSERT_TRUE(tool.waitForFinished(120'000) && tool.exitCode() == 0)
            << tool.readAllStandardError().toStdString();
        const QString archive = temp.filePath(QLatin1String(row.opened));
        const std::optional<SevenZipCommand::Headers> headers = SevenZipCommand::readHeaders(archive);
        ASSERT_TRUE(headers);
        EXPECT_TRUE(headers->readable);
        EXPECT_EQ(headers->unpackedBytes, uint64_t(size));
        EXPECT_TRUE(SevenZipCommand::unpacksSooner(*headers));
        EXPECT_FALSE(SevenZipCommand::isNeededFor(archive));
        const QString into = temp.mkdir(QStringLiteral("into-") + QLatin1String(row.archive));
        ExtractionHooks hooks;
        hooks.privateFolder = true;
        const ExtractionResult result = extractArchiveInto(archive, into, std::nullopt, std::nullopt, hooks);
        EXPECT_EQ(result.writtenItems, 1u);
        EXPECT_EQ(QFileInfo(into + QStringLiteral("/zeros.bin")).size(), size);
        FileRoutines::removeTree(into);
    }
}

// A listing reads the archive where it is: the file a link names, beside the other volumes of a set;
// a folder, a dangling link or a FIFO in an archive's place is refused before anything is read, and
// opening one never waits on the FIFO, for every back end.
TEST(ArchiveFileToRead, listingsReadTheArchiveFileInPlaceAndOnlyARegularFile)
{
    TempDir temp;
    const QString zip = temp.filePath(QStringLiteral("a.zip"));
    writeTestZip(zip, {{"inside.txt", "hello"}});
    const QString link = temp.symlink(zip, QStringLiteral("link.zip"));
    const QString first = temp.write(QStringLiteral("set/x.7z.001"), "one");
    const QString linkedSet = temp.symlink(first, QStringLiteral("linked.7z.001"));
    const QString folder = temp.mkdir(QStringLiteral("folder.zip"));
    const QString dangling = temp.symlink(temp.filePath(QStringLiteral("gone")), QStringLiteral("gone.zip"));
    QStringList fifos;
    for (const char* name : {"pipe.zip", "pipe.tar.gz", "pipe.7z"}) {
        fifos << temp.filePath(QLatin1String(name));
        ASSERT_EQ(::mkfifo(encodedFileName(fifos.last()).constData(), 0600), 0);
    }
    struct Case
    {
        QString archive;
        QString read; // empty: refused with `error`
        int error = 0;
    };
    const QList<Case> cases {
        {zip, zip},
        {link, zip},
        {linkedSet, first},
        {folder, {}, EISDIR},
        {dangling, {}, ENOENT},
        {fifos[0], {}, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        try {
            EXPECT_EQ(localFilePath(archiveFileToRead(localFileURL(c.archive))), c.read);
            EXPECT_FALSE(c.read.isEmpty());
        } catch (const SystemError& error) {
            EXPECT_TRUE(c.read.isEmpty());
            EXPECT_EQ(error.posixCode(), c.error);
        }
    }
    // The listing of the link reads the archive itself.
    const QUrl linkURL = localFileURL(link);
    SomeArchive archive(archiveFileToRead(linkURL), SomeArchive::AccessMode::read, std::nullopt, linkURL);
    EXPECT_EQ(summaries(archive.entries()), QStringList {"inside.txt file 5"});
    // A FIFO put in the archive's place after the check is refused by the opening itself.
    for (const QString& fifo : std::as_const(fifos)) {
        SCOPED_TRACE(fifo.toStdString());
        EXPECT_THROW(SomeArchive(localFileURL(fifo), SomeArchive::AccessMode::read, std::nullopt, {}),
            SystemError);
    }
}

} // namespace

// A gzip file of several members (RFC 1952) is one file of all of them, listed and extracted whole.
TEST(SomeArchive, everyMemberOfAGzipFileIsRead)
{
    TempDir dir(TempDir::root());
    const QString path = dir.filePath(QStringLiteral("parts.txt.gz"));
    writeTestArchive(path, ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_GZIP, {{"parts.txt", "one\n"}});
    const QString second = dir.filePath(QStringLiteral("second.gz"));
    writeTestArchive(second, ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_GZIP, {{"second", "two\n"}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(fileContents(second));
    file.close();

    SomeArchive archive(localFileURL(path), ArchiveAccessMode::read, std::nullopt, {});
    const QList<SomeArchiveEntry> entries = archive.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().path, QStringLiteral("parts.txt"));
    EXPECT_EQ(entries.first().uncompressedSize, 8u);
    const QString out = dir.mkdir(QStringLiteral("out"));
    extractArchiveInto(path, out, QByteArrayLiteral("parts.txt"), std::nullopt, {});
    EXPECT_EQ(fileContents(out + QStringLiteral("/parts.txt")), "one\ntwo\n");
}

// A gzip header names the file it holds and dates it; a name that would lead elsewhere is cut to its
// last piece, and one that is no file name gives way to the archive's own name.
TEST(ArchiveHeaders, gzipHeaderNamesAreShownOnlyAsSafeFileNames)
{
    TempDir temp;
    struct Case
    {
        QByteArray stored;
        QString listed;
    };
    const QList<Case> cases {
        {"Caf\xc3\xa9.txt", QStringLiteral("Café.txt")},
        {"Caf\xe9.txt", QStringLiteral("Café.txt")},
        {"../../../etc/passwd", QStringLiteral("passwd")},
        {"/abs/olute.txt", QStringLiteral("olute.txt")},
        {"..", QStringLiteral("notes.txt")},
        {"dir/", QStringLiteral("notes.txt")},
        {"tab\there", QStringLiteral("notes.txt")},
        {QByteArray(300, 'x'), QStringLiteral("notes.txt")},
        {"", QStringLiteral("notes.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const QString path = temp.filePath(QStringLiteral("notes.txt.gz"));
        writeTestGzip(path, c.stored, 1'600'000'000, "twelve bytes");
        SomeArchive archive(localFileURL(path), ArchiveAccessMode::read, std::nullopt, {});
        const QList<SomeArchiveEntry> entries = archive.entries();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].path, c.listed);
        EXPECT_EQ(entries[0].uncompressedSize, 12u);
        ASSERT_TRUE(entries[0].modificationDate);
        EXPECT_EQ(entries[0].modificationDate->toSecsSinceEpoch(), 1'600'000'000);
    }
    writeTestGzip(temp.filePath(QStringLiteral("undated.gz")), {}, 0, "x");
    EXPECT_FALSE(readGzipHeader(temp.filePath(QStringLiteral("undated.gz")))->modified);
    EXPECT_FALSE(readGzipHeader(fixture("rar.rar")));
}

// RAR archives: a multi-part one is read across all its parts from the first, a later part says which
// to open, encrypted names are refused before libarchive is asked, and damaged ones fail with an error
// naming them (or, for an entry of no known kind, leave it out), never a crash, a hang or a file of
// made-up content.
TEST(ArchiveHeaders, rarVolumesEncryptedNamesAndDamagedArchives)
{
    TempDir temp;
    const QString first = fixture("rar5_multiarchive.part01.rar");
    EXPECT_EQ(rarVolumePaths(first).size(), 8);
    // A part number at the end of what a number holds names no part after it.
    for (const QString& last : {QStringLiteral("big.part2147483647.rar"), QStringLiteral("big.part99999999999999999999.rar")}) {
        const QString path = temp.filePath(last);
        ASSERT_TRUE(QFile::copy(first, path));
        EXPECT_EQ(rarVolumePaths(path), QStringList {path});
    }
    const std::optional<RarMainHeader> header = readRarMainHeader(first);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVolume && header->isFirstVolume);
    EXPECT_FALSE(readRarMainHeader(fixture("rar5_multiarchive.part03.rar"))->isFirstVolume);
    EXPECT_TRUE(readRarMainHeader(fixture("rar4_encrypted_filenames.rar"))->encryptedHeaders);
    EXPECT_TRUE(readRarMainHeader(fixture("rar5_encrypted_filenames.rar"))->encryptedHeaders);
    EXPECT_FALSE(readRarMainHeader(fixture("rar.rar"))->isVolume);
    // A RAR 5 archive of one part that carries a volume number (3) is still its own first part.
    const QString numbered = temp.write(QStringLiteral("numbered.rar"),
        QByteArrayLiteral("Rar!\x1a\x07\x01\x00\0\0\0\0\x04\x01\x00\x02\x03"));
    const std::optional<RarMainHeader> single = readRarMainHeader(numbered);
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->isVolume);
    EXPECT_TRUE(single->isFirstVolume);

    const QString whole = temp.mkdir(QStringLiteral("whole"));
    extractArchiveInto(first, whole, std::nullopt, std::nullopt, {});
    const QString bin = whole + QStringLiteral("/home/antek/temp/build/unrar5/libarchive/bin");
    // The second file lies in the later parts.
    EXPECT_EQ(QDir(bin).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList({"bsdcat_test", "bsdtar_test"}));
    EXPECT_EQ(QFileInfo(bin + QStringLiteral("/bsdcat_test")).size(), 144608);

    struct Refusal
    {
        const char* name;
        const char* says;
    };
    for (const Refusal& refusal : {Refusal {"rar5_multiarchive.part03.rar", "open its first part"},
             Refusal {"rar4_encrypted_filenames.rar", "encrypted RAR archives cannot be read"}}) {
        SCOPED_TRACE(refusal.name);
        const QString path = fixture(refusal.name);
        try {
            SomeArchive archive(localFileURL(path), ArchiveAccessMode::read, std::nullopt, {});
            ADD_FAILURE() << "opened";
        } catch (const MyError& error) {
            EXPECT_TRUE(error.text().contains(QLatin1String(refusal.name))) << error.text().toStdString();
            EXPECT_TRUE(error.text().contains(QLatin1String(refusal.says))) << error.text().toStdString();
        }
    }
    for (const char* name : {"rar5_bad_tables.rar", "rar5_truncated_huff.rar", "rar5_distance_overflow.rar",
             "rar5_loop_bug.rar"}) {
        SCOPED_TRACE(name);
        const QString into = temp.mkdir(QString::fromLatin1(name));
        try {
            const ExtractionResult result
                = extractArchiveInto(fixture(name), into, std::nullopt, std::nullopt, {});
            EXPECT_EQ(result.writtenItems, 0u);
            EXPECT_EQ(result.skippedSpecialEntries.size(), 1);
            EXPECT_TRUE(QDir(into).isEmpty());
        } catch (const MyError& error) {
            // In words (the archive or the item is damaged), not the library's.
            EXPECT_TRUE(error.text().startsWith(QStringLiteral("“%1” could not be extracted: the ").arg(QLatin1String(name)))
                && error.text().endsWith(QStringLiteral(" is damaged.")))
                << error.text().toStdString();
        }
    }
}

// A tar.gz of many small files, which packs well and is inflated beside the reading of its headers,
// lists every entry when whole or followed by bytes that begin no member, and is an error in words
// when cut short.
TEST(SomeArchive, aTarGzOfManySmallFilesListsWholeOrFailsAsDamaged)
{
    TempDir temp;
    for (int i = 0; i < 300; ++i)
        temp.write(QStringLiteral("tree/folder %1/file %2.txt").arg(i / 30).arg(i), "a small file's text");
    const QString whole = temp.filePath(QStringLiteral("whole.tar.gz"));
    QProcess tar;
    tar.setWorkingDirectory(temp.path());
    tar.start(QStringLiteral("bsdtar"), {QStringLiteral("-acf"), whole, QStringLiteral("tree")});
    ASSERT_TRUE(tar.waitForFinished(30000) && tar.exitCode() == 0)
        << tar.readAllStandardError().toStdString();
    const QByteArray bytes = fileContents(whole);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        qsizetype entries;
    };
    const Case cases[] = {
        {"whole.tar.gz", bytes, 311},
        {"cut.tar.gz", bytes.left(bytes.size() * 2 / 3), -1},
        // Bytes after the member that only begin like another are left, as gzip leaves them; they end
        // in the member's stated size, so the archive still looks as packed as the whole one.
        {"trailing.tar.gz", bytes + QByteArray("\x1fXY", 3) + bytes.right(4), 311},
        {"trailing start.tar.gz", bytes + QByteArray("\x1f\x8b", 2) + bytes.right(4), 311},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = temp.write(QLatin1String(row.name), row.bytes);
        const QUrl url = localFileURL(path);
        try {
            SomeArchive archive(url, SomeArchive::AccessMode::read, std::nullopt, url);
            const QList<SomeArchiveEntry> entries = archive.entries();
            EXPECT_EQ(entries.size(), row.entries);
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                [](const SomeArchiveEntry& entry) { return entry.path == u"tree/folder 9/file 299.txt"; }));
        } catch (const MyError& error) {
            EXPECT_EQ(row.entries, -1) << error.text().toStdString();
            EXPECT_EQ(error.text(),
                QStringLiteral("“%1” could not be opened: the archive is damaged.")
                    .arg(QLatin1String(row.name)));
        }
    }
}

// A tar.gz that barely packs (large files of random bytes, deflated into stored blocks) lists the same
// whatever the blocks are: stored ones passed over, a compressed one that refers back into them and
// ends in the middle of a byte before stored ones again, a name in the gzip header, a second member
// begun in the middle of a file, bytes after the last that begin no member; cut short, it is an error
// in words.
TEST(SomeArchive, aTarGzThatBarelyPacksListsWholeOrFailsAsDamaged)
{
    TempDir temp;
    const QByteArray random = incompressibleBytes(300'000, 11);
    // Its tail again, twice, within deflate's 32 KiB reach: matches into the stored blocks before it.
    const QByteArray echo = random.right(24'576).repeated(2);
    temp.write(QStringLiteral("tree/random.bin"), random);
    temp.write(QStringLiteral("tree/echo.bin"), echo);
    temp.write(QStringLiteral("tree/notes.txt"), QByteArray("a line of notes\n").repeated(100));
    temp.write(QStringLiteral("tree/later.bin"), random.left(100'000));
    const auto run = [&](const QString& program, const QStringList& arguments, const QString& output = {}) {
        QProcess process;
        process.setWorkingDirectory(temp.filePath(QStringLiteral("tree")));
        if (!output.isEmpty())
            process.setStandardOutputFile(output);
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    };
    const QString tar = temp.filePath(QStringLiteral("plain.tar"));
    ASSERT_TRUE(run(QStringLiteral("bsdtar"),
        {QStringLiteral("-cf"), tar, QStringLiteral("random.bin"), QStringLiteral("echo.bin"),
            QStringLiteral("notes.txt"), QStringLiteral("later.bin")}));
    const auto gzipped = [&](const QStringList& options, const QString& input) {
        const QString out = temp.filePath(QStringLiteral("gzipped"));
        EXPECT_TRUE(run(QStringLiteral("gzip"), options + QStringList {QStringLiteral("-c"), input}, out));
        return fileContents(out);
    };
    // gzip names the file it packs in its header.
    const QByteArray whole = gzipped({}, tar);
    const QByteArray plain = fileContents(tar);
    // The first member ends in the text, in a compressed block.
    const qsizetype split = plain.indexOf("a line of notes") + 800;
    const QString firstPart = temp.write(QStringLiteral("first part"), plain.left(split));
    const QString secondPart = temp.write(QStringLiteral("second part"), plain.mid(split));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool whole;
    };
    const Case cases[] = {
        {"whole.tar.gz", whole, true},
        {"fast.tar.gz", gzipped({QStringLiteral("-1"), QStringLiteral("-n")}, tar), true},
        {"members.tar.gz", gzipped({}, firstPart) + gzipped({}, secondPart), true},
        {"trailing.tar.gz", whole + QByteArray("\x1f\x8b", 2) + whole.right(4), true},
        {"cut.tar.gz", whole.left(whole.size() * 2 / 3), false},
        {"cut in a stored block.tar.gz", whole.left(100'000), false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = temp.write(QLatin1String(row.name), row.bytes);
        const QUrl url = localFileURL(path);
        try {
            SomeArchive archive(url, SomeArchive::AccessMode::read, std::nullopt, url);
            EXPECT_EQ(summaries(archive.entries()).join(u" | "),
                QStringLiteral("random.bin file 300000 | echo.bin file 49152 | notes.txt file 1600 | "
                               "later.bin file 100000"));
            EXPECT_TRUE(row.whole);
        } catch (const MyError& error) {
            EXPECT_FALSE(row.whole) << error.text().toStdString();
            EXPECT_EQ(error.text(),
                QStringLiteral("“%1” could not be opened: the archive is damaged.")
                    .arg(QLatin1String(row.name)));
        }
    }
}

// Names an old tool stored in a DOS code page read as the code page chosen for them everywhere: in
// the listing, as the extracted files' names, and when an entry is removed by the name shown.
TEST(SomeArchive, tarNamesInAnOldCodePageReadTheSameInListingExtractionAndRemoval)
{
    TempDir temp;
    const QByteArray russian = "\x8f\xe0\xa8\xa2\xa5\xe2"; // "Привет" in CP866
    LegacyNames::recordChoice(
        LegacyCodePage::cp866, {russian + ".txt", "docs/" + russian + "/", "docs/" + russian + "/a.txt"});
    for (const char* name : {"old.tar", "old.tar.gz"}) {
        SCOPED_TRACE(name);
        const QString path = temp.filePath(QString::fromLatin1(name));
        writeTestArchive(path, ARCHIVE_FORMAT_TAR_USTAR,
            QByteArray(name).endsWith(".gz") ? ARCHIVE_FILTER_GZIP : ARCHIVE_FILTER_NONE,
            {{russian + ".txt", "one"}, {"docs/" + russian + "/", {}, true},
                {"docs/" + russian + "/a.txt", "two"}, {"plain.txt", "three"}});
        {
            SomeArchive archive(localFileURL(path), ArchiveAccessMode::read, std::nullopt, {});
            EXPECT_EQ(summaries(archive.entries()).join(u" | "),
                QStringLiteral("Привет.txt file 3 | docs/Привет/ directory 0 | docs/Привет/a.txt file 3 | "
                               "plain.txt file 5"));
            ASSERT_TRUE(archive.legacyNames());
            EXPECT_EQ(archive.legacyNames()->encoding, LegacyCodePage::cp866);
            EXPECT_TRUE(archive.legacyNames()->isOverridden);
        }
        const QString out = temp.mkdir(QString::fromLatin1(name) + QStringLiteral(".out"));
        extractArchiveInto(path, out, std::nullopt, std::nullopt, {});
        EXPECT_EQ(fileContents(out + QStringLiteral("/Привет.txt")), "one");
        EXPECT_EQ(fileContents(out + QStringLiteral("/docs/Привет/a.txt")), "two");
        const QString selected = temp.mkdir(QString::fromLatin1(name) + QStringLiteral(".selected"));
        ExtractionHooks hooks;
        hooks.placeEntry = placeSelectedEntries({QStringLiteral("docs/Привет").toUtf8()});
        extractArchiveInto(path, selected, std::nullopt, std::nullopt, hooks);
        EXPECT_EQ(fileContents(selected + QStringLiteral("/0/Привет/a.txt")), "two");

        SomeArchive changed(localFileURL(path), ArchiveAccessMode::update, std::nullopt, {});
        changed.removeEntries({QStringLiteral("docs/Привет")});
        EXPECT_EQ(summaries(changed.entries()).join(u" | "),
            QStringLiteral("Привет.txt file 3 | plain.txt file 5"));
    }
    LegacyNames::recordChoice(std::nullopt, {russian + ".txt"});
}

// A tar.7z is read through the tar inside its 7z as it is unpacked, listed and extracted like any tar.
// Lookups: the path map keeps the last of two entries of one path; a zip name is found only as it
// stands, other formats' names also without their slashes, and composed and decomposed forms alike.
TEST(SomeArchive, tarInside7zIsReadAndEntriesAreFoundByPath)
{
    TempDir temp;
    const QString tar = temp.filePath(QStringLiteral("inner.tar"));
    writeTestArchive(tar, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_NONE,
        {{"docs/", {}, true}, {"docs/a.txt", "first"}, {"top.bin", "12345678"}, {"docs/a.txt", "second!"}});
    const QString nested = temp.filePath(QStringLiteral("both.tar.7z"));
    writeTestArchive(nested, ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, {{"both.tar", fileContents(tar)}});
    SomeArchive archive(localFileURL(nested), ArchiveAccessMode::read, std::nullopt, {});
    EXPECT_EQ(summaries(archive.entries()).join(u" | ").toStdString(),
        "docs/ directory 0 | docs/a.txt file 5 | top.bin file 8 | docs/a.txt file 7");
    for (const QString& path : {QStringLiteral("docs"), QStringLiteral("/docs/"), QStringLiteral("docs/")})
        EXPECT_EQ(archive.entry(path).value_or(SomeArchiveEntry()).path, QStringLiteral("docs/"));
    EXPECT_FALSE(archive.entry(QStringLiteral("docs/missing")));
    EXPECT_EQ(archive.entriesByPath().value(QStringLiteral("docs/a.txt")).uncompressedSize, 7u);
    const QString out = temp.mkdir(QStringLiteral("out"));
    extractArchiveInto(nested, out, std::nullopt, std::nullopt, {});
    EXPECT_EQ(fileContents(out + QStringLiteral("/top.bin")), "12345678");
    EXPECT_EQ(fileContents(out + QStringLiteral("/docs/a.txt")), "second!");

    const QString zip = temp.filePath(QStringLiteral("names.zip"));
    writeTestZip(zip, {{"docs/", {}, true}, {"docs/Cafe\xcc\x81.txt", "decomposed"}});
    SomeArchive zipped(localFileURL(zip), ArchiveAccessMode::read, std::nullopt, {});
    EXPECT_FALSE(zipped.entry(QStringLiteral("docs")));
    EXPECT_TRUE(zipped.entry(QStringLiteral("docs/")));
    EXPECT_EQ(
        zipped.entry(QStringLiteral("docs/Café.txt")).value_or(SomeArchiveEntry()).uncompressedSize, 10u);
    EXPECT_TRUE(zipped.entriesByPath().contains(QStringLiteral("docs/Café.txt")));
}

// An archive made of "." (`tar -czf x.tar.gz .`) holds an entry "./" for its own root: it names the
// destination itself, which is skipped without a word; every real entry is written and none reported.
TEST(SomeArchive, theRootEntryOfAnArchiveMadeOfItsFolderIsNoRefusal)
{
    TempDir temp;
    const QString source = temp.mkdir(QStringLiteral("source"));
    temp.write(QStringLiteral("source/a.txt"), "a");
    temp.write(QStringLiteral("source/docs/b.txt"), "b");
    for (const char* format : {"x.tar.gz", "x.zip", "x.7z"}) {
        SCOPED_TRACE(format);
        const QString archive = temp.filePath(QString::fromLatin1(format));
        QProcess tar;
        tar.setWorkingDirectory(source);
        tar.start(QStringLiteral("bsdtar"), {QStringLiteral("-acf"), archive, QStringLiteral(".")});
        ASSERT_TRUE(tar.waitForFinished(30000) && tar.exitCode() == 0)
            << tar.readAllStandardError().toStdString();
        const QString dest = temp.mkdir(QStringLiteral("dest-") + QString::fromLatin1(format));
        const ExtractionResult result = extractArchiveInto(archive, dest, std::nullopt, std::nullopt, {});
        EXPECT_EQ(result.refusedEntries, QStringList {});
        EXPECT_EQ(fileContents(dest + QStringLiteral("/docs/b.txt")), "b");
        EXPECT_EQ(folderEntries(dest), (QStringList {"a.txt", "docs"}));
        if (archive.endsWith(u".zip")) {
            const QString zipDest = temp.mkdir(QStringLiteral("libzip"));
            EXPECT_EQ(LibzipArchive(archive, LibzipAccessMode::read).extractAll(zipDest).refusedEntries,
                QStringList {});
            EXPECT_EQ(folderEntries(zipDest), (QStringList {"a.txt", "docs"}));
        }
        if (archive.endsWith(u".7z")) {
            const QString commandDest = temp.mkdir(QStringLiteral("7zz"));
            EXPECT_EQ(
                SevenZipCommand::extractAll(archive, commandDest, std::nullopt, "x.7z", {}).refusedEntries,
                QStringList {});
            EXPECT_EQ(folderEntries(commandDest), (QStringList {"a.txt", "docs"}));
        }
    }
}

// A compressed file whose name is not UTF-8 holds a file of its name without the extension, and is
// extracted into a folder of such a name that is missing yet: every byte of both is kept.
TEST(SomeArchive, aCompressedFileWhoseNameIsNotUtf8HoldsAndGivesItsOwnName)
{
    TempDir temp;
    QProcess bzip2;
    bzip2.start(QStringLiteral("/usr/bin/bzip2"), {QStringLiteral("-c")});
    ASSERT_TRUE(bzip2.waitForStarted());
    bzip2.write("the item's own text\n");
    bzip2.closeWriteChannel();
    ASSERT_TRUE(bzip2.waitForFinished());
    const QString path = temp.write(decodedFileName("caf\xe9.txt.bz2"), bzip2.readAllStandardOutput());
    const QUrl url = localFileURL(path);
    SomeArchive archive(url, SomeArchive::AccessMode::read, std::nullopt, url);
    ASSERT_EQ(archive.entries().size(), 1);
    const QString entry = archive.entries().at(0).path;
    EXPECT_EQ(encodedFileName(entry), QByteArray("caf\xe9.txt"));

    const QString target = temp.filePath(decodedFileName("out\xe9/caf\xe9.txt"));
    SomeArchive::extract(entry, url, localFileURL(target), std::nullopt, {});
    EXPECT_EQ(fileContents(target), "the item's own text\n");
    EXPECT_FALSE(pathExists(temp.filePath(displayedFileName(decodedFileName("out\xe9")))));
}
