/*
 * Exercises reading, changing and extracting ZIP files through LibzipArchive, against real files
 * in a temporary folder. Changes queue up on an open archive and reach the disk at commit, either
 * over the archive itself or at a second path given to the constructor. Most checks therefore open
 * a fresh reader afterwards, or compare the raw bytes and the folder listing, to show that a
 * failed, cancelled or dropped write changed nothing and left no stray file. Extraction is tested
 * with archives built to write outside their destination or to inflate past their declared size.
 */
#include "model/archives/LibzipArchive.h"

#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the order of the entries, so expectations on this list also check their positions.
QStringList names(const LibzipArchive& archive)
{
    QStringList result;
    for (const LibzipEntryInfo& info : archive.entryInfos())
        result << info.name;
    return result;
}

// Opens the file anew, so it shows what is on disk and not the changes pending in another
// LibzipArchive on the same path.
QStringList namesIn(const QString& path)
{
    return names(LibzipArchive(path, LibzipAccessMode::read));
}

TEST(LibzipArchive, openingByMode)
{
    TempDir temp;
    const QString missing = temp.filePath(QStringLiteral("missing.zip"));
    try {
        // Update mode needs an existing file. The error keeps libzip's own code, ZIP_ER_NOENT,
        // whose value 9 is the number shown in the text.
        LibzipArchive archive(missing, LibzipAccessMode::update);
        FAIL() << "a missing archive opened for update";
    } catch (const LibzipError& error) {
        EXPECT_EQ(error.which, LibzipError::openFailed);
        EXPECT_EQ(error.libzipCode, ZIP_ER_NOENT);
        EXPECT_EQ(error.text(), QStringLiteral("Failed to open ZIP archive (error 9)"));
    }
    // A new archive that receives nothing leaves no file.
    LibzipArchive(missing, LibzipAccessMode::create).commit();
    EXPECT_FALSE(QFile::exists(missing));
    const QString notZip = temp.write(QStringLiteral("text.zip"), "not a zip at all");
    EXPECT_THROW(LibzipArchive(notZip, LibzipAccessMode::read), LibzipError);
}

TEST(LibzipArchive, legacyNamesAreReadInTheCodePageChosenForThem)
{
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("dos.zip"));
    const QByteArray russian("\x8F\xE0\xA8\xA2\xA5\xE2.txt");
    writeTestZip(path, {{russian, "x"}, {"docs/", {}, true}, {"plain.txt", "y"}});
    // The choice is recorded before the archive opens. It is kept outside the archive, so it has
    // to be cleared below or it would reach later readers of the same name.
    LegacyNames::recordChoice(LegacyCodePage::cp866, {russian});
    {
        const LibzipArchive archive(path, LibzipAccessMode::read);
        EXPECT_EQ(names(archive), (QStringList {"Привет.txt", "docs/", "plain.txt"}));
        ASSERT_TRUE(archive.legacyNames());
        EXPECT_TRUE(archive.legacyNames()->isOverridden);
        EXPECT_EQ(archive.indexOfEntry(QStringLiteral("Привет.txt")), 0);
        const std::optional<LibzipEntryInfo> docs = archive.entryInfo(1);
        ASSERT_TRUE(docs);
        EXPECT_TRUE(docs->isDirectory);
        EXPECT_FALSE(docs->isSymlink);
    }
    LegacyNames::recordChoice(std::nullopt, {russian});
    const LibzipArchive archive(path, LibzipAccessMode::read);
    EXPECT_NE(names(archive).first(), QStringLiteral("Привет.txt"));
}

TEST(LibzipArchive, updatesReplaceDeleteAndAddOnlyAtCommit)
{
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("a.zip"));
    // "café.txt" stored in CP437, as old tools did.
    writeTestZip(path, {{"docs", {}, true}, {"keep.txt", "old"}, {"caf\x82.txt", "old café"}});
    const QString replacement = temp.write(QStringLiteral("src/keep.txt"), "new");
    const QString cafe = temp.write(QStringLiteral("src/café.txt"), "new café");
    // An e followed by a combining acute accent: other bytes than the single é of the source file,
    // but the same name once both are normalized.
    const QString decomposed = QStringLiteral("cafe\u0301.txt");
    {
        LibzipArchive archive(path, LibzipAccessMode::update);
        archive.deleteEntry(QStringLiteral("docs/"));
        archive.addFile(replacement, QStringLiteral("keep.txt"));
        // The same name in decomposed form is the same name: it replaces the legacy entry.
        archive.addFile(cafe, decomposed);
        archive.addFolder(QStringLiteral("new"));
        // A folder has the same name with or without the trailing slash, so the second add is a
        // duplicate and throws. Neither this error nor the next one spoils the changes already
        // queued, which the commit still writes.
        EXPECT_THROW(archive.addFolder(QStringLiteral("new/")), LibzipError);
        EXPECT_THROW(archive.deleteEntry(QStringLiteral("absent")), LibzipError);
        // Nothing is written before the commit.
        EXPECT_EQ(namesIn(path), (QStringList {"docs/", "keep.txt", "café.txt"}));
        archive.commit();
    }
    const LibzipArchive archive(path, LibzipAccessMode::read);
    // Replaced entries keep their places and new ones go to the end. The replaced legacy entry
    // takes the spelling it was added with, here the decomposed one, while the lookup below still
    // finds it by the composed form.
    EXPECT_EQ(names(archive), (QStringList {"keep.txt", decomposed, "new/"}));
    EXPECT_EQ(archive.readData(*archive.indexOfEntry(QStringLiteral("keep.txt")), std::nullopt, 100), "new");
    EXPECT_EQ(
        archive.readData(*archive.indexOfEntry(QStringLiteral("café.txt")), std::nullopt, 100), "new café");
    // Reading stops at the limit.
    EXPECT_THROW(archive.readData(0, std::nullopt, 2), LibzipError);

    // Dropped without a commit, changes are lost; emptied and committed, the archive is gone.
    {
        // The inner scope destroys the archive with its deletion still pending, so the count of
        // three afterwards shows that the destructor does not commit.
        LibzipArchive dropped(path, LibzipAccessMode::update);
        dropped.deleteEntry(QStringLiteral("keep.txt"));
    }
    EXPECT_EQ(namesIn(path).size(), 3);
    LibzipArchive emptied(path, LibzipAccessMode::update);
    // The names come from the file on disk, so the list stays complete while the deletions queue
    // up.
    for (const QString& name : namesIn(path))
        emptied.deleteEntry(name);
    emptied.commit();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(LibzipArchive, addedFilesAreEncryptedFoldersNotLinksStayLinksSpecialFilesAreRefused)
{
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("locked.zip"));
    const QString secret = temp.write(QStringLiteral("src/secret.txt"), "secret");
    const QString link = temp.symlink(QStringLiteral("/etc/passwd"), QStringLiteral("src/link"));
    // Opening a FIFO for reading blocks until a writer appears, so it must be refused by its type
    // before anything tries to read it.
    const QString fifo = temp.filePath(QStringLiteral("src/fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        LibzipArchive archive(path, LibzipAccessMode::create);
        archive.setWritePassword(QStringLiteral("pw"));
        archive.addFolder(QStringLiteral("folder"));
        archive.addFile(secret, QStringLiteral("folder/secret.txt"));
        archive.addFile(link, QStringLiteral("link"));
        EXPECT_THROW(archive.addFile(fifo, QStringLiteral("fifo")), LibzipError);
        archive.commit();
    }
    LibzipArchive archive(path, LibzipAccessMode::read);
    const QList<LibzipEntryInfo> infos = archive.entryInfos();
    ASSERT_EQ(infos.size(), 3);
    // The password covers the file but not the folder. The link is not locked either: its content,
    // the target path, is read below without a password.
    EXPECT_FALSE(infos[0].isEncrypted);
    EXPECT_TRUE(infos[1].isEncrypted);
    EXPECT_EQ(infos[1].encryptionMethod, ZIP_EM_AES_256);
    EXPECT_TRUE(infos[2].isSymlink);
    EXPECT_THROW(archive.readData(1, std::nullopt, 100), LibzipError);
    EXPECT_THROW(archive.readData(1, QStringLiteral("wrong"), 100), LibzipError);
    EXPECT_EQ(archive.readData(1, QStringLiteral("pw"), 100), "secret");
    EXPECT_EQ(archive.readData(2, std::nullopt, 100), "/etc/passwd");
}

TEST(LibzipArchive, aFailedWriteRaisesAndLeavesTheArchiveAndFolderAsTheyWere)
{
    TempDir temp;
    const QString folder = temp.mkdir(QStringLiteral("out"));
    const QString path = folder + QStringLiteral("/a.zip");
    writeTestZip(path, {{"one.txt", "1"}});
    const QByteArray before = fileContents(path);
    const QString source = temp.write(QStringLiteral("gone.txt"), "soon gone");
    LibzipArchive archive(path, LibzipAccessMode::update);
    archive.addFile(source, QStringLiteral("gone.txt"));
    // addFile has only noted where the source is; the bytes are read at commit. Removing the file
    // in between makes the write fail halfway.
    QFile::remove(source);
    try {
        archive.commit();
        FAIL() << "a write that could not read its source succeeded";
    } catch (const LibzipError& error) {
        EXPECT_EQ(error.which, LibzipError::closeFailed);
        EXPECT_EQ(error.text(), QStringLiteral("Failed to save ZIP archive"));
    }
    EXPECT_EQ(fileContents(path), before);
    // The listing also shows that no temporary file of the failed write stays beside the archive.
    EXPECT_EQ(folderEntries(folder), QStringList {"a.zip"});

    LibzipArchive cancelled(path, LibzipAccessMode::update);
    cancelled.addFile(temp.write(QStringLiteral("more.txt"), "more"), QStringLiteral("more.txt"));
    cancelled.setCancelCallback([] { return true; });
    try {
        cancelled.commit();
        FAIL() << "a cancelled write succeeded";
    } catch (const SomeArchiveError& error) {
        // A cancelled commit raises SomeArchiveError with cancelledOperation, so callers can tell
        // it from a write that failed with closeFailed.
        EXPECT_EQ(error.which, SomeArchiveError::cancelledOperation);
    }
    EXPECT_EQ(fileContents(path), before);
    EXPECT_EQ(folderEntries(folder), QStringList {"a.zip"});
}

TEST(LibzipArchive, aChangedCopyIsWrittenAtItsOwnPathAndTheArchiveStaysAsItWas)
{
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("a.zip"));
    const QByteArray big = incompressibleBytes(600 * 1024, 1);
    // Names in CP437 and in UTF-8 beside plain ones.
    QList<TestArchiveEntry> entries {{"big.bin", big}, {"gone.txt", "gone"}, {"docs/", {}, true},
        {"caf\x82.txt", "legacy"}, {"\xc3\xa9t\xc3\xa9.txt", "summer"}};
    for (int index = 0; index < 300; ++index)
        entries.append({"docs/" + QByteArray::number(index) + ".txt", QByteArray::number(index)});
    writeTestZip(path, entries);
    const QByteArray before = fileContents(path);
    const QString changed = temp.filePath(QStringLiteral(".changed.zip"));
    const QByteArray large = incompressibleBytes(3 * 1024 * 1024, 2);
    const QString largeSource = temp.write(QStringLiteral("src/large.bin"), large);
    const QString smallSource = temp.write(QStringLiteral("src/small.txt"), "small");
    {
        // With a second path in place of an access mode, entries are read from the first file and
        // the commit writes to the second.
        LibzipArchive archive(path, changed);
        archive.deleteEntry(QStringLiteral("gone.txt"));
        archive.addFile(largeSource, QStringLiteral("large.bin"));
        archive.addFile(smallSource, QStringLiteral("docs/small.txt"));
        archive.commit();
    }
    EXPECT_EQ(fileContents(path), before);
    {
        const LibzipArchive result(changed, LibzipAccessMode::read);
        // The archive starts with 5 + 300 = 305 entries; one is deleted and two are added, which
        // leaves 306.
        EXPECT_EQ(result.entryInfos().size(), entries.size() + 1);
        EXPECT_FALSE(result.indexOfEntry(QStringLiteral("gone.txt")));
        const auto read = [&](const char* name) {
            const std::optional<int64_t> index = result.indexOfEntry(QString::fromUtf8(name));
            // A missing entry becomes a text that matches no expected content, so the comparison
            // fails instead of an empty optional being dereferenced. The limit of 8 MiB leaves
            // room for the largest entry, 3 MiB.
            return index ? result.readData(*index, std::nullopt, 8 << 20) : QByteArray("(missing)");
        };
        EXPECT_EQ(read("big.bin"), big);
        EXPECT_EQ(read("large.bin"), large);
        EXPECT_EQ(read("docs/small.txt"), "small");
        EXPECT_EQ(read("docs/299.txt"), "299");
        QList<QByteArray> encoded;
        for (const QString& name : names(result))
            encoded.append(encodedFileName(name));
        // The encoded names must match the decoded ones position by position, also for the entry
        // first stored in CP437.
        EXPECT_EQ(result.encodedEntryNames(), encoded);
    }
    // The path has to be free again, since a commit refuses to write over a file that is already
    // there.
    ASSERT_TRUE(QFile::remove(changed));

    // Nothing changed: nothing written. Cancelled: nothing left. A name already taken stays as it was.
    LibzipArchive(path, changed).commit();
    EXPECT_FALSE(QFile::exists(changed));
    {
        LibzipArchive cancelled(path, changed);
        cancelled.addFile(smallSource, QStringLiteral("small.txt"));
        cancelled.setCancelCallback([] { return true; });
        EXPECT_THROW(cancelled.commit(), SomeArchiveError);
    }
    EXPECT_FALSE(QFile::exists(changed));
    temp.write(QStringLiteral(".changed.zip"), "someone else's");
    {
        // Opening succeeds although the target exists; it is the commit that refuses and leaves
        // the other file's content alone.
        LibzipArchive taken(path, changed);
        taken.deleteEntry(QStringLiteral("gone.txt"));
        EXPECT_THROW(taken.commit(), LibzipError);
    }
    EXPECT_EQ(fileContents(changed), "someone else's");
    ASSERT_TRUE(QFile::remove(changed));

    // Left without entries, the copy is an empty archive, never a removed original.
    {
        LibzipArchive emptied(path, changed);
        // Deleting from index 304 down to 0 works whether or not a deletion renumbers the entries
        // behind it. The signed index lets the loop end at -1.
        for (qsizetype index = entries.size() - 1; index >= 0; --index)
            emptied.deleteEntryAt(uint64_t(index));
        emptied.commit();
    }
    EXPECT_EQ(fileContents(path), before);
    EXPECT_TRUE(LibzipArchive(changed, LibzipAccessMode::read).entryInfos().isEmpty());
    // The listing includes hidden names, so a leftover temporary file would show up here.
    EXPECT_EQ(folderEntries(temp.path()), (QStringList {".changed.zip", "a.zip", "src"}));
}

// A zip whose entry declares fewer bytes than it holds: both headers say 100, the data inflates to 1 MiB.
void writeUnderstatedZip(const QString& path)
{
    // The large entry comes first because the patch below changes the first header of each kind
    // that it finds.
    writeTestZip(path, {{"bomb.bin", QByteArray(1 << 20, '\0')}, {"ok.txt", "fine"}});
    QByteArray bytes = fileContents(path);
    const auto patch = [&](const QByteArray& signature, int offset) {
        const qsizetype at = bytes.indexOf(signature);
        ASSERT_GE(at, 0);
        const quint32 size = 100;
        ::memcpy(bytes.data() + at + offset, &size, 4);
    };
    // The uncompressed size is a four-byte field, 22 bytes into a local file header and 24 bytes
    // into a central directory header. Both are changed so that they agree with each other and
    // only the data contradicts them.
    patch(QByteArray("PK\x03\x04", 4), 22);
    patch(QByteArray("PK\x01\x02", 4), 24);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(LibzipArchive, extractionStaysInsideAndStopsAtDeclaredSizes)
{
    TempDir temp;
    // A sibling of the destination, so that both the absolute path and the link below have a real
    // folder to reach.
    const QString outside = temp.mkdir(QStringLiteral("outside"));
    const QString dest = temp.mkdir(QStringLiteral("dest"));
    const QString hostile = temp.filePath(QStringLiteral("hostile.zip"));
    {
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(hostile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        const auto add = [&](const QByteArray& name, const QByteArray& data, bool link = false) {
            // libzip reads the buffer only at zip_close, when the caller's temporary QByteArray is
            // gone, so each entry gets its own copy. The last argument of zip_source_buffer passes
            // ownership, and libzip frees the copy. At least one byte is requested because
            // malloc(0) may return null.
            void* copy = ::malloc(size_t(std::max<qsizetype>(data.size(), 1)));
            ::memcpy(copy, data.constData(), size_t(data.size()));
            const zip_int64_t index = zip_file_add(zip, name.constData(),
                zip_source_buffer(zip, copy, zip_uint64_t(data.size()), 1), ZIP_FL_ENC_RAW);
            ASSERT_GE(index, 0);
            // A ZIP link is an entry whose data is the target path and whose Unix mode, in the
            // upper 16 bits of the external attributes, says S_IFLNK.
            if (link)
                zip_file_set_external_attributes(
                    zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        };
        add("ok.txt", "fine");
        add("../escape.txt", "up");
        add(QFile::encodeName(outside) + "/absolute.txt", "absolute");
        // If this link were created, the next entry would be written through it into the outside
        // folder.
        add("out", QFile::encodeName(outside), true);
        add("out/pwned.txt", "through the link");
        // From dest/sub the target ../.. is the parent of dest, so this link is refused. The next
        // one, ../ok.txt, resolves to dest/ok.txt and is kept.
        add("sub/up", "../..", true);
        add("sub/in", "../ok.txt", true);
        ASSERT_EQ(zip_close(zip), 0);
    }
    const ExtractionResult result = LibzipArchive(hostile, LibzipAccessMode::read).extractAll(dest);
    EXPECT_EQ(folderEntries(outside), QStringList {});
    EXPECT_EQ(folderEntries(temp.path()), (QStringList {"dest", "hostile.zip", "outside"}));
    // The refused link leaves its name free: the later entry makes a real folder there.
    EXPECT_EQ(folderEntries(dest), (QStringList {"ok.txt", "out", "sub"}));
    EXPECT_FALSE(QFileInfo(dest + QStringLiteral("/out")).isSymLink());
    EXPECT_EQ(folderEntries(dest + QStringLiteral("/sub")), QStringList {"in"});
    EXPECT_EQ(QFile::symLinkTarget(dest + QStringLiteral("/sub/in")), dest + QStringLiteral("/ok.txt"));
    EXPECT_EQ(result.refusedEntries,
        (QStringList {"../escape.txt", outside + QStringLiteral("/absolute.txt"), "out", "sub/up"}));
    // The three are ok.txt, out/pwned.txt and sub/in; the folders made on the way to them do not
    // count.
    EXPECT_EQ(result.writtenItems, 3u);

    const QString bomb = temp.filePath(QStringLiteral("bomb.zip"));
    writeUnderstatedZip(bomb);
    const QString bombDest = temp.mkdir(QStringLiteral("bomb"));
    // The data runs past the declared 100 bytes, which ends the whole extraction. The entry ok.txt
    // comes later in the archive and is not written either.
    EXPECT_THROW(LibzipArchive(bomb, LibzipAccessMode::read).extractAll(bombDest), LibzipError);
    // Nothing partial stays, under its name or a hidden one.
    EXPECT_EQ(folderEntries(bombDest), QStringList {});

    LibzipArchive archive(hostile, LibzipAccessMode::read);
    // The callback asks to cancel from its first call, so not even the harmless first entry may
    // remain in the folder.
    archive.setCancelCallback([] { return true; });
    const QString cancelDest = temp.mkdir(QStringLiteral("cancel"));
    EXPECT_THROW(archive.extractAll(cancelDest), SomeArchiveError);
    EXPECT_EQ(folderEntries(cancelDest), QStringList {});
}

} // namespace
