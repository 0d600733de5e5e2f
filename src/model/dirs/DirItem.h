#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DirItem;
using DirItemPtr = std::shared_ptr<DirItem>;
using DirItemList = std::vector<DirItemPtr>;
struct URLResolution;

// One node of the sidebar tree: a section root, a folder, a volume, a share, a tag, a rating, a saved
// search, the Trash, an archive or a folder of an iOS device.
//
// Nodes live in shared pointers; a parent owns its children and children point back weakly. A node
// that is in the tree is read and changed on the main thread only; background listings build new
// nodes (creation may run on any thread) and hand them to the main thread.
class DirItem : public std::enable_shared_from_this<DirItem>
{
public:
    // What the item's extended attributes say, read in one go (possibly off the main thread).
    struct XattrValues
    {
        QStringList tags;
        QList<QColor> colorTags;
        QList<qint64> colorTagNumbers;
        std::optional<qint64> labelNumber;
        std::optional<QString> customIcon;
        bool isIconCustomized = false;
    };

    // The arguments of the one way nodes are made.
    struct Init
    {
        QString path {};
        QString prefix {};
        std::optional<QString> name {};
        std::optional<DirItemList> children {};
        std::optional<QString> customIcon {};
        bool isIconCustomized = false;
        bool populated = false;
        DirItemPtr parent {};
        bool isApp = false;
        bool isPackage = false;
        bool isArchive = false;
        bool isSearchNode = false;
        bool isForbidden = false;
        std::optional<QUrl> url {};
        QString nodeType {};
        bool forceVisible = false;
    };

    // Works out URLs and flags, reads the item's resource and attribute values. Any thread; on the
    // main thread the attribute read of items on other volumes is deferred to a background batch.
    static DirItemPtr create(const Init& init);

    DirItem(const DirItem&) = delete;
    DirItem& operator=(const DirItem&) = delete;
    ~DirItem() = default;

    // A new node made from this one's creation arguments (same child objects); resource and attribute
    // values are read anew.
    DirItemPtr copy() const;
    // The creation arguments `copy` uses; main thread, so that the copy itself can be made elsewhere.
    Init copyArguments() const;

    // Identity: the stable UUID of the node key (prefix followed by path), and of the whole chain of
    // keys from the top-level node down, which tells apart one folder shown at two places.
    QString key() const { return prefix + path; }
    QUuid id() const;
    QUuid chainId() const;
    // Whoever changes prefix or path clears both caches; a new parent clears the chain cache.
    void clearIdentity();
    void clearChainId() { m_chainId.reset(); }
    bool operator==(const DirItem& other) const { return id() == other.id(); }
    QString description() const;

    bool isRemote() const;
    bool isIDevice() const { return prefix.startsWith(QLatin1String("idevice-")); }
    DirItemPtr parentNode() const { return parent.lock(); }

    // The identity of the volume that holds the node, keying per-volume settings.
    std::optional<QString> volumeID() const;
    // The identity of the volume that holds a URL below a named volume, cached in the node. Any
    // thread; never asks the file system on the main thread.
    std::optional<QString> volumeIDFor(const QUrl& url) const;
    // Reads whether the file system can rename the volume: may block on the volume, call off the
    // main thread (the sidebar asks before it shows its menu).
    bool canRename() const;

    QString iconName() const;
    qint64 colorIndex() const;

    void applyXattrValues(const XattrValues& values, bool clearing);

    // Assigning, even the same value, refreshes the node's rows in every sidebar on the main queue and
    // runs a listing asked for meanwhile.
    bool isPopulating() const { return m_isPopulating; }
    void setIsPopulating(bool value);

    // Stored fields, in the order of the model.
    bool isEmpty = false;
    QString path;
    QUrl destinationUrl;
    std::optional<QUrl> remountUrl;
    std::optional<QDateTime> rootCreated;
    bool isCategory = false;
    bool isNonEnumerable = false;
    bool isTagNode = false;
    qint64 tagNumber = 0;
    bool isTextTagNode = false;
    QString tagName;
    bool isRatingNode = false;
    qint64 stars = 0;
    bool isSearchNode = false;
    QUrl originalUrl;
    bool isInTrash = false;
    QString prefix;
    std::optional<quint64> fileID;
    std::optional<QString> name;
    QString originalName;
    bool isApp = false;
    bool isPackage = false;
    bool isArchive = false;
    bool isReadOnlyArchive = false;
    bool isDocumentContainer = false;
    std::optional<DirItemList> children;
    std::weak_ptr<DirItem> parent;
    std::optional<QString> customIcon;
    bool isIconCustomized = false;
    QString nodeType;
    bool isSelected = false;
    bool isForbidden = false;
    bool isHidden = false;
    bool forceVisible = false;
    bool isVolume = false;
    bool isEjectable = false;
    bool isExternal = false;
    bool isLocalVolume = false;
    std::optional<QString> volumeUUID;
    bool isEjecting = false;
    bool isUnmounted = false;
    bool isMounting = false;
    std::optional<qint64> labelNumber;
    QStringList tags;
    QList<QColor> colorTags;
    QList<qint64> colorTagNumbers;
    bool populated = false;
    // The last listing failed (a folder not made yet, refused): drawing the row does not ask again,
    // so an idle window stays idle; a change notice or an explicit request still lists it.
    bool listingFailed = false;
    // Listed for a row that is drawn but not expanded and found to hold more than a thousand
    // children: it offers its disclosure, and their nodes are made when it expands (a change notice
    // asks again).
    bool childrenDeferred = false;
    bool expandabilityPending = false;
    bool xattrsPending = false;
    bool wantsDeferredIcon = false;
    bool repopulateWhenDone = false;

private:
    DirItem() = default;
    void initialise(const Init& init);

    bool m_isPopulating = false;
    mutable std::optional<QUuid> m_id;
    mutable std::optional<QUuid> m_chainId;
    // Outer level empty until first asked; the answer itself may be none.
    mutable std::optional<std::optional<QString>> m_queriedVolumeID;
};

// Volume identity of a URL for callers without a node (the table and the information panel).
std::optional<QString> volumeIDForURL(const QUrl& url);
// The parentless volume or share node whose path holds `path`, the longest match winning.
DirItemPtr shareRootForPath(const QString& path);
// "unresolved:" and the first three components of the path (the leading "/" being the first).
QString unresolvedVolumeKey(const QString& path);
// "share:…" for a share URL and its volume's creation date; none without a share identity.
std::optional<QString> shareKey(const std::optional<QUrl>& url, const std::optional<QDateTime>& date);
// "%x:" of URL.stableHash: the identity prefix of volumes, shares, linked folders and containers.
QString hashPrefix(const QUrl& url);

// Reads the tag attribute and custom icon of an item. Any thread; never throws.
DirItem::XattrValues readXattrValues(const QUrl& url, std::optional<qint64> labelNumber, bool wantsIcon);
// Queues a node for the deferred attribute batch (main thread).
void enqueueXattrRead(const DirItemPtr& node);

// The bullet drawn in place of a disclosure chevron; always true.
class QPainter;
bool drawBulletBadge(QPainter& painter, const QRectF& bounds, qreal size);
