/*
 * Tests reading metadata from sounds and films, from single labels and value texts up to whole
 * files, including one on a simulated device. Most file tests write a small media file into a
 * TempDir, tag it through TagLib where needed, and compare what the loaders return. Results are
 * kept apart by kind: a sound has no picture size, while an unreadable file has a size of zero.
 * The device test also redirects the shared working folders and puts them back at its end.
 */
#include "model/info/MediaMetadata.h"

#include "model/utilities/SharedObjects.h"
#include "support/FolderAfcClient.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QLocale>

#include <limits>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <gtest/gtest.h>

namespace {

// Tags written the way tagging programs write them, through TagLib.
void tagSound(const QString& path, const std::vector<std::pair<const char*, const char*>>& tags)
{
    // The encoded name is a temporary that lives until the end of this statement, long enough for
    // the constructor to open the file.
    TagLib::FileRef file(QFile::encodeName(path).constData());
    // A failed ASSERT ends only this helper; the calling test goes on with an untagged file.
    ASSERT_FALSE(file.isNull());
    TagLib::PropertyMap properties;
    for (const auto& [name, value] : tags)
        properties.insert(name, TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
    // This changes the tags in memory only; nothing reaches the file until save() below.
    file.file()->setProperties(properties);
    ASSERT_TRUE(file.save());
}

// Fixes the default locale to US English so that texts which depend on it do not vary by machine.
// GoogleTest builds a new fixture for each test, so each one starts with an empty dir.
class MediaMetadataTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale belongs to the whole process, so it is given back for tests that run
    // later.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    TempDir dir;
};

} // namespace

TEST(MediaMetadata, labelsAndValueTextsOfTheCommonKeys)
{
    EXPECT_EQ(commonKeyLabel(QStringLiteral("creationDate")), QStringLiteral("Creation Date"));
    EXPECT_EQ(commonKeyLabel(QStringLiteral("albumName")), QStringLiteral("Album Name"));
    EXPECT_EQ(commonKeyLabel(QStringLiteral("lastModifiedDate")), QStringLiteral("Last Modified Date"));
    // The first two rows name the same instant: 12:20:30 at +02:00 is 10:20:30 in UTC. Fractions
    // of a second are dropped, and a date without a time stays as it is.
    const char* const utc = "2023-05-01 10:20:30 +0000";
    // Degrees are split by repeated multiplication by 60, and seconds are cut, not rounded:
    // 48.8577 leaves 0.8577 × 60 = 51.462 minutes, then 0.462 × 60 = 27.72, shown as 27. The sign
    // becomes N, S, E or W and the altitude is left out. Without the closing slash the text is not
    // taken as a location. The title row shows that the key decides, since a date there stays
    // untouched.
    const struct
    {
        const char* key;
        const char* value;
        const char* text;
    } rows[] = {
        {"creationDate", "2023-05-01T10:20:30.123Z", utc},
        {"creationDate", "2023-05-01T12:20:30+02:00", utc},
        {"creationDate", "2023-05-01", "2023-05-01"},
        {"location", "+48.8577+002.2950+035.000/",
            "48\u00B0\u200951'\u200927\"\u2009N  2\u00B0\u200917'\u200942\"\u2009E"},
        {"location", "-33.8568+151.2153/",
            "33\u00B0\u200951'\u200924\"\u2009S  151\u00B0\u200912'\u200955\"\u2009E"},
        {"location", "-33.8568+151.2153", "-33.8568+151.2153"},
        {"title", "2023-05-01T10:20:30Z", "2023-05-01T10:20:30Z"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(
            mediaRowText(QLatin1String(row.key), QString::fromUtf8(row.value)), QString::fromUtf8(row.text))
            << row.key << " " << row.value;
}

TEST_F(MediaMetadataTest, aTaggedSoundGivesTrimmedCommonRowsItsTimeAndNoPictureSize)
{
    const QString song = writeSound(dir, QStringLiteral("song.wav"), 2);
    // An album of nothing but white space is empty once trimmed and must give no row, which the
    // comparison of the whole map below confirms.
    tagSound(song, {{"TITLE", "  Song \n"}, {"ARTIST", "Band"}, {"ALBUM", " \n "}});
    // Our readers find the album's absence and the artist: the index check holds for any tagged file.
    EXPECT_TRUE(hasIndexedAudioAttributes(QUrl::fromLocalFile(song)));
    const MediaMetadataValues values = loadMediaMetadata(QUrl::fromLocalFile(song));
    EXPECT_EQ(values.rows,
        (QMap<QString, QString> {{QStringLiteral("Artist"), QStringLiteral("Band")},
            {QStringLiteral("Title"), QStringLiteral("Song")}}));
    EXPECT_EQ(values.duration, std::chrono::milliseconds(2000));
    // No value at all means that there is no picture; an unreadable file gives a size of 0 × 0
    // instead.
    EXPECT_EQ(values.size, std::nullopt);
}

TEST_F(MediaMetadataTest, withoutCommonTagsTheFormatsOwnTagsAreLabelledAndVendorSkipped)
{
    const QString sound = writeSound(dir, QStringLiteral("mood.wav"));
    // Checked before tagging, so the file carries none of the tags that the check looks for.
    EXPECT_FALSE(hasIndexedAudioAttributes(QUrl::fromLocalFile(sound)));
    tagSound(sound, {{"MOOD_LEVEL", "calm"}, {"ALBUMARTIST", "The Quays"}});
    // Reads only the file's own format tags, with labels made from the keys: MOOD_LEVEL becomes
    // "Mood Level".
    const QList<MetadataEntry> entries = loadFormatMetadataEntries(sound);
    QMap<QString, QString> labels;
    for (const MetadataEntry& entry : entries)
        labels.insert(entry.label, entry.value);
    EXPECT_EQ(labels.value(QStringLiteral("Mood Level")), QStringLiteral("calm"));
    EXPECT_EQ(labels.value(QStringLiteral("Album Artist")), QStringLiteral("The Quays"));
    EXPECT_TRUE(skippedFormatKeys().contains(QStringLiteral("VENDOR")));
    EXPECT_EQ(formatKeyLabels().size(), 18);
}

TEST_F(MediaMetadataTest, aFilmGivesItsPictureSizeAndWhatCannotBeReadGivesZero)
{
    const QString film = writeVideo(
        dir, QStringLiteral("film.mp4"), 25, {{QStringLiteral("title"), QStringLiteral("Dusk")}});
    const MediaMetadataValues values = loadMediaMetadata(QUrl::fromLocalFile(film));
    EXPECT_EQ(values.size, QSizeF(320, 240));
    EXPECT_EQ(values.rows.value(QStringLiteral("Title")), QStringLiteral("Dusk"));
    ASSERT_TRUE(values.duration);
    // Leaves 50 ms of room around one second, as a container's duration need not be exact to the
    // millisecond.
    EXPECT_NEAR(double(values.duration->count()), 1000, 50);
    const QString broken = dir.write(QStringLiteral("broken.mp4"), QByteArray(4096, 'x'));
    const MediaMetadataValues none = loadMediaMetadata(QUrl::fromLocalFile(broken));
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_EQ(none.duration, std::nullopt);
    EXPECT_EQ(none.size, QSizeF(0, 0));
}

// Every format's items are labelled in order, none merged; what cannot be read or named is passed over.
TEST_F(MediaMetadataTest, allMetadataItemsAreLabelledFormatByFormat)
{
    using Formats = QList<MediaMetadataFormat>;
    // Builds an item without a common key. The key is a QVariant so that a number can be passed as
    // well, which the last item of the first format below does.
    const auto own = [](const QVariant& key, const char* value) {
        return MediaMetadataItem {QString(), key, QString::fromUtf8(value)};
    };
    // Builds an item whose common key and own key are the same text.
    const auto common = [](const char* key, const char* value) {
        return MediaMetadataItem {QString::fromUtf8(key), QString::fromUtf8(key), QString::fromUtf8(value)};
    };
    // Folds each entry into "key=label=value", so one list comparison covers order, labels and
    // values together.
    const auto labels = [](const QList<MetadataEntry>& entries) {
        QStringList shown;
        for (const MetadataEntry& entry : entries)
            shown.append(entry.key + u'=' + entry.label + u'=' + entry.value);
        return shown;
    };
    EXPECT_TRUE(metadataEntriesOf(std::nullopt).isEmpty());
    EXPECT_TRUE(metadataEntriesOf(Formats {}).isEmpty());
    // A format that failed leaves the next one's items.
    EXPECT_EQ(
        labels(metadataEntriesOf(Formats {std::nullopt, QList {own(QStringLiteral("info-year"), "1999")}})),
        QStringList {QStringLiteral("info-year=Year=1999")});
    // Of the eight items in the first format five remain: VENDOR, the approximate duration and the
    // item with the number key are passed over. The label leaves out the "info-" prefix while the
    // key keeps it. The second creationDate stays as a sixth entry after the others, because equal
    // keys from different formats are not merged.
    const QList<MetadataEntry> entries = metadataEntriesOf(
        Formats {QList {common("creationDate", "2023"), common("artwork", "png"),
                     own(QStringLiteral("info-album"), "A"), own(QStringLiteral("TRACKNUMBER"), "3"),
                     own(QStringLiteral("info-encoder_settings"), "q5"), own(QStringLiteral("VENDOR"), "x"),
                     own(QStringLiteral("info-approximate duration in seconds"), "9"), own(42, "number key")},
            QList {common("creationDate", "2024")}});
    EXPECT_EQ(labels(entries),
        (QStringList {QStringLiteral("creationDate=Creation Date=2023"),
            QStringLiteral("artwork=Artwork=png"), QStringLiteral("info-album=Album Name=A"),
            QStringLiteral("TRACKNUMBER=Track Number=3"),
            QStringLiteral("info-encoder_settings=Encoder Settings=q5"),
            QStringLiteral("creationDate=Creation Date=2024")}));
}

// A real file: the container's common tags (libav) and then the file's own tags (TagLib).
TEST_F(MediaMetadataTest, allMetadataItemsOfAFileComeFromTheContainerAndItsOwnTags)
{
    const QString sound = writeSound(dir, QStringLiteral("tagged.wav"));
    tagSound(sound, {{"TITLE", "Dusk"}, {"MOOD_LEVEL", "calm"}});
    QStringList shown;
    for (const MetadataEntry& entry : loadAllMetadataItems(sound))
        shown.append(entry.key + u'=' + entry.label + u'=' + entry.value);
    // The same title appears twice. The spelling of the key tells the sources apart: "title" comes
    // from the container, "TITLE" from the file's own tags.
    EXPECT_TRUE(shown.contains(QStringLiteral("title=Title=Dusk"))) << shown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("TITLE=Title=Dusk"))) << shown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("MOOD_LEVEL=Mood Level=calm")))
        << shown.join(u',').toStdString();
    // Bytes that are no sound give an empty list, not an exception.
    EXPECT_TRUE(loadAllMetadataItems(dir.write(QStringLiteral("none.wav"), QByteArray(64, 'x'))).isEmpty());
}

// A device's sound is read from a private copy that goes afterwards; an unplugged device gives nothing.
TEST_F(MediaMetadataTest, aDeviceSoundIsReadFromACopyThatIsRemoved)
{
    TempDir phone;
    TempDir work;
    tagSound(writeSound(phone, QStringLiteral("memo.wav"), 2), {{"TITLE", "Memo"}});
    ConnectedFolderDevice device(QStringLiteral("00008030-00MD"), phone.path());
    // The working folders are shared by the whole process, so the present value is kept to be put
    // back at the end.
    const std::optional<QUrl> saved = workingFolders().appWorkFolderURL();
    // set() takes all three folders at once; the two that should not change are passed their
    // current values.
    workingFolders().set(workingFolders().privateTrashFolderURL(), QUrl::fromLocalFile(work.path()),
        workingFolders().favoritesFolderURL());

    const QUrl url = device.url(QStringLiteral("/memo.wav"));
    const std::optional<MediaMetadataValues> values = loadItemMediaMetadata(url);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->rows.value(QStringLiteral("Title")), QStringLiteral("Memo"));
    EXPECT_EQ(values->duration, std::chrono::milliseconds(2000));
    // The copy was made below the redirected work folder, so an empty DeviceCopies shows that it
    // was removed after reading.
    EXPECT_TRUE(folderEntries(work.filePath(QStringLiteral("DeviceCopies"))).isEmpty());
    // The same URL worked a moment ago, so an answer remembered from the first load would be
    // noticed here.
    device.afc->disconnected = true;
    EXPECT_FALSE(loadItemMediaMetadata(url).has_value());
    workingFolders().set(
        workingFolders().privateTrashFolderURL(), saved, workingFolders().favoritesFolderURL());
}

// The film player's proportions: the film's own within 0.75 … 4, 16:9 without a picture, 2 when
// the size cannot be read; the picture 273 points wide.
TEST_F(MediaMetadataTest, theFilmPlayerTakesTheFilmsProportionsWithinBounds)
{
    // The height is 273 divided by the bounded ratio. No ratio counts as 2 and gives 136.5; 16:9
    // gives 153.5625. An upright film of 1080 by 1920 has 0.5625, is raised to 0.75 and gets 364,
    // and 8 is lowered to 4, which gives 68.25.
    const struct
    {
        std::optional<double> ratio;
        double height;
    } rows[]
        = {{std::nullopt, 136.5}, {16.0 / 9.0, 153.5625}, {1080.0 / 1920.0, 364}, {8.0, 68.25}, {0.75, 364}};
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(videoPlayerHeight(videoPlayerAspect(row.ratio)), row.height)
            << row.ratio.value_or(-1);
    const QString film = writeVideo(dir, QStringLiteral("film.mp4"), 5);
    EXPECT_DOUBLE_EQ(videoAspectRatio(QUrl::fromLocalFile(film)), 320.0 / 240.0);
    EXPECT_DOUBLE_EQ(
        videoAspectRatio(QUrl::fromLocalFile(writeSound(dir, QStringLiteral("s.wav")))), 16.0 / 9.0);
    // An unreadable film throws instead of returning 16:9, so a caller can tell it from a sound,
    // which has no picture but can be read.
    EXPECT_THROW(
        videoAspectRatio(QUrl::fromLocalFile(dir.write(QStringLiteral("x.mp4"), QByteArray(4096, 'x')))),
        std::exception);
}

// A tag of 100,000 characters with line breaks is one trimmed row of at most 4,096 characters.
TEST_F(MediaMetadataTest, aHugeTagWithLineBreaksIsOneBoundedRow)
{
    const QString sound = writeSound(dir, QStringLiteral("long.wav"));
    // The leading line break is there for the trimming check below; the one in the middle
    // separates two runs of 50,000 letters.
    const std::string huge = "\n" + std::string(50000, 'a') + "\n" + std::string(50000, 'b');
    // The list holds bare pointers, so huge has to outlive the call.
    tagSound(sound, {{"TITLE", huge.c_str()}, {"ARTIST", "Band"}});
    const MediaMetadataValues values = loadMediaMetadata(QUrl::fromLocalFile(sound));
    const QString title = values.rows.value(QStringLiteral("Title"));
    EXPECT_FALSE(title.isEmpty());
    // Only the upper bound is checked, not an exact length.
    EXPECT_LE(title.size(), 4096);
    EXPECT_FALSE(title.startsWith(u'\n'));
    // The shortened title must not push out or cut the other tags.
    EXPECT_EQ(values.rows.value(QStringLiteral("Artist")), QStringLiteral("Band"));
}
