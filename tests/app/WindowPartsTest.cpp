/*
 * Compares what browser windows and single widgets show with expected values: the texts handed to
 * the crash reporter, the change monitor's banner, a damaged archive's alert, tab titles and
 * colours, the shelf panel and a tinted column. The window tests change a tab's States or the
 * shared Preferences, then either check at once or poll with waitUntil for effects that arrive
 * through the event loop. Preferences, ChangeMonitorStatus and the CrashReporter counts are shared
 * between windows, so the tests set what they rely on first and compare counts with one read
 * beforehand.
 */
#include "WindowFixture.h"

#include "app/ContentParts.h"
#include "app/InterfaceContext.h"
#include "model/prefs/PaletteColors.h"
#include "platform/CrashReporter.h"
#include "sheets/TabTitleView.h"
#include "support/TestArchives.h"
#include "views/shelf/ShelfFlap.h"
#include "views/shelf/ShelfPanel.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>

#include <cmath>

namespace {

TEST_F(WindowFixture, theInterfaceContextHoldsItsTwelveTextsAndReachesTheReporterOnlyWhenItChanged)
{
    BrowserWindow* window = openWindow();
    window->addTab();
    activate(window);
    // A state of its own: the window's file area rewrites the options of its tabs as it loads.
    auto standalone = std::make_unique<States>();
    // standalone keeps ownership until the test ends; this pointer only spares the get() calls.
    States* states = standalone.get();
    states->applied.isArchive = true;
    states->applied.isRemote = true;
    states->applied.showSupplement = true;
    states->showPathBar.setValue(true);
    Preferences::shared().setPathBarPosition(1);
    InterfaceContext context = interfaceContextOf(*states, Preferences::shared(), window->tabCount());
    EXPECT_EQ(context.size(), 12);
    // Both isArchive and isRemote are set, and the archive is the one that names the view.
    EXPECT_EQ(context.value("ui.view"), QStringLiteral("Archive"));
    // showSupplement is true, yet the text is false while the tab is also marked as archive and
    // remote: the text does not simply copy the flag.
    EXPECT_EQ(context.value("ui.supplement"), QStringLiteral("false"));
    EXPECT_EQ(context.value("ui.pathbar"), QStringLiteral("1"));
    EXPECT_EQ(context.value("ui.tabs"), QStringLiteral("2"));
    EXPECT_EQ(context.value("ui.reduceTransparency"), QStringLiteral("false"));
    states->showPathBar.setValue(false);
    states->isQuerying = true;
    context = interfaceContextOf(*states, Preferences::shared(), 1);
    // The position preference is still 1. A hidden bar reports "off" in place of its position.
    EXPECT_EQ(context.value("ui.pathbar"), QStringLiteral("off"));
    EXPECT_EQ(context.value("ui.finding"), QStringLiteral("spotlight"));
    // The count comes from the argument: the window still has two tabs, but 1 was passed.
    EXPECT_EQ(context.value("ui.tabs"), QStringLiteral("1"));
    // Nothing of the folder itself.
    for (const QString& value : context)
        EXPECT_FALSE(value.contains(temp.path()));

    const int before = CrashReporter::scopeConfigurations();
    EXPECT_TRUE(handOverInterfaceContext(context));
    // The same context a second time is refused and returns false, so two calls raise the count by
    // one only.
    EXPECT_FALSE(handOverInterfaceContext(context));
    EXPECT_EQ(CrashReporter::scopeConfigurations(), before + 1);
    EXPECT_EQ(CrashReporter::scopeTags(), context);

    // A background tab's changes are not handed over; the key tab's are.
    spinEventLoop(std::chrono::milliseconds(300));
    // The wait above lets handovers still pending from opening and activating the window finish.
    // Without it, one of them could raise the count after this baseline and look like the
    // background tab's doing.
    const int handed = CrashReporter::scopeConfigurations();
    statesOf(window, 0)->showStatusBar.setValue(!statesOf(window, 0)->showStatusBar.value());
    // That nothing happens cannot be polled for, so the loop runs for a fixed time here, while the
    // key tab's change below is waited for.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(CrashReporter::scopeConfigurations(), handed);
    statesOf(window)->showStatusBar.setValue(!statesOf(window)->showStatusBar.value());
    EXPECT_TRUE(waitUntil([&] { return CrashReporter::scopeConfigurations() > handed; }));
}

TEST_F(WindowFixture, aFailedChangeMonitorShowsInEveryWindowUntilARetryStartsIt)
{
    ChangeMonitorStatus& status = ChangeMonitorStatus::shared();
    // The status outlives a single window, so an earlier failure is cleared first. The starter
    // goes in before the windows open, because their banners are expected to be visible straight
    // away.
    status.resetForTesting();
    // The starter returns the reason of a failure; an empty optional means that the monitor
    // started.
    status.setStarterForTesting([] { return std::optional<QString>(QStringLiteral("Too many open files")); });
    BrowserWindow* a = openWindow();
    BrowserWindow* b = openWindow();
    MonitorFailureBanner* bannerA = a->contentAt(0)->monitorBanner();
    MonitorFailureBanner* bannerB = b->contentAt(0)->monitorBanner();
    EXPECT_TRUE(bannerA->isVisible());
    EXPECT_TRUE(bannerB->isVisible());
    EXPECT_TRUE(bannerB->text().endsWith(QStringLiteral("(Too many open files).")));

    // Hiding concerns this window's banner alone. The failure itself remains, which is why the
    // other window goes on showing it.
    QTest::mouseClick(bannerA->hideButton(), Qt::LeftButton);
    EXPECT_FALSE(bannerA->isVisible());
    EXPECT_TRUE(bannerB->isVisible());

    // The starter is swapped before the click, since the retry must find one that succeeds.
    status.setStarterForTesting([] { return std::optional<QString>(); });
    QTest::mouseClick(bannerB->retryButton(), Qt::LeftButton);
    EXPECT_FALSE(status.failure().has_value());
    EXPECT_FALSE(bannerB->isVisible());
}

// A zip cut short, opened in a window, says that it is damaged in the words its extraction uses, and
// the alert's title does not say the sentence again.
TEST_F(WindowFixture, aTruncatedZipOpenedInAWindowSaysItIsDamagedOnce)
{
    const QString whole = temp.filePath(QStringLiteral("whole.zip"));
    writeTestZip(whole, {{"notes.txt", QByteArray(4000, 'n')}, {"plans/", {}, true}});
    QByteArray bytes = fileContents(whole);
    // A zip keeps its directory of entries at its end, so the first half still begins like an
    // archive but has lost the list of what it holds.
    bytes.truncate(bytes.size() / 2);
    temp.write(QStringLiteral("cut.zip"), bytes);
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    states->setAppendPath(temp.filePath(QStringLiteral("cut.zip")));
    // Filled in by the polling lambda below. The assertion around the wait ends the test if no box
    // turns up, so the pointer is not null afterwards.
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QMessageBox* box : window->findChildren<QMessageBox*>())
                if (box->isVisible())
                    alert = box;
            return alert != nullptr;
        },
        std::chrono::seconds(30)));
    // The quoted name reads in its own direction: the marks that say so are not compared.
    EXPECT_EQ(alert->text().remove(QRegularExpression(QStringLiteral("[\u2066-\u2069]"))),
        QStringLiteral("\u201Ccut.zip\u201D could not be opened: the archive is damaged."));
    EXPECT_FALSE(alert->windowTitle().contains(QStringLiteral("could not be opened")))
        << alert->windowTitle().toStdString();
    // An empty title would also pass the check above, so it is ruled out separately.
    EXPECT_FALSE(alert->windowTitle().isEmpty());
    // Closes the alert so that it is not still open when the test ends.
    alert->accept();
}

TEST_F(WindowFixture, tabTitleViewsSizeThemselvesFromTitleAndColour)
{
    // A title and a colour index, with whether that index should give the tab a circle.
    struct Row
    {
        QString title;
        qint64 color;
        bool circle;
    };
    // Indexes 2 and 6 give a colour, while 0, 9 and -3 give none. The titles add an empty one, a
    // right-to-left one and one with a line break.
    const Row rows[] = {
        {QStringLiteral("Work"), 0, false},
        {QStringLiteral("Work"), 6, true},
        {QString(), 2, true},
        {QStringLiteral("עבודה, טיוטות"), 9, false},
        {QStringLiteral("line\nbreak"), -3, false},
    };
    // Measured in the view's own font, so the expected widths hold whatever font the platform
    // supplies.
    const QFontMetricsF metrics(TabTitleView::tabTitleFont());
    for (const Row& row : rows) {
        TabTitleView view;
        view.setTitle(row.title);
        view.setColor(tabColorForIndex(row.color));
        EXPECT_EQ(view.hasColor(), row.circle);
        EXPECT_FALSE(view.title().contains(QLatin1Char('\n')));
        // The advance is rounded up before the margins are added, and the sum is rounded up again
        // for the hint. An advance of 30.2 gives 31 + 4.5 = 35.5, so 36 without a circle, and
        // 49.5, so 50, with one. It measures view.title(), as the line break is no longer in it.
        const double width
            = std::ceil(metrics.horizontalAdvance(view.title())) + 4.5 + (row.circle ? 14.0 : 0.0);
        EXPECT_EQ(view.sizeHint().width(), static_cast<int>(std::ceil(width)));
        // The inset is the part of that width which is not text: 4.5, and 14 more for the circle.
        EXPECT_EQ(view.labelTrailingInset(), row.circle ? 18.5 : 4.5);
        if (row.circle) {
            EXPECT_GE(view.sizeHint().height(), 14);
        }
        // The circle is placed from the view's actual size, so the view takes its hinted size
        // before the rectangle is read.
        view.resize(view.sizeHint());
        EXPECT_EQ(view.circleRect().isEmpty(), !row.circle);
        if (row.circle) {
            EXPECT_EQ(view.circleRect().right(), view.width());
        }
    }
    EXPECT_EQ(tabColorForIndex(6), QColor(255, 59, 48));
}

TEST_F(WindowFixture, aTabShowsItsCustomTitleAndColourAtItsEnd)
{
    BrowserWindow* window = openWindow();
    window->addTab();
    ContentView* content = window->contentAt(1);
    content->setTabTitle(QStringLiteral("Invoices, 2026"));
    content->setTabColor(4);
    // The title view sits inside the accessory widget of the tab, so it is looked up from there.
    auto* title = window->tabAccessory(1)->findChild<TabTitleView*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->title(), QStringLiteral("Invoices, 2026"));
    EXPECT_EQ(title->color(), tabColorForIndex(4));
    // The setters reach both the view in the tab bar and the tab's States, so both ends are
    // checked.
    EXPECT_EQ(content->states()->tabTitleText, QStringLiteral("Invoices, 2026"));
    EXPECT_EQ(content->states()->tabColorIndex, 4);
    // The tab's text stays its folder's name.
    EXPECT_EQ(window->tabBar()->tabText(1), content->folderName());
}

// Each window shows the shelf's tab and opens its own panel with it; hiding the shelf takes the tab
// and the panel away, and showing it again brings back what the window had.
TEST_F(WindowFixture, theShelfTabOpensTheWindowsOwnPanelAndHidesWithTheShelf)
{
    Preferences::shared().setShelfEnabled(true);
    BrowserWindow* window = openWindow();
    BrowserWindow* other = openWindow();
    activate(window);
    ContentView* content = window->currentContent();
    ShelfFlap* flap = content->shelfFlap();
    ASSERT_TRUE(flap);
    EXPECT_TRUE(flap->isVisible());
    EXPECT_FALSE(flap->isOpen());
    EXPECT_FALSE(content->shelfPanel()->isVisible());
    flap->toggle();
    EXPECT_TRUE(content->shelfPanel()->isVisible());
    // It slides in over the trailing side of the files, as high as they are.
    ASSERT_TRUE(waitUntil([&] { return !flap->isSliding(); }, std::chrono::seconds(10)));
    EXPECT_EQ(content->shelfPanel()->width(), ShelfFlap::panelWidth);
    // QRect::right() is the last column inside the rectangle, so a flap at 700 that is 20 wide
    // ends at 719 and the panel starts at 720.
    EXPECT_EQ(flap->geometry().right() + 1, content->shelfPanel()->geometry().left());
    EXPECT_FALSE(other->currentContent()->shelfPanel()->isVisible());

    Preferences::shared().setShelfEnabled(false);
    EXPECT_TRUE(
        waitUntil([&] { return !flap->isVisible() && !other->currentContent()->shelfFlap()->isVisible(); }));
    EXPECT_FALSE(content->shelfPanel()->isVisible());
    Preferences::shared().setShelfEnabled(true);
    EXPECT_TRUE(waitUntil([&] { return flap->isVisible(); }));
    // No second toggle is needed: the open state outlasts the hiding, and the other window, which
    // had none, stays closed.
    EXPECT_TRUE(content->shelfPanel()->isVisible());
    EXPECT_FALSE(other->currentContent()->shelfPanel()->isVisible());
}

TEST_F(WindowFixture, aTintedColumnLooksAsTheTintMultipliedOverTheWindowColourInEveryRepaint)
{
    const double opacity = 0.2;
    TintedBackground column(opacity);
    column.resize(40, 300);
    QColor tint = themeColor();
    ASSERT_TRUE(tint.isValid());
    tint.setAlphaF(static_cast<float>(opacity));
    // The same red, green and blue with no opacity, so the gradient changes in strength and not in
    // hue.
    QColor clear = tint;
    clear.setAlphaF(0);
    for (const QColor& ground : {QColor(246, 245, 244), QColor(36, 36, 36)}) {
        QPalette palette = column.palette();
        palette.setColor(QPalette::Window, ground);
        column.setPalette(palette);
        QImage expected(column.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(ground);
        {
            // Multiply scales the ground by the tint. With a ground of 246 at the full 0.2, a tint
            // channel of 0 gives about 197 and one of 255 leaves 246.
            QPainter painter(&expected);
            // Over 300 rows the stops fall near rows 15 and 284; above the first the ground is
            // bare, below the second the tint has its full strength.
            QLinearGradient gradient(QPointF(0, 0), QPointF(0, column.height() - 1));
            gradient.setColorAt(0.05, clear);
            gradient.setColorAt(0.95, tint);
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            painter.fillRect(expected.rect(), gradient);
        }
        // The whole column, then its lower half alone, as a repaint under one row draws it.
        for (const QRect& part : {column.rect(), QRect(0, 150, 40, 150)}) {
            QImage drawn(column.size(), QImage::Format_ARGB32_Premultiplied);
            // Magenta is far from both grounds, so a pixel that the column leaves unpainted fails
            // the comparison.
            drawn.fill(Qt::magenta);
            // The offset equals the part's own corner, so a row has the same y in both images. A
            // gradient fitted to the repainted part instead of the whole column would start clear
            // at row 150 and fail here.
            column.render(&drawn, part.topLeft(), QRegion(part));
            for (int y = part.top(); y <= part.bottom(); y += 7) {
                const QColor want = expected.pixelColor(20, y);
                const QColor got = drawn.pixelColor(20, y);
                // One step of difference per channel is allowed for rounding.
                EXPECT_LE(std::abs(got.red() - want.red()), 1) << y;
                EXPECT_LE(std::abs(got.green() - want.green()), 1) << y;
                EXPECT_LE(std::abs(got.blue() - want.blue()), 1) << y;
                EXPECT_EQ(got.alpha(), 255) << y;
            }
        }
    }
}

} // namespace
