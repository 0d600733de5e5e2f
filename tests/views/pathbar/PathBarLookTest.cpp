/*
 * Renders the bar, its menu, its pop-up and the status view, saves the pictures, and checks
 * positions and rough pixel counts. Exact colours and glyphs depend on the font and theme, so the
 * tests only ask whether something was drawn or has changed. Widgets are grabbed directly, while
 * menus and pop-ups are windows of their own and need a picture of the screen. Tests that loop
 * over variants drop the window at the end of each round and build a new one.
 */
#include "PathBarFixture.h"

#include "support/TestUtils.h"
#include "views/pathbar/StatusView.h"

#include <QDir>
#include <QScreen>
#include <QSignalSpy>

namespace {

QImage screenPicture()
{
    // Window 0 stands for the whole screen, which takes in pop-ups that a widget's own grab would
    // leave out.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Pixels in the rectangle that differ clearly from the picture's background colour at (0, 0).
int inkIn(const QImage& image, const QRect& rect)
{
    // The corner pixel must be plain background, or every count would be measured against the
    // wrong colour.
    const QColor background = image.pixelColor(0, 0);
    int ink = 0;
    // Clipping keeps the pixel reads inside the image; a rectangle wholly outside gives 0.
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Lightness runs from 0 to 255 and the difference counts both ways, so light and dark
            // themes both work: on a background of 240 ink is below 180, on one of 30 it is above
            // 90.
            ink += std::abs(c.lightness() - background.lightness()) > 60 ? 1 : 0;
        }
    }
    return ink;
}

} // namespace

TEST_F(PathBarFixture, aLongPathInANarrowBarShowsItsLastFolderWholeInBothDirections)
{
    QString relative;
    for (int i = 0; i < 40; ++i)
        relative += QStringLiteral("Folder %1/").arg(i);
    relative += QStringLiteral("Last Folder");
    temp.mkdir(relative);
    goTo(temp.filePath(relative));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        showBar(360, direction);
        const QRectF last = rectOf(QStringLiteral("Last Folder"));
        const QRect inside = control()->rect();
        EXPECT_GE(last.left(), inside.left());
        // QRect's right edge is the last pixel, not the border: a control 360 wide reports 359
        // while a component filling it ends at 360. Hence the 1.
        EXPECT_LE(last.right(), inside.right() + 1);
        const QImage picture = bar->grab().toImage();
        keepScreenshot(picture,
            direction == Qt::LeftToRight ? QStringLiteral("pathbar-long-ltr")
                                         : QStringLiteral("pathbar-long-rtl"));
        // The rectangle is in the control's coordinates but the picture is of the whole bar, so it
        // is shifted by the control's position. The margins cut off the ends, where an icon or
        // chevron could pass for a title: 100 by 26 leaves 52 by 18.
        const QRect titleArea = last.toAlignedRect().translated(control()->pos()).adjusted(24, 4, -24, -4);
        EXPECT_GT(inkIn(picture, titleArea), 10);
        window.reset();
    }
}

TEST_F(PathBarFixture, aPressedComponentIsHighlightedAndTheChevronMenuHangsBelowIt)
{
    temp.mkdir(QStringLiteral("Projects/Alpha"));
    temp.mkdir(QStringLiteral("Projects/Beta"));
    goTo(temp.filePath(QStringLiteral("Projects")));
    showBar(700);
    const QImage before = bar->grab().toImage();
    // The button stays down while the picture is taken, because the highlight belongs to the
    // press.
    QTest::mousePress(control(), Qt::LeftButton, Qt::NoModifier, titlePoint(QStringLiteral("Projects")));
    const QImage pressed = bar->grab().toImage();
    keepScreenshot(pressed, QStringLiteral("pathbar-highlight"));
    const QRect area = rectOf(QStringLiteral("Projects")).toAlignedRect().translated(control()->pos());
    // Compares ten pixels of the middle row near the component's left end with the earlier
    // picture; one difference is enough.
    int changed = 0;
    for (int x = area.left() + 2; x < area.left() + 12; ++x)
        changed += before.pixel(x, area.center().y()) != pressed.pixel(x, area.center().y()) ? 1 : 0;
    EXPECT_GT(changed, 0);
    // Releasing outside the control ends the press without clicking the component.
    QTest::mouseRelease(control(), Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));

    // The answer about subfolders arrives after the row does, so the test waits for a definite yes
    // before it opens the menu.
    ASSERT_TRUE(waitUntil(
        [&] { return component(QStringLiteral("Projects"))->hasSubDirs == std::optional<bool>(true); }));
    QSignalSpy shown(control(), &MyPathControl::chevronMenuShown);
    click(chevronPoint(QStringLiteral("Projects")));
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    // The first emission's first argument is the menu. The spy has to exist before the click, or
    // the signal would be missed.
    auto* menu = shown.first().first().value<QMenu*>();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    spinEventLoop(std::chrono::milliseconds(50));
    // Allows 4 pixels of overlap: for a control at 300 and 26 high the menu may start at 322 or
    // lower.
    EXPECT_GE(menu->geometry().top(), control()->mapToGlobal(QPoint(0, 0)).y() + control()->height() - 4);
    keepScreenshot(screenPicture(), QStringLiteral("pathbar-chevron-menu"));
    menu->close();
}

TEST_F(PathBarFixture, thePopUpIsPicturedBelowAndAboveTheField)
{
    temp.mkdir(QStringLiteral("Start/Documents"));
    temp.mkdir(QStringLiteral("Start/Downloads"));
    temp.write(QStringLiteral("Start/Archive.tar.gz"), "x");
    for (const qint64 position : {1, 2}) {
        Preferences::shared().setPathBarPosition(position);
        goTo(temp.filePath(QStringLiteral("Start")));
        showBar(700);
        // Moves the window down so that the pop-up has room above the field as well as below it.
        window->move(200, 300);
        states->setGoToFolder(true);
        auto* delegate = bar->suggestionsTextFieldDelegate();
        // The controller is tested for null before it is used, as the pop-up may not exist yet.
        // The three suggestions are the three entries made in Start.
        ASSERT_TRUE(waitUntil([&] {
            return delegate->suggestionsWindowController()
                && delegate->suggestionsWindowController()->showsRows()
                && bar->suggestionsDataSource()->suggestionCount() == 3;
        }));
        QTest::keyClick(field(), Qt::Key_Down);
        spinEventLoop(std::chrono::milliseconds(50));
        const QRect popup = delegate->suggestionsWindowController()->window()->geometry();
        const int fieldTop = field()->mapToGlobal(QPoint(0, 0)).y();
        if (position == 1)
            EXPECT_GE(popup.top(), fieldTop + field()->height());
        else
            EXPECT_LE(popup.bottom(), fieldTop);
        keepScreenshot(screenPicture(),
            position == 1 ? QStringLiteral("pathbar-popup-below") : QStringLiteral("pathbar-popup-above"));
        QTest::keyClick(field(), Qt::Key_Escape);
        window.reset();
    }
}

TEST_F(PathBarFixture, theThreeStatusFormsArePictured)
{
    temp.mkdir(QStringLiteral("Reports/2026"));
    goTo(temp.filePath(QStringLiteral("Reports/2026")));
    // Builds the window by hand because the bar sits inside a StatusView here. Filling the
    // fixture's own window and bar members keeps waitForRow and TearDown working.
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* status = new StatusView(states.get(), window.get());
    layout->addWidget(status);
    window->resize(520, 30);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    bar = status->pathBar();
    waitForRow();
    const struct
    {
        qint64 pathBar;
        bool searching;
        const char* name;
    } forms[]
        = {{2, false, "status-interactive"}, {1, false, "status-path-string"}, {1, true, "status-search"}};
    // The same view goes through all three forms, so it must follow changes of the setting and of
    // the search state without being rebuilt.
    for (const auto& form : forms) {
        Preferences::shared().setPathBar(form.pathBar);
        states->setIsSearching(form.searching);
        const QImage picture = status->grab().toImage();
        keepScreenshot(picture, QString::fromLatin1(form.name));
        EXPECT_EQ(picture.height(), PathController::barHeight);
        // Looks at x 15 to 214 and y 4 to 25, where each form must have drawn more than ten
        // pixels.
        EXPECT_GT(inkIn(picture, QRect(15, 4, 200, 22)), 10) << form.name;
    }
}
