#pragma once

#include "model/files/CloudState.h"
#include "model/files/ItemDate.h"
#include "model/files/ItemLocation.h"
#include "model/files/PackedOptional.h"
#include "model/files/TaskHandle.h"
#include "model/prefs/ViewEnums.h"
#include "model/tools/GitFileStatus.h"
#include "platform/FileSystem.h"
#include "platform/OptionalApart.h"
#include "platform/UniformType.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class FileList;
class FileItem;
class States;
struct FileResourceValues;
struct ColorTagChange;
struct TextTagChange;
struct StarRatingChange;

using FileItemPtr = std::shared_ptr<FileItem>;

// A record's cloud and version control states in a byte each: the largest byte names neither.
template <> struct PackedNone<CloudState>
{
    static CloudState value() { return CloudState(PackedNone<std::uint8_t>::value()); }
    static bool is(CloudState state) { return state == value(); }
};
template <> struct PackedNone<GitFileStatus>
{
    static GitFileStatus value() { return GitFileStatus(PackedNone<std::uint8_t>::value()); }
    static bool is(GitFileStatus status) { return status == value(); }
};

// A record's content type in one word: the empty slot marks none.
template <> struct PackedNone<UniformType>
{
    static UniformType value() { return UniformType::emptySlot(); }
    static bool is(const UniformType& type) { return type.isEmptySlot(); }
};

// The settings that shape an item's name and icons, read once for a whole folder and handed to the
// code that builds its items.
struct FileItemSettings
{
    ShowExtension showExtension = ShowExtension::Show;
    bool showFolderExtension = false;
    double iconSize = 0.0;

    // From the preferences. Main thread: work on other threads is handed the settings.
    static FileItemSettings current();
};

// The decoded tag attribute of an item: the tag texts, the colours and label numbers of its colour tags.
struct DecodedTags
{
    QStringList tags;
    QList<QColor> colorTags;
    QList<int> colorTagNumbers;
};

// An optional picture held in one pointer: most records of a large folder never get a thumbnail,
// and an empty std::optional<QImage> costs 32 bytes on each of them.
using ItemPicture = OptionalApart<QImage>;

// The place of a picture slot (16, 64 or 96 points) among a record's three; -1 for any other slot.
constexpr int thumbnailSlotIndex(int slot)
{
    return slot == 16 ? 0 : slot == 64 ? 1 : slot == 96 ? 2 : -1;
}

// The picture slots whose pictures some view has claimed, a bit each: a set of ints would take a
// pointer in every record. Any other slot is never held.
class ClaimedSlots
{
public:
    bool contains(int slot) const { return (m_bits & bit(slot)) != 0; }
    void insert(int slot) { m_bits |= bit(slot); }
    void remove(int slot) { m_bits &= quint8(~bit(slot)); }
    bool isEmpty() const { return m_bits == 0; }

private:
    static quint8 bit(int slot)
    {
        const int index = thumbnailSlotIndex(slot);
        return index < 0 ? 0 : quint8(1U << index);
    }
    quint8 m_bits = 0;
};

// A text that many records hold alike (a kind's description), as one pointer to a copy kept for the
// rest of the run: a QString's three words would repeat the same text in every record of a large
// folder. Reads as a const QString&. Only for texts of a bounded set: each distinct one stays. Any
// thread.
class SharedText
{
public:
    SharedText() = default;
    SharedText(const QString& text) // NOLINT(google-explicit-constructor): stands in for a QString
    {
        *this = text;
    }
    SharedText& operator=(const QString& text);

    const QString& text() const;
    operator const QString&() const { return text(); } // NOLINT(google-explicit-constructor)
    bool isEmpty() const { return m_text == nullptr; }

    friend bool operator==(const SharedText& a, const QString& b) { return a.text() == b; }

private:
    const QString* m_text = nullptr;
};

// The list a record is in, held weakly. A large folder's records are built on several threads at
// once: a weak reference to the list in each would count every record in one word that all the
// threads write. Records made by `onThisThread` share a link of the thread's own to the list, the
// one word each thread counts. Any thread.
class ParentList
{
public:
    ParentList() = default;
    ParentList(const std::weak_ptr<FileList>& list); // NOLINT(google-explicit-constructor): stands in for it
    ParentList(const std::shared_ptr<FileList>& list) // NOLINT(google-explicit-constructor)
        : ParentList(std::weak_ptr<FileList>(list))
    { }

    // The link this thread made last, when it was to `list`; else a new one, kept for the next.
    static ParentList onThisThread(const std::weak_ptr<FileList>& list);

    std::shared_ptr<FileList> lock() const { return m_link ? m_link->lock() : nullptr; }
    bool expired() const { return !m_link || m_link->expired(); }
    void reset() { m_link.reset(); }

private:
    std::shared_ptr<const std::weak_ptr<FileList>> m_link;
};

// A text that most records leave empty, held by one pointer instead of a QString's three words.
// Reads as a const QString&; an empty text takes no room.
class RareText
{
public:
    RareText() = default;
    RareText(const QString& text)
    {
        *this = text;
    } // NOLINT(google-explicit-constructor): stands in for a QString
    RareText(const RareText& other) { *this = other.text(); }
    RareText(RareText&&) noexcept = default;
    RareText& operator=(const RareText& other) { return *this = other.text(); }
    RareText& operator=(RareText&&) noexcept = default;
    RareText& operator=(const QString& text)
    {
        if (text.isEmpty())
            m_text.reset();
        else if (m_text)
            *m_text = text;
        else
            m_text = std::make_unique<QString>(text);
        return *this;
    }

    const QString& text() const
    {
        static const QString none;
        return m_text ? *m_text : none;
    }
    operator const QString&() const { return text(); } // NOLINT(google-explicit-constructor)
    bool isEmpty() const { return !m_text; }
    void clear() { m_text.reset(); }

    friend bool operator==(const RareText& a, const QString& b) { return a.text() == b; }
    friend bool operator==(const RareText& a, QStringView b) { return a.text() == b; }

private:
    std::unique_ptr<QString> m_text;
};

// The values of a file item that few items ever get (a generation identifier, an application's
// version, GPS data, metadata, background tasks, colour tags), apart from the record.
struct FileItemRareValues
{
    std::optional<QByteArray> generation;
    std::optional<QString> version;
    std::optional<QString> build;
    QList<QColor> colorTags;
    QList<int> colorTagNumbers;
    QMap<QString, QString> metadataStrings;
    QVariantMap metadataRawValues;
    std::optional<double> imGpsLatitude;
    std::optional<double> imGpsLongitude;
    std::optional<double> imGpsAltitude;
    std::optional<QString> imGpsLatitudeRef;
    std::optional<QString> imGpsLongitudeRef;
    // The space a folder's files take on disk, beside their size in fileSize; known once summed.
    std::optional<qint64> allocatedSize;
    std::optional<TaskHandle> enumerationTask;
    std::optional<TaskHandle> itemCountTask;
    std::optional<TaskHandle> metadataTask;
    // Of an item lying in a Trash, from its record: when it was deleted and the path it came from.
    ItemDate trashDeletionDate;
    QString trashOriginalPath;
    // Most files carry no tag.
    QStringList tags;
    // Few files carry a comment; only media files have a playing time.
    QString finderComment;
    std::optional<std::chrono::milliseconds> duration;
};

// One file or folder as the file views show it. Shared by reference (FileItemPtr) between the item
// list, the views and background work; equal to another record exactly when the URLs are equal.
//
// Fields are public and change silently, except the published ones (fileSize, tags, colorTags,
// colorTagNumbers, isText, metadataStrings, hasGps): their setters tell the record's observers first,
// and they change on the main thread only. No field is guarded by a lock but thumbnailsClaimed
// (under thumbnailClaimLock()).
class FileItem : public std::enable_shared_from_this<FileItem>
{
public:
    // A record with the initial value of every field; the creators fill it in.
    explicit FileItem(const ItemLocation& url);
    ~FileItem();
    FileItem(const FileItem&) = delete;
    FileItem& operator=(const FileItem&) = delete;

    // Options of the creation from a local URL.
    struct Options
    {
        std::weak_ptr<FileList> parent;
        std::optional<bool> isUbiquitous;
        QList<FileSortType> extras;
        bool loadCloudState = false;
        // Values already read for the URL; read here when absent.
        const FileResourceValues* resourceValues = nullptr;
        bool loadQLPreview = false;
        // The name and icon settings; read from the preferences when absent (main thread only).
        std::optional<FileItemSettings> settings;
    };

    // Builds the record of a local file or folder. Never fails: a read that fails writes one line
    // "FileItem init: ..." and the record stays as far as it was built. Any thread; it reads the
    // file system.
    static FileItemPtr fromLocalUrl(const ItemLocation& url, const Options& options);
    static FileItemPtr fromLocalUrl(const ItemLocation& url) { return fromLocalUrl(url, Options {}); }

    // Builds the record of an entry of a device folder from the attributes the device's file service
    // gave ("st_ifmt", "st_size", "st_mtime", "st_birthtime") and its "idevice" URL alone. Never fails
    // and touches neither the file system nor the device. Any thread, given `settings` (without them
    // the main thread only).
    static FileItemPtr fromDeviceAttributes(const QMap<QString, QString>& deviceAttributes, const QUrl& url,
        std::weak_ptr<FileList> parent = {}, std::optional<FileItemSettings> settings = {});

    // --- identity --------------------------------------------------------------------------------
    QString id() const { return url.toString(QUrl::FullyEncoded); }
    QString description() const { return url.fileName(); }
    bool operator==(const FileItem& other) const { return url == other.url; }
    QString path() const { return url.localPath(); }

    // --- fields --------------------------------------------------------------------------------------
    // Grouped by size, so that a folder of many items wastes no padding; values few items ever get
    // are in `rare()`.
    ParentList parent;
    ItemLocation url;
    PackedOptional<quint64> fileID;
    QIcon icon16;
    // The name as shown, and the whole name as shown; a character that would not show is a visible
    // mark there (ShownNames.h). The item's own name is its URL's.
    QString fileName;
    QString fullFileName;
    RareText containingFolderName;
    SharedText fileType;
    PackedOptional<UniformType> contentType;
    ItemDate creationDate;
    ItemDate addedToDirectoryDate;
    ItemDate contentModificationDate;
    ItemDate attributeModificationDate;
    ItemDate contentAccessDate;
    PackedInt32 itemCount;
    PackedInt32 imPixelWidth;
    PackedInt32 imPixelHeight;
    // The name's width in the list view, measured once; a float keeps it to far below a pixel.
    PackedOptional<float> intrinsicWidth;
    PackedOptional<int> labelNumber;
    int starRating = 0;
    PackedOptional<CloudState> cloudState = CloudState::Unknown;
    PackedOptional<GitFileStatus> gitStatus;
    // A plain member: its address picks it among the flags (anyItemLacksFlag).
    bool isSymlink = false;
    // One bit each, so that a folder of many items spends four bytes on them instead of a byte each.
    bool isOnIDevice : 1 = false;
    bool isDirectory : 1 = false;
    bool isArchive : 1 = false;
    bool isReadOnlyArchive : 1 = false;
    bool showSize : 1 = false;
    bool isHidden : 1 = false;
    bool isApp : 1 = false;
    bool isPackage : 1 = false;
    // A symbolic link whose target is missing.
    bool isBrokenSymlink : 1 = false;
    bool isAlias : 1 = false;
    bool mayHaveExtendedAttributes : 1 = false;
    bool isSizeApproximate : 1 = false;
    bool isDocumentContainer : 1 = false;
    bool isUbiquitousItem : 1 = false;
    bool gitStaged : 1 = false;
    bool isImage : 1 = false;
    bool isEditableImage : 1 = false;
    bool isAudio : 1 = false;
    bool isVideo : 1 = false;
    bool actualized : 1 = false;
    bool cloudStateActualized : 1 = false;
    bool cloudStateLoading : 1 = false;
    bool isOpening : 1 = false;

private:
    bool m_isText : 1 = false;
    bool m_hasGps : 1 = false;
    // Whether the table of observers holds some of this record's (subscribe).
    bool m_observed : 1 = false;
    // needsQLPreview(), once known.
    bool m_needsQLPreviewKnown : 1 = false;
    bool m_needsQLPreview : 1 = false;

public:
    ClaimedSlots thumbnailsClaimed; // under thumbnailClaimLock()

    // The rarely set values: read through rare() (empty values when the item has none), written
    // through editRare(), which makes the block on first use.
    const FileItemRareValues& rare() const;
    FileItemRareValues& editRare();
    // Rare values whose setters make no block for an empty one.
    const QString& finderComment() const { return rare().finderComment; }
    void setFinderComment(const QString& value);
    const std::optional<std::chrono::milliseconds>& duration() const { return rare().duration; }
    void setDuration(const std::optional<std::chrono::milliseconds>& value);

    // --- published fields (main thread) ----------------------------------------------------------
    qint64 fileSize() const { return m_fileSize; }
    void setFileSize(qint64 value);
    // What the file views show and sort by: for a folder, package or application whose tree was
    // summed, the space its files take on disk (as `du` counts); else fileSize.
    qint64 listedSize() const;
    const QStringList& tags() const { return rare().tags; }
    void setTags(const QStringList& value);
    const QList<QColor>& colorTags() const { return rare().colorTags; }
    void setColorTags(const QList<QColor>& value);
    const QList<int>& colorTagNumbers() const { return rare().colorTagNumbers; }
    // Sets tags, colorTags and colorTagNumbers, in this order.
    void setTagValues(const DecodedTags& values);
    bool isText() const { return m_isText; }
    void setIsText(bool value);
    const QMap<QString, QString>& metadataStrings() const { return rare().metadataStrings; }
    void setMetadataStrings(const QMap<QString, QString>& value);
    bool hasGps() const { return m_hasGps; }
    void setHasGps(bool value);

    // Observers are told before a published field changes (and by announceChange()). Main thread.
    using Observer = std::function<void()>;
    int subscribe(Observer observer);
    void unsubscribe(int token);
    void announceChange();

    // --- derived values ----------------------------------------------------------------------------
    // The icon for large sizes: the same themed icon as icon16, which renders at any size.
    const QIcon& icon64() const { return icon16; }
    QString statusText() const;
    std::optional<std::pair<QString, QString>> stateText() const;
    bool showsCloudStatus() const;
    bool isAwaitingDownload() const;
    // Whether the information panel needs a document preview; computed once and kept.
    bool needsQLPreview();
    void storeNeedsQLPreview(bool value);
    // The width of fileName in the list view's font, in points; measured once and kept.
    double textWidth(bool bold);

    // --- cloud state -------------------------------------------------------------------------------
    // (state, actualized); the caller stores the pair. Any thread; reads the file system.
    std::pair<std::optional<CloudState>, bool> computeCloudState() const;

    // --- badges (main thread; need the application object) -----------------------------------------
    QImage statusBadgeImage(double pointSize, double gap) const;
    std::optional<QImage> gitStatusBadge(double pointSize, double gap) const;

    // --- opening (main thread; ItemOpening.h) -------------------------------------------------------
    // Opens the item with its default application; a pending cloud item first downloads. Returns at
    // once; a failure reaches the user through the error reporting.
    void open();
    // The action of the cloud badge `sender` (a CloudButton or a CloudAttachmentCell): starts the
    // download of a pending item and redraws the sender's badge.
    // Returns the badge that replaces `currentBadge` at its size with `gap` points of margin; a null
    // image when nothing started (no window, not pending) or there was no badge to match.
    QImage download(States* states, const QImage& currentBadge, double gap);

    // --- details -----------------------------------------------------------------------------------
    // Starts the count of a folder's entries, the editable-image test and the metadata reads in the
    // background. Main thread.
    void loadDetails();

    // --- tags, rating, comment ---------------------------------------------------------------------
    // Read the attributes into the record (readTags writes published fields: main thread or while
    // the record is being built). Results as the callers need them.
    bool readTags();
    std::optional<DecodedTags> loadTags() const; // any thread
    bool readStarRating(); // any thread, for a record no one else writes
    bool readFinderComment(); // any thread, likewise
    // Write the attributes and update the record; false when nothing was written. Main thread.
    bool setColorTagNumbers(const QList<int>& numbers);
    bool setTextTags(const QStringList& tags);
    bool setStarRating(int rating);

    // Tag, colour and rating changes of many items, read fresh from disk item by item, with one undo
    // step on the window's undo manager for the whole request. True when at least one item changed
    // (a step was registered). Main thread.
    static bool changeColorTag(const QList<ColorTagChange>& requests, int color, States& window);
    static bool changeTextTag(const QList<TextTagChange>& requests, const QString& tag, States& window);
    static bool changeStarRating(const QList<StarRatingChange>& requests, States& window);

    // --- extras ------------------------------------------------------------------------------------
    bool readPixelSizeFromIndex();
    // Off the main thread: the pixel size of an image (header read), and the duration and folder count.
    bool loadPixelSize();
    bool loadSupplementaryInfo();
    // The playing time of a media file in seconds, or none after `timeout` seconds. Blocks its thread
    // at most that long; any thread but the main thread.
    static std::optional<double> loadDuration(const QUrl& url, double timeout);

    // --- icons and thumbnails (FileItemThumbnails.cpp) ------------------------------------------------
    // The picture shown at a slot (16, 64 or 96 points); an empty one for any other slot.
    const ItemPicture& thumbnail(int slot) const;
    // The slot's picture to write, none for another slot; the first makes the record's block of them.
    // Main thread.
    ItemPicture* editThumbnail(int slot);
    // Empties the slot, making no block.
    void clearThumbnail(int slot);
    // Takes the pictures of every slot from `other`.
    void copyThumbnails(const FileItem& other);
    // Slots 16, 64 and 96: the point size a slot's picture is made at (64 grows with the setting
    // `iconSize`); none for any other slot.
    static std::optional<double> thumbnailPointSize(int slot);
    // The time limits, in seconds, of successive generation attempts.
    QList<double> thumbnailTimeoutLadder() const;
    // The name (SHA-256 hex) of the key of this item's picture at a slot; none for an item no list
    // shows, a package, an item in the cloud not downloaded, a folder without an attribute date, or
    // another slot. Any thread.
    std::optional<QString> thumbnailKey(int slot, bool folderThumbnails) const;
    // Takes the slot's picture from the cache when it is there (publishing it on the main thread);
    // true on a hit. Never generates. Off the main thread: it reads the disk.
    bool loadCachedThumbnail(int slot, bool folderThumbnails);
    // Gives the slot a picture: from the cache unless `refresh`, else freshly made. Without an
    // attempt it runs the whole ladder of time limits. True only when the last generation timed out
    // and a longer time limit is left. Off the main thread; pictures arrive on the main thread.
    bool loadThumbnail(int slot, bool keepOtherSlots, bool folderThumbnails, bool refresh,
        std::optional<int> attempt = std::nullopt);
    // Makes the slot's picture of the file at `url` (this item's own, or a local copy of it), stores
    // it in the cache and shows it. True exactly when the request timed out and the ladder holds a
    // longer time limit than the one used. Off the main thread.
    bool generateThumbnail(int slot, const QUrl& url, bool folderThumbnails, int attempt);
    // The same for an item on a device: made from a private copy of the device file at `deviceUrl`
    // that goes afterwards, the answer passed on. Throws when the copy cannot be made.
    bool afcThumbnail(const QUrl& deviceUrl, int slot, bool folderThumbnails, int attempt);
    // Empties every slot but `keeping` and ends their claims. Main thread.
    void dropThumbnail(int keeping);
    // Lets go of the slot's picture when the cache holds it, so that it can be read back when its
    // row shows again; true when it went. Main thread.
    bool releaseCachedThumbnail(int slot, bool folderThumbnails);
    // Whether a cache is known to hold the slot's picture: the desktop's shared cache for a local
    // file, our own store for anything else. Any thread; reads no disk.
    bool isThumbnailCached(int slot, bool folderThumbnails) const;
    // After a store: the item's list claims the name, or the transient cache lets it go. Main thread.
    static void claimThumbnailName(const std::weak_ptr<FileItem>& item, const QString& name);

    // The path attributes are read from and written to: the link's resolved target for a symbolic link.
    QString attributePath() const;

private:
    void willChange();
    // isText, isVideo, isAudio, isImage and isEditableImage from contentType.
    void setMediaKindFromContentType();

    qint64 m_fileSize = -1;
    std::unique_ptr<FileItemRareValues> m_rare;
    // The pictures of the slots 16, 64 and 96, in one block: most records of a large folder never get one.
    std::unique_ptr<std::array<ItemPicture, 3>> m_thumbnails;
};

// Hash of a record: its location alone.
size_t qHash(const FileItem& item, size_t seed = 0);

class SystemError;
// A refusal for lack of rights (Cocoa 257, POSIX EACCES or EPERM, or such an errno beneath).
bool isPermissionError(const SystemError& error);
// The number of entries of a folder, hidden ones included; throws SystemError. Any thread.
qint64 countFolderEntries(const QString& path);
// The `fullFileName` of the record of a local path: its name as shown (see ShownNames.h).
QString fullFileNameOfPath(const QString& path);

// The process-wide lock of every record's thumbnailsClaimed.
std::mutex& thumbnailClaimLock();
