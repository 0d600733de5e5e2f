/*
 * Gathers an item's metadata and stores it in the item in three stages: the value reader fills a
 * map of raw values, metadataTexts turns them into what the panel shows, and applyImageMetadata
 * writes both into the item. The helpers share one map in which the first value given for a key
 * usually stays, so the order of the calls sets their priority. Asynchronous entry points read on
 * the global queue and return to the main queue to store. Between the queues they hold the item
 * weakly, so a pending read doesn't keep it alive.
 */
#include "model/info/MetadataReaders.h"

#include "model/info/MetadataAttributes.h"
#include "model/info/MetadataFormatting.h"
#include "model/info/MetadataInsertion.h"
#include "model/info/MetadataLibraries.h"

#include "model/files/MediaAndImageHeaders.h"
#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/Formatters.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

#include <unistd.h>

namespace MetadataReaders {

// Copies the few fields the reader needs into a separate probe on the calling thread, so the
// background work never touches the live item while the interface may be changing it.
void readImageMetadata(const FileItemPtr& item, const TaskHandle& task)
{
    const std::weak_ptr<FileItem> weak = item;
    const FileItemPtr probe = std::make_shared<FileItem>(item->url);
    probe->isImage = item->isImage;
    probe->isDirectory = item->isDirectory;
    probe->cloudState = item->cloudState;
    DispatchQueue::global().async([weak, probe, task] {
        // Cancellation is checked twice: here to spare the reading of the file, and again before
        // storing, because a newer task may have replaced this one while the file was being read.
        if (task.isCancelled())
            return;
        const QVariantMap values = readImageMetadata(*probe, imagePropertyKeys());
        // Assigned on the interface thread, where the views read them, unless superseded.
        DispatchQueue::main().async([weak, task, values] {
            // The lock holds the item until the values are applied; a null result means that it
            // went away during the read.
            const FileItemPtr item = weak.lock();
            if (!item || task.isCancelled())
                return;
            // The key set must be the one given to the reader: a key asked for but absent from the
            // values loses what the item had stored for it.
            applyImageMetadata(*item, imagePropertyKeys(), values);
        });
    });
}

// Takes no task handle, so once queued only a failed read or the loss of the item stops it.
void readMediaProperties(const FileItemPtr& item)
{
    if (!(item->isAudio || item->isVideo) || item->isAwaitingDownload())
        return;
    const std::weak_ptr<FileItem> weak = item;
    const QUrl url = item->url;
    DispatchQueue::global().async([weak, url] {
        const std::optional<double> seconds = FileItem::loadDuration(url, 5.0);
        // The upper bound keeps the conversion to milliseconds within 64 bits: 1e12 s is 1e15 ms.
        // NaN, infinity and negative times are dropped, and the item keeps the duration it had.
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 1e12)
            return;
        DispatchQueue::main().async([weak, seconds] {
            const FileItemPtr item = weak.lock();
            if (!item)
                return;
            // Rounded to the nearest millisecond: 12.3456 s gives 12346 ms. The text below is made
            // from the unrounded seconds.
            item->setDuration(std::chrono::milliseconds(qint64(std::llround(*seconds * 1000.0))));
            // The map is copied, given one entry and set back, so the texts of other keys survive.
            QMap<QString, QString> strings = item->metadataStrings();
            strings.insert(QStringLiteral("kMDItemDurationSeconds"),
                metadataText(QStringLiteral("kMDItemDurationSeconds"), *seconds));
            item->setMetadataStrings(strings);
        });
    });
}

// The attributes of the column tables, read from the files themselves.
namespace {

// EXIF, IPTC, XMP and the colour profile of a picture, through the metadata module.
void readPictureMetadata(const QString& path, const QSet<QString>& keys, QVariantMap& raw)
{
    // Null when the module cannot be loaded. The picture then has no values from its records, but
    // readImageMetadata still takes its pixel size from the header.
    MetadataLibraries* libraries = loadedModule<MetadataLibraries>();
    if (!libraries)
        return;
    // Through a descriptor checked to be a regular file: a FIFO would keep the reader waiting.
    const int fd = openRegularFile(path, true);
    if (fd < 0)
        return;
    QString problem;
    // The descriptor stays ours here, so it is closed right after the call; audioProperties below
    // takes over the one it gets. A reported problem is only logged, and whatever was already
    // added to `raw` remains.
    libraries->readPictureMetadata(fd, keys, raw, problem);
    ::close(fd);
    if (!problem.isEmpty())
        writeDiagnostic(QStringLiteral("readImageMetadata: ") + problem);
}

// The leading digits of "2019-05-01" or "3/12".
std::optional<double> leadingNumber(const QString& text)
{
    // Stops at the first character that is not a digit, or after nine. "2019-05-01" gives 2019 and
    // "3/12" gives 3, while a text that starts with something else, such as "ca. 1990", gives no
    // value rather than 0.
    qsizetype digits = 0;
    while (digits < text.size() && digits < 9 && text[digits].isDigit())
        ++digits;
    return digits ? std::optional<double>(text.left(digits).toDouble()) : std::nullopt;
}

// A sound's tags as TagLib reads them (ID3, Vorbis comments, MP4 atoms, RIFF INFO...).
void readAudioTags(const QString& path, QVariantMap& raw)
{
    MetadataLibraries* libraries = loadedModule<MetadataLibraries>();
    if (!libraries)
        return;
    const int fd = openRegularFile(path, true);
    if (fd < 0)
        return;
    // The descriptor now belongs to the library. Closing it here as well could close an unrelated
    // file that another thread has since opened under the same number.
    const std::optional<AudioProperties> properties = libraries->audioProperties(fd);
    if (!properties)
        return;
    // Uses the first entry whose name matches exactly and trims its values, each cut to 4096
    // characters so that a huge tag cannot fill the item. An unknown name gives an empty list.
    const auto values = [&properties](const char* name) {
        QStringList texts;
        for (const auto& [key, found] : *properties) {
            if (key == QLatin1String(name)) {
                for (const QString& value : found)
                    texts.append(value.trimmed().left(4096));
                break;
            }
        }
        return texts;
    };
    // The first value may itself be blank; it is then an empty text, which insertText ignores.
    const auto firstOf = [&values](const char* name) {
        const QStringList texts = values(name);
        return texts.isEmpty() ? QString() : texts.first();
    };
    insertText(raw, QStringLiteral("kMDItemTitle"), firstOf("TITLE"));
    insertList(raw, QStringLiteral("kMDItemAuthors"), values("ARTIST"));
    insertText(raw, QStringLiteral("kMDItemAlbum"), firstOf("ALBUM"));
    insertText(raw, QStringLiteral("kMDItemComposer"), firstOf("COMPOSER"));
    insertText(raw, QStringLiteral("kMDItemLyricist"), firstOf("LYRICIST"));
    insertText(raw, QStringLiteral("kMDItemMusicalGenre"), firstOf("GENRE"));
    insertText(raw, QStringLiteral("kMDItemKeySignature"), firstOf("INITIALKEY"));
    insertText(raw, QStringLiteral("kMDItemCopyright"), firstOf("COPYRIGHT"));
    insertText(raw, QStringLiteral("kMDItemComment"), firstOf("COMMENT"));
    insertText(raw, QStringLiteral("kMDItemAudioEncodingApplication"), firstOf("ENCODEDBY"));
    insertList(raw, QStringLiteral("kMDItemPerformers"), values("PERFORMER"));
    // A date such as "0000" yields 0 and is dropped, as no year. Track number and tempo have no
    // such test, so a 0 there is stored.
    if (const std::optional<double> year = leadingNumber(firstOf("DATE")); year && *year > 0)
        insertNumber(raw, QStringLiteral("kMDItemRecordingYear"), *year);
    if (const std::optional<double> track = leadingNumber(firstOf("TRACKNUMBER")))
        insertNumber(raw, QStringLiteral("kMDItemAudioTrackNumber"), *track);
    if (const std::optional<double> tempo = leadingNumber(firstOf("BPM")))
        insertNumber(raw, QStringLiteral("kMDItemTempo"), *tempo);
}

// The container's properties and tags of audio and video.
void readMediaMetadata(const QUrl& url, QVariantMap& raw)
{
    // For sounds this runs after readAudioTags, so the container's tags only fill the keys that
    // the sound's own tags left open.
    const std::optional<MediaProperties> media = loadMediaProperties(url, 5.0);
    if (!media)
        return;
    // The names are in order of preference: the first with text left after trimming wins. With a
    // blank "artist" and "author" set, the author is taken.
    const auto tag = [&media](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const QString value = media->tags.value(QLatin1String(name)).trimmed();
            if (!value.isEmpty())
                return value;
        }
        return QString();
    };
    insertText(raw, QStringLiteral("kMDItemTitle"), tag({"title"}));
    // At most one name goes into the list; an empty one is filtered out by insertList, so no blank
    // author is stored.
    insertList(
        raw, QStringLiteral("kMDItemAuthors"), QStringList {tag({"artist", "author", "album_artist"})});
    insertText(raw, QStringLiteral("kMDItemCopyright"), tag({"copyright"}));
    insertText(raw, QStringLiteral("kMDItemDescription"), tag({"description", "comment"}));
    insertText(raw, QStringLiteral("kMDItemCreator"), tag({"encoder", "encoded_by"}));
    insertText(raw, QStringLiteral("kMDItemAlbum"), tag({"album"}));
    insertText(raw, QStringLiteral("kMDItemComposer"), tag({"composer"}));
    insertText(raw, QStringLiteral("kMDItemMusicalGenre"), tag({"genre"}));
    if (const std::optional<double> year = leadingNumber(tag({"date", "year"})); year && *year > 0)
        insertNumber(raw, QStringLiteral("kMDItemRecordingYear"), *year);
    if (const std::optional<double> track = leadingNumber(tag({"track"})))
        insertNumber(raw, QStringLiteral("kMDItemAudioTrackNumber"), *track);
    // Zero and negative numbers are left out, so a sound with no picture width gets no width at
    // all instead of 0. NaN fails the comparison too, and insertNumber refuses infinity.
    const auto positive = [&raw](const char* key, double value) {
        if (value > 0)
            insertNumber(raw, QLatin1String(key), value);
    };
    positive("kMDItemDurationSeconds", media->duration);
    positive("kMDItemTotalBitRate", double(media->totalBitRate));
    positive("kMDItemAudioBitRate", double(media->audioBitRate));
    positive("kMDItemAudioSampleRate", media->sampleRate);
    positive("kMDItemAudioChannelCount", media->channels);
    positive("kMDItemVideoBitRate", double(media->videoBitRate));
    positive("kMDItemPixelWidth", media->width);
    positive("kMDItemPixelHeight", media->height);
    // Either codec may be empty; insertList drops it, and a file with neither gets no entry.
    insertList(raw, QStringLiteral("kMDItemCodecs"), QStringList {media->videoCodec, media->audioCodec});
    QStringList types;
    if (!media->videoCodec.isEmpty())
        types.append(QStringLiteral("Video"));
    if (!media->audioCodec.isEmpty())
        types.append(QStringLiteral("Sound"));
    insertList(raw, QStringLiteral("kMDItemMediaTypes"), types);
}

// What the file system keeps of every item.
void readFileFacts(const QString& path, const QSet<QString>& keys, QVariantMap& raw)
{
    if (keys.contains(QStringLiteral("kMDItemAttributeChangeDate"))) {
        // A failure leaves the key out of the map, so storing the result also clears an older
        // date.
        try {
            const FileAttributes attributes = statAttributes(path);
            raw.insert(QStringLiteral("kMDItemAttributeChangeDate"), toDateTime(attributes.changed));
        } catch (const SystemError&) {
            // An item gone since the listing has no values to show.
        }
    }
    if (keys.contains(QStringLiteral("kMDItemWhereFroms"))) {
        // Browsers record the download's address and the page it came from (freedesktop names).
        QStringList origins;
        // Each attribute has its own try block, so failing to read one does not lose the other.
        // The download's address comes first, and insertList merges the two when they are equal.
        for (const char* name : {"xdg.origin.url", "xdg.referrer.url"}) {
            try {
                if (const std::optional<QByteArray> value
                    = ExtendedAttributes::get(path, QLatin1String(name)))
                    origins.append(QString::fromUtf8(*value).left(4096));
            } catch (const SystemError&) {
                // No such attribute store on this file system.
            }
        }
        insertList(raw, QStringLiteral("kMDItemWhereFroms"), origins);
    }
}

// The values kept beside a key to write its text: a resolution's height, a position's hemispheres.
const QStringList& companionKeysOf(const QString& key)
{
    // The lists are static because references to them are returned.
    static const QStringList none;
    static const QStringList dpi {QStringLiteral("dpiHeight")};
    static const QStringList gps {QStringLiteral("gps"), QStringLiteral("gpsLatitude"),
        QStringLiteral("gpsLongitude"), QStringLiteral("gpsAltitude"), QStringLiteral("gpsLatitudeRef"),
        QStringLiteral("gpsLongitudeRef")};
    if (key == u"dpi")
        return dpi;
    // Each position key brings the whole position, since applyImageMetadata stores it as a unit
    // and needs the "gps" flag to do so.
    if (key.startsWith(QLatin1String("gps")))
        return gps;
    return none;
}

// Keys that get no text of their own in metadataTexts: they are merged into another key's text,
// serve as a flag, or, like "pixelSize", go into fields of the item. gpsLatitude and its kin are
// companions too, but have texts and so are not listed.
bool isCompanionOnly(const QString& key)
{
    return key == u"dpiHeight" || key == u"gps" || key == u"gpsLatitudeRef" || key == u"gpsLongitudeRef"
        || key == u"pixelSize";
}

} // namespace

// Runs the readers that suit the kind of item, then discards what nobody asked for. An empty map
// is an ordinary answer for directories, addresses that are not files and items awaiting download;
// applying it clears the stored values of the requested keys.
QVariantMap readImageMetadata(const FileItem& item, const QSet<QString>& keys)
{
    QVariantMap raw;
    if (keys.isEmpty() || item.url.scheme() != u"file" || item.isDirectory || item.isAwaitingDownload())
        return raw;
    const QString path = item.path();
    if (item.isImage) {
        readPictureMetadata(path, keys, raw);
        // The header is opened only when a size is wanted.
        if (wantsAny(keys, {"pixelSize", "kMDItemPixelWidth", "kMDItemPixelHeight"})) {
            if (const std::optional<QVariantMap> header = readImagePropertiesIncrementally(item.url)) {
                const double width = header->value(imagePropertyPixelWidth).toDouble();
                const double height = header->value(imagePropertyPixelHeight).toDouble();
                // A missing side reads as 0 and fails here. The upper limit, 2^31, keeps the casts
                // to int below within range.
                if (width > 0 && height > 0 && width < 2147483648.0 && height < 2147483648.0) {
                    // Width and height already found in the picture's records stay, as
                    // insertNumber does not replace them, whereas "pixelSize" is always set from
                    // the header.
                    insertNumber(raw, QStringLiteral("kMDItemPixelWidth"), width);
                    insertNumber(raw, QStringLiteral("kMDItemPixelHeight"), height);
                    raw.insert(QStringLiteral("pixelSize"), QSize(int(width), int(height)));
                }
            }
        }
    }
    // Must come before readMediaMetadata: the first reader to give a key wins, and the sound's own
    // tags are to take precedence.
    if (item.isAudio)
        readAudioTags(path, raw);
    if (item.isAudio || item.isVideo)
        readMediaMetadata(item.url, raw);
    readFileFacts(path, keys, raw);
    // Only what was asked for (and what its text needs): the other values would go stale unseen.
    QSet<QString> kept = keys;
    // Asking for "dpi" also keeps "dpiHeight"; asking for gpsLatitude also keeps longitude,
    // altitude, both letters and the "gps" flag.
    for (const QString& key : keys) {
        for (const QString& companion : companionKeysOf(key))
            kept.insert(companion);
    }
    // erase returns the next entry, so the iterator is advanced only when an entry is kept.
    for (auto it = raw.begin(); it != raw.end();) {
        if (kept.contains(it.key()))
            ++it;
        else
            it = raw.erase(it);
    }
    return raw;
}

// Indexed attributes, and dates under whatever key, are formatted elsewhere; the rest are image
// properties handled one by one, with the value's plain text as the last resort.
QString metadataText(const QString& key, const QVariant& value)
{
    if (isIndexedAttributeKey(key) || value.typeId() == QMetaType::QDateTime)
        return formatIndexedAttributeValue(key, value);
    const double number = value.toDouble();
    // Whole numbers go through an integer so that they show neither fraction nor exponent: 400.0
    // gives "400". Others get the shortest digits that read back as the same double, so an fNumber
    // of 2.8 becomes "ƒ/2.8".
    const auto plain = [](double d) {
        if (const std::optional<qint64> whole = wholeNumberOf(d); whole && double(*whole) == d)
            return QString::number(*whole);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    };
    if (key == u"colorProfile") {
        const QString name = value.toString();
        return name.isEmpty() ? QCoreApplication::translate("MetadataReaders", "No color profile") : name;
    }
    // Rounded to the nearest whole number, 71.9 to 72; empty when the value is not finite.
    if (key == u"dpi" || key == u"dpiHeight")
        return wholeNumberOf(number) ? formatInteger(*wholeNumberOf(number)) : QString();
    if (key == u"fNumber")
        return QStringLiteral("\u0192/") + plain(number);
    if (key == u"isoSpeed" || key == u"focalLength35mm")
        return plain(number);
    if (key == u"exposureTime")
        return formatExposureTime(number);
    if (key == u"exposureProgram")
        return exposureProgramName(number);
    if (key == u"meteringMode")
        return meteringModeName(number);
    // The number alone, without a hemisphere: metadataTexts appends the letter, which is a
    // separate value.
    if (key == u"gpsLatitude" || key == u"gpsLongitude")
        return formatCoordinateDMS(number);
    if (key == u"gpsAltitude") {
        // Whole metres, cut toward zero; nothing for a damaged value.
        const std::optional<qint64> metres = wholeNumberOf(std::trunc(number));
        // 12.9 gives "12 m" and -3.7 gives "-3 m".
        return metres ? QString::number(*metres) + QStringLiteral(" m") : QString();
    }
    return value.toString();
}

QMap<QString, QString> metadataTexts(const QVariantMap& values)
{
    QMap<QString, QString> texts;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!isCompanionOnly(it.key()))
            texts.insert(it.key(), metadataText(it.key(), it.value()));
    }
    // The sides are compared as raw numbers, not as texts: 300 and 300 show one number, 300 and
    // 600 show both. A missing height counts as 0.
    if (values.contains(QStringLiteral("dpi"))) {
        const QVariant width = values.value(QStringLiteral("dpi"));
        const QVariant height = values.value(QStringLiteral("dpiHeight"), 0.0);
        const QString across = metadataText(QStringLiteral("dpi"), width);
        const QString down = metadataText(QStringLiteral("dpi"), height);
        texts.insert(QStringLiteral("dpi"),
            width.toDouble() == height.toDouble() ? across
                                                  : across + QStringLiteral("\u2009\u00D7\u2009") + down);
        // Each side also gets a text of its own in plain digits, with "0" for a number that is not
        // finite.
        texts.insert(QStringLiteral("dpiWidth"), QString::number(wholeNumberOf(width.toDouble()).value_or(0)));
        texts.insert(QStringLiteral("dpiHeight"), QString::number(wholeNumberOf(height.toDouble()).value_or(0)));
    }
    for (const char* name : {"gpsLatitude", "gpsLongitude"}) {
        const QString key = QLatin1String(name);
        // The test matters because texts[key] would otherwise create an entry holding only a
        // letter. A missing letter adds nothing.
        if (values.contains(key))
            texts[key] += values.value(key + QStringLiteral("Ref")).toString();
    }
    return texts;
}

// Works on copies of the item's two maps and writes them back only if something differs, so an
// unchanged read leaves them alone and returns false.
bool applyImageMetadata(FileItem& item, const QSet<QString>& keys, const QVariantMap& values)
{
    QVariantMap raw = item.rare().metadataRawValues;
    QMap<QString, QString> strings = item.metadataStrings();
    const QMap<QString, QString> texts = metadataTexts(values);
    bool changed = false;
    const auto store = [&](const QString& key) {
        const auto found = values.constFind(key);
        if (found == values.cend()) {
            // With |= the removal on the right is carried out even when `changed` is already true;
            // a short-circuiting || would skip it.
            changed |= raw.remove(key) > 0;
            changed |= strings.remove(key) > 0;
            return;
        }
        const QString text = texts.value(key);
        // The text is compared as well as the value, because the same number can read differently
        // after a change of locale.
        if (raw.value(key) != *found || strings.value(key) != text) {
            raw.insert(key, *found);
            strings.insert(key, text);
            changed = true;
        }
    };
    bool gpsAsked = false;
    for (const QString& key : keys) {
        // The size lives in fields of the item, not in the two maps, so this key must not reach
        // store, which would look for a text it doesn't have.
        if (key == u"pixelSize") {
            // A missing size leaves the one known.
            const QSize size = values.value(key).toSize();
            if (size.width() > 0 && size.height() > 0
                && (item.imPixelWidth != size.width() || item.imPixelHeight != size.height())) {
                item.imPixelWidth = size.width();
                item.imPixelHeight = size.height();
                changed = true;
            }
            continue;
        }
        gpsAsked |= key.startsWith(QLatin1String("gps"));
        store(key);
        // The two sides exist as texts derived from "dpi", so they are updated here with it, and
        // removed when the file no longer gives a resolution.
        if (key == u"dpi") {
            for (const QString& side : {QStringLiteral("dpiWidth"), QStringLiteral("dpiHeight")}) {
                if (texts.contains(side) && strings.value(side) != texts.value(side)) {
                    strings.insert(side, texts.value(side));
                    changed = true;
                } else if (!texts.contains(side)) {
                    changed |= strings.remove(side) > 0;
                }
            }
        }
    }
    if (gpsAsked && values.value(QStringLiteral("gps")).toBool()) {
        // The whole position at once, whichever of its keys was asked for.
        for (const QString& key :
            {QStringLiteral("gpsLatitude"), QStringLiteral("gpsLongitude"), QStringLiteral("gpsAltitude")})
            if (!keys.contains(key))
                store(key);
        // These fields are written without touching `changed`: the calls to store have already
        // compared the coordinates, and a new hemisphere letter shows up there as a new coordinate
        // text.
        FileItemRareValues& rare = item.editRare();
        // An absent number stays absent instead of becoming 0, which would be a real place on the
        // equator or the prime meridian.
        const auto number = [&values](const char* key) {
            const QVariant value = values.value(QLatin1String(key));
            return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        };
        rare.imGpsLatitude = number("gpsLatitude");
        rare.imGpsLongitude = number("gpsLongitude");
        rare.imGpsAltitude = number("gpsAltitude");
        rare.imGpsLatitudeRef = values.value(QStringLiteral("gpsLatitudeRef")).toString();
        rare.imGpsLongitudeRef = values.value(QStringLiteral("gpsLongitudeRef")).toString();
        if (!item.hasGps()) {
            item.setHasGps(true);
            changed = true;
        }
    }
    if (changed) {
        item.editRare().metadataRawValues = raw;
        item.setMetadataStrings(strings);
    }
    return changed;
}

} // namespace MetadataReaders
