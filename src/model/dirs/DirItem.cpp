/*
 * Builds tree nodes from a path or a prefix and works out which volume they belong to. create()
 * runs initialise(), which settles the URLs first, then reads file and mount facts, and last the
 * extended attributes; on named volumes the main thread leaves that last read to a queue. Volume
 * identity comes from the node itself, its parent, a share root or the mount table, and only
 * background callers consult the table for a missing identity. UUIDs are cached until
 * clearIdentity().
 */
#include "model/dirs/DirItem.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirTree.h"
#include "model/files/FileResourceValues.h"
#include "model/network/GvfsFolders.h"
#include "model/network/ShareID.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/StableHash.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <mutex>

#include <sys/stat.h>

namespace {

// One mutex for all nodes guards m_queriedVolumeID. It is held only while the cached value is read
// or stored, not during the mount lookup.
std::mutex queriedVolumeIDMutex;

// Also false when no application object exists, so such a process takes the background paths and
// reads directly.
bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The hidden rule of Linux desktops: a dot name, or a name the parent folder's ".hidden" file lists.
bool listedInHiddenFile(const QString& path)
{
    return hiddenNamesOfFolder(QFileInfo(path).path()).contains(lastPathComponent(path));
}

struct ItemValues
{
    bool isHidden = false;
    bool isApplication = false;
    bool isVolume = false;
    bool isPackage = false;
    std::optional<qint64> labelNumber;
};

// The item's own facts, or none when the item cannot be looked at. Linux has no packages and no
// system labels (labels follow the colour tags).
std::optional<ItemValues> readItemValues(const QString& path)
{
    struct stat info;
    // stat() follows links: a link to a ".desktop" file counts as an application, and a broken
    // link yields no values at all.
    if (::stat(encodedFileName(path).constData(), &info) != 0)
        return std::nullopt;
    ItemValues values;
    values.isHidden = lastPathComponent(path).startsWith(QLatin1Char('.')) || listedInHiddenFile(path);
    values.isApplication = S_ISREG(info.st_mode) && path.endsWith(QLatin1String(".desktop"));
    const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path);
    if (mount && mount->fileSystemType == QLatin1String("fuse.gvfsd-fuse")) {
        // gvfs's one FUSE mount is no drive: each share folder in it is the share's volume.
        const std::optional<QString> share = gvfsShareFolderOf(path);
        // Only the share folder itself is the volume; a folder deeper inside gets the same share
        // path back, which differs from its own.
        values.isVolume = share && *share == QDir::cleanPath(path);
        return values;
    }
    // With a file system mounted at /mnt/usb, /mnt/usb is a volume and /mnt/usb/photos is not.
    values.isVolume = mount && standardizedPath(mount->mountPoint) == standardizedPath(path);
    return values;
}

// An empty optional means "not known", which initialise() keeps apart from false: an unknown
// isInternal does not make a volume external, and an unknown isLocal does not make it ejectable.
struct VolumeValues
{
    std::optional<bool> isInternal;
    std::optional<bool> isLocal;
    bool isEjectable = false;
    std::optional<QUrl> remountUrl;
    std::optional<QString> uuid;
};

VolumeValues readVolumeValues(const QString& path)
{
    VolumeValues values;
    const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path);
    if (!mount)
        return values;
    const bool network = Volumes::isNetworkFileSystem(mount->fileSystemType);
    values.isLocal = !network;
    if (mount->fileSystemType == QLatin1String("fuse.gvfsd-fuse")) {
        // A share folder of gvfs's bridge, mounted again by the share it names.
        values.isInternal = false;
        values.remountUrl = gvfsFolderShareURL(lastPathComponent(QDir::cleanPath(path)));
        return values;
    }
    const std::optional<VolumeDeviceInfo> device = Volumes::shared().deviceInfo(mount->mountPoint);
    // Without UDisks2 a volume of its own below a named-volume place counts as external.
    const bool removable = device ? device->removable : Volumes::shared().namedVolumeRoot(path).has_value();
    values.isInternal = !network && !removable;
    values.isEjectable = device ? device->ejectable || device->removable : false;
    if (network)
        values.remountUrl = remountURLForMount(*mount);
    // Device "8:17" with root "/" gives "dev:8:17:/". Including the root keeps two mounted
    // subtrees of one file system apart. volumeIDOfURLRead() has to build the same text, or one
    // volume would have two identities.
    if (mount->device.contains(QLatin1Char(':')) && !network)
        values.uuid = QStringLiteral("dev:") + mount->device + QLatin1Char(':') + mount->root;
    return values;
}

std::optional<QString> volumeIDOfURLRead(const QString& path)
{
    const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path);
    // The system root has no volume identity, just as DirItem::volumeID() gives none for "/".
    if (!mount || standardizedPath(mount->mountPoint) == QLatin1String("/"))
        return std::nullopt;
    if (Volumes::isNetworkFileSystem(mount->fileSystemType))
        return shareKey(remountURLForMount(*mount), std::nullopt);
    if (mount->device.contains(QLatin1Char(':')))
        return QStringLiteral("dev:") + mount->device + QLatin1Char(':') + mount->root;
    return std::nullopt;
}

} // namespace

QString hashPrefix(const QUrl& url)
{
    // Keeps the low 32 bits as hexadecimal without padding: 0x0000abcd gives "abcd:", so the
    // prefix is two to nine characters long.
    return QString::number(quint32(quint64(stableHash(url)) & 0xffffffffu), 16) + QLatin1Char(':');
}

// Stands in for an identity that is not known yet. "/media/user/disk/a" gives
// "unresolved:/media/user", so volumes that share these first two folders share the key as well.
QString unresolvedVolumeKey(const QString& path)
{
    // The leading "/" is the first component.
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList kept;
    for (qsizetype i = 0; i < pieces.size() && i < 2; ++i)
        kept << pieces.at(i);
    const QString joined = path.startsWith(QLatin1Char('/')) ? QLatin1Char('/') + kept.join(QLatin1Char('/'))
                                                             : kept.join(QLatin1Char('/'));
    return QStringLiteral("unresolved:") + joined;
}

std::optional<QString> shareKey(const std::optional<QUrl>& url, const std::optional<QDateTime>& date)
{
    if (!url)
        return std::nullopt;
    const std::optional<ShareID> share = shareIDForURL(*url);
    if (!share)
        return std::nullopt;
    if (date) {
        // Seconds since the first instant of 2001, as the stored identities count them.
        static const QDateTime epoch2001(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        const double seconds = double(epoch2001.msecsTo(*date)) / 1000.0;
        return QStringLiteral("share:") + share->share + QLatin1Char('@')
            + QString::asprintf("%.6f", seconds);
    }
    return QStringLiteral("share:") + share->family + QStringLiteral("://") + share->host + QLatin1Char('/')
        + share->share;
}

// Picks the deepest matching root: with roots /mnt and /mnt/nas, the path /mnt/nas/a belongs to
// the second. Nodes with a parent are passed over, and null means no root contains the path.
DirItemPtr shareRootForPath(const QString& path)
{
    DirItemPtr best;
    for (const DirItemPtr& node : DirTree::shared().allData) {
        if (node->parentNode())
            continue;
        if (!node->isVolume && node->nodeType != QLatin1String("nd")
            && node->nodeType != QLatin1String("remote"))
            continue;
        if (!isSameOrInsidePath(path, node->path))
            continue;
        if (!best || node->path.size() > best->path.size())
            best = node;
    }
    return best;
}

// Walks the tree's roots without checking the thread, so it belongs on the main thread. A root
// that has no identity to give falls through to the unresolved key.
std::optional<QString> volumeIDForURL(const QUrl& url)
{
    if (url.scheme() == QLatin1String("idevice") && !url.host().isEmpty())
        return QStringLiteral("idevice:") + url.host();
    const QString path = standardizedPath(urlPath(url));
    if (!isOnNamedVolume(path))
        return std::nullopt;
    if (const DirItemPtr root = shareRootForPath(path)) {
        if (auto id = root->volumeID())
            return id;
    }
    return unresolvedVolumeKey(path);
}

DirItemPtr DirItem::create(const Init& init)
{
    DirItemPtr node(new DirItem);
    node->initialise(init);
    if (node->xattrsPending)
        enqueueXattrRead(node);
    return node;
}

void DirItem::initialise(const Init& init)
{
    path = init.path;
    const bool nameIsArchive = ArchiveFormats::fromUrl(localFileURL(path)).has_value();
    // Means only "neither an archive nor a search node"; nothing here checks that the path is a
    // directory.
    const bool isFolder = !init.isArchive && !nameIsArchive && !init.isSearchNode;

    const bool destinationIsPath = !path.isEmpty() || init.prefix.isEmpty();
    if (destinationIsPath) {
        destinationUrl = fileURL(path, isFolder);
    } else {
        const QUrl parsed(init.prefix + QStringLiteral("///"), QUrl::StrictMode);
        // A URL scheme is lower-cased: text tags that differ only in case would share one URL, so
        // such a tag's prefix goes into the path, where case survives.
        const bool keepsCase
            = !init.prefix.startsWith(QLatin1String("tag-")) || parsed.scheme() + u':' == init.prefix;
        if (parsed.isValid() && !parsed.scheme().isEmpty() && keepsCase) {
            destinationUrl = parsed;
        } else {
            // The listed characters stay readable in the path. "?" and "#" are not among them and
            // get encoded, since they would otherwise start a query or fragment.
            const QUrl fallback(QStringLiteral("texttag:///")
                    + QString::fromLatin1(QUrl::toPercentEncoding(init.prefix, "/:@!$&'()*+,;=")),
                QUrl::StrictMode);
            destinationUrl = fallback.isValid() ? fallback : localFileURL(QStringLiteral("/"));
        }
    }

    prefix = init.prefix;
    children = init.children;
    name = init.name;
    customIcon = init.customIcon;
    isIconCustomized = init.isIconCustomized;
    nodeType = init.nodeType;
    parent = init.parent;
    // A Trash's folder opened by its path is the Trash too: its items can be put back.
    isInTrash = nodeType == QLatin1String("trash") || (init.parent && init.parent->isInTrash)
        || (path.startsWith(u'/') && path.contains(QLatin1String("Trash")) && Trash::trashDirectoryOf(path));
    populated = init.populated;
    isSearchNode = init.isSearchNode;
    isForbidden = init.isForbidden;
    forceVisible = init.forceVisible;

    const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(destinationUrl);
    isArchive = format.has_value() || init.isArchive;
    // A node that is an archive only because Init says so has no known format and is not marked
    // read-only.
    isReadOnlyArchive = isArchive && format && ArchiveFormats::isReadOnly(*format);
    // Mostly the destination itself: the two share one URL's data (the sidebar holds a node for
    // every folder and archive of a large folder it shows).
    if (init.url)
        originalUrl = *init.url;
    else if (destinationIsPath && isFolder == !isArchive)
        originalUrl = destinationUrl;
    else
        originalUrl = fileURL(path, !isArchive);
    // Has to follow the choice of originalUrl; the dot-name tests below use this name.
    originalName = lastPathComponent(urlPath(originalUrl));

    // Virtual nodes (tags, ratings, device roots) read nothing.
    if (path.isEmpty() && !prefix.isEmpty())
        return;
    // The path of such a node lies on the device, so stat() would examine an unrelated local path.
    // The dot rule alone decides whether it is hidden.
    if (prefix.startsWith(QLatin1String("idevice-"))) {
        isHidden = originalName.startsWith(QLatin1Char('.'));
        return;
    }

    std::optional<QString> containerPath;
    // Detects "Library/Mobile Documents/X/Documents" below the home folder, unless X is
    // "com~apple~CloudDocs". The node then stands for its container: it is also hidden when X is
    // hidden, and it takes the name X if its own would be "Documents".
    if (lastPathComponent(urlPath(destinationUrl)) == QLatin1String("Documents")
        && Preferences::shared().containersInICloud()) {
        const QString container = QFileInfo(urlPath(destinationUrl)).path();
        const QString mobileDocuments = standardizedPath(
            urlPath(DirTree::homeDirForNodes()) + QStringLiteral("/Library/Mobile Documents"));
        if (standardizedPath(QFileInfo(container).path()) == mobileDocuments
            && lastPathComponent(container) != QLatin1String("com~apple~CloudDocs")) {
            isDocumentContainer = true;
            containerPath = container;
        }
    }

    // A return inside this lambda gives up only the file facts; the extended attributes below are
    // still handled.
    [&] {
        const std::optional<ItemValues> values = readItemValues(urlPath(destinationUrl));
        if (!values)
            return;
        if (isDocumentContainer) {
            const std::optional<ItemValues> container = readItemValues(*containerPath);
            if (!container)
                return;
            isHidden = container->isHidden || values->isHidden;
        } else {
            // In this branch a node without a parent is not hidden, even if its name starts with a
            // dot.
            isHidden = init.parent && (values->isHidden || originalName.startsWith(QLatin1Char('.')));
        }
        isApp = init.isApp || values->isApplication;
        isPackage = init.isPackage || values->isPackage;
        isVolume = values->isVolume;
        if (isVolume) {
            const VolumeValues volume = readVolumeValues(urlPath(destinationUrl));
            // A network share comes out as external, not local and ejectable, since ejecting
            // covers any volume known not to be local.
            isExternal = volume.isInternal.has_value() && !*volume.isInternal;
            isLocalVolume = volume.isLocal.value_or(false);
            isEjectable = volume.isEjectable || (volume.isLocal.has_value() && !*volume.isLocal);
            remountUrl = volume.remountUrl;
            volumeUUID = volume.uuid;
        }
        // Runs only when the item could be read. Otherwise the name stays empty and description()
        // falls back to the last path component.
        if (!init.name) {
            QString localized = lastPathComponent(urlPath(originalUrl));
            if (isDocumentContainer && (localized.isEmpty() || localized == QLatin1String("Documents")))
                localized = lastPathComponent(*containerPath);
            name = localized;
        }
        labelNumber = values->labelNumber;
    }();

    const bool wantsIcon = !init.customIcon && isFolder;
    // Attributes on a named volume can be slow to arrive, so the main thread does not wait for
    // them. Until the queued read is done, the node has no tags.
    if (volumeNameOfPath(path) && onMainThread()) {
        xattrsPending = true;
        wantsDeferredIcon = wantsIcon;
        // The node is not in a shared pointer yet; create() queues it right after.
        return;
    }
    applyXattrValues(readXattrValues(localFileURL(path), labelNumber, wantsIcon), true);
}

// Goes through create(), so file facts and attributes are read afresh. fileID is not part of Init
// and is carried over by hand.
DirItemPtr DirItem::copy() const
{
    DirItemPtr made = create(copyArguments());
    made->fileID = fileID;
    return made;
}

DirItem::Init DirItem::copyArguments() const
{
    // The parent is a weak reference: if it has expired, the copy becomes a root.
    return {.path = path,
        .prefix = prefix,
        .name = name,
        .children = children,
        .customIcon = customIcon,
        .isIconCustomized = isIconCustomized,
        .populated = populated,
        .parent = parent.lock(),
        .isApp = isApp,
        .isPackage = isPackage,
        .isArchive = isArchive,
        .isSearchNode = isSearchNode,
        .isForbidden = isForbidden,
        .url = originalUrl,
        .nodeType = nodeType,
        .forceVisible = forceVisible};
}

// Equal keys give equal UUIDs. The value is cached, so a change to what key() returns needs
// clearIdentity() to take effect.
QUuid DirItem::id() const
{
    if (!m_id)
        m_id = stableUUIDForString(key());
    return *m_id;
}

// Tells apart the same item shown under different parents by hashing the keys from the root down.
// The U+0001 separator keeps the keys "a", "bc" distinct from "ab", "c". Moving the node to
// another parent makes the cached value stale.
QUuid DirItem::chainId() const
{
    if (!m_chainId) {
        QString text = key();
        for (DirItemPtr ancestor = parent.lock(); ancestor; ancestor = ancestor->parent.lock())
            text = ancestor->key() + QChar(0x0001) + text;
        m_chainId = stableUUIDForString(text);
    }
    return *m_chainId;
}

// Resets this node only; descendants cache chain ids that were built with this node's key.
void DirItem::clearIdentity()
{
    m_id.reset();
    m_chainId.reset();
}

QString DirItem::description() const
{
    return name ? *name : lastPathComponent(urlPath(originalUrl));
}

bool DirItem::isRemote() const
{
    if (nodeType == QLatin1String("remote"))
        return true;
    const DirItemPtr up = parent.lock();
    return up && up->isRemote();
}

std::optional<QString> DirItem::volumeID() const
{
    // Removes the 8 characters of "idevice-" and the final colon: "idevice-ABC:" has 12
    // characters, mid(8, 3) gives "ABC", and the result is "idevice:abc".
    if (prefix.startsWith(QLatin1String("idevice-")) && prefix.endsWith(QLatin1Char(':')))
        // URLs keep hosts in lower case: so does the identity, whichever way it was reached.
        return QStringLiteral("idevice:") + prefix.mid(8, prefix.size() - 9).toLower();
    const DirItemPtr up = parent.lock();
    // A share root may carry its URL in `path`, which is parsed when there is no remountUrl. If
    // that names no share, the raw path still provides a key, so such a root always has an
    // identity.
    if (!up && (nodeType == QLatin1String("nd") || nodeType == QLatin1String("remote"))) {
        const std::optional<QUrl> url = remountUrl ? remountUrl : std::optional<QUrl>(QUrl(path));
        if (auto key = shareKey(url, rootCreated))
            return key;
        return QStringLiteral("share:") + path;
    }
    if (isVolume) {
        if (isLocalVolume)
            return urlPath(destinationUrl) == QLatin1String("/") ? std::nullopt : volumeUUID;
        return volumeIDFor(destinationUrl);
    }
    // Ordinary items take the answer of the nearest ancestor that decides. When the destination
    // differs from the original URL, the item may lead to another volume, so its destination is
    // looked up instead.
    if (destinationUrl == originalUrl && up)
        return up->volumeID();
    return volumeIDFor(destinationUrl);
}

std::optional<QString> DirItem::volumeIDFor(const QUrl& url) const
{
    const QString path = standardizedPath(urlPath(url));
    if (!isOnNamedVolume(path))
        return std::nullopt;
    // The roots are main-thread state; a background caller reads the volume instead.
    if (onMainThread()) {
        if (const DirItemPtr root = shareRootForPath(path))
            return root->volumeID();
    }
    {
        std::lock_guard lock(queriedVolumeIDMutex);
        // The outer optional records that the question was asked, so "no identity" is remembered
        // too. The cache ignores `url`, which works because volumeID() passes destinationUrl each
        // time.
        if (m_queriedVolumeID)
            return *m_queriedVolumeID;
    }
    // Not cached, so a later background lookup can still supply the real identity.
    if (onMainThread())
        return unresolvedVolumeKey(path);
    // Runs outside the lock so that a slow lookup does not hold up other nodes. Two threads may
    // both look, and the later one's answer stays.
    const std::optional<QString> answer = volumeIDOfURLRead(path);
    std::lock_guard lock(queriedVolumeIDMutex);
    m_queriedVolumeID = answer;
    return answer;
}

// The stored flags are tested first, so the device query runs only for external local volumes in
// use. Without device information the answer is false.
bool DirItem::canRename() const
{
    if (!(isVolume && isExternal && isLocalVolume) || isEjecting || isUnmounted)
        return false;
    // Renaming a volume means relabelling its file system, which UDisks2 does for writable devices.
    const std::optional<VolumeDeviceInfo> device = Volumes::shared().deviceInfo(urlPath(destinationUrl));
    return device && device->canSetLabel();
}

// Tags and label are replaced even by empty values. A missing icon removes the present one only if
// `clearing` is set and that icon was marked customised; an icon set without that mark stays.
void DirItem::applyXattrValues(const XattrValues& values, bool clearing)
{
    tags = values.tags;
    colorTags = values.colorTags;
    colorTagNumbers = values.colorTagNumbers;
    labelNumber = values.labelNumber;
    if (values.customIcon) {
        customIcon = values.customIcon;
        isIconCustomized = values.isIconCustomized;
    } else if (clearing && isIconCustomized) {
        customIcon.reset();
        isIconCustomized = false;
    }
}

void DirItem::setIsPopulating(bool value)
{
    // True only on the change from populating to done; repeated false calls do not count as
    // finishing.
    const bool finished = m_isPopulating && !value;
    m_isPopulating = value;
    // The flag changes at once on the calling thread, while trees and views are touched later on
    // the main queue. shared_from_this() keeps the node alive until then, and needs a node already
    // held by a shared pointer.
    DispatchQueue::main().async([node = shared_from_this(), finished] {
        DirTree& tree = DirTree::shared();
        const QString nodeKey = node->key();
        for (const auto& view : tree.pruneOutlineViews()) {
            view->updateDisclosure(node);
            // Reloads only views that remember the node as expanded but do not show it so.
            if (finished && view->expandedItemIds().contains(nodeKey) && !view->isItemExpanded(node))
                view->reloadPreservingExpansion(node);
        }
        // Population may have started again before this closure runs, so the flag is checked anew;
        // the request then waits for that run to finish. It is cleared before repopulating so that
        // one request causes one repeat.
        if (finished && node->repopulateWhenDone && !node->isPopulating()) {
            node->repopulateWhenDone = false;
            tree.repopulateNode(tree.allData, nodeKey, true);
        }
    });
}
