#include "platform/ThemeIcons.h"
#include "platform/BackgroundPool.h"
#include "support/TestUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(ThemeIcons, eachKindOfDeviceHasAPictureOfItsOwn)
{
    QList<QImage> pictures;
    for (const QString kind : {"iphone", "ipad", "ipodtouch", "applewatch", "appletv"}) {
        const QStringList names = ThemeIcons::namesForSymbol(kind);
        ASSERT_FALSE(names.isEmpty());
        EXPECT_EQ(names.first(), ":/devices/" + kind + ".svg");
        const std::optional<QImage> picture = ThemeIcons::image(names, 32);
        ASSERT_TRUE(picture) << kind.toStdString();
        EXPECT_EQ(picture->size(), QSize(32, 32));
        // Something is drawn, and it is not another kind's picture.
        EXPECT_NE(picture->convertToFormat(QImage::Format_ARGB32), QImage(32, 32, QImage::Format_ARGB32));
        for (const QImage& other : std::as_const(pictures))
            EXPECT_NE(*picture, other) << kind.toStdString();
        pictures.append(*picture);
    }
    // A picture that is not among the resources falls through to the theme's names.
    EXPECT_FALSE(ThemeIcons::image({":/devices/none.svg"}, 32));
}

namespace {

// The colours of the fully drawn pixels of `image`, with how many pixels have each.
QHash<QRgb, int> opaqueColours(const QImage& image)
{
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> colours;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (qAlpha(plain.pixel(x, y)) == 255)
                ++colours[plain.pixel(x, y)];
        }
    }
    return colours;
}

} // namespace

// The theme's one-colour symbols are drawn in the palette's text colour of their state, for a dark
// palette as for a light one; pictures in full colour keep their colours.
TEST(ThemeIcons, oneColourSymbolsTakeTheTextColourOfTheirState)
{
    ThemeIcons::ensureIconTheme();
    const QPalette saved = QGuiApplication::palette();
    const auto paletteWith = [](QColor text, QColor disabled, QColor selected) {
        QPalette palette;
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
        palette.setColor(QPalette::HighlightedText, selected);
        return palette;
    };
    const QIcon back = ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("chevron.backward")));
    for (const QPalette& palette :
        {paletteWith(QColor(0xee, 0xee, 0xec), QColor(0x80, 0x80, 0x7e), QColor(0xff, 0xfe, 0xfd)),
            paletteWith(QColor(0x1d, 0x1d, 0x1f), QColor(0xa0, 0xa0, 0xa2), QColor(0xf0, 0xf0, 0xff))}) {
        QGuiApplication::setPalette(palette);
        const struct
        {
            QIcon::Mode mode;
            QColor expected;
        } states[] = {
            {QIcon::Normal, palette.color(QPalette::Active, QPalette::WindowText)},
            {QIcon::Disabled, palette.color(QPalette::Disabled, QPalette::WindowText)},
            {QIcon::Selected, palette.color(QPalette::Active, QPalette::HighlightedText)},
        };
        for (const auto& state : states) {
            SCOPED_TRACE(testing::Message() << int(state.mode) << " " << state.expected.name().toStdString());
            for (const qreal scale : {1.0, 2.0}) {
                const QHash<QRgb, int> colours = opaqueColours(back.pixmap(QSize(16, 16), scale, state.mode).toImage());
                EXPECT_EQ(colours.keys(), QList<QRgb> {state.expected.rgba()});
                EXPECT_GT(colours.value(state.expected.rgba()), 10 * scale * scale);
            }
        }
    }
    // The folder is drawn in its own colours.
    const QHash<QRgb, int> folder
        = opaqueColours(ThemeIcons::icon({QStringLiteral("folder")}).pixmap(QSize(16, 16)).toImage());
    EXPECT_GT(folder.size(), 2);
    QGuiApplication::setPalette(saved);
}

// A symbol is drawn from its shape, prepared by a worker or drawn on the spot, as Qt's loader
// draws it in one colour.
TEST(ThemeIcons, aSymbolIsDrawnFromItsShapeAsQtsLoaderDrawsIt)
{
    ThemeIcons::ensureIconTheme();
    for (const char* symbol :
        {"chevron.forward", "folder.badge.plus", "sidebar.leading", "square.grid.2x2"}) {
        const QStringList names = ThemeIcons::namesForSymbol(QLatin1String(symbol));
        QIcon loaders;
        for (const QString& name : names) {
            loaders = QIcon::fromTheme(name);
            if (!loaders.isNull())
                break;
        }
        ASSERT_FALSE(loaders.isNull()) << symbol;
        const QIcon common = ThemeIcons::symbolic(loaders);
        // Sizes no other case draws: one drawn at once, one prepared by a worker first.
        for (const int side : {18, 22}) {
            SCOPED_TRACE(testing::Message() << symbol << " " << side);
            const QIcon icon = ThemeIcons::icon(names);
            const quint64 before = ThemeIcons::preparedSymbolsDrawn();
            if (side == 22) {
                ThemeIcons::prepareSymbol(icon, QSize(side, side), 1.0);
                ThemeIcons::waitForPreparedSymbols();
            }
            const QImage drawn = icon.pixmap(QSize(side, side), 1.0).toImage();
            EXPECT_EQ(ThemeIcons::preparedSymbolsDrawn(), before + 1);
            EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                common.pixmap(QSize(side, side), 1.0)
                    .toImage()
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
    // A picture of its own colours is left to the common way.
    const QIcon folder = ThemeIcons::icon({QStringLiteral("folder")});
    const quint64 before = ThemeIcons::preparedSymbolsDrawn();
    ThemeIcons::prepareSymbol(folder, QSize(18, 18), 1.0);
    ThemeIcons::waitForPreparedSymbols();
    EXPECT_FALSE(folder.pixmap(QSize(18, 18), 1.0).isNull());
    EXPECT_EQ(ThemeIcons::preparedSymbolsDrawn(), before);
}

namespace {

// Whether a library whose file name holds `part` is mapped into this process.
bool libraryMapped(const char* part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

} // namespace

// In a fresh process, where no picture has been read yet: the image plugins are loaded by the pool's
// worker that the call starts.
TEST(ThemeIcons, theImagePluginsAreLoadedByAWorkerOfThePool)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (libraryMapped("imageformats/libqgif")) {
                std::fputs("loaded before the call\n", stderr);
                std::exit(2);
            }
            ThemeIcons::loadImagePluginsInBackground();
            backgroundPool().waitForDone();
            std::exit(libraryMapped("imageformats/libqgif") && libraryMapped("imageformats/libqjpeg") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A held load does not start for the work that waits for it, and starts when asked for.
TEST(ThemeIcons, aHeldPluginLoadStartsOnlyWhenAskedFor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QObject kept;
            bool ran = false;
            ThemeIcons::holdImagePluginLoad();
            ThemeIcons::whenImagePluginsLoaded(&kept, [&ran] { ran = true; });
            // Whatever was started is done after this.
            backgroundPool().waitForDone();
            QCoreApplication::processEvents();
            if (ran || libraryMapped("imageformats/libqgif")) {
                std::fputs("loaded while held\n", stderr);
                std::exit(2);
            }
            ThemeIcons::loadImagePluginsInBackground();
            if (!waitUntil([&ran] { return ran; })) {
                std::fputs("the waiting work never ran\n", stderr);
                std::exit(3);
            }
            std::exit(libraryMapped("imageformats/libqgif") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Work that waits for the plugins runs on the GUI thread once they are in, whether it was asked for
// before their load or after it, and not at all when its object went meanwhile.
TEST(ThemeIcons, workWaitingForTheImagePluginsRunsOnTheGuiThreadOnceTheyAreLoaded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QObject kept;
            auto* gone = new QObject;
            bool goneRan = false;
            bool loadedFirst = false;
            bool onGuiThread = false;
            bool laterRan = false;
            ThemeIcons::whenImagePluginsLoaded(gone, [&goneRan] { goneRan = true; });
            ThemeIcons::whenImagePluginsLoaded(&kept, [&] {
                loadedFirst = libraryMapped("imageformats/libqgif");
                onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                ThemeIcons::whenImagePluginsLoaded(&kept, [&laterRan] { laterRan = true; });
            });
            delete gone;
            if (!waitUntil([&laterRan] { return laterRan; })) {
                std::fputs("the work asked for after the load never ran\n", stderr);
                std::exit(2);
            }
            std::exit(loadedFirst && onGuiThread && !goneRan ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
