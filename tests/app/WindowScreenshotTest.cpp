/*
 * Fills one window with three tabs and takes its picture wide, narrow and with every allowed
 * toolbar item. The steps share that window, so each picture builds on the state before it. The
 * checks cover the picture's size, the tab bar and the switch between wide and narrow toolbar; the
 * look itself is left to whoever opens the saved pictures.
 */
#include "WindowFixture.h"

#include "platform/ThemeIcons.h"

#include <QTabBar>

namespace {

// Renders windows as a user sees them: the layout, tabs with titles and colours, wide and narrow
// toolbars, the remember button on. With ARVENZO_SCREENSHOT_DIR set the pictures are also saved
// there to be looked at.
TEST_F(WindowFixture, windowsRenderTheirTabsToolbarAndColumns)
{
    // Comes before the window is opened, so that its icons can be found when it is built.
    ThemeIcons::ensureIconTheme();
    temp.mkdir(QStringLiteral("Documents/Invoices"));
    temp.mkdir(QStringLiteral("Pictures"));
    temp.write(QStringLiteral("Documents/notes.txt"), "notes");
    BrowserWindow* window = openWindow();
    window->resize(1200, 720);
    activate(window);
    ASSERT_TRUE(goTo(statesOf(window), QStringLiteral("Documents")));
    window->contentAt(0)->setTabTitle(QStringLiteral("Work"));
    window->contentAt(0)->setTabColor(4);
    window->addTab();
    ASSERT_TRUE(waitUntil([&] { return statesOf(window, 1)->currDir() != nullptr; }));
    ASSERT_TRUE(goTo(statesOf(window, 1), QStringLiteral("Pictures")));
    window->contentAt(1)->setTabTitle(QStringLiteral("Holiday, 2026"));
    window->contentAt(1)->setTabColor(6);
    window->addTab();
    ASSERT_TRUE(waitUntil([&] { return statesOf(window, 2)->currDir() != nullptr; }));
    ASSERT_TRUE(goTo(statesOf(window, 2), QStringLiteral("Documents/Invoices")));
    window->contentAt(2)->setTabTitle(QStringLiteral("עבודה"));
    // The middle tab is in front, with a neighbour on either side.
    window->setCurrentIndex(1);
    statesOf(window, 1)->rememberCurrentFolder(true);
    spinEventLoop(std::chrono::milliseconds(200));

    const auto shoot = [&](const char* name) {
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull());
        // grab() yields device pixels: at a ratio of 2, a window of 1200 by 720 gives 2400 by
        // 1440.
        EXPECT_EQ(image.size(), window->size() * image.devicePixelRatio());
        keepScreenshot(image, QLatin1String(name));
    };
    EXPECT_TRUE(window->tabBar()->isVisible());
    EXPECT_TRUE(statesOf(window, 1)->isWideToolbar());
    shoot("window-wide");

    window->resize(760, 560);
    // The toolbar's width is judged once the resize has been handled.
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_FALSE(statesOf(window, 1)->isWideToolbar());
    shoot("window-narrow");

    window->resize(1400, 720);
    window->currentContent()->toolbar()->setItemIdentifiers(MainToolbar::allowedItemIdentifiers());
    spinEventLoop(std::chrono::milliseconds(100));
    shoot("window-all-items");
}

} // namespace
