/*
 * Drives archive work end to end through FileOperation: creating, extracting, adding, trashing,
 * deleting, renaming and receiving entries, with checks on files, archive listings, the undo stack
 * and the window's messages. The fixture installs its own window and data folder, so the Trash
 * lies inside the test's directory. Tests set `answers` first, then runOperation() starts the
 * command and spins the event loop until it finishes; compress() and extract() build on it and
 * return the path the window was asked to select. Tests that undo changes to an archive also
 * install an ArchiveWorkFolder for the earlier versions.
 */
#include "model/operations/FileOperation.h"

#include "model/archives/ArchiveExtraction.h"
#include "model/archives/LibzipArchive.h"
#include "model/archives/SevenZipCommand.h"
#include "model/archives/SomeArchive.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/ArchiveEntriesMimeData.h"
#include "model/operations/OperationErrors.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "support/ListedEntries.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include "OperationTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QUrl archiveTestURL(const QString& path)
{
    return localFileURL(path);
}

// An archive's bytes with its compression undone (a tar's headers, a zip as it is).
QByteArray uncompressedBytes(const QString& path)
{
    QByteArray bytes;
    archive* reader = archive_read_new();
    // With the filters enabled but the raw format as the sole format, libarchive undoes the
    // compression and hands the result over as one entry. A tar inside is not parsed, so its
    // headers, and the names in them, stay visible as bytes.
    archive_read_support_filter_all(reader);
    archive_read_support_format_raw(reader);
    archive_entry* entry = nullptr;
    if (archive_read_open_filename(reader, encodedFileName(path).constData(), 1 << 16) == ARCHIVE_OK
        && archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        char buffer[4096];
        la_ssize_t read = 0;
        // Stops at 0 for the end and at a negative value for an error, so a broken stream gives
        // the bytes read up to there; a file that cannot be opened gives an empty array.
        while ((read = archive_read_data(reader, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, read);
    }
    archive_read_free(reader);
    return bytes;
}

// Gives the whole st_mode, file type included, so callers mask with 07777 for permissions or test
// the type with S_ISLNK. A link itself is examined, not its target, and a path that does not exist
// gives 0.
unsigned modeOf(const QString& path)
{
    struct stat info
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode;
}

// One entry of an archive a test writes itself, as an attacker could.
struct CraftedEntry
{
    QByteArray path;
    // One of libarchive's AE_IF values; a hard link is given AE_IFREG and told apart by hardLink.
    unsigned type;
    QByteArray data;
    // The link target of a symbolic link, or the earlier entry a hard link names.
    QByteArray link;
    unsigned mode;
    bool hardLink;
};

CraftedEntry craftedFile(const QByteArray& path, const QByteArray& data, unsigned mode = 0644)
{
    return {path, AE_IFREG, data, {}, mode, false};
}

// A symbolic link by default. A hard link has no file type of its own, so it goes in as a regular
// file with hardLink set, and writeCraftedArchive() then stores the target as the name of an
// earlier entry.
CraftedEntry craftedLink(const QByteArray& path, const QByteArray& target, bool hard = false)
{
    return {path, unsigned(hard ? AE_IFREG : AE_IFLNK), {}, target, 0644, hard};
}

// Hands names and link targets to libarchive exactly as given, with no cleaning of .. or leading
// slashes on this side. It returns void because ASSERT_EQ leaves the function with a plain return;
// the calling test carries on after such a failure.
void writeCraftedArchive(const QString& path, bool zip, const QList<CraftedEntry>& entries)
{
    archive* writer = archive_write_new();
    if (zip)
        archive_write_set_format_zip(writer);
    else
        archive_write_set_format_pax_restricted(writer);
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const CraftedEntry& crafted : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, crafted.path.constData());
        archive_entry_set_filetype(entry, crafted.type);
        archive_entry_set_perm(entry, crafted.mode);
        archive_entry_set_mtime(entry, 1'600'000'000, 0);
        if (crafted.hardLink)
            archive_entry_set_hardlink(entry, crafted.link.constData());
        else if (crafted.type == AE_IFLNK)
            archive_entry_set_symlink(entry, crafted.link.constData());
        if (crafted.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        // Links and device nodes declare a size of 0, since no data follows their header. A
        // regular file declares its exact size, which the writer is told before the data is
        // written.
        archive_entry_set_size(
            entry, crafted.type == AE_IFREG && !crafted.hardLink ? crafted.data.size() : 0);
        // libarchive's codes fall further below zero as they get worse, so this accepts success
        // and warnings and fails on an entry that could not be stored.
        EXPECT_GE(archive_write_header(writer, entry), ARCHIVE_WARN) << archive_error_string(writer);
        if (!crafted.data.isEmpty())
            archive_write_data(writer, crafted.data.constData(), size_t(crafted.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes what the format keeps at its end, such as a zip's central directory, without
    // which the file could not be read back.
    archive_write_close(writer);
    archive_write_free(writer);
}

// The application's working folder, where earlier versions of changed archives wait for undo, for one
// test; set back when it goes.
class ArchiveWorkFolder
{
public:
    // The three folders are read in the initialiser list, before set() replaces them as a group;
    // Trash and favourites are passed back unchanged, so that just the work folder differs.
    // Declare it after the TempDir whose path it takes: it is then destroyed first, and the old
    // setting is back before the folder goes.
    explicit ArchiveWorkFolder(const QString& path)
        : m_trash(workingFolders().privateTrashFolderURL())
        , m_work(workingFolders().appWorkFolderURL())
        , m_favorites(workingFolders().favoritesFolderURL())
    {
        QDir().mkpath(path);
        workingFolders().set(m_trash, QUrl::fromLocalFile(path), m_favorites);
    }
    ~ArchiveWorkFolder() { workingFolders().set(m_trash, m_work, m_favorites); }

private:
    std::optional<QUrl> m_trash;
    std::optional<QUrl> m_work;
    std::optional<QUrl> m_favorites;
};

// Fixture for tests that run operations in a window of their own. The key window and the
// environment are process-wide, so SetUp() saves them and TearDown() puts them back, while `dir`,
// `window` and `answers` are new for each test.
class ArchiveOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        // The home Trash lives under this variable, so trashed items land in data/Trash inside
        // `dir`, where trashFiles() looks, and not in the user's own Trash.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        // keyWindowStates() gives a reference to a process-wide pointer. It is aimed at the
        // fixture's window here and set back in TearDown(), before that window is destroyed.
        m_previousKeyWindow = keyWindowStates();
        keyWindowStates() = &window;
    }
    void TearDown() override
    {
        keyWindowStates() = m_previousKeyWindow;
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    // Runs one operation to its end, answering its questions as `answers` says; gives whether it ended.
    bool runOperation(const std::function<void(FileOperation&)>& start, bool cancelAtOnce = false)
    {
        auto operation = FileOperation::create(&window);
        bool finished = false;
        // Declared after `finished` so that it is destroyed before it: the handler writes to that
        // local by reference and must be disconnected before the local goes.
        QObject context;
        QObject::connect(operation.get(), &FileOperation::finished, &context, [&] { finished = true; });
        // Attached before the command starts, so a question raised at once finds its handler. The
        // question counts are kept in `answers` and outlast a run, which is why tests set them to
        // zero before a run they count.
        opstest::answerQuestions(operation, answers, context);
        start(*operation);
        // Requested as soon as the start call returns and before this function spins the event
        // loop, so the cancel comes as early as a caller can give it.
        if (cancelAtOnce)
            operation->operationProgress().progress.cancel();
        const bool ended = waitUntil([&] { return finished; }, 60s);
        // Lets events queued behind the finished signal be delivered before the caller looks at
        // the results.
        spinEventLoop(20ms);
        return ended;
    }

    QString compress(
        const QStringList& paths, const QString& archive, const std::optional<QString>& password = {})
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(archiveTestURL(path));
        // Cleared so that a run that fails cannot return the previous run's selection.
        window.pendingSelectURLs.reset();
        EXPECT_TRUE(runOperation(
            [&](FileOperation& operation) { operation.compress(urls, archiveTestURL(archive), password); }));
        // The path the operation made, which can differ from the one asked for when that name was
        // taken. It is empty unless precisely one item is to be selected, which tests use as the
        // sign that nothing was made.
        return window.pendingSelectURLs && window.pendingSelectURLs->size() == 1
            ? localFilePath(window.pendingSelectURLs->first())
            : QString();
    }

    QString extract(
        const QString& archive, const QString& folder, const std::optional<QString>& password = std::nullopt)
    {
        window.pendingSelectURLs.reset();
        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            operation.extractArchive(archiveTestURL(archive), folder, password);
        }));
        // Follows the rule of compress(), but cleans the path: a folder's URL may end in a slash,
        // and cleanPath() drops it so that the result compares equal to a plain path.
        return window.pendingSelectURLs && window.pendingSelectURLs->size() == 1
            ? QDir::cleanPath(localFilePath(window.pendingSelectURLs->first()))
            : QString();
    }

    // Takes one step of the window's undo stack and waits for it. `done` tells by a visible effect
    // that the step is over, so it should be false before the step starts, or the wait would prove
    // nothing.
    bool undoOrRedo(bool redo, const std::function<bool()>& done)
    {
        return opstest::undoStepAndWait(window, redo, done);
    }

    // The Trash keeps items under files and their records under info, following the freedesktop
    // layout. This is the former, inside the data folder that SetUp() points XDG_DATA_HOME to.
    QString trashFiles() const { return dir.filePath(QStringLiteral("data/Trash/files")); }

    // "Src" with docs/a.txt, docs/b.txt and c.txt; its path.
    QString writeDocsAndC()
    {
        dir.write(QStringLiteral("Src/docs/a.txt"), "a");
        dir.write(QStringLiteral("Src/docs/b.txt"), "b");
        dir.write(QStringLiteral("Src/c.txt"), "c");
        return dir.filePath(QStringLiteral("Src"));
    }

    TempDir dir;
    States window;
    // A name the archive has already: both are kept unless a test says otherwise.
    opstest::Answerer answers = [] {
        // Just the file answer is preset. A test that expects folder conflicts or read and write
        // errors assigns answers.folder or answers.error itself before it runs the operation.
        opstest::Answerer keepBoth;
        keepBoth.file = [](FileOperation& operation) {
            operation.answerFileConflict(FileOperation::FileAnswer::keepBoth, false);
        };
        return keepBoth;
    }();

private:
    QByteArray m_savedDataHome;
    QPointer<States> m_previousKeyWindow;
};

} // namespace

// Works on URLs alone, so none of the paths has to exist. Each row is checked for two results, the
// destination and the format that is really used, because the format can change with the items.
TEST(ArchiveNames, compressionTargetFollowsTheItemsAndTheChosenFormat)
{
    const QUrl work = archiveTestURL(QStringLiteral("/home/ann/Work"));
    const auto in = [](const char* name) {
        return archiveTestURL(QStringLiteral("/home/ann/Work/") + QLatin1String(name));
    };
    struct Case
    {
        QList<QUrl> items;
        // Tells whether a lone item is a folder. A bare gz or xz stream holds a single file, so a
        // folder keeps its tar.
        bool singleIsFolder;
        ArchiveFormat chosen;
        QString destination;
        // May differ from `chosen`: one file with tarGz becomes a bare gz.
        ArchiveFormat format;
    };
    // A lone file needs no tar, so tarGz and tarXz shrink to gz and xz and the full name is kept:
    // notes.txt.gz. The other formats replace the last extension: photo.v2.jpg gives photo.v2.7z.
    // A leading dot does not start an extension, so .profile gives .profile.zip. Several items
    // take the name of the folder on show, and in the root, which has no name, Archive.
    const QList<Case> cases {
        {{in("notes.txt")}, false, ArchiveFormat::tarGz, "/home/ann/Work/notes.txt.gz", ArchiveFormat::gz},
        {{in("notes.txt")}, false, ArchiveFormat::tarXz, "/home/ann/Work/notes.txt.xz", ArchiveFormat::xz},
        {{in("notes.txt")}, false, ArchiveFormat::zip, "/home/ann/Work/notes.zip", ArchiveFormat::zip},
        {{in("notes.txt")}, false, ArchiveFormat::tar, "/home/ann/Work/notes.tar", ArchiveFormat::tar},
        {{in("Photos")}, true, ArchiveFormat::tarGz, "/home/ann/Work/Photos.tar.gz", ArchiveFormat::tarGz},
        {{in("photo.v2.jpg")}, false, ArchiveFormat::sevenZ, "/home/ann/Work/photo.v2.7z",
            ArchiveFormat::sevenZ},
        {{in(".profile")}, false, ArchiveFormat::zip, "/home/ann/Work/.profile.zip", ArchiveFormat::zip},
        {{in("a"), in("b"), in("c")}, false, ArchiveFormat::zip, "/home/ann/Work/Work.zip",
            ArchiveFormat::zip},
        {{archiveTestURL("/a"), archiveTestURL("/b")}, false, ArchiveFormat::zip, "/Archive.zip",
            ArchiveFormat::zip},
    };
    for (const Case& c : cases) {
        const QUrl shown
            = c.items.first().path().startsWith(u"/home") ? work : archiveTestURL(QStringLiteral("/"));
        const CompressionTarget target = compressionTarget(c.items, c.singleIsFolder, shown, c.chosen);
        EXPECT_EQ(target.destination.toLocalFile(), c.destination);
        EXPECT_EQ(target.format, c.format) << c.destination.toStdString();
    }

    EXPECT_EQ(commonParentURL({archiveTestURL("/a/b/c.txt")}), archiveTestURL("/a/b"));
    // Parents are compared by whole components: both paths begin with the text /a/b, but one lies
    // in the folder b and the other in bc, so they meet in /a.
    EXPECT_EQ(
        commonParentURL({archiveTestURL("/a/b/c.txt"), archiveTestURL("/a/bc/d")}), archiveTestURL("/a"));
    EXPECT_EQ(commonParentURL({archiveTestURL("/a/b"), archiveTestURL("/x/y")}), archiveTestURL("/"));
    // An empty list has no common parent, and neither has a URL that is not a local file.
    EXPECT_EQ(commonParentURL({}), std::nullopt);
    EXPECT_EQ(commonParentURL({QUrl(QStringLiteral("https://example.com/a"))}), std::nullopt);
}

// One set of items goes through each format in turn: a file with its own mode and time, names
// outside ASCII, a folder with an empty one in it, and a link. The archive is made in Work and
// extracted into a separate folder per format, so no round sees another's result.
TEST_F(ArchiveOperationsTest, filesFoldersLinksAndUnicodeNamesComeBackFromEachFormat)
{
    const QString work = dir.mkdir(QStringLiteral("Work"));
    const QString notes = dir.write(QStringLiteral("Work/notes.txt"), "plain notes\n");
    ::chmod(QFile::encodeName(notes).constData(), 0640);
    // An even second: zip keeps times to two seconds.
    setModificationTime(notes, FileTime(std::chrono::seconds(1'600'000'000)));
    const QString unicode = dir.write(QStringLiteral("Work/Ünïcødé 文件.txt"), "ünïcødé");
    dir.write(QStringLiteral("Work/Фото/снимок.txt"), QByteArray(200'000, 'x'));
    // An empty folder has no file to imply it, so it can come back just when the archive holds an
    // entry for the folder itself.
    dir.mkdir(QStringLiteral("Work/Фото/Empty"));
    // The target is relative, so the extracted link must lead to the extracted notes.txt beside
    // it.
    const QString link = dir.symlink(QStringLiteral("notes.txt"), QStringLiteral("Work/link to notes"));
    const QStringList items {notes, unicode, dir.filePath(QStringLiteral("Work/Фото")), link};

    for (const char* extension : {"zip", "tar.gz", "tar.xz", "tar.bz2", "tar.lz4", "tar.zlib", "tar", "7z"}) {
        SCOPED_TRACE(extension);
        const QString out = dir.mkdir(QStringLiteral("out-") + QLatin1String(extension));
        const QString archive = compress(items, work + QStringLiteral("/Work.") + QLatin1String(extension));
        ASSERT_EQ(archive, work + QStringLiteral("/Work.") + QLatin1String(extension));
        EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Compress"));

        // The folder is named after the archive without its whole extension: Work.tar.gz gives
        // Work, not Work.tar.
        const QString result = extract(archive, out);
        ASSERT_EQ(result, out + QStringLiteral("/Work"));
        // The new folder is made as any new folder is, whatever the extraction needed meanwhile.
        EXPECT_EQ(modeOf(result) & 07777, modeOf(out) & 07777);
        EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Extract Archive"));
        EXPECT_EQ(
            folderEntries(result), (QStringList {"link to notes", "notes.txt", "Ünïcødé 文件.txt", "Фото"}));
        EXPECT_EQ(fileContents(result + QStringLiteral("/notes.txt")), "plain notes\n");
        EXPECT_EQ(modeOf(result + QStringLiteral("/notes.txt")) & 07777, 0640u);
        EXPECT_EQ(fileContents(result + QStringLiteral("/Ünïcødé 文件.txt")), "ünïcødé");
        EXPECT_EQ(fileContents(result + QStringLiteral("/Фото/снимок.txt")), QByteArray(200'000, 'x'));
        EXPECT_TRUE(QFileInfo(result + QStringLiteral("/Фото/Empty")).isDir());
        // symLinkTarget() gives an absolute path, resolved against the link's own folder, so this
        // also fails if the link still leads to the original in Work.
        EXPECT_EQ(QFile::symLinkTarget(result + QStringLiteral("/link to notes")),
            result + QStringLiteral("/notes.txt"));
        EXPECT_TRUE(S_ISLNK(modeOf(result + QStringLiteral("/link to notes"))));
        EXPECT_EQ(QFileInfo(result + QStringLiteral("/notes.txt")).lastModified().toSecsSinceEpoch(),
            1'600'000'000);
        QFile::remove(archive);
    }
}

// The archive of an item whose name has 255 bytes gets a name the folder takes, its stem shortened.
TEST_F(ArchiveOperationsTest, theArchiveOfTheLongestNameIsMadeUnderAShortenedName)
{
    // 251 letters and .txt make 255 bytes, the longest name the usual Linux file systems take.
    const QString name = QString(251, u'r') + QStringLiteral(".txt");
    const QString original = dir.write(name, "long");
    // With .zip added the name would have 259 bytes. Four letters are dropped from the stem, 247 +
    // 8 for .txt.zip = 255, so the item's own extension survives.
    const QString made = compress({original}, dir.filePath(name + QStringLiteral(".zip")));
    EXPECT_EQ(QFileInfo(made).fileName().toStdString(),
        (QString(247, u'r') + QStringLiteral(".txt.zip")).toStdString());
    // Nothing half-made stays behind under a hidden name.
    QStringList entries = folderEntries(dir.path());
    // In sorted order the archive comes first: both names start with 247 letters r, and then its
    // dot sorts before the next r.
    entries.sort();
    EXPECT_EQ(entries, (QStringList {QFileInfo(made).fileName(), name}));
}

// A taken name gets a number, before the extension for an archive (notes-1.zip) and at the end for
// a folder (notes-1). Whatever had the name first keeps its contents.
TEST_F(ArchiveOperationsTest, newArchivesAndFoldersNeverReplaceWhatIsThere)
{
    const QString notes = dir.write(QStringLiteral("notes.txt"), "notes");
    const QString first = compress({notes}, dir.filePath(QStringLiteral("notes.zip")));
    const QString second = compress({notes}, dir.filePath(QStringLiteral("notes.zip")));
    EXPECT_EQ(first, dir.filePath(QStringLiteral("notes.zip")));
    EXPECT_EQ(second, dir.filePath(QStringLiteral("notes-1.zip")));

    // Occupies the name the extraction would choose, out/notes, with a file that has to survive.
    const QString taken = dir.write(QStringLiteral("out/notes/mine.txt"), "mine");
    const QString result = extract(first, dir.filePath(QStringLiteral("out")));
    EXPECT_EQ(result, dir.filePath(QStringLiteral("out/notes-1")));
    EXPECT_EQ(fileContents(taken), "mine");
    EXPECT_EQ(fileContents(result + QStringLiteral("/notes.txt")), "notes");
    // Nothing half-made stays behind under a hidden name.
    EXPECT_EQ(folderEntries(dir.filePath(QStringLiteral("out"))), (QStringList {"notes", "notes-1"}));
    for (const QString& name : folderEntries(dir.path()))
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
}

// A gz or zlib stream has no list of entries, so extraction gives the file itself and no folder
// around it. Here notes.txt.gz and notes.txt.zlib both give notes.txt.
TEST_F(ArchiveOperationsTest, aBareStreamHoldsOneFileAndGivesItBack)
{
    const QString notes = dir.write(QStringLiteral("notes.txt"), "stream me");
    for (const char* extension : {"gz", "zlib"}) {
        SCOPED_TRACE(extension);
        const QString name = QStringLiteral("notes.txt.") + QLatin1String(extension);
        const QString archive = compress({notes}, dir.filePath(name));
        ASSERT_EQ(archive, dir.filePath(name));
        const QString out = dir.mkdir(QStringLiteral("out-") + QLatin1String(extension));
        const QString result = extract(archive, out);
        EXPECT_EQ(result, out + QStringLiteral("/notes.txt"));
        EXPECT_EQ(fileContents(result), "stream me");
    }
    // The name a gzip header gives is used, but only as one name inside the chosen folder.
    const QString named = dir.filePath(QStringLiteral("named.gz"));
    writeTestGzip(named, "../../escaped.txt", 0, "header named");
    const QString out = dir.mkdir(QStringLiteral("out-named"));
    // Nothing of the file's own name, named.gz, is used. The header's ../../escaped.txt is cut
    // down to its last part, so the result is escaped.txt directly inside `out`.
    EXPECT_EQ(extract(named, out), out + QStringLiteral("/escaped.txt"));
    EXPECT_EQ(fileContents(out + QStringLiteral("/escaped.txt")), "header named");

    // A folder does not fit in a bare stream: refused, nothing made.
    dir.write(QStringLiteral("Photos/one.jpg"), "one");
    EXPECT_TRUE(compress({dir.filePath(QStringLiteral("Photos"))}, dir.filePath(QStringLiteral("Photos.gz")))
                    .isEmpty());
    // compress() returned an empty path because no selection was set; the reason is in the
    // window's message.
    EXPECT_TRUE(window.errorText.contains(QStringLiteral("exactly one file")))
        << window.errorText.toStdString();
    EXPECT_FALSE(pathExists(dir.filePath(QStringLiteral("Photos.gz"))));
}

// Extracts archives with entries that point outside the new folder: by .. in the path, by an
// absolute path, or through a link written first and then used as a folder. `outside` and `dest`
// lie side by side in `dir`, so an entry that got out would show up where the test looks. The good
// entries must still arrive, and the window must say that some were left out.
TEST_F(ArchiveOperationsTest, hostileEntriesNeverLandOutsideTheNewFolder)
{
    const QString outside = dir.mkdir(QStringLiteral("outside"));
    const QString dest = dir.mkdir(QStringLiteral("dest"));
    const QString victim = dir.write(QStringLiteral("outside/victim.txt"), "untouched");
    struct Case
    {
        const char* name;
        bool zip;
        QList<CraftedEntry> entries;
    };
    const QList<Case> cases {
        {"hostile-tar.tar", false,
            {
                craftedFile("ok.txt", "fine"),
                craftedFile("../escape.txt", "up one"),
                craftedFile("a/../../../escape2.txt", "up three"),
                craftedFile(QFile::encodeName(outside) + "/absolute.txt", "absolute"),
                // A link written first, then entries through it.
                craftedLink("link", QFile::encodeName(outside)),
                craftedFile("link/pwned.txt", "through the link"),
                craftedFile("link/victim.txt", "overwritten"),
                craftedLink("up", ".."),
                craftedFile("up/climbed.txt", "climbed"),
                // Hard links may only name what this archive wrote here.
                craftedLink("hard-out", QFile::encodeName(victim), true),
                craftedLink("hard-through", "link/victim.txt", true),
                craftedLink("hard-ok", "ok.txt", true),
                // Never a device node, never a set-user-ID bit.
                {"null", AE_IFCHR, {}, {}, 0666, false},
                craftedFile("tool", "#!/bin/sh\n", 04755),
            }},
        {"hostile-zip.zip", true,
            {
                craftedFile("ok.txt", "fine"),
                craftedFile("../escape.txt", "up one"),
                craftedFile(QFile::encodeName(outside) + "/absolute.txt", "absolute"),
                craftedLink("link", QFile::encodeName(outside)),
                craftedFile("link/pwned.txt", "through the link"),
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QString::fromLatin1(c.name));
        writeCraftedArchive(archive, c.zip, c.entries);
        // The message is checked for each archive, so the text of the previous one must not
        // remain.
        window.errorText.clear();
        const QString result = extract(archive, dest);
        ASSERT_EQ(result, dest + u'/' + QFileInfo(archive).completeBaseName());
        EXPECT_EQ(fileContents(result + QStringLiteral("/ok.txt")), "fine");
        EXPECT_EQ(folderEntries(outside), QStringList {"victim.txt"});
        EXPECT_EQ(fileContents(victim), "untouched");
        // Where ../escape.txt would land: one level above the new folder is `dest`. The next check
        // looks one level higher still.
        EXPECT_FALSE(pathExists(dest + QStringLiteral("/escape.txt")));
        EXPECT_FALSE(pathExists(dir.filePath(QStringLiteral("escape.txt"))));
        // The link to the outside is not made: what follows goes into a real folder of that name.
        EXPECT_FALSE(QFileInfo(result + QStringLiteral("/link")).isSymLink());
        EXPECT_TRUE(window.errorText.contains(QStringLiteral("were not extracted")))
            << window.errorText.toStdString();
        QFile::remove(archive);
    }
    const QString tar = dest + QStringLiteral("/hostile-tar");
    // The link `up` has the target .., so an entry written through it would appear above the new
    // folder. The entry has to be inside instead, in a real folder named up, as the end of the
    // test checks.
    EXPECT_FALSE(pathExists(dir.filePath(QStringLiteral("climbed.txt"))));
    EXPECT_FALSE(pathExists(dest + QStringLiteral("/climbed.txt")));
    // This hard link named an absolute path outside, so it is left out entirely and not made as a
    // copy.
    EXPECT_FALSE(pathExists(tar + QStringLiteral("/hard-out")));
    // "link/victim.txt" was written inside, in a real folder: a hard link to it stays inside.
    EXPECT_EQ(fileContents(tar + QStringLiteral("/hard-through")), "overwritten");
    EXPECT_EQ(fileContents(tar + QStringLiteral("/hard-ok")), "fine");
    EXPECT_FALSE(pathExists(tar + QStringLiteral("/null")));
    // From 04755 the set-user-ID bit is dropped and the ordinary permissions, 0755, are kept.
    EXPECT_EQ(modeOf(tar + QStringLiteral("/tool")) & 07777, 0755u);
    // Links that point outside are not made at all; nothing was written through them.
    EXPECT_FALSE(QFileInfo(tar + QStringLiteral("/link")).isSymLink());
    EXPECT_FALSE(QFileInfo(tar + QStringLiteral("/up")).isSymLink());
    EXPECT_EQ(fileContents(tar + QStringLiteral("/up/climbed.txt")), "climbed");
}

// Cancels at two levels. The writers and the reader are stopped from their hooks and are expected
// to throw; the operations are cancelled from outside and must leave the folder as it was.
TEST_F(ArchiveOperationsTest, aCancelLeavesNoArchiveAndNoFolderBehind)
{
    dir.write(QStringLiteral("Work/big.bin"), QByteArray(4 << 20, 'b'));
    dir.write(QStringLiteral("Work/small.txt"), "small");
    const QString work = dir.filePath(QStringLiteral("Work"));
    const QString zip = compress({work + QStringLiteral("/big.bin"), work + QStringLiteral("/small.txt")},
        work + QStringLiteral("/Work.zip"));
    ASSERT_FALSE(zip.isEmpty());
    // Taken after Work.zip was made, so the final comparison expects that archive and nothing else
    // new.
    const QStringList before = folderEntries(work);

    // Mid-way through the data, for each writer and for the reader.
    for (const char* extension : {"zip", "tar.gz"}) {
        // progress() counts its calls and isCancelled() turns true after the first one, so the
        // cancel comes when data is already being handled and not before the start.
        int blocks = 0;
        CompressionHooks hooks;
        hooks.progress = [&](uint64_t, uint64_t) { ++blocks; };
        hooks.isCancelled = [&] { return blocks >= 1; };
        const QString target = dir.filePath(QStringLiteral("partial.") + QLatin1String(extension));
        // A try block and not EXPECT_THROW, because the kind of the error matters: a cancel must
        // be told apart from a failed write.
        try {
            writeArchive(
                {work}, dir.path(), target, *ArchiveFormats::fromFileName(target), std::nullopt, hooks);
            ADD_FAILURE() << extension << ": not cancelled";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.kind(), SystemError::Kind::Cancelled) << extension;
        }
        // writeArchive() is called directly here, with no operation around it to tidy up, so the
        // test removes what may be left.
        QFile::remove(target);
    }
    {
        int blocks = 0;
        ExtractionHooks hooks;
        hooks.progress = [&](uint64_t, uint64_t) { ++blocks; };
        hooks.isCancelled = [&] { return blocks >= 1; };
        const QString into = dir.mkdir(QStringLiteral("into"));
        EXPECT_THROW(extractArchiveInto(zip, into, std::nullopt, std::nullopt, hooks), SystemError);
    }

    // The operations clean up after a cancel: no archive, no folder, no hidden staging item, no undo.
    window.undoManager.removeAllActions();
    // The last argument cancels right after the start. Both cancelled operations must still send
    // finished, or runOperation() would give false after its 60 seconds.
    EXPECT_TRUE(runOperation(
        [&](FileOperation& operation) {
            operation.compress({archiveTestURL(work + QStringLiteral("/big.bin"))},
                archiveTestURL(work + QStringLiteral("/big.zip")));
        },
        true));
    EXPECT_TRUE(runOperation(
        [&](FileOperation& operation) { operation.extractArchive(archiveTestURL(zip), work); }, true));
    EXPECT_EQ(folderEntries(work), before);
    EXPECT_FALSE(window.undoManager.canUndo());
}

// Undo and redo move the result between its place and the Trash, first for an archive and then for
// an extracted folder. Each step is awaited by the path vanishing or coming back.
TEST_F(ArchiveOperationsTest, undoMovesTheResultToTheTrashAndRedoBringsItBack)
{
    const QString notes = dir.write(QStringLiteral("Work/notes.txt"), "notes");
    const QString archive = compress({notes}, dir.filePath(QStringLiteral("Work/notes.zip")));
    ASSERT_FALSE(archive.isEmpty());
    ASSERT_TRUE(undoOrRedo(false, [&] { return !pathExists(archive); }));
    EXPECT_TRUE(pathExists(trashFiles() + QStringLiteral("/notes.zip")));
    EXPECT_EQ(window.undoManager.redoActionName(), QStringLiteral("Compress"));
    ASSERT_TRUE(undoOrRedo(true, [&] { return pathExists(archive); }));
    // Redo must not leave a second copy behind in the Trash.
    EXPECT_FALSE(pathExists(trashFiles() + QStringLiteral("/notes.zip")));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Compress"));

    const QString folder = extract(archive, dir.filePath(QStringLiteral("Work")));
    ASSERT_EQ(folder, dir.filePath(QStringLiteral("Work/notes")));
    ASSERT_TRUE(undoOrRedo(false, [&] { return !pathExists(folder); }));
    EXPECT_EQ(fileContents(trashFiles() + QStringLiteral("/notes/notes.txt")), "notes");
    ASSERT_TRUE(undoOrRedo(true, [&] { return pathExists(folder); }));
    EXPECT_EQ(fileContents(folder + QStringLiteral("/notes.txt")), "notes");
    EXPECT_EQ(fileContents(notes), "notes");
}

// The progress record's timer recounts the completed bytes twice a second; the archive's bytes
// survive that recount instead of dropping the bar back to nothing.
TEST_F(ArchiveOperationsTest, theProgressTimersRecountKeepsTheBytesWritten)
{
    const QString notes = dir.write(QStringLiteral("Work/notes.txt"), QByteArray(300000, 'n'));
    // Keeps the operation alive after runOperation() has let go of it, so that its progress can be
    // read once it has finished.
    std::shared_ptr<FileOperation> kept;
    ASSERT_TRUE(runOperation([&](FileOperation& operation) {
        kept = operation.shared_from_this();
        operation.compress({archiveTestURL(notes)},
            archiveTestURL(dir.filePath(QStringLiteral("Work/notes.zip"))), std::nullopt);
    }));
    OperationProgress& progress = kept->operationProgress();
    const int64_t written = progress.progress.completedUnitCount();
    // Without this the comparison below could hold with 0 on both sides.
    ASSERT_GT(written, 0);
    progress.updateCompletedBytes();
    EXPECT_EQ(progress.progress.completedUnitCount(), written);
}

// Without a password, only an archive whose contents are encrypted raises the window's password sheet,
// with the archive and destination recorded; one that is damaged, is no archive or holds nothing says
// why, once. Nothing is made either way. With a password, a wrong one is reported and the right one
// extracts.
TEST_F(ArchiveOperationsTest, onlyAnEncryptedArchiveAsksTheWindowForAPassword)
{
    const QString secret = dir.write(QStringLiteral("Vault/secret.txt"), "the plans");
    const QString locked
        = compress({secret}, dir.filePath(QStringLiteral("Vault/secret.zip")), QStringLiteral("opensesame"));
    ASSERT_FALSE(locked.isEmpty());
    const QString plain = compress({secret}, dir.filePath(QStringLiteral("Vault/plain.zip")));
    ASSERT_FALSE(plain.isEmpty());
    // A zip's directory stands at its end, so cutting the file in half leaves a valid start and no
    // list of entries.
    QByteArray cut = fileContents(plain);
    cut.truncate(cut.size() / 2);
    // `asksPassword` splits the rows: an encrypted archive raises the sheet and gives no message,
    // while the others give a message naming the file and raise no sheet.
    const struct
    {
        QString archive;
        bool asksPassword;
    } cases[] = {
        {locked, true},
        {dir.write(QStringLiteral("Vault/fake.zip"), "this is not a zip file at all"), false},
        // A zip of no entries: only its end-of-directory record.
        {dir.write(QStringLiteral("Vault/none.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')),
            false},
        {dir.write(QStringLiteral("Vault/cut.zip"), cut), false},
    };
    const QString out = dir.mkdir(QStringLiteral("out"));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        window.errorText.clear();
        // The window is put into a state that differs from what an encrypted archive must leave:
        // sheet down, no archive recorded, and the flag for browsing true where false is expected.
        // The checks therefore cannot pass on values from the row before.
        window.setArchivePassword(false);
        window.archiveURL.reset();
        window.archivePasswordForBrowsing = true;
        EXPECT_TRUE(extract(c.archive, out).isEmpty());
        EXPECT_EQ(window.archivePassword(), c.asksPassword);
        if (c.asksPassword) {
            EXPECT_EQ(window.archiveURL, std::optional<QUrl>(archiveTestURL(c.archive)));
            EXPECT_EQ(window.unarchiveTo, out);
            EXPECT_FALSE(window.archivePasswordForBrowsing);
            EXPECT_TRUE(window.errorText.isEmpty()) << window.errorText.toStdString();
        } else {
            EXPECT_TRUE(window.errorText.contains(QFileInfo(c.archive).fileName()))
                << window.errorText.toStdString();
        }
        EXPECT_TRUE(folderEntries(out).isEmpty());
        // The last undoable step is still the compress() from above, so the extraction that made
        // nothing registered no step of its own.
        EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Compress"));
    }

    window.setArchivePassword(false);
    window.errorText.clear();
    // A wrong password is said on the sheet, which asks again; no alert beside it.
    EXPECT_TRUE(extract(locked, out, QStringLiteral("guess")).isEmpty());
    // archivePassword() tells whether the sheet is up. It was lowered just before, so the wrong
    // password is what raised it again.
    EXPECT_TRUE(window.archivePassword());
    EXPECT_TRUE(window.archivePasswordProblem.contains(QStringLiteral("incorrect")))
        << window.archivePasswordProblem.toStdString();
    EXPECT_TRUE(window.errorText.isEmpty()) << window.errorText.toStdString();
    EXPECT_EQ(window.archiveURL, std::optional<QUrl>(archiveTestURL(locked)));
    EXPECT_TRUE(folderEntries(out).isEmpty());
    // Lowered by hand, since the check after the right password expects the sheet to stay down.
    window.setArchivePassword(false);

    const QString result = extract(locked, out, QStringLiteral("opensesame"));
    EXPECT_EQ(fileContents(result + QStringLiteral("/secret.txt")), "the plans");
    EXPECT_FALSE(window.archivePassword());
    // The first asking says nothing of a wrong password.
    EXPECT_TRUE(extract(locked, dir.mkdir(QStringLiteral("again"))).isEmpty());
    EXPECT_TRUE(window.archivePassword());
    EXPECT_TRUE(window.archivePasswordProblem.isEmpty());
}

// Compress with a password writes a 7z or tar.7z whose names and contents need it: Extract asks the
// window for it, then unpacks with it; items dropped in while the window holds the password join the
// archive encrypted, and undo takes them out again.
TEST_F(ArchiveOperationsTest, protected7zArchivesAreMadeExtractedAndChangedWithTheirPassword)
{
    // A missing 7zz fails the test at once and does not skip it, so a run without the program
    // cannot look complete.
    ASSERT_FALSE(SevenZipCommand::programPath().isEmpty())
        << "7zz is not installed (scripts/install-deps installs 7zip)";
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    dir.write(QStringLiteral("Vault/secret.txt"), "the plans");
    dir.write(QStringLiteral("Vault/docs/a.txt"), "a");
    const QString more = dir.write(QStringLiteral("More/new.txt"), "new");
    const QString password = QStringLiteral("open sesame");
    for (const char* name : {"Vault.7z", "Vault.tar.7z"}) {
        SCOPED_TRACE(name);
        const QString archive = compress(
            {dir.filePath(QStringLiteral("Vault/secret.txt")), dir.filePath(QStringLiteral("Vault/docs"))},
            dir.filePath(QLatin1String(name)), password);
        ASSERT_FALSE(archive.isEmpty()) << window.errorText.toStdString();
        EXPECT_EQ(QFileInfo(archive).fileName(), QLatin1String(name));

        const QString out = dir.mkdir(QStringLiteral("out-") + QLatin1String(name));
        window.setArchivePassword(false);
        window.errorText.clear();
        // The names are encrypted too, so without the password the archive cannot even be listed.
        // The sheet comes up and `out` stays empty.
        EXPECT_TRUE(extract(archive, out).isEmpty());
        EXPECT_TRUE(window.archivePassword());
        EXPECT_TRUE(window.errorText.isEmpty()) << window.errorText.toStdString();
        EXPECT_TRUE(folderEntries(out).isEmpty());
        window.setArchivePassword(false);
        const QString result = extract(archive, out, password);
        EXPECT_EQ(fileContents(result + QStringLiteral("/secret.txt")), "the plans");
        EXPECT_EQ(fileContents(result + QStringLiteral("/docs/a.txt")), "a");

        // addEntriesToArchive() gets no password below; it has to use the one the window holds.
        window.setArchivePasswordValue(password);
        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            operation.addEntriesToArchive({archiveTestURL(more)},
                archiveTestURL(dir.filePath(QStringLiteral("More"))), archiveTestURL(archive),
                QStringLiteral("docs"));
        }));
        EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Add Entries to Archive"))
            << window.errorText.toStdString();
        // Lists the archive afresh at each call. Without the password an empty list is expected,
        // which shows after the addition, and again after the undo, that the archive in place is
        // still encrypted.
        const auto listed
            = [&](const std::optional<QString>& given) { return listedEntryPaths(archive, given); };
        // new.txt lies directly in the base folder More and the target inside the archive is docs,
        // so it becomes docs/new.txt.
        EXPECT_EQ(listed(password), (QStringList {"docs/", "docs/a.txt", "docs/new.txt", "secret.txt"}));
        EXPECT_TRUE(listed(std::nullopt).isEmpty());
        ASSERT_TRUE(
            undoOrRedo(false, [&] { return !listed(password).contains(QStringLiteral("docs/new.txt")); }));
        EXPECT_EQ(listed(password), (QStringList {"docs/", "docs/a.txt", "secret.txt"}));
        EXPECT_TRUE(listed(std::nullopt).isEmpty());
        window.setArchivePasswordValue(QString());
        for (const QString& entry : folderEntries(dir.path()))
            EXPECT_FALSE(entry.startsWith(u'.')) << entry.toStdString();
    }
}

// An item that cannot be read is asked about in the panel: Skip leaves it out of the new archive,
// Skip All answers every later one too, Retry reads it again, and Stop ends the run with nothing
// made or changed.
TEST_F(ArchiveOperationsTest, anUnreadableItemIsAskedAboutAndSkippedRetriedOrStops)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    dir.write(QStringLiteral("Work/a.txt"), "a");
    const QString locked = dir.write(QStringLiteral("Work/locked.txt"), "locked");
    const QString lockedToo = dir.write(QStringLiteral("Work/sub/locked.txt"), "locked too");
    // The folder sub is passed as one item, so its unreadable file is met on the way down and not
    // among the items themselves.
    const QStringList items {
        dir.filePath(QStringLiteral("Work/a.txt")), locked, dir.filePath(QStringLiteral("Work/sub"))};
    // Denials hold until FileFaults::reset(), so the zip and the tar below meet the same two
    // unreadable files.
    FileFaults::deny(locked);
    FileFaults::deny(lockedToo);

    answers.errorQuestions = 0;
    answers.error = [](FileOperation& operation) { operation.answerError(FileOperation::ErrorAnswer::skip); };
    const QString zip = compress(items, dir.filePath(QStringLiteral("skip.zip")));
    // One question each for locked.txt and sub/locked.txt. The folder sub can be read and still
    // gets its entry, though nothing is left in it.
    EXPECT_EQ(answers.errorQuestions, 2);
    EXPECT_EQ(archiveListing(zip).keys(), (QStringList {"a.txt", "sub/"}));

    answers.errorQuestions = 0;
    answers.error
        = [](FileOperation& operation) { operation.answerError(FileOperation::ErrorAnswer::skipAll); };
    const QString tar = compress(items, dir.filePath(QStringLiteral("skipAll.tar.gz")));
    // Skip All was given at the first unreadable file and answers for the second one as well.
    EXPECT_EQ(answers.errorQuestions, 1);
    EXPECT_EQ(archiveListing(tar).keys(), (QStringList {"a.txt", "sub/"}));

    // Retried once the file can be read again.
    answers.errorQuestions = 0;
    // The denial is lifted before the answer is given, so that the second attempt can read the
    // file. The reset also lifts the earlier denials, which is why `locked` is denied again
    // further down.
    answers.error = [&](FileOperation& operation) {
        FileFaults::reset();
        operation.answerError(FileOperation::ErrorAnswer::retry);
    };
    const QString more = dir.write(QStringLiteral("More/new.txt"), "new");
    FileFaults::deny(more);
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.addEntriesToArchive({archiveTestURL(more)},
            archiveTestURL(dir.filePath(QStringLiteral("More"))), archiveTestURL(tar), QString());
    }));
    EXPECT_EQ(answers.errorQuestions, 1);
    EXPECT_EQ(archiveListing(tar).value(QStringLiteral("new.txt")), "new");

    // The archive's bytes and the name of the current undo step are kept, to be compared after
    // both stopped runs.
    const QByteArray before = fileContents(tar);
    const QString undoName = window.undoManager.undoActionName();
    FileFaults::deny(locked);
    answers.error
        = [](FileOperation& operation) { operation.answerError(FileOperation::ErrorAnswer::cancel); };
    window.errorText.clear();
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.addEntriesToArchive({archiveTestURL(locked)},
            archiveTestURL(dir.filePath(QStringLiteral("Work"))), archiveTestURL(tar), QString());
    }));
    // compress() meets the same Stop answer: a.txt could be read, yet no archive of it alone may
    // be made.
    EXPECT_TRUE(compress(items, dir.filePath(QStringLiteral("stopped.zip"))).isEmpty());
    FileFaults::reset();
    EXPECT_EQ(fileContents(tar), before);
    EXPECT_EQ(window.undoManager.undoActionName(), undoName);
    // Stop is the user's own choice, so it ends without a message.
    EXPECT_TRUE(window.errorText.isEmpty()) << window.errorText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("stopped.zip"))));
    for (const QString& entry : folderEntries(dir.path()))
        EXPECT_FALSE(entry.startsWith(u'.')) << entry.toStdString();
}

// An entry that does not fit the destination's volume is asked about: Skip leaves it out and the rest
// comes, Stop leaves nothing behind. A bare stream that does not fit is asked about the same way, and
// Skip or Stop leaves nothing and says nothing more.
TEST_F(ArchiveOperationsTest, anEntryThatCannotBeWrittenIsAskedAboutDuringExtraction)
{
    // A volume of 4 MiB, which cannot hold the 8 MiB entry but has room for the two small ones.
    PrivateVolume volume("4m");
    ASSERT_TRUE(volume.isMounted())
        << "no private volume (mounting needs CAP_SYS_ADMIN: the tests run as root)";
    const QString archive = dir.filePath(QStringLiteral("Big.tar.gz"));
    // The zeros compress to very little, so the archive is small and the trouble begins when the
    // entry is written out. big.bin stands between the small files, so small2.txt proves that
    // extraction goes on after Skip.
    writeTestArchive(archive, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP,
        {{"Big/small1.txt", "one"}, {"Big/big.bin", QByteArray(8 << 20, '\0')}, {"Big/small2.txt", "two"}});

    answers.errorQuestions = 0;
    answers.error = [](FileOperation& operation) { operation.answerError(FileOperation::ErrorAnswer::skip); };
    const QString result = extract(archive, volume.path());
    EXPECT_EQ(answers.errorQuestions, 1);
    // The archive's one folder is the result itself.
    EXPECT_EQ(result, volume.path() + QStringLiteral("/Big"));
    EXPECT_EQ(folderEntries(result), (QStringList {"small1.txt", "small2.txt"}));
    // Frees the volume, since the cases below expect to find it empty at the end.
    ASSERT_TRUE(QDir(result).removeRecursively());

    const QString stream = compress({dir.write(QStringLiteral("big.bin"), QByteArray(8 << 20, '\0'))},
        dir.filePath(QStringLiteral("big.bin.gz")));
    ASSERT_FALSE(stream.isEmpty());
    using Answer = FileOperation::ErrorAnswer;
    // Skip for the tar is not listed, because it leaves the small files. In a bare stream the one
    // file is the whole content, so Skip and Stop both leave nothing.
    const QList<std::pair<QString, Answer>> nothingMade {
        {archive, Answer::cancel}, {stream, Answer::skip}, {stream, Answer::cancel}};
    for (const auto& [extracted, answer] : nothingMade) {
        SCOPED_TRACE(extracted.toStdString());
        answers.errorQuestions = 0;
        // The answer is copied into the handler, which is stored in the fixture and outlives this
        // round of the loop.
        answers.error = [chosen = answer](FileOperation& operation) { operation.answerError(chosen); };
        window.errorText.clear();
        EXPECT_TRUE(extract(extracted, volume.path()).isEmpty());
        // Said once, in the question.
        EXPECT_EQ(answers.errorQuestions, 1);
        EXPECT_TRUE(window.errorText.isEmpty()) << window.errorText.toStdString();
        // Hidden entries are listed too, so an unfinished item under a dot name would be found.
        EXPECT_EQ(QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList {});
    }
}

// Extract, Add and Extract of chosen entries start with the progress titles of their kind.
TEST_F(ArchiveOperationsTest, archiveOperationsStartWithTheTitlesOfTheirKind)
{
    const QString notes = dir.write(QStringLiteral("notes.txt"), "notes");
    const QString archive = compress({notes}, dir.filePath(QStringLiteral("Notes.zip")));
    ASSERT_FALSE(archive.isEmpty());
    const QString more = dir.write(QStringLiteral("more.txt"), "more");
    // One row per kind of operation: how to start it, and the titles expected in its progress and
    // in its panel. The two differ for compress alone.
    const struct
    {
        const char* name;
        std::function<void(FileOperation&)> start;
        QString title;
        QString panel;
    } cases[] = {
        // Compress's panel says what its title says: it prepares first.
        {"compress",
            [&](FileOperation& op) {
                op.compress(
                    {archiveTestURL(more)}, archiveTestURL(dir.filePath(QStringLiteral("More.zip"))), {});
            },
            QStringLiteral("Preparing to compress..."), QStringLiteral("Preparing...")},
        {"extract",
            [&](FileOperation& op) {
                op.extractArchive(archiveTestURL(archive), dir.mkdir(QStringLiteral("a")), {});
            },
            QStringLiteral("Extracting archive..."), QStringLiteral("Extracting archive...")},
        {"add",
            [&](FileOperation& op) {
                op.addEntriesToArchive(
                    {archiveTestURL(more)}, archiveTestURL(dir.path()), archiveTestURL(archive), QString());
            },
            QStringLiteral("Adding entries to archive..."), QStringLiteral("Adding entries to archive...")},
        {"extract chosen entries",
            [&](FileOperation& op) {
                op.extractArchiveEntries(
                    {QStringLiteral("notes.txt")}, archiveTestURL(archive), dir.mkdir(QStringLiteral("b")));
            },
            QStringLiteral("Extracting archive..."), QStringLiteral("Extracting archive...")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString first;
        QString panel;
        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            c.start(operation);
            // Read in the start callback, before runOperation() goes back to the event loop, so
            // these are the opening titles and not the counting ones that may replace them later.
            first = operation.operationProgress().title();
            panel = operation.panelTitle();
        }));
        EXPECT_EQ(first, c.title);
        EXPECT_EQ(panel, c.panel);
    }
}

// Adds a file and a folder to archives of three formats, then undoes and redoes the addition. The
// listings map entry paths to contents, so comparing two of them checks names and data together.
TEST_F(ArchiveOperationsTest, addedItemsJoinTheArchiveBesideWhatIsThereAndUndoPutsTheEarlierOneBack)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    dir.write(QStringLiteral("Work/notes.txt"), "old notes");
    dir.write(QStringLiteral("Work/docs/a.txt"), "a");
    const QString folder = dir.filePath(QStringLiteral("Work"));
    const QString more = dir.write(QStringLiteral("More/notes.txt"), "new notes");
    dir.write(QStringLiteral("More/pics/b.jpg"), "b");
    struct Case
    {
        const char* extension;
        QString pathInside;
        // The new paths in sorted order, the order in which the listing's keys come.
        QStringList added;
    };
    // In the top folder notes.txt is taken, and the preset keepBoth answer makes the new one notes
    // copy.txt. Inside docs the name is free, so it stays notes.txt.
    const QList<Case> cases {
        {"zip", QString(), {"notes copy.txt", "pics/", "pics/b.jpg"}},
        {"tar.gz", QString(), {"notes copy.txt", "pics/", "pics/b.jpg"}},
        {"7z", QStringLiteral("docs"), {"docs/notes.txt", "docs/pics/", "docs/pics/b.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString archive
            = compress({folder + QStringLiteral("/notes.txt"), folder + QStringLiteral("/docs")},
                dir.filePath(QStringLiteral("Work.") + QLatin1String(c.extension)));
        ASSERT_FALSE(archive.isEmpty());
        const QMap<QString, QByteArray> before = archiveListing(archive);
        ASSERT_FALSE(before.isEmpty());

        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            operation.addEntriesToArchive(
                {archiveTestURL(more), archiveTestURL(dir.filePath(QStringLiteral("More/pics")))},
                archiveTestURL(dir.filePath(QStringLiteral("More"))), archiveTestURL(archive), c.pathInside);
        }));
        EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Add Entries to Archive"))
            << window.errorText.toStdString();
        const QMap<QString, QByteArray> after = archiveListing(archive);
        // What remains is new: the names listed after the addition minus those listed before it.
        QStringList added = after.keys();
        for (const QString& name : before.keys())
            added.removeOne(name);
        EXPECT_EQ(added, c.added);
        // What was there stays as it was.
        for (auto entry = before.cbegin(); entry != before.cend(); ++entry)
            EXPECT_EQ(after.value(entry.key()), entry.value()) << entry.key().toStdString();
        EXPECT_EQ(after.value(c.added.first()), "new notes");

        // The whole listing must match the earlier one, so an undo that left an entry behind or
        // altered one would never satisfy the wait.
        ASSERT_TRUE(undoOrRedo(false, [&] { return archiveListing(archive) == before; }));
        ASSERT_TRUE(undoOrRedo(true, [&] { return archiveListing(archive) == after; }));
        // No half-made archive beside it.
        for (const QString& name : folderEntries(dir.path()))
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
        QFile::remove(archive);
    }

    // A bare stream takes no entries; the file is left as it was.
    const QString stream
        = compress({folder + QStringLiteral("/notes.txt")}, dir.filePath(QStringLiteral("notes.txt.gz")));
    // The bytes are compared, because a stream that was rewritten with the same contents should
    // count as a change too.
    const QByteArray streamBytes = fileContents(stream);
    window.errorText.clear();
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.addEntriesToArchive({archiveTestURL(more)},
            archiveTestURL(dir.filePath(QStringLiteral("More"))), archiveTestURL(stream), QString());
    }));
    EXPECT_TRUE(window.errorText.contains(QStringLiteral("cannot be added")))
        << window.errorText.toStdString();
    EXPECT_EQ(fileContents(stream), streamBytes);
}

// The titles every running operation shows, in the order they came, each once in a row.
class OperationTitles
{
public:
    // Starts watching at construction and looks at once at operations already running. Create it
    // before the operation whose titles are wanted, or the early ones are missed.
    OperationTitles()
    {
        QObject::connect(
            &ProgressCenter::shared(), &ProgressCenter::changed, &m_context, [this] { watch(); });
        watch();
    }
    QStringList titles;

private:
    // Called once at the start and then for each change of the progress centre. The set of
    // progresses already seen keeps one from being connected twice, which would note its titles
    // twice.
    void watch()
    {
        for (const ProgressEntryPtr& entry : ProgressCenter::shared().entries()) {
            OperationProgress* progress = &entry->operation->operationProgress();
            if (m_watched.contains(progress))
                continue;
            m_watched.insert(progress);
            // The current title is noted right away, since the signal connected below reports
            // later changes and not the title in force now.
            note(progress->title());
            QObject::connect(progress, &OperationProgress::changed, &m_context,
                [this, progress] { note(progress->title()); });
        }
    }
    void note(const QString& title)
    {
        // The signal also comes for changes that leave the title alone, so repeats in a row are
        // dropped. A title that returns after a different one is noted again.
        if (titles.isEmpty() || titles.last() != title)
            titles << title;
    }
    // Receiver of the connections: when it is destroyed together with the watcher, the lambdas
    // that point to this object are disconnected.
    QObject m_context;
    QSet<OperationProgress*> m_watched;
};

// Adding entries counts them in the title as they join the archive, and its undo counts the entries
// it takes out, in each format's way of writing.
TEST_F(ArchiveOperationsTest, addingEntriesAndItsUndoCountTheEntriesInTheTitle)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    const QString notes = dir.write(QStringLiteral("Work/notes.txt"), "notes");
    const QString more = dir.write(QStringLiteral("More/more.txt"), QByteArray(100000, 'm'));
    dir.write(QStringLiteral("More/pics/a.jpg"), QByteArray(50000, 'a'));
    dir.write(QStringLiteral("More/pics/b.jpg"), "b");
    for (const char* extension : {"zip", "tar.gz", "7z"}) {
        SCOPED_TRACE(extension);
        const QString archive
            = compress({notes}, dir.filePath(QStringLiteral("Work.") + QLatin1String(extension)));
        ASSERT_FALSE(archive.isEmpty());
        const QMap<QString, QByteArray> before = archiveListing(archive);
        // Created before the run, so that the title with 0 entries done is not missed.
        OperationTitles adding;
        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            operation.addEntriesToArchive(
                {archiveTestURL(more), archiveTestURL(dir.filePath(QStringLiteral("More/pics")))},
                archiveTestURL(dir.filePath(QStringLiteral("More"))), archiveTestURL(archive), QString());
        }));
        // more.txt, pics, pics/a.jpg and pics/b.jpg.
        ASSERT_FALSE(adding.titles.isEmpty());
        EXPECT_TRUE(adding.titles.contains(QStringLiteral("Adding entry 0 of 4 to archive")))
            << adding.titles.join(u'|').toStdString();
        EXPECT_EQ(adding.titles.last(), QStringLiteral("Adding entry 4 of 4 to archive"))
            << adding.titles.join(u'|').toStdString();

        // A second watcher with an empty list, so the titles of the addition do not mix with those
        // of its undo.
        OperationTitles removing;
        ASSERT_TRUE(undoOrRedo(false, [&] { return archiveListing(archive) == before; }));
        // The wait above ends on the archive's contents, which can be right before the last title
        // has been delivered.
        spinEventLoop(20ms);
        ASSERT_FALSE(removing.titles.isEmpty());
        // The undo's total is 2 where the addition's was 4. It matches the two items handed in,
        // more.txt and the folder pics, without the files inside the folder.
        EXPECT_EQ(removing.titles.first(), QStringLiteral("Removing entry 0 of 2 from archive"))
            << removing.titles.join(u'|').toStdString();
        EXPECT_EQ(removing.titles.last(), QStringLiteral("Removing entry 2 of 2 from archive"))
            << removing.titles.join(u'|').toStdString();
        QFile::remove(archive);
    }
}

// The addition tells which items the archive now holds whole, for each format's way of writing: one
// skipped at a name conflict, one with an unreadable file inside that was skipped, and a pipe are
// not among them; a folder merged into the one there whose files all came is.
TEST_F(ArchiveOperationsTest, theAdditionTellsWhichItemsTheArchiveHoldsWhole)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    dir.write(QStringLiteral("Work/a.txt"), "old a");
    dir.write(QStringLiteral("Work/merged/old.txt"), "old");
    const QString folder = dir.filePath(QStringLiteral("Work"));
    const QString more = dir.filePath(QStringLiteral("More"));
    const QString conflicting = dir.write(QStringLiteral("More/a.txt"), "new a");
    const QString plain = dir.write(QStringLiteral("More/b.txt"), "b");
    const QString locked = dir.write(QStringLiteral("More/partly/locked.txt"), "locked");
    dir.write(QStringLiteral("More/partly/fine.txt"), "fine");
    dir.write(QStringLiteral("More/merged/new.txt"), "new");
    const QString pipe = more + QStringLiteral("/pipe");
    // A named pipe is neither file, folder nor link; it is handed in to check that it is not
    // reported as held by the archive.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    answers.file = [](FileOperation& operation) {
        operation.answerFileConflict(FileOperation::FileAnswer::skip, false);
    };
    answers.folder = [](FileOperation& operation) {
        operation.answerDirConflict(FileOperation::DirAnswer::merge, false);
    };
    answers.error = [](FileOperation& operation) { operation.answerError(FileOperation::ErrorAnswer::skip); };
    const QList<QUrl> items {archiveTestURL(conflicting), archiveTestURL(plain),
        archiveTestURL(more + QStringLiteral("/partly")), archiveTestURL(more + QStringLiteral("/merged")),
        archiveTestURL(pipe)};
    // a.txt is skipped at its conflict, partly lacks locked.txt, and the pipe is not stored. That
    // leaves b.txt and merged, in the order they have in `items`.
    const QList<QUrl> whole {archiveTestURL(plain), archiveTestURL(more + QStringLiteral("/merged"))};
    for (const char* extension : {"zip", "tar.gz", "7z"}) {
        SCOPED_TRACE(extension);
        const QString archive
            = compress({folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/merged")},
                dir.filePath(QStringLiteral("Work.") + QLatin1String(extension)));
        ASSERT_FALSE(archive.isEmpty());
        // Denied for the addition alone and lifted before the archive is read back, so each format
        // starts from the same state.
        FileFaults::deny(locked);
        // An optional, so that a callback that never came (nullopt) differs from one that came
        // with an empty list.
        std::optional<QList<QUrl>> told;
        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            operation.addEntriesToArchive(items, archiveTestURL(more), archiveTestURL(archive), QString(),
                std::nullopt, [&](const QList<QUrl>& added) { told = added; });
        }));
        FileFaults::reset();
        const QMap<QString, QByteArray> listing = archiveListing(archive);
        // Skip at the conflict keeps the archive's own a.txt.
        EXPECT_EQ(listing.value(QStringLiteral("a.txt")), "old a");
        EXPECT_EQ(listing.value(QStringLiteral("b.txt")), "b");
        EXPECT_EQ(listing.value(QStringLiteral("partly/fine.txt")), "fine");
        EXPECT_EQ(listing.value(QStringLiteral("merged/new.txt")), "new");
        EXPECT_FALSE(listing.contains(QStringLiteral("partly/locked.txt")));
        EXPECT_EQ(told, whole);
        QFile::remove(archive);
    }

    // A stop tells of nothing.
    const QString archive
        = compress({folder + QStringLiteral("/a.txt")}, dir.filePath(QStringLiteral("s.zip")));
    answers.file = [](FileOperation& operation) {
        operation.answerFileConflict(FileOperation::FileAnswer::stop, false);
    };
    std::optional<QList<QUrl>> told;
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        // b.txt comes first and has no conflict, yet after the stop at a.txt it must not be
        // reported either.
        operation.addEntriesToArchive({archiveTestURL(plain), archiveTestURL(conflicting)},
            archiveTestURL(more), archiveTestURL(archive), QString(), std::nullopt,
            [&](const QList<QUrl>& added) { told = added; });
    }));
    // The callback still has to come, with an empty list; nullopt would not compare equal to it.
    EXPECT_EQ(told, QList<QUrl>());
}

// A name the archive has is asked about in the panel: a replaced entry goes to the Trash first and
// comes back on undo, a folder merges into the one there with its contents asked about one by one,
// redo repeats the answers without asking, and Stop leaves the archive byte for byte with no undo.
TEST_F(ArchiveOperationsTest, namesTheArchiveHasAreAskedAboutAndReplacedEntriesComeBackOnUndo)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    dir.write(QStringLiteral("Work/notes.txt"), "old notes");
    dir.write(QStringLiteral("Work/docs/a.txt"), "old a");
    const QString folder = dir.filePath(QStringLiteral("Work"));
    const QString more = dir.filePath(QStringLiteral("More"));
    dir.write(QStringLiteral("More/notes.txt"), "new notes");
    dir.write(QStringLiteral("More/docs/a.txt"), "new a");
    dir.write(QStringLiteral("More/docs/c.txt"), "c");
    answers.file = [](FileOperation& operation) {
        operation.answerFileConflict(FileOperation::FileAnswer::replace, false);
    };
    answers.folder = [](FileOperation& operation) {
        operation.answerDirConflict(FileOperation::DirAnswer::merge, false);
    };
    for (const char* extension : {"zip", "tar.gz"}) {
        SCOPED_TRACE(extension);
        const QString archive
            = compress({folder + QStringLiteral("/notes.txt"), folder + QStringLiteral("/docs")},
                dir.filePath(QStringLiteral("Work.") + QLatin1String(extension)));
        ASSERT_FALSE(archive.isEmpty());
        const QMap<QString, QByteArray> before = archiveListing(archive);
        // Set to zero per format, because the counts below are totals for one round.
        answers.fileQuestions = answers.folderQuestions = 0;
        const auto add = [&] {
            return runOperation([&](FileOperation& operation) {
                operation.addEntriesToArchive({archiveTestURL(more + QStringLiteral("/notes.txt")),
                                                  archiveTestURL(more + QStringLiteral("/docs"))},
                    archiveTestURL(more), archiveTestURL(archive), QString());
            });
        };
        EXPECT_TRUE(add());
        // Asked for notes.txt and, inside the merged folder, for docs/a.txt; docs/c.txt is new and
        // raises no question. The folder docs itself accounts for the one folder question.
        EXPECT_EQ(answers.fileQuestions, 2);
        EXPECT_EQ(answers.folderQuestions, 1);
        const QMap<QString, QByteArray> after = archiveListing(archive);
        EXPECT_EQ(after.value(QStringLiteral("notes.txt")), "new notes");
        EXPECT_EQ(after.value(QStringLiteral("docs/a.txt")), "new a");
        EXPECT_EQ(after.value(QStringLiteral("docs/c.txt")), "c");
        // The replaced versions lie in the Trash under their last names, without the folder they
        // had in the archive: docs/a.txt becomes a.txt.
        EXPECT_EQ(fileContents(trashFiles() + QStringLiteral("/notes.txt")), "old notes");
        EXPECT_EQ(fileContents(trashFiles() + QStringLiteral("/a.txt")), "old a");

        ASSERT_TRUE(undoOrRedo(false, [&] { return archiveListing(archive) == before; }));
        ASSERT_TRUE(undoOrRedo(true, [&] { return archiveListing(archive) == after; }));
        // Still 2 after the undo and the redo, so the redo used the answers given before.
        EXPECT_EQ(answers.fileQuestions, 2);

        // Stop: nothing changes, nothing to undo.
        const QByteArray bytes = fileContents(archive);
        answers.file = [](FileOperation& operation) {
            operation.answerFileConflict(FileOperation::FileAnswer::stop, false);
        };
        // Emptied so that canUndo() below speaks of the stopped run alone.
        window.undoManager.removeAllActions();
        EXPECT_TRUE(add());
        EXPECT_EQ(fileContents(archive), bytes);
        EXPECT_FALSE(window.undoManager.canUndo());
        // Back to replace for the next format, as `answers` lives for the whole test.
        answers.file = [](FileOperation& operation) {
            operation.answerFileConflict(FileOperation::FileAnswer::replace, false);
        };
        for (const QString& name : folderEntries(dir.path()))
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
        // Clears the Trash, or the next round's notes.txt and a.txt would meet names already taken
        // there.
        FileRoutines::removeTree(dir.filePath(QStringLiteral("data/Trash")));
        QFile::remove(archive);
    }
}

// Entries leave an archive for the Trash and come back on undo; redo takes them out again. A folder
// goes with everything below it, paths naming nothing are passed over, and only the chosen entries
// leave.
TEST_F(ArchiveOperationsTest, entriesMovedToTheTrashComeBackOnUndo)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    const QString src = writeDocsAndC();
    for (const char* extension : {"zip", "tar.gz", "7z"}) {
        SCOPED_TRACE(extension);
        const QString archive = compress({src + QStringLiteral("/docs"), src + QStringLiteral("/c.txt")},
            dir.filePath(QStringLiteral("Box.") + QLatin1String(extension)));
        ASSERT_FALSE(archive.isEmpty());
        const QMap<QString, QByteArray> before = archiveListing(archive);

        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            // missing.txt names no entry. It must not keep the other two from leaving.
            operation.moveArchiveEntriesToTrash(
                {QStringLiteral("docs/a.txt"), QStringLiteral("c.txt"), QStringLiteral("missing.txt")},
                archiveTestURL(archive));
        }));
        EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Move from Archive to Trash"))
            << window.errorText.toStdString();
        // The slash at the end of folder entries is cut off, so the comparison does not depend on
        // how a format spells a folder.
        QStringList left = archiveListing(archive).keys();
        for (QString& name : left)
            name = name.endsWith(u'/') ? name.chopped(1) : name;
        EXPECT_EQ(left, (QStringList {"docs", "docs/b.txt"}));
        EXPECT_EQ(fileContents(trashFiles() + QStringLiteral("/a.txt")), "a");
        EXPECT_EQ(fileContents(trashFiles() + QStringLiteral("/c.txt")), "c");

        // The wait compares the number of entries; the contents of the two that came back are
        // checked after it.
        ASSERT_TRUE(undoOrRedo(false, [&] { return archiveListing(archive).size() == before.size(); }));
        const QMap<QString, QByteArray> restored = archiveListing(archive);
        EXPECT_EQ(restored.value(QStringLiteral("docs/a.txt")), "a");
        EXPECT_EQ(restored.value(QStringLiteral("c.txt")), "c");
        // Both halves of the Trash must be empty again: the items under files and, on the next
        // line, their records under info.
        EXPECT_EQ(folderEntries(trashFiles()), QStringList());
        EXPECT_EQ(folderEntries(dir.filePath(QStringLiteral("data/Trash/info"))), QStringList());

        // A whole folder, by its name without the slash.
        ASSERT_TRUE(
            undoOrRedo(true, [&] { return !archiveListing(archive).contains(QStringLiteral("c.txt")); }));
        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            // After the redo docs still holds b.txt, so the folder goes to the Trash with that one
            // file in it.
            operation.moveArchiveEntriesToTrash({QStringLiteral("docs")}, archiveTestURL(archive));
        }));
        // docs was the last thing in the archive, which is now expected to list nothing.
        EXPECT_EQ(archiveListing(archive).keys(), QStringList()) << window.errorText.toStdString();
        EXPECT_EQ(fileContents(trashFiles() + QStringLiteral("/docs/b.txt")), "b");
        // The Trash is cleared by hand for the next format, whose a.txt, c.txt and docs must get
        // their plain names there again.
        QDir(trashFiles()).removeRecursively();
        QDir(dir.filePath(QStringLiteral("data/Trash/info"))).removeRecursively();
        QFile::remove(archive);
    }
    // Nothing under the paths given: no change, no undo step.
    const QString archive
        = compress({src + QStringLiteral("/c.txt")}, dir.filePath(QStringLiteral("One.zip")));
    // The bytes are compared and not just the listing, so an archive written anew with the same
    // entries would fail too.
    const QByteArray bytes = fileContents(archive);
    window.undoManager.removeAllActions();
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.moveArchiveEntriesToTrash({QStringLiteral("nothing")}, archiveTestURL(archive));
    }));
    EXPECT_FALSE(window.undoManager.canUndo());
    EXPECT_EQ(fileContents(archive), bytes);
}

// A restore that cannot finish (one item is gone from the Trash) leaves the archive as it was and puts
// what it took out back into the Trash.
TEST_F(ArchiveOperationsTest, aRestoreThatFailsPutsWhatItTookBackInTheTrash)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    dir.write(QStringLiteral("Src/a.txt"), "a");
    dir.write(QStringLiteral("Src/b.txt"), "b");
    dir.write(QStringLiteral("Src/c.txt"), "c");
    const QString src = dir.filePath(QStringLiteral("Src"));
    const QString archive = compress(
        {src + QStringLiteral("/a.txt"), src + QStringLiteral("/b.txt"), src + QStringLiteral("/c.txt")},
        dir.filePath(QStringLiteral("Box.tar.gz")));
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.moveArchiveEntriesToTrash(
            {QStringLiteral("a.txt"), QStringLiteral("b.txt")}, archiveTestURL(archive));
    }));
    // The archive as it is with a.txt and b.txt taken out; the failed restore has to end with the
    // same bytes.
    const QByteArray after = fileContents(archive);
    // With b.txt gone from the Trash, the undo has a.txt to bring back but cannot be completed.
    ASSERT_TRUE(QFile::remove(trashFiles() + QStringLiteral("/b.txt")));
    window.errorText.clear();
    // The result is not used: the step is expected to fail, and the wait ends when the window
    // shows a message.
    undoOrRedo(false, [&] { return !window.errorText.isEmpty(); });
    EXPECT_FALSE(window.errorText.isEmpty());
    EXPECT_EQ(fileContents(archive), after);
    EXPECT_EQ(fileContents(trashFiles() + QStringLiteral("/a.txt")), "a");
}

// A folder whose name is not UTF-8, beside the look-alike a conversion to text and back names, is
// stored under its own bytes, with its own contents.
TEST_F(ArchiveOperationsTest, aFolderWhoseNameIsNotUtf8IsStoredUnderItsOwnBytes)
{
    // The byte e9 followed by a slash is not valid UTF-8, so this folder's name cannot pass
    // through plain text without loss.
    dir.write(decodedFileName("Src/dossier\xe9/a.txt"), "a");
    // The look-alike: the same name with the replacement character where the odd byte was. Its
    // other.txt gives a mix-up away, because it must not turn up in the archive.
    dir.write(displayedFileName(decodedFileName("Src/dossier\xe9/other.txt")), "o");
    for (const char* extension : {"zip", "tar.gz", "tar.xz"}) {
        SCOPED_TRACE(extension);
        const QString archive = compress({dir.filePath(decodedFileName("Src/dossier\xe9"))},
            dir.filePath(QStringLiteral("Box.") + QLatin1String(extension)));
        ASSERT_FALSE(archive.isEmpty()) << window.errorText.toStdString();
        // The name is looked for in the raw bytes, since a listing would already have turned it
        // into text.
        const QByteArray stored = uncompressedBytes(archive);
        EXPECT_TRUE(stored.contains("dossier\xe9/a.txt"));
        // ef bf bd is the replacement character U+FFFD in UTF-8.
        EXPECT_FALSE(stored.contains("dossier\xef\xbf\xbd"));
        EXPECT_FALSE(stored.contains("other.txt"));
        QFile::remove(archive);
    }
}

// Chosen entries are extracted under their own names, beside what is there without replacing it;
// undo moves exactly what was made to the Trash. A path that climbs out is refused before any work.
TEST_F(ArchiveOperationsTest, extractedEntriesTakeFreeNamesAndUndoTrashesThem)
{
    dir.write(QStringLiteral("Src/docs/a.txt"), "a");
    dir.write(QStringLiteral("Src/c.txt"), "c");
    const QString src = dir.filePath(QStringLiteral("Src"));
    const QString archive = compress({src + QStringLiteral("/docs"), src + QStringLiteral("/c.txt")},
        dir.filePath(QStringLiteral("Box.zip")));
    const QString out = dir.mkdir(QStringLiteral("Out"));
    dir.write(QStringLiteral("Out/c.txt"), "mine");
    window.pendingSelectURLs.reset();
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.extractArchiveEntries(
            {QStringLiteral("docs/"), QStringLiteral("c.txt")}, archiveTestURL(archive), out);
    }));
    // c.txt is taken by the file already in the folder, so the entry arrives as c-1.txt; docs is
    // free and keeps its name.
    EXPECT_EQ(folderEntries(out), (QStringList {"c-1.txt", "c.txt", "docs"}));
    EXPECT_EQ(fileContents(out + QStringLiteral("/docs/a.txt")), "a");
    EXPECT_EQ(fileContents(out + QStringLiteral("/c-1.txt")), "c");
    EXPECT_EQ(fileContents(out + QStringLiteral("/c.txt")), "mine");
    ASSERT_TRUE(window.pendingSelectURLs);
    // Two items were made, docs and c-1.txt, and both are to be selected.
    EXPECT_EQ(window.pendingSelectURLs->size(), 2);
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Extract Archive"));
    // Undo takes away what the extraction made and nothing else, so the folder is back to the one
    // file it had.
    ASSERT_TRUE(undoOrRedo(false, [&] { return folderEntries(out) == QStringList {"c.txt"}; }));
    EXPECT_EQ(fileContents(out + QStringLiteral("/c.txt")), "mine");

    window.errorText.clear();
    window.undoManager.removeAllActions();
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        // The path ends in c.txt, an entry that exists, so cutting it down to its last part would
        // wrongly extract something.
        operation.extractArchiveEntries({QStringLiteral("../c.txt")}, archiveTestURL(archive), out);
    }));
    EXPECT_FALSE(window.errorText.isEmpty());
    EXPECT_FALSE(window.undoManager.canUndo());
    EXPECT_EQ(folderEntries(out), QStringList {"c.txt"});
}

// A cancelled change leaves the archive as it was, and removing entries for good asks nothing back.
TEST_F(ArchiveOperationsTest, aCancelledChangeLeavesTheArchiveAndDeletionIsForGood)
{
    dir.write(QStringLiteral("Src/a.txt"), "a");
    dir.write(QStringLiteral("Src/b.txt"), "b");
    const QString src = dir.filePath(QStringLiteral("Src"));
    const QString archive = compress({src + QStringLiteral("/a.txt"), src + QStringLiteral("/b.txt")},
        dir.filePath(QStringLiteral("Box.tar.xz")));
    const QByteArray bytes = fileContents(archive);
    window.undoManager.removeAllActions();
    EXPECT_TRUE(runOperation(
        [&](FileOperation& operation) {
            operation.deleteArchiveEntries({QStringLiteral("a.txt")}, archiveTestURL(archive));
        },
        true));
    EXPECT_EQ(fileContents(archive), bytes);
    // The same deletion without the cancel. That it works shows that the first run was stopped by
    // the cancel and not by something else.
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.deleteArchiveEntries({QStringLiteral("a.txt")}, archiveTestURL(archive));
    }));
    EXPECT_EQ(archiveListing(archive).keys(), QStringList {"b.txt"});
    // The undo stack was emptied before both runs and is still empty, so the deletion registered
    // no step.
    EXPECT_FALSE(window.undoManager.canUndo());
    for (const QString& name : folderEntries(dir.path()))
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
}

// Entries of one archive received by another: each is written out with everything below it and
// added under its own name (a name the target has is asked about, here kept both); an entry the
// source no longer has adds nothing. Undo removes exactly what was added, redo receives it again.
TEST_F(ArchiveOperationsTest, promisedEntriesOfAnotherArchiveAreReceivedWithUndoAndRedo)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    dir.write(QStringLiteral("Source/docs/a.txt"), "a");
    dir.write(QStringLiteral("Source/docs/deep/b.txt"), "b");
    dir.write(QStringLiteral("Source/top.txt"), "new top");
    dir.write(QStringLiteral("Target/top.txt"), "old top");
    const QString source = compress(
        {dir.filePath(QStringLiteral("Source/docs")), dir.filePath(QStringLiteral("Source/top.txt"))},
        dir.filePath(QStringLiteral("source.zip")));
    const QString target = compress(
        {dir.filePath(QStringLiteral("Target/top.txt"))}, dir.filePath(QStringLiteral("target.tar.gz")));
    ASSERT_FALSE(source.isEmpty());
    ASSERT_FALSE(target.isEmpty());
    // Each promise gives the source archive, the entry's path in it, the name it is to have and
    // the password. The third one names an entry that source.zip does not hold.
    const QList<FileOperation::ArchiveEntryPromise> promises {
        {archiveTestURL(source), QStringLiteral("docs/"), QStringLiteral("docs"), std::nullopt},
        {archiveTestURL(source), QStringLiteral("top.txt"), QStringLiteral("top.txt"), std::nullopt},
        {archiveTestURL(source), QStringLiteral("gone.txt"), QStringLiteral("gone.txt"), std::nullopt}};
    answers.fileQuestions = 0;
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.receivePromisedFilesIntoArchive(promises, archiveTestURL(target), QString());
    }));
    // The one question is about top.txt, which the target already has. The fixture's keepBoth
    // answer turns the newcomer into top copy.txt.
    EXPECT_EQ(answers.fileQuestions, 1);
    const QMap<QString, QByteArray> received = archiveListing(target);
    EXPECT_EQ(received.value(QStringLiteral("docs/a.txt")), "a");
    EXPECT_EQ(received.value(QStringLiteral("docs/deep/b.txt")), "b");
    EXPECT_EQ(received.value(QStringLiteral("top.txt")), "old top");
    EXPECT_EQ(received.value(QStringLiteral("top copy.txt")), "new top");
    EXPECT_FALSE(received.contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Add Entries to Archive"));
    // The private folder the entries went through is gone.
    EXPECT_TRUE(folderEntries(workFolder.path()).isEmpty());

    // Undo removes docs with its contents and top copy.txt, and leaves the target's own top.txt.
    ASSERT_TRUE(undoOrRedo(false, [&] { return archiveListing(target).keys() == QStringList {"top.txt"}; }));
    EXPECT_EQ(archiveListing(target).value(QStringLiteral("top.txt")), "old top");
    // Redo asks nothing: the answers of the first time hold.
    answers.fileQuestions = 0;
    ASSERT_TRUE(undoOrRedo(true, [&] { return archiveListing(target) == received; }));
    EXPECT_EQ(answers.fileQuestions, 0);
    EXPECT_TRUE(QFileInfo::exists(source));
}

// A file inside a folder added to a protected 7z that cannot be read is asked about: Skip leaves it
// out and the rest of the folder joins the archive, still under its password; Stop changes nothing.
TEST_F(ArchiveOperationsTest, anUnreadableFileInAFolderAddedToAProtected7zIsAskedAbout)
{
    ASSERT_FALSE(SevenZipCommand::programPath().isEmpty())
        << "7zz is not installed (scripts/install-deps installs 7zip)";
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    dir.write(QStringLiteral("Vault/secret.txt"), "the plans");
    dir.write(QStringLiteral("More/pics/a.jpg"), "a");
    const QString locked = dir.write(QStringLiteral("More/pics/locked.jpg"), "locked");
    const QString password = QStringLiteral("open sesame");
    const QString archive = compress({dir.filePath(QStringLiteral("Vault/secret.txt"))},
        dir.filePath(QStringLiteral("Vault.7z")), password);
    ASSERT_FALSE(archive.isEmpty()) << window.errorText.toStdString();
    window.setArchivePasswordValue(password);
    // Runs on each way out of the test from here on, a failed ASSERT included.
    const auto restorePassword = qScopeGuard([&] { window.setArchivePasswordValue(QString()); });
    FileFaults::deny(locked);
    // The same addition is run twice, first answered with Stop and then with Skip; the denial of
    // locked.jpg holds through both.
    const auto add = [&] {
        return runOperation([&](FileOperation& operation) {
            operation.addEntriesToArchive({archiveTestURL(dir.filePath(QStringLiteral("More/pics")))},
                archiveTestURL(dir.filePath(QStringLiteral("More"))), archiveTestURL(archive), QString());
        });
    };
    const QByteArray before = fileContents(archive);
    answers.errorQuestions = 0;
    answers.error
        = [](FileOperation& operation) { operation.answerError(FileOperation::ErrorAnswer::cancel); };
    EXPECT_TRUE(add());
    EXPECT_EQ(answers.errorQuestions, 1);
    // Stop must leave the very same bytes, so the archive may not be replaced before the whole
    // folder has been read.
    EXPECT_EQ(fileContents(archive), before);

    answers.errorQuestions = 0;
    answers.error = [](FileOperation& operation) { operation.answerError(FileOperation::ErrorAnswer::skip); };
    window.errorText.clear();
    EXPECT_TRUE(add());
    FileFaults::reset();
    EXPECT_EQ(answers.errorQuestions, 1);
    EXPECT_TRUE(window.errorText.isEmpty()) << window.errorText.toStdString();
    // pics joined with its one readable file. The listing without the password, checked next, must
    // be empty because the archive is still encrypted.
    EXPECT_EQ(listedEntryPaths(archive, password), (QStringList {"pics/", "pics/a.jpg", "secret.txt"}));
    EXPECT_TRUE(listedEntryPaths(archive, std::nullopt).isEmpty());
}

// An archive extracted with its password shows the part read in 1000 units, never bytes.
TEST_F(ArchiveOperationsTest, extractingWithAPasswordCountsInThousandths)
{
    dir.write(QStringLiteral("Vault/secret.txt"), QByteArray(300'000, 's'));
    dir.write(QStringLiteral("Vault/docs/a.txt"), QByteArray(200'000, 'a'));
    const QString password = QStringLiteral("open sesame");
    const QString archive = compress(
        {dir.filePath(QStringLiteral("Vault/secret.txt")), dir.filePath(QStringLiteral("Vault/docs"))},
        dir.filePath(QStringLiteral("Vault.zip")), password);
    ASSERT_FALSE(archive.isEmpty()) << window.errorText.toStdString();
    const QString out = dir.mkdir(QStringLiteral("out"));
    // Collects each total seen, because the progress may show another total before the 1000 units
    // are set.
    QSet<int64_t> totals;
    // Overwritten by each change, so it ends as the last count reported. Starting at -1, it fails
    // the check for more than 0 when no change is reported at all.
    int64_t completed = -1;
    // Once true it stays true: counting in bytes at a single moment is enough to fail.
    bool bytes = false;
    QObject context;
    window.pendingSelectURLs.reset();
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        // Connected before extractArchive() is called, so the first changes are seen too.
        QObject::connect(&operation.operationProgress(), &OperationProgress::changed, &context, [&] {
            const Progress& progress = operation.operationProgress().progress;
            totals.insert(progress.totalUnitCount());
            completed = progress.completedUnitCount();
            bytes = bytes || progress.countsBytes();
        });
        operation.extractArchive(archiveTestURL(archive), out, password);
    }));
    EXPECT_TRUE(totals.contains(1000));
    EXPECT_FALSE(bytes);
    EXPECT_GT(completed, 0);
    // The contents have 300,000 + 200,000 bytes, so a final count of at most 1000 cannot be the
    // number of bytes read.
    EXPECT_LE(completed, 1000);
    EXPECT_EQ(fileContents(out + QStringLiteral("/Vault/secret.txt")).size(), 300'000);
}

// An entry whose stored bytes fail their check (a zip entry's CRC or inflation, a gzip stream's
// trailer) is an error naming it on every road that writes an entry out, and no file is left under
// its name.
TEST_F(ArchiveOperationsTest, aDamagedEntryIsAnErrorOnEveryRoadAndLeavesNoFile)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    // About 43,000 bytes of text with much repetition, so that deflating it leaves a compressed
    // body to damage.
    QByteArray text;
    for (int line = 0; line < 2000; ++line)
        text += "line " + QByteArray::number(line) + " of the text\n";
    // Turns a throwing call into the text of its error, and into an empty string when nothing was
    // thrown. The check that the text names bad.txt then fails, so a road that overlooks the
    // damage is noticed.
    const auto failureOf = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const std::exception& error) {
            return failureDescription(error);
        }
        return QString();
    };
    // Each road given the archive, the entry's path and an empty folder to write in; it gives the
    // error it threw or showed.
    struct Road
    {
        const char* name;
        std::function<QString(const QString& archive, const QString& into)> run;
        // Set for a road that reads zip archives and nothing else; the gzip stream is not sent
        // down it.
        bool zipOnly = false;
    };
    const QList<Road> roads {
        {"the whole archive's extraction",
            [&](const QString& archive, const QString& into) {
                // A bare gzip stream has no entries, so the caller names the file to write. For a
                // zip the argument stays unset.
                const std::optional<QByteArray> stream = archive.endsWith(QStringLiteral(".gz"))
                    ? std::optional<QByteArray>("bad.txt")
                    : std::nullopt;
                return failureOf([&] { extractArchiveInto(archive, into, stream, std::nullopt, {}); });
            }},
        {"Extract All",
            [&](const QString& archive, const QString& into) {
                EXPECT_TRUE(runOperation([&](FileOperation& operation) {
                    operation.extractArchive(archiveTestURL(archive), into);
                }));
                return window.errorText;
            }},
        {"Extract of the chosen entry",
            [&](const QString& archive, const QString& into) {
                EXPECT_TRUE(runOperation([&](FileOperation& operation) {
                    operation.extractArchiveEntries(
                        {QStringLiteral("bad.txt")}, archiveTestURL(archive), into);
                }));
                return window.errorText;
            }},
        {"a copy of one entry (Open, a promised entry)",
            [&](const QString& archive, const QString& into) {
                return failureOf([&] {
                    SomeArchive::extract(QStringLiteral("bad.txt"), archiveTestURL(archive),
                        archiveTestURL(into + QStringLiteral("/bad.txt")), std::nullopt);
                });
            }},
        {"a copy for a drag out or Quick Look",
            [&](const QString& archive, const QString& into) {
                QString failure;
                // This road reports a failure through its empty result and an out parameter, not
                // by an exception.
                EXPECT_FALSE(extractEntryCopy(archiveTestURL(archive), QStringLiteral("bad.txt"),
                    QStringLiteral("bad.txt"), into, std::nullopt, &failure));
                return failure;
            }},
        {"entries received by another archive",
            [&](const QString& archive, const QString& into) {
                // The receiving archive lies in `into` as well, and is removed again below so that
                // the search for leftover files sees just what the operation left there.
                const QString other = into + QStringLiteral("/other.zip");
                writeTestZip(other, {{"keep.txt", "keep"}});
                EXPECT_TRUE(runOperation([&](FileOperation& operation) {
                    operation.receivePromisedFilesIntoArchive(
                        {{archiveTestURL(archive), QStringLiteral("bad.txt"), QStringLiteral("bad.txt"), {}}},
                        archiveTestURL(other), QString());
                }));
                // The receiving archive keeps its own entry and nothing more: the damaged one was
                // not added.
                EXPECT_EQ(archiveListing(other).keys(), QStringList {"keep.txt"});
                QFile::remove(other);
                return window.errorText;
            }},
        {"the zip back end",
            [&](const QString& archive, const QString& into) {
                return failureOf([&] { LibzipArchive(archive, LibzipAccessMode::read).extractAll(into); });
            },
            true},
    };
    struct Damage
    {
        const char* name;
        QString archive;
        bool zip;
    };
    const QString deflated = dir.filePath(QStringLiteral("deflated.zip"));
    // good.txt stands beside the damaged entry in each of the zips, so the error has to pick out
    // the right name.
    writeTestZip(deflated, {{"bad.txt", text}, {"good.txt", "good"}});
    damageZipEntry(deflated, "bad.txt");
    const QString uninflatable = dir.filePath(QStringLiteral("uninflatable.zip"));
    writeTestZip(uninflatable, {{"bad.txt", text}, {"good.txt", "good"}});
    // The third argument asks for damage of another kind, the case listed below as an entry that
    // does not inflate.
    damageZipEntry(uninflatable, "bad.txt", true);
    const QString stored = dir.filePath(QStringLiteral("stored.zip"));
    TestArchiveEntry storedEntry {"bad.txt", text};
    // Stored without compression, so no inflation can fail and the CRC has to reveal the damage.
    storedEntry.stored = true;
    writeTestZip(stored, {storedEntry, {"good.txt", "good"}});
    damageZipEntry(stored, "bad.txt");
    const QString gzip = dir.filePath(QStringLiteral("bad.txt.gz"));
    writeTestGzip(gzip, "bad.txt", 1'600'000'000, text);
    {
        QByteArray bytes = fileContents(gzip);
        // A gzip stream ends with 8 bytes, the CRC-32 and then the length, so this is the first
        // byte of the CRC. XOR with a value other than 0 is sure to change it, while the
        // compressed data stays whole.
        bytes[bytes.size() - 8] = char(bytes[bytes.size() - 8] ^ 0x55);
        QFile file(gzip);
        // Opening for writing empties the file first. The end of this block closes it, which
        // writes the bytes out before a road reads them.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QList<Damage> damages {
        {"a deflated zip entry", deflated, true},
        {"a zip entry that does not inflate", uninflatable, true},
        {"a stored zip entry", stored, true},
        {"a gzip stream", gzip, false},
    };
    for (const Damage& damage : damages) {
        for (const Road& road : roads) {
            if (road.zipOnly && !damage.zip)
                continue;
            SCOPED_TRACE(std::string(damage.name) + " through " + road.name);
            const QString into = QDir(dir.mkdir(QStringLiteral("into"))).canonicalPath();
            // Several roads return the window's text as their failure, so an old message must not
            // pass for a new one.
            window.errorText.clear();
            const QString failure = road.run(damage.archive, into);
            EXPECT_TRUE(failure.contains(QStringLiteral("“bad.txt”"))) << failure.toStdString();
            QStringList written;
            // Looks for the entry's name among the items below `into`, since not every road writes
            // it at the top: Extract All makes a folder named after the archive.
            for (const auto& [item, contents] : opstest::itemsBelow(into).asKeyValueRange()) {
                if (QFileInfo(item).fileName() == u"bad.txt")
                    written.append(item);
            }
            EXPECT_EQ(written, QStringList()) << failure.toStdString();
            // The next round calls dir.mkdir() with the same name and has to find the folder
            // empty.
            FileRoutines::removeTree(into);
        }
    }
}

// A backslash in a zip entry's name separates folders only where the entry was made on DOS or
// Windows; elsewhere (Info-ZIP's zip on Linux, libzip) it is part of the name. Every road gives the
// one file the listing shows.
TEST_F(ArchiveOperationsTest, aBackslashInAZipNameSeparatesFoldersOnlyForDosAndWindows)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    // The name holds a single backslash; the other one belongs to the C++ escape.
    const QString unixName = QStringLiteral("back\\slash.txt");
    const QString source = dir.write(QStringLiteral("Src/") + unixName, "data");
    const QString infoZip = dir.filePath(QStringLiteral("infozip.zip"));
    QProcess zip;
    // zip stores the path as it is given on the command line, so it is run inside Src to get the
    // bare name.
    zip.setWorkingDirectory(dir.filePath(QStringLiteral("Src")));
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), infoZip, unixName});
    ASSERT_TRUE(zip.waitForFinished(60'000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    // Writes the same name and data each time and varies just the host recorded for the entry.
    // nullopt leaves what the archive gets by default, listed below as Unix.
    const auto madeOn = [&](const char* name, std::optional<zip_uint8_t> host) {
        TestArchiveEntry entry {"back\\slash.txt", "data"};
        entry.madeOn = host;
        const QString path = dir.filePath(QLatin1String(name));
        writeTestZip(path, {entry});
        return path;
    };
    struct Made
    {
        const char* name;
        QString archive;
        // The entry's path as it must be listed and extracted: with a slash for the DOS and
        // Windows hosts, with the backslash otherwise.
        QString file;
    };
    const QList<Made> archives {
        {"Info-ZIP on Linux", infoZip, unixName},
        {"libzip (Unix)", madeOn("libzip.zip", std::nullopt), unixName},
        {"MS-DOS", madeOn("dos.zip", ZIP_OPSYS_DOS), QStringLiteral("back/slash.txt")},
        {"Windows NTFS", madeOn("ntfs.zip", ZIP_OPSYS_WINDOWS_NTFS), QStringLiteral("back/slash.txt")},
        {"VFAT", madeOn("vfat.zip", ZIP_OPSYS_VFAT), QStringLiteral("back/slash.txt")},
    };
    // Each road given the archive, the entry's path as listed and an empty folder; it writes there,
    // the entry at its path or, for a chosen entry, under its last name.
    struct Road
    {
        const char* name;
        std::function<void(const QString& archive, const QString& entry, const QString& into)> run;
        bool underLastName = false;
    };
    const QList<Road> roads {
        {"Extract All",
            [&](const QString& archive, const QString&, const QString& into) {
                EXPECT_TRUE(runOperation([&](FileOperation& operation) {
                    operation.extractArchive(archiveTestURL(archive), into);
                }));
            }},
        {"Extract of the chosen entry",
            [&](const QString& archive, const QString& entry, const QString& into) {
                EXPECT_TRUE(runOperation([&](FileOperation& operation) {
                    operation.extractArchiveEntries({entry}, archiveTestURL(archive), into);
                }));
            },
            true},
        {"a copy for a drag out or Quick Look",
            [&](const QString& archive, const QString& entry, const QString& into) {
                QString failure;
                // For back/slash.txt the last section is slash.txt, and the rest, back, becomes
                // the folder to write in. For a name without a slash the rest is empty and the
                // copy goes to `into` itself.
                EXPECT_TRUE(extractEntryCopy(archiveTestURL(archive), entry, entry.section(u'/', -1),
                    into + u'/' + entry.section(u'/', 0, -2), std::nullopt, &failure))
                    << failure.toStdString();
            }},
        {"the zip back end",
            [&](const QString& archive, const QString&, const QString& into) {
                LibzipArchive(archive, LibzipAccessMode::read).extractAll(into);
            }},
    };
    for (const Made& made : archives) {
        SCOPED_TRACE(made.name);
        // One path and no more: where the backslash separates, the folder it implies is not listed
        // as an entry of its own.
        EXPECT_EQ(listedEntryPaths(made.archive), QStringList {made.file});
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            const QString into = dir.mkdir(QStringLiteral("into"));
            window.errorText.clear();
            road.run(made.archive, made.file, into);
            EXPECT_TRUE(window.errorText.isEmpty()) << window.errorText.toStdString();
            // An archive of one folder extracts that folder itself.
            QMap<QString, QByteArray> files = opstest::itemsBelow(
                road.name == std::string_view("Extract All") && !made.file.contains(u'/')
                    ? into + QStringLiteral("/") + QFileInfo(made.archive).completeBaseName()
                    : into);
            // A folder has the value "dir" in this map, so what remains are the files.
            files.removeIf([](const auto& item) { return item.value() == "dir"; });
            EXPECT_EQ(files,
                (QMap<QString, QByteArray> {
                    {road.underLastName ? made.file.section(u'/', -1) : made.file, "data"}}));
            FileRoutines::removeTree(into);
        }
        // Taken out to the Trash under its last name, it leaves the archive.
        const QString last = made.file.section(u'/', -1);
        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            operation.moveArchiveEntriesToTrash({made.file}, archiveTestURL(made.archive));
        }));
        // The item has the last part of the name: slash.txt from the DOS and Windows archives, the
        // full name with its backslash from the others.
        EXPECT_EQ(fileContents(trashFiles() + u'/' + last), "data") << window.errorText.toStdString();
        EXPECT_EQ(listedEntryPaths(made.archive), QStringList());
        // Emptied between archives, because several of them trash an item of the same name.
        if (opstest::exists(dir.filePath(QStringLiteral("data/Trash"))))
            FileRoutines::removeTree(dir.filePath(QStringLiteral("data/Trash")));
    }

    // An entry asked for that the extraction writes nothing for is said, by its name.
    window.errorText.clear();
    // With the backslash as part of the name there is no folder named back to find, so nothing is
    // written and the message has to name what was asked for.
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.extractArchiveEntries(
            {QStringLiteral("back")}, archiveTestURL(infoZip), dir.mkdir(QStringLiteral("none")));
    }));
    EXPECT_TRUE(window.errorText.contains(QStringLiteral("“back”"))) << window.errorText.toStdString();
    EXPECT_EQ(folderEntries(dir.filePath(QStringLiteral("none"))), QStringList());

    // A file of that name added to an archive keeps its name.
    const QString added = dir.filePath(QStringLiteral("added.zip"));
    writeTestZip(added, {{"keep.txt", "keep"}});
    EXPECT_TRUE(runOperation([&](FileOperation& operation) {
        operation.addEntriesToArchive({archiveTestURL(source)},
            archiveTestURL(dir.filePath(QStringLiteral("Src"))), archiveTestURL(added), QString());
    }));
    // The backslash in the listing shows that the new entry was not recorded as made on DOS or
    // Windows, in which case it would be listed as back/slash.txt.
    EXPECT_EQ(listedEntryPaths(added), (QStringList {unixName, QStringLiteral("keep.txt")}));
}

// An entry takes its new name in its folder of the archive, a folder with everything below it, in a
// zip, a tar.gz and a 7z alike; undo gives the old name back. A name the folder has already, or one
// with a slash, changes nothing and says why.
TEST_F(ArchiveOperationsTest, entriesAreRenamedInsideTheArchiveAndUndoGivesTheOldNameBack)
{
    TempDir workFolder;
    const ArchiveWorkFolder work(workFolder.path());
    const QString src = writeDocsAndC();
    // Puts an archive into one line of path=contents pairs, sorted by path since QMap keeps its
    // keys in order. Folder entries, which end in a slash, are left out, so the line does not
    // depend on whether a format stores them.
    const auto files = [](const QString& archive) {
        QMap<QString, QByteArray> listed = archiveListing(archive);
        QStringList names;
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            if (!it.key().endsWith(u'/'))
                names.append(it.key() + u'=' + QString::fromUtf8(it.value()));
        }
        return names.join(u' ');
    };
    // Clears the message first, so that a text found in the window after a call belongs to that
    // rename.
    const auto rename = [&](const QString& archive, const QString& entry, const QString& name) {
        window.errorText.clear();
        EXPECT_TRUE(runOperation([&](FileOperation& operation) {
            operation.renameArchiveEntry(entry, name, archiveTestURL(archive));
        }));
    };
    for (const char* extension : {"zip", "tar.gz", "7z"}) {
        SCOPED_TRACE(extension);
        const QString archive = compress({src + QStringLiteral("/docs"), src + QStringLiteral("/c.txt")},
            dir.filePath(QStringLiteral("Box.") + QLatin1String(extension)));
        ASSERT_FALSE(archive.isEmpty());
        const QString before = files(archive);
        ASSERT_EQ(before, QStringLiteral("c.txt=c docs/a.txt=a docs/b.txt=b"));

        rename(archive, QStringLiteral("docs/a.txt"), QStringLiteral("Ä new.txt"));
        EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Rename"))
            << window.errorText.toStdString();
        // Ä sorts after the plain letters, so the renamed entry moves behind docs/b.txt.
        EXPECT_EQ(files(archive), QStringLiteral("c.txt=c docs/b.txt=b docs/Ä new.txt=a"));
        ASSERT_TRUE(undoOrRedo(false, [&] { return files(archive) == before; }));

        // The folder is named without its slash, and the paths of the entries below it must change
        // along with it.
        rename(archive, QStringLiteral("docs"), QStringLiteral("papers"));
        EXPECT_EQ(files(archive), QStringLiteral("c.txt=c papers/a.txt=a papers/b.txt=b"))
            << window.errorText.toStdString();
        // The folder's own entry must not stay behind under the old name; files() leaves folders
        // out and would not show it.
        EXPECT_FALSE(archiveListing(archive).contains(QStringLiteral("docs/")));

        window.undoManager.removeAllActions();
        const QByteArray bytes = fileContents(archive);
        // papers is taken by the folder renamed above, so a file beside it cannot have that name.
        // x/y.txt has a slash and would move the entry into another folder.
        for (const QString& refused : {QStringLiteral("papers"), QStringLiteral("x/y.txt")}) {
            rename(archive, QStringLiteral("c.txt"), refused);
            EXPECT_FALSE(window.errorText.isEmpty()) << refused.toStdString();
            EXPECT_EQ(fileContents(archive), bytes);
        }
        EXPECT_FALSE(window.undoManager.canUndo());
        QFile::remove(archive);
    }
}

// An archive whose only top item is a folder gives that folder beside the archive (the next free
// name when it is taken), not a folder of the archive's name around it; any other archive extracts
// into a folder named after it.
TEST_F(ArchiveOperationsTest, anArchiveOfOneFolderExtractsThatFolderBesideIt)
{
    struct Case
    {
        const char* name;
        QList<TestArchiveEntry> entries;
        // Puts a folder named project next to the archive first, so that the name is taken.
        bool projectTaken;
        QString made;
        QString inside;
    };
    // The top items decide: project alone comes out as itself, or as project-1 when the name is
    // taken, while project with notes.txt beside it goes into Box. A lone file goes into Box too,
    // since the exception is made for a folder.
    const QList<Case> cases {
        {"one folder", {{"project/src/main.c", "main"}, {"project/README", "read"}}, false,
            QStringLiteral("project"), QStringLiteral("src/main.c")},
        {"one folder, its name taken", {{"project/src/main.c", "main"}}, true, QStringLiteral("project-1"),
            QStringLiteral("src/main.c")},
        {"a folder and a file", {{"project/src/main.c", "main"}, {"notes.txt", "n"}}, false,
            QStringLiteral("Box"), QStringLiteral("project/src/main.c")},
        {"one file", {{"notes.txt", "n"}}, false, QStringLiteral("Box"), QStringLiteral("notes.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, because the items left in it are counted at the end.
        TempDir place;
        const QString archive = place.filePath(QStringLiteral("Box.zip"));
        writeTestZip(archive, c.entries);
        if (c.projectTaken)
            place.write(QStringLiteral("project/mine.txt"), "mine");
        const QString made = extract(archive, place.path());
        EXPECT_EQ(made, place.filePath(c.made)) << made.toStdString() << window.errorText.toStdString();
        EXPECT_TRUE(QFileInfo::exists(made + u'/' + c.inside)) << c.inside.toStdString();
        EXPECT_FALSE(QFileInfo::exists(made + QStringLiteral("/project/project")));
        if (c.projectTaken)
            EXPECT_EQ(fileContents(place.filePath(QStringLiteral("project/mine.txt"))), "mine");
        // Nothing is left of the staging folder.
        QStringList names = folderEntries(place.path());
        names.removeAll(QStringLiteral("Box.zip"));
        // One item beside the archive, or two when the earlier project folder is still there next
        // to project-1.
        EXPECT_EQ(names.size(), c.projectTaken ? 2 : 1) << names.join(u',').toStdString();
    }
}

// A disk image (ISO 9660) is browsed and extracted as an archive: its files and folders are listed,
// Extract writes them, and nothing offers to change or create one.
TEST_F(ArchiveOperationsTest, aDiskImageIsListedAndExtractedLikeAnArchive)
{
    const QString image = dir.filePath(QStringLiteral("Disc.iso"));
    // The image has two top items, the folder Install and autorun.inf, so the extraction further
    // down gives a folder named Disc around them.
    writeTestArchive(image, ARCHIVE_FORMAT_ISO9660, ARCHIVE_FILTER_NONE,
        {{"Install/setup.sh", "setup"}, {"Install/Data/Read Me.txt", "read"}, {"autorun.inf", "auto"}});
    ASSERT_EQ(ArchiveFormats::fromUrl(archiveTestURL(image)), ArchiveFormat::iso);
    EXPECT_FALSE(canCreateArchive(ArchiveFormat::iso));
    QStringList files;
    SomeArchive opened(archiveTestURL(image), ArchiveAccessMode::read, std::nullopt, archiveTestURL(image));
    // The type check keeps entries for the folders Install and Install/Data out of the list.
    for (const SomeArchiveEntry& entry : opened.entries()) {
        if (entry.type == ArchiveEntryType::file)
            files.append(entry.path);
    }
    files.sort();
    EXPECT_EQ(files, (QStringList {"Install/Data/Read Me.txt", "Install/setup.sh", "autorun.inf"}));

    const QString made = extract(image, dir.path());
    EXPECT_EQ(made, dir.filePath(QStringLiteral("Disc"))) << window.errorText.toStdString();
    EXPECT_EQ(fileContents(made + QStringLiteral("/Install/Data/Read Me.txt")), "read");
    EXPECT_EQ(fileContents(made + QStringLiteral("/Install/setup.sh")), "setup");
    EXPECT_EQ(fileContents(made + QStringLiteral("/autorun.inf")), "auto");
}
