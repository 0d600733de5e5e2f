/*
 * Checks how tags and timing of media files become labelled, readable rows, using real sound and
 * video files made in a temporary folder. Tags go in through TagLib or the video writer and come
 * back through the loaders, so each expectation covers the whole path from disk to text. The
 * fixture fixes the process-wide default locale during its tests; the first test needs no files
 * and runs without it.
 */
#include "info/MediaMetadata.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QLocale>

#include <limits>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <gtest/gtest.h>

namespace {

// Tags written the way tagging programs write them, through TagLib.
void tagSound(const QString& path, const std::vector<std::pair<const char*, const char*>>& tags)
{
    TagLib::FileRef file(QFile::encodeName(path).constData());
    // A fatal assertion returns only from this helper, so the calling test carries on after a
    // failure here.
    ASSERT_FALSE(file.isNull());
    TagLib::PropertyMap properties;
    for (const auto& [name, value] : tags)
        properties.insert(name, TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
    // The new properties exist only in memory until save() writes them to disk.
    file.file()->setProperties(properties);
    ASSERT_TRUE(file.save());
}

class MediaMetadataTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    TempDir dir;
};

} // namespace

TEST(MediaMetadata, labelsAndValueTextsOfTheCommonKeys)
{
    EXPECT_EQ(commonKeyLabel(QStringLiteral("creationDate")), QStringLiteral("Creation Date"));
    EXPECT_EQ(commonKeyLabel(QStringLiteral("albumName")), QStringLiteral("Album Name"));
    EXPECT_EQ(commonKeyLabel(QStringLiteral("lastModifiedDate")), QStringLiteral("Last Modified Date"));
    // Both timed rows name the same instant: 12:20:30 at +02:00 is 10:20:30 in UTC. Fractions of a
    // second are dropped, and a date without a time stays as it is.
    const char* const utc = "2023-05-01 10:20:30 +0000";
    const struct
    {
        // The key chooses the formatting, which is why a title that looks like a timestamp passes
        // through unchanged. For a location, 0.8577 degrees is 51.462 minutes and 0.462 minutes is
        // 27.72 seconds, shown as 27, so the fraction is cut and not rounded. The sign turns into
        // a compass letter, the altitude is left out, and text without the closing slash is
        // returned untouched.
        const char* key;
        const char* value;
        const char* text;
    } rows[] = {
        {"creationDate", "2023-05-01T10:20:30.123Z", utc},
        {"creationDate", "2023-05-01T12:20:30+02:00", utc},
        {"creationDate", "2023-05-01", "2023-05-01"},
        {"location", "+48.8577+002.2950+035.000/", "48\u00BA\u200951'\u200927\"\u2009N  2\u00BA\u200917'\u200942\"\u2009E"},
        {"location", "-33.8568+151.2153/", "33\u00BA\u200951'\u200924\"\u2009S  151\u00BA\u200912'\u200955\"\u2009E"},
        {"location", "-33.8568+151.2153", "-33.8568+151.2153"},
        {"title", "2023-05-01T10:20:30Z", "2023-05-01T10:20:30Z"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mediaRowText(QLatin1String(row.key), QString::fromUtf8(row.value)), QString::fromUtf8(row.text))
            << row.key << " " << row.value;
}

TEST_F(MediaMetadataTest, aTaggedSoundGivesTrimmedCommonRowsItsTimeAndNoPictureSize)
{
    const QString song = writeSound(dir, QStringLiteral("song.wav"), 2);
    // Surrounding blanks and line breaks are trimmed; the album is nothing but those, so it must
    // give no row at all.
    tagSound(song, {{"TITLE", "  Song \n"}, {"ARTIST", "Band"}, {"ALBUM", " \n "}});
    // Our readers find the album's absence and the artist: the index check holds for any tagged file.
    EXPECT_TRUE(hasIndexedAudioAttributes(QUrl::fromLocalFile(song)));
    const MediaMetadataValues values = loadMediaMetadata(QUrl::fromLocalFile(song));
    EXPECT_EQ(values.rows,
        (QMap<QString, QString> {{QStringLiteral("Artist"), QStringLiteral("Band")},
            {QStringLiteral("Title"), QStringLiteral("Song")}}));
    EXPECT_EQ(values.duration, std::chrono::milliseconds(2000));
    // A sound has no size at all, unlike an unreadable file, which gives a zero size.
    EXPECT_EQ(values.size, std::nullopt);
}

TEST_F(MediaMetadataTest, withoutCommonTagsTheFormatsOwnTagsAreLabelledAndVendorSkipped)
{
    const QString sound = writeSound(dir, QStringLiteral("mood.wav"));
    EXPECT_FALSE(hasIndexedAudioAttributes(QUrl::fromLocalFile(sound)));
    tagSound(sound, {{"MOOD_LEVEL", "calm"}, {"ALBUMARTIST", "The Quays"}});
    const QList<MetadataEntry> entries = loadFormatMetadataEntries(sound);
    QMap<QString, QString> labels;
    for (const MetadataEntry& entry : entries)
        labels.insert(entry.label, entry.value);
    EXPECT_EQ(labels.value(QStringLiteral("Mood Level")), QStringLiteral("calm"));
    EXPECT_EQ(labels.value(QStringLiteral("Album Artist")), QStringLiteral("The Quays"));
    EXPECT_TRUE(skippedFormatKeys().contains(QStringLiteral("VENDOR")));
    // This count has to change together with the label table.
    EXPECT_EQ(formatKeyLabels().size(), 18);
}

TEST_F(MediaMetadataTest, aFilmGivesItsPictureSizeAndWhatCannotBeReadGivesZero)
{
    // The 25 frames are expected to last about 1000 ms.
    const QString film = writeVideo(dir, QStringLiteral("film.mp4"), 25, {{QStringLiteral("title"), QStringLiteral("Dusk")}});
    const MediaMetadataValues values = loadMediaMetadata(QUrl::fromLocalFile(film));
    EXPECT_EQ(values.size, QSizeF(320, 240));
    EXPECT_EQ(values.rows.value(QStringLiteral("Title")), QStringLiteral("Dusk"));
    ASSERT_TRUE(values.duration);
    EXPECT_NEAR(double(values.duration->count()), 1000, 50);
    // The name promises a film but the bytes hold no container, so reading must fail without
    // leaving rows or a duration.
    const QString broken = dir.write(QStringLiteral("broken.mp4"), QByteArray(4096, 'x'));
    const MediaMetadataValues none = loadMediaMetadata(QUrl::fromLocalFile(broken));
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_EQ(none.duration, std::nullopt);
    EXPECT_EQ(none.size, QSizeF(0, 0));
}
