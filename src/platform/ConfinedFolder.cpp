/*
 * Writes a tree of folders, files and links under one root folder, given relative paths, so that
 * no link met on the way leads a write elsewhere. A path goes through confinedPath first, because
 * parentOf expects its cleaned form; parentOf then walks from the root descriptor, making missing
 * folders, and the callers act on the last name relative to the descriptor it returns. New folders
 * start as 0700 and are noted in m_folders. finishFolders gives them their real modes and times,
 * so it belongs after the last entry is written. Failures throw through confinedFail, except in
 * discardFile.
 */
#include "platform/ConfinedFolder.h"

#include "platform/Diagnostics.h"
#include "platform/FileRoutines.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

[[noreturn]] void confinedFail(int error, const QString& path)
{
    throw SystemError::file(error, path, true);
}

// Opens `name` in `folder` without following a link and without leaving `folder`.
int openBeneath(int folder, const QByteArray& name, uint64_t flags)
{
    // The structure must start zeroed: openat2 rejects a nonzero mode when no file is being
    // created.
    struct open_how how
    {
    };
    how.flags = flags | O_CLOEXEC | O_NOFOLLOW;
    // O_NOFOLLOW covers just the last component; these flags make the kernel refuse a link at any
    // step, and any step above the starting folder.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, folder, name.constData(), &how, sizeof how));
}

// A missing time becomes UTIME_OMIT, which leaves the stored time alone. Rounding down keeps the
// nanosecond part from going negative: half a second before the epoch becomes -1 s plus 500000000
// ns, where truncation would give 0 s and an invalid -500000000.
timespec timespecOf(std::optional<FileTime> time)
{
    if (!time)
        return {0, UTIME_OMIT};
    const auto since = time->time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return {time_t(seconds.count()), long((since - seconds).count())};
}

// Drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755.
unsigned plainMode(unsigned mode)
{
    return mode & 0777;
}

} // namespace

// The root must already exist and must not itself be a link. The descriptor stays on that same
// folder even if its path is later renamed; m_path then serves for messages.
ConfinedFolder::ConfinedFolder(const QString& path)
    : m_path(path)
    , m_root(::open(encodedFileName(path).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
{
    if (!m_root.isValid())
        confinedFail(errno, path);
}

// Cleans a path or refuses it: "a//./b/" gives "a/b", while "/a" and "." give nothing. Any ".." is
// refused, even in "a/../b", since "a" could be a link and the climb would start from its target.
std::optional<QByteArray> ConfinedFolder::confinedPath(const QByteArray& entryPath)
{
    if (entryPath.startsWith('/'))
        return std::nullopt;
    QByteArrayList kept;
    for (const QByteArray& component : entryPath.split('/')) {
        if (component.isEmpty() || component == ".")
            continue;
        if (component == "..")
            return std::nullopt;
        kept.append(component);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join('/');
}

// Tells paths such as "." or "./", which confinedPath also refuses, from those that are really
// unacceptable. An empty path does not count as the folder itself.
bool ConfinedFolder::namesFolderItself(const QByteArray& entryPath)
{
    if (entryPath.isEmpty() || entryPath.startsWith('/'))
        return false;
    const QByteArrayList components = entryPath.split('/');
    return std::all_of(components.cbegin(), components.cend(),
        [](const QByteArray& component) { return component.isEmpty() || component == "."; });
}

QString ConfinedFolder::describe(const QByteArray& path) const
{
    return m_path + u'/' + decodedFileName(path);
}

FileDescriptor ConfinedFolder::parentOf(const QByteArray& path, QByteArray* name)
{
    const QByteArrayList components = path.split('/');
    *name = components.last();
    // For "a/b/c" this is 5 - 1 - 1 = 3 characters, "a/b"; for a bare "c" it would be -1, so the
    // maximum makes it 0 and the parent is the root.
    const QByteArray parentPath = path.left(std::max<qsizetype>(path.size() - name->size() - 1, 0));
    // Consecutive entries often share a folder, so the last parent is kept open and the walk
    // skipped. The caller gets a duplicate, which it can close without closing the kept one.
    if (!parentPath.isEmpty() && m_lastParent.isValid() && parentPath == m_lastParentPath) {
        FileDescriptor folder(::fcntl(m_lastParent.get(), F_DUPFD_CLOEXEC, 0));
        if (!folder.isValid())
            confinedFail(errno, describe(parentPath));
        return folder;
    }
    FileDescriptor folder(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
    if (!folder.isValid())
        confinedFail(errno, m_path);
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        const QByteArray& component = components[i];
        // A folder made only because an entry lies inside it is recorded with 0755 and no time.
        // One that was already there is not recorded, so its mode and time are not reset on this
        // account.
        if (::mkdirat(folder.get(), component.constData(), 0700) == 0)
            m_folders.push_back({components.mid(0, i + 1).join('/'), 0755, std::nullopt});
        else if (errno != EEXIST)
            confinedFail(errno, describe(components.mid(0, i + 1).join('/')));
        // A link where a folder should be ends here (ELOOP), whatever it points at.
        FileDescriptor next(openBeneath(folder.get(), component, O_PATH | O_DIRECTORY));
        if (!next.isValid())
            confinedFail(errno, describe(components.mid(0, i + 1).join('/')));
        folder = std::move(next);
    }
    if (!parentPath.isEmpty()) {
        m_lastParent = FileDescriptor(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
        m_lastParentPath = parentPath;
    }
    return folder;
}

// Frees the name for a new item. A link is removed itself, not its target; a folder is refused, so
// its contents cannot vanish. If the name cannot be examined, nothing happens here and the
// caller's own create call reports any real error.
void ConfinedFolder::clearName(int parent, const QByteArray& name, const QByteArray& path)
{
    struct stat info;
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        confinedFail(EEXIST, describe(path));
    if (::unlinkat(parent, name.constData(), 0) != 0)
        confinedFail(errno, describe(path));
}

void ConfinedFolder::makeFolder(const QByteArray& path, unsigned mode, std::optional<FileTime> modified)
{
    QByteArray name;
    const FileDescriptor parent = parentOf(path, &name);
    // Kept at 0700 for now: a folder meant to be read-only must still accept its entries.
    if (::mkdirat(parent.get(), name.constData(), 0700) != 0) {
        if (errno != EEXIST)
            confinedFail(errno, describe(path));
        struct stat info;
        // An existing folder is accepted, but a link to a folder is not, because the link is
        // examined rather than followed.
        if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(info.st_mode))
            confinedFail(EEXIST, describe(path));
    }
    // With "a/b" written before the entry for "a", parentOf has already recorded "a" as 0755. The
    // explicit mode and time replace that record instead of adding a second one.
    const auto known = std::find_if(
        m_folders.begin(), m_folders.end(), [&](const FolderRecord& record) { return record.path == path; });
    if (known != m_folders.end())
        *known = {path, mode, modified};
    else
        m_folders.push_back({path, mode, modified});
}

FileDescriptor ConfinedFolder::createFile(const QByteArray& path)
{
    QByteArray name;
    const FileDescriptor parent = parentOf(path, &name);
    clearName(parent.get(), name, path);
    // O_EXCL guarantees a new file, so data cannot land in an old file that shares its contents
    // with other hard links. It stays 0600 until finishFile.
    FileDescriptor file(
        ::openat(parent.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid())
        confinedFail(errno, describe(path));
    return file;
}

void ConfinedFolder::finishFile(
    int fd, const QByteArray& path, unsigned mode, std::optional<FileTime> modified)
{
    // Set through the descriptor, so the process's umask does not reduce the mode as it would at
    // creation.
    if (::fchmod(fd, plainMode(mode)) != 0)
        modeOrTimeRefused(errno, path);
    const timespec times[2] = {{0, UTIME_OMIT}, timespecOf(modified)};
    // Call this after the last write, since writing would move the modification time again. The
    // access time is left alone.
    if (::futimens(fd, times) != 0)
        modeOrTimeRefused(errno, path);
}

// Errors that mean the volume cannot store a mode or time are tolerated and reported once per
// object; others throw.
void ConfinedFolder::modeOrTimeRefused(int error, const QByteArray& path)
{
    if (!FileRoutines::isNotKeptByVolume(error))
        confinedFail(error, describe(path));
    if (std::exchange(m_toldNotKept, true))
        return;
    writeDiagnostic(
        QStringLiteral("ConfinedFolder.finishFile: the volume of “%1” does not keep every mode "
                       "or time; the items there have their contents and what the volume gives them")
            .arg(m_path));
}

ConfinedFolder::PendingFile ConfinedFolder::createPendingFile(const QByteArray& path)
{
    QByteArray name;
    const FileDescriptor parent = parentOf(path, &name);
    // In-place writing needs a free name. If it is taken, control falls through to the hidden-name
    // way below.
    if (m_writesInPlace) {
        // A name taken (an earlier entry of the same name) keeps its item until this one is complete.
        FileDescriptor file(::openat(
            parent.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.isValid())
            return {std::move(file), path, name, true};
        if (errno != EEXIST)
            confinedFail(errno, describe(path));
    }
    for (int attempt = 0;; ++attempt) {
        // The temporary file lies in the target's own folder, so placeFile can move it with a
        // plain rename. A name collision draws new random numbers, up to 17 tries in all.
        const QByteArray hidden = ".arvenzo-part-" + QByteArray::number(arc4random(), 16) + '-'
            + QByteArray::number(arc4random(), 16);
        FileDescriptor file(::openat(
            parent.get(), hidden.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.isValid())
            return {std::move(file), path, hidden, false};
        if (errno != EEXIST || attempt >= 16)
            confinedFail(errno, describe(path));
    }
}

void ConfinedFolder::placeFile(PendingFile& file, unsigned mode, std::optional<FileTime> modified)
{
    // Mode and time are set before the rename, so the final name first appears with a finished
    // file.
    finishFile(file.fd.get(), file.path, mode, modified);
    if (file.inPlace) {
        // An empty hiddenName marks the file as placed, which turns a later discardFile into a
        // no-op. If a step here throws, the name remains and discardFile can still remove the
        // file.
        file.hiddenName.clear();
        file.fd = FileDescriptor();
        return;
    }
    QByteArray name;
    const FileDescriptor parent = parentOf(file.path, &name);
    struct stat info;
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
        confinedFail(EEXIST, describe(file.path));
    // The rename replaces a link itself, never what it points at.
    if (::renameat(parent.get(), file.hiddenName.constData(), parent.get(), name.constData()) != 0)
        confinedFail(errno, describe(file.path));
    file.hiddenName.clear();
    file.fd = FileDescriptor();
}

// Meant for cleanup, so errors are swallowed. For a file written in place, hiddenName is the final
// name, and the incomplete file is removed from there.
void ConfinedFolder::discardFile(PendingFile& file) noexcept
{
    if (file.hiddenName.isEmpty())
        return;
    try {
        QByteArray name;
        const FileDescriptor parent = parentOf(file.path, &name);
        ::unlinkat(parent.get(), file.hiddenName.constData(), 0);
    } catch (const std::exception&) { }
    file.hiddenName.clear();
    file.fd = FileDescriptor();
}

// Judges the target by text alone. For the link "a/b/l" the depth is 2: "../../x" counts down to 0
// and passes, "../../../x" reaches -1 and fails, and "x/../y" fails because ".." follows a name.
bool ConfinedFolder::linkStaysInside(const QByteArray& path, const QByteArray& target)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    const std::optional<QByteArray> link = confinedPath(path);
    if (!link)
        return false;
    // The link's own folder is the start: its depth is the number of pieces before its name. ".."
    // only leads the target: after a name, that name may itself be a link, and ".." would climb
    // from wherever it points.
    qsizetype depth = link->count('/');
    bool descending = false;
    for (const QByteArray& component : target.split('/')) {
        if (component.isEmpty() || component == ".")
            continue;
        if (component != "..")
            descending = true;
        else if (descending || --depth < 0)
            return false;
    }
    return true;
}

void ConfinedFolder::makeSymbolicLink(
    const QByteArray& path, const QByteArray& target, std::optional<FileTime> modified)
{
    QByteArray name;
    const FileDescriptor parent = parentOf(path, &name);
    clearName(parent.get(), name, path);
    // The link itself may point anywhere: nothing is ever written through it.
    if (::symlinkat(target.constData(), parent.get(), name.constData()) != 0)
        confinedFail(errno, describe(path));
    const timespec times[2] = {{0, UTIME_OMIT}, timespecOf(modified)};
    ::utimensat(parent.get(), name.constData(), times, AT_SYMLINK_NOFOLLOW);
}

void ConfinedFolder::makeHardLink(const QByteArray& path, const QByteArray& existing)
{
    QByteArray existingName;
    const FileDescriptor existingParent = parentOf(existing, &existingName);
    struct stat info;
    // The source is checked before clearName runs, so a missing source leaves whatever stands at
    // the new path untouched.
    if (::fstatat(existingParent.get(), existingName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        confinedFail(errno, describe(existing));
    if (S_ISDIR(info.st_mode))
        confinedFail(EPERM, describe(path));
    QByteArray name;
    const FileDescriptor parent = parentOf(path, &name);
    clearName(parent.get(), name, path);
    // Without flags linkat does not follow a link: if the source is a symbolic link, the new name
    // refers to that link itself.
    if (::linkat(existingParent.get(), existingName.constData(), parent.get(), name.constData(), 0) != 0)
        confinedFail(errno, describe(path));
}

void ConfinedFolder::finishFolders()
{
    // The list is emptied first, so a later call handles only folders recorded after this one.
    std::vector<FolderRecord> folders = std::move(m_folders);
    m_folders.clear();
    // Deepest first: "a/b/c" with two slashes comes before "a/b", then "a".
    std::stable_sort(folders.begin(), folders.end(),
        [](const FolderRecord& a, const FolderRecord& b) { return a.path.count('/') > b.path.count('/'); });
    for (const FolderRecord& folder : folders) {
        // Step by step, as the entries were written: a whole path may be longer than PATH_MAX.
        FileDescriptor fd(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
        const QByteArrayList components = folder.path.split('/');
        for (qsizetype i = 0; fd.isValid() && i < components.size(); ++i) {
            // The last component is opened for reading, because fchmod and futimens do not accept
            // an O_PATH descriptor.
            const uint64_t flags = i + 1 < components.size() ? O_PATH | O_DIRECTORY : O_RDONLY | O_DIRECTORY;
            fd = FileDescriptor(openBeneath(fd.get(), components[i], flags));
        }
        if (!fd.isValid())
            confinedFail(errno, describe(folder.path));
        // The owner keeps full access whatever mode was asked for: 0555 becomes 0755.
        if (::fchmod(fd.get(), plainMode(folder.mode) | 0700) != 0)
            modeOrTimeRefused(errno, folder.path);
        const timespec times[2] = {{0, UTIME_OMIT}, timespecOf(folder.modified)};
        if (::futimens(fd.get(), times) != 0)
            modeOrTimeRefused(errno, folder.path);
    }
}
