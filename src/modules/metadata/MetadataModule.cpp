// Picture metadata through exiv2 and Little CMS and sound tags through TagLib, loaded on first use.

#include "model/info/MetadataFormatting.h"
#include "model/info/MetadataInsertion.h"
#include "model/info/MetadataLibraries.h"
#include "platform/LoadableModule.h"

#include <QDateTime>
#include <QRegularExpression>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Reads picture metadata and sound tags from open file descriptors, and carries a source picture's
// metadata over to its re-encoded copy. The picture reader runs values through small lambdas that
// turn absent or unusable entries into empty texts or nullopt, then puts the rest into the
// caller's map. Failures come back as a text in problem, as nullopt or as unchanged bytes, not as
// Exiv2 exceptions. One object without state of its own forwards the interface's calls to the free
// functions here and is what the module entry hands out.
QString textOf(const std::string& value)
{
    // EXIF texts are often padded with NULs and blanks.
    QString text = QString::fromUtf8(value.c_str()).trimmed();
    // Going through c_str() drops everything from the first NUL on. The cut counts UTF-16 units
    // and comes after trimming, so blanks at the front use up none of the 4096.
    return text.left(4096);
}

// An ICC profile's description, through Little CMS; empty when it has none or cannot be parsed.
QString profileName(const Exiv2::byte* data, size_t size)
{
    // An ICC header alone takes 128 bytes, so anything shorter cannot be a profile. The upper
    // bound also keeps the cast to the 32-bit size below from losing bits.
    if (!data || size < 128 || size > 64 * 1024 * 1024)
        return QString();
    const cmsHPROFILE profile = cmsOpenProfileFromMem(data, cmsUInt32Number(size));
    if (!profile)
        return QString();
    wchar_t buffer[256] = {};
    const cmsUInt32Number length
        = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer / sizeof *buffer);
    // The description now sits in the local buffer, so the profile can be closed before the text
    // is built. A length of 0 means Little CMS found no description.
    cmsCloseProfile(profile);
    return length ? QString::fromWCharArray(buffer).trimmed().left(256) : QString();
}

// Names the colour space that the profile's header declares. An empty result covers a missing or
// unreadable profile as well as a space outside the four below, and makes the caller go on to its
// EXIF and file type checks.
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
    // The full form is exactly 19 characters, so anything after the seconds is ignored. Blanks or
    // zeros do not parse as a date and give nullopt, which lets the caller try its next source.
    QDateTime moment = QDateTime::fromString(text.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!moment.isValid())
        return std::nullopt;
    static const QRegularExpression offsetForm(QStringLiteral("^([+-])(\\d\\d):(\\d\\d)$"));
    if (const QRegularExpressionMatch match = offsetForm.match(offset); match.hasMatch()) {
        // "+02:00" gives (2 * 60 + 0) * 60 = 7200 seconds, and "-03:30" gives 12600, negated
        // below.
        const int seconds = (match.captured(2).toInt() * 60 + match.captured(3).toInt()) * 60;
        // This keeps the clock reading and changes only what it is relative to: 14:30:05 with
        // "+02:00" stays 14:30:05 and means 12:30:05 UTC. A conversion would shift the time the
        // camera showed.
        moment.setOffsetFromUtc(match.captured(1) == u"-" ? -seconds : seconds);
    }
    return moment;
}

// EXIF, IPTC, XMP and the colour profile of a picture.
void readPictureMetadata(int fd, const QSet<QString>& keys, QVariantMap& raw, QString& problem)
{
    static std::once_flag prepared;
    // Concurrent first calls wait here until the setup is done, so no thread gets to parsing ahead
    // of it.
    std::call_once(prepared, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP toolkit must be set up before several threads parse at once.
        Exiv2::XmpParser::initialize();
    });
    // Exiv2 reports damaged files by throwing. Whatever was put into raw before the throw stays
    // there, so a caller can get partial results together with a problem text.
    try {
        // Descriptor 7 is opened as "/proc/self/fd/7", since Exiv2 wants a path. The caller keeps
        // ownership of the descriptor and must leave it open until reading is over. The release()
        // moves the image out of the pointer type that Exiv2 returns.
        const std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open("/proc/self/fd/" + std::to_string(fd)).release());
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const Exiv2::IptcData& iptc = image->iptcData();
        const Exiv2::XmpData& xmp = image->xmpData();
        // An entry without components counts as absent, so the lambdas built on this one need not
        // check for it. The pointer leads into the image's own EXIF data and holds only while that
        // is alive and unchanged.
        const auto exifDatum = [&exif](const char* name) -> const Exiv2::Exifdatum* {
            const auto found = exif.findKey(Exiv2::ExifKey(name));
            return found != exif.end() && found->count() > 0 ? &*found : nullptr;
        };
        const auto exifText = [&](const char* name) {
            const Exiv2::Exifdatum* datum = exifDatum(name);
            return datum ? textOf(datum->toString()) : QString();
        };
        // The index picks one component of a multi-part value, as the GPS degrees, minutes and
        // seconds need. The result is nullopt for an absent tag, too few components, a zero
        // denominator or a value that is not finite, so callers can insert what they get without
        // further checks.
        const auto exifNumber = [&](const char* name, long index = 0) -> std::optional<double> {
            const Exiv2::Exifdatum* datum = exifDatum(name);
            if (!datum || datum->count() <= index)
                return std::nullopt;
            // Rationals exactly: 1/125 s must stay 1/125.
            const Exiv2::TypeId type = datum->typeId();
            double value = 0;
            if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
                const Exiv2::Rational rational = datum->toRational(index);
                // Writers use 0/0 for an unknown value; dividing would give NaN, and 1/0 infinity.
                if (rational.second == 0)
                    return std::nullopt;
                value = double(rational.first) / double(rational.second);
            } else {
                value = datum->toFloat(index);
            }
            return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
        };
        // Gives Exiv2's readable form instead of the stored value, so version bytes "0230" come
        // out as "2.30". The whole EXIF set is passed along because some of Exiv2's printers look
        // at other tags.
        const auto exifPrinted = [&](const char* name) {
            const Exiv2::Exifdatum* datum = exifDatum(name);
            return datum ? textOf(datum->print(&exif)) : QString();
        };
        // A repeatable IPTC field such as a keyword is stored as one entry per value. The loop
        // gathers them all in file order, where findKey would stop at the first.
        const auto iptcTexts = [&iptc](const char* name) {
            QStringList texts;
            const Exiv2::IptcKey key(name);
            for (const Exiv2::Iptcdatum& datum : iptc) {
                if (datum.key() == key.key())
                    texts.append(textOf(datum.toString()));
            }
            return texts;
        };
        // Unlike IPTC, XMP keeps a list within a single entry, so one lookup is enough and the
        // values are its components.
        const auto xmpTexts = [&xmp](const char* name) {
            QStringList texts;
            const auto found = xmp.findKey(Exiv2::XmpKey(name));
            if (found == xmp.end())
                return texts;
            // A language alternative holds the same text in several languages. Index 0 asks for
            // the default one without its language marker, so translations do not show up as
            // separate values.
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
        // Calls for the same key run from EXIF over IPTC to XMP, and each helper is given raw with
        // the earlier offers already applied, so reordering them can change the outcome. A missing
        // Artist arrives here as a list holding one empty text, not as an empty list.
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
        // A tag that is absent or unusable is skipped, so it does not appear as a 0 that could be
        // mistaken for a real value.
        for (const auto& [attribute, name] : numbers) {
            if (const std::optional<double> value = exifNumber(name))
                insertNumber(raw, QLatin1String(attribute), *value);
        }
        // Bit 0: the flash fired; bit 6: red-eye reduction.
        if (const std::optional<double> flash = exifNumber("Exif.Photo.Flash")) {
            // A stored 65 (binary 1000001) gives 1 for both attributes, 25 gives 1 and 0, and 16
            // gives 0 and 0. A value that is no whole number counts as no bits set.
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
        // The moment of exposure comes first in the table and the contains check keeps it, so the
        // digitizing time counts only when the original one is missing or does not parse.
        for (const auto& [name, offset] : moments) {
            if (const std::optional<QDateTime> taken = exifMoment(exifText(name), exifText(offset))) {
                if (!raw.contains(QStringLiteral("dateTaken")))
                    raw.insert(QStringLiteral("dateTaken"), *taken);
            }
        }
        // XMP is the last resort for the date. Its ISO text can carry its own offset, so no
        // separate offset field is looked up.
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
            // 100 dots per centimetre become 254 per inch, and 72.9 per inch is cut to 72. Zero,
            // negative values and anything from 2^31 up become 0, which the check below turns away
            // for the width.
            const auto dots = [perInch](double value) {
                const double d = std::trunc(value * perInch);
                return d > 0 && d < 2147483648.0 ? d : 0.0;
            };
            // Unit 1 says the numbers are only the pixels' aspect ratio; one dot per inch is no
            // resolution either, but what writers put when they know none.
            const bool absolute = exifNumber("Exif.Image.ResolutionUnit").value_or(2) != 1;
            // The comparison uses the cut value, so 1.9 dots count as 1 and are refused. A file
            // without a unit is taken as inches. The height follows only once the width is
            // accepted, and counts as 0 when the file has none.
            if (absolute && dots(*x) > 1) {
                insertNumber(raw, QStringLiteral("dpi"), dots(*x));
                insertNumber(
                    raw, QStringLiteral("dpiHeight"), dots(exifNumber("Exif.Image.YResolution").value_or(0)));
            }
        }
        // Copying out and parsing a profile is work that other requests need not pay for, so it is
        // done only when one of these two keys is asked for.
        if (wantsAny(keys, {"colorProfile", "colorModel"})) {
            QString name;
            QString model;
            if (image->iccProfileDefined()) {
                const Exiv2::DataBuf* profile = image->iccProfile();
                name = profileName(profile->pData_, size_t(profile->size_));
                model = colorModelOfProfile(profile->pData_, size_t(profile->size_));
            }
            // Inserted directly, so the key is present even when the name is empty.
            raw.insert(QStringLiteral("colorProfile"), name);
            // The profile has the first word, then the photometric tag, then the file type.
            // Without a profile, a photometric value of 1 gives Gray even in a JPEG, while a value
            // of 2 leaves the model empty, so a JPEG becomes RGB and another type stays without a
            // model.
            if (model.isEmpty()) {
                // Photometric interpretation 1 and 0 are grey; a camera's JPEG is in colour.
                const std::optional<double> photometric = exifNumber("Exif.Image.PhotometricInterpretation");
                model = photometric && *photometric <= 1 ? QStringLiteral("Gray")
                    : photometric && *photometric == 5   ? QStringLiteral("CMYK")
                                                         : QString();
            }
            if (model.isEmpty() && image->mimeType() == "image/jpeg")
                model = QStringLiteral("RGB");
            insertText(raw, QStringLiteral("colorModel"), model);
        }

        // Unsigned degrees, minutes and seconds with their hemisphere letters, as the file has them.
        bool hasGpsInfo = false;
        // One entry of the group is enough. The gps flag can therefore be set while the
        // coordinates are missing, so readers of the map must look for those separately.
        for (const Exiv2::Exifdatum& datum : exif) {
            if (datum.groupName() == "GPSInfo") {
                hasGpsInfo = true;
                break;
            }
        }
        if (hasGpsInfo) {
            raw.insert(QStringLiteral("gps"), true);
            // 48 degrees, 51 minutes and 30 seconds give 48 + 0.85 + 0.00833 = 48.85833. Missing
            // minutes or seconds count as 0, since some writers put everything into the degrees,
            // but without degrees there is no coordinate.
            const auto degrees = [&](const char* name) -> std::optional<double> {
                const std::optional<double> whole = exifNumber(name, 0);
                if (!whole)
                    return std::nullopt;
                const double value = *whole + exifNumber(name, 1).value_or(0) / 60.0
                    + exifNumber(name, 2).value_or(0) / 3600.0;
                return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
            };
            if (const std::optional<double> latitude = degrees("Exif.GPSInfo.GPSLatitude"))
                insertNumber(raw, QStringLiteral("gpsLatitude"), *latitude);
            if (const std::optional<double> longitude = degrees("Exif.GPSInfo.GPSLongitude"))
                insertNumber(raw, QStringLiteral("gpsLongitude"), *longitude);
            insertText(
                raw, QStringLiteral("gpsLatitudeRef"), exifText("Exif.GPSInfo.GPSLatitudeRef").left(1));
            insertText(
                raw, QStringLiteral("gpsLongitudeRef"), exifText("Exif.GPSInfo.GPSLongitudeRef").left(1));
            if (const std::optional<double> altitude = exifNumber("Exif.GPSInfo.GPSAltitude"))
                insertNumber(raw, QStringLiteral("gpsAltitude"), *altitude);
        }
    } catch (const std::exception& error) {
        // The exception ends here; the problem text is how the caller learns that reading broke
        // off.
        problem = QString::fromUtf8(error.what());
    }
}

// A file's tags through TagLib; the stream owns the descriptor, and the file's type is told from its
// content.
std::optional<AudioProperties> audioProperties(int fd)
{
    // The flag asks for read-only access. The stream closes the descriptor when it goes out of
    // scope, on the early return too, so the caller must not use or close it after this call.
    TagLib::FileStream stream(fd, true);
    // Declared after the stream, so it is destroyed before the stream it reads from. The false
    // leaves out length and bit rate, which take extra parsing and are not returned.
    const TagLib::FileRef file(&stream, false);
    if (file.isNull() || !file.file())
        return std::nullopt;
    AudioProperties tags;
    const TagLib::PropertyMap properties = file.file()->properties();
    // One name can have several values, such as two artists, and they are kept as a list instead
    // of being joined.
    for (const auto& [name, values] : properties) {
        QStringList texts;
        for (const TagLib::String& value : values)
            texts.append(QString::fromStdWString(value.toWString()));
        tags.append({QString::fromStdWString(name.toWString()), texts});
    }
    // An empty result means a recognized file without tags; nullopt means TagLib could not tell
    // the type.
    return tags;
}

// The metadata of the source on the newly encoded image: EXIF, IPTC and XMP, upright, with the
// dimensions of the new image and without the EXIF thumbnail (it would show the old turn). Only for
// JPEG and PNG, whose metadata lives apart from the pixels. A source whose metadata cannot be read
// has none to keep; metadata that cannot be written fails the edit.
// Exiv2 of this release hands images over in a std::auto_ptr; ownership moves on at once.
std::unique_ptr<Exiv2::Image> openExivImage(const QByteArray& bytes)
{
    // Exiv2 reads straight from this memory without copying it first, so the byte array must
    // outlive the image. Both callers below pass arrays that last for the whole call.
    return std::unique_ptr<Exiv2::Image>(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()))
            .release());
}

QByteArray withSourceMetadata(
    const QByteArray& original, const QByteArray& encoded, const QSize& size, QString& problem)
{
    // This has its own flag because an edit can come before any metadata has been read, and Exiv2
    // would then print its warnings.
    static std::once_flag quiet;
    std::call_once(quiet, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
    // Declared outside the try block because the source image is gone when that block ends; these
    // are copies that outlive it.
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    try {
        const std::unique_ptr<Exiv2::Image> source = openExivImage(original);
        source->readMetadata();
        exif = source->exifData();
        iptc = source->iptcData();
        xmp = source->xmpData();
    } catch (const std::exception&) {
        // The problem text stays untouched here: the edit succeeds with the encoded image as it
        // is.
        return encoded;
    }
    // With nothing to carry over, the encoded bytes go back unchanged and no second parse or
    // rewrite is needed.
    if (exif.empty() && iptc.empty() && xmp.empty())
        return encoded;
    try {
        Exiv2::ExifThumb(exif).erase();
        // The assignment adds the tag when it is missing. An old value such as 6 would make
        // viewers turn the already upright pixels again. The casts matter too, as they choose the
        // EXIF type that gets written: 16 bits here, 32 bits for the dimensions.
        exif["Exif.Image.Orientation"] = uint16_t(1);
        // The dimensions are corrected only where the source had them, and the height is set
        // together with the width so that the pair agrees.
        if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
            exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
            exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
        }
        // Some viewers read the XMP orientation, so a copy that is present must agree with the
        // EXIF one; none is added.
        if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
            xmp["Xmp.tiff.Orientation"] = "1";
        const std::unique_ptr<Exiv2::Image> target = openExivImage(encoded);
        // Reading first loads what the new image already carries. The setters then replace EXIF,
        // IPTC and XMP as wholes, without merging.
        target->readMetadata();
        target->setExifData(exif);
        target->setIptcData(iptc);
        target->setXmpData(xmp);
        // The rewrite happens in Exiv2's own memory; encoded keeps its old bytes, so the result
        // has to be fetched back through the image's io object.
        target->writeMetadata();
        Exiv2::BasicIo& io = target->io();
        if (io.open() != 0)
            throw std::runtime_error("metadata");
        const long length = long(io.size());
        QByteArray bytes(length, Qt::Uninitialized);
        const long read = io.read(reinterpret_cast<Exiv2::byte*>(bytes.data()), length);
        io.close();
        // The array was allocated without being filled, so after a short read its tail would be
        // garbage. Throwing sends this down the same path as a failed write.
        if (read != length)
            throw std::runtime_error("metadata");
        return bytes;
    } catch (const std::exception& error) {
        // Empty bytes with a problem text tell the caller that the edit failed, in contrast to the
        // returns above that hand back the encoded image.
        problem = QString::fromLocal8Bit(error.what());
        return {};
    }
}

// The leading :: in the bodies is needed: without it the name would find the member itself and
// call it without end.
class Libraries final : public MetadataLibraries
{
public:
    void readPictureMetadata(int fd, const QSet<QString>& keys, QVariantMap& raw, QString& problem) override
    {
        ::readPictureMetadata(fd, keys, raw, problem);
    }

    std::optional<AudioProperties> audioProperties(int fd) override { return ::audioProperties(fd); }

    QByteArray withSourceMetadata(
        const QByteArray& original, const QByteArray& encoded, const QSize& size, QString& problem) override
    {
        return ::withSourceMetadata(original, encoded, size, problem);
    }
};

// With static storage, the object stays valid for as long as the module is loaded, and so does the
// pointer given out below.
Libraries libraries;

} // namespace

ARVENZO_MODULE_ENTRY(MetadataLibraries, &libraries)
