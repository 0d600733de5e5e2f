#include "views/area/FilesViewFixture.h"

#include "model/devices/AFCLocalPreview.h"
#include "model/utilities/SharedObjects.h"
#include "platform/NotificationCenter.h"
#include "platform/ThemeIcons.h"
#include "support/MediaFixtures.h"
#include "support/ScriptedDevice.h"
#include "views/gallery/FilesGalleryView.h"
#include "views/gallery/GalleryControlRow.h"
#include "views/gallery/GalleryMedia.h"
#include "views/gallery/GalleryPreview.h"
#include "views/gallery/GalleryStripe.h"

#include <exiv2/exiv2.hpp>

#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleFactory>
#include <QToolButton>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <optional>

namespace {

// A JPEG of `size` whose EXIF orientation is `orientation` (6: turned a quarter clockwise to view).
void writeJpeg(const QString& path, QSize size, int orientation = 0)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, "JPEG"));
    if (orientation == 0)
        return;
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    file->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
    file->writeMetadata();
}

quint32 crc32Of(const QByteArray& data)
{
    quint32 crc = 0xffffffff;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A well-formed PNG header that claims 60000 × 60000 pixels, and a few bytes of nothing.
QByteArray pngBomb()
{
    QByteArray data = QByteArray::fromHex("89504e470d0a1a0a");
    QByteArray chunk("IHDR");
    char numbers[8];
    qToBigEndian<quint32>(60000, numbers);
    qToBigEndian<quint32>(60000, numbers + 4);
    chunk.append(numbers, 8);
    chunk.append(QByteArray::fromHex("0806000000"));
    char length[4];
    qToBigEndian<quint32>(13, length);
    data.append(length, 4);
    data.append(chunk);
    char crc[4];
    qToBigEndian<quint32>(crc32Of(chunk), crc);
    data.append(crc, 4);
    data.append(QByteArray(64, '\0'));
    return data;
}

// Two seconds of a 440 Hz tone as 22.05 kHz, 16-bit mono PCM in a WAV file.
QByteArray toneWav()
{
    const int rate = 22050;
    const int samples = rate * 2;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        char bytes[2];
        qToLittleEndian(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), bytes);
        pcm.append(bytes, 2);
    }
    QByteArray data("RIFF");
    auto append32 = [&data](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        data.append(bytes, 4);
    };
    auto append16 = [&data](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        data.append(bytes, 2);
    };
    append32(quint32(36 + pcm.size()));
    data.append("WAVEfmt ");
    append32(16);
    append16(1);
    append16(1);
    append32(rate);
    append32(rate * 2);
    append16(2);
    append16(16);
    data.append("data");
    append32(quint32(pcm.size()));
    return data + pcm;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class GalleryFixture : public FilesViewFixture
{
protected:
    void TearDown() override
    {
        FilesViewFixture::TearDown();
        Preferences::shared().storage().remove(QStringLiteral("fileView"));
    }

    void showGallery()
    {
        showFolder(temp.path());
        states->setViewType(FileViewType::Gallery);
        ASSERT_TRUE(waitUntil([&] { return gallery()->isVisible(); }));
        view->resize(1000, 700);
        QCoreApplication::processEvents();
    }

    FilesGalleryView* gallery() const { return view->galleryHost(); }
    GalleryPreview* preview() const { return gallery()->preview(); }
    GalleryStripe* strip() const { return gallery()->strip(); }

    // The top folder of the phone `udid` as the gallery.
    void showDeviceGallery(const QString& udid)
    {
        DirItemPtr node = DirItem::create({.path = QStringLiteral(""),
            .prefix = QStringLiteral("idevice-%1:").arg(udid),
            .name = QStringLiteral("phone"),
            .children = DirItemList()});
        node->destinationUrl = QUrl(QStringLiteral("idevice://") + udid);
        showNode(node);
        states->setViewType(FileViewType::Gallery);
        ASSERT_TRUE(waitUntil([&] { return gallery()->isVisible(); }));
    }

    void select(const QStringList& names)
    {
        QItemSelection selection;
        for (const QString& name : names) {
            const QModelIndex index = model()->index(rowOf(name), 0);
            selection.select(index, index);
        }
        model()->selectionModel()->select(
            selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QStringList sorted = names;
        sorted.sort();
        ASSERT_TRUE(waitUntil([&] { return selectedNames() == sorted; }));
    }
    bool waitForPicture() const
    {
        return waitUntil([&] { return !preview()->isLoading() && !preview()->originalImage().isNull(); });
    }
};

} // namespace

TEST_F(GalleryFixture, asGalleryTheItemsStandInOneRowThatScrollsSideways)
{
    for (int i = 0; i < 40; ++i)
        temp.write(QStringLiteral("%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    showGallery();
    EXPECT_FALSE(table()->isVisible());
    EXPECT_EQ(view->focusProxy(), gallery());
    ASSERT_EQ(strip()->positions().size(), 40u);
    const QRect first = strip()->visualRect(model()->index(rowOf("00.txt"), 0));
    const QRect second = strip()->visualRect(model()->index(rowOf("01.txt"), 0));
    EXPECT_EQ(first.top(), second.top());
    EXPECT_GT(second.left(), first.right());
    EXPECT_EQ(first.width(), 128);
    EXPECT_GT(strip()->horizontalScrollBar()->maximum(), 0);
    // The strip sits under the preview, inside the gallery.
    EXPECT_LE(preview()->geometry().bottom(), gallery()->stripPane()->geometry().top());
    EXPECT_EQ(gallery()->stripPane()->geometry().bottom(), gallery()->rect().bottom());

    // A click selects in the window's one selection, shared with the table.
    QTest::mouseClick(strip()->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"01.txt"}; }));
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(rowOf("01.txt"), {}));
    QTest::mouseClick(strip()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
        strip()->visualRect(model()->index(rowOf("03.txt"), 0)).center());
    ASSERT_TRUE(waitUntil([&] { return selectedNames().size() == 3; }));

    // The wheel turned down scrolls towards the end.
    const int before = strip()->horizontalScrollBar()->value();
    QWheelEvent wheel(QPointF(50, 50), strip()->viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120),
        Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip()->viewport(), &wheel);
    EXPECT_GT(strip()->horizontalScrollBar()->value(), before);

    // Typing a name's beginning picks it.
    strip()->setFocus();
    QTest::keyClicks(strip(), "39");
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"39.txt"}; }));
}

// Right to left the strip runs from the right edge, as the icons view is mirrored: each next item
// stands left of the one before, a click and the arrows find the items where they are drawn, and a
// scroll to the last item brings it in from the left.
TEST_F(GalleryFixture, rightToLeftTheStripRunsFromTheRight)
{
    for (int i = 0; i < 30; ++i)
        temp.write(QStringLiteral("%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    showGallery();
    view->setLayoutDirection(Qt::RightToLeft);
    strip()->scrollToStart();
    QCoreApplication::processEvents();
    const auto rectOf = [&](const char* name) { return strip()->visualRect(model()->index(rowOf(name), 0)); };
    const QRect first = rectOf("00.txt");
    const QRect second = rectOf("01.txt");
    EXPECT_EQ(first.right(), strip()->viewport()->width() - 1 - GalleryStripe::sideInset);
    EXPECT_LT(second.right(), first.left());
    EXPECT_EQ(strip()->indexAt(second.center()), model()->index(rowOf("01.txt"), 0));
    // What is drawn there is the second item: the strip paints it where it says it is.
    const QImage drawn = strip()->viewport()->grab().toImage();
    const QColor background = drawn.pixelColor(strip()->viewport()->width() - 2, first.center().y());
    const auto inkedIn = [&](const QRect& rect) {
        int inked = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                inked += std::abs(drawn.pixelColor(x, y).lightness() - background.lightness()) > 80 ? 1 : 0;
        return inked;
    };
    EXPECT_GT(inkedIn(second), 20);
    EXPECT_EQ(
        inkedIn(QRect(second.right() + 1, second.top(), first.left() - second.right() - 1, second.height())),
        0);

    QTest::mouseClick(strip()->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"01.txt"}; }));
    strip()->setFocus();
    QTest::keyClick(strip(), Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"02.txt"}; }));
    QTest::keyClick(strip(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"01.txt"}; }));

    strip()->scrollTo(model()->index(rowOf("29.txt"), 0));
    QCoreApplication::processEvents();
    const QRect last = rectOf("29.txt");
    EXPECT_GE(last.left(), 0);
    EXPECT_LE(last.right(), strip()->viewport()->width() - 1);
    EXPECT_GT(rectOf("28.txt").left(), last.right());
}

TEST_F(GalleryFixture, aPictureIsShownUprightFittedAndZoomedInSteps)
{
    writeJpeg(temp.filePath("photo.jpg"), QSize(800, 400), 6);
    temp.write("notes.txt", "hello");
    showGallery();
    EXPECT_EQ(preview()->mode(), GalleryPreview::Mode::None);
    // The controls come with the picture, not before it with the zoom of none.
    std::optional<bool> controlsWhileLoading;
    QObject::connect(preview(), &GalleryPreview::stateChanged, preview(), [&] {
        if (!controlsWhileLoading && preview()->isLoading() && preview()->originalImage().isNull())
            controlsWhileLoading = gallery()->controlRow()->isVisible();
    });
    select({"photo.jpg"});
    EXPECT_EQ(preview()->mode(), GalleryPreview::Mode::Single);
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(controlsWhileLoading);
    EXPECT_FALSE(*controlsWhileLoading);
    // Turned upright by its EXIF orientation: taller than wide.
    EXPECT_EQ(preview()->imageSize(), QSizeF(400, 800));
    EXPECT_GT(preview()->originalImage().height(), preview()->originalImage().width());
    // Fitted into the preview, never past it.
    const QRectF frame = preview()->imageFrame();
    EXPECT_TRUE(QRectF(preview()->rect()).contains(frame)) << frame.height() << " " << preview()->height();
    EXPECT_LT(preview()->actualZoom(), 1.f);
    EXPECT_TRUE(gallery()->controlRow()->isVisible());
    EXPECT_TRUE(gallery()->controlRow()->transformCapsule()->isVisible());

    gallery()->controlRow()->button("zoomIn")->click();
    EXPECT_TRUE(preview()->zoom().zoom.has_value());
    EXPECT_GT(preview()->actualZoom(), 0.f);
    const float zoomed = preview()->actualZoom();
    gallery()->controlRow()->button("zoomIn")->click();
    EXPECT_GT(preview()->actualZoom(), zoomed);
    EXPECT_EQ(gallery()->controlRow()->percentLabel()->text(),
        GalleryGeometry::percentText(preview()->actualZoom()));
    // The wheel over the preview zooms too, within the steps' range.
    for (int i = 0; i < 60; ++i)
        preview()->wheelZoom(preview()->rect().center(), 120);
    EXPECT_FLOAT_EQ(preview()->actualZoom(), 12.f);

    // Another item: an unlocked zoom goes, and a document without a picture shows its icon.
    select({"notes.txt"});
    EXPECT_FALSE(preview()->zoom().zoom.has_value());
    ASSERT_TRUE(waitForPicture());
    EXPECT_FALSE(gallery()->controlRow()->transformCapsule()->isVisible());
}

// The control row's plates are drawn in the palette's text background, again when the palette
// changes, with no restart.
TEST_F(GalleryFixture, theControlRowsPlatesFollowAPaletteChange)
{
    writeJpeg(temp.filePath("photo.jpg"), QSize(300, 200));
    showGallery();
    select({"photo.jpg"});
    ASSERT_TRUE(waitForPicture());
    QWidget* plate = gallery()->controlRow()->transformCapsule();
    ASSERT_TRUE(plate->isVisible());
    const QPalette saved = QApplication::palette();
    for (const QColor base : {QColor(0x24, 0x25, 0x26), QColor(0xfb, 0xfa, 0xf9)}) {
        QPalette palette = saved;
        palette.setColor(QPalette::Base, base);
        setApplicationPalette(palette);
        const QImage shot = plate->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(4, shot.height() / 2)), base) << base.name().toStdString();
    }
    setApplicationPalette(saved);
}

TEST_F(GalleryFixture, draggingAPicturePansItAndReleasingBringsItBack)
{
    writeJpeg(temp.filePath("wide.jpg"), QSize(300, 200));
    showGallery();
    select({"wide.jpg"});
    ASSERT_TRUE(waitForPicture());
    const QPoint centre = preview()->rect().center();
    QTest::mousePress(preview(), Qt::LeftButton, {}, centre);
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(60, 30)),
        preview()->mapToGlobal(QPointF(centre + QPoint(60, 30))), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(preview(), &move);
    EXPECT_EQ(preview()->offset(), QSizeF(60, 30));
    QTest::mouseRelease(preview(), Qt::LeftButton, {}, centre + QPoint(60, 30));
    // A picture that fits comes back to the middle.
    ASSERT_TRUE(waitUntil([&] { return preview()->offset() == QSizeF(0, 0); }));
}

TEST_F(GalleryFixture, transparentPicturesGetABackgroundAndOpaqueOnesNone)
{
    QImage clear(64, 48, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    ASSERT_TRUE(clear.save(temp.filePath("clear.png")));
    writeJpeg(temp.filePath("opaque.jpg"), QSize(64, 48));
    showGallery();
    select({"clear.png"});
    ASSERT_TRUE(waitForPicture());
    EXPECT_TRUE(preview()->imageHasAlpha());
    EXPECT_TRUE(gallery()->controlRow()->backgroundCapsule()->isVisible());
    gallery()->controlRow()->button("whiteBackground")->click();
    EXPECT_EQ(preview()->background(), BackgroundColor::white);
    EXPECT_EQ(QColor(preview()->displayedImage().pixel(10, 10)), QColor(Qt::white));
    gallery()->controlRow()->button("blackBackground")->click();
    EXPECT_EQ(QColor(preview()->displayedImage().pixel(10, 10)), QColor(Qt::black));

    select({"opaque.jpg"});
    ASSERT_TRUE(waitUntil([&] { return !preview()->isLoading() && !preview()->imageHasAlpha(); }));
    EXPECT_EQ(preview()->background(), BackgroundColor::transparent);
    EXPECT_FALSE(gallery()->controlRow()->backgroundCapsule()->isVisible());
}

TEST_F(GalleryFixture, severalItemsTurnInACarouselAndMoreThanTenAreCounted)
{
    QStringList names;
    for (int i = 0; i < 11; ++i) {
        names << QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'));
        QImage image(40 + i, 30, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 30, 200, 200));
        ASSERT_TRUE(image.save(temp.filePath(names.last())));
    }
    showGallery();
    select(names.mid(0, 3));
    EXPECT_EQ(preview()->mode(), GalleryPreview::Mode::Carousel);
    EXPECT_FALSE(gallery()->controlRow()->isVisible());
    ASSERT_EQ(preview()->carouselImages().size(), 3);
    EXPECT_EQ(preview()->carouselImages()[2].title, "p02.png");
    ASSERT_TRUE(waitUntil([&] { return !preview()->carouselImages()[2].image.isNull(); }));
    // 100 points to the left turns one card on.
    preview()->dragCarousel(-100);
    preview()->endCarouselDrag(-100);
    ASSERT_TRUE(waitUntil([&] { return preview()->carouselPosition() == -1; }));

    select(names.mid(0, 10));
    EXPECT_EQ(preview()->mode(), GalleryPreview::Mode::Carousel);
    select(names);
    EXPECT_EQ(preview()->mode(), GalleryPreview::Mode::TooMany);
}

TEST_F(GalleryFixture, theStepButtonsMoveThisWindowsSelectionAndWrap)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.write(name, "x");
    showGallery();
    select({"c.txt"});
    auto* right = preview()->findChild<QToolButton*>("chevron.forward");
    ASSERT_TRUE(right && right->isVisible());
    right->click();
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"a.txt"}; }));
    preview()->findChild<QToolButton*>("chevron.backward")->click();
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"c.txt"}; }));
    // Another window's step is not for this strip.
    States other(Preferences::shared());
    NotificationCenter::defaultCenter().post(QStringLiteral("galleryStepRight"), {}, &other);
    QCoreApplication::processEvents();
    EXPECT_EQ(selectedNames(), QStringList {"c.txt"});
}

// After the appearance changes while the gallery shows, the step buttons' plates take the new
// theme's colour and their arrows stand out on them, light or dark.
TEST_F(GalleryFixture, theStepButtonsFollowTheAppearanceAsItChanges)
{
    ThemeIcons::ensureIconTheme();
    temp.write("a.txt", "x");
    temp.write("b.txt", "x");
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    const QPalette light = fusion->standardPalette();
    delete fusion;
    QPalette dark = light;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x24, 0x24, 0x24));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
    const auto restore = qScopeGuard([] { QApplication::setPalette(QPalette()); });
    QApplication::setPalette(light);
    showGallery();
    select({"a.txt"});
    auto* left = preview()->findChild<QToolButton*>("chevron.backward");
    ASSERT_TRUE(left && left->isVisible());
    for (const QPalette& palette : {dark, light}) {
        QApplication::setPalette(palette);
        spinEventLoop(std::chrono::milliseconds(30));
        const QImage shot = left->grab().toImage();
        const QColor plate = shot.pixelColor(shot.width() / 2, shot.height() / 5);
        EXPECT_LT(std::abs(plate.lightness() - palette.color(QPalette::Base).lightness()), 40)
            << plate.name().toStdString();
        int standingOut = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                standingOut += std::abs(shot.pixelColor(x, y).lightness() - plate.lightness()) > 90;
        EXPECT_GT(standingOut, 8);
    }
}

TEST_F(GalleryFixture, brokenAndHostilePicturesShowTheIconWithoutHarm)
{
    writeJpeg(temp.filePath("whole.jpg"), QSize(200, 100));
    QFile whole(temp.filePath("whole.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    temp.write("truncated.jpg", whole.read(40));
    temp.write("mislabelled.png", "this is no picture at all");
    temp.write("bomb.png", pngBomb());
    showGallery();
    for (const QString& name : {"truncated.jpg", "mislabelled.png", "bomb.png"}) {
        const QByteArray before = contents(temp.filePath(name));
        select({name});
        ASSERT_TRUE(waitForPicture()) << name.toStdString();
        // The item's icon, at the icon's size; the file is left as it was.
        EXPECT_EQ(preview()->imageSize(), QSizeF(512, 512)) << name.toStdString();
        EXPECT_EQ(contents(temp.filePath(name)), before) << name.toStdString();
    }
}

// A folder's picture is its icon, there with the selection that chose it, not a paint after it; a
// picture file's still comes off the interface thread.
TEST_F(GalleryFixture, aFoldersIconIsShownWithItsSelection)
{
    temp.mkdir("Reports");
    writeJpeg(temp.filePath("photo.jpg"), QSize(200, 100));
    showGallery();
    QStringList states;
    QObject::connect(preview(), &GalleryPreview::stateChanged, preview(), [&] {
        states
            << QStringLiteral("%1 %2").arg(preview()->isLoading()).arg(preview()->originalImage().isNull());
    });
    const QModelIndex folder = model()->index(rowOf("Reports"), 0);
    model()->selectionModel()->select(
        folder, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("Reports")}; }));
    // Every state the preview announced since held the icon.
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first(), QStringLiteral("0 0")) << states.join(u',').toStdString();
    EXPECT_FALSE(preview()->isLoading());
    EXPECT_EQ(preview()->imageSize(), QSizeF(512, 512));

    select({"photo.jpg"});
    ASSERT_TRUE(waitForPicture());
    EXPECT_EQ(preview()->imageSize(), QSizeF(200, 100));
}

TEST_F(GalleryFixture, turningAPictureRewritesItsFileWithUndo)
{
    // The earlier picture is kept for undo in a private trash of the test's own.
    TempDir folders;
    WorkingFolders& working = workingFolders();
    const auto trash = working.privateTrashFolderURL();
    const auto work = working.appWorkFolderURL();
    const auto favorites = working.favoritesFolderURL();
    working.set(
        QUrl::fromLocalFile(folders.mkdir("trash")), QUrl::fromLocalFile(folders.mkdir("work")), favorites);
    const auto restore = qScopeGuard([&] { working.set(trash, work, favorites); });
    writeJpeg(temp.filePath("turn.jpg"), QSize(80, 40));
    showGallery();
    select({"turn.jpg"});
    ASSERT_TRUE(waitForPicture());
    gallery()->controlRow()->button("rotateClockwise")->click();
    EXPECT_TRUE(preview()->operationInProgress());
    EXPECT_FALSE(gallery()->controlRow()->transformCapsule()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !preview()->operationInProgress(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(preview()->transformFailed());
    EXPECT_EQ(QImageReader(temp.filePath("turn.jpg")).size(), QSize(40, 80));
    // The preview shows the file as it is now.
    ASSERT_TRUE(waitUntil([&] { return preview()->imageSize() == QSizeF(40, 80); }));
    ASSERT_TRUE(states->undoManager.canUndo());
    states->undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return QImageReader(temp.filePath("turn.jpg")).size() == QSize(80, 40); }));
}

TEST_F(GalleryFixture, filmsAndSoundsGetTheirPlayerAndFilmsTheirShape)
{
    // Playing is looked at under Xvfb: Qt's FFmpeg back end leaks its decoder options and its video
    // widget under the sanitizer. Here: which selection gets which presentation, and the film's shape.
    temp.write("tone.wav", toneWav());
    const QString film = writeVideo(temp, "clip.mp4", 5);
    ASSERT_FALSE(film.isEmpty());
    temp.write("photo.png", "");
    temp.write("notes", "no type at all");
    showFolder(temp.path());
    const auto item = [&](const char* name) { return model()->itemAtRow(rowOf(QString::fromLatin1(name))); };
    const struct
    {
        QList<FileItemPtr> selection;
        GalleryPreview::Mode mode;
    } cases[] = {
        {{}, GalleryPreview::Mode::None},
        {{item("clip.mp4")}, GalleryPreview::Mode::Video},
        {{item("tone.wav")}, GalleryPreview::Mode::Audio},
        {{item("photo.png")}, GalleryPreview::Mode::Single},
        {{item("notes")}, GalleryPreview::Mode::Single},
        {{item("clip.mp4"), item("tone.wav")}, GalleryPreview::Mode::Carousel},
        {QList<FileItemPtr>(10, item("notes")), GalleryPreview::Mode::Carousel},
        {QList<FileItemPtr>(11, item("notes")), GalleryPreview::Mode::TooMany},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GalleryPreview::modeFor(c.selection), c.mode) << c.selection.size();

    EXPECT_NEAR(GalleryMedia::aspectOf(film), 4.0 / 3.0, 1e-9);
    EXPECT_NEAR(GalleryMedia::aspectOf(temp.filePath("tone.wav")), 16.0 / 9.0, 1e-9);
    temp.write("empty.mp4", "");
    EXPECT_NEAR(GalleryMedia::aspectOf(temp.filePath("empty.mp4")), 16.0 / 9.0, 1e-9);
}

TEST_F(GalleryFixture, aPictureOnADeviceIsReadFromAPrivateCopyThatGoesAfterwards)
{
    const QString phone = temp.mkdir("phone");
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(phone + "/IMG_0001.png"));
    const ScriptedDevice device(phone, QStringLiteral("00008030-0011AABB"));
    const auto& afc = device.afc;

    showDeviceGallery(device.udid());
    select({"IMG_0001.png"});
    ASSERT_TRUE(waitForPicture());
    EXPECT_EQ(preview()->imageSize(), QSizeF(120, 80));
    EXPECT_EQ(QColor(preview()->originalImage().pixel(5, 5)), QColor(Qt::darkGreen));
    EXPECT_FALSE(afc->calledOnMainThread) << "the interface thread waited on the device";
    // The copy it was read from is gone.
    EXPECT_TRUE(waitUntil([&] { return device.copiesLeft().isEmpty(); }));
}

// A sound on a phone plays from a private copy, made when it is selected and gone when another item
// is; it never starts by itself. A phone unplugged during the copy leaves the preview empty.
TEST_F(GalleryFixture, aSoundOnADevicePlaysOnRequestFromAPrivateCopy)
{
    const QString phone = temp.mkdir("phone");
    QFile::copy(temp.write("tone.wav", toneWav()), phone + "/memo.wav");
    QByteArray longer = toneWav();
    longer.append(QByteArray(400'000, '\0'));
    temp.write("phone/long.wav", longer);
    temp.write("phone/note.txt", "words");
    const ScriptedDevice device(phone, QStringLiteral("00008030-0011AABC"));
    const auto& afc = device.afc;
    const auto copiesLeft = [&] { return !device.copiesLeft().isEmpty(); };

    showDeviceGallery(device.udid());

    select({"memo.wav"});
    EXPECT_EQ(preview()->mode(), GalleryPreview::Mode::Audio);
    ASSERT_TRUE(waitUntil([&] { return preview()->player() != nullptr; }));
    const QString copy = preview()->mediaUrl().toLocalFile();
    EXPECT_TRUE(copy.startsWith(device.workFolder() + "/DeviceCopies/")) << copy.toStdString();
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("memo.wav"));
    EXPECT_EQ(contents(copy), contents(phone + "/memo.wav"));
    // The copy is what it plays: two seconds of tone.
    EXPECT_TRUE(waitUntil([&] { return preview()->player()->property("duration").toLongLong() > 1900; }));
    EXPECT_FALSE(preview()->player()->property("playing").toBool());
    spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_FALSE(preview()->player()->property("playing").toBool()) << "it started by itself";
    EXPECT_FALSE(afc->calledOnMainThread) << "the interface thread waited on the device";

    // Another item: the player and its copy go.
    select({"note.txt"});
    EXPECT_EQ(preview()->player(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(waitUntil([&] { return !copiesLeft(); })) << device.copiesLeft().join(u' ').toStdString();

    // Unplugged during the copy: nothing plays, nothing is left, the window goes on.
    afc->readBudget = 150'000;
    select({"long.wav"});
    ASSERT_TRUE(
        waitUntil([&] { return afc->disconnected.load() && !preview()->devicePreview()->isPreparing(); }));
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(preview()->mode(), GalleryPreview::Mode::Audio);
    EXPECT_EQ(preview()->player(), nullptr);
    EXPECT_FALSE(copiesLeft());
}

// A PDF of several pages pages through in the large preview, with the buttons of its page bar and
// with Page Down and Page Up in the strip.
TEST_F(GalleryFixture, aPdfPagesThroughWithTheBarAndThePageKeys)
{
    writePdf(temp, QStringLiteral("paper.pdf"), {Qt::red, Qt::green, Qt::blue});
    temp.write("notes.txt", "x");
    showGallery();
    select({"paper.pdf"});
    ASSERT_TRUE(waitUntil([&] { return preview()->pageBar()->isVisible(); }));
    EXPECT_EQ(preview()->pdfPageCount(), 3);
    auto* number = preview()->pageBar()->findChild<QLabel*>(QStringLiteral("pdfPageNumber"));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->text(), QStringLiteral("Page 1 of 3"));
    // The colour that fills the middle of the page shown.
    const auto middle = [&] {
        const QImage& image = preview()->originalImage();
        return image.pixelColor(image.width() / 2, image.height() * 3 / 4);
    };
    const auto shows = [&](int page, QColor colour) {
        return waitUntil([&] {
            return preview()->pdfPage() == page && !preview()->isLoading()
                && !preview()->originalImage().isNull() && qAbs(middle().red() - colour.red()) < 40
                && qAbs(middle().green() - colour.green()) < 40 && qAbs(middle().blue() - colour.blue()) < 40;
        });
    };
    ASSERT_TRUE(shows(0, Qt::red));
    preview()->pageBar()->findChild<QToolButton*>(QStringLiteral("pdfPageNext"))->click();
    EXPECT_TRUE(shows(1, Qt::green));
    EXPECT_EQ(number->text(), QStringLiteral("Page 2 of 3"));
    QTest::keyClick(strip(), Qt::Key_PageDown);
    EXPECT_TRUE(shows(2, Qt::blue));
    // No page after the last; the strip's selection never moved.
    EXPECT_FALSE(preview()->stepPdfPage(1));
    QTest::keyClick(strip(), Qt::Key_PageUp);
    EXPECT_TRUE(shows(1, Qt::green));
    EXPECT_EQ(selectedNames(), QStringList {"paper.pdf"});
    // Another item shows no pages.
    select({"notes.txt"});
    EXPECT_FALSE(preview()->pageBar()->isVisible());
    EXPECT_EQ(preview()->pdfPageCount(), 0);
}

// A text shows the start of its text on a sheet in the large preview, not its icon.
TEST_F(GalleryFixture, aTextShowsItsTextOnASheet)
{
    QString text;
    for (int line = 0; line < 200; ++line)
        text += QStringLiteral("line %1 of the notes\tand more\n").arg(line);
    temp.write("notes.txt", text.toUtf8());
    showGallery();
    select({"notes.txt"});
    ASSERT_TRUE(waitForPicture());
    const QImage& sheet = preview()->originalImage();
    // A portrait sheet, white, with dark lettering down its left side.
    EXPECT_GT(sheet.height(), sheet.width());
    EXPECT_EQ(sheet.pixelColor(sheet.width() - 2, sheet.height() - 2), QColor(Qt::white));
    const auto darkIn = [&](QRect area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(sheet.pixel(x, y)) < 128;
        return dark;
    };
    EXPECT_GT(darkIn(QRect(0, 0, sheet.width() / 2, sheet.height() / 10)), 50);
    EXPECT_GT(darkIn(QRect(0, sheet.height() * 8 / 10, sheet.width() / 2, sheet.height() / 10)), 50);
    EXPECT_EQ(darkIn(QRect(sheet.width() * 9 / 10, 0, sheet.width() / 10, sheet.height())), 0);
}

// A window opened in the gallery chooses its folder's first item as the rows come, with nothing else
// moving the window to that folder first. Until then its preview writes no "No selection".
TEST_F(GalleryFixture, aWindowOpenedInTheGalleryChoosesItsFoldersFirstItem)
{
    for (const char* name : {"other/o2.txt", "other/o1.txt", "other/o3.txt"})
        temp.write(QString::fromLatin1(name), "x");
    // New windows open in the view the last one chose.
    showGallery();
    openNode(folderNode(temp.filePath("other")));
    // The strip's first paint of the rows already shows the choice, and the window (its preview and
    // its bar) knows of it: no frame of rows without it.
    struct Paints : QObject
    {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted();
            return false;
        }
    } firstRows, previewPaints;
    std::optional<std::pair<bool, QStringList>> atFirstRows;
    firstRows.painted = [&] {
        if (!atFirstRows && strip()->model()->rowCount() > 0)
            atFirstRows = {strip()->selectionModel()->hasSelection(), selectedNames()};
    };
    int placeholderPaints = 0;
    previewPaints.painted = [&] {
        if (preview()->mode() == GalleryPreview::Mode::None && preview()->showsNoSelection())
            ++placeholderPaints;
    };
    strip()->viewport()->installEventFilter(&firstRows);
    preview()->installEventFilter(&previewPaints);
    // Chosen as the rows come, not by a call posted then: a paint already asked for would come first.
    std::optional<bool> chosenWithRows;
    QObject rowsHeard;
    const auto heard = [&] {
        if (!chosenWithRows && strip()->model()->rowCount() > 0)
            chosenWithRows = strip()->selectionModel()->hasSelection();
    };
    QObject::connect(strip()->model(), &QAbstractItemModel::rowsInserted, &rowsHeard, heard);
    QObject::connect(strip()->model(), &QAbstractItemModel::modelReset, &rowsHeard, heard);
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(gallery()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"o1.txt"}; }));
    EXPECT_TRUE(waitForPicture());
    strip()->viewport()->removeEventFilter(&firstRows);
    preview()->removeEventFilter(&previewPaints);
    EXPECT_EQ(chosenWithRows, true);
    ASSERT_TRUE(atFirstRows);
    EXPECT_TRUE(atFirstRows->first);
    EXPECT_EQ(atFirstRows->second, QStringList {"o1.txt"});
    EXPECT_EQ(placeholderPaints, 0);
    // A selection the user empties is told as such, also after the folder was told again (the
    // sidebar finding it in its tree).
    setCurrentFolder(*states, states->currDir());
    QCoreApplication::processEvents();
    select({});
    ASSERT_TRUE(waitUntil([&] { return preview()->mode() == GalleryPreview::Mode::None; }));
    EXPECT_TRUE(preview()->showsNoSelection());
    // and a file that comes afterwards does not choose an item again.
    temp.write("other/o4.txt", "x");
    view->folderMonitor()->incrementFolderDidChange();
    ASSERT_TRUE(waitUntil([&] { return rowOf("o4.txt") >= 0; }));
    // The choice would be a posted call of the rows' change.
    QCoreApplication::processEvents();
    EXPECT_TRUE(selectedNames().isEmpty());
}

// A folder opened in the gallery selects its first item, and the one last selected there when the
// window comes back to it.
TEST_F(GalleryFixture, aFolderOpenedSelectsItsFirstItemOrTheOneLastSelectedThere)
{
    for (const char* name : {"sub/s1.txt", "sub/s2.txt", "sub/s3.txt", "other/o1.txt", "other/o2.txt"})
        temp.write(QString::fromLatin1(name), "x");
    temp.write("a.txt", "x");
    showGallery();
    // Shown as a table first: switching to the gallery selects nothing, and says so.
    EXPECT_TRUE(selectedNames().isEmpty());
    EXPECT_TRUE(preview()->showsNoSelection());
    navigate(temp.filePath("sub"));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"s1.txt"}; }));
    ASSERT_TRUE(waitForPicture());
    select({"s3.txt"});
    navigate(temp.filePath("other"));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"o1.txt"}; }));
    navigate(temp.filePath("sub"));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"s3.txt"}; }));
    EXPECT_EQ(strip()->currentIndex().row(), rowOf("s3.txt"));
}
