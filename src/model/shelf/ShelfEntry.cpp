/*
 * Follows shelved local files by identity rather than by path, so that an entry stays with a file
 * that was renamed, moved or put in a Trash. resolve works on snapshots: it checks each path,
 * hands the missing items to one IdentitySearch and returns one Resolution per snapshot, at the
 * same index. apply then writes a Resolution into its entry. Because resolve changes no entry, its
 * blocking reads can run on a worker while the fields stay with the interface thread. Device items
 * have no identity here and are checked by URL alone.
 */
#include "model/shelf/ShelfEntry.h"

#include "model/devices/AfcClient.h"
#include "model/devices/DeviceFiles.h"
#include "model/devices/IDeviceManager.h"
#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"

#include <QFile>

#include <deque>
#include <map>
#include <set>

// With equal device and inode, births 100 and 200 differ (the inode was reused), while 100 and
// unknown agree. Equality is therefore not transitive: 100 and 200 both equal unknown but not each
// other, so it cannot serve as the key rule of a set or map.
bool ShelfFileIdentity::operator==(const ShelfFileIdentity& other) const
{
    // A birth time known on one side only still names the same file: an older store file or a file
    // system that stopped telling it.
    const bool birthsAgree
        = !birthNanoseconds || !other.birthNanoseconds || *birthNanoseconds == *other.birthNanoseconds;
    return device == other.device && inode == other.inode && birthsAgree;
}

std::optional<ShelfFileIdentity> readShelfIdentity(const QString& path)
{
    try {
        const FileAttributes attributes = statAttributes(path, false);
        ShelfFileIdentity identity {attributes.device, attributes.inode, std::nullopt};
        if (attributes.created)
            identity.birthNanoseconds = attributes.created->time_since_epoch().count();
        return identity;
    } catch (const std::exception&) {
        // A missing item and one that may not be read look the same to callers: both give no
        // identity.
        return std::nullopt;
    }
}

namespace {

bool isDeviceURL(const QUrl& url)
{
    return url.scheme() == QLatin1String("idevice");
}

// Gives a record even when the device is not connected or the request fails: the attributes then
// stay empty and the record rests on the URL. An entry for an absent device can thus still be
// made.
FileItemPtr recordOf(const QUrl& url)
{
    if (isDeviceURL(url)) {
        QMap<QString, QString> attributes;
        if (const auto device = connectedDeviceForURL(url); device && device->afc) {
            try {
                attributes = device->afc->fileInfo(url.path().isEmpty() ? QStringLiteral("/") : url.path());
            } catch (const std::exception&) { }
        }
        return FileItem::fromDeviceAttributes(attributes, url);
    }
    FileItemPtr item = FileItem::fromLocalUrl(url);
    item->readTags();
    return item;
}

// Falls back to "/" when no mount matches, which isMounted treats as present whatever the table
// says.
QString mountPointOf(const QString& path, const std::vector<MountEntry>& table)
{
    const std::optional<MountEntry> mount = Volumes::mountForPath(path, table);
    return mount ? mount->mountPoint : QStringLiteral("/");
}

std::vector<MountEntry> currentMounts()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Volumes::parseMountInfo(file.readAll());
}

bool isMounted(const QString& mountPoint, const std::vector<MountEntry>& table)
{
    // The root needs no lookup, and an empty mount point names no volume that could have gone, so
    // neither can make an item unreachable.
    if (mountPoint.isEmpty() || mountPoint == QLatin1String("/"))
        return true;
    return std::any_of(
        table.begin(), table.end(), [&](const MountEntry& mount) { return mount.mountPoint == mountPoint; });
}

QString parentOf(const QString& path)
{
    // "/home/a/b" gives "/home/a"; "/home" has its slash at 0 and gives "/", as do "/" itself and
    // a path without a slash.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// One breadth-first walk that looks for many identities at once: directory entries carry their
// inode, so only a matching inode costs a stat.
class IdentitySearch
{
public:
    // The clock starts here, not in run: resolve makes the search before it checks the paths, so
    // the time those checks take comes out of maxTime.
    IdentitySearch(const ShelfSearchLimits& limits)
        : m_limits(limits)
        , m_deadline(std::chrono::steady_clock::now() + limits.maxTime)
    { }

    void want(const ShelfFileIdentity& identity, size_t index)
    {
        // One inode may have several wants, since the same number can occur on two devices and two
        // entries can hold the same file.
        m_wanted[identity.inode].push_back({identity, index});
    }
    bool done() const { return m_wanted.empty(); }

    // Folders read first, in order; their subfolders come after all of them.
    void run(const QStringList& startFolders)
    {
        // Device and inode of the folders read. A folder can be queued twice, once as a start
        // folder and once as a subfolder of another.
        std::set<std::pair<uint64_t, uint64_t>> seen;
        std::deque<QString> queue(startFolders.begin(), startFolders.end());
        while (!queue.empty() && !done()) {
            // Checked between folders only, so a folder once begun is read to its end: at 49,990
            // entries read, a folder of 1,000 takes the count to 50,990 before the walk stops.
            if (m_read >= m_limits.maxEntries || std::chrono::steady_clock::now() > m_deadline)
                return;
            const QString folder = queue.front();
            queue.pop_front();
            try {
                DirectoryEnumerator enumerator(folder);
                // Taken from the open descriptor, so it describes the very folder being listed
                // even if the path is renamed meanwhile.
                const FileAttributes self = statAttributesAt(enumerator.fd(), {});
                // Each folder once, and never onto another volume than the items'.
                if (!seen.insert({self.device, self.inode}).second || !m_devices.contains(self.device))
                    continue;
                for (const DirectoryEntry& entry : enumerator.readAll()) {
                    ++m_read;
                    const QString path = folder == QLatin1String("/")
                        ? QLatin1Char('/') + entry.fileName()
                        : folder + QLatin1Char('/') + entry.fileName();
                    // The inode alone is only a hint; match reads the full identity before it
                    // accepts the entry.
                    if (m_wanted.contains(entry.inode))
                        match(path, entry.inode);
                    if (entry.type == DirectoryEntryType::Directory)
                        queue.push_back(path);
                }
            } catch (const std::exception&) {
                // A folder that vanished or may not be read costs only its own part of the walk.
                continue;
            }
        }
    }

    void addDevice(uint64_t device) { m_devices.insert(device); }
    // Where each wanted item was found, by its index.
    std::map<size_t, std::pair<QString, ShelfFileIdentity>> found;

private:
    struct Want
    {
        ShelfFileIdentity identity;
        size_t index;
    };

    // Settles every want that the item at `path` fulfils, so two entries for one file both get
    // this place. The first place found wins, and another hard link to the file counts as such a
    // place. The caller has checked that the inode is wanted.
    void match(const QString& path, uint64_t inode)
    {
        const std::optional<ShelfFileIdentity> there = readShelfIdentity(path);
        if (!there)
            return;
        auto& wants = m_wanted[inode];
        std::erase_if(wants, [&](const Want& want) {
            if (!(want.identity == *there))
                return false;
            found.emplace(want.index, std::make_pair(path, *there));
            return true;
        });
        if (wants.empty())
            m_wanted.erase(inode);
    }

    ShelfSearchLimits m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    std::map<uint64_t, std::vector<Want>> m_wanted;
    std::set<uint64_t> m_devices;
    int m_read = 0;
};

} // namespace

ShelfEntry::ShelfEntry(const QUrl& url)
    : item(recordOf(url))
    , state(isInTrash(url) ? State::trashed : State::present)
{
    // Device items keep no identity and an empty mount point; resolve asks the device about them
    // instead.
    if (!isDeviceURL(url)) {
        identity = readShelfIdentity(localFilePath(url));
        mountPoint = mountPointOf(localFilePath(url), currentMounts());
    }
}

// Identity and mount point are taken as stored, not read anew: if another file has taken the path
// since, the next resolve can still notice it and look for the old one.
ShelfEntry::ShelfEntry(
    const QUrl& url, std::optional<ShelfFileIdentity> identity, QString mountPoint, State state)
    : item(recordOf(url))
    , state(state)
    , identity(identity)
    , mountPoint(std::move(mountPoint))
{ }

QUrl ShelfEntry::url() const
{
    return item ? item->url.toUrl() : QUrl();
}

bool ShelfEntry::isTemporary() const
{
    const std::optional<QUrl> work = workingFolders().appWorkFolderURL();
    if (!work || !url().isLocalFile())
        return false;
    // The slash keeps out siblings that share the prefix: with "/data/work" as the folder,
    // "/data/work2/a" does not match, and neither does the folder itself.
    return localFilePath(url()).startsWith(localFilePath(*work) + QLatin1Char('/'));
}

// Every finding but `deleted` resets missingCount, so that it counts only misses in a row.
bool ShelfEntry::apply(const Resolution& resolution)
{
    const State before = state;
    switch (resolution.kind) {
    case Resolution::Kind::unchanged: {
        missingCount = 0;
        state = isInTrash(url()) ? State::trashed : State::present;
        // Without tags in the resolution (a device item or unreadable attributes) the row keeps
        // its own; an empty tag list, by contrast, clears them.
        const bool retagged = resolution.tags && item && resolution.tags->tags != item->tags();
        if (retagged)
            item->setTagValues(*resolution.tags);
        return state != before || retagged;
    }
    case Resolution::Kind::unreachable:
        missingCount = 0;
        state = State::unreachable;
        return state != before;
    case Resolution::Kind::deleted:
        // Only counted: state, item and identity stay as they were, so a single miss changes
        // nothing that the row shows.
        ++missingCount;
        return false;
    case Resolution::Kind::moved: {
        missingCount = 0;
        const QUrl old = url();
        const std::optional<ShelfFileIdentity> oldIdentity = identity;
        item = resolution.item;
        identity = resolution.identity;
        state = isInTrash(url()) ? State::trashed : State::present;
        // The identity is compared as well because a file replaced at its own path keeps URL and
        // state, yet the entry now stands for a new file.
        return state != before || url() != old || identity != oldIdentity;
    }
    }
    return false;
}

bool ShelfEntry::isInTrash(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = localFilePath(url);
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The name may stand at any depth, so "/mnt/x/.Trash/a/b" counts, and so does the ".Trash"
    // folder itself.
    for (const QString& component : components)
        if (component == QLatin1String(".Trash") || component == QLatin1String(".Trashes"))
            return true;
    if (Trash::trashDirectoryOf(path))
        return true;
    const std::optional<QUrl> privateTrash = workingFolders().privateTrashFolderURL();
    return privateTrash && path.startsWith(localFilePath(*privateTrash) + QLatin1Char('/'));
}

bool ShelfEntry::isVolumeReachable(const QString& mountPoint)
{
    return isMounted(mountPoint, currentMounts());
}

std::vector<ShelfEntry::Resolution> ShelfEntry::resolve(const std::vector<Snapshot>& snapshots,
    const QStringList& changedFolders, const ShelfSearchLimits& limits)
{
    using Kind = Resolution::Kind;
    // Results are matched to snapshots by index, so each one keeps its place whatever happens to
    // it; the search carries the same index.
    std::vector<Resolution> results(snapshots.size());
    // What lies at each item's path now, when it is not the item the record knows.
    std::vector<std::optional<ShelfFileIdentity>> atPath(snapshots.size());
    const std::vector<MountEntry> mounts = currentMounts();
    IdentitySearch search(limits);
    // The reported folders go in first and so are read first, as a recent move most likely touched
    // one of them.
    QStringList startFolders = changedFolders;
    QStringList volumes;
    for (size_t i = 0; i < snapshots.size(); ++i) {
        const Snapshot& snapshot = snapshots[i];
        if (isDeviceURL(snapshot.url)) {
            const auto device = connectedDeviceForURL(snapshot.url);
            results[i].kind = !device          ? Kind::unreachable
                : deviceFileInfo(snapshot.url) ? Kind::unchanged
                                               : Kind::deleted;
            continue;
        }
        const QString path = localFilePath(snapshot.url);
        const std::optional<ShelfFileIdentity> here = readShelfIdentity(path);
        // The path alone proves nothing, as another file may have taken the name. Without a
        // recorded identity this test fails, and the item at the path is adopted at the end
        // instead.
        if (here && snapshot.identity && *here == *snapshot.identity) {
            results[i].kind = Kind::unchanged;
            try {
                // An item without a tag list yields an empty one, so tags that were removed also
                // vanish from the row; only a failed read leaves `tags` unset.
                results[i].tags = TagVocabulary::decodeTagList(readTagList(path).value_or(QStringList {}));
            } catch (const SystemError&) {
                // Attributes that cannot be read leave the row's tags as they were.
            }
            continue;
        }
        // Comes before any talk of deletion: with the volume gone its files are missing too, and
        // they would otherwise be counted as deleted.
        if (!isMounted(snapshot.mountPoint, mounts)) {
            results[i].kind = Kind::unreachable;
            continue;
        }
        // Provisional: the search results or the last loop may still turn it into `moved`.
        results[i].kind = Kind::deleted;
        atPath[i] = here;
        // With no identity there is nothing to search for; only an item at the old path can save
        // the entry.
        if (!snapshot.identity)
            continue;
        search.want(*snapshot.identity, i);
        search.addDevice(snapshot.identity->device);
        // For "/home/u/docs/a.txt" these are "/home/u/docs" and "/home/u", which catches a rename
        // in place and a move one level up early.
        const QString folder = parentOf(path);
        for (const QString& start : {folder, parentOf(folder)})
            if (!startFolders.contains(start))
                startFolders << start;
        if (!volumes.contains(snapshot.mountPoint))
            volumes << snapshot.mountPoint;
    }
    if (!search.done()) {
        // The Trash of each volume before the rest of the volume.
        QStringList trashes {Trash::homeTrashFilesPath()};
        trashes << Trash::volumeTrashFilesPaths(volumes);
        if (const std::optional<QUrl> privateTrash = workingFolders().privateTrashFolderURL())
            trashes << localFilePath(*privateTrash);
        for (const QString& trash : trashes)
            if (!startFolders.contains(trash))
                startFolders << trash;
        search.run(startFolders);
    }
    for (const auto& [index, place] : search.found) {
        Resolution& result = results[index];
        result.kind = Kind::moved;
        // The record is read anew at the new place, so name and tags are those of now.
        result.item = recordOf(localFileURL(place.first));
        result.identity = place.second;
    }
    // Not found elsewhere: an item at the path is this one, saved the safe way (a new file renamed
    // over the old one) or recorded without its identity.
    for (size_t i = 0; i < snapshots.size(); ++i) {
        if (results[i].kind != Kind::deleted || !atPath[i])
            continue;
        // `moved` even though the URL is the same, since only that kind makes apply take over the
        // new record and identity.
        results[i].kind = Kind::moved;
        results[i].item = recordOf(snapshots[i].url);
        results[i].identity = atPath[i];
    }
    return results;
}
