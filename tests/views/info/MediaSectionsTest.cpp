/*
 * Builds small picture, song and film files, hands them to the info sections that describe them,
 * and checks what those sections then display. A test writes its files into a temporary directory,
 * wraps a path with itemOf, passes it to showItem together with the shared States, and reads the
 * result back through rowsOf or by looking up child widgets by object name. Sections that read a
 * file fill in later, so those tests wait with waitUntil before comparing. The default locale, a
 * user default and the application palette belong to the whole process, so they are put back after
 * use.
 */
#include "model/info/MetadataReaders.h"
#include "model/prefs/States.h"
#include "platform/UserDefaults.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/info/ExifView.h"
#include "views/info/MediaPlayers.h"
#include "views/info/MetadataViews.h"
#include "views/info/TitledText.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

#include <exiv2/exiv2.hpp>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <gtest/gtest.h>

namespace {

// The kind flags are given by the caller, not detected from the file, so they alone tell a section
// whether the item is a picture, a sound or a film.
FileItemPtr itemOf(const QString& path, bool image, bool audio, bool video)
{
    auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(path));
    item->isImage = image;
    item->isAudio = audio;
    item->isVideo = video;
    return item;
}

// The rows of a section as "title|text", top to bottom.
QStringList rowsOf(const QWidget* section)
{
    QStringList rows;
    // The search goes through nested children and ignores visibility, so rows inside a collapsed
    // group are returned too.
    for (const TitledText* row : section->findChildren<TitledText*>())
        rows.append(row->title() + u'|' + row->shownText());
    return rows;
}

class MediaSectionsTest : public ::testing::Test
{
protected:
    // The expected texts depend on the locale: "4,032" and "May 17, 2024" are the English (United
    // States) forms.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    TempDir dir;
    States states;
};

} // namespace

TEST_F(MediaSectionsTest, exifRowsFollowTheirKeysAndMapsGoesOnlyOverHttps)
{
    const FileItemPtr photo = itemOf(dir.write(QStringLiteral("p.jpg")), true, false, false);
    photo->imPixelWidth = 4032;
    photo->imPixelHeight = 3024;
    // The row order is the view's own: DPI is expected before F number although it is given after
    // it. The key "unrelated" has no row.
    photo->setMetadataStrings({{QStringLiteral("fNumber"), QStringLiteral("\u0192/2.8")},
        {QStringLiteral("dpi"), QStringLiteral("72")}, {QStringLiteral("unrelated"), QStringLiteral("x")}});
    FileItemRareValues& gps = photo->editRare();
    // Parts of a unit are cut off, not rounded: 0.8688 × 60 = 52.128 gives 52', and 0.128 × 60 =
    // 7.68 gives 7". Likewise the altitude 35.9 reads 35 m. The value stays positive; the
    // hemisphere comes from the reference letter.
    gps.imGpsLatitude = 33.8688;
    gps.imGpsLatitudeRef = QStringLiteral("S");
    gps.imGpsLongitude = 151.2093;
    gps.imGpsLongitudeRef = QStringLiteral("E");
    gps.imGpsAltitude = 35.9;
    photo->setHasGps(true);
    ExifView view;
    view.showItem({photo, &states}, false);
    EXPECT_EQ(rowsOf(&view),
        (QStringList {QStringLiteral("Size in pixels: |4,032\u2009\u00D7\u20093,024"),
            QStringLiteral("DPI: |72"), QStringLiteral("F number: |\u0192/2.8"),
            QStringLiteral("Latitude: |33\u00B0\u200952'\u20097\"\u2009S"),
            QStringLiteral("Longitude: |151\u00B0\u200912'\u200933\"\u2009E"),
            QStringLiteral("Altitude: |35 m")}));
    auto* maps = view.findChild<QPushButton*>(QStringLiteral("openInMaps"));
    ASSERT_TRUE(maps);
    EXPECT_TRUE(maps->isEnabled());
    // An address in the clear would send the position unprotected: no button to press.
    UserDefaults::standard().set(
        QStringLiteral("mapsServiceAddress"), QStringLiteral("http://maps.example.org/"));
    view.showItem({photo, &states}, true);
    // The button is looked up again, so the check holds even if showing the item rebuilt it.
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("openInMaps"))->isEnabled());
    // The setting would outlive this test. The check above is an EXPECT, so a failure there still
    // reaches this line.
    UserDefaults::standard().remove(QStringLiteral("mapsServiceAddress"));
    // Not a picture: nothing.
    view.showItem({itemOf(dir.write(QStringLiteral("t.txt")), false, false, false), &states}, false);
    EXPECT_TRUE(view.isHidden());
}

TEST_F(MediaSectionsTest, aCameraPhotoShowsWhenAndWithWhichLensItWasTakenAndWhereOnce)
{
    const QString path = writeJpeg(dir, QStringLiteral("camera.jpg"), [](Exiv2::ExifData& exif) {
        exif["Exif.Image.Model"] = "QX-100";
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:17 14:30:05";
        exif["Exif.Photo.LensModel"] = "QX 35mm F2.8";
        // What writers put when they know no resolution.
        exif["Exif.Image.XResolution"] = Exiv2::URational(1, 1);
        exif["Exif.Image.YResolution"] = Exiv2::URational(1, 1);
        // With no known resolution the ratio 1/1 must not be shown as 1 dpi: the expected rows
        // have no DPI line.
        exif["Exif.Image.ResolutionUnit"] = uint16_t(1);
        // Degrees, minutes and seconds as fractions. Whole seconds must survive the reading: 2/1
        // 17/1 40/1 has to show as 40", not 39".
        addGpsPosition(exif, "48/1 51/1 30/1", "N", "2/1 17/1 40/1", "E");
        exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(35, 1);
    });
    const FileItemPtr photo = itemOf(path, true, false, false);
    MetadataReaders::readImageMetadata(photo, TaskHandle());
    // Reading finishes later, and the position flag serves as the sign that it has. The view is
    // filled only after that, so it finds a complete item.
    ASSERT_TRUE(waitUntil([&] { return photo->hasGps(); }));
    ExifView view;
    view.showItem({photo, &states}, false);
    // The time is formatted through the locale because the space before AM or PM differs between
    // Qt versions. The short format leaves out the seconds.
    const QString taken
        = QStringLiteral("May 17, 2024 ") + QLocale().toString(QTime(14, 30, 5), QLocale::ShortFormat);
    EXPECT_EQ(rowsOf(&view),
        (QStringList {QStringLiteral("Size in pixels: |64\u2009\u00D7\u200948"),
            QStringLiteral("Color model: |RGB"), QStringLiteral("Color profile: |No color profile"),
            QStringLiteral("Date taken: |") + taken, QStringLiteral("Device model: |QX-100"),
            QStringLiteral("Lens: |QX 35mm F2.8"),
            QStringLiteral("Latitude: |48\u00B0\u200951'\u200930\"\u2009N"),
            QStringLiteral("Longitude: |2\u00B0\u200917'\u200940\"\u2009E"),
            QStringLiteral("Altitude: |35 m")}));
}

TEST_F(MediaSectionsTest, aSongShowsItsTimeAndTagsAndAnotherSongReplacesThem)
{
    // The lengths differ, so the duration row tells the songs apart: 0:02 for the first, 0:01 for
    // the second. The artist is the same in both.
    const QString first = writeSound(dir, QStringLiteral("first.wav"), 2);
    const QString second = writeSound(dir, QStringLiteral("second.wav"), 1);
    for (const auto& [path, title] : {std::pair {first, "One"}, std::pair {second, "Two"}}) {
        TagLib::FileRef file(QFile::encodeName(path).constData());
        TagLib::PropertyMap properties;
        properties.insert("TITLE", TagLib::StringList(TagLib::String(title)));
        properties.insert("ARTIST", TagLib::StringList(TagLib::String("Band")));
        file.file()->setProperties(properties);
        ASSERT_TRUE(file.save());
    }
    MetadataView view;
    view.showItem({itemOf(first, false, true, false), &states}, false);
    // Another song at once: the first song's load writes nothing.
    view.showItem({itemOf(second, false, true, false), &states}, false);
    ASSERT_TRUE(waitUntil([&] { return rowsOf(&view).size() == 3; }));
    // Three rows could also come from the first song. The extra time lets a late result of its
    // load arrive, so that a wrong overwrite would show in the comparison.
    spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(rowsOf(&view),
        (QStringList {QStringLiteral("Duration: |0:01"), QStringLiteral("Artist: |Band"),
            QStringLiteral("Title: |Two")}));
    // Another song: its load clears the rows at once; the time shown stays until the new one is read.
    view.showItem({itemOf(first, false, true, false), &states}, false);
    // No events run between showItem and this check, so it sees the state before the new load can
    // deliver: tags gone, old time still there.
    EXPECT_EQ(rowsOf(&view), QStringList {QStringLiteral("Duration: |0:01")});
    ASSERT_TRUE(waitUntil([&] { return rowsOf(&view).size() == 3; }));
    EXPECT_EQ(rowsOf(&view).first(), QStringLiteral("Duration: |0:02"));
}

TEST_F(MediaSectionsTest, sectionsGroupAPicturesAttributesCollapsed)
{
    const QString path = writeJpeg(dir, QStringLiteral("turned.jpg"), [](Exiv2::ExifData& exif) {
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Image.Artist"] = "Ada";
    });
    MetadataView2 view;
    view.showItem({itemOf(path, true, false, false), &states}, false);
    // The test never calls show(); the view unhides itself once the attributes are loaded.
    ASSERT_TRUE(waitUntil([&] { return !view.isHidden(); }));
    QWidget* image = view.findChild<QWidget*>(QStringLiteral("More image metadata"));
    QWidget* common = view.findChild<QWidget*>(QStringLiteral("More common metadata"));
    ASSERT_TRUE(image && common);
    EXPECT_EQ(rowsOf(image), QStringList {QStringLiteral("Orientation: |Rotated 90° CW")});
    // Pixel sizes are no common rows; the groups open on a click.
    EXPECT_TRUE(rowsOf(common).contains(QStringLiteral("Authors: |Ada")));
    for (const QString& row : rowsOf(common))
        EXPECT_FALSE(row.startsWith(QLatin1String("Pixel"))) << row.toStdString();
    EXPECT_TRUE(image->findChild<QWidget*>(QStringLiteral("rows"))->isHidden());
    image->findChild<QToolButton*>(QStringLiteral("disclosure"))->click();
    EXPECT_FALSE(image->findChild<QWidget*>(QStringLiteral("rows"))->isHidden());
    // A group without attributes is not created at all, rather than left empty.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("More audio metadata")), nullptr);
}

// A group's heading is drawn in the theme's text colour, also after the appearance changes from light
// to dark while it shows: its letters stand out on the dark background.
TEST_F(MediaSectionsTest, aGroupsHeadingStaysReadableAfterTheAppearanceChanges)
{
    // The artist is there only to give the common group a row, without which there would be no
    // heading to look at.
    const QString path = writeJpeg(
        dir, QStringLiteral("plain.jpg"), [](Exiv2::ExifData& exif) { exif["Exif.Image.Artist"] = "Ada"; });
    QPalette dark;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x30, 0x30, 0x30));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xee, 0xee, 0xee));
    // Runs also when an ASSERT leaves the test early. Being declared before the view, it restores
    // the palette after the view is destroyed.
    const auto restore = qScopeGuard([] { QApplication::setPalette(QPalette()); });
    MetadataView2 view;
    view.showItem({itemOf(path, true, false, false), &states}, false);
    ASSERT_TRUE(waitUntil([&] { return !view.isHidden(); }));
    view.resize(300, 200);
    view.show();
    QWidget* common = view.findChild<QWidget*>(QStringLiteral("More common metadata"));
    ASSERT_TRUE(common);
    auto* heading = common->findChild<QToolButton*>(QStringLiteral("disclosure"));
    ASSERT_TRUE(heading);
    // Lets the heading be painted with the old palette first, so that the change really reaches a
    // showing widget.
    spinEventLoop(std::chrono::milliseconds(30));
    QApplication::setPalette(dark);
    spinEventLoop(std::chrono::milliseconds(30));
    const QImage shot = view.grab(QRect(heading->mapTo(&view, QPoint()), heading->size())).toImage();
    // Counts pixels lighter than 150. The dark background has lightness 48 and the text 238, so
    // only letters drawn in the new text colour pass; a heading still in dark letters would leave
    // almost none.
    int light = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            light += shot.pixelColor(x, y).lightness() > 150;
    EXPECT_GT(light, 10);
}

// A sound's player never starts by itself; another sound gets a stopped player of its own; a film
// is left to the preview; a section that leaves lets its player go.
TEST_F(MediaSectionsTest, theSoundPlayerWaitsForTheUserAndFollowsTheItem)
{
    const QString first = writeSound(dir, QStringLiteral("first.wav"), 2);
    const QString second = writeSound(dir, QStringLiteral("second.wav"), 1);
    MediaPlayerSection section;
    // The same section takes both sounds, so the second round checks the replacement of an
    // existing player.
    for (const QString& path : {first, second}) {
        section.showItem({itemOf(path, false, true, false), &states}, false);
        ASSERT_TRUE(section.player());
        EXPECT_EQ(section.player()->property("source").toUrl(), QUrl::fromLocalFile(path));
        // Gives a player that starts by itself the time to do so before it is checked.
        spinEventLoop(std::chrono::milliseconds(300));
        EXPECT_FALSE(section.player()->property("playing").toBool());
        EXPECT_FALSE(section.isHidden());
    }
    section.showItem(
        {itemOf(writeVideo(dir, QStringLiteral("film.mp4"), 5), false, false, true), &states}, false);
    EXPECT_EQ(section.player(), nullptr);
    section.showItem({itemOf(first, false, true, false), &states}, false);
    // Makes sure there is a player again, so that its absence below is the work of clearItem.
    ASSERT_TRUE(section.player());
    section.clearItem();
    EXPECT_EQ(section.player(), nullptr);
    EXPECT_TRUE(section.isHidden());
}
