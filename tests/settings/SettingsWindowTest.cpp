#include "settings/SettingsWindow.h"

#include "SettingsFixture.h"
#include "model/prefs/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/TestUtils.h"

#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

QList<int> chosenNumbers(const SettingsWindow& window)
{
    QList<int> numbers;
    for (QListWidgetItem* row : window.tabList()->selectedItems())
        numbers.append(row->data(Qt::UserRole + 1).toInt());
    return numbers;
}

} // namespace

// The window reopens on the tab chosen last; a stored number no tab has shows the fallback page with
// no row chosen, and choosing a row stores its number (not its position).
TEST(SettingsWindow, theRememberedTabOpensAndAStrangeNumberChoosesNoRow)
{
    struct Row
    {
        QVariant stored;
        int shown;
        QList<int> chosen;
    };
    const int last = settingsTabs().back().number;
    // A strange number shows the Sidebar page, or the first page while there is no Sidebar tab.
    bool hasSidebar = false;
    for (const SettingsTabSpec& tab : settingsTabs())
        hasSidebar = hasSidebar || tab.number == 3;
    const int fallback = hasSidebar ? 3 : settingsTabs().front().number;
    const Row rows[] = {
        {QVariant(), 0, {0}},
        {QVariant(qint64(0)), 0, {0}},
        {QVariant(qint64(last)), last, {last}},
        {QVariant(qint64(-1)), fallback, {}},
        {QVariant(qint64(6)), fallback, {}},
        {QVariant(QStringLiteral("two")), 0, {0}},
    };
    for (const Row& row : rows) {
        TestSettings settings;
        if (row.stored.isValid())
            settings.defaults.set(SettingsWindow::selectedTabKey, row.stored);
        SettingsWindow window(settings.prefs);
        EXPECT_EQ(window.shownTab(), row.shown) << row.stored.toString().toStdString();
        EXPECT_EQ(chosenNumbers(window), row.chosen) << row.stored.toString().toStdString();
        EXPECT_EQ(window.pages()->currentWidget(), window.page(window.shownTab()));
    }

    TestSettings settings;
    SettingsWindow window(settings.prefs);
    for (int position = int(settingsTabs().size()) - 1; position >= 0; --position) {
        window.tabList()->setCurrentRow(position);
        const int number = settingsTabs()[size_t(position)].number;
        EXPECT_EQ(settings.defaults.object(SettingsWindow::selectedTabKey).toLongLong(), number);
        EXPECT_EQ(window.shownTab(), number);
    }
}

// The list and the pane keep their widths whatever a page holds.
TEST(SettingsWindow, theListAndThePaneKeepTheirSizes)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    window.show();
    for (const SettingsTabSpec& tab : settingsTabs()) {
        window.selectTab(tab.number);
        EXPECT_EQ(window.tabList()->width(), SettingsWindow::tabListWidth);
        EXPECT_EQ(window.pages()->width(), SettingsWindow::paneWidth);
        EXPECT_EQ(window.height(), SettingsWindow::contentHeight);
        // Each page from top to bottom, a screen at a time, kept to be looked at.
        QWidget* page = window.page(tab.number);
        auto* scrolled = qobject_cast<QScrollArea*>(page);
        if (!scrolled)
            scrolled = page->findChild<QScrollArea*>();
        QScrollBar* bar = scrolled ? scrolled->verticalScrollBar() : nullptr;
        int shot = 0;
        for (int at = 0;; at += SettingsWindow::contentHeight - 40) {
            if (bar)
                bar->setValue(at);
            spinEventLoop(std::chrono::milliseconds(20));
            keepScreenshot(
                window.grab().toImage(), QStringLiteral("settings-tab-%1-%2").arg(tab.number).arg(shot++));
            if (!bar || at >= bar->maximum())
                break;
        }
    }
}
