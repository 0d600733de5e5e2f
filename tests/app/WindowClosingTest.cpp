/*
 * Checks when closing browser windows becomes a request to quit and when the windows simply close.
 * The fixture replaces the quit handler with a counter, so a test reads the outcome from that
 * count and from whether the window is still visible. Each test sets the three settings through
 * keepWindows before it closes anything. Settings and handler are shared by the process, so
 * TearDown resets them.
 */
#include "WindowFixture.h"

#include "app/AppMenus.h"
#include "app/WindowClosing.h"

#include <QDialog>

namespace {

// With the three settings on, closing every open titled window quits instead.
class WindowClosingTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Only counts, so the process runs on and the windows can be examined after a quit was
        // asked for.
        setQuitHandler([this] { ++quits; });
    }

    void TearDown() override
    {
        // The handler captures this fixture, which is destroyed after the test.
        setQuitHandler({});
        Preferences::shared().storage().remove(QStringLiteral("autoQuit"));
        Preferences::shared().storage().remove(QStringLiteral("restoreLastWindow"));
        UserDefaults::standard().remove(QStringLiteral("NSQuitAlwaysKeepsWindows"));
        WindowFixture::TearDown();
    }

    static void keepWindows(bool autoQuit, bool restore, bool systemKeeps)
    {
        Preferences::shared().setAutoQuit(autoQuit);
        Preferences::shared().setRestoreLastWindow(restore);
        UserDefaults::standard().set(QStringLiteral("NSQuitAlwaysKeepsWindows"), systemKeeps);
    }

    // Runs through the whole test without a reset, so expected values are cumulative.
    int quits = 0;
};

} // namespace

TEST_F(WindowClosingTest, closingTheLastWindowsQuitsWhenTheyAreToBeRestored)
{
    keepWindows(true, true, true);
    BrowserWindow* window = openWindow();
    const QPointer<BrowserWindow> watched(window);

    // Close Window, the close button and Close All Windows on the only window: a quit, the window stays.
    window->performAction(Command::closeWindow, {});
    EXPECT_EQ(quits, 1);
    window->close();
    EXPECT_EQ(quits, 2);
    group->performAction(Command::closeAllWindows, {});
    EXPECT_EQ(quits, 3);
    // Gives a deferred deletion time to run; the guarded pointer would then be null.
    spinEventLoop(std::chrono::milliseconds(20));
    ASSERT_TRUE(watched);
    EXPECT_TRUE(window->isVisible());

    // With a second tab only the tab closes, by Close Window too; its last tab quits again.
    window->addTab();
    ASSERT_EQ(window->tabCount(), 2);
    window->closeTab(1);
    EXPECT_EQ(window->tabCount(), 1);
    EXPECT_EQ(quits, 3);
    window->addTab();
    // Tells which tab survives: Close Window must take the added one and leave this content.
    const QPointer<ContentView> first = window->contentAt(0);
    window->performAction(Command::closeWindow, {});
    EXPECT_EQ(window->tabCount(), 1);
    EXPECT_EQ(window->contentAt(0), first.data());
    EXPECT_EQ(quits, 3);
    window->closeTab(0);
    EXPECT_EQ(window->tabCount(), 1);
    EXPECT_EQ(quits, 4);

    // A second titled window, browser or not, lets the window close.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.show();
    window->performAction(Command::closeWindow, {});
    EXPECT_EQ(quits, 4);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowClosingTest, panelsSheetsAndUntitledWindowsDoNotCountButMinimizedOnesDo)
{
    keepWindows(true, true, true);
    BrowserWindow* window = openWindow();
    QWidget panel(nullptr, Qt::Tool);
    panel.show();
    // Owned by the window, which goes when it closes.
    auto* sheet = new QDialog(window);
    sheet->show();
    // Untitled means without a title bar: the minimized widget below has no title text either, yet
    // counts.
    QWidget untitled(nullptr, Qt::FramelessWindowHint);
    untitled.show();
    // A browser window is listed by its tab's content, not by the window itself.
    EXPECT_EQ(openTitledWindows(), QList<QObject*> {window->contentAt(0)});
    window->close();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(window->isVisible());

    QWidget minimized;
    minimized.showMinimized();
    EXPECT_TRUE(openTitledWindows().contains(&minimized));
    window->close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowClosingTest, withAnySettingOffWindowsCloseAsUsual)
{
    const struct
    {
        // Each case turns off exactly one setting, so a quit needs all three.
        bool autoQuit, restore, systemKeeps;
    } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto& settings : cases) {
        keepWindows(settings.autoQuit, settings.restore, settings.systemKeeps);
        BrowserWindow* first = openWindow();
        BrowserWindow* second = openWindow();
        QWidget panel(nullptr, Qt::Tool);
        panel.show();
        group->performAction(Command::closeAllWindows, {});
        EXPECT_FALSE(first->isVisible());
        EXPECT_FALSE(second->isVisible());
        EXPECT_FALSE(panel.isVisible());
        // Now the only browser window: with all settings on, closing it would raise the count to
        // 1.
        BrowserWindow* last = openWindow();
        last->performAction(Command::closeWindow, {});
        EXPECT_FALSE(last->isVisible());
        EXPECT_EQ(quits, 0);
        spinEventLoop(std::chrono::milliseconds(20));
    }
}
