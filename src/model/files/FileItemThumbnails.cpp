// Pictures of items at the three size slots: keys, the cache, generation and the claims of the
// item lists.

#include "model/devices/DeviceTemporaryCopies.h"
#include "model/files/ExternalThumbnailers.h"
#include "model/files/FileIcons.h"
#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/files/FolderThumbnails.h"
#include "model/files/SharedThumbnails.h"
#include "model/files/ThumbnailStore.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Thumbnailer.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include <charconv>
#include <cstring>

namespace {

// 20 MiB and, below, 72 MiB: the sizes in bytes past which a file starts on a longer time limit.
// The lower one counts only where the path has a volume name.
constexpr qint64 namedVolumeLargeFile = 20971520;
constexpr qint64 largeFile = 75497472;

// The shortest decimal form that reads back to the same value, with at least one fractional digit.
QString decimalText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer, end - buffer);
    // A whole number is written without a point, so 96 becomes "96.0". Text with an exponent, and
    // "inf" or "nan" (found by their i and n), stays as it is.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

// Seconds since 1 January 2001 as a double, written as its IEEE-754 bit pattern.
quint64 referenceDateBits(const std::optional<QDateTime>& date)
{
    // A missing date gives 0, the same bits as the reference date itself, so a key can still be
    // made from it.
    if (!date)
        return 0;
    constexpr qint64 referenceDateMs = 978307200000;
    // Milliseconds become fractional seconds: a date half a second after the reference gives 0.5,
    // and one before it gives a negative value.
    const double interval = double(date->toMSecsSinceEpoch() - referenceDateMs) / 1000.0;
    quint64 bits = 0;
    // Copying the bytes reads the pattern without breaking the aliasing rules, and keeps every
    // difference in the value that a printed number might round away.
    std::memcpy(&bits, &interval, sizeof bits);
    return bits;
}

bool isAwaitingCloud(const std::optional<CloudState>& state)
{
    // An empty optional equals neither state, so an item without a cloud state counts as present.
    return state == CloudState::NotDownloaded || state == CloudState::Downloading;
}

// Tests read permission only, not that the path is a folder: callers check isDirectory first.
bool isReadableFolder(const QString& path)
{
    return ::access(encodedFileName(path).constData(), R_OK) == 0;
}

// Shows `image` in the slot on the main thread: only in an empty slot unless `replace`.
void publish(const std::weak_ptr<FileItem>& weak, int slot, QImage image, bool replace)
{
    // The closure holds the item weakly, so a picture waiting in the queue does not keep alive an
    // item its list has let go.
    DispatchQueue::main().async([weak, slot, image = std::move(image), replace] {
        const FileItemPtr item = weak.lock();
        if (!item)
            return;
        // Tested when the block runs, not when it is queued: of two pictures queued for one empty
        // slot, the first stays. The slot check also keeps editThumbnail below from returning
        // null.
        if (thumbnailSlotIndex(slot) < 0 || (item->thumbnail(slot).has_value() && !replace))
            return;
        item->announceChange();
        *item->editThumbnail(slot) = image;
    });
}

// Puts the item's icon in the slot, drawn on the main thread, replacing what was there.
void publishPlaceholder(const std::weak_ptr<FileItem>& weak, int slot)
{
    // Unlike publish, this does not look at what the slot holds, so an icon queued after a picture
    // takes its place.
    DispatchQueue::main().async([weak, slot] {
        const FileItemPtr item = weak.lock();
        if (!item)
            return;
        const std::optional<double> points = FileItem::thumbnailPointSize(slot);
        if (thumbnailSlotIndex(slot) < 0 || !points)
            return;
        const double scale = thumbnailBackingScale().value();
        const int pixels = int(std::lround(*points * scale));
        QImage image
            = (slot == 16 ? item->icon16 : item->icon64()).pixmap(QSize(pixels, pixels), 1.0).toImage();
        // The pixmap is asked for at ratio 1.0 so that its pixels are exactly those computed, 192
        // for 96 points at scale 2. The ratio set here then brings it back to 96 points.
        image.setDevicePixelRatio(scale);
        item->announceChange();
        *item->editThumbnail(slot) = image;
    });
}

// Sets the ratio that makes the longer side span `points`: 256 pixels over 128 points gives 2. The
// pixels are untouched, and an empty image or a size of zero leaves the ratio alone.
QImage asPoints(QImage image, double points)
{
    const int longer = std::max(image.width(), image.height());
    if (longer > 0 && points > 0)
        image.setDevicePixelRatio(longer / points);
    return image;
}

// Where a local file's picture at a slot goes in the desktop's shared cache: its path and the
// standard size at or above the pixels the slot shows. Folders, device files and icons keep to our
// own store.
struct SharedPlace
{
    QString path;
    int size = 0;
    int pixels = 0;
    double points = 0;
};

// The one test of which cache a picture belongs to. Loading, generating and naming all go through
// it, so they must agree: no value means our own store, under a name without the icon suffix.
std::optional<SharedPlace> sharedPlace(const FileItem& item, int slot)
{
    if (item.isOnIDevice || item.isDirectory || item.isSymlink || item.isAlias || item.isApp || item.isPackage
        || isAwaitingCloud(item.cloudState) || !item.url.isLocalFile())
        return std::nullopt;
    const std::optional<double> points = FileItem::thumbnailPointSize(slot);
    if (!points)
        return std::nullopt;
    // With an icon size of 64 the 64 slot shows 128 points, so 256 pixels at scale 2.
    const int pixels = int(std::lround(*points * thumbnailBackingScale().value()));
    return SharedPlace {item.path(), SharedThumbnails::standardSize(pixels), pixels, *points};
}

// A shared picture (up to its standard size) at the pixels the slot shows.
QImage forSlot(QImage image, const SharedPlace& place)
{
    const int longer = std::max(image.width(), image.height());
    // Only ever scales down. A smaller picture keeps its pixels and is spread over the slot's
    // points by asPoints.
    if (longer > place.pixels) {
        // Rounded, not cut: a picture already fitted once keeps its proportions.
        const double factor = double(place.pixels) / longer;
        // A 512 by 100 picture for 300 pixels has a factor of about 0.586 and becomes 300 by 59.
        // The minimum of 1 keeps a very thin picture from rounding to a side of zero, which would
        // be an empty image.
        image = image.scaled(std::max(1, int(std::lround(image.width() * factor))),
            std::max(1, int(std::lround(image.height() * factor))), Qt::IgnoreAspectRatio,
            Qt::SmoothTransformation);
    }
    image.setText(QString(), QString());
    return asPoints(std::move(image), place.points);
}

// Shows and shares what our makers gave for a local file, turning to the installed thumbnailers
// when they gave no picture of its content. False when all there is is the icon our makers drew,
// which our own store keeps.
bool publishShared(FileItem& item, int slot, const SharedPlace& place, const Thumbnailer::Request& request,
    const Thumbnailer::QLBoundedResult& result)
{
    const std::weak_ptr<FileItem> weak = item.weak_from_this();
    const std::optional<SharedThumbnails::Stamp> stamp = SharedThumbnails::stampOf(place.path);
    SharedThumbnails& shared = SharedThumbnails::shared();
    // An icon does not count as a picture of the content, so it must not reach the shared cache,
    // where other programs would take it for one.
    const bool made = result.kind == Thumbnailer::QLBoundedResult::Kind::Representation
        && result.representation->type != Thumbnailer::Icon;
    if (made) {
        // Without a stamp the picture is still shown but not shared, as nothing would tie it to
        // the file's present state.
        if (stamp)
            shared.store(place.path, place.size, result.representation->image, *stamp);
        publish(weak, slot, forSlot(result.representation->image, place), false);
        return true;
    }
    // A timeout says nothing about whether the file can be pictured, so no failure is recorded and
    // a later load may try again. generateThumbnail comes here with a timeout only on the last
    // step of the ladder.
    if (result.kind == Thumbnailer::QLBoundedResult::Kind::TimedOut || !stamp) {
        publishPlaceholder(weak, slot);
        return true;
    }
    // Ours cannot picture it: a thumbnailer another package installed may.
    const QString mimeType = ExternalThumbnailers::typeForThumbnailer(place.path, request.mimeType);
    const ExternalThumbnailers::Outcome outside = ExternalThumbnailers::current()->make(
        place.path, SharedThumbnails::uriOf(place.path), mimeType, place.size);
    if (outside.kind == ExternalThumbnailers::Outcome::Kind::Made) {
        shared.store(place.path, place.size, outside.image, *stamp);
        publish(weak, slot, forSlot(outside.image, place), false);
        return true;
    }
    // Two cases count as a failure: an outside thumbnailer tried and gave up, or the type is one
    // our own makers render and yet they gave no picture.
    const bool failed
        = outside.kind == ExternalThumbnailers::Outcome::Kind::Failed || Thumbnailer::rendersType(mimeType);
    // No thumbnailer handles the type, and an icon was drawn: the caller goes on to keep that icon
    // in our store.
    if (!failed && result.kind == Thumbnailer::QLBoundedResult::Kind::Representation)
        return false;
    // The record of the failure, not our store, keeps it from being tried again.
    if (failed)
        shared.storeFailure(place.path, *stamp);
    // Reached after a recorded failure, or when there was neither a thumbnailer nor an icon.
    publishPlaceholder(weak, slot);
    return true;
}

} // namespace

std::optional<double> FileItem::thumbnailPointSize(int slot)
{
    switch (slot) {
    case 16:
        return 32.0;
    case 64: {
        // A setting outside the grid's range gives the nearest size the grid shows.
        const double size = Preferences::shared().iconSize();
        // The result lies between 64 and 256 points: a setting of 64 gives 128, one of 300 is held
        // to 192 and gives 256, and NaN or infinity gives 64. The size follows the preference,
        // which is why thumbnailKey includes it.
        return 64.0 + (std::isfinite(size) ? std::clamp(size, 0.0, 192.0) : 0.0);
    }
    case 96:
        return 96.0;
    default:
        return std::nullopt;
    }
}

// Time limits for successive attempts, shortest first and never empty. A large file skips the
// first, which it would probably waste: 30 MiB on a named volume gets 10 and 20, elsewhere 5, 10
// and 20.
QList<double> FileItem::thumbnailTimeoutLadder() const
{
    if (!isDirectory) {
        const qint64 size = fileSize();
        // The volume name is looked up only for files past the lower limit, so small files skip
        // that work.
        if ((size > namedVolumeLargeFile && volumeNameOfPath(path())) || size > largeFile)
            return {10.0, 20.0};
    }
    return {5.0, 10.0, 20.0};
}

std::optional<QString> FileItem::thumbnailKey(int slot, bool folderThumbnails) const
{
    // No key means the picture is neither looked up nor kept in our store. That holds for an item
    // whose list is gone, as no list could claim the name.
    if (parent.expired() || isAwaitingCloud(cloudState) || isPackage)
        return std::nullopt;
    const std::optional<double> points = thumbnailPointSize(slot);
    if (!points)
        return std::nullopt;
    // The readable form before hashing, such as the URL followed by |64|128.0|2.0. Size and scale
    // are part of it, so a new icon size or another screen scale asks for a new name instead of
    // stretching an old picture.
    QString key = url.toString(QUrl::FullyEncoded) + u'|' + QString::number(slot) + u'|'
        + decimalText(*points) + u'|' + decimalText(thumbnailBackingScale().value());
    if (isDirectory) {
        if (!attributeModificationDate)
            return std::nullopt;
        // Mode 1 stands for a folder without a composed picture. The 16 slot never has one, so its
        // key does not change with the preference.
        const qint64 mode = (slot == 16 || !folderThumbnails) ? 1 : Preferences::shared().folderThumbnails();
        key += QStringLiteral("|d") + QString::number(referenceDateBits(attributeModificationDate)) + u'|'
            + QString::number(mode);
    } else if (const std::optional<QByteArray>& generation = rare().generation) {
        key += QStringLiteral("|g") + QString::fromLatin1(generation->toBase64());
    } else {
        key += QStringLiteral("|m") + QString::number(referenceDateBits(contentModificationDate)) + u's'
            + QString::number(fileSize());
    }
    // Our store keeps only the icons of local files, their thumbnails being the shared cache's: a
    // name of their own leaves the pictures an older version kept here unused.
    if (sharedPlace(*this, slot))
        key += QStringLiteral("|icon");
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// True means that a picture or icon has been queued for the main thread, not that the slot is
// already filled. Callers then generate nothing.
bool FileItem::loadCachedThumbnail(int slot, bool folderThumbnails)
{
    if (const std::optional<SharedPlace> place = sharedPlace(*this, slot)) {
        const std::optional<SharedThumbnails::Stamp> stamp = SharedThumbnails::stampOf(place->path);
        if (!stamp)
            return false;
        SharedThumbnails& shared = SharedThumbnails::shared();
        if (std::optional<QImage> image = shared.load(place->path, place->size, *stamp)) {
            publish(weak_from_this(), slot, forSlot(std::move(*image), *place), false);
            return true;
        }
        // Nothing could picture it as it is now: its icon, without trying again.
        if (shared.hasFailed(place->path, *stamp)) {
            publishPlaceholder(weak_from_this(), slot);
            return true;
        }
    }
    // A shared file with neither a picture nor a failure on record also goes on from here, since
    // its icon may be in our store.
    if (isDirectory && !isReadableFolder(path()))
        return false;
    const std::optional<QString> name = thumbnailKey(slot, folderThumbnails);
    const std::optional<double> points = thumbnailPointSize(slot);
    if (!name || !points)
        return false;
    ThumbnailStore& store = ThumbnailStore::shared();
    std::optional<ThumbnailStore::Loaded> loaded = store.load(*name);
    if (!loaded)
        return false;
    // A folder's picture shows what is inside, which can change without the key changing. It is
    // used only with a record of its sources that still holds; otherwise it is forgotten so that
    // it is made again.
    if (isDirectory && !(loaded->sources && FolderThumbnails::sourcesAreCurrent(*loaded->sources))) {
        store.forget(*name);
        return false;
    }
    QImage image = asPoints(std::move(loaded->image), *points);
    DispatchQueue::main().async([weak = weak_from_this(), slot, image = std::move(image), name = *name] {
        const FileItemPtr item = weak.lock();
        if (!item)
            return;
        if (thumbnailSlotIndex(slot) >= 0 && !item->thumbnail(slot).has_value()) {
            item->announceChange();
            *item->editThumbnail(slot) = image;
        }
        // The name is recorded even when the slot was already filled, so that the list holds a
        // reference to the stored picture.
        if (const std::shared_ptr<FileList> list = item->parent.lock())
            list->recordThumbnailName(name);
    });
    return true;
}

bool FileItem::loadThumbnail(
    int slot, bool keepOtherSlots, bool folderThumbnails, bool refresh, std::optional<int> attempt)
{
    // Without an attempt number this is the driver: it calls itself once per step of the ladder
    // until a step does not time out. With a number it makes that one attempt, and true means it
    // timed out with a longer limit left.
    if (!attempt) {
        const qsizetype steps = thumbnailTimeoutLadder().size();
        for (int i = 0; i < steps; ++i) {
            // Only the first step follows the caller's flags. Later ones have the other slots
            // dropped already, and pass refresh because the cache was searched before the first
            // attempt.
            const bool timedOut = i == 0 ? loadThumbnail(slot, keepOtherSlots, folderThumbnails, refresh, i)
                                         : loadThumbnail(slot, true, folderThumbnails, true, i);
            if (!timedOut)
                break;
        }
        return false;
    }
    if (!keepOtherSlots) {
        DispatchQueue::main().async([weak = weak_from_this(), slot] {
            if (const FileItemPtr item = weak.lock())
                item->dropThumbnail(slot);
        });
    }

    if (isOnIDevice) {
        if (isDirectory || isSymlink)
            return false;
        // Device files are checked here, before afcThumbnail, because a cached picture saves
        // copying the whole file off the device.
        if (!refresh && loadCachedThumbnail(slot, folderThumbnails))
            return false;
        try {
            return afcThumbnail(url.toUrl(), slot, folderThumbnails, *attempt);
        } catch (const std::exception&) {
            // The device went or the copy failed: the item shows its icon.
            publishPlaceholder(weak_from_this(), slot);
            return false;
        }
    }

    // Folders get pictures of their own only as content-aware folder thumbnails.
    bool directoryExcluded = true;
    if ((slot == 64 || slot == 96) && folderThumbnails) {
        const qint64 setting = Preferences::shared().folderThumbnails();
        // A document container stays excluded under every setting, and a hidden folder under
        // settings 2 and 3 as well.
        if ((setting == 2 || setting == 3) && !isDocumentContainer)
            directoryExcluded = isHidden;
    }
    // These items return without queueing anything: the slot stays as it is and the item goes on
    // showing its icon.
    if (isApp || isSymlink || isAlias || (isDirectory && directoryExcluded) || path().startsWith(u"/dev")
        || (isDirectory && !isReadableFolder(path())))
        return false;

    // The content is not here yet, so the icon is shown without reading the file or looking in the
    // caches.
    if (isAwaitingCloud(cloudState)) {
        publishPlaceholder(weak_from_this(), slot);
        return false;
    }
    if (refresh)
        return generateThumbnail(slot, url, folderThumbnails, *attempt);
    if (loadCachedThumbnail(slot, folderThumbnails))
        return false;
    return generateThumbnail(slot, url, folderThumbnails, *attempt);
}

bool FileItem::afcThumbnail(const QUrl& deviceUrl, int slot, bool folderThumbnails, int attempt)
{
    // The work is done inside the callback, while the copy is at hand. The time limits and the key
    // still come from the item itself, not from the copy, so a later load finds the picture under
    // the device file's name.
    return withTmpFileFromAFC(deviceUrl, [&](const QString& copy) {
        return generateThumbnail(slot, localFileURL(copy), folderThumbnails, attempt);
    });
}

bool FileItem::generateThumbnail(int slot, const QUrl& fileUrl, bool folderThumbnails, int attempt)
{
    const QList<double> ladder = thumbnailTimeoutLadder();
    const qsizetype lastStep = ladder.size() - 1;
    // The ladder is worked out again at each attempt and may be shorter if the file has grown
    // meanwhile, so the step is clamped to it.
    const double timeLimit = ladder[std::clamp<qsizetype>(attempt, 0, lastStep)];
    const std::optional<double> points = thumbnailPointSize(slot);
    if (!points)
        return false;
    const double scale = thumbnailBackingScale().value();
    const int pixels = int(std::lround(*points * scale));
    const QSizeF size(*points, *points);
    const std::weak_ptr<FileItem> weak = weak_from_this();
    const FolderThumbnails::Style style = FolderThumbnails::style();
    ThumbnailStore& store = ThumbnailStore::shared();

    // Stores a composed folder picture with its record and shows it; false when there is none.
    const auto storeComposed = [&](const QImage& base) {
        const auto [image, sources] = FolderThumbnails::makeFolderThumbnail(
            fileUrl, base, size, style == FolderThumbnails::Style::Stack);
        if (!image)
            return false;
        const QImage bitmap = FolderThumbnails::rasterize(*image, size);
        // The key is made with folder thumbnails on, whatever the caller passed, because a
        // composed picture belongs to that mode only. With no key the picture is shown but not
        // stored.
        if (const auto name = thumbnailKey(slot, true); name && !bitmap.isNull())
            store.store(*name, bitmap, sources.value_or(ThumbnailStore::Sources {}), [weak, name = *name] {
                // The store's callback goes back to the main thread, where the item's list keeps
                // its names.
                DispatchQueue::main().async([weak, name] { claimThumbnailName(weak, name); });
            });
        publish(weak, slot, *image, false);
        return true;
    };

    const bool folderRoute = (slot == 64 || slot == 96) && isDirectory && folderThumbnails
        && !isDocumentContainer && style != FolderThumbnails::Style::None;
    if (folderRoute) {
        const QImage base = FileIcons::imageFor(*this, pixels).value_or(QImage());
        // The result is not needed: when nothing could be composed the slot is left alone and the
        // folder shows its icon. There is no timeout on this route, so it returns false either
        // way.
        storeComposed(base);
        return false;
    }

    // A local file's picture is made at the shared cache's standard size, for every program.
    const std::optional<SharedPlace> place = fileUrl == url.toUrl() ? sharedPlace(*this, slot) : std::nullopt;
    Thumbnailer::Request request;
    request.path = localFilePath(fileUrl);
    request.size = place ? QSizeF(place->size, place->size) : size;
    // The shared size is already in pixels, so a scale of 1.0 keeps it from being multiplied
    // again.
    request.scale = place ? 1.0 : scale;
    const bool plainFile = !isApp && !isDirectory && !isSymlink && !isAlias;
    // Anything but a plain file may only give an icon. The small 16 slot is content with a
    // low-quality picture, which is quicker to get.
    request.representationTypes = !plainFile ? Thumbnailer::Icon
        : slot == 16                         ? Thumbnailer::LowQualityThumbnail
                                             : Thumbnailer::All;
    request.iconMode = true;
    if (contentType)
        request.mimeType = contentType->preferredMimeType();
    const Thumbnailer::QLBoundedResult result
        = Thumbnailer::shared().boundedRepresentation(request, timeLimit);
    // With three steps, attempts 0 and 1 report the timeout so that the driver tries again.
    // Attempt 2 goes on and settles for the icon.
    if (result.kind == Thumbnailer::QLBoundedResult::Kind::TimedOut && attempt < lastStep)
        return true;
    if (place && publishShared(*this, slot, *place, request, result))
        return false;
    if (result.kind != Thumbnailer::QLBoundedResult::Kind::Representation) {
        publishPlaceholder(weak, slot);
        return false;
    }

    // An icon drawn at the shared cache's size is kept at the slot's.
    const QImage bitmap
        = place ? forSlot(result.representation->image, *place) : result.representation->image;
    const QImage picture = asPoints(bitmap, *points);
    // Only a document container gets this far with these conditions, folderRoute having taken the
    // other folders. Its own picture becomes the base, and is kept as it is if nothing can be
    // composed.
    if ((slot == 64 || slot == 96) && isDirectory && folderThumbnails
        && style != FolderThumbnails::Style::None && storeComposed(picture))
        return false;
    if (const auto name = thumbnailKey(slot, folderThumbnails); name && !bitmap.isNull()) {
        // A folder needs a record of sources, even an empty one, since loadCachedThumbnail throws
        // away a folder picture without one.
        store.store(*name, bitmap, isDirectory ? std::optional(ThumbnailStore::Sources {}) : std::nullopt,
            [weak, name = *name] {
                DispatchQueue::main().async([weak, name] { claimThumbnailName(weak, name); });
            });
    }
    publish(weak, slot, picture, false);
    return false;
}

const ItemPicture& FileItem::thumbnail(int slot) const
{
    // An unknown slot or an item without pictures gives this shared empty value, so callers can
    // test the result without checking the slot first. The reference must not be kept across
    // copyThumbnails, which replaces the array.
    static const ItemPicture none;
    const int index = thumbnailSlotIndex(slot);
    return m_thumbnails && index >= 0 ? (*m_thumbnails)[size_t(index)] : none;
}

ItemPicture* FileItem::editThumbnail(int slot)
{
    const int index = thumbnailSlotIndex(slot);
    if (index < 0)
        return nullptr;
    // The array is made at the first write, so items that never show a picture cost only a
    // pointer. An unknown slot gives null.
    if (!m_thumbnails)
        m_thumbnails = std::make_unique<std::array<ItemPicture, 3>>();
    return &(*m_thumbnails)[size_t(index)];
}

// Announces nothing: a caller that needs the change to be seen calls announceChange first, as
// dropThumbnail does.
void FileItem::clearThumbnail(int slot)
{
    if (const int index = thumbnailSlotIndex(slot); m_thumbnails && index >= 0)
        (*m_thumbnails)[size_t(index)].reset();
}

void FileItem::copyThumbnails(const FileItem& other)
{
    // A deep copy, so later edits of one item do not show in the other. If the other has no
    // pictures, this one loses its own.
    m_thumbnails
        = other.m_thumbnails ? std::make_unique<std::array<ItemPicture, 3>>(*other.m_thumbnails) : nullptr;
}

// Empties every slot except `keeping`. A value that is no slot empties all three.
void FileItem::dropThumbnail(int keeping)
{
    for (const int slot : {16, 64, 96}) {
        if (slot == keeping)
            continue;
        if (thumbnail(slot).has_value()) {
            announceChange();
            clearThumbnail(slot);
        }
        // The claim goes even where the slot was empty, so that a load can be claimed again. The
        // lock is taken anew for each slot and not held while a change is announced.
        const std::lock_guard guard(thumbnailClaimLock());
        thumbnailsClaimed.remove(slot);
    }
}

bool FileItem::releaseCachedThumbnail(int slot, bool folderThumbnails)
{
    if (!thumbnail(slot).has_value())
        return false;
    // A picture the cache cannot give back stays: dropping it would show the icon for good.
    if (!isThumbnailCached(slot, folderThumbnails))
        return false;
    clearThumbnail(slot);
    // With the claim gone, the slot can be asked for again and filled from the cache.
    const std::lock_guard guard(thumbnailClaimLock());
    thumbnailsClaimed.remove(slot);
    return true;
}

bool FileItem::isThumbnailCached(int slot, bool folderThumbnails) const
{
    if (const std::optional<SharedPlace> place = sharedPlace(*this, slot);
        place && SharedThumbnails::shared().isKnown(place->path, place->size))
        return true;
    // A file the shared cache does not know may still have its icon in our store.
    const std::optional<QString> name = thumbnailKey(slot, folderThumbnails);
    return name && ThumbnailStore::shared().isStored(*name);
}

void FileItem::claimThumbnailName(const std::weak_ptr<FileItem>& weak, const QString& name)
{
    // Gives a stored picture to the item's list, which then holds a reference to it. If the item
    // or list went while the picture was being written, nobody would ever release it, so the store
    // is asked on its own queue to evict it.
    if (const FileItemPtr item = weak.lock()) {
        if (const std::shared_ptr<FileList> list = item->parent.lock()) {
            list->recordThumbnailName(name);
            return;
        }
    }
    ThumbnailStore& store = ThumbnailStore::shared();
    store.io().async([&store, name] { store.evictIfUncached(name); });
}
