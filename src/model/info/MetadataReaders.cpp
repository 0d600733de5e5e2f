#include "model/info/MetadataReaders.h"

#include "model/info/MetadataAttributes.h"
#include "model/info/MetadataFormatting.h"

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
#include <QRegularExpression>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <cmath>
#include <mutex>
#include <string>

#include <unistd.h>

namespace MetadataReaders {

void readImageMetadata(const FileItemPtr& item, const TaskHandle& task)
{
    const std::weak_ptr<FileItem> weak = item;
    const FileItemPtr probe = std::make_shared<FileItem>(item->url);
    probe->isImage = item->isImage;
    probe->isDirectory = item->isDirectory;
    probe->cloudState = item->cloudState;
    DispatchQueue::global().async([weak, probe, task] {
        if (task.isCancelled())
            return;
        const QVariantMap values = readImageMetadata(*probe, imagePropertyKeys());
        // Assigned on the interface thread, where the views read them, unless superseded.
        DispatchQueue::main().async([weak, task, values] {
            const FileItemPtr item = weak.lock();
            if (!item || task.isCancelled())
                return;
            applyImageMetadata(*item, imagePropertyKeys(), values);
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
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 1e12)
            return;
        DispatchQueue::main().async([weak, seconds] {
            const FileItemPtr item = weak.lock();
            if (!item)
                return;
            item->duration = std::chrono::milliseconds(qint64(std::llround(*seconds * 1000.0)));
            QMap<QString, QString> strings = item->metadataStrings();
            strings.insert(QStringLiteral("kMDItemDurationSeconds"),
                metadataText(QStringLiteral("kMDItemDurationSeconds"), *seconds));
            item->setMetadataStrings(strings);
        });
    });
}

// The attributes of the column tables, read from the files themselves.
namespace {

QString textOf(const std::string& value)
{
    // EXIF texts are often padded with NULs and blanks.
    QString text = QString::fromUtf8(value.c_str()).trimmed();
    return text.left(4096);
}

void insertText(QVariantMap& raw, const QString& key, const QString& text)
{
    if (!text.isEmpty() && !raw.contains(key))
        raw.insert(key, text);
}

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

void insertNumber(QVariantMap& raw, const QString& key, double value)
{
    if (std::isfinite(value) && !raw.contains(key))
        raw.insert(key, value);
}

bool wantsAny(const QSet<QString>& keys, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (keys.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

// An ICC profile's description, through Little CMS; empty when it has none or cannot be parsed.
QString profileName(const Exiv2::byte* data, size_t size)
{
    if (!data || size < 128 || size > 64 * 1024 * 1024)
        return QString();
    const cmsHPROFILE profile = cmsOpenProfileFromMem(data, cmsUInt32Number(size));
    if (!profile)
        return QString();
    wchar_t buffer[256] = {};
    const cmsUInt32Number length
        = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer / sizeof *buffer);
    cmsCloseProfile(profile);
    return length ? QString::fromWCharArray(buffer).trimmed().left(256) : QString();
}

QString colorModelOfProfile(const Exiv2::byte* data, size_t size)
{
    if (!data || size < 128 || size > 64 * 1024 * 1024)
        return QString();
    const cmsHPROFILE profile = cmsOpenProfileFromMem(data, cmsUInt32Number(size));
    if (!profile)
        return QString();
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    cmsCloseProfile(profile);
    switch (space) {
    case cmsSigGrayData:
        return QStringLiteral("Gray");
    case cmsSigCmykData:
        return QStringLiteral("CMYK");
    case cmsSigLabData:
        return QStringLiteral("Lab");
    case cmsSigRgbData:
        return QStringLiteral("RGB");
    default:
        return QString();
    }
}

// An EXIF moment ("2024:05:17 14:30:05", blanks or zeros where the camera knew nothing) with its
// offset from UTC ("+02:00"), local time without one.
std::optional<QDateTime> exifMoment(const QString& text, const QString& offset)
{
    QDateTime moment = QDateTime::fromString(text.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!moment.isValid())
        return std::nullopt;
    static const QRegularExpression offsetForm(QStringLiteral("^([+-])(\\d\\d):(\\d\\d)$"));
    if (const QRegularExpressionMatch match = offsetForm.match(offset); match.hasMatch()) {
        const int seconds = (match.captured(2).toInt() * 60 + match.captured(3).toInt()) * 60;
        moment.setOffsetFromUtc(match.captured(1) == u"-" ? -seconds : seconds);
    }
    return moment;
}

// EXIF, IPTC, XMP and the colour profile of a picture.
void readPictureMetadata(const QString& path, const QSet<QString>& keys, QVariantMap& raw)
{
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
    try {
        const std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open("/proc/self/fd/" + std::to_string(fd)).release());
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const Exiv2::IptcData& iptc = image->iptcData();
        const Exiv2::XmpData& xmp = image->xmpData();
        const auto exifDatum = [&exif](const char* name) -> const Exiv2::Exifdatum* {
            const auto found = exif.findKey(Exiv2::ExifKey(name));
            return found != exif.end() && found->count() > 0 ? &*found : nullptr;
        };
        const auto exifText = [&](const char* name) {
            const Exiv2::Exifdatum* datum = exifDatum(name);
            return datum ? textOf(datum->toString()) : QString();
        };
        const auto exifNumber = [&](const char* name, long index = 0) -> std::optional<double> {
            const Exiv2::Exifdatum* datum = exifDatum(name);
            if (!datum || datum->count() <= index)
                return std::nullopt;
            // Rationals exactly: 1/125 s must stay 1/125.
            const Exiv2::TypeId type = datum->typeId();
            double value = 0;
            if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
                const Exiv2::Rational rational = datum->toRational(index);
                if (rational.second == 0)
                    return std::nullopt;
                value = double(rational.first) / double(rational.second);
            } else {
                value = datum->toFloat(index);
            }
            return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
        };
        const auto exifPrinted = [&](const char* name) {
            const Exiv2::Exifdatum* datum = exifDatum(name);
            return datum ? textOf(datum->print(&exif)) : QString();
        };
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
        insertText(raw, QStringLiteral("kMDItemCity"), first(iptcTexts("Iptc.Application2.City")));
        insertText(raw, QStringLiteral("kMDItemCountry"), first(iptcTexts("Iptc.Application2.CountryName")));
        insertText(raw, QStringLiteral("kMDItemHeadline"), first(iptcTexts("Iptc.Application2.Headline")));

        // The image attributes.
        const std::pair<const char*, const char*> numbers[] = {
            {"kMDItemAperture", "Exif.Photo.ApertureValue"},
            {"kMDItemMaxAperture", "Exif.Photo.MaxApertureValue"},
            {"kMDItemBitsPerSample", "Exif.Image.BitsPerSample"},
            {"kMDItemExposureMode", "Exif.Photo.ExposureMode"},
            {"kMDItemFocalLength", "Exif.Photo.FocalLength"},
            {"kMDItemOrientation", "Exif.Image.Orientation"},
            {"kMDItemWhiteBalance", "Exif.Photo.WhiteBalance"},
        };
        for (const auto& [attribute, name] : numbers) {
            if (const std::optional<double> value = exifNumber(name))
                insertNumber(raw, QLatin1String(attribute), *value);
        }
        // Bit 0: the flash fired; bit 6: red-eye reduction.
        if (const std::optional<double> flash = exifNumber("Exif.Photo.Flash")) {
            const qint64 bits = wholeNumberOf(*flash).value_or(0);
            insertNumber(raw, QStringLiteral("kMDItemFlashOnOff"), double(bits & 1));
            insertNumber(raw, QStringLiteral("kMDItemRedEyeOnOff"), double((bits >> 6) & 1));
        }
        insertText(raw, QStringLiteral("kMDItemEXIFVersion"), exifPrinted("Exif.Photo.ExifVersion"));

        // The image properties.
        insertText(raw, QStringLiteral("deviceMake"), exifText("Exif.Image.Make"));
        insertText(raw, QStringLiteral("deviceModel"), exifText("Exif.Image.Model"));
        insertText(raw, QStringLiteral("lensModel"), exifText("Exif.Photo.LensModel"));
        insertText(raw, QStringLiteral("lensModel"), first(xmpTexts("Xmp.exifEX.LensModel")));
        insertText(raw, QStringLiteral("lensModel"), first(xmpTexts("Xmp.aux.Lens")));
        // When the picture was taken, in the zone the camera noted when it noted one.
        const std::pair<const char*, const char*> moments[] = {
            {"Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal"},
            {"Exif.Photo.DateTimeDigitized", "Exif.Photo.OffsetTimeDigitized"},
        };
        for (const auto& [name, offset] : moments) {
            if (const std::optional<QDateTime> taken = exifMoment(exifText(name), exifText(offset))) {
                if (!raw.contains(QStringLiteral("dateTaken")))
                    raw.insert(QStringLiteral("dateTaken"), *taken);
            }
        }
        if (!raw.contains(QStringLiteral("dateTaken"))) {
            const QDateTime taken
                = QDateTime::fromString(first(xmpTexts("Xmp.exif.DateTimeOriginal")), Qt::ISODate);
            if (taken.isValid())
                raw.insert(QStringLiteral("dateTaken"), taken);
        }
        const std::pair<const char*, const char*> properties[] = {
            {"fNumber", "Exif.Photo.FNumber"},
            {"isoSpeed", "Exif.Photo.ISOSpeedRatings"},
            {"exposureTime", "Exif.Photo.ExposureTime"},
            {"exposureProgram", "Exif.Photo.ExposureProgram"},
            {"focalLength35mm", "Exif.Photo.FocalLengthIn35mmFilm"},
            {"meteringMode", "Exif.Photo.MeteringMode"},
        };
        for (const auto& [key, name] : properties) {
            if (const std::optional<double> value = exifNumber(name))
                insertNumber(raw, QLatin1String(key), *value);
        }
        if (const std::optional<double> x = exifNumber("Exif.Image.XResolution")) {
            // Resolution unit 3 is centimetres. Whole dots, as a C int would hold them.
            const double perInch = exifNumber("Exif.Image.ResolutionUnit").value_or(2) == 3 ? 2.54 : 1.0;
            const auto dots = [perInch](double value) {
                const double d = std::trunc(value * perInch);
                return d > 0 && d < 2147483648.0 ? d : 0.0;
            };
            // Unit 1 says the numbers are only the pixels' aspect ratio; one dot per inch is no
            // resolution either, but what writers put when they know none.
            const bool absolute = exifNumber("Exif.Image.ResolutionUnit").value_or(2) != 1;
            if (absolute && dots(*x) > 1) {
                insertNumber(raw, QStringLiteral("dpi"), dots(*x));
                insertNumber(raw, QStringLiteral("dpiHeight"), dots(exifNumber("Exif.Image.YResolution").value_or(0)));
            }
        }
        if (wantsAny(keys, {"colorProfile", "colorModel"})) {
            QString name;
            QString model;
            if (image->iccProfileDefined()) {
                const Exiv2::DataBuf* profile = image->iccProfile();
                name = profileName(profile->pData_, size_t(profile->size_));
                model = colorModelOfProfile(profile->pData_, size_t(profile->size_));
            }
            raw.insert(QStringLiteral("colorProfile"), name);
            if (model.isEmpty()) {
                // Photometric interpretation 1 and 0 are grey; a camera's JPEG is in colour.
                const std::optional<double> photometric = exifNumber("Exif.Image.PhotometricInterpretation");
                model = photometric && *photometric <= 1 ? QStringLiteral("Gray")
                    : photometric && *photometric == 5 ? QStringLiteral("CMYK")
                                                       : QString();
            }
            if (model.isEmpty() && image->mimeType() == "image/jpeg")
                model = QStringLiteral("RGB");
            insertText(raw, QStringLiteral("colorModel"), model);
        }

        // Unsigned degrees, minutes and seconds with their hemisphere letters, as the file has them.
        bool hasGpsInfo = false;
        for (const Exiv2::Exifdatum& datum : exif) {
            if (datum.groupName() == "GPSInfo") {
                hasGpsInfo = true;
                break;
            }
        }
        if (hasGpsInfo) {
            raw.insert(QStringLiteral("gps"), true);
            const auto degrees = [&](const char* name) -> std::optional<double> {
                const std::optional<double> whole = exifNumber(name, 0);
                if (!whole)
                    return std::nullopt;
                const double value
                    = *whole + exifNumber(name, 1).value_or(0) / 60.0 + exifNumber(name, 2).value_or(0) / 3600.0;
                return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
            };
            if (const std::optional<double> latitude = degrees("Exif.GPSInfo.GPSLatitude"))
                insertNumber(raw, QStringLiteral("gpsLatitude"), *latitude);
            if (const std::optional<double> longitude = degrees("Exif.GPSInfo.GPSLongitude"))
                insertNumber(raw, QStringLiteral("gpsLongitude"), *longitude);
            insertText(raw, QStringLiteral("gpsLatitudeRef"), exifText("Exif.GPSInfo.GPSLatitudeRef").left(1));
            insertText(raw, QStringLiteral("gpsLongitudeRef"), exifText("Exif.GPSInfo.GPSLongitudeRef").left(1));
            if (const std::optional<double> altitude = exifNumber("Exif.GPSInfo.GPSAltitude"))
                insertNumber(raw, QStringLiteral("gpsAltitude"), *altitude);
        }
    } catch (const std::exception& error) {
        writeDiagnostic(QStringLiteral("readImageMetadata: ") + QString::fromUtf8(error.what()));
    }
    ::close(fd);
}

// The leading digits of "2019-05-01" or "3/12".
std::optional<double> leadingNumber(const QString& text)
{
    qsizetype digits = 0;
    while (digits < text.size() && digits < 9 && text[digits].isDigit())
        ++digits;
    return digits ? std::optional<double>(text.left(digits).toDouble()) : std::nullopt;
}

// A sound's tags as TagLib reads them (ID3, Vorbis comments, MP4 atoms, RIFF INFO...).
void readAudioTags(const QString& path, QVariantMap& raw)
{
    const int fd = openRegularFile(path, true);
    if (fd < 0)
        return;
    // The stream owns the descriptor; the file's type is told from its content.
    TagLib::FileStream stream(fd, true);
    const TagLib::FileRef file(&stream, false);
    if (file.isNull() || !file.file())
        return;
    const TagLib::PropertyMap properties = file.file()->properties();
    const auto values = [&properties](const char* name) {
        QStringList texts;
        const auto found = properties.find(name);
        if (found != properties.end()) {
            for (const TagLib::String& value : found->second)
                texts.append(QString::fromStdWString(value.toWString()).trimmed().left(4096));
        }
        return texts;
    };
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
    const std::optional<MediaProperties> media = loadMediaProperties(url, 5.0);
    if (!media)
        return;
    const auto tag = [&media](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const QString value = media->tags.value(QLatin1String(name)).trimmed();
            if (!value.isEmpty())
                return value;
        }
        return QString();
    };
    insertText(raw, QStringLiteral("kMDItemTitle"), tag({"title"}));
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
    static const QStringList none;
    static const QStringList dpi {QStringLiteral("dpiHeight")};
    static const QStringList gps {QStringLiteral("gps"), QStringLiteral("gpsLatitude"),
        QStringLiteral("gpsLongitude"), QStringLiteral("gpsAltitude"), QStringLiteral("gpsLatitudeRef"),
        QStringLiteral("gpsLongitudeRef")};
    if (key == u"dpi")
        return dpi;
    if (key.startsWith(QLatin1String("gps")))
        return gps;
    return none;
}

bool isCompanionOnly(const QString& key)
{
    return key == u"dpiHeight" || key == u"gps" || key == u"gpsLatitudeRef" || key == u"gpsLongitudeRef"
        || key == u"pixelSize";
}

} // namespace

QVariantMap readImageMetadata(const FileItem& item, const QSet<QString>& keys)
{
    QVariantMap raw;
    if (keys.isEmpty() || item.url.scheme() != u"file" || item.isDirectory || item.isAwaitingDownload())
        return raw;
    const QString path = item.path();
    if (item.isImage) {
        readPictureMetadata(path, keys, raw);
        if (wantsAny(keys, {"pixelSize", "kMDItemPixelWidth", "kMDItemPixelHeight"})) {
            if (const std::optional<QVariantMap> header = readImagePropertiesIncrementally(item.url)) {
                const double width = header->value(imagePropertyPixelWidth).toDouble();
                const double height = header->value(imagePropertyPixelHeight).toDouble();
                if (width > 0 && height > 0 && width < 2147483648.0 && height < 2147483648.0) {
                    insertNumber(raw, QStringLiteral("kMDItemPixelWidth"), width);
                    insertNumber(raw, QStringLiteral("kMDItemPixelHeight"), height);
                    raw.insert(QStringLiteral("pixelSize"), QSize(int(width), int(height)));
                }
            }
        }
    }
    if (item.isAudio)
        readAudioTags(path, raw);
    if (item.isAudio || item.isVideo)
        readMediaMetadata(item.url, raw);
    readFileFacts(path, keys, raw);
    // Only what was asked for (and what its text needs): the other values would go stale unseen.
    QSet<QString> kept = keys;
    for (const QString& key : keys) {
        for (const QString& companion : companionKeysOf(key))
            kept.insert(companion);
    }
    for (auto it = raw.begin(); it != raw.end();) {
        if (kept.contains(it.key()))
            ++it;
        else
            it = raw.erase(it);
    }
    return raw;
}

QString metadataText(const QString& key, const QVariant& value)
{
    if (isIndexedAttributeKey(key) || value.typeId() == QMetaType::QDateTime)
        return formatIndexedAttributeValue(key, value);
    const double number = value.toDouble();
    const auto plain = [](double d) {
        if (const std::optional<qint64> whole = wholeNumberOf(d); whole && double(*whole) == d)
            return QString::number(*whole);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    };
    if (key == u"colorProfile") {
        const QString name = value.toString();
        return name.isEmpty() ? QCoreApplication::translate("MetadataReaders", "No color profile") : name;
    }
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
    if (key == u"gpsLatitude" || key == u"gpsLongitude")
        return formatCoordinateDMS(number);
    if (key == u"gpsAltitude") {
        // Whole metres, cut toward zero; nothing for a damaged value.
        const std::optional<qint64> metres = wholeNumberOf(std::trunc(number));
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
    if (values.contains(QStringLiteral("dpi"))) {
        const QVariant width = values.value(QStringLiteral("dpi"));
        const QVariant height = values.value(QStringLiteral("dpiHeight"), 0.0);
        const QString across = metadataText(QStringLiteral("dpi"), width);
        const QString down = metadataText(QStringLiteral("dpi"), height);
        texts.insert(QStringLiteral("dpi"),
            width.toDouble() == height.toDouble() ? across
                                                  : across + QStringLiteral("\u2009\u00D7\u2009") + down);
        texts.insert(QStringLiteral("dpiWidth"), QString::number(wholeNumberOf(width.toDouble()).value_or(0)));
        texts.insert(QStringLiteral("dpiHeight"), QString::number(wholeNumberOf(height.toDouble()).value_or(0)));
    }
    for (const char* name : {"gpsLatitude", "gpsLongitude"}) {
        const QString key = QLatin1String(name);
        if (values.contains(key))
            texts[key] += values.value(key + QStringLiteral("Ref")).toString();
    }
    return texts;
}

bool applyImageMetadata(FileItem& item, const QSet<QString>& keys, const QVariantMap& values)
{
    QVariantMap raw = item.rare().metadataRawValues;
    QMap<QString, QString> strings = item.metadataStrings();
    const QMap<QString, QString> texts = metadataTexts(values);
    bool changed = false;
    const auto store = [&](const QString& key) {
        const auto found = values.constFind(key);
        if (found == values.cend()) {
            changed |= raw.remove(key) > 0;
            changed |= strings.remove(key) > 0;
            return;
        }
        const QString text = texts.value(key);
        if (raw.value(key) != *found || strings.value(key) != text) {
            raw.insert(key, *found);
            strings.insert(key, text);
            changed = true;
        }
    };
    bool gpsAsked = false;
    for (const QString& key : keys) {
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
        FileItemRareValues& rare = item.editRare();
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
