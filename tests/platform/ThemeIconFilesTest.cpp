#include "platform/ThemeIconFiles.h"
#include "platform/ThemeIcons.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDateTime>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A picture of one colour, saved as a PNG of `side` pixels.
void writePng(const QString& path, int side, QColor colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Two themes: "child" inherits "parent"; each with a fixed 16 px folder and one for 56 to 512 px.
struct Themes
{
    TempDir dir;
    ThemeIconFiles::Setup setup;

    Themes()
    {
        const QString index
            = QStringLiteral("[Icon Theme]\nName=%1\n%2Directories=16x16/mimetypes,512x512/mimetypes\n\n"
                             "[16x16/mimetypes]\nSize=16\nType=Fixed\n\n"
                             "[512x512/mimetypes]\nSize=512\nMinSize=56\nMaxSize=512\nType=Scalable\n");
        dir.write("icons/child/index.theme", index.arg("child", "Inherits=parent\n").toUtf8());
        dir.write("icons/parent/index.theme", index.arg("parent", "").toUtf8());
        writePng(dir.filePath("icons/child/16x16/mimetypes/text-x-generic.png"), 16, Qt::red);
        writePng(dir.filePath("icons/child/512x512/mimetypes/text-x-generic.png"), 512, Qt::green);
        writePng(dir.filePath("icons/child/512x512/mimetypes/text-x.png"), 512, Qt::green);
        writePng(dir.filePath("icons/parent/512x512/mimetypes/application-pdf.png"), 512, Qt::blue);
        writePng(dir.filePath("icons/parent/16x16/mimetypes/image-x-generic.png"), 16, Qt::blue);
        setup = {QStringLiteral("child"), QString(), {dir.filePath("icons")}, {}};
    }
    QString icon(const QString& relative) const { return dir.filePath("icons/" + relative); }
};

// QIcon's theme settings set to "child" of `themes`, its loose pictures in "pixmaps", and put back
// when it goes.
class ThemesInUse
{
public:
    explicit ThemesInUse(const Themes& themes, const QString& fallbackTheme = QIcon::fallbackThemeName())
    {
        QIcon::setThemeSearchPaths({themes.dir.filePath("icons")});
        QIcon::setFallbackSearchPaths({themes.dir.filePath("pixmaps")});
        QIcon::setThemeName(QStringLiteral("child"));
        QIcon::setFallbackThemeName(fallbackTheme);
    }
    ~ThemesInUse()
    {
        QIcon::setThemeName(m_theme);
        QIcon::setFallbackThemeName(m_fallbackTheme);
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
    }
    ThemesInUse(const ThemesInUse&) = delete;
    ThemesInUse& operator=(const ThemesInUse&) = delete;

private:
    const QStringList m_paths = QIcon::themeSearchPaths();
    const QStringList m_fallbackPaths = QIcon::fallbackSearchPaths();
    const QString m_theme = QIcon::themeName();
    const QString m_fallbackTheme = QIcon::fallbackThemeName();
};

} // namespace

TEST(ThemeIconFiles, findsTheFileQtWouldPickThroughTheInheritedThemes)
{
    const Themes themes;
    struct Case
    {
        QStringList names;
        int size;
        QString expected;
    };
    const QList<Case> cases {
        {{"text-x-generic"}, 16, themes.icon("child/16x16/mimetypes/text-x-generic.png")},
        // The scalable folder covers 64; 40 is closer to it than to 16.
        {{"text-x-generic"}, 64, themes.icon("child/512x512/mimetypes/text-x-generic.png")},
        {{"text-x-generic"}, 40, themes.icon("child/512x512/mimetypes/text-x-generic.png")},
        // Only the parent has it, at any size.
        {{"application-pdf"}, 64, themes.icon("parent/512x512/mimetypes/application-pdf.png")},
        {{"image-x-generic"}, 64, themes.icon("parent/16x16/mimetypes/image-x-generic.png")},
        // The first name the themes know, and a name's more generic form.
        {{"application-x-none", "application-pdf"}, 64,
            themes.icon("parent/512x512/mimetypes/application-pdf.png")},
        {{"text-x-python"}, 64, themes.icon("child/512x512/mimetypes/text-x.png")},
        {{"application-x-none"}, 64, QString()},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ThemeIconFiles::find(themes.setup, test.names, test.size), test.expected)
            << test.names.join(',').toStdString() << " at " << test.size;

    // A theme without an index is no theme; its fallback is searched then.
    ThemeIconFiles::Setup missing = themes.setup;
    missing.themeName = QStringLiteral("none");
    EXPECT_EQ(ThemeIconFiles::find(missing, {"text-x-generic"}, 64), QString());
    missing.fallbackThemeName = QStringLiteral("parent");
    EXPECT_EQ(ThemeIconFiles::find(missing, {"application-pdf"}, 64),
        themes.icon("parent/512x512/mimetypes/application-pdf.png"));
}

// A theme's folders are read as Qt would look in them: a name's PNG before its SVG, links that lead
// to a file and not those that lead nowhere, no folders and no hidden files.
TEST(ThemeIconFiles, aThemesFolderOffersItsPicturesAndLinksToPicturesOnly)
{
    const Themes themes;
    const QString folder = themes.icon("child/512x512/mimetypes/");
    writePng(folder + "both.svg", 512, Qt::green);
    writePng(folder + "both.png", 512, Qt::green);
    writePng(folder + "vector.svg", 512, Qt::green);
    writePng(folder + ".hidden.png", 512, Qt::green);
    ASSERT_TRUE(QDir().mkpath(folder + "folder.png"));
    ASSERT_TRUE(QFile::link(folder + "text-x.png", folder + "linked.png"));
    ASSERT_TRUE(QFile::link(folder + "missing.png", folder + "broken.png"));
    // More entries than one read of the folder hands back.
    for (int i = 0; i < 3000; ++i)
        themes.dir.write(QStringLiteral("icons/child/512x512/mimetypes/many-%1.svg").arg(i));
    const QList<std::pair<QString, QString>> cases {
        {"many-0", folder + "many-0.svg"},
        {"many-2999", folder + "many-2999.svg"},
        {"both", folder + "both.png"},
        {"vector", folder + "vector.svg"},
        {"linked", folder + "linked.png"},
        {"broken", QString()},
        {"folder", QString()},
        {".hidden", QString()},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ThemeIconFiles::find(themes.setup, {name}, 64), expected) << name.toStdString();
}

// The start reads the theme chain on worker threads; lookups made meanwhile wait for that reading and
// answer as a lookup on its own would, and lookups after it touch no folder again.
TEST(ThemeIconFiles, aThemeChainReadInAdvanceServesTheLookupsThatFollow)
{
    const Themes themes;
    std::vector<std::thread> readers;
    ThemeIconFiles::preload(
        themes.setup, [&readers](std::function<void()> job) { readers.emplace_back(std::move(job)); });
    // Both the theme and hicolor, which ends every chain, are read side by side.
    EXPECT_EQ(readers.size(), 2u);
    EXPECT_EQ(ThemeIconFiles::find(themes.setup, {"application-pdf"}, 64),
        themes.icon("parent/512x512/mimetypes/application-pdf.png"));
    for (std::thread& reader : readers)
        reader.join();
    // Files that came later are not in the reading: the lookup took the folders as read in advance,
    // the inherited theme's too.
    writePng(themes.icon("child/512x512/mimetypes/audio-x-generic.png"), 512, Qt::green);
    writePng(themes.icon("parent/512x512/mimetypes/video-x-generic.png"), 512, Qt::green);
    EXPECT_EQ(ThemeIconFiles::find(themes.setup, {"audio-x-generic"}, 64), QString());
    EXPECT_EQ(ThemeIconFiles::find(themes.setup, {"video-x-generic"}, 64), QString());
    EXPECT_EQ(ThemeIconFiles::find(themes.setup, {"text-x-generic"}, 16),
        themes.icon("child/16x16/mimetypes/text-x-generic.png"));
}

// An index is anyone's file: sizes at the ends of what it can hold are compared without overflow.
TEST(ThemeIconFiles, sizesAtTheLimitsOfAnIndexAreComparedAsNumbers)
{
    TempDir dir;
    dir.write("icons/extreme/index.theme",
        "[Icon Theme]\nName=Extreme\nDirectories=huge,wide,near\n\n"
        "[huge]\nSize=2147483647\nMinSize=-2147483648\nMaxSize=2147483647\nScale=2\nType=Scalable\n\n"
        "[wide]\nSize=2147483647\nThreshold=-2147483648\n\n"
        "[near]\nSize=24\nType=Fixed\n");
    writePng(dir.filePath("icons/extreme/huge/scaled.png"), 16, Qt::red);
    writePng(dir.filePath("icons/extreme/wide/fixed.png"), 16, Qt::red);
    writePng(dir.filePath("icons/extreme/near/fixed.png"), 16, Qt::green);
    const ThemeIconFiles::Setup setup {QStringLiteral("extreme"), QString(), {dir.filePath("icons")}, {}};
    // The scalable folder of scale 2 spans every size; the threshold folder lies beyond any.
    EXPECT_EQ(ThemeIconFiles::find(setup, {"scaled"}, 16), dir.filePath("icons/extreme/huge/scaled.png"));
    EXPECT_EQ(ThemeIconFiles::find(setup, {"fixed"}, 20), dir.filePath("icons/extreme/near/fixed.png"));
}

TEST(ThemeIconFiles, decodesLargePicturesAtTheSizeDrawnAndNeverEnlargesSmallOnes)
{
    const Themes themes;
    const QImage large
        = ThemeIconFiles::decode(themes.icon("child/512x512/mimetypes/text-x-generic.png"), 64);
    EXPECT_EQ(large.size(), QSize(64, 64));
    EXPECT_EQ(large.pixelColor(32, 32), QColor(Qt::green));
    const QImage small = ThemeIconFiles::decode(themes.icon("child/16x16/mimetypes/text-x-generic.png"), 64);
    EXPECT_EQ(small.size(), QSize(16, 16));
    // Vector pictures are drawn at the size.
    const QImage vector = ThemeIconFiles::decode(":/devices/iphone.svg", 64);
    EXPECT_EQ(std::max(vector.width(), vector.height()), 64);
    EXPECT_TRUE(ThemeIconFiles::decode(themes.icon("none.png"), 64).isNull());
    // A picture of another format under a PNG's name is still read, at its own size.
    QImage tall(16, 32, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    ASSERT_TRUE(tall.save(themes.icon("child/16x16/mimetypes/misnamed.png"), "BMP"));
    const QImage misnamed = ThemeIconFiles::decode(themes.icon("child/16x16/mimetypes/misnamed.png"), 64);
    EXPECT_EQ(misnamed.size(), QSize(16, 32));
    EXPECT_EQ(misnamed.pixelColor(8, 16), QColor(Qt::blue));
}

TEST(ThemeIconFiles, aLargePictureDrawnAtSeveralSizesIsReadAgainOnlyWhenItsFileChanged)
{
    const Themes themes;
    const QString file = themes.icon("parent/512x512/mimetypes/application-pdf.png");
    const quint64 reads = ThemeIconFiles::picturesRead();
    for (const int pixels : {64, 512, 100}) {
        const QImage image = ThemeIconFiles::decode(file, pixels);
        EXPECT_EQ(image.size(), QSize(pixels, pixels));
        EXPECT_EQ(image.pixelColor(pixels / 2, pixels / 2), QColor(Qt::blue)) << pixels;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    }
    EXPECT_EQ(ThemeIconFiles::picturesRead(), reads + 1);
    writePng(file, 256, Qt::red);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        written.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    written.close();
    const QImage again = ThemeIconFiles::decode(file, 512);
    EXPECT_EQ(again.size(), QSize(256, 256));
    EXPECT_EQ(again.pixelColor(128, 128), QColor(Qt::red));
    EXPECT_EQ(ThemeIconFiles::picturesRead(), reads + 2);
}

namespace {

class IconWidget : public QWidget
{
public:
    explicit IconWidget(QIcon icon)
        : m_icon(std::move(icon))
    {
        resize(72, 72);
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        m_icon.paint(&painter, rect());
        ++paints;
    }

private:
    QIcon m_icon;
};

// Whether two pictures differ by at most a rounding step anywhere.
bool nearlyEqual(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 3 || std::abs(p.green() - q.green()) > 3
                || std::abs(p.blue() - q.blue()) > 3)
                return false;
        }
    }
    return true;
}

// The picture Qt's own theme lookup draws for `name` at 72 px (a size nothing else here asks for) on
// white.
QImage qtDrawn(const QString& name)
{
    QImage image(72, 72, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QIcon::fromTheme(name).paint(&painter, image.rect());
    return image;
}

} // namespace

TEST(ThemeIconFiles, aWidgetGetsTheThemesOwnPictureAtLargeSizesAndIsRepaintedWhenItArrives)
{
    ThemeIcons::ensureIconTheme();
    int checked = 0;
    for (const QString name :
        {"text-x-generic", "folder", "application-pdf", "package-x-generic", "image-x-generic"}) {
        if (!QIcon::hasThemeIcon(name))
            continue;
        ++checked;
        const QImage expected = qtDrawn(name);
        IconWidget widget(ThemeIcons::icon({name}));
        widget.show();
        // The first paint may draw a stand-in; the widget is painted again, unasked, with the icon.
        ASSERT_TRUE(waitUntil([&] { return widget.paints >= 2; }, std::chrono::seconds(30)))
            << name.toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return nearlyEqual(widget.grab().toImage().convertToFormat(expected.format()), expected); },
            std::chrono::seconds(30)))
            << name.toStdString();
        // Drawn off screen, it comes at once.
        QImage offScreen(72, 72, QImage::Format_ARGB32_Premultiplied);
        offScreen.fill(Qt::white);
        QPainter painter(&offScreen);
        ThemeIcons::icon({name}).paint(&painter, offScreen.rect());
        painter.end();
        EXPECT_TRUE(nearlyEqual(offScreen, expected)) << name.toStdString();
    }
    EXPECT_GT(checked, 0) << "no icon theme with these icons here (scripts/install-deps installs Adwaita)";
}

// An icon's names that no theme of the chain has are passed over for the next one without Qt's
// lookup through the inherited themes; a picture in Qt's fallback folders still counts.
TEST(ThemeIcons, anIconTakesTheFirstNameTheThemesOrTheFallbackFoldersHave)
{
    const Themes themes;
    writePng(themes.dir.filePath("pixmaps/loose-picture.png"), 16, Qt::yellow);
    const ThemesInUse inUse(themes);
    // Before the chain is read nothing is known of it; the start reads it ahead.
    const ThemeIconFiles::Setup setup = ThemeIconFiles::current();
    EXPECT_EQ(ThemeIconFiles::hasIfRead(setup, QStringLiteral("application-pdf")), std::nullopt);
    ThemeIconFiles::preload(setup, [](const std::function<void()>& job) { job(); });
    EXPECT_EQ(ThemeIconFiles::hasIfRead(setup, QStringLiteral("application-pdf")), true);
    EXPECT_EQ(ThemeIconFiles::hasIfRead(setup, QStringLiteral("text-x-python")), true);
    EXPECT_EQ(ThemeIconFiles::hasIfRead(setup, QStringLiteral("application-x-none")), false);
    const struct
    {
        QStringList names;
        QColor colour;
    } cases[] {
        {{"application-x-none", "application-pdf"}, Qt::blue},
        {{"application-x-none", "loose-picture", "application-pdf"}, Qt::yellow},
        {{"text-x-python", "application-pdf"}, Qt::green},
        {{"application-x-none", "image-x-generic"}, Qt::blue},
    };
    for (const auto& test : cases) {
        const QImage picture = ThemeIcons::icon(test.names).pixmap(16).toImage();
        ASSERT_FALSE(picture.isNull()) << test.names.join(',').toStdString();
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), test.colour)
            << test.names.join(',').toStdString();
    }
    EXPECT_TRUE(ThemeIcons::icon({"application-x-none"}).pixmap(16).isNull());
    // A disabled icon is the style's shading of the same picture.
    const QPixmap normal = ThemeIcons::icon({"application-pdf"}).pixmap(16);
    const QImage disabled = ThemeIcons::icon({"application-pdf"}).pixmap(16, QIcon::Disabled).toImage();
    ASSERT_EQ(disabled.size(), QSize(16, 16));
    EXPECT_EQ(disabled, QIcon(normal).pixmap(16, QIcon::Disabled).toImage());
    EXPECT_NE(disabled.pixelColor(8, 8), QColor(Qt::blue));
}

// Once the chain is read, an icon tells its size and whether it has a picture from that reading, as
// Qt's loader would tell them: a view asks both at each paint.
TEST(ThemeIcons, anIconsSizeAndPresenceAreTheLoadersOnceTheThemesAreRead)
{
    const Themes themes;
    writePng(themes.dir.filePath("pixmaps/loose-picture.png"), 16, Qt::yellow);
    // A fallback the icons keep as it is, so that they look in the chain read here.
    const ThemesInUse inUse(themes, QStringLiteral("parent"));
    ThemeIconFiles::preload(ThemeIconFiles::current(), [](const std::function<void()>& job) { job(); });
    const auto loaders = [](const QStringList& names) {
        for (const QString& name : names) {
            const QIcon icon = QIcon::fromTheme(name);
            if (!icon.isNull())
                return icon;
        }
        return QIcon();
    };
    const struct
    {
        QStringList names;
        QSize size;
    } cases[] {
        // A fixed folder's picture is never drawn larger than the folder's size.
        {{"text-x-generic"}, {16, 16}},
        {{"text-x-generic"}, {12, 12}},
        {{"text-x-generic"}, {20, 20}},
        {{"text-x-generic"}, {64, 32}},
        // A vector folder's fills what is asked, whatever its shape.
        {{"text-x-generic"}, {40, 40}},
        {{"text-x-generic"}, {64, 64}},
        {{"text-x-generic"}, {100, 60}},
        {{"application-pdf"}, {16, 16}},
        {{"image-x-generic"}, {64, 64}},
        {{"application-x-none", "application-pdf"}, {64, 64}},
        {{"application-x-none", "loose-picture"}, {32, 32}},
        {{"application-x-none"}, {32, 32}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.names.join(',').toStdString() << " at " << test.size.width()
                                        << "x" << test.size.height());
        const QIcon qt = loaders(test.names);
        const QIcon ours = ThemeIcons::icon(test.names);
        EXPECT_EQ(ours.isNull(), qt.isNull());
        EXPECT_EQ(ours.actualSize(test.size), qt.actualSize(test.size));
        // Asked again, as each paint does.
        EXPECT_EQ(ours.actualSize(test.size), qt.actualSize(test.size));
    }
}

// A view that will draw a picture large has a worker read it ahead: drawn then, it is only scaled.
TEST(ThemeIcons, aPicturePreparedForAViewIsDrawnWithoutReadingItAgain)
{
    const Themes themes;
    const ThemesInUse inUse(themes);
    ThemeIcons::preparePicture({QStringLiteral("application-pdf")}, 80, 1.0);
    ThemeIcons::waitForPreparedSymbols();
    const quint64 reads = ThemeIconFiles::picturesRead();
    for (const int side : {80, 96}) {
        QImage drawn(side, side, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        ThemeIcons::icon({QStringLiteral("application-pdf")}).paint(&painter, drawn.rect());
        painter.end();
        EXPECT_EQ(drawn.pixelColor(side / 2, side / 2), QColor(Qt::blue)) << side;
    }
    EXPECT_EQ(ThemeIconFiles::picturesRead(), reads);
}
