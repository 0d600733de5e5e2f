/*
 * Vets a path in three steps before the helper acts on it. checkPath judges the bytes alone,
 * openItem then opens the parent folder without following links, and fileSystemType finds out what
 * the folder and the item lie on. The caller gets a folder descriptor and a bare name, so later
 * calls need not walk the path again.
 */
#include "helper/HelperPaths.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace HelperPaths {

namespace {

QByteArray mountTypeById(uint64_t mountId)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = QByteArray::number(qulonglong(mountId));
    for (const QByteArray& line : table.readAll().split('\n')) {
        // The space belongs to the match: without it, id 36 would also match a line that starts
        // with "360 ".
        if (!line.startsWith(id + ' '))
            continue;
        // "36 35 98:0 /root /mount options optional-fields - type source super-options"
        const qsizetype separator = line.indexOf(" - ");
        if (separator < 0)
            return {};
        // The number of optional fields varies, so the type is found from the separator: after "-
        // ext4 /dev/sda1 rw" is cut behind the dash, "ext4" stands before the first space.
        const QByteArray rest = line.mid(separator + 3);
        return rest.left(rest.indexOf(' '));
    }
    return {};
}

} // namespace

// For messages only: bytes that are not UTF-8 are replaced, so the text may not lead back to the
// file.
QString displayPath(const QByteArray& path)
{
    QByteArray shown = path;
    shown.replace('\0', "\\0");
    return QString::fromUtf8(shown);
}

std::optional<QString> checkPath(const QByteArray& path)
{
    if (path.isEmpty())
        return QStringLiteral("The path is empty.");
    // Tested early because system calls end a path at the first NUL and would act on a shorter
    // one.
    if (path.contains('\0'))
        return QStringLiteral("The path “%1” contains a NUL byte.").arg(displayPath(path));
    // PATH_MAX counts the closing NUL, so with 4096 the longest accepted path has 4095 bytes.
    if (path.size() >= PATH_MAX)
        return QStringLiteral("The path is too long (%1 bytes).").arg(path.size());
    if (!path.startsWith('/'))
        return QStringLiteral("The path “%1” is not absolute.").arg(displayPath(path));
    if (path == "/")
        return QStringLiteral("The root folder itself cannot be changed.");
    // Without its leading slash "/a/b" gives "a" and "b", while "/a/" and "/a//b" give an empty
    // component and are refused.
    for (const QByteArray& component : path.mid(1).split('/')) {
        if (component.isEmpty() || component == "." || component == "..")
            return QStringLiteral("The path “%1” is not normalised: it has an empty, “.” or “..” component.")
                .arg(displayPath(path));
        if (component.size() > NAME_MAX)
            return QStringLiteral("A name in the path “%1” is too long.").arg(displayPath(path));
    }
    return std::nullopt;
}

QByteArray fileSystemType(int folder, const QByteArray& name)
{
    struct statx info;
    // An empty name asks about the open folder itself; a given name is looked at without following
    // it if it is a link.
    const int flags = name.isEmpty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    // The kernel reports in stx_mask which fields it filled; without that bit the mount id means
    // nothing.
    if (::statx(folder, name.constData(), flags | AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) == 0
        && (info.stx_mask & STATX_MNT_ID)) {
        const QByteArray type = mountTypeById(info.stx_mnt_id);
        if (!type.isEmpty())
            return type;
    }
    // Without the mount table, the two best known by their magic numbers.
    if (name.isEmpty()) {
        struct statfs fileSystem;
        if (::fstatfs(folder, &fileSystem) == 0) {
            if (fileSystem.f_type == PROC_SUPER_MAGIC)
                return "proc";
            if (fileSystem.f_type == SYSFS_MAGIC)
                return "sysfs";
        }
    }
    return {};
}

bool isPseudoFileSystem(const QByteArray& type)
{
    static const QByteArrayList pseudo = {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2",
        "securityfs", "debugfs", "tracefs", "configfs", "bpf", "pstore", "efivarfs", "mqueue", "fusectl",
        "binfmt_misc", "hugetlbfs", "autofs", "rpc_pipefs", "nsfs", "selinuxfs"};
    return pseudo.contains(type);
}

OpenedItem openItem(const QByteArray& path)
{
    if (const std::optional<QString> refusal = checkPath(path))
        throw Refusal {*refusal};
    // "/etc/hosts" splits into folder "/etc" and name "hosts"; for "/etc" the slash is at 0 and
    // the folder is "/".
    const qsizetype slash = path.lastIndexOf('/');
    OpenedItem item;
    item.name = path.mid(slash + 1);
    item.path = displayPath(path);
    item.folder = FileRoutines::openFolderWithoutLinks(AT_FDCWD, slash == 0 ? QByteArray("/") : path.left(slash));
    if (!item.folder.isValid()) {
        if (errno == ELOOP)
            throw Refusal {QStringLiteral("The path “%1” leads through a symbolic link.").arg(item.path)};
        throw SystemError::file(errno, item.path, true);
    }
    // Both are tested because the item may itself be a mount point: "/proc" has the ordinary
    // folder "/" as its parent. An item that does not exist yet has no type, so only its folder
    // decides.
    const bool pseudo = isPseudoFileSystem(fileSystemType(item.folder.get()))
        || isPseudoFileSystem(fileSystemType(item.folder.get(), item.name));
    if (pseudo)
        throw Refusal {QStringLiteral("“%1” lies on a system file system that cannot be changed.").arg(item.path)};
    return item;
}

} // namespace HelperPaths
