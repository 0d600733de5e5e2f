/*
 * Checks reading, setting aside and replacing small files against real file system objects: FIFOs,
 * links, devices, folders and files without permissions. Reads are judged by their outcome and
 * byte count, writes by what is found in the folder afterwards. Where permissions matter, the work
 * runs in a child process that has given up root, and the parent then inspects the files it left.
 */
#include "platform/SmallFiles.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// No process opens the other end, so an ordinary blocking open for reading would hang the test
// instead of failing it.
QString makeFifo(const TempDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    return path;
}

} // namespace

// Files anyone can leave in a folder: none of them may hold the reader up or flood its memory.
TEST(SmallFiles, hostileFilesInAPlaceAreRefusedWithoutWaiting)
{
    TempDir dir;
    const QString plain = dir.write(QStringLiteral("plain"), "one\ntwo\n");
    const QString large = dir.write(QStringLiteral("large"), QByteArray(5000, 'x'));
    struct Case
    {
        const char* name;
        QString path;
        SmallFileLimits limits;
        SmallFileRead::Outcome outcome;
        qsizetype size;
    };
    // The other two limits are copies of this one with a single flag changed, so 4096 is the cap
    // in every row.
    SmallFileLimits small;
    small.maxSize = 4096;
    SmallFileLimits prefix = small;
    prefix.prefixOnly = true;
    SmallFileLimits following = small;
    following.followLinks = true;
    // The rows also create the items they name, from top to bottom. The link to-plain is made in
    // one row and only named in the next, because the same link can't be created twice.
    const Case cases[] = {
        {"a plain file", plain, small, SmallFileRead::Outcome::Read, 8},
        {"a missing file", dir.filePath(QStringLiteral("none")), small, SmallFileRead::Outcome::Missing, 0},
        {"a FIFO", makeFifo(dir, QStringLiteral("fifo")), small, SmallFileRead::Outcome::Unreadable, 0},
        {"a link to a FIFO, followed", dir.symlink(dir.filePath(QStringLiteral("fifo")), QStringLiteral("to-fifo")),
            following, SmallFileRead::Outcome::Unreadable, 0},
        {"a link to /dev/zero, followed", dir.symlink(QStringLiteral("/dev/zero"), QStringLiteral("zero")),
            following, SmallFileRead::Outcome::Unreadable, 0},
        {"a link to a plain file", dir.symlink(plain, QStringLiteral("to-plain")), small,
            SmallFileRead::Outcome::Unreadable, 0},
        {"a link to a plain file, followed", dir.filePath(QStringLiteral("to-plain")), following,
            SmallFileRead::Outcome::Read, 8},
        {"a file over the cap", large, small, SmallFileRead::Outcome::Unreadable, 0},
        {"a file over the cap, its start", large, prefix, SmallFileRead::Outcome::Read, 4096},
        {"a folder", dir.mkdir(QStringLiteral("folder")), small, SmallFileRead::Outcome::Unreadable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallFileRead read = readSmallFile(c.path, c.limits);
        EXPECT_EQ(read.outcome, c.outcome);
        // A refused read hands over no bytes at all. The file of 5000 bytes gives 0 under the
        // plain cap and exactly 4096 when only its start is asked for.
        EXPECT_EQ(read.bytes.size(), c.size);
    }
    // Asked directly, openRegularFile answers -1 for the FIFO at once instead of waiting for a
    // writer.
    EXPECT_EQ(openRegularFile(dir.filePath(QStringLiteral("fifo")), true), -1);
}

namespace {

// Runs `work` in a child process as an ordinary user when the tests run as root (root reads and
// writes any file, whatever its permissions); its exit status is the answer.
bool passesAsOrdinaryUser(const QString& folder, const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    // The child works on a copy of the memory, so variables it changes and test failures it
    // records don't reach the parent; only files and the exit status do. It leaves through _exit,
    // which skips the exit handlers and buffers inherited from the test program.
    if (child == 0) {
        if (::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            // The order matters: the folder is handed over while the process is still root, and
            // the group changes before the user, because after setuid the process may no longer
            // change its group.
            if (::chown(QFile::encodeName(folder).constData(), nobody, nobody) != 0 || ::setgid(nobody) != 0
                || ::setuid(nobody) != 0)
                ::_exit(2);
        }
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as a failure, as does any exit status other than 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(SmallFiles, aFileItsOwnerCannotReadIsSetAsideOnceAndReplaced)
{
    TempDir dir;
    const QString folder = dir.mkdir(QStringLiteral("store"));
    const QString path = folder + QStringLiteral("/settings");
    // The lambda reports through its return value, since an EXPECT inside the child would go
    // unnoticed.
    EXPECT_TRUE(passesAsOrdinaryUser(folder, [&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("old") != 3)
            return false;
        // Closing puts the bytes on disk before the mode is set to 0, which takes away even the
        // owner's access.
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0);
        int written = 0;
        // The first attempt meets the unreadable file; the next two meet the file that the attempt
        // before them wrote, and must not set that aside again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            MergedFileWrite write;
            write.path = path;
            write.takeCurrent = [](const QByteArray&) { return true; };
            // Each attempt writes its own number, so the contents found at the end, "new 2", show
            // that the last write took effect.
            write.merged = [attempt] { return std::optional<QByteArray>("new " + QByteArray::number(attempt)); };
            write.writer = QStringLiteral("test");
            write.fileNoun = QStringLiteral("file");
            write.restoreOwnerAccess = true;
            written += writeMergedFile(write) ? 1 : 0;
        }
        return written == 3;
    }));
    QDir store(folder);
    // System and hidden entries are listed too, so a second copy or a leftover temporary file of
    // any kind would break the exact match.
    EXPECT_EQ(store.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
        (QStringList {QStringLiteral("settings"), QStringLiteral("settings.corrupt")}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new 2"));
    // Checked apart from the open above, which would succeed for root even if the new file had
    // kept the mode 0.
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadOwner);
}

TEST(SmallFiles, aCopyKeptBeforeAFailedWriteIsNotMadeAgain)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("settings"), "garbage");
    // Each call returns a value, including those that find the copy already made. The original
    // stays in its place, so the folder ends with two files, not four.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_TRUE(keepCorruptCopy(path).has_value());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
        (QStringList {QStringLiteral("settings"), QStringLiteral("settings.corrupt")}));
}

namespace {

// The kind of item at `path` itself (a link is a link).
mode_t kindOf(const QString& path)
{
    struct stat status
    {
    };
    // Nothing at the path gives 0, which is no file kind, so callers can tell absence from every
    // real kind.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

} // namespace

// A save (a new file renamed into place) writes only over a regular file: through a link to one, the
// link stays and its file takes the bytes; a link to anything else, and anything else in the place,
// is refused and left exactly as it was.
TEST(SmallFiles, atomicSavesWriteOnlyOverRegularFiles)
{
    TempDir dir;
    const QString target = dir.write(QStringLiteral("target"), "old");
    const QString fifo = makeFifo(dir, QStringLiteral("fifo"));
    const QString folder = dir.mkdir(QStringLiteral("folder"));
    // The zero device's own node, where this process may make one (it runs as root in the tests).
    const QString zero = dir.filePath(QStringLiteral("zero"));
    // Making a device node needs privileges; without them the row for it is left out. As the node
    // lies in the temporary folder, a save that wrongly replaced it would not touch the system's
    // own device.
    const bool haveDevice = ::mknod(QFile::encodeName(zero).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    struct Case
    {
        const char* name;
        QString path;
        QString reached; // the item the save writes, or leaves alone
        bool saved;
    };
    // A missing file is created, but a link whose target is missing is refused. The first link to
    // a link is relative, so it is resolved from the folder that holds it.
    std::vector<Case> cases {
        {"a missing file", dir.filePath(QStringLiteral("new")), dir.filePath(QStringLiteral("new")), true},
        {"a regular file", dir.write(QStringLiteral("plain"), "old"), dir.filePath(QStringLiteral("plain")),
            true},
        {"a link to a regular file", dir.symlink(target, QStringLiteral("to-target")), target, true},
        {"a link to a link to one", dir.symlink(QStringLiteral("to-target"), QStringLiteral("to-link")),
            target, true},
        {"a FIFO", fifo, fifo, false},
        {"a link to a FIFO", dir.symlink(fifo, QStringLiteral("to-fifo")), fifo, false},
        {"a link to a folder", dir.symlink(folder, QStringLiteral("to-folder")), folder, false},
        {"a folder", folder, folder, false},
        {"a link that leads nowhere",
            dir.symlink(dir.filePath(QStringLiteral("gone")), QStringLiteral("dangling")),
            dir.filePath(QStringLiteral("gone")), false},
    };
    if (haveDevice)
        cases.push_back(
            {"a link to the zero device", dir.symlink(zero, QStringLiteral("to-zero")), zero, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both kinds are taken before the save, to be compared with what is there afterwards.
        const mode_t placeKind = kindOf(c.path);
        const mode_t reachedKind = kindOf(c.reached);
        // The return value is an error text, so an empty optional means the save succeeded.
        const std::optional<QString> error = replaceFileContents(c.path, "new", false);
        EXPECT_EQ(!error.has_value(), c.saved) << error.value_or(QString()).toStdString();
        // A place that was empty is skipped, because a successful save turns it into a regular
        // file.
        if (placeKind != 0)
            EXPECT_EQ(kindOf(c.path), placeKind) << "a link stays a link, anything refused stays what it was";
        if (c.saved) {
            EXPECT_EQ(kindOf(c.reached), mode_t(S_IFREG));
            QFile file(c.reached);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("new"));
            // Two rows reach the same target. Without the old contents put back, the second would
            // pass on the bytes left by the first.
            dir.write(QStringLiteral("target"), "old");
        } else {
            // For the link that leads nowhere this kind is 0, so the check also proves that no
            // file was created at its target.
            EXPECT_EQ(kindOf(c.reached), reachedKind) << "nothing took the place of what the link leads to";
        }
    }
    // The pattern matches names that end in a dot and six characters; none of the items made above
    // has such a name, so any match is a leftover of a save.
    EXPECT_TRUE(
        QDir(dir.path()).entryList({QStringLiteral("*.??????")}, QDir::Files | QDir::Hidden).isEmpty())
        << "no new file is left beside a refused one";
}
