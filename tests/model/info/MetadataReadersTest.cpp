/*
 * Writes small real media files, reads them through MetadataReaders and compares both the raw
 * values and the texts made from them. The helpers build a tagged JPEG and a WAV file byte by
 * byte, and expectValues checks a result map against rows of key, raw value and text. Other tests
 * apply value maps to a FileItem to see what is stored, reported as changed or dropped, and check
 * the attribute tables that supply keys and labels. Tests that format text run under a US English
 * default locale set by the fixture. The last test feeds in broken EXIF and XMP and expects the
 * read to carry on.
 */
#include "model/info/MetadataReaders.h"
#include "model/info/MetadataAttributes.h"
#include "model/files/FileItem.h"
#include "platform/ExtendedAttributes.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QtEndian>

#include <limits>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

namespace {

// The union of both key sets. Asking for everything means that a key absent from a result was not
// found, rather than not requested.
QSet<QString> allKeys()
{
    return allAttributeKeys() + imagePropertyKeys();
}

// A small JPEG with what a camera writes: EXIF with GPS, and IPTC keywords.
QString writePhoto(const TempDir& dir)
{
    // The callback leaves the EXIF alone because it is handed no IPTC data; both kinds are added
    // below on the reopened file.
    const QString path = writeJpeg(dir, QStringLiteral("photo.jpg"), [](Exiv2::ExifData&) {});
    // Calling release() and wrapping the pointer again works whichever smart pointer type the
    // installed Exiv2 returns from open().
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path.toStdString()).release());
    // Loads what the file already holds, since writeMetadata() later writes the whole in-memory
    // set back.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Quenlith";
    exif["Exif.Image.Model"] = "QX-100";
    exif["Exif.Image.Artist"] = "Ada Lovelace";
    // The two resolutions differ on purpose, so that a text built from only one of them would not
    // match "72 × 144".
    exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(144, 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
    exif["Exif.Photo.ColorSpace"] = uint16_t(1);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
    // 0x19 is binary 11001: the lowest bit says the flash fired, and the red-eye bit 0x40 is
    // clear. One tag therefore yields both kMDItemFlashOnOff = 1 and kMDItemRedEyeOnOff = 0.
    exif["Exif.Photo.Flash"] = uint16_t(0x19);
    exif["Exif.Photo.WhiteBalance"] = uint16_t(1);
    exif["Exif.Photo.ExposureProgram"] = uint16_t(3);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:17 14:30:05";
    exif["Exif.Photo.LensModel"] = "QX 35mm F2.8";
    // Degrees, minutes and seconds as fractions: 48 + 51/60 + 30/3600 = 48.858333, and 2 + 21/60 =
    // 2.35. The hemisphere letters are separate values.
    addGpsPosition(exif, "48/1 51/1 30/1", "N", "2/1 21/1 0/1", "W");
    Exiv2::IptcData& iptc = image->iptcData();
    for (const char* keyword : {"harbour", "dusk"}) {
        Exiv2::StringValue value(keyword);
        // Keywords is a repeatable IPTC field, so each word is added as its own entry. Assigning
        // through the key would reuse the first entry and leave only "dusk".
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
    }
    // Until this call the tags exist only in memory.
    image->writeMetadata();
    return path;
}

// Gives the four bytes in the same order on any host. Both the RIFF chunk sizes and the hand-made
// TIFF directories below are built from it.
QByteArray littleEndian32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    // The length is explicit because small values contain zero bytes, at which a plain C string
    // would end.
    return QByteArray(bytes, 4);
}

// The size field counts the body without its padding. "Folk" with its terminator is 5 bytes, so
// the chunk says 5 and a sixth zero byte follows; without it the next chunk would start at an odd
// offset. The id has to be exactly four characters, which is not checked here.
QByteArray riffChunk(const char* id, const QByteArray& body)
{
    // Chunks are padded to an even length.
    return QByteArray(id) + littleEndian32(quint32(body.size())) + body + QByteArray(body.size() % 2, '\0');
}

// A second of 8 kHz mono 16-bit silence in a WAV file whose INFO list names title, artist, album,
// genre, date and track, as tagging programs write it.
QString writeSong(const TempDir& dir)
{
    // A LIST chunk starts with its type, and the tag chunks follow directly after these four
    // bytes.
    QByteArray info("INFO");
    const std::pair<const char*, const char*> tags[] = {{"INAM", "Harbour Song"}, {"IART", "The Quays"},
        {"IPRD", "Tides"}, {"IGNR", "Folk"}, {"ICRD", "1987-06-01"}, {"IPRT", "3/12"}};
    for (const auto& [id, text] : tags)
        info += riffChunk(id, QByteArray(text) + '\0');
    QByteArray format;
    QDataStream stream(&format, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, while the fields of a WAV format block are
    // little-endian.
    stream.setByteOrder(QDataStream::LittleEndian);
    // In order: PCM, one channel, 8000 samples per second, 16000 bytes per second, 2 bytes per
    // sample frame, 16 bits per sample. The integer types fix the field widths, so changing one
    // would shift everything behind it. The byte rate has to agree with the rest: 8000 × 1 × 2 =
    // 16000.
    stream << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    // 16000 data bytes at 16000 bytes per second make the one second that the song test expects.
    const QByteArray body = QByteArray("WAVE") + riffChunk("fmt ", format) + riffChunk("LIST", info)
        + riffChunk("data", QByteArray(16000, '\0'));
    return dir.write(QStringLiteral("song.wav"), riffChunk("RIFF", body));
}

class MetadataReadersTest : public ::testing::Test
{
protected:
    // Expected texts such as "1,920" and "May 17, 2024" hold only for this locale. The default is
    // shared by the whole process, so TearDown() puts the system's back even after a failed
    // assertion.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // GoogleTest builds a new fixture object for each test, so files written by one test do not
    // land in another's directory object.
    TempDir dir;
};

// One row of expectations: the value as read, and the text shown for it. The type held by raw also
// picks the comparison, so a number has to be written as a double (200.0, not 200) to be compared
// with a tolerance.
struct Expected
{
    const char* key;
    QVariant raw;
    const char* text;
};

// ASSERT_TRUE returns from this function on a missing key, so the rows after it go unchecked while
// the calling test continues. SCOPED_TRACE adds the key to each failure message.
void expectValues(const QVariantMap& values, const std::vector<Expected>& rows)
{
    for (const Expected& row : rows) {
        const QString key = QLatin1String(row.key);
        SCOPED_TRACE(row.key);
        ASSERT_TRUE(values.contains(key));
        // Texts are made from the whole map because some need more than their own value: the
        // latitude text takes its letter from another entry, and the dpi text shows both
        // directions.
        const QMap<QString, QString> texts = MetadataReaders::metadataTexts(values);
        if (row.raw.typeId() == QMetaType::Double)
            EXPECT_NEAR(values.value(key).toDouble(), row.raw.toDouble(), 1e-6);
        else
            EXPECT_EQ(values.value(key), row.raw);
        EXPECT_EQ(texts.value(key), QString::fromUtf8(row.text));
    }
}

} // namespace

TEST(MetadataAttributes, tablesMergeIntoOneColumnPerAttributeLabelledByTheFirstTable)
{
    const AttributeLabelTable& merged = allAttributeLabels();
    // The merged table and the key set having the same size shows that no name is listed twice,
    // although kMDItemBitsPerSample is in both the audio and the image table. Adding or removing
    // an attribute changes these counts.
    EXPECT_EQ(merged.size(), 103);
    EXPECT_EQ(allAttributeKeys().size(), 103);
    // File system names stay out of the merged table, yet isIndexedAttributeKey() below still
    // accepts kMDItemFSName: being indexed does not depend on having a merged label.
    for (const MetadataAttributeLabel& row : fileSystemAttributeLabels().rows())
        EXPECT_FALSE(merged.contains(row.name)) << row.name.toStdString();
    EXPECT_FALSE(merged.contains(QStringLiteral("kMDItemContentTypeTree")));
    const QString bits = QStringLiteral("kMDItemBitsPerSample");
    for (const AttributeLabelTable* table : {&audioAttributeLabels(), &imageAttributeLabels(), &merged})
        EXPECT_EQ(table->label(bits), QStringLiteral("Bits per sample"));
    EXPECT_EQ(searchAttributeLabels().first().label, QStringLiteral("Name"));
    EXPECT_EQ(
        fileSystemAttributeLabels().label(QStringLiteral("kMDItemFSName")), QStringLiteral("File name"));
    EXPECT_TRUE(imagePropertyKeys().contains(QStringLiteral("pixelSize")));
    EXPECT_TRUE(imagePropertyKeys().contains(QStringLiteral("dpi")));
    // "dpi" is the one key to ask for; the width and height are stored along with it but cannot be
    // requested through this set.
    EXPECT_FALSE(imagePropertyKeys().contains(QStringLiteral("dpiWidth")));
    EXPECT_EQ(imagePropertyKeys().size(), 17);
    EXPECT_EQ(numericAttributeKeys().size(), 19);
    EXPECT_EQ(dateAttributeKeys().size(), 5);
    // Common labels are made from the names; four are written out.
    const std::pair<const char*, const char*> labels[] = {
        {"kMDItemAttributeChangeDate", "Attribute change date"},
        {"kMDItemStateOrProvince", "State or province"},
        {"kMDItemAuthorEmailAddresses", "Author email addresses"},
        {"kMDItemURL", "URL"},
        {"kMDItemWhereFroms", "Where from"},
        {"kMDItemDurationSeconds", "Duration (seconds)"},
        {"kMDItemTitle", "Title"},
    };
    for (const auto& [name, label] : labels)
        EXPECT_EQ(commonAttributeLabels().label(QLatin1String(name)), QLatin1String(label)) << name;
    EXPECT_EQ(commonAttributeLabels().size(), 50);
    EXPECT_TRUE(isIndexedAttributeKey(QStringLiteral("kMDItemFSName")));
    // Image property names are not indexed attributes, and the last name shows that the prefix is
    // compared with regard to case.
    for (const char* key : {"colorModel", "pixelSize", "kmditemFSName"})
        EXPECT_FALSE(isIndexedAttributeKey(QLatin1String(key))) << key;
}

TEST(MetadataAttributes, entriesAreKeptBySectionAndLabelledImageValuesNamed)
{
    // Orientation belongs to the image section and composer to the audio section, so each entry is
    // accepted by one section and refused by another.
    const AttributeEntry orientation {QStringLiteral("kMDItemOrientation"), QStringLiteral("6")};
    const AttributeEntry composer {QStringLiteral("kMDItemComposer"), QStringLiteral("Ada")};
    EXPECT_TRUE(isImageAttribute(orientation));
    EXPECT_FALSE(isAudioAttribute(orientation));
    EXPECT_TRUE(isAudioAttribute(composer));
    EXPECT_FALSE(isVideoAttribute(composer));
    EXPECT_TRUE(labelledRows({}, audioAttributeLabels()).isEmpty());
    // The image variant replaces the name with its label and also turns the code 6 into words.
    EXPECT_EQ(labelledImageRows({orientation}),
        (QList<AttributeEntry> {{QStringLiteral("Orientation"), QStringLiteral("Rotated 90° CW")}}));
    EXPECT_EQ(labelledRows({composer}, audioAttributeLabels()),
        (QList<AttributeEntry> {{QStringLiteral("Composer"), QStringLiteral("Ada")}}));
}

// A section keeps the attributes its table labels, minus the names it leaves to other rows.
TEST(MetadataAttributes, attributesWithLabelsKeepsLabelledNamesInOrder)
{
    const QList<AttributeEntry> attributes {{QStringLiteral("kMDItemTitle"), QStringLiteral("Dusk")},
        {QStringLiteral("kMDItemPixelWidth"), QStringLiteral("640")},
        {QStringLiteral("kMDItemNoSuchAttribute"), QStringLiteral("x")},
        {QStringLiteral("kMDItemAuthors"), QStringLiteral("Ada")}};
    const QSet<QString> sizes {QStringLiteral("kMDItemPixelWidth")};
    // Two of the four drop out: the pixel width because it is in the omitted set, and
    // kMDItemNoSuchAttribute because no label exists for it. Title and authors keep their original
    // order.
    EXPECT_EQ(attributesWithLabels(attributes, commonAttributeLabels(), sizes),
        (QList<AttributeEntry> {attributes.at(0), attributes.at(3)}));
    // Without the omitted set only the unlabelled name goes, leaving three.
    EXPECT_EQ(attributesWithLabels(attributes, commonAttributeLabels()).size(), 3);
    const AttributeLabelTable empty({});
    EXPECT_TRUE(attributesWithLabels(attributes, empty).isEmpty());
}

TEST_F(MetadataReadersTest, photoGivesItsCameraExposureGpsAndKeywords)
{
    // The listing tells an item's kind from its content type.
    FileItem photo(QUrl::fromLocalFile(writePhoto(dir)));
    // No listing has run here, so the flag is set by hand before reading.
    photo.isImage = true;
    const QVariantMap values = MetadataReaders::readImageMetadata(photo, allKeys());
    // Raw values are computed from the fractions in the file: 1/125 = 0.008 and 28/10 = 2.8. The
    // longitude stays positive, with west carried only by the letter. The raw dpi is the
    // horizontal 72, and the vertical 144 appears just in the text. An absent color profile is
    // still an entry, holding an empty string, and that is what gives "No color profile".
    expectValues(values,
        {
            {"deviceMake", QStringLiteral("Quenlith"), "Quenlith"},
            {"deviceModel", QStringLiteral("QX-100"), "QX-100"},
            {"kMDItemAuthors", QStringList {QStringLiteral("Ada Lovelace")}, "Ada Lovelace"},
            {"kMDItemKeywords", QStringList {QStringLiteral("harbour"), QStringLiteral("dusk")},
                "harbour, dusk"},
            {"exposureTime", 0.008, "1\u2044125 s"},
            {"fNumber", 2.8, "\u0192/2.8"},
            {"isoSpeed", 200.0, "200"},
            {"exposureProgram", 3.0, "Aperture priority"},
            {"kMDItemFocalLength", 35.0, "35 mm"},
            {"kMDItemFlashOnOff", 1.0, "On"},
            {"kMDItemRedEyeOnOff", 0.0, "Off"},
            {"kMDItemWhiteBalance", 1.0, "Manual"},
            {"colorModel", QStringLiteral("RGB"), "RGB"},
            {"colorProfile", QString(), "No color profile"},
            {"dpi", 72.0, "72\u2009\u00D7\u2009144"},
            {"gpsLatitude", 48.858333333, "48\u00B0\u200951'\u200930\"\u2009N"},
            {"gpsLongitude", 2.35, "2\u00B0\u200921'\u20090\"\u2009W"},
            {"kMDItemPixelWidth", 64.0, "64"},
            {"kMDItemPixelHeight", 48.0, "48"},
            {"lensModel", QStringLiteral("QX 35mm F2.8"), "QX 35mm F2.8"},
        });
    // Taken at the camera's wall-clock time, which names no zone.
    const QDateTime taken(QDate(2024, 5, 17), QTime(14, 30, 5));
    EXPECT_EQ(values.value(QStringLiteral("dateTaken")).toDateTime(), taken);
    // The clock part comes from QLocale instead of being spelled out, because the space before PM
    // depends on Qt's locale data.
    EXPECT_EQ(MetadataReaders::metadataTexts(values).value(QStringLiteral("dateTaken")),
        QStringLiteral("May 17, 2024 ") + QLocale().toString(taken.time(), QLocale::ShortFormat));
    // The same size is available twice: as one QSize here, and as two doubles under the kMDItem
    // keys above.
    EXPECT_EQ(values.value(QStringLiteral("pixelSize")).toSize(), QSize(64, 48));
    EXPECT_TRUE(values.value(QStringLiteral("gps")).toBool());
    // Nothing a picture cannot have.
    EXPECT_FALSE(values.contains(QStringLiteral("kMDItemAlbum")));
    EXPECT_FALSE(values.contains(QStringLiteral("kMDItemDurationSeconds")));
}

TEST_F(MetadataReadersTest, aResolutionIsShownOnlyWhenItIsOneAndTheTimeTakenKeepsItsOffset)
{
    // Each row pairs a resolution and unit with the dpi expected, or with none. Unit 2 is inches,
    // which is also assumed when the tag is absent. Unit 3 is centimetres, so 100 per centimetre
    // becomes 100 × 2.54 = 254. A value of 1 per inch is treated as no resolution at all.
    const struct
    {
        const char* name;
        Exiv2::URational x;
        std::optional<uint16_t> unit;
        std::optional<double> dpi;
    } cases[] = {
        {"inch.jpg", {300, 1}, 2, 300.0},
        {"default-unit.jpg", {240, 1}, std::nullopt, 240.0},
        {"centimetre.jpg", {100, 1}, 3, 254.0},
        // Unit 1 gives only the aspect ratio of the pixels.
        {"aspect.jpg", {72, 1}, 1, std::nullopt},
        {"one-per-inch.jpg", {1, 1}, 2, std::nullopt},
        {"one-no-unit.jpg", {1, 1}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileItem picture(
            QUrl::fromLocalFile(writeJpeg(dir, QLatin1String(c.name), [&c](Exiv2::ExifData& exif) {
                exif["Exif.Image.XResolution"] = c.x;
                exif["Exif.Image.YResolution"] = c.x;
                // An empty unit leaves the tag unset by this callback, which is how the
                // default-unit case arises.
                if (c.unit)
                    exif["Exif.Image.ResolutionUnit"] = *c.unit;
                exif["Exif.Photo.DateTimeOriginal"] = "2023:12:31 23:59:58";
                // With the offset given, the time is a definite instant: 23:59:58 at five hours
                // behind UTC is 04:59:58 UTC on the next day, here also the next year. The photo
                // test has no offset and expects local time.
                exif["Exif.Photo.OffsetTimeOriginal"] = "-05:00";
            })));
        picture.isImage = true;
        const QVariantMap values = MetadataReaders::readImageMetadata(picture, allKeys());
        // When no resolution applies the key has to be absent, not present with a zero.
        if (c.dpi)
            EXPECT_DOUBLE_EQ(values.value(QStringLiteral("dpi")).toDouble(), *c.dpi);
        else
            EXPECT_FALSE(values.contains(QStringLiteral("dpi")));
        EXPECT_EQ(values.value(QStringLiteral("dateTaken")).toDateTime(),
            QDateTime(QDate(2024, 1, 1), QTime(4, 59, 58), Qt::UTC));
    }
}

TEST_F(MetadataReadersTest, songGivesItsTagsAndStreamProperties)
{
    FileItem song(QUrl::fromLocalFile(writeSong(dir)));
    song.isAudio = true;
    // Despite its name, readImageMetadata() also reads sound and film files; the kind flag set on
    // the item tells them apart.
    const QVariantMap values = MetadataReaders::readImageMetadata(song, allKeys());
    // Some tags are cut down to a number: the date "1987-06-01" gives the year 1987, and track
    // "3/12" gives 3. The bit rate follows from the format block, 16000 bytes × 8 = 128000, and
    // the artist becomes a list with one author.
    expectValues(values,
        {
            {"kMDItemTitle", QStringLiteral("Harbour Song"), "Harbour Song"},
            {"kMDItemAuthors", QStringList {QStringLiteral("The Quays")}, "The Quays"},
            {"kMDItemAlbum", QStringLiteral("Tides"), "Tides"},
            {"kMDItemMusicalGenre", QStringLiteral("Folk"), "Folk"},
            {"kMDItemRecordingYear", 1987.0, "1987"},
            {"kMDItemAudioTrackNumber", 3.0, "3"},
            {"kMDItemDurationSeconds", 1.0, "0:01"},
            {"kMDItemAudioSampleRate", 8000.0, "8 kHz"},
            {"kMDItemAudioChannelCount", 1.0, "1"},
            {"kMDItemAudioBitRate", 128000.0, "128 kbps"},
            {"kMDItemMediaTypes", QStringList {QStringLiteral("Sound")}, "Sound"},
            {"kMDItemCodecs", QStringList {QStringLiteral("pcm_s16le")}, "pcm_s16le"},
        });
    EXPECT_FALSE(values.contains(QStringLiteral("deviceMake")));
}

TEST_F(MetadataReadersTest, filmGivesItsPictureSizeCodecsAndTags)
{
    FileItem film(QUrl::fromLocalFile(writeVideo(dir, QStringLiteral("film.mp4"), 50,
        {{QStringLiteral("title"), QStringLiteral("Harbour at Dusk")},
            {QStringLiteral("artist"), QStringLiteral("Ada")}})));
    film.isVideo = true;
    const QVariantMap values = MetadataReaders::readImageMetadata(film, allKeys());
    expectValues(values,
        {
            {"kMDItemTitle", QStringLiteral("Harbour at Dusk"), "Harbour at Dusk"},
            {"kMDItemAuthors", QStringList {QStringLiteral("Ada")}, "Ada"},
            {"kMDItemPixelWidth", 320.0, "320"},
            {"kMDItemPixelHeight", 240.0, "240"},
            {"kMDItemCodecs", QStringList {QStringLiteral("mpeg4")}, "mpeg4"},
        });
    // The container's duration need not be exactly two seconds, so a small deviation is allowed.
    EXPECT_NEAR(values.value(QStringLiteral("kMDItemDurationSeconds")).toDouble(), 2.0, 0.05);
    // The bit rate depends on how the encoder packs the frames, so the test asks only for a
    // positive one.
    EXPECT_GT(values.value(QStringLiteral("kMDItemVideoBitRate")).toDouble(), 0);
    EXPECT_FALSE(values.contains(QStringLiteral("kMDItemAudioSampleRate")));
}

TEST_F(MetadataReadersTest, fileFactsComeFromTheFileSystemAndOnlyAskedKeysAreRead)
{
    const QString path = dir.write(QStringLiteral("download.txt"), "text");
    // The "where from" value is expected to come from this extended attribute, so the temporary
    // directory has to be on a file system that stores them.
    ExtendedAttributes::set(path, QStringLiteral("xdg.origin.url"), "https://example.org/download.txt");
    const FileItem item(QUrl::fromLocalFile(path));
    const QSet<QString> keys {
        QStringLiteral("kMDItemWhereFroms"), QStringLiteral("kMDItemAttributeChangeDate")};
    const QVariantMap values = MetadataReaders::readImageMetadata(item, keys);
    // Comparing the full key sets shows both that the two requested facts were found and that
    // nothing else was returned.
    EXPECT_EQ(QSet<QString>(values.keyBegin(), values.keyEnd()), keys);
    EXPECT_EQ(values.value(QStringLiteral("kMDItemWhereFroms")).toStringList(),
        QStringList {QStringLiteral("https://example.org/download.txt")});
    // The file was changed moments ago, so its change date should be close to now. A minute leaves
    // room for a slow machine, and qAbs allows for a slight difference in either direction.
    EXPECT_LE(qAbs(values.value(QStringLiteral("kMDItemAttributeChangeDate"))
                       .toDateTime()
                       .secsTo(QDateTime::currentDateTime())),
        60);
}

TEST_F(MetadataReadersTest, applyingReportsChangesAndDropsValuesNoLongerThere)
{
    FileItem item(QUrl::fromLocalFile(dir.write(QStringLiteral("a.txt"))));
    const QString make = QStringLiteral("deviceMake");
    const QString iso = QStringLiteral("isoSpeed");
    const QSet<QString> keys {make, iso};
    // The steps run in order on one item, and each builds on what the previous one stored. The
    // first fills an empty item, the second applies the same values and reports no change, and the
    // third lacks the make. Since the make is among the requested keys, its absence removes the
    // old value.
    const struct
    {
        QVariantMap values;
        bool changed;
        QMap<QString, QString> strings;
    } steps[] = {
        {{{make, QStringLiteral("Quenlith")}, {iso, 400.0}}, true,
            {{make, QStringLiteral("Quenlith")}, {iso, QStringLiteral("400")}}},
        {{{make, QStringLiteral("Quenlith")}, {iso, 400.0}}, false,
            {{make, QStringLiteral("Quenlith")}, {iso, QStringLiteral("400")}}},
        {{{iso, 800.0}}, true, {{iso, QStringLiteral("800")}}},
    };
    for (const auto& step : steps) {
        // Texts and raw values are both compared after each step, as a dropped key has to
        // disappear from the two maps together.
        EXPECT_EQ(MetadataReaders::applyImageMetadata(item, keys, step.values), step.changed);
        EXPECT_EQ(item.metadataStrings(), step.strings);
        EXPECT_EQ(item.rare().metadataRawValues, step.values);
    }
}

TEST_F(MetadataReadersTest, textsOfNumbersCarryTheirUnits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Edge cases of the number texts. 999,999 bit/s is still below the step to Mbps, so it rounds
    // to "1,000 kbps". Altitudes are cut toward zero, 35.9 to 35 and -12.7 to -12. An infinite
    // duration or a NaN version is written out, but for GPS and exposure values such numbers give
    // an empty text. A bit rate that is not a number passes through as it stands.
    const struct
    {
        const char* key;
        QVariant value;
        const char* text;
    } rows[] = {
        {"kMDItemDurationSeconds", 185.0, "3:05"},
        {"kMDItemDurationSeconds", 3725.0, "1:02:05"},
        {"kMDItemDurationSeconds", 2.5, "0:02"}, // ties to even
        {"kMDItemDurationSeconds", 83.04, "1:23"},
        {"kMDItemDurationSeconds", inf, "inf"},
        {"kMDItemAudioBitRate", 256000.0, "256 kbps"},
        {"kMDItemAudioBitRate", 999999.0, "1,000 kbps"},
        {"kMDItemAudioBitRate", 1000000.0, "1 Mbps"},
        {"kMDItemVideoBitRate", 4500000.0, "4.5 Mbps"},
        {"kMDItemAudioBitRate", QStringLiteral("fast"), "fast"},
        {"kMDItemAudioSampleRate", 44100.0, "44.1 kHz"},
        {"kMDItemAudioSampleRate", 48000.0, "48 kHz"},
        {"kMDItemAperture", 4.0, "\u0192/4.0"},
        {"kMDItemTempo", 120.5, "120.5 bpm"},
        {"kMDItemPageWidth", 595.0, "595 pt"},
        {"kMDItemOrientation", 6.0, "Rotated 90° CW"},
        {"kMDItemFlashOnOff", true, "On"},
        {"kMDItemPixelWidth", 1920.0, "1,920"},
        {"kMDItemVersion", 2.5, "2.5"},
        {"kMDItemVersion", nan, "nan"},
        {"kMDItemVersion", 1e300, "1E+300"},
        {"kMDItemKeywords", QStringList {QStringLiteral("a"), QStringLiteral("b")}, "a, b"},
        {"kMDItemTitle", QVariant(), ""},
        {"gpsAltitude", 35.9, "35 m"},
        {"gpsAltitude", -12.7, "-12 m"},
        {"gpsAltitude", inf, ""},
        {"gpsLatitude", nan, ""},
        {"exposureTime", nan, ""},
        {"meteringMode", 255.0, "Other"},
        {"colorProfile", QString(), "No color profile"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(
            MetadataReaders::metadataText(QLatin1String(row.key), row.value), QString::fromUtf8(row.text))
            << row.key;
}

TEST_F(MetadataReadersTest, aPositionIsStoredWholeOnTheItemWhicheverOfItsKeysWasAsked)
{
    FileItem item(QUrl::fromLocalFile(dir.write(QStringLiteral("p.jpg"))));
    // Neither coordinate is requested, only the altitude, yet the latitude set below still has to
    // be cleared: a position is replaced as a unit, so an old latitude cannot remain beside a new
    // altitude.
    const QSet<QString> keys {
        QStringLiteral("gpsAltitude"), QStringLiteral("pixelSize"), QStringLiteral("dpi")};
    // A GPS record holding only an altitude: both coordinates are cleared, their letters empty.
    item.editRare().imGpsLatitude = 10.0;
    const QVariantMap values {{QStringLiteral("gps"), true}, {QStringLiteral("gpsAltitude"), 12.7},
        {QStringLiteral("pixelSize"), QSize(4032, 3024)}, {QStringLiteral("dpi"), 300.0},
        {QStringLiteral("dpiHeight"), 300.0}};
    EXPECT_TRUE(MetadataReaders::applyImageMetadata(item, keys, values));
    EXPECT_TRUE(item.hasGps());
    EXPECT_EQ(item.rare().imGpsLatitude, std::nullopt);
    EXPECT_EQ(item.rare().imGpsAltitude, 12.7);
    EXPECT_EQ(item.rare().imGpsLatitudeRef, QString());
    EXPECT_EQ(item.metadataStrings().value(QStringLiteral("gpsAltitude")), QStringLiteral("12 m"));
    // The pixel size goes into the item's own integer fields and gets no entry among the strings,
    // as checked just below.
    EXPECT_EQ(item.imPixelWidth, 4032);
    EXPECT_EQ(item.imPixelHeight, 3024);
    EXPECT_FALSE(item.metadataStrings().contains(QStringLiteral("pixelSize")));
    // Equal resolutions collapse to a single number, unlike the 72 × 144 of the photo. Applying
    // "dpi" also fills in the dpiWidth text, although only "dpi" was requested.
    EXPECT_EQ(item.metadataStrings().value(QStringLiteral("dpi")), QStringLiteral("300"));
    EXPECT_EQ(item.metadataStrings().value(QStringLiteral("dpiWidth")), QStringLiteral("300"));
    // Nothing new: nothing changes; a later read without a record leaves hasGps set.
    EXPECT_FALSE(MetadataReaders::applyImageMetadata(item, keys, values));
    // An empty result does not reset everything: the GPS flag and the pixel size keep their
    // earlier values.
    MetadataReaders::applyImageMetadata(item, keys, {});
    EXPECT_TRUE(item.hasGps());
    EXPECT_EQ(item.imPixelWidth, 4032);
}

// Damaged metadata never stops a read: EXIF cut short, EXIF whose directories point anywhere or at
// themselves, and XMP that is no XML give what can still be read (the picture's size), never a
// crash or a hang.
TEST_F(MetadataReadersTest, damagedMetadataStillGivesWhatCanBeRead)
{
    QByteArray plain;
    {
        // The inner block ends the buffer's life before the bytes it wrote into plain are used.
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        QImage(64, 48, QImage::Format_RGB32).save(&buffer, "JPEG");
    }
    // An APP1 segment right after the start of the picture.
    const auto withSegment = [&plain](const QByteArray& body) {
        char length[2];
        // The segment length is big-endian and counts its own two bytes but not the marker. The
        // looping EXIF body is 6 + 26 = 32 bytes, so its length field says 34. A body over 65,533
        // bytes would not fit the field.
        qToBigEndian(quint16(body.size() + 2), length);
        // The first two bytes of a JPEG mark its start, so the new segment goes between them and
        // the rest of the picture.
        return plain.left(2) + QByteArray("\xFF\xE1", 2) + QByteArray(length, 2) + body + plain.mid(2);
    };
    const auto littleEndian16 = [](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        return QByteArray(bytes, 2);
    };
    // The explicit lengths here and in the XMP case keep the zero bytes that belong to the
    // identifiers; a C string would stop at the first one.
    const QByteArray exif("Exif\0\0", 6);
    // The little-endian TIFF mark. With the four-byte offset that follows it, the header is 8
    // bytes long, so an offset of 8 points at the first directory. In selfLoop both the entry's
    // value and the next-directory link are 8, and a reader that simply followed them would never
    // finish.
    const QByteArray tiff = QByteArray("II*\0", 4);
    // One entry, the EXIF directory pointer, aimed at its own directory; the next directory too.
    const QByteArray selfLoop = tiff + littleEndian32(8) + littleEndian16(1) + littleEndian16(0x8769)
        + littleEndian16(4) + littleEndian32(1) + littleEndian32(8) + littleEndian32(8);
    // A directory that claims 65,535 entries far past the end, at an offset past the end.
    const QByteArray farOff = tiff + littleEndian32(8) + littleEndian16(0xFFFF) + littleEndian16(0x010F)
        + littleEndian16(2) + littleEndian32(0x7FFFFFF0) + littleEndian32(0x7FFFFFF0);
    QFile camera(writePhoto(dir));
    ASSERT_TRUE(camera.open(QIODevice::ReadOnly));
    const QByteArray photo = camera.readAll();
    // The first file ends three characters into the model name, inside the EXIF segment and before
    // the picture's dimensions, so no size is expected from it. The others have a whole picture
    // behind the damaged segment.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool hasSize;
    } cases[] = {
        {"cut.jpg", photo.left(photo.indexOf("QX-100") + 3), false},
        {"loop.jpg", withSegment(exif + selfLoop), true},
        {"far.jpg", withSegment(exif + farOff), true},
        {"xmp.jpg",
            withSegment(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta><rdf:RDF <<< not xml"),
            true},
    };
    for (const auto& row : cases) {
        FileItem item(QUrl::fromLocalFile(dir.write(QString::fromLatin1(row.name), row.bytes)));
        item.isImage = true;
        // Declared outside the macro because the assignment happens within EXPECT_NO_THROW and the
        // result is needed afterwards.
        QVariantMap values;
        EXPECT_NO_THROW(values = MetadataReaders::readImageMetadata(item, allKeys())) << row.name;
        // For the cut file the check ends with not throwing; for the rest, the width shows that
        // reading went on past the damage.
        if (row.hasSize)
            EXPECT_EQ(values.value(QStringLiteral("kMDItemPixelWidth")).toDouble(), 64.0) << row.name;
    }
}
