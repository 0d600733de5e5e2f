#include "model/dirs/SidebarChildren.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/LinkTargetProbes.h"
#include "model/files/MergedListings.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/BulkDirectoryEntries.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdlib>
#include <utility>

namespace {

bool isArchiveFileName(const QString& name)
{
    return ArchiveFormats::fromFileName(name).has_value();
}

QString sidebarChildPath(const QString& base, const QString& name)
{
    return base == u"/" ? u'/' + name : base + u'/' + name;
}

// The path with every link in it resolved; the path itself when that fails.
QString canonicalOr(const QString& path)
{
    // realpath on the path's own bytes: QFileInfo would lose a name that is not UTF-8.
    char* resolved = ::realpath(encodedFileName(path).constData(), nullptr);
    if (!resolved)
        return path;
    const QString canonical = decodedFileName(QByteArray(resolved));
    std::free(resolved);
    return canonical;
}

// `target` (resolved) is `folder` (resolved) or a folder above it.
bool isFolderOrAncestor(const QString& target, const QString& folder)
{
    if (target == folder || target == u"/")
        return true;
    return folder.startsWith(target) && folder.at(target.size()) == u'/';
}

URLResolution loopingLink(const QString& linkPath, std::optional<quint64> fileID)
{
    const QUrl url = fileURL(linkPath, false);
    return {url, url, false, fileID, true};
}

// Names are kept byte for byte (decodedFileName), so any listed name can be opened again; only a
// path whose text no longer gives back the bytes of an item (made through a lossy decoding, with
// U+FFFD where a byte was) leads nowhere and is left out.
bool isUnaddressable(const QString& path)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    try {
        statAttributes(path, false);
        return false;
    } catch (const SystemError&) {
        return true;
    }
}

bool usesMergedListing(const QString& folder)
{
    if (folder == u"/" || folder == userTrashPath())
        return true;
    if (!Preferences::shared().containersInICloud())
        return false;
    if (folder == u"/Applications" || folder == u"/Applications/Utilities")
        return true;
    QString home = localFilePath(DirTree::homeDirForNodes());
    if (home.isEmpty())
        home = QDir::homePath();
    return folder == QDir::cleanPath(home + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs"));
}

std::vector<URLResolution> mergedListing(const QString& folder)
{
    std::vector<URLResolution> result;
    QSet<QString> produced;
    for (const QUrl& entry : contentsOfDirectoryMerged(fileURL(folder, true))) {
        const QString path = urlPath(entry);
        std::optional<quint64> fileID;
        QString resolved;
        bool isLink = false;
        try {
            const FileAttributes own = statAttributes(path, false);
            fileID = own.inode;
            isLink = own.isSymbolicLink();
            if (isLink) {
                if (!symlinkTargetIsReachable(path))
                    continue;
                resolved = path;
            } else {
                resolved = canonicalOr(path);
            }
        } catch (const SystemError&) {
            if (isUnaddressable(path))
                continue;
            resolved = canonicalOr(path);
        }
        if (produced.contains(resolved))
            continue;
        bool isDirectory = false;
        try {
            isDirectory = statAttributes(resolved, true).isDirectory();
        } catch (const SystemError&) { }
        if (isDirectory && isLink && isFolderOrAncestor(canonicalOr(path), canonicalOr(folder))) {
            produced.insert(resolved);
            result.push_back(loopingLink(path, fileID));
        } else if (isDirectory) {
            produced.insert(resolved);
            result.push_back(
                {fileURL(resolved, true), entry, resolved != path && resolved != folder, fileID});
        } else if (isArchiveFileName(lastPathComponent(resolved))) {
            produced.insert(resolved);
            result.push_back({fileURL(resolved, false), entry, resolved != path, fileID});
        }
    }
    return result;
}

struct ListedEntry
{
    QString name;
    DirectoryEntryType type;
    quint64 fileID;
};

DirectoryEntryType typeOfRecordCode(int32_t code)
{
    switch (code) {
    case 8:
        return DirectoryEntryType::Regular;
    case 4:
        return DirectoryEntryType::Directory;
    case 10:
        return DirectoryEntryType::SymbolicLink;
    default:
        return DirectoryEntryType::Unknown;
    }
}

// Folders, links and archives are all the sidebar can show of a folder: the other files of a large
// one are left as they are read, instead of being held until the last of them is.
bool mayBeSidebarChild(DirectoryEntryType type, const QString& name)
{
    return type == DirectoryEntryType::Directory || type == DirectoryEntryType::SymbolicLink
        || (type == DirectoryEntryType::Regular && isArchiveFileName(name));
}

// What the sidebar counts against a limit: folders and archives, not the links it has yet to follow.
bool countsAgainstLimit(DirectoryEntryType type, const QString& name)
{
    return type == DirectoryEntryType::Directory || (type == DirectoryEntryType::Regular && isArchiveFileName(name));
}

// A folder on another volume is read in bulk, unless a limit may stop the read early; a failed bulk
// read, and every other folder, entry by entry. Only the entries that may be children in the
// sidebar; none once more than `limit` of them count against it, read no further than it takes to
// know.
std::optional<std::vector<ListedEntry>> readEntries(const QString& base, std::optional<size_t> limit)
{
    std::vector<ListedEntry> entries;
    size_t counted = 0;
    const auto overLimit = [&](DirectoryEntryType type, const QString& name) {
        return limit && countsAgainstLimit(type, name) && ++counted > *limit;
    };
    if (!limit && volumeNameOfPath(base)) {
        if (const auto bulk = bulkDirectoryEntries(base)) {
            for (const BulkDirectoryEntry& entry : *bulk) {
                const DirectoryEntryType type = typeOfRecordCode(entry.type);
                if (mayBeSidebarChild(type, entry.name) && !isUnaddressable(sidebarChildPath(base, entry.name)))
                    entries.push_back({entry.name, type, entry.fileID});
            }
            return entries;
        }
    }
    try {
        DirectoryEnumerator enumerator(base);
        for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
            for (const DirectoryEntry& entry : batch) {
                QString name = entry.fileName();
                if (!mayBeSidebarChild(entry.type, name))
                    continue;
                if (overLimit(entry.type, name))
                    return std::nullopt;
                entries.push_back({std::move(name), entry.type, entry.inode});
            }
        }
    } catch (const SystemError& error) {
        throw SystemError::posix(
            error.posixCode() ? error.posixCode() : EIO, QStringLiteral("opendir"), base);
    }
    return entries;
}

std::optional<std::vector<URLResolution>> directListing(const QString& base, std::optional<size_t> limit)
{
    const std::optional<std::vector<ListedEntry>> entries = readEntries(base, limit);
    if (!entries)
        return std::nullopt;
    std::vector<URLResolution> result;
    // Kept in resolved form, so that a link to a sibling is known even when the folder itself was
    // reached through a link.
    QSet<QString> produced;
    const QString resolvedBase = canonicalOr(base);
    struct Link
    {
        QString path;
        QString name;
        quint64 fileID;
    };
    std::vector<Link> links;
    for (const ListedEntry& entry : *entries) {
        if (entry.name == u"." || entry.name == u"..")
            continue;
        const QString path = sidebarChildPath(base, entry.name);
        switch (entry.type) {
        case DirectoryEntryType::SymbolicLink:
            links.push_back({path, entry.name, entry.fileID});
            break;
        case DirectoryEntryType::Regular:
            if (isArchiveFileName(entry.name)) {
                produced.insert(sidebarChildPath(resolvedBase, entry.name));
                const QUrl url = fileURL(path, false);
                result.push_back({url, url, false, entry.fileID});
            }
            break;
        case DirectoryEntryType::Directory: {
            produced.insert(sidebarChildPath(resolvedBase, entry.name));
            const QUrl url = fileURL(path, true);
            result.push_back({url, url, false, entry.fileID});
            break;
        }
        default:
            break;
        }
    }

    for (const Link& link : links) {
        if (!symlinkTargetIsReachable(link.path))
            continue;
        FileAttributes target;
        try {
            target = statAttributes(link.path, true);
        } catch (const SystemError&) {
            continue;
        }
        const QString resolved = canonicalOr(link.path);
        // A link to a file is shown as the file it leads to, so both names must be archive names: a
        // link "x.zip" to a text file would otherwise show the text file as a folder.
        if (!target.isDirectory()
            && !(isArchiveFileName(link.name) && isArchiveFileName(lastPathComponent(resolved))))
            continue;
        if (target.isDirectory() && isFolderOrAncestor(resolved, resolvedBase)) {
            result.push_back(loopingLink(link.path, link.fileID));
            continue;
        }
        if (produced.contains(resolved))
            continue;
        produced.insert(resolved);
        result.push_back({fileURL(resolved, target.isDirectory()), fileURL(link.path, target.isDirectory()),
            resolved != link.path, link.fileID});
    }
    return result;
}

} // namespace

std::optional<std::vector<URLResolution>> listSidebarChildrenUpTo(const QUrl& folder, std::optional<size_t> count)
{
    if (!folder.isLocalFile() || !folder.toString().endsWith(u'/'))
        return std::vector<URLResolution>();
    const QString path = QDir::cleanPath(localFilePath(folder));
    if (usesMergedListing(path))
        return mergedListing(path);
    return directListing(urlPath(folder), count);
}

std::vector<URLResolution> listSidebarChildren(const QUrl& folder)
{
    return *listSidebarChildrenUpTo(folder, std::nullopt);
}
