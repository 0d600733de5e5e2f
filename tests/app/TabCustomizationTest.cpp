#include "WindowFixture.h"

#include "sheets/TabCustomizationSheet.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

QAction* windowMenuItem(BrowserWindow* window, const QString& text)
{
    for (QAction* action : window->menuBar()->actions()) {
        if (!action->menu() || action->text().remove(QLatin1Char('&')) != QLatin1String("Window"))
            continue;
        emit action->menu()->aboutToShow();
        for (QAction* item : action->menu()->actions()) {
            if (item->text() == text)
                return item;
        }
    }
    return nullptr;
}

QPushButton* sheetButton(TabCustomizationSheet* sheet, const QString& text)
{
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The sheet edits the tab in place: typing and a colour show on the tab at once, Cancel puts back
// what was there, Reset clears both and stays open, Return keeps the edits.
TEST_F(WindowFixture, customizeThisTabEditsTheTabInPlaceAndCancelPutsItBack)
{
    BrowserWindow* window = openWindow();
    activate(window);
    QAction* customize = windowMenuItem(window, QStringLiteral("Customize This Tab..."));
    ASSERT_TRUE(customize);
    EXPECT_FALSE(customize->isEnabled()); // one tab: no tab bar to show it on
    window->addTab();
    ASSERT_TRUE(waitUntil([&] { return statesOf(window, 1)->currDir() != nullptr; }));
    ContentView* content = window->currentContent();
    content->setTabTitle(QStringLiteral("Old"));
    content->setTabColor(4);

    const auto openSheet = [&] {
        activate(window);
        customize = windowMenuItem(window, QStringLiteral("Customize This Tab..."));
        EXPECT_TRUE(customize && customize->isEnabled());
        customize->trigger();
        TabCustomizationSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<TabCustomizationSheet*>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    };

    TabCustomizationSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(content->states()->showTabCustomization());
    EXPECT_EQ(sheet->labelField()->text(), QStringLiteral("Old"));
    EXPECT_TRUE(sheet->colorButtons().at(5)->isChecked()); // blue
    sheet->labelField()->selectAll();
    QTest::keyClicks(sheet->labelField(), QStringLiteral("Notes, 2026"));
    EXPECT_EQ(content->tabTitle(), QStringLiteral("Notes, 2026"));
    QTest::mouseClick(sheet->colorButtons().at(1), Qt::LeftButton); // red
    EXPECT_EQ(content->tabColor(), 6);
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("tab-customization"));
    QTest::mouseClick(sheetButton(sheet, QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_EQ(content->tabTitle(), QStringLiteral("Old"));
    EXPECT_EQ(content->tabColor(), 4);
    EXPECT_TRUE(waitUntil([&] { return !content->states()->showTabCustomization(); }));
    EXPECT_TRUE(waitUntil([&] { return window->findChild<TabCustomizationSheet*>() == nullptr; }));

    sheet = openSheet();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheetButton(sheet, QStringLiteral("Reset")), Qt::LeftButton);
    EXPECT_TRUE(content->tabTitle().isEmpty());
    EXPECT_EQ(content->tabColor(), 0);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClicks(sheet->labelField(), QStringLiteral("Kept"));
    QTest::keyClick(sheet->labelField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !content->states()->showTabCustomization(); }));
    EXPECT_EQ(content->tabTitle(), QStringLiteral("Kept"));
    EXPECT_EQ(content->tabColor(), 0);
}

} // namespace
