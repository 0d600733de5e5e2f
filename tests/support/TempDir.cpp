/*
 * Gives each test a folder with a unique name and deletes it with the object, whatever permissions
 * the test left behind. `root` picks the parent folder once per process; the constructor creates
 * the folder below it, and the helpers that make folders, files and links build their paths with
 * `filePath` and throw when they fail.
 */
#include "TempDir.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Makes every folder below `path` writable again so that a test's unreadable folders can be removed.
void makeRemovable(const std::filesystem::path& path)
{
    std::error_code error;
    // `lstat` does not follow links, so a link to a folder ends here and nothing outside the tree
    // changes its mode. The chmod comes before the listing because a folder without read
    // permission could not be listed.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    ::chmod(path.c_str(), 0700);
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        makeRemovable(entry.path());
}

} // namespace

bool TempDir::supportsUserAttributes(const QString& folder)
{
    const QString probe
        = folder + QStringLiteral("/.xattr-probe-") + QUuid::createUuid().toString(QUuid::Id128);
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    const QByteArray path = QFile::encodeName(probe);
    // Only a real attempt tells whether the file system takes user attributes; the probe file goes
    // either way.
    const bool supported = ::setxattr(path.constData(), "user.probe", "1", 1, 0) == 0;
    ::unlink(path.constData());
    return supported;
}

QString TempDir::root()
{
    // Worked out on the first call and kept, so later changes to the environment have no effect.
    // The folder named there is used without the attribute probe.
    static const QString folder = [] {
        const QString fromEnvironment = qEnvironmentVariable("ARVENZO_TEST_TMP");
        if (!fromEnvironment.isEmpty() && QDir().mkpath(fromEnvironment))
            return fromEnvironment;
        const QString system = QDir::tempPath();
        if (supportsUserAttributes(system))
            return system;
        const QString build = QStringLiteral(ARVENZO_BUILD_TMP);
        QDir().mkpath(build);
        return build;
    }();
    return folder;
}

TempDir::TempDir()
    : TempDir(root())
{ }

TempDir::TempDir(const QString& parent)
    : m_path(parent + QStringLiteral("/arvenzo-test-") + QUuid::createUuid().toString(QUuid::Id128))
{
    if (!QDir().mkpath(m_path))
        throw std::runtime_error("TempDir: cannot create " + m_path.toStdString());
    // Links in the path are resolved only now, since `canonicalFilePath` is empty for a path that
    // does not exist.
    m_path = QFileInfo(m_path).canonicalFilePath();
}

TempDir::~TempDir()
{
    remove();
}

void TempDir::remove() const
{
    const std::filesystem::path path(QFile::encodeName(m_path).toStdString());
    makeRemovable(path);
    // With an error code `remove_all` reports failure without throwing, which matters as the
    // destructor comes through here.
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

QString TempDir::filePath(const QString& relative) const
{
    return m_path + QLatin1Char('/') + relative;
}

namespace {

// A folder and those above it, by the path's own bytes (names need not be UTF-8).
bool makeTestFolders(const QString& path)
{
    const QByteArray bytes = encodedFileName(path);
    // The search starts at 1 to skip the leading slash: "/a/b" makes "/a", then "/a/b" when no
    // slash is left. Folders that already exist count as made.
    for (qsizetype slash = bytes.indexOf('/', 1);; slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? bytes : bytes.left(slash);
        if (::mkdir(part.constData(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            return true;
    }
}

} // namespace

QString TempDir::mkdir(const QString& relative) const
{
    const QString path = filePath(relative);
    if (!makeTestFolders(path))
        throw std::runtime_error("TempDir: cannot create " + path.toStdString());
    return path;
}

QString TempDir::write(const QString& relative, const QByteArray& contents) const
{
    const QString path = filePath(relative);
    // The result is not looked at: if a folder is missing, `open` fails and the exception below
    // reports it.
    makeTestFolders(path.left(path.lastIndexOf(u'/')));
    const int fd = ::open(encodedFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written
        = fd >= 0 && ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("TempDir: cannot write " + path.toStdString());
    return path;
}

QString TempDir::symlink(const QString& target, const QString& relative) const
{
    const QString path = filePath(relative);
    makeTestFolders(path.left(path.lastIndexOf(u'/')));
    // The target is stored as given and need not exist; a relative one is resolved from the link's
    // own folder. An existing entry at `path` makes this throw.
    if (::symlink(encodedFileName(target).constData(), encodedFileName(path).constData()) != 0)
        throw std::runtime_error("TempDir: cannot link " + path.toStdString());
    return path;
}
