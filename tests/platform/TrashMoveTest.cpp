/*
 * Moves real files into and out of the Trash, in the home folder and on separately mounted
 * volumes, and checks both what lies on disk and what the records say. The fixture points
 * XDG_DATA_HOME into a temporary folder before each test, so homeTrash() names the folder the
 * moves are expected to use. The path moveToTrash returns ties the steps together: its file name
 * leads to the record, and putBack takes it to undo the move. FileFaults makes chosen folders
 * fail, and a PrivateVolume can have its Trash folders prepared before the first move.
 */
#include "platform/Trash.h"

#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ownTrashName()
{
    return QStringLiteral(".Trash-") + QString::number(::getuid());
}

// lstat looks at the entry itself, so a link counts as present even when its target is gone.
bool presentNoFollow(const QString& path)
{
    struct stat st;
    return ::lstat(encodedFileName(path).constData(), &st) == 0;
}

// A record's bytes, whatever bytes its name holds.
QByteArray recordBytes(const QString& path)
{
    const int fd = ::open(encodedFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    // A single read of at most 4096 bytes; a failed read returns -1, which is raised to 0 and
    // gives an empty result, distinct from the text for a record that cannot be opened.
    QByteArray bytes(4096, '\0');
    const ssize_t size = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    return bytes.left(std::max<ssize_t>(size, 0));
}

// Hidden and System bring in dot files, broken links and pipes, so no stray entry escapes a check
// for emptiness. The list is sorted by name and can be compared as it is; a folder that does not
// exist gives an empty list.
QStringList trashEntries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The home Trash of each test lies in a data folder of its own.
class TrashMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        // Faults are cleared here as well, since a fatal assertion may leave a test before its own
        // reset.
        FileFaults::reset();
    }

    QString homeTrash() const { return home.filePath(QStringLiteral("data/Trash")); }

    TempDir home;

private:
    QByteArray m_savedDataHome;
};

} // namespace

TEST_F(TrashMoveTest, itemsOfOneNameEachGetTheirOwnPlaceAndRecordInTheHomeTrash)
{
    QStringList placed;
    // The three items come from f0, f1 and f2 but share one name, so the second and third get a
    // number before the extension, starting at 2.
    for (int i = 0; i < 3; ++i) {
        const QString item = home.write(QStringLiteral("f%1/report.txt").arg(i), QByteArray::number(i));
        placed << Trash::moveToTrash(item);
        EXPECT_FALSE(presentNoFollow(item));
    }
    EXPECT_EQ(placed,
        (QStringList {homeTrash() + "/files/report.txt", homeTrash() + "/files/report.2.txt",
            homeTrash() + "/files/report.3.txt"}));
    for (int i = 0; i < 3; ++i) {
        const QString name = QFileInfo(placed.at(i)).fileName();
        // The record is looked up by the name the item got in the Trash, while the path inside
        // keeps the original name: report.2.txt leads back to f1/report.txt.
        const auto info = Trash::readTrashInfo(Trash::infoPathForItem(homeTrash(), name));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->path, home.filePath(QStringLiteral("f%1/report.txt").arg(i)));
    }
    // Putting back takes the record along, and never replaces what is at the place again.
    home.write(QStringLiteral("f1/report.txt"), "new");
    // f1/report.txt exists again, so putting back must throw and leave both the item and its
    // record. That is why report.2.txt.trashinfo is still listed below.
    EXPECT_THROW(Trash::putBack(placed.at(1)), SystemError);
    EXPECT_TRUE(presentNoFollow(placed.at(1)));
    EXPECT_EQ(Trash::putBack(placed.at(0)), home.filePath(QStringLiteral("f0/report.txt")));
    EXPECT_FALSE(presentNoFollow(Trash::infoPathForItem(homeTrash(), QStringLiteral("report.txt"))));
    EXPECT_EQ(trashEntries(homeTrash() + "/info"),
        (QStringList {"report.2.txt.trashinfo", "report.3.txt.trashinfo"}));
}

TEST_F(TrashMoveTest, aNameThatIsNoUtf8IsKeptByteForByteAndPercentEncodedInItsRecord)
{
    // E9 followed by a space is not valid UTF-8, and FF never occurs in it. The file is created
    // through open() with these very bytes, so no conversion touches the name on its way to the
    // disk.
    const QByteArray rawName("caf\xe9 \xff.txt");
    const QString folder = home.mkdir(QStringLiteral("raw"));
    const QByteArray rawPath = encodedFileName(folder) + '/' + rawName;
    const int fd = ::open(rawPath.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString item = decodedFileName(rawPath);

    const QString placed = Trash::moveToTrash(item);
    EXPECT_TRUE(encodedFileName(placed).endsWith("/files/" + rawName));
    // In the record the slashes stay as they are, while the space becomes %20 and the two odd
    // bytes become %E9 and %FF.
    const QByteArray record = recordBytes(Trash::infoPathForItem(homeTrash(), QFileInfo(placed).fileName()));
    EXPECT_TRUE(
        record.contains("Path=" + QFile::encodeName(folder).toPercentEncoding("/") + "/caf%E9%20%FF.txt\n"));
    EXPECT_EQ(Trash::putBack(placed), item);
    EXPECT_TRUE(presentNoFollow(item));
}

TEST_F(TrashMoveTest, aFailedMoveLeavesNoRecordAndTheItemInPlace)
{
    const QString item = home.write(QStringLiteral("keep.txt"), "data");
    // A move that succeeds first sets up the Trash and leaves one known entry, so the listings
    // below can be compared with exactly that entry.
    Trash::moveToTrash(home.write(QStringLiteral("other.txt")));
    // The rename into the Trash fails (as it would on a full or failing disk).
    FileFaults::deny(homeTrash() + "/files", ENOSPC);
    EXPECT_THROW(Trash::moveToTrash(item), SystemError);
    EXPECT_TRUE(presentNoFollow(item));
    EXPECT_EQ(trashEntries(homeTrash() + "/info"), QStringList {"other.txt.trashinfo"});
    FileFaults::reset();
    // The record cannot be written: nothing moves.
    FileFaults::deny(homeTrash() + "/info", EACCES);
    EXPECT_THROW(Trash::moveToTrash(item), SystemError);
    EXPECT_TRUE(presentNoFollow(item));
    EXPECT_EQ(trashEntries(homeTrash() + "/files"), QStringList {"other.txt"});
}

TEST_F(TrashMoveTest, anotherVolumeUsesItsOwnTrashWithRecordsRelativeToItsTop)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    const QString item = volume.write(QStringLiteral("docs/a b.txt"), "x");
    const QString placed = Trash::moveToTrash(item);
    const QString trash = volume.filePath(ownTrashName());
    EXPECT_EQ(placed, trash + "/files/a b.txt");
    // The location is found from a folder below the volume's top, not only from the top itself.
    EXPECT_EQ(Trash::trashLocationFor(volume.filePath(QStringLiteral("docs"))).directory, trash);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(trash).constData(), &st), 0);
    // The mask includes the setuid, setgid and sticky bits, so the folder must be open to its
    // owner alone and carry no special bit.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const auto info = Trash::readTrashInfo(Trash::infoPathForItem(trash, QStringLiteral("a b.txt")));
    ASSERT_TRUE(info);
    // The path is stored without the mount point; originalPath joins it to the folder that holds
    // the Trash, which gives the full path of the item again.
    EXPECT_EQ(info->path, QStringLiteral("docs/a b.txt"));
    EXPECT_EQ(Trash::originalPath(*info, trash), item);
    EXPECT_EQ(Trash::putBack(placed), item);
    EXPECT_TRUE(trashEntries(trash + "/info").isEmpty());
}

TEST_F(TrashMoveTest, aSharedTrashIsUsedOnlyWhenStickyAndNoLink)
{
    struct Case
    {
        const char* name;
        std::function<void(const PrivateVolume&)> prepare;
        QString expectedFolder; // relative to the volume's top
    };
    const QString uid = QString::number(::getuid());
    // The umask cuts the mode given to mkdir, so chmod sets 01777 exactly where the sticky bit and
    // full access matter. For a user id of 1000 the expected folders are .Trash/1000 in the first
    // case and .Trash-1000 in the other two.
    const Case cases[] = {
        {"sticky shared folder",
            [](const PrivateVolume& v) {
                ::mkdir(QFile::encodeName(v.filePath(".Trash")).constData(), 01777);
                ::chmod(QFile::encodeName(v.filePath(".Trash")).constData(), 01777);
            },
            ".Trash/" + uid},
        {"shared folder without the sticky bit",
            [](const PrivateVolume& v) {
                ::mkdir(QFile::encodeName(v.filePath(".Trash")).constData(), 0777);
            },
            ownTrashName()},
        {"shared folder that is a link",
            [](const PrivateVolume& v) {
                v.mkdir("elsewhere");
                ::chmod(QFile::encodeName(v.filePath("elsewhere")).constData(), 01777);
                // The target is itself a sticky folder with full access, so being a link is the
                // only thing that rules it out.
                QFile::link(v.filePath("elsewhere"), v.filePath(".Trash"));
            },
            ownTrashName()},
    };
    for (const Case& c : cases) {
        PrivateVolume volume;
        ASSERT_TRUE(volume.isMounted());
        c.prepare(volume);
        const QString item = volume.write(QStringLiteral("a.txt"));
        EXPECT_EQ(Trash::moveToTrash(item), volume.filePath(c.expectedFolder + "/files/a.txt")) << c.name;
        // In the first two cases there is no such folder and the list is empty anyway; in the
        // third it shows that nothing was written through the link.
        EXPECT_TRUE(trashEntries(volume.filePath("elsewhere")).isEmpty()) << c.name;
    }
}

TEST_F(TrashMoveTest, aVolumeTrashThatIsALinkOrNotOursIsUnsupportedAndTouchesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(const PrivateVolume&)> prepare;
    };
    // The first three cases already have their files and info folders, so the refusal must come
    // from the link, the owner or the mode and not from an incomplete Trash.
    const Case cases[] = {
        {"link to a folder",
            [](const PrivateVolume& v) {
                v.mkdir("target/files");
                v.mkdir("target/info");
                QFile::link(v.filePath("target"), v.filePath(ownTrashName()));
            }},
        {"folder of another user",
            [](const PrivateVolume& v) {
                v.mkdir(ownTrashName() + "/files");
                v.mkdir(ownTrashName() + "/info");
                // Giving a folder to another user needs the privilege to change owners, which the
                // process must have on this volume.
                ASSERT_EQ(::chown(QFile::encodeName(v.filePath(ownTrashName())).constData(), 4242, 4242), 0);
            }},
        {"folder others may write",
            [](const PrivateVolume& v) {
                v.mkdir(ownTrashName() + "/files");
                v.mkdir(ownTrashName() + "/info");
                ::chmod(QFile::encodeName(v.filePath(ownTrashName())).constData(), 0777);
            }},
        {"a file in its place", [](const PrivateVolume& v) { v.write(ownTrashName(), "not a folder"); }},
    };
    for (const Case& c : cases) {
        PrivateVolume volume;
        ASSERT_TRUE(volume.isMounted());
        c.prepare(volume);
        const QString item = volume.write(QStringLiteral("keep.txt"), "kept");
        try {
            Trash::moveToTrash(item);
            // Reached only when the move did not throw, which is a failure even if the item ended
            // up somewhere sensible.
            ADD_FAILURE() << c.name << ": moved";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.code(), SystemError::FeatureUnsupported) << c.name;
            EXPECT_EQ(error.kind(), SystemError::Kind::Unsupported) << c.name;
        }
        EXPECT_TRUE(presentNoFollow(item)) << c.name;
        EXPECT_TRUE(trashEntries(volume.filePath("target/files")).isEmpty()) << c.name;
    }
}

TEST_F(TrashMoveTest, aRecordOnlyGoesWithAnItemThatLeftATrash)
{
    const QString item = home.write(QStringLiteral("a.txt"));
    const QString placed = Trash::moveToTrash(item);
    // Not in a Trash, or still there with its record: nothing is removed.
    EXPECT_FALSE(Trash::removeRecord(home.filePath(QStringLiteral("a.txt"))));
    EXPECT_FALSE(Trash::removeRecord(homeTrash() + "/info/a.txt.trashinfo"));
    // A plain move takes the item out without going through putBack, so its record stays behind.
    // Only now, with the item gone from the Trash, may removeRecord delete it.
    ASSERT_TRUE(FileRoutines::moveItem(placed, item).keptSources.isEmpty());
    EXPECT_TRUE(Trash::removeRecord(placed));
    EXPECT_TRUE(trashEntries(homeTrash() + "/info").isEmpty());
}
