#include "WindowFixture.h"

#include "PrivateXServer.h"
#include "app/ThemedStyles.h"
#include "model/dirs/MonitorServices.h"
#include "platform/DirectoryReadAhead.h"
#include "platform/ThemeIcons.h"
#include "views/area/FilesView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProcess>

#include <cstdlib>

// The window group made at start installs the change monitor's rules: a change notice refreshes the
// group's menu mirror (once the open menu closes) and has a window that shows item information
// describe its selection again, leaving other windows alone.
TEST_F(WindowFixture, changeNoticesReachTheMenuMirrorAndWindowsShowingItemInformation)
{
    BrowserWindow* showing = openWindow();
    BrowserWindow* plain = openWindow();
    States* showingStates = showing->contentAt(0)->states();
    States* plainStates = plain->contentAt(0)->states();
    // The switch is a stored setting: later windows must not inherit it.
    struct ForgetSwitch
    {
        ~ForgetSwitch() { Preferences::shared().storage().remove(QStringLiteral("showQuickLook")); }
    } forget;
    showingStates->setShowFileInfo(true);
    for (States* states : {showingStates, plainStates})
        states->setSelectionNeedsUpdate(false);
    MenuState& menus = group->menuState();
    menus.setUpdaterBacking(false);
    const MonitorServices& services = MonitorServices::shared();
    ASSERT_TRUE(services.menuRule && services.ownerRule);

    services.menuRule();
    EXPECT_TRUE(menus.updaterBacking());
    menus.setUpdaterBacking(false);
    menus.menuBeganTracking();
    services.menuRule();
    EXPECT_TRUE(menus.pendingUpdate());
    EXPECT_FALSE(menus.updaterBacking());
    menus.menuEndedTracking();
    EXPECT_TRUE(waitUntil([&] { return menus.updaterBacking(); }));

    // The info panel answers the raised flag at once and lowers it again: count the changes.
    int showingChanges = 0;
    int plainChanges = 0;
    QObject::connect(
        showingStates, &States::selectionNeedsUpdateChanged, showingStates, [&] { ++showingChanges; });
    QObject::connect(plainStates, &States::selectionNeedsUpdateChanged, plainStates, [&] { ++plainChanges; });
    for (States* states : {showingStates, plainStates})
        services.ownerRule(states);
    EXPECT_GT(showingChanges, 0);
    EXPECT_EQ(plainChanges, 0);
}

namespace {

// What a view and its window were as the view's first frame was painted.
class FirstPaintState : public QObject
{
public:
    explicit FirstPaintState(QAbstractItemView* view)
        : m_view(view)
    {
        view->viewport()->installEventFilter(this);
    }

    bool painted = false;
    bool windowActive = false;
    bool viewFocused = false;
    int rows = 0;
    bool rowCurrent = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            windowActive = m_view->isActiveWindow();
            viewFocused = m_view->hasFocus();
            rows = m_view->model() ? m_view->model()->rowCount() : 0;
            rowCurrent = m_view->currentIndex().isValid();
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

// On X, where the server tells a shown window of its focus only after its first exposure, a window
// shown and activated paints its first frame as it stays: active, the keyboard on its files and,
// with a small folder's rows in, the first of them current. Run on a private X server, in a child of
// this test program.
TEST_F(WindowFixture, aWindowShownOnXPaintsItsFirstFrameAsItStays)
{
    if (!qEnvironmentVariableIsSet("ARVENZO_TEST_ON_X")) {
        PrivateXServer server;
        // Xvfb is among the packages the set-up installs.
        ASSERT_FALSE(server.display().isEmpty()) << "no Xvfb could be started";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", server.display());
        env.insert("ARVENZO_TEST_ON_X", "1");
        // The X keyboard library reads the server's names up to their length, past no end: the
        // sanitizer's strict string checks would take that for an overflow.
        const QString sanitizer = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS",
            (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("strict_string_checks=0"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2")
                    .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
        ASSERT_TRUE(child.waitForStarted(10000));
        EXPECT_TRUE(
            waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(120)));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    const QString folder = temp.mkdir("Three");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.write(QStringLiteral("Three/") + QLatin1String(name), "x");
    // As a start does: the folder is read ahead while its window is built.
    DirectoryReadAhead::start(folder);
    DirectoryReadAhead::waitUntilRead();

    BrowserWindow* window = group->newWindow({}, folder);
    window->activateWindow();
    auto* files = qobject_cast<FilesView*>(window->currentContent()->fileArea());
    ASSERT_TRUE(files);
    QAbstractItemView* view = nullptr;
    for (QAbstractItemView* candidate : files->findChildren<QAbstractItemView*>()) {
        if (candidate->isVisible() && !qobject_cast<QHeaderView*>(candidate))
            view = candidate;
    }
    ASSERT_TRUE(view);
    FirstPaintState first(view);
    ASSERT_TRUE(waitUntil([&] { return first.painted; }));

    EXPECT_TRUE(first.windowActive);
    EXPECT_TRUE(first.viewFocused);
    if (first.rows > 0)
        EXPECT_TRUE(first.rowCurrent);
    // And it stays so.
    EXPECT_TRUE(waitUntil([&] { return view->hasFocus() && view->currentIndex().isValid(); }));
    EXPECT_TRUE(window->isActiveWindow());
}

// A start loads the image formats' plugins on a worker once its first rows are listed: building the
// first window reads no picture, not even the style's own for the toolbar's overflow button. In a
// child process, where nothing was read yet.
TEST_F(WindowFixture, buildingAWindowLoadsNoImageFormatPlugin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto pluginMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("imageformats/libqgif");
    };
    EXPECT_EXIT(
        {
            QApplication::setStyle(makeApplicationStyle());
            ThemeIcons::holdImagePluginLoad();
            if (pluginMapped())
                std::exit(2);
            group->newWindow({}, temp.mkdir("Empty"));
            const bool mapped = pluginMapped();
            temp.remove();
            std::exit(mapped ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
