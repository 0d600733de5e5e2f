/*
 * Checks metadata reading from end to end: helpers write a photo and a song with known tags, a
 * reader turns each into raw values by key, and expectValues compares both the raw value and its
 * display text. Other tests cover the attribute tables behind the columns, the applying of values
 * to an item, and number formatting alone. The readers' fixture fixes the default locale, because
 * digit grouping and decimal signs in the expected texts depend on it.
 */
#include "info/MetadataReaders.h"
#include "info/MetadataAttributes.h"
#include "model/files/FileItem.h"
#include "platform/ExtendedAttributes.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QLocale>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

namespace {

// Asking for every known key makes a missing key meaningful: the file did not yield it, rather
// than nobody having asked.
QSet<QString> allKeys()
{
    return knownMetadataAttributeKeys();
}

// A small JPEG with what a camera writes: EXIF with GPS, and IPTC keywords.
QString writePhoto(const TempDir& dir)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory and stored first, because Exiv2 below opens an existing
    // file and adds to it.
    QImage(64, 48, QImage::Format_RGB32).save(&buffer, "JPEG");
    const QString path = dir.write(QStringLiteral("photo.jpg"), bytes);
    // Releasing the pointer and wrapping it again works whichever smart pointer type open()
    // returns.
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path.toStdString()).release());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Quenlith";
    exif["Exif.Image.Model"] = "QX-100";
    exif["Exif.Image.Artist"] = "Ada Lovelace";
    // The two resolutions differ on purpose of the check: a reader that swapped width and height
    // would fail.
    exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(144, 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
    exif["Exif.Photo.ColorSpace"] = uint16_t(1);
    // Kept as a fraction, 1/125 gives the raw value 0.008 and yet the text "1/125 s".
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
    // The field packs several flags; its lowest bit says that the flash fired, which the reader
    // reports as 1.0.
    exif["Exif.Photo.Flash"] = uint16_t(0x19);
    exif["Exif.Photo.WhiteBalance"] = uint16_t(1);
    exif["Exif.Photo.ExposureProgram"] = uint16_t(3);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:17 14:30:05";
    Exiv2::URationalValue latitude;
    // Degrees, minutes and seconds are three separate fractions: 48 + 51/60 + 30/3600 = 48.858333.
    latitude.read("48/1 51/1 30/1");
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    Exiv2::URationalValue longitude;
    longitude.read("2/1 21/1 0/1");
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), &longitude);
    // The stored angle has no sign, so the reference letter supplies it: 2 + 21/60 = 2.35 becomes
    // -2.35 for west.
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
    Exiv2::IptcData& iptc = image->iptcData();
    for (const char* keyword : {"harbour", "dusk"}) {
        Exiv2::StringValue value(keyword);
        // Adding appends a second entry under the same key, where assigning by key would replace
        // the first keyword.
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
    }
    // Everything set above lives in memory until this call writes it into the file.
    image->writeMetadata();
    return path;
}

QByteArray littleEndian32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    // The length is given explicitly because small numbers contain zero bytes, which would
    // otherwise end the string early.
    return QByteArray(bytes, 4);
}

// Builds an identifier, a length and a body. The identifier must have exactly four characters, as
// nothing here checks it. The length counts the body without its padding: "Folk" with its closing
// zero is 5 bytes, so the field says 5, one pad byte follows, and the chunk takes 14 bytes.
QByteArray riffChunk(const char* id, const QByteArray& body)
{
    // Chunks are padded to an even length.
    return QByteArray(id) + littleEndian32(quint32(body.size())) + body + QByteArray(body.size() % 2, '\0');
}

// A second of 8 kHz mono 16-bit silence in a WAV file whose INFO list names title, artist, album,
// genre, date and track, as tagging programs write it.
QString writeSong(const TempDir& dir)
{
    // The list type has to come first in the body, ahead of the tag chunks.
    QByteArray info("INFO");
    const std::pair<const char*, const char*> tags[] = {{"INAM", "Harbour Song"}, {"IART", "The Quays"},
        {"IPRD", "Tides"}, {"IGNR", "Folk"}, {"ICRD", "1987-06-01"}, {"IPRT", "3/12"}};
    for (const auto& [id, text] : tags)
        info += riffChunk(id, QByteArray(text) + '\0');
    QByteArray format;
    QDataStream stream(&format, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, so the order must be switched before the first
    // field goes out.
    stream.setByteOrder(QDataStream::LittleEndian);
    // In order: PCM format, one channel, sample rate, bytes per second, bytes per sample frame,
    // bits per sample. The fields depend on each other: 8000 samples of 2 bytes make 16000 bytes
    // per second, so the 16000 data bytes below last one second.
    stream << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    // The blank in "fmt " is part of the four-character identifier.
    const QByteArray body = QByteArray("WAVE") + riffChunk("fmt ", format) + riffChunk("LIST", info)
        + riffChunk("data", QByteArray(16000, '\0'));
    // The outer chunk goes last because its length covers the finished body.
    return dir.write(QStringLiteral("song.wav"), riffChunk("RIFF", body));
}

class MetadataReadersTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    TempDir dir;
};

struct Expected
{
    const char* key;
    // The type held here also selects the comparison: a double is compared with a tolerance,
    // anything else exactly.
    QVariant raw;
    const char* text;
};

// Checks only the listed keys, so further values in the map go unnoticed. It must return void for
// the fatal assertion inside, which ends the loop at the first missing key but not the calling
// test.
void expectValues(const QVariantMap& values, const std::vector<Expected>& rows)
{
    for (const Expected& row : rows) {
        const QString key = QLatin1String(row.key);
        SCOPED_TRACE(row.key);
        ASSERT_TRUE(values.contains(key));
        // Computed fractions such as 28/10 need the tolerance. The value read is converted to a
        // double first, so its stored numeric type is not checked.
        if (row.raw.typeId() == QMetaType::Double)
            EXPECT_NEAR(values.value(key).toDouble(), row.raw.toDouble(), 1e-6);
        else
            EXPECT_EQ(values.value(key), row.raw);
        // The text is made from the value that was read, not from the expected one, so this covers
        // reading and formatting together.
        EXPECT_EQ(MetadataReaders::metadataText(key, values.value(key)), QString::fromUtf8(row.text));
    }
}

} // namespace

TEST(MetadataAttributes, tablesMergeIntoOneColumnPerAttributeLabelledByTheFirstTable)
{
    const QList<MetadataAttributeLabel>& merged = metadataColumnAttributes();
    QSet<QString> names;
    for (const MetadataAttributeLabel& entry : merged) {
        EXPECT_TRUE(entry.name.startsWith(QLatin1String("kMDItem"))) << entry.name.toStdString();
        EXPECT_FALSE(entry.label.isEmpty());
        EXPECT_FALSE(names.contains(entry.name)) << entry.name.toStdString();
        names.insert(entry.name);
    }
    // Comparing whole sets catches both a column without a known key and a known key without a
    // column.
    EXPECT_EQ(names, knownMetadataAttributeKeys());
    // In both the audio and the video table: one column, the audio table's label.
    const auto codecs = std::find_if(merged.cbegin(), merged.cend(),
        [](const MetadataAttributeLabel& entry) { return entry.name == u"kMDItemCodecs"; });
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(codecs, merged.cend());
    EXPECT_EQ(codecs->label, QStringLiteral("Codecs"));
    qsizetype listed = 0;
    for (const auto* table : {&commonMetadataAttributes(), &audioMetadataAttributes(),
             &videoMetadataAttributes(), &imageMetadataAttributes(), &exifMetadataAttributes()})
        listed += table->size();
    // The tables together hold more entries than the merged list only if at least one attribute is
    // listed more than once, so this shows that merging really removed something.
    EXPECT_GT(listed, merged.size());
}

TEST_F(MetadataReadersTest, photoGivesItsCameraExposureGpsAndKeywords)
{
    // The listing tells an item's kind from its content type.
    FileItem photo(QUrl::fromLocalFile(writePhoto(dir)));
    photo.isImage = true;
    const QVariantMap values = MetadataReaders::readImageMetadata(photo, allKeys());
    // Coordinates keep their sign in the text here and get no compass letter. The pixel count is
    // the product 64 x 48 = 3072.
    expectValues(values,
        {
            {"kMDItemAcquisitionMake", QStringLiteral("Quenlith"), "Quenlith"},
            {"kMDItemAcquisitionModel", QStringLiteral("QX-100"), "QX-100"},
            {"kMDItemAuthors", QStringList {QStringLiteral("Ada Lovelace")}, "Ada Lovelace"},
            {"kMDItemKeywords", QStringList {QStringLiteral("harbour"), QStringLiteral("dusk")},
                "harbour, dusk"},
            {"kMDItemExposureTimeSeconds", 0.008, "1/125 s"},
            {"kMDItemFNumber", 2.8, "f/2.8"},
            {"kMDItemISOSpeed", 200.0, "200"},
            {"kMDItemFocalLength", 35.0, "35 mm"},
            {"kMDItemFlashOnOff", 1.0, "Yes"},
            {"kMDItemWhiteBalance", 1.0, "Manual"},
            {"kMDItemExposureProgram", QStringLiteral("Aperture priority"), "Aperture priority"},
            {"kMDItemColorSpace", QStringLiteral("sRGB"), "sRGB"},
            {"kMDItemResolutionWidthDPI", 72.0, "72 dpi"},
            {"kMDItemResolutionHeightDPI", 144.0, "144 dpi"},
            {"kMDItemLatitude", 48.858333333, "48\u00BA\u200951'\u200930\"\u2009"},
            {"kMDItemLongitude", -2.35, "-2\u00BA\u200921'\u20090\"\u2009"},
            {"kMDItemPixelWidth", 64.0, "64"},
            {"kMDItemPixelHeight", 48.0, "48"},
            {"kMDItemPixelCount", 3072.0, "3,072"},
        });
    // The EXIF date carries no time zone and is expected as local time.
    EXPECT_EQ(values.value(QStringLiteral("kMDItemContentCreationDate")).toDateTime(),
        QDateTime(QDate(2024, 5, 17), QTime(14, 30, 5)));
    // Nothing a picture cannot have.
    EXPECT_FALSE(values.contains(QStringLiteral("kMDItemAlbum")));
    EXPECT_FALSE(values.contains(QStringLiteral("kMDItemDurationSeconds")));
}

TEST_F(MetadataReadersTest, songGivesItsTagsAndStreamProperties)
{
    FileItem song(QUrl::fromLocalFile(writeSong(dir)));
    // The same reader serves pictures, sounds and films; the flag set on the item tells it which
    // kind it has.
    song.isAudio = true;
    const QVariantMap values = MetadataReaders::readImageMetadata(song, allKeys());
    // Some values are derived from the tags: the date "1987-06-01" gives the year 1987, and the
    // track "3/12" gives 3 without the total. The bit rate is 8000 samples x 16 bits x 1 channel =
    // 128000.
    expectValues(values,
        {
            {"kMDItemTitle", QStringLiteral("Harbour Song"), "Harbour Song"},
            {"kMDItemAuthors", QStringList {QStringLiteral("The Quays")}, "The Quays"},
            {"kMDItemAlbum", QStringLiteral("Tides"), "Tides"},
            {"kMDItemMusicalGenre", QStringLiteral("Folk"), "Folk"},
            {"kMDItemRecordingYear", 1987.0, "1987"},
            {"kMDItemAudioTrackNumber", 3.0, "3"},
            {"kMDItemDurationSeconds", 1.0, "0:01"},
            {"kMDItemAudioSampleRate", 8000.0, "8,000 Hz"},
            {"kMDItemAudioChannelCount", 1.0, "1"},
            {"kMDItemAudioBitRate", 128000.0, "128 kbit/s"},
            {"kMDItemCodecs", QStringList {QStringLiteral("pcm_s16le")}, "pcm_s16le"},
        });
    EXPECT_FALSE(values.contains(QStringLiteral("kMDItemAcquisitionMake")));
}

TEST_F(MetadataReadersTest, filmGivesItsPictureSizeCodecsAndTags)
{
    // The 50 frames are expected to last about two seconds.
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
    EXPECT_NEAR(values.value(QStringLiteral("kMDItemDurationSeconds")).toDouble(), 2.0, 0.05);
    // The exact rate depends on the encoder, so it only has to be positive.
    EXPECT_GT(values.value(QStringLiteral("kMDItemVideoBitRate")).toDouble(), 0);
    EXPECT_FALSE(values.contains(QStringLiteral("kMDItemAudioSampleRate")));
}

TEST_F(MetadataReadersTest, fileFactsComeFromTheFileSystemAndOnlyAskedKeysAreRead)
{
    const QString path = dir.write(QStringLiteral("download.txt"), "text");
    // The origin address is kept in an extended attribute, so the temporary folder must be on a
    // file system that supports them.
    ExtendedAttributes::set(path, QStringLiteral("xdg.origin.url"), "https://example.org/download.txt");
    // No kind flag is set: these two facts must be found for a plain file as well.
    const FileItem item(QUrl::fromLocalFile(path));
    const QSet<QString> keys {
        QStringLiteral("kMDItemWhereFroms"), QStringLiteral("kMDItemAttributeChangeDate")};
    const QVariantMap values = MetadataReaders::readImageMetadata(item, keys);
    // Equal sets mean that both requested keys were found and that nothing unrequested was read.
    EXPECT_EQ(QSet<QString>(values.keyBegin(), values.keyEnd()), keys);
    EXPECT_EQ(values.value(QStringLiteral("kMDItemWhereFroms")).toStringList(),
        QStringList {QStringLiteral("https://example.org/download.txt")});
    EXPECT_LE(qAbs(values.value(QStringLiteral("kMDItemAttributeChangeDate"))
                       .toDateTime()
                       .secsTo(QDateTime::currentDateTime())),
        60);
}

TEST_F(MetadataReadersTest, applyingReportsChangesAndDropsValuesNoLongerThere)
{
    FileItem item(QUrl::fromLocalFile(dir.write(QStringLiteral("a.txt"))));
    const QString make = QStringLiteral("kMDItemAcquisitionMake");
    const QString iso = QStringLiteral("kMDItemISOSpeed");
    const QSet<QString> keys {make, iso};
    // The steps share one item and build on each other, so their order matters. The first fills
    // it, the second repeats the same values and must report no change, and the third leaves out
    // the make while still asking for it, which must remove the old text.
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
        EXPECT_EQ(MetadataReaders::applyImageMetadata(item, keys, step.values), step.changed);
        EXPECT_EQ(item.metadataStrings(), step.strings);
        // The raw values are stored beside the texts and must lose the dropped key too.
        EXPECT_EQ(item.rare().metadataRawValues, step.values);
    }
}

TEST_F(MetadataReadersTest, textsOfNumbersCarryTheirUnits)
{
    // Durations show hours only when needed: 185 = 3 x 60 + 5 gives "3:05", while 3725 = 3600 + 2
    // x 60 + 5 gives "1:02:05" with padded minutes. Altitude is rounded to one decimal, with the
    // half in -12.25 going away from zero. An exposure of 2.5 seconds is written as a decimal
    // instead of a fraction.
    const struct
    {
        const char* key;
        double value;
        const char* text;
    } rows[] = {
        {"kMDItemDurationSeconds", 185, "3:05"},
        {"kMDItemDurationSeconds", 3725, "1:02:05"},
        {"kMDItemExposureTimeSeconds", 2.5, "2.5 s"},
        {"kMDItemVideoBitRate", 2500000, "2,500 kbit/s"},
        {"kMDItemAltitude", -12.25, "-12.3 m"},
        {"kMDItemFlashOnOff", 0, "No"},
        {"kMDItemWhiteBalance", 0, "Auto"},
        {"kMDItemPixelWidth", 1920, "1,920"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(
            MetadataReaders::metadataText(QLatin1String(row.key), row.value), QString::fromUtf8(row.text))
            << row.key;
}
