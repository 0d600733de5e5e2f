#pragma once

#include "app/BrowserWindow.h"
#include "app/ChangeMonitorStatus.h"
#include "app/ContentView.h"
#include "app/MainToolbar.h"
#include "app/WindowGroup.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/WindowNavigation.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/sidebar/DirsView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <memory>

// Browser windows over a temporary home folder, on screen (offscreen), with a change monitor that
// always starts so no test watches the real file system.
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSettings();
        Preferences::shared().setHomePath(temp.path());
        DirTree::resetShared();
        keyWindowStates() = nullptr;
        lastKeyWindowStates() = nullptr;
        ChangeMonitorStatus::shared().resetForTesting();
        ChangeMonitorStatus::shared().setStarterForTesting([] { return std::optional<QString>(); });
        group = std::make_unique<WindowGroup>();
    }

    void TearDown() override
    {
        group.reset();
        spinEventLoop(std::chrono::milliseconds(30));
        ChangeMonitorStatus::shared().resetForTesting();
        keyWindowStates() = nullptr;
        lastKeyWindowStates() = nullptr;
        DirTree::resetShared();
        resetSettings();
    }

    static void resetSettings()
    {
        Preferences& preferences = Preferences::shared();
        for (const char* key : {"homePath", "showHome", "showFavorites", "expandHome", "defaultPath",
                 "rememberLastDir", "windowWidth", "windowHeight", "trashWithDelete", "backWithDelete",
                 "pathBar", "pathBarPosition", "folderSorting", "themeColorIndex", "showSidebar", "showPathBar", "showStatusBar",
                 "sorting", "sortOrder", "fileView", "grouping", "showQuickLook", "MainToolbar", "savedTabSets", "savedTabSets.unreadable", "history"})
            preferences.storage().remove(QString::fromLatin1(key));
        UserDefaults::standard().remove(QStringLiteral("lastDirPathIds1"));
        WindowNavigation::setRestoreSuppressedAtLaunch(false);
    }

    // A new window whose tabs have all reached a folder.
    BrowserWindow* openWindow(const QList<TabSpec>& tabs = {})
    {
        BrowserWindow* window = group->newWindow(tabs);
        const bool ready = waitUntil([&] {
            for (int i = 0; i < window->tabCount(); ++i) {
                if (!window->contentAt(i)->states()->currDir())
                    return false;
            }
            return true;
        });
        EXPECT_TRUE(ready);
        return window;
    }

    static void activate(BrowserWindow* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    static States* statesOf(BrowserWindow* window, int tab = -1)
    {
        return window->contentAt(tab < 0 ? window->currentIndex() : tab)->states();
    }

    // Navigates a tab to a folder below the home folder and waits until it is there.
    bool goTo(States* states, const QString& relative)
    {
        const QString path = temp.filePath(relative);
        states->setAppendPath(path);
        return waitUntil([&] { return states->currDir() && states->currDir()->path == path; });
    }

    // Opens the Window menu as the menu bar does (its items validated), reads whether `item` is
    // enabled and, when `choose`, chooses it; then closes the menu.
    static bool windowMenuItem(BrowserWindow* window, const QString& item, bool choose = false)
    {
        for (QAction* action : window->menuBar()->actions()) {
            QMenu* menu = action->menu();
            if (!menu || action->text().remove(QLatin1Char('&')) != QLatin1String("Window"))
                continue;
            emit menu->aboutToShow();
            bool enabled = false;
            for (QAction* entry : menu->actions()) {
                if (entry->text() != item)
                    continue;
                enabled = entry->isEnabled();
                if (choose && enabled)
                    entry->trigger();
            }
            emit menu->aboutToHide();
            return enabled;
        }
        return false;
    }

    // The push button of a dialog with the text `text`.
    // The window's sheet of that type once it shows; a closed one may wait for its deletion.
    template <typename Sheet>
    Sheet* shownSheet(BrowserWindow* window)
    {
        Sheet* shown = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (Sheet* sheet : window->findChildren<Sheet*>())
                if (sheet->isVisible())
                    shown = sheet;
            return shown != nullptr;
        }));
        return shown;
    }

    template <typename Sheet>
    bool sheetGone(BrowserWindow* window)
    {
        return waitUntil([&] { return window->findChild<Sheet*>() == nullptr; });
    }

    static QPushButton* dialogButton(QWidget* dialog, const QString& text)
    {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    TempDir temp;
    std::unique_ptr<WindowGroup> group;
};
