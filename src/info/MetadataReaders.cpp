/*
 * Fills an item's metadata from its file in two ways. The reader that takes a task and the media
 * reader do their file work on the global queue, then return to the main queue to write the item.
 * For the columns, readImageMetadata with a set of keys gathers values from pictures, media
 * containers and the file system into one map, applyImageMetadata stores them, and metadataText
 * turns each into the text shown. The insert helpers keep the first value found for a key, so the
 * order in which sources are read decides which one wins.
 */
#include "info/MetadataReaders.h"

#include "model/files/MediaAndImageHeaders.h"
#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/Formatters.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QLocale>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <mutex>
#include <string>

#include <unistd.h>

namespace MetadataReaders {

void readImageMetadata(const FileItemPtr& item, const TaskHandle& task)
{
    // The queued work holds only a weak pointer and a copy of the path: it does not keep the item
    // alive and does not touch it off the main thread.
    const std::weak_ptr<FileItem> weak = item;
    const QString path = item->path();
    DispatchQueue::global().async([weak, path, task] {
        // Checked before the file is opened, which saves the whole read, and again on the main
        // queue, since the task may be cancelled while the reading goes on.
        if (task.isCancelled())
            return;
        QImageReader reader(path);
        // The size is asked for without decoding the picture. A size the reader can't tell comes
        // back invalid, as -1 by -1, hence the tests for values above zero.
        const QSize size = reader.size();
        QMap<QString, QString> strings;
        QVariantMap raw;
        if (size.width() > 0 && size.height() > 0) {
            // The texts are formatted for the user's locale, while the raw map keeps the plain
            // integers.
            strings.insert(QStringLiteral("kMDItemPixelWidth"), QLocale().toString(size.width()));
            strings.insert(QStringLiteral("kMDItemPixelHeight"), QLocale().toString(size.height()));
            raw.insert(QStringLiteral("kMDItemPixelWidth"), size.width());
            raw.insert(QStringLiteral("kMDItemPixelHeight"), size.height());
        }
        const QStringList keys = reader.textKeys();
        for (const QString& key : keys) {
            // An embedded text can be of any length, and the item keeps it twice, as a text and as
            // a raw value, so it is cut to 4096 characters.
            const QString text = reader.text(key).left(4096);
            strings.insert(key, text);
            raw.insert(key, text);
        }
        DispatchQueue::main().async([weak, task, size, strings, raw] {
            const FileItemPtr item = weak.lock();
            if (!item || task.isCancelled())
                return;
            if (size.width() > 0 && size.height() > 0) {
                item->imPixelWidth = size.width();
                item->imPixelHeight = size.height();
            }
            // Added to what the item has: values of other readers stay.
            QVariantMap values = item->rare().metadataRawValues;
            // For a key in both maps the value just read replaces the older one. The merge starts
            // from the item's present values, fetched here and not before the read, so that
            // nothing stored in the meantime is lost.
            values.insert(raw);
            QMap<QString, QString> texts = item->metadataStrings();
            texts.insert(strings);
            item->editRare().metadataRawValues = values;
            item->setMetadataStrings(texts);
        });
    });
}

void readMediaProperties(const FileItemPtr& item)
{
    if (!(item->isAudio || item->isVideo) || item->isAwaitingDownload())
        return;
    const std::weak_ptr<FileItem> weak = item;
    const QUrl url = item->url;
    DispatchQueue::global().async([weak, url] {
        const std::optional<double> seconds = FileItem::loadDuration(url, 5.0);
        // The upper bound keeps the conversion below in range: 1e12 seconds are 1e15 milliseconds,
        // which a qint64 holds easily. An unknown, infinite or negative time leaves the item as it
        // was.
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 1e12)
            return;
        DispatchQueue::main().async([weak, seconds] {
            const FileItemPtr item = weak.lock();
            if (!item)
                return;
            // Rounded to the nearest millisecond: 3.0004 seconds become 3000 ms.
            item->duration = std::chrono::milliseconds(qint64(std::llround(*seconds * 1000.0)));
            QMap<QString, QString> strings = item->metadataStrings();
            // The text is made by metadataText, as for the column of the same key, so both read
            // alike: 75.4 seconds give "1:15".
            strings.insert(QStringLiteral("kMDItemDurationSeconds"),
                metadataText(QStringLiteral("kMDItemDurationSeconds"), *seconds));
            item->setMetadataStrings(strings);
        });
    });
}

// The attributes of the column tables, read from the files themselves.
namespace {

// Going through c_str() ends the text at its first NUL, which drops the padding after it; trimming
// then removes the blanks.
QString textOf(const std::string& value)
{
    // EXIF texts are often padded with NULs and blanks.
    QString text = QString::fromUtf8(value.c_str()).trimmed();
    return text.left(4096);
}

// The first text that isn't empty wins. An empty one is not stored, so a source tried later can
// still supply the value.
void insertText(QVariantMap& raw, const QString& key, const QString& text)
{
    if (!text.isEmpty() && !raw.contains(key))
        raw.insert(key, text);
}

// Trims the entries, drops blank and repeated ones and keeps their order: "Ann ", "" and "Ann"
// give just "Ann". A list already stored under the key is kept whole, not merged with this one.
void insertList(QVariantMap& raw, const QString& key, const QStringList& list)
{
    QStringList kept;
    for (const QString& entry : list) {
        if (!entry.trimmed().isEmpty() && !kept.contains(entry.trimmed()))
            kept.append(entry.trimmed());
    }
    if (!kept.isEmpty() && !raw.contains(key))
        raw.insert(key, kept);
}

// Zero is stored, as it is a real value for an altitude or a flash that did not fire; only NaN and
// infinities are left out.
void insertNumber(QVariantMap& raw, const QString& key, double value)
{
    if (std::isfinite(value) && !raw.contains(key))
        raw.insert(key, value);
}

// Lets a caller skip a read when none of the attributes it yields were asked for.
bool wantsAny(const QSet<QString>& keys, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (keys.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

// EXIF, IPTC and XMP of a picture.
void readPictureMetadata(const QString& path, QVariantMap& raw)
{
    // Threads arriving while the first is still setting up wait here, so none of them goes on to
    // parse too early.
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP toolkit must be set up before several threads parse at once.
        Exiv2::XmpParser::initialize();
    });
    // Through a descriptor checked to be a regular file: a FIFO would keep the reader waiting.
    const int fd = openRegularFile(path, true);
    if (fd < 0)
        return;
    // exiv2 throws on files it doesn't know or can't parse. The handler only logs, so values
    // inserted before the error stay in the map, and the descriptor is closed after it in either
    // case.
    try {
        // Opening through /proc/self/fd reads the very file that was checked, even if another has
        // taken its path since. The descriptor must therefore stay open while the image is in use;
        // the image is destroyed at the end of the try block, before the close. release() passes
        // on ownership whichever smart pointer the factory returns.
        const std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open("/proc/self/fd/" + std::to_string(fd)).release());
        // The three containers are empty until this call. The references taken next point into the
        // image and are valid only as long as it lives.
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const Exiv2::IptcData& iptc = image->iptcData();
        const Exiv2::XmpData& xmp = image->xmpData();
        // A tag without any component counts as missing, so the helpers below have just the null
        // pointer to check.
        const auto exifDatum = [&exif](const char* name) -> const Exiv2::Exifdatum* {
            const auto found = exif.findKey(Exiv2::ExifKey(name));
            return found != exif.end() && found->count() > 0 ? &*found : nullptr;
        };
        const auto exifText = [&](const char* name) {
            const Exiv2::Exifdatum* datum = exifDatum(name);
            return datum ? textOf(datum->toString()) : QString();
        };
        // The index picks one component of a tag with several, such as the minutes of a GPS
        // position. An index past the end gives no value instead of reading beyond the data.
        const auto exifNumber = [&](const char* name, long index = 0) -> std::optional<double> {
            const Exiv2::Exifdatum* datum = exifDatum(name);
            if (!datum || datum->count() <= index)
                return std::nullopt;
            const double value = datum->toFloat(index);
            return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
        };
        // exiv2's own words for coded values ("Aperture priority").
        const auto exifPrinted = [&](const char* name) {
            const Exiv2::Exifdatum* datum = exifDatum(name);
            return datum ? textOf(datum->print(&exif)) : QString();
        };
        // IPTC stores several keywords or bylines by repeating the dataset, so the whole list is
        // walked; findKey would give only the first.
        const auto iptcTexts = [&iptc](const char* name) {
            QStringList texts;
            const Exiv2::IptcKey key(name);
            for (const Exiv2::Iptcdatum& datum : iptc) {
                if (datum.key() == key.key())
                    texts.append(textOf(datum.toString()));
            }
            return texts;
        };
        const auto xmpTexts = [&xmp](const char* name) {
            QStringList texts;
            const auto found = xmp.findKey(Exiv2::XmpKey(name));
            if (found == xmp.end())
                return texts;
            // The entries of a language alternative are versions of one text in different
            // languages, so a single one is taken rather than a list of translations.
            if (found->typeId() == Exiv2::langAlt) {
                texts.append(textOf(found->toString(0)));
                return texts;
            }
            for (long i = 0; i < found->count(); ++i)
                texts.append(textOf(found->toString(i)));
            return texts;
        };
        const auto first
            = [](const QStringList& texts) { return texts.isEmpty() ? QString() : texts.first(); };

        insertText(raw, QStringLiteral("kMDItemTitle"), first(xmpTexts("Xmp.dc.title")));
        insertList(raw, QStringLiteral("kMDItemAuthors"), QStringList {exifText("Exif.Image.Artist")});
        insertList(raw, QStringLiteral("kMDItemAuthors"), iptcTexts("Iptc.Application2.Byline"));
        insertList(raw, QStringLiteral("kMDItemAuthors"), xmpTexts("Xmp.dc.creator"));
        insertText(raw, QStringLiteral("kMDItemCopyright"), exifText("Exif.Image.Copyright"));
        insertText(raw, QStringLiteral("kMDItemCopyright"), first(iptcTexts("Iptc.Application2.Copyright")));
        insertText(raw, QStringLiteral("kMDItemCopyright"), first(xmpTexts("Xmp.dc.rights")));
        insertText(raw, QStringLiteral("kMDItemDescription"), exifText("Exif.Image.ImageDescription"));
        insertText(raw, QStringLiteral("kMDItemDescription"), first(iptcTexts("Iptc.Application2.Caption")));
        insertText(raw, QStringLiteral("kMDItemDescription"), first(xmpTexts("Xmp.dc.description")));
        insertList(raw, QStringLiteral("kMDItemKeywords"), iptcTexts("Iptc.Application2.Keywords"));
        insertList(raw, QStringLiteral("kMDItemKeywords"), xmpTexts("Xmp.dc.subject"));
        insertText(raw, QStringLiteral("kMDItemCreator"), exifText("Exif.Image.Software"));
        // The moment the picture was taken comes first; the general EXIF date is used only if that
        // one is missing or can't be parsed. A text such as "2021:07:04 18:30:00" becomes a date
        // in this system's own time zone.
        for (const char* name : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTime"}) {
            // EXIF dates are the camera's local time, without a zone.
            const QDateTime taken
                = QDateTime::fromString(exifText(name), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
            if (taken.isValid() && !raw.contains(QStringLiteral("kMDItemContentCreationDate")))
                raw.insert(QStringLiteral("kMDItemContentCreationDate"), taken);
        }

        if (const std::optional<double> x = exifNumber("Exif.Image.XResolution")) {
            // Resolution unit 3 is centimetres.
            const double perInch = exifNumber("Exif.Image.ResolutionUnit").value_or(2) == 3 ? 2.54 : 1.0;
            // 118 dots per centimetre become 118 * 2.54 = 299.72 dpi. A missing unit counts as 2,
            // inches, and leaves the number as it is.
            insertNumber(raw, QStringLiteral("kMDItemResolutionWidthDPI"), *x * perInch);
            if (const std::optional<double> y = exifNumber("Exif.Image.YResolution"))
                insertNumber(raw, QStringLiteral("kMDItemResolutionHeightDPI"), *y * perInch);
        }
        // Only the codes 1 and 65535 have a text here; with another code the attribute stays
        // unset.
        if (const std::optional<double> space = exifNumber("Exif.Photo.ColorSpace")) {
            if (*space == 1)
                insertText(raw, QStringLiteral("kMDItemColorSpace"), QStringLiteral("sRGB"));
            else if (*space == 65535)
                insertText(raw, QStringLiteral("kMDItemColorSpace"),
                    QCoreApplication::translate("MetadataReaders", "Uncalibrated"));
        }

        insertText(raw, QStringLiteral("kMDItemAcquisitionMake"), exifText("Exif.Image.Make"));
        insertText(raw, QStringLiteral("kMDItemAcquisitionModel"), exifText("Exif.Image.Model"));
        // Pairs of attribute and EXIF tag whose number is stored unconverted. Units and rounding
        // are left to metadataText: an aperture of 28/10 is kept as 2.8 and shown as "f/2.8".
        const std::pair<const char*, const char*> numbers[] = {
            {"kMDItemExposureTimeSeconds", "Exif.Photo.ExposureTime"},
            {"kMDItemFNumber", "Exif.Photo.FNumber"},
            {"kMDItemISOSpeed", "Exif.Photo.ISOSpeedRatings"},
            {"kMDItemFocalLength", "Exif.Photo.FocalLength"},
            {"kMDItemFocalLength35mm", "Exif.Photo.FocalLengthIn35mmFilm"},
            {"kMDItemWhiteBalance", "Exif.Photo.WhiteBalance"},
        };
        for (const auto& [attribute, name] : numbers) {
            if (const std::optional<double> value = exifNumber(name))
                insertNumber(raw, QLatin1String(attribute), *value);
        }
        // The flash fired when bit 0 is set.
        if (const std::optional<double> flash = exifNumber("Exif.Photo.Flash"))
            insertNumber(raw, QStringLiteral("kMDItemFlashOnOff"), double(qint64(*flash) & 1));
        // These codes are stored as exiv2's texts, not as numbers, so metadataText passes them
        // through as they are.
        insertText(raw, QStringLiteral("kMDItemExposureProgram"), exifPrinted("Exif.Photo.ExposureProgram"));
        insertText(raw, QStringLiteral("kMDItemMeteringMode"), exifPrinted("Exif.Photo.MeteringMode"));
        insertText(raw, QStringLiteral("kMDItemEXIFVersion"), exifPrinted("Exif.Photo.ExifVersion"));

        // Degrees, minutes and seconds; south and west are negative.
        const auto coordinate = [&](const char* name, const char* reference, const char* negative) {
            // A position needs at least its degrees; missing minutes or seconds count as zero.
            const std::optional<double> degrees = exifNumber(name, 0);
            if (!degrees)
                return std::optional<double>();
            // 52 degrees, 30 minutes and 36 seconds give 52 + 0.5 + 0.01 = 52.51.
            const double value = *degrees + exifNumber(name, 1).value_or(0) / 60.0
                + exifNumber(name, 2).value_or(0) / 3600.0;
            // The sign changes only if the reference starts with the given letter, so 52.51 with
            // "S" becomes -52.51. Without a reference the value stays positive.
            return std::optional<double>(
                exifText(reference).startsWith(QLatin1String(negative)) ? -value : value);
        };
        if (const std::optional<double> latitude
            = coordinate("Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", "S"))
            insertNumber(raw, QStringLiteral("kMDItemLatitude"), *latitude);
        if (const std::optional<double> longitude
            = coordinate("Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", "W"))
            insertNumber(raw, QStringLiteral("kMDItemLongitude"), *longitude);
        if (const std::optional<double> altitude = exifNumber("Exif.GPSInfo.GPSAltitude")) {
            // Reference 1: below sea level.
            const bool below = exifNumber("Exif.GPSInfo.GPSAltitudeRef").value_or(0) == 1;
            insertNumber(raw, QStringLiteral("kMDItemAltitude"), below ? -*altitude : *altitude);
        }
    } catch (const std::exception& error) {
        writeDiagnostic(QStringLiteral("readImageMetadata: ") + QString::fromUtf8(error.what()));
    }
    ::close(fd);
}

// The container's properties and tags of audio and video.
void readMediaMetadata(const QUrl& url, QVariantMap& raw)
{
    const std::optional<MediaProperties> media = loadMediaProperties(url, 5.0);
    if (!media)
        return;
    // Gives the first of the named tags that isn't blank, so the names are listed by preference:
    // "album_artist" counts only when "artist" and "author" are empty.
    const auto tag = [&media](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const QString value = media->tags.value(QLatin1String(name)).trimmed();
            if (!value.isEmpty())
                return value;
        }
        return QString();
    };
    // The leading digits of "2019-05-01" or "3/12".
    const auto leadingNumber = [](const QString& text) -> std::optional<double> {
        // Stopping after nine digits keeps a long run of them from making a huge number. A text
        // that doesn't start with a digit gives no value.
        qsizetype digits = 0;
        while (digits < text.size() && digits < 9 && text[digits].isDigit())
            ++digits;
        return digits ? std::optional<double>(text.left(digits).toDouble()) : std::nullopt;
    };
    insertText(raw, QStringLiteral("kMDItemTitle"), tag({"title"}));
    insertList(
        raw, QStringLiteral("kMDItemAuthors"), QStringList {tag({"artist", "author", "album_artist"})});
    insertText(raw, QStringLiteral("kMDItemCopyright"), tag({"copyright"}));
    insertText(raw, QStringLiteral("kMDItemDescription"), tag({"description", "comment"}));
    insertText(raw, QStringLiteral("kMDItemCreator"), tag({"encoder", "encoded_by"}));
    // A missing or unreadable tag gives an invalid date and leaves the key free, so that
    // readFileFacts can fill in the file's own creation time.
    const QDateTime created = QDateTime::fromString(tag({"creation_time"}), Qt::ISODateWithMs);
    if (created.isValid() && !raw.contains(QStringLiteral("kMDItemContentCreationDate")))
        raw.insert(QStringLiteral("kMDItemContentCreationDate"), created);
    insertText(raw, QStringLiteral("kMDItemAlbum"), tag({"album"}));
    insertText(raw, QStringLiteral("kMDItemComposer"), tag({"composer"}));
    insertText(raw, QStringLiteral("kMDItemMusicalGenre"), tag({"genre"}));
    // A date such as "0000" yields year 0 and is left out.
    if (const std::optional<double> year = leadingNumber(tag({"date", "year"})); year && *year > 0)
        insertNumber(raw, QStringLiteral("kMDItemRecordingYear"), *year);
    if (const std::optional<double> track = leadingNumber(tag({"track"})))
        insertNumber(raw, QStringLiteral("kMDItemAudioTrackNumber"), *track);
    // Zero and negative values are not stored, so a width of 0 leaves the cell empty instead of
    // showing "0".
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
    // An empty codec name is dropped by insertList, so a file with one codec gets a list of one.
    insertList(raw, QStringLiteral("kMDItemCodecs"), QStringList {media->videoCodec, media->audioCodec});
}

// What the file system keeps of every item.
void readFileFacts(const QString& path, const QSet<QString>& keys, QVariantMap& raw)
{
    if (wantsAny(keys, {"kMDItemAttributeChangeDate", "kMDItemContentCreationDate"})) {
        try {
            const FileAttributes attributes = statAttributes(path);
            raw.insert(QStringLiteral("kMDItemAttributeChangeDate"), toDateTime(attributes.changed));
            // The file's creation time only fills a gap: a date found in the picture or the
            // container stays. This is why the function runs after the other readers.
            if (attributes.created && !raw.contains(QStringLiteral("kMDItemContentCreationDate")))
                raw.insert(QStringLiteral("kMDItemContentCreationDate"), toDateTime(*attributes.created));
        } catch (const SystemError&) {
            // An item gone since the listing has no values to show.
        }
    }
    if (keys.contains(QStringLiteral("kMDItemWhereFroms"))) {
        // Browsers record the download's address and the page it came from (freedesktop names).
        QStringList origins;
        for (const char* name : {"xdg.origin.url", "xdg.referrer.url"}) {
            // The try block is inside the loop, so a failure on one attribute doesn't lose the
            // other.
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

// Rounds before splitting, so that 59.7 seconds show as "1:00" and not "0:60". Minutes get two
// digits only after hours: 75 seconds give "1:15", 3725 give hour 1, minute 62 % 60 = 2 and second
// 5, so "1:02:05".
QString durationText(double seconds)
{
    const qint64 whole = qint64(std::llround(seconds));
    const qint64 hours = whole / 3600;
    const QString minutesAndSeconds
        = QStringLiteral("%1:%2")
              .arg(hours ? (whole / 60) % 60 : whole / 60, hours ? 2 : 1, 10, QLatin1Char('0'))
              .arg(whole % 60, 2, 10, QLatin1Char('0'));
    return hours ? QString::number(hours) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}

QString decimalText(double value, int decimals)
{
    QString text = QLocale().toString(value, 'f', decimals);
    // "2.80" reads as "2.8", "35.0" as "35".
    const QChar point = QLocale().decimalPoint().front();
    // Zeros are cut only after a decimal point; without this test a whole "100" would shrink to
    // "1".
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

} // namespace

QVariantMap readImageMetadata(const FileItem& item, const QSet<QString>& keys)
{
    QVariantMap raw;
    // Only items with a file URL are read; for others, or with no keys, the result is empty.
    if (keys.isEmpty() || item.url.scheme() != u"file")
        return raw;
    const QString path = item.path();
    if (item.isImage && !item.isDirectory) {
        readPictureMetadata(path, raw);
        // readPictureMetadata gives no pixel sizes, so the header is read for them, and only if
        // one of the three keys was asked for.
        if (wantsAny(keys, {"kMDItemPixelWidth", "kMDItemPixelHeight", "kMDItemPixelCount"})) {
            if (const std::optional<QVariantMap> header = readImagePropertiesIncrementally(item.url)) {
                const double width = header->value(imagePropertyPixelWidth).toDouble();
                const double height = header->value(imagePropertyPixelHeight).toDouble();
                if (width > 0 && height > 0) {
                    insertNumber(raw, QStringLiteral("kMDItemPixelWidth"), width);
                    insertNumber(raw, QStringLiteral("kMDItemPixelHeight"), height);
                    // Width times height: 4000 by 3000 pixels give 12000000.
                    insertNumber(raw, QStringLiteral("kMDItemPixelCount"), width * height);
                }
            }
        }
    }
    // Media whose content still has to be downloaded is left out here, but its file times and
    // origins are read below all the same.
    if ((item.isAudio || item.isVideo) && !item.isDirectory && !item.isAwaitingDownload())
        readMediaMetadata(item.url, raw);
    readFileFacts(path, keys, raw);
    // Only what was asked for: the other values would go stale unseen.
    for (auto it = raw.begin(); it != raw.end();) {
        // erase returns the entry after the removed one, so the iterator is advanced only when the
        // entry is kept.
        if (keys.contains(it.key()))
            ++it;
        else
            it = raw.erase(it);
    }
    return raw;
}

// The value's type is looked at first; the key chooses a unit only for doubles.
QString metadataText(const QString& key, const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return Preferences::shared().dateFormatter()->string(value.toDateTime());
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    // Texts, and numbers stored as integers, are shown without a unit.
    if (value.typeId() != QMetaType::Double)
        return value.toString();
    const double number = value.toDouble();
    const QLocale locale;
    const auto is = [&key](const char* name) { return key == QLatin1String(name); };
    if (is("kMDItemDurationSeconds"))
        return durationText(number);
    // Stored in bits per second and shown in thousands: 128000 gives 128.
    if (is("kMDItemAudioBitRate") || is("kMDItemVideoBitRate") || is("kMDItemTotalBitRate"))
        return QCoreApplication::translate("MetadataReaders", "%1 kbit/s")
            .arg(formatInteger(std::llround(number / 1000)));
    if (is("kMDItemAudioSampleRate"))
        return QCoreApplication::translate("MetadataReaders", "%1 Hz")
            .arg(formatInteger(std::llround(number)));
    if (is("kMDItemExposureTimeSeconds")) {
        // Times below a second are shown as a fraction: 0.004 gives 1 / 0.004 = 250, so "1/250 s".
        // Zero is kept out of the division and falls to the line for whole seconds, as does 2.5,
        // shown with one decimal.
        if (number > 0 && number < 1)
            return QCoreApplication::translate("MetadataReaders", "1/%1 s")
                .arg(formatInteger(std::llround(1 / number)));
        return QCoreApplication::translate("MetadataReaders", "%1 s").arg(decimalText(number, 1));
    }
    if (is("kMDItemFNumber"))
        return QStringLiteral("f/") + decimalText(number, 1);
    if (is("kMDItemFocalLength") || is("kMDItemFocalLength35mm"))
        return QCoreApplication::translate("MetadataReaders", "%1 mm").arg(decimalText(number, 1));
    if (is("kMDItemFlashOnOff"))
        return number != 0 ? QCoreApplication::translate("MetadataReaders", "Yes")
                           : QCoreApplication::translate("MetadataReaders", "No");
    // EXIF uses 0 for automatic white balance; other values count as manual.
    if (is("kMDItemWhiteBalance"))
        return number == 0 ? QCoreApplication::translate("MetadataReaders", "Auto")
                           : QCoreApplication::translate("MetadataReaders", "Manual");
    if (is("kMDItemLatitude") || is("kMDItemLongitude"))
        return formatCoordinateDMS(number);
    if (is("kMDItemAltitude"))
        return QCoreApplication::translate("MetadataReaders", "%1 m").arg(decimalText(number, 1));
    if (is("kMDItemResolutionWidthDPI") || is("kMDItemResolutionHeightDPI"))
        return QCoreApplication::translate("MetadataReaders", "%1 dpi").arg(decimalText(number, 1));
    // A year is written without digit grouping, as "2019".
    if (is("kMDItemRecordingYear"))
        return QString::number(qint64(number));
    // Below 9e15 a double holds every whole number exactly, and the cast fits a qint64. Larger
    // values and fractions go to decimalText: 0.3333 gives "0.333".
    if (number == std::trunc(number) && std::abs(number) < 9e15)
        return formatInteger(qint64(number));
    return decimalText(number, 3);
}

bool applyImageMetadata(FileItem& item, const QSet<QString>& keys, const QVariantMap& values)
{
    // Works on copies and writes them back once at the end. Attributes outside `keys` are carried
    // over untouched.
    QVariantMap raw = item.rare().metadataRawValues;
    QMap<QString, QString> strings = item.metadataStrings();
    bool changed = false;
    for (const QString& key : keys) {
        const auto found = values.constFind(key);
        // No value was found for a key that was asked for, so the old one is removed. remove()
        // returns how many entries went, so a key that had none doesn't count as a change.
        if (found == values.cend()) {
            changed |= raw.remove(key) > 0;
            changed |= strings.remove(key) > 0;
            continue;
        }
        const QString text = metadataText(key, *found);
        // The text is compared as well, because it can differ for an equal raw value, for instance
        // after the date format was changed in the settings.
        if (raw.value(key) != *found || strings.value(key) != text) {
            raw.insert(key, *found);
            strings.insert(key, text);
            changed = true;
        }
    }
    // When nothing differs the item is not written at all, and the caller learns that from the
    // result.
    if (changed) {
        item.editRare().metadataRawValues = raw;
        item.setMetadataStrings(strings);
    }
    return changed;
}

} // namespace MetadataReaders
