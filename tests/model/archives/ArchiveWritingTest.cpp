#include "model/archives/ArchiveWriting.h"
#include "model/archives/ArchiveErrors.h"
#include "model/archives/ArchiveExtraction.h"
#include "model/archives/LibzipArchive.h"
#include "model/archives/SomeArchive.h"
#include "model/utilities/MyError.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "support/ListedEntries.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <zlib.h>

namespace {

QString extracted(const TempDir& dir, const QString& archive, const QString& name)
{
    const QString folder = dir.mkdir(name);
    extractArchiveInto(archive, folder, std::nullopt, std::nullopt, {});
    return folder;
}

unsigned modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// A folder with a file of its own mode, a nested file and a link beside them.
struct Sources
{
    explicit Sources(const TempDir& dir)
        : work(dir.mkdir(QStringLiteral("Work")))
    {
        const QString tool = dir.write(QStringLiteral("Work/Docs/tool.sh"), "#!/bin/sh\n");
        ::chmod(QFile::encodeName(tool).constData(), 0750);
        dir.write(QStringLiteral("Work/Docs/Old/a.txt"), "old a");
        dir.write(QStringLiteral("Work/keep.txt"), "keep");
        dir.symlink(QStringLiteral("keep.txt"), QStringLiteral("Work/link"));
        fresh = dir.write(QStringLiteral("fresh.txt"), "fresh");
        dir.write(QStringLiteral("New/inner.txt"), "inner");
        newFolder = dir.filePath(QStringLiteral("New"));
    }
    QString work;
    QString fresh;
    QString newFolder;
    QStringList items() const
    {
        return {work + QStringLiteral("/Docs"), work + QStringLiteral("/keep.txt"),
            work + QStringLiteral("/link")};
    }
};

} // namespace

// Every writable format takes additions and loses entries by a change written beside the archive;
// kept entries keep their modes and links, and a folder goes with everything below it.
TEST(ArchiveWriting, everyWritableFormatIsChangedInPlaceKeepingWhatIsKept)
{
    TempDir dir(TempDir::root());
    const Sources sources(dir);
    const struct
    {
        const char* extension;
        ArchiveFormat format;
    } cases[] = {{"zip", ArchiveFormat::zip}, {"7z", ArchiveFormat::sevenZ}, {"tar", ArchiveFormat::tar},
        {"tar.gz", ArchiveFormat::tarGz}, {"tar.bz2", ArchiveFormat::tarBz2},
        {"tar.xz", ArchiveFormat::tarXz}, {"tar.lz4", ArchiveFormat::tarLz4},
        {"tar.zlib", ArchiveFormat::tarZlib}, {"tar.7z", ArchiveFormat::tar7z}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString archive = dir.filePath(QStringLiteral("a.") + QLatin1String(c.extension));
        writeArchive(sources.items(), sources.work, archive, c.format, std::nullopt, {});
        ::chmod(QFile::encodeName(archive).constData(), 0604);
        {
            SomeArchive opened(localFileURL(archive), ArchiveAccessMode::update, std::nullopt, {});
            opened.removeEntries({QStringLiteral("Docs/Old/")});
            opened.addItem(QStringLiteral("Docs/New"), sources.newFolder);
            // In place of the entry that has the name.
            opened.addItem(QStringLiteral("keep.txt"), sources.fresh);
        }
        EXPECT_EQ(listedEntryPaths(archive),
            (QStringList {"Docs/", "Docs/New/", "Docs/New/inner.txt", "Docs/tool.sh", "keep.txt", "link"}));
        EXPECT_EQ(modeOf(archive) & 07777, 0604u);
        const QString out = extracted(dir, archive, QStringLiteral("out-") + QLatin1String(c.extension));
        EXPECT_EQ(fileContents(out + QStringLiteral("/keep.txt")), "fresh");
        EXPECT_EQ(fileContents(out + QStringLiteral("/Docs/New/inner.txt")), "inner");
        EXPECT_EQ(modeOf(out + QStringLiteral("/Docs/tool.sh")) & 0777, 0750u);
        EXPECT_TRUE(S_ISLNK(modeOf(out + QStringLiteral("/link"))));
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Docs/Old")));
        // Nothing of the work is left beside the archive.
        for (const QString& name :
            QDir(dir.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot))
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    }
}

// Paths that would climb out, name the root or hide empty components are refused before anything
// is written, as are read-only formats; the archive stays byte for byte.
TEST(ArchiveWriting, invalidPathsAndReadOnlyFormatsLeaveTheArchiveAsItWas)
{
    TempDir dir(TempDir::root());
    const Sources sources(dir);
    const QString archive = dir.filePath(QStringLiteral("a.tar.gz"));
    writeArchive(sources.items(), sources.work, archive, ArchiveFormat::tarGz, std::nullopt, {});
    const QByteArray before = fileContents(archive);
    for (const char* path : {"../x", "/", "", "a/../b", "a//b", "./a", "a/."}) {
        SCOPED_TRACE(path);
        SomeArchive opened(localFileURL(archive), ArchiveAccessMode::update, std::nullopt, {});
        EXPECT_THROW(opened.addItem(QString::fromUtf8(path), sources.fresh), MyError);
        EXPECT_THROW(opened.removeEntries({QString::fromUtf8(path)}), MyError);
        EXPECT_EQ(fileContents(archive), before);
    }
    const QString stream = dir.filePath(QStringLiteral("one.gz"));
    writeArchive({sources.fresh}, dir.path(), stream, ArchiveFormat::gz, std::nullopt, {});
    SomeArchive opened(localFileURL(stream), ArchiveAccessMode::update, std::nullopt, {});
    try {
        opened.addItem(QStringLiteral("x"), sources.fresh);
        ADD_FAILURE() << "a read-only format took an entry";
    } catch (const SomeArchiveError& error) {
        EXPECT_EQ(error.which, SomeArchiveError::readOnlyFormat);
    }
}

// A change that is cancelled, or whose archive changed meanwhile, never takes the archive's place.
TEST(ArchiveWriting, aCancelledOrOvertakenChangeLeavesTheArchive)
{
    TempDir dir(TempDir::root());
    const Sources sources(dir);
    const QString archive = dir.filePath(QStringLiteral("a.tar.xz"));
    writeArchive(sources.items(), sources.work, archive, ArchiveFormat::tarXz, std::nullopt, {});
    const QByteArray before = fileContents(archive);
    {
        SomeArchive opened(localFileURL(archive), ArchiveAccessMode::update, std::nullopt, {});
        CompressionHooks hooks;
        hooks.isCancelled = [] { return true; };
        EXPECT_THROW(opened.addItem(QStringLiteral("fresh.txt"), sources.fresh, hooks), SystemError);
    }
    EXPECT_EQ(fileContents(archive), before);

    const ArchiveFileIdentity staged = archiveFileIdentity(archive);
    const QString updated = dir.filePath(QStringLiteral(".updated.tar.xz"));
    writeChangedArchive(archive, updated, {}, {QStringLiteral("keep.txt")}, std::nullopt, {});
    // Someone else writes the archive before the change is put in its place.
    dir.write(QStringLiteral("other.txt"), "other");
    writeArchive({dir.filePath(QStringLiteral("other.txt"))}, dir.path(),
        dir.filePath(QStringLiteral("b.tar.xz")), ArchiveFormat::tarXz, std::nullopt, {});
    ASSERT_TRUE(QFile::remove(archive));
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("b.tar.xz")), archive));
    EXPECT_THROW(replaceArchiveFile(archive, updated, staged), MyError);
    EXPECT_EQ(listedEntryPaths(archive), QStringList {"other.txt"});
}

// Files added beside encrypted zip entries are encrypted with the password that opens those;
// without it, or with a wrong one, nothing is added.
TEST(ArchiveWriting, additionsToAnEncryptedZipAreEncryptedWithItsPassword)
{
    TempDir dir(TempDir::root());
    const QString archive = dir.filePath(QStringLiteral("locked.zip"));
    writeTestZip(archive, {{"secret.txt", "secret", false, true}}, "pw");
    const QString fresh = dir.write(QStringLiteral("fresh.txt"), "fresh");
    for (const std::optional<QString>& wrong :
        {std::optional<QString>(), std::optional<QString>(QStringLiteral("no"))}) {
        SomeArchive opened(localFileURL(archive), ArchiveAccessMode::update, wrong, {});
        EXPECT_THROW(opened.addItem(QStringLiteral("fresh.txt"), fresh), MyError);
    }
    EXPECT_EQ(listedEntryPaths(archive), QStringList {"secret.txt"});
    {
        SomeArchive opened(localFileURL(archive), ArchiveAccessMode::update, QStringLiteral("pw"), {});
        opened.addItem(QStringLiteral("fresh.txt"), fresh);
    }
    LibzipArchive zip(archive, LibzipAccessMode::read);
    const std::optional<int64_t> index = zip.indexOfEntry(QStringLiteral("fresh.txt"));
    ASSERT_TRUE(index);
    EXPECT_TRUE(zip.entryInfo(*index)->isEncrypted);
    EXPECT_EQ(zip.readData(*index, QStringLiteral("pw"), 100), "fresh");
}

// Raw zlib data, which libarchive has no filter for, is written and read as a single file and as a
// tar; Unix compress data under a ".Z" name is still read as what it is.
TEST(ArchiveWriting, zlibStreamsAreWrittenAndReadAndCompressDataKeepsItsOwnReader)
{
    TempDir dir(TempDir::root());
    const QString notes = dir.write(QStringLiteral("notes.txt"), QByteArray(100'000, 'n'));
    const QString stream = dir.filePath(QStringLiteral("notes.txt.zlib"));
    writeArchive({notes}, dir.path(), stream, ArchiveFormat::zlib, std::nullopt, {});
    const QByteArray packed = fileContents(stream);
    QByteArray unpacked(100'000, '\0');
    uLongf size = uLongf(unpacked.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &size,
                  reinterpret_cast<const Bytef*>(packed.constData()), uLong(packed.size())),
        Z_OK);
    EXPECT_EQ(unpacked, QByteArray(100'000, 'n'));
    EXPECT_EQ(listedEntryPaths(stream), QStringList {"notes.txt"});

    const QString out = dir.mkdir(QStringLiteral("out"));
    extractArchiveInto(stream, out, QByteArrayLiteral("notes.txt"), std::nullopt, {});
    EXPECT_EQ(fileContents(out + QStringLiteral("/notes.txt")), QByteArray(100'000, 'n'));

    // A damaged stream is an error naming the archive, not a crash or a short file.
    const QString damaged = dir.write(QStringLiteral("bad.zlib"), packed.left(packed.size() / 2));
    const QString badOut = dir.mkdir(QStringLiteral("bad"));
    EXPECT_THROW(extractArchiveInto(damaged, badOut, QByteArrayLiteral("bad"), std::nullopt, {}), MyError);
    EXPECT_FALSE(QFileInfo::exists(badOut + QStringLiteral("/bad")));

    const QString compressed = dir.filePath(QStringLiteral("data.Z"));
    writeTestArchive(compressed, ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_COMPRESS, {{"data", "compress data"}});
    const QString zOut = dir.mkdir(QStringLiteral("z"));
    extractArchiveInto(compressed, zOut, QByteArrayLiteral("data"), std::nullopt, {});
    EXPECT_EQ(fileContents(zOut + QStringLiteral("/data")), "compress data");
}

// A ".tar.Z" of Unix compress data is never written back as zlib data under that name; one that
// holds a zlib stream takes changes as a tar.zlib does.
TEST(ArchiveWriting, aTarZOfCompressDataIsNotRewrittenAsZlib)
{
    TempDir dir(TempDir::root());
    const QString fresh = dir.write(QStringLiteral("fresh.txt"), "fresh");
    const QString compressed = dir.filePath(QStringLiteral("old.tar.Z"));
    writeTestArchive(
        compressed, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_COMPRESS, {{"keep.txt", "keep"}});
    const QByteArray before = fileContents(compressed);
    ASSERT_EQ(before.left(2), QByteArray::fromHex("1f9d"));
    EXPECT_EQ(listedEntryPaths(compressed), QStringList {"keep.txt"});
    {
        SomeArchive opened(localFileURL(compressed), ArchiveAccessMode::update, std::nullopt, {});
        try {
            opened.addItem(QStringLiteral("fresh.txt"), fresh);
            ADD_FAILURE() << "compress data was written back";
        } catch (const SomeArchiveError& error) {
            EXPECT_EQ(error.which, SomeArchiveError::readOnlyFormat);
        }
    }
    EXPECT_EQ(fileContents(compressed), before);

    const QString zlib = dir.filePath(QStringLiteral("new.tar.Z"));
    writeArchive({dir.write(QStringLiteral("keep.txt"), "keep")}, dir.path(), zlib, ArchiveFormat::tarZlib,
        std::nullopt, {});
    {
        SomeArchive opened(localFileURL(zlib), ArchiveAccessMode::update, std::nullopt, {});
        opened.addItem(QStringLiteral("fresh.txt"), fresh);
    }
    QStringList entries = listedEntryPaths(zlib);
    entries.sort();
    EXPECT_EQ(entries, (QStringList {"fresh.txt", "keep.txt"}));
}

// A new gzip file's header carries no name, time stamp or operating system, and holds the file,
// whether it was deflated on one thread or (as many bytes as that takes) on every core.
TEST(ArchiveWriting, gzipHeadersHoldNoTimeStampAndNoOperatingSystem)
{
    TempDir dir(TempDir::root());
    for (const qsizetype size : {qsizetype(50'000), qsizetype(6'000'000)}) {
        const QString folder = dir.mkdir(QString::number(size));
        const QString notes
            = dir.write(QString::number(size) + QStringLiteral("/notes.txt"), QByteArray(size, 'g'));
        for (const ArchiveFormat format : {ArchiveFormat::gz, ArchiveFormat::tarGz}) {
            SCOPED_TRACE(QStringLiteral("%1 bytes, format %2").arg(size).arg(int(format)).toStdString());
            const QString stream = folder
                + (format == ArchiveFormat::gz ? QStringLiteral("/notes.txt.gz")
                                               : QStringLiteral("/notes.tar.gz"));
            writeArchive({notes}, folder, stream, format, std::nullopt, {});
            const QByteArray packed = fileContents(stream);
            ASSERT_GE(packed.size(), 18);
            EXPECT_EQ(quint8(packed[0]), 0x1f);
            EXPECT_EQ(quint8(packed[1]), 0x8b);
            EXPECT_EQ(quint8(packed[3]), 0) << "no name, comment or extra fields";
            EXPECT_EQ(packed.mid(4, 4), QByteArray(4, '\0')) << "no time stamp";
            EXPECT_EQ(quint8(packed[8]), 0) << "the default level's";
            EXPECT_EQ(quint8(packed[9]), 255) << "no operating system";
            EXPECT_EQ(listedEntryPaths(stream), QStringList {"notes.txt"});
            const QString out = dir.mkdir(QStringLiteral("out-%1-%2").arg(size).arg(int(format)));
            extractArchiveInto(stream, out,
                format == ArchiveFormat::gz ? std::optional<QByteArray>("notes.txt") : std::nullopt,
                std::nullopt, {});
            EXPECT_TRUE(fileContents(out + QStringLiteral("/notes.txt")) == QByteArray(size, 'g'));
        }
    }
}

// A tar.gz is one gzip member whichever road made it: deflated on one thread when small, in blocks on
// every core when large (each block ends in a sync flush's marker). gzip's own test passes, and
// bsdtar and our extraction (checked before writing, or while writing into a private folder, its
// progress counted in the file's bytes) give back every file's bytes.
TEST(ArchiveWriting, aTarGzReadsBackWholeByEveryReaderSmallOrLarge)
{
    TempDir dir;
    const struct
    {
        const char* name;
        qsizetype textSize;
        qsizetype randomSize;
        bool threaded;
    } cases[] = {{"small", 20'000, 3'000, false}, {"large", 3'000'001, 2'500'000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        QByteArray text;
        for (int line = 0; text.size() < c.textSize; ++line)
            text += "line " + QByteArray::number(line * 7919 % 100'003) + " of the notes\n";
        text.truncate(c.textSize);
        const QMap<QString, QByteArray> files {{QStringLiteral("Project/notes.txt"), text},
            {QStringLiteral("Project/Deep/random.bin"), incompressibleBytes(c.randomSize, 3)},
            {QStringLiteral("Project/empty.txt"), QByteArray()}};
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            dir.write(name + u'/' + file.key(), file.value());
        const QString archive = dir.filePath(name + QStringLiteral(".tar.gz"));
        writeArchive({dir.filePath(name + QStringLiteral("/Project"))}, dir.filePath(name), archive,
            ArchiveFormat::tarGz, std::nullopt, {});
        EXPECT_EQ(fileContents(archive).contains(QByteArray("\0\0\xff\xff", 4)), c.threaded);

        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-t"), archive});
        ASSERT_TRUE(gzip.waitForFinished(60'000));
        EXPECT_EQ(gzip.exitCode(), 0) << gzip.readAllStandardError().toStdString();

        const QString byBsdtar = dir.mkdir(name + QStringLiteral("-bsdtar"));
        QProcess bsdtar;
        bsdtar.start(
            QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), byBsdtar});
        ASSERT_TRUE(bsdtar.waitForFinished(60'000));
        EXPECT_EQ(bsdtar.exitCode(), 0) << bsdtar.readAllStandardError().toStdString();
        const QString checkedFirst = extracted(dir, archive, name + QStringLiteral("-checked-first"));
        ExtractionHooks privateFolder;
        privateFolder.privateFolder = true;
        const uint64_t archiveSize = uint64_t(QFileInfo(archive).size());
        uint64_t furthest = 0;
        privateFolder.progress = [&](uint64_t done, uint64_t total) {
            EXPECT_EQ(total, archiveSize);
            furthest = std::max(furthest, done);
        };
        const QString checkedMeanwhile = dir.mkdir(name + QStringLiteral("-checked-meanwhile"));
        extractArchiveInto(archive, checkedMeanwhile, std::nullopt, std::nullopt, privateFolder);
        EXPECT_GT(furthest, 0u);
        EXPECT_LE(furthest, archiveSize);
        for (const QString& out : {byBsdtar, checkedFirst, checkedMeanwhile}) {
            SCOPED_TRACE(out.toStdString());
            for (auto file = files.cbegin(); file != files.cend(); ++file)
                EXPECT_TRUE(fileContents(out + u'/' + file.key()) == file.value())
                    << file.key().toStdString();
        }
    }
}

// A zip entry whose bytes fail its CRC is an error naming it, stored or deflated, and nothing is left
// under its name; a sound entry beside it is extracted as it is.
TEST(ArchiveExtraction, aZipEntryThatFailsItsCrcIsAnErrorNamingItAndLeavesNoFile)
{
    TempDir dir;
    const QByteArray sound = incompressibleBytes(3000, 7);
    const struct
    {
        const char* name;
        QByteArray data;
    } cases[] = {{"stored", incompressibleBytes(20'000)}, {"deflated", QByteArray(20'000, 'd')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".zip"));
        writeTestZip(zip, {{"sound.bin", sound}, {"damaged.bin", c.data}});
        QByteArray bytes = fileContents(zip);
        // A byte in the middle of the second entry's data, stored or as deflate wrote it: after its
        // local header, whose sizes are read from the header itself.
        const qsizetype header = bytes.indexOf("damaged.bin") - 30;
        ASSERT_GE(header, 0);
        const auto little = [&](qsizetype at, int count) {
            qsizetype value = 0;
            for (int i = count - 1; i >= 0; --i)
                value = value * 256 + quint8(bytes[at + i]);
            return value;
        };
        const qsizetype middle
            = header + 30 + little(header + 26, 2) + little(header + 28, 2) + little(header + 18, 4) / 2;
        bytes[middle] = char(bytes[middle] ^ 0x01);
        dir.write(QFileInfo(zip).fileName(), bytes);

        const QString out = dir.mkdir(QString::fromLatin1(c.name));
        try {
            extractArchiveInto(zip, out, std::nullopt, std::nullopt, {});
            ADD_FAILURE() << "the damaged entry was extracted as good";
        } catch (const MyError& error) {
            EXPECT_TRUE(error.text().contains(QStringLiteral("damaged.bin"))) << error.text().toStdString();
        }
        EXPECT_FALSE(pathExists(out + QStringLiteral("/damaged.bin")));
        EXPECT_EQ(folderEntries(out).filter(QStringLiteral("damaged")), QStringList());
    }
}

// A gzip member whose data fails the CRC-32 or the length its trailer keeps is an error, for a bare
// stream and for a tar inside one, and nothing is left under its name; into a private folder too.
TEST(ArchiveExtraction, aGzipStreamThatFailsItsCheckIsAnErrorAndLeavesNoFile)
{
    TempDir dir;
    const QString notes = dir.write(QStringLiteral("notes.txt"), QByteArray(50'000, 'g'));
    const QString large = dir.write(QStringLiteral("Large/notes.txt"), QByteArray(6'000'000, 'g'));
    const struct
    {
        const char* name;
        ArchiveFormat format;
        // The trailer's byte changed, counted from the end: the CRC-32, then the length.
        int fromEnd;
        // Made on every core (as many bytes as that takes), or on one thread.
        bool large;
    } cases[] = {{"notes.txt.gz", ArchiveFormat::gz, 8, false}, {"length.gz", ArchiveFormat::gz, 2, false},
        {"notes.tar.gz", ArchiveFormat::tarGz, 7, false}, {"large.txt.gz", ArchiveFormat::gz, 8, true},
        {"large.tar.gz", ArchiveFormat::tarGz, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stream = dir.filePath(QString::fromLatin1(c.name));
        writeArchive({c.large ? large : notes}, dir.path(), stream, c.format, std::nullopt, {});
        QByteArray bytes = fileContents(stream);
        bytes[bytes.size() - c.fromEnd] = char(bytes[bytes.size() - c.fromEnd] ^ 0x01);
        dir.write(QFileInfo(stream).fileName(), bytes);
        const QString out = dir.mkdir(QStringLiteral("out-") + QString::fromLatin1(c.name));
        const std::optional<QByteArray> bare
            = c.format == ArchiveFormat::gz ? std::optional<QByteArray>("notes.txt") : std::nullopt;
        EXPECT_THROW(extractArchiveInto(stream, out, bare, std::nullopt, {}), MyError);
        EXPECT_EQ(folderEntries(out), QStringList());
        // Into a private folder, checked while it is written: an error all the same, so that the
        // folder never takes its place.
        ExtractionHooks privateFolder;
        privateFolder.privateFolder = true;
        const QString staging = dir.mkdir(QStringLiteral("staging-") + QString::fromLatin1(c.name));
        EXPECT_THROW(extractArchiveInto(stream, staging, bare, std::nullopt, privateFolder), MyError);
    }
}

// A 7z of many bytes that pack well is unpacked whole into a private folder (by the 7-Zip command,
// on several threads); where an entry cannot be written (a file stands where its folder must go)
// the folder is emptied and the entries go again one by one, that entry refused.
TEST(ArchiveExtraction, aLarge7zThatPacksWellIsUnpackedWholeIntoAPrivateFolder)
{
    TempDir dir;
    const QByteArray zeros(qsizetype(64) << 20, '\0');
    const struct
    {
        const char* name;
        QList<TestArchiveEntry> entries;
        QStringList refused;
    } cases[] = {{"sound", {{"zeros.bin", zeros}, {"Docs/notes.txt", "notes"}}, {}},
        {"blocked", {{"zeros.bin", zeros}, {"a", "a file"}, {"a/b", "below a file"}}, {"a/b"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".7z"));
        writeTestArchive(archive, ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, c.entries);
        ExtractionHooks hooks;
        hooks.privateFolder = true;
        const QString out = dir.mkdir(QString::fromLatin1(c.name));
        const ExtractionResult result = extractArchiveInto(archive, out, std::nullopt, std::nullopt, hooks);
        EXPECT_EQ(result.refusedEntries, c.refused);
        EXPECT_EQ(result.writtenItems, uint64_t(c.entries.size() - c.refused.size()));
        for (const TestArchiveEntry& entry : c.entries) {
            if (!c.refused.contains(QString::fromUtf8(entry.path)))
                EXPECT_TRUE(fileContents(out + u'/' + QString::fromUtf8(entry.path)) == entry.data)
                    << entry.path.constData();
        }
    }
}

// New archives of the 7z and tar family are marked as just used; zip is not.
TEST(ArchiveWriting, newTarAnd7zArchivesAreStamped)
{
    // The test folders lie where user attributes can be written (see TempDir::root).
    TempDir dir;
    ASSERT_TRUE(TempDir::supportsUserAttributes(dir.path()));
    const QString notes = dir.write(QStringLiteral("notes.txt"), "n");
    for (const char* name : {"a.7z", "a.tar", "a.zip"}) {
        SCOPED_TRACE(name);
        const QString archive = dir.filePath(QLatin1String(name));
        writeArchive({notes}, dir.path(), archive, *ArchiveFormats::fromFileName(QString::fromLatin1(name)),
            std::nullopt, {});
        EXPECT_EQ(ExtendedAttributes::get(archive, QStringLiteral("com.apple.lastuseddate#PS")).has_value(),
            QLatin1String(name) != QLatin1String("a.zip"));
    }
}

// A plain 7z of many bytes is packed by the 7-Zip command, on every core (LZMA2 in blocks); a small
// one by libarchive in this process (LZMA); both list and extract alike.
TEST(ArchiveWriting, aLarge7zIsPackedByTheCommandsThreadsASmallOneInProcess)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        qint64 size;
        const char* method;
    };
    const Case cases[] = {{"small", 1000, "LZMA:"}, {"large", qint64(64) << 20, "LZMA2:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeros, and sparse: quick to write and to pack.
        const QString item = dir.filePath(QLatin1String(c.name) + QStringLiteral(".bin"));
        QFile file(item);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(c.size));
        file.close();
        const QString archive = dir.filePath(QLatin1String(c.name) + QStringLiteral(".7z"));
        writeArchive({item}, dir.path(), archive, ArchiveFormat::sevenZ, std::nullopt, {});
        QProcess list;
        list.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
        ASSERT_TRUE(list.waitForFinished(60'000));
        const QByteArray listing = list.readAllStandardOutput();
        EXPECT_TRUE(listing.contains(QByteArray("Method = ") + c.method)) << listing.toStdString();
        SomeArchive opened(localFileURL(archive), ArchiveAccessMode::read, std::nullopt, {});
        const QList<SomeArchiveEntry> entries = opened.entries();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().path, QLatin1String(c.name) + QStringLiteral(".bin"));
        EXPECT_EQ(entries.first().uncompressedSize, uint64_t(c.size));
    }
}
