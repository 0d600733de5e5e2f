#include "WindowFixture.h"

#include "sheets/TabCustomizationSheet.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace {

// The sheet edits the tab in place: typing and a colour show on the tab at once, Cancel puts back
// what was there, Reset clears both and stays open, Return keeps the edits.
TEST_F(WindowFixture, customizeThisTabEditsTheTabInPlaceAndCancelPutsItBack)
{
    BrowserWindow* window = openWindow();
    activate(window);
    const QString customize = QStringLiteral("Customize This Tab...");
    EXPECT_FALSE(windowMenuItem(window, customize)); // one tab: no tab bar to show it on
    window->addTab();
    ASSERT_TRUE(waitUntil([&] { return statesOf(window, 1)->currDir() != nullptr; }));
    ContentView* content = window->currentContent();
    content->setTabTitle(QStringLiteral("Old"));
    content->setTabColor(4);

    const auto openSheet = [&] {
        activate(window);
        EXPECT_TRUE(windowMenuItem(window, customize, true));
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
    QTest::mouseClick(dialogButton(sheet, QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_EQ(content->tabTitle(), QStringLiteral("Old"));
    EXPECT_EQ(content->tabColor(), 4);
    EXPECT_TRUE(waitUntil([&] { return !content->states()->showTabCustomization(); }));
    EXPECT_TRUE(waitUntil([&] { return window->findChild<TabCustomizationSheet*>() == nullptr; }));

    sheet = openSheet();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(dialogButton(sheet, QStringLiteral("Reset")), Qt::LeftButton);
    EXPECT_TRUE(content->tabTitle().isEmpty());
    EXPECT_EQ(content->tabColor(), 0);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClicks(sheet->labelField(), QStringLiteral("Kept"));
    QTest::keyClick(sheet->labelField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !content->states()->showTabCustomization(); }));
    EXPECT_EQ(content->tabTitle(), QStringLiteral("Kept"));
    EXPECT_EQ(content->tabColor(), 0);

    // The sheet belongs to the window: its tab closing under it leaves Cancel harmless.
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    window->closeTab(window->currentIndex());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(dialogButton(sheet, QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return window->findChild<TabCustomizationSheet*>() == nullptr; }));
    EXPECT_EQ(window->tabCount(), 1);
}

} // namespace
