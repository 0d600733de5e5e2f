#pragma once

#include "SidebarPrinters.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/WindowNavigation.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/StableHash.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/sidebar/DirsView.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/SidebarMenus.h"
#include "views/sidebar/TreeViewController.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <memory>

// A shared tree over a temporary home folder and one window's sidebar over it, shown offscreen, with
// the model checked after every change.
class SidebarFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSettings();
        Preferences::shared().setHomePath(temp.path());
        workingFolders().setFavoritesFolderURL(std::nullopt);
        DirTree::resetShared();
        states = std::make_unique<States>();
        states->showHiddenDirs.setValue(false);
    }

    void TearDown() override
    {
        tester.reset();
        view.reset();
        navigation.reset();
        spinEventLoop(std::chrono::milliseconds(30));
        states.reset();
        DirTree::resetShared();
        resetSettings();
    }

    static void resetSettings()
    {
        Preferences& preferences = Preferences::shared();
        for (const char* key : {"homePath", "showHome", "showFavorites", "expandHome", "shareTreeState",
                 "autoExpandTree", "defaultPath", "rememberLastDir", "showTrash", "showRatings"})
            preferences.storage().remove(QString::fromLatin1(key));
        UserDefaults::standard().remove(QStringLiteral("lastDirPathIds1"));
        WindowNavigation::setRestoreSuppressedAtLaunch(false);
    }

    // The sidebar, shown, with the Home section expanded and listed.
    void showSidebar()
    {
        navigation = std::make_unique<WindowNavigation>(states.get());
        view = std::make_unique<DirsView>(states.get(), navigation.get());
        view->resize(300, 600);
        tester = std::make_unique<QAbstractItemModelTester>(
            model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        view->show();
        ASSERT_TRUE(
            waitUntil([&] { return homeNode() && homeNode()->populated && rowOf(homeNode()).isValid(); }));
    }

    // Saves what a widget draws when ARVENZO_SHOT_DIR names a folder (to be looked at).
    static void keepShot(QWidget& widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("ARVENZO_SHOT_DIR");
        if (!folder.isEmpty())
            widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    TreeViewDataSource* model() const { return view->controller()->dataSource(); }
    MyOutlineView* outline() const { return view->outlineView(); }
    DirItemPtr homeNode() const
    {
        return findDirItem(
            DirTree::shared().allData, stableUUIDForString(QStringLiteral("home:") + temp.path()));
    }
    QModelIndex rowOf(const DirItemPtr& node) const { return node ? model()->indexOf(node) : QModelIndex(); }
    DirItemPtr nodeAt(const QString& path) const
    {
        return findDirItem(DirTree::shared().allData, stableUUIDForString(QStringLiteral("home:") + path));
    }
    // The names of the rows under a parent, as the model reports them.
    QStringList rowNames(const QModelIndex& parent) const
    {
        QStringList names;
        for (int row = 0; row < model()->rowCount(parent); ++row)
            names << model()->index(row, 0, parent).data().toString();
        return names;
    }
    // The node's context menu as a right click on its row opens it, the menu counted as open; none
    // when the node has no row or no menu. The caller closes it with `closeNodeMenu`.
    std::unique_ptr<ValidatingMenu> openNodeMenu(const DirItemPtr& node)
    {
        const QModelIndex row = rowOf(node);
        if (!row.isValid())
            return nullptr;
        std::unique_ptr<ValidatingMenu> menu(
            qobject_cast<ValidatingMenu*>(outline()->menuForPosition(outline()->visualRect(row).center())));
        if (menu) {
            outline()->setIsShowingMenu(true);
            // As the menu opens: its items take their states and the alternates step back.
            emit menu->aboutToShow();
        }
        return menu;
    }
    void closeNodeMenu() { outline()->setIsShowingMenu(false); }

    // Lists the node again in the background and waits until its rows show `names`.
    bool relistUntil(const DirItemPtr& node, const QStringList& names)
    {
        DirTree& tree = DirTree::shared();
        tree.repopulateNode(tree.allData, node->key(), true);
        return waitUntil([&] { return rowNames(rowOf(node)) == names; });
    }

    TempDir temp;
    std::unique_ptr<States> states;
    std::unique_ptr<WindowNavigation> navigation;
    std::unique_ptr<DirsView> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
};
