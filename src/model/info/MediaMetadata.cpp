/*
 * Turns the tags and stream facts of films and sounds into labelled rows, a duration and a picture
 * size, and works out the shape of the video player. Tags come from two readers: libav's container
 * tags, mapped to common keys, and TagLib's own names. Both become lists of items that
 * metadataEntriesOf merges into entries with labels, and loadMediaMetadata formats these as rows.
 * loadItemMediaMetadata is the entry point that also takes a non-local item, through a temporary
 * copy. A reader that fails gives none, which is kept apart from an empty list.
 */
#include "model/info/MediaMetadata.h"

#include "model/devices/DeviceTemporaryCopies.h"
#include "platform/FileSystem.h"

#include "model/files/FileItem.h"
#include "model/files/MediaAndImageHeaders.h"
#include "model/info/MetadataFormatting.h"
#include "model/info/MetadataLibraries.h"
#include "model/info/MetadataReaders.h"
#include "model/utilities/Formatters.h"
#include "model/utilities/MyError.h"
#include "platform/Diagnostics.h"
#include "platform/LoadableModule.h"
#include "platform/SmallFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// Words capitalised: the first letter upper case, the rest lower case.
QString capitalisedWords(const QString& text, const QLocale* locale)
{
    // Empty parts are kept by the split, so runs of spaces survive the join. Without a locale the
    // case change does not depend on the user's language.
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (word.isEmpty())
            continue;
        word = locale ? locale->toUpper(word.left(1)) + locale->toLower(word.mid(1))
                      : word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

// libav's lower-case container tags that stand for the common keys.
const QList<std::pair<QString, QString>>& commonMediaTags()
{
    // commonMetadataItems looks tags up in this order, not the file's. Several tags may share a
    // key: a container with both "description" and "comment" yields two "description" items, in
    // that order.
    static const QList<std::pair<QString, QString>> tags {
        {QStringLiteral("title"), QStringLiteral("title")},
        {QStringLiteral("artist"), QStringLiteral("artist")},
        {QStringLiteral("album"), QStringLiteral("albumName")},
        {QStringLiteral("composer"), QStringLiteral("creator")},
        {QStringLiteral("creation_time"), QStringLiteral("creationDate")},
        {QStringLiteral("date"), QStringLiteral("creationDate")},
        {QStringLiteral("location"), QStringLiteral("location")},
        {QStringLiteral("com.apple.quicktime.location.iso6709"), QStringLiteral("location")},
        {QStringLiteral("copyright"), QStringLiteral("copyright")},
        {QStringLiteral("description"), QStringLiteral("description")},
        {QStringLiteral("comment"), QStringLiteral("description")},
        {QStringLiteral("genre"), QStringLiteral("type")},
        {QStringLiteral("publisher"), QStringLiteral("publisher")},
        {QStringLiteral("encoder"), QStringLiteral("software")},
        {QStringLiteral("com.apple.quicktime.make"), QStringLiteral("make")},
        {QStringLiteral("com.apple.quicktime.model"), QStringLiteral("model")},
        {QStringLiteral("artwork"), QStringLiteral("artwork")},
    };
    return tags;
}

} // namespace

const QHash<QString, QString>& formatKeyLabels()
{
    // Exact, case-sensitive keys whose labels could not be derived from the key alone or are to be
    // translated: "ALBUMARTIST" has no gap to split at. A key missing here gets its label built in
    // metadataEntriesOf.
    static const QHash<QString, QString> labels = [] {
        QHash<QString, QString> table;
        const std::pair<const char*, const char*> rows[] = {{"ALBUMARTIST", "Album Artist"},
            {"COMMENT", "Comment"}, {"COMPOSER", "Composer"}, {"DISCNUMBER", "Disc Number"},
            {"GENRE", "Genre"}, {"ORGANIZATION", "Organization"}, {"PERFORMER", "Performer"},
            {"TRACKNUMBER", "Track Number"}, {"info-album", "Album Name"}, {"info-comments", "Comment"},
            {"info-composer", "Composer"}, {"info-genre", "Genre"}, {"info-key signature", "Key Signature"},
            {"info-lyricist", "Lyricist"}, {"info-recorded date", "Recorded Date"}, {"info-tempo", "Tempo"},
            {"info-track number", "Track Number"}, {"info-year", "Year"}};
        for (const auto& [key, label] : rows)
            table.insert(QString::fromLatin1(key), QCoreApplication::translate("MediaMetadata", label));
        return table;
    }();
    return labels;
}

const QSet<QString>& skippedFormatKeys()
{
    static const QSet<QString> keys {
        QStringLiteral("VENDOR"), QStringLiteral("info-approximate duration in seconds")};
    return keys;
}

const QStringList& indexedAudioAttributeKeys()
{
    static const QStringList keys {QStringLiteral("kMDItemAlbum"), QStringLiteral("kMDItemAuthors"),
        QStringLiteral("kMDItemMusicalGenre"), QStringLiteral("kMDItemAudioTrackNumber"),
        QStringLiteral("kMDItemRecordingYear"), QStringLiteral("kMDItemComposer"),
        QStringLiteral("kMDItemPerformers")};
    return keys;
}

// Splits a camel-case key before each capital except a leading one: "albumName" becomes "album
// Name", then "Album Name".
QString commonKeyLabel(const QString& key)
{
    QString spaced;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (i > 0 && key[i].isUpper())
            spaced.append(QLatin1Char(' '));
        spaced.append(key[i]);
    }
    return capitalisedWords(spaced, nullptr);
}

QString mediaRowText(const QString& key, const QString& value)
{
    if (key == u"creationDate") {
        // Text that is not a full time stamp, such as "2019", leaves the loop at once and is shown
        // as it stands. So is one that fits the pattern but names no real date, such as month 13.
        for (const Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
            // Only the internet form: a full date, "T", a time and a zone.
            static const QRegularExpression internet(
                QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
            if (!internet.match(value).hasMatch())
                break;
            const QDateTime date = QDateTime::fromString(value, format);
            // Shown in UTC without fractions: "2023-05-01T12:30:00+02:00" becomes "2023-05-01
            // 10:30:00 +0000".
            if (date.isValid())
                return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    + QStringLiteral(" +0000");
        }
        return value;
    }
    if (key == u"location") {
        // Signed latitude and longitude, an optional altitude that is ignored, then a slash.
        // "+37.33-122.01+010.0/" captures "+37.33" and "-122.01".
        static const QRegularExpression point(
            QStringLiteral("([+-]\\d+\\.?\\d*)([+-]\\d+\\.?\\d*)(?:[+-]\\d+\\.?\\d*)?/"));
        const QRegularExpressionMatch match = point.match(value);
        bool latitudeOk = false;
        bool longitudeOk = false;
        const double latitude = match.hasMatch() ? match.captured(1).toDouble(&latitudeOk) : 0;
        const double longitude = match.hasMatch() ? match.captured(2).toDouble(&longitudeOk) : 0;
        // Both flags stay false without a match, so text of another form is returned unchanged.
        if (!latitudeOk || !longitudeOk)
            return value;
        // The letter carries the sign, so the number is formatted without it: -122.01 reads as
        // 122.01 degrees west. Zero counts as north or east.
        return formatCoordinateDMS(std::abs(latitude)) + (latitude < 0 ? u'S' : u'N') + QStringLiteral("  ")
            + formatCoordinateDMS(std::abs(longitude)) + (longitude < 0 ? u'W' : u'E');
    }
    return value;
}

bool hasIndexedAudioAttributes(const QUrl& url)
{
    // A temporary item marked as audio by hand, so the caller needs only a URL. Just the presence
    // of a value counts; the values are dropped.
    FileItem probe(url);
    probe.isAudio = true;
    const QStringList& keys = indexedAudioAttributeKeys();
    return !MetadataReaders::readImageMetadata(probe, QSet<QString>(keys.cbegin(), keys.cend())).isEmpty();
}

namespace {

// The file's own tags as TagLib names them; none when TagLib cannot read the file.
MediaMetadataFormat formatMetadataItems(const QString& path)
{
    MetadataLibraries* libraries = loadedModule<MetadataLibraries>();
    if (!libraries)
        return std::nullopt;
    const int fd = openRegularFile(path, true);
    if (fd < 0)
        return std::nullopt;
    const std::optional<AudioProperties> properties = libraries->audioProperties(fd);
    if (!properties)
        return std::nullopt;
    QList<MediaMetadataItem> items;
    for (const auto& [key, values] : *properties) {
        // The empty common key sends the item through the format labels in metadataEntriesOf. A
        // tag with two values makes two items, each cut to 4096 UTF-16 units.
        for (const QString& value : values)
            items.append({QString(), key, value.left(4096)});
    }
    return items;
}

// The container's tags that stand for a common key; none when libav cannot read the file.
MediaMetadataFormat commonMetadataItems(const std::optional<MediaProperties>& media)
{
    if (!media)
        return std::nullopt;
    QList<MediaMetadataItem> items;
    for (const auto& [tag, key] : commonMediaTags()) {
        const auto found = media->tags.constFind(tag);
        if (found != media->tags.cend())
            items.append({key, tag, found.value()});
    }
    return items;
}

// The picture a film's first video stream shows; none without one.
std::optional<QSizeF> shownPictureSize(const MediaProperties& media)
{
    if (media.videoCodec.isEmpty())
        return std::nullopt;
    // Quarter turns swap the sides, whichever way they go: -90 and 270 both leave 90, so 1920 by
    // 1080 is shown as 1080 by 1920. A half turn leaves 0 and keeps them.
    const bool turned = std::abs(media.rotation) % 180 == 90;
    const double width = std::abs(double(media.width));
    const double height = std::abs(double(media.height));
    return turned ? QSizeF(height, width) : QSizeF(width, height);
}

} // namespace

// Throws when the file cannot be read, and returns none when it can but has no video stream.
std::optional<QSizeF> videoPixelSize(const QUrl& url)
{
    const std::optional<MediaProperties> media = loadMediaProperties(url, 5.0);
    if (!media)
        throw MyError(QStringLiteral("The film “%1” cannot be read.").arg(url.fileName()));
    return shownPictureSize(*media);
}

double videoAspectRatio(const QUrl& url)
{
    constexpr double wide = 16.0 / 9.0;
    const std::optional<QSizeF> size = videoPixelSize(url);
    // Written as "not greater than zero" so that NaN fails too, and no division by zero follows.
    // An unreadable film still throws out of videoPixelSize.
    if (!size || !(size->width() > 0) || !(size->height() > 0))
        return wide;
    const double ratio = size->width() / size->height();
    return std::isfinite(ratio) && ratio > 0 ? ratio : wide;
}

double videoPlayerAspect(std::optional<double> ratio)
{
    if (!ratio || !std::isfinite(*ratio))
        return 2.0;
    // Keeps the player within usable shapes: an upright film of 0.5625 gets 0.75, and a strip of 6
    // gets 4.
    return std::max(std::min(*ratio, 4.0), 0.75);
}

double videoPlayerHeight(double aspect)
{
    // Expects a ratio from videoPlayerAspect, which is never zero. Its range of 0.75 to 4 gives
    // heights from 364 down to 68.25.
    return 273.0 / aspect;
}

QList<MetadataEntry> metadataEntriesOf(const std::optional<QList<MediaMetadataFormat>>& formats)
{
    QList<MetadataEntry> entries;
    if (!formats)
        return entries;
    const QLocale locale;
    for (const MediaMetadataFormat& format : *formats) {
        // A format that could not be read is passed over; the others stand.
        if (!format)
            continue;
        for (const MediaMetadataItem& item : *format) {
            if (!item.commonKey.isEmpty()) {
                // A common key wins over the format's own key, and the skip list does not apply to
                // it.
                entries.append({item.commonKey, commonKeyLabel(item.commonKey), item.value});
                continue;
            }
            if (item.key.typeId() != QMetaType::QString)
                continue;
            const QString key = item.key.toString();
            if (skippedFormatKeys().contains(key))
                continue;
            QString label = formatKeyLabels().value(key);
            if (label.isEmpty()) {
                // Takes off the five characters of "info-" for the label only:
                // "info-channel_layout" becomes "Channel Layout", while the entry keeps the full
                // key.
                QString words = key.startsWith(QLatin1String("info-")) ? key.mid(5) : key;
                label = capitalisedWords(words.replace(QLatin1Char('_'), QLatin1Char(' ')), &locale);
            }
            entries.append({key, label, item.value});
        }
    }
    return entries;
}

QList<MetadataEntry> loadFormatMetadataEntries(const QString& path)
{
    return metadataEntriesOf(QList<MediaMetadataFormat> {formatMetadataItems(path)});
}

QList<MetadataEntry> loadAllMetadataItems(const QString& path)
{
    const std::optional<MediaProperties> media = loadMediaProperties(localFileURL(path), 5.0);
    // Common items come first. A title known to both readers gives two entries, keys "title" and
    // "TITLE", both labelled "Title".
    return metadataEntriesOf(
        QList<MediaMetadataFormat> {commonMetadataItems(media), formatMetadataItems(path)});
}

MediaMetadataValues loadMediaMetadata(const QUrl& url)
{
    MediaMetadataValues result;
    const std::optional<MediaProperties> media = loadMediaProperties(url, 5.0);
    if (media) {
        QList<MetadataEntry> entries
            = metadataEntriesOf(QList<MediaMetadataFormat> {commonMetadataItems(media)});
        // The costlier read of all tags happens only when the container gave no common tag and no
        // indexed audio attribute exists; with such attributes the rows stay empty here.
        if (entries.isEmpty() && !hasIndexedAudioAttributes(url))
            entries = loadAllMetadataItems(localFilePath(url));
        for (const MetadataEntry& entry : entries) {
            // Pictures are never rows.
            if (entry.key == u"artwork")
                continue;
            // Container tags have not been cut before, so the limit is applied here too, after
            // trimming. A value of blanks alone makes no row.
            const QString value = entry.value.trimmed().left(4096);
            if (!value.isEmpty())
                result.rows.insert(entry.label, mediaRowText(entry.key, value));
        }
        // A time that is no number of seconds is no time.
        if (const std::optional<qint64> ms = wholeNumberOf(media->duration * 1000.0); ms && *ms >= 0)
            result.duration = std::chrono::milliseconds(*ms);
        // Stays none for a sound without video, unlike the zero size that marks an unreadable
        // file.
        result.size = shownPictureSize(*media);
    } else {
        // The film could not be read at all.
        result.size = QSizeF(0, 0);
    }
    return result;
}

std::optional<MediaMetadataValues> loadItemMediaMetadata(const QUrl& url)
{
    if (url.isLocalFile())
        return loadMediaMetadata(url);
    QString copy;
    try {
        copy = prepareTmpFileFromAFC(url);
    } catch (const std::exception& error) {
        writeDiagnostic(QStringLiteral("MetadataView AFC load: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    // The copy must outlive the whole read, so it is removed only once the values are held in
    // memory.
    MediaMetadataValues values = loadMediaMetadata(localFileURL(copy));
    removeTemporaryCopy(copy);
    return values;
}
