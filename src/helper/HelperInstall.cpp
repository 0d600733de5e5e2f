/*
 * Copies the three system files from the helper's data folder into the bus and polkit folders.
 * installSystemFiles first checks the chain of folders above the sources, then opens source and
 * target folders as descriptors, and copySystemFile works relative to those, so a path is not
 * looked up again between check and use. Errors travel back as text, and an empty string means
 * success.
 */
#include "helper/HelperInstall.h"

#include "helper/HelperProtocol.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HelperInstall {

namespace {

QString errnoText(const QString& what, int error)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

bool isRootsAlone(const struct stat& info)
{
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder others may add to but, being sticky, not take root's entries from (as /tmp).
bool keepsRootsEntries(const struct stat& info)
{
    // Root must own the folder in either case; the sticky bit only excuses write access for
    // others, so mode 1777 passes and 0777 does not.
    return isRootsAlone(info) || (info.st_uid == 0 && (info.st_mode & S_ISVTX));
}

// Every folder from "/" down to `folder`, which must hold no link.
QString checkFolderChain(const QByteArray& folder)
{
    QByteArray path = "/";
    const QByteArrayList components = folder.mid(1).split('/');
    // Starting at -1 tests "/" itself before the first component: "/usr/share" is checked as "/",
    // "/usr" and "/usr/share".
    for (qsizetype i = -1; i < components.size(); ++i) {
        if (i >= 0) {
            if (components[i].isEmpty())
                continue;
            path += (path.endsWith('/') ? "" : "/") + components[i];
        }
        struct stat info;
        // lstat does not follow a link, so a link to a folder fails the S_ISDIR test below.
        if (::lstat(path.constData(), &info) != 0)
            return errnoText(decodedFileName(path), errno);
        if (!S_ISDIR(info.st_mode) || !keepsRootsEntries(info))
            return QStringLiteral("%1 is not a folder that only root can change.").arg(decodedFileName(path));
    }
    return QString();
}

QString copySystemFile(int fromFolder, const QString& name, int toFolder, const QString& toPath)
{
    const QByteArray encoded = encodedFileName(name);
    FileDescriptor source(::openat(fromFolder, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    // fstat looks at the file already opened, so what is checked is the same file that is read.
    if (!source.isValid() || ::fstat(source.get(), &info) != 0)
        return errnoText(name, errno);
    // 1 << 20 is 1 MiB: a file of 1048576 bytes is still taken, one byte more is refused.
    if (!S_ISREG(info.st_mode) || !isRootsAlone(info) || info.st_size > 1 << 20)
        return QStringLiteral("%1 is not a file that only root can change.").arg(name);
    QByteArray contents(qsizetype(info.st_size), '\0');
    // A short read sets no errno, so EIO supplies a reason when errno is zero.
    if (::read(source.get(), contents.data(), size_t(contents.size())) != ssize_t(contents.size()))
        return errnoText(name, errno ? errno : EIO);

    // The new contents are written under another name in the target folder, since a rename cannot
    // cross file systems, and readers see either the old file or the complete new one. A leftover
    // from an interrupted run is removed first, or O_EXCL would make the open fail.
    const QByteArray temporary = "." + encoded + ".new";
    ::unlinkat(toFolder, temporary.constData(), 0);
    FileDescriptor target(::openat(
        toFolder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!target.isValid())
        return errnoText(toPath, errno);
    // The umask may have cut the mode given at creation, so fchmod sets 0644 again; fsync brings
    // the data to disk before the rename makes it visible.
    const bool written
        = ::write(target.get(), contents.constData(), size_t(contents.size())) == ssize_t(contents.size())
        && ::fchmod(target.get(), 0644) == 0 && ::fsync(target.get()) == 0;
    if (!written || ::renameat(toFolder, temporary.constData(), toFolder, encoded.constData()) != 0) {
        // Saved at once, because unlinkat may overwrite errno.
        const int error = errno;
        ::unlinkat(toFolder, temporary.constData(), 0);
        return errnoText(toPath, error);
    }
    return QString();
}

} // namespace

Layout installedLayout()
{
    return {QStringLiteral(ARVENZO_HELPER_DATA_DIR), QStringLiteral(ARVENZO_DBUS_SYSTEM_SERVICES_DIR),
        QStringLiteral(ARVENZO_DBUS_SYSTEM_POLICY_DIR), QStringLiteral(ARVENZO_POLKIT_ACTIONS_DIR)};
}

QString installSystemFiles(const Layout& layout)
{
    const QByteArray data = encodedFileName(layout.dataFolder);
    if (!data.startsWith('/'))
        return QStringLiteral("The helper's data folder is not absolute.");
    if (const QString refusal = checkFolderChain(data); !refusal.isEmpty())
        return refusal;
    const FileDescriptor from = FileRoutines::openFolderWithoutLinks(AT_FDCWD, data);
    if (!from.isValid())
        return errnoText(layout.dataFolder, errno);
    const std::pair<QString, QString> files[] = {
        {ArvenzoHelperProtocol::serviceFileName, layout.serviceFolder},
        {ArvenzoHelperProtocol::busPolicyFileName, layout.busPolicyFolder},
        {ArvenzoHelperProtocol::polkitPolicyFileName, layout.polkitActionsFolder},
    };
    // The first failure ends the run; files copied before it stay in place, and a later run
    // replaces them.
    for (const auto& [name, folder] : files) {
        if (!encodedFileName(folder).startsWith('/'))
            return QStringLiteral("%1 is not absolute.").arg(folder);
        // Only the last folder of the path is created; a missing parent is reported as an error.
        if (::mkdir(encodedFileName(folder).constData(), 0755) != 0 && errno != EEXIST)
            return errnoText(folder, errno);
        const FileDescriptor to = FileRoutines::openFolderWithoutLinks(AT_FDCWD, encodedFileName(folder));
        if (!to.isValid())
            return errnoText(folder, errno);
        if (const QString failure
            = copySystemFile(from.get(), name, to.get(), folder + QLatin1Char('/') + name);
            !failure.isEmpty())
            return failure;
    }
    return QString();
}

} // namespace HelperInstall
