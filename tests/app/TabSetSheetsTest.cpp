/*
 * Drives the sheets for saving and managing tab sets through a real window: a test opens a sheet
 * from the window menu, types and clicks in it, then compares the store, the window's tabs and the
 * flags in its States. The sets live in TabSetStore::shared(), which outlasts a single window, so
 * the fixture empties it before and after each test. Most expectations build on the state left by
 * the steps above them, so the order of the steps within a test matters.
 */
#include "WindowFixture.h"

#include "sheets/TabSetStore.h"
#include "sheets/ManageTabSetsSheet.h"
#include "sheets/SaveTabSetSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>

namespace {

class TabSetSheetsTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        clearSets();
    }

    // Undoes SetUp in reverse order, so the store is emptied before the window fixture is taken
    // down. It also runs after a failed ASSERT has ended a test early, so sets do not leak into
    // the next one.
    void TearDown() override
    {
        clearSets();
        WindowFixture::TearDown();
    }

    static void clearSets()
    {
        // The explicit copy gives the loop a list of its own, which stays unchanged while
        // deleteSet takes sets out of the store.
        for (const TabSet& set : QList<TabSet>(TabSetStore::shared().sets()))
            TabSetStore::shared().deleteSet(set.id);
    }

    // A window whose three tabs show A, B/C and D; the first has a title and a colour.
    BrowserWindow* openThreeTabs()
    {
        for (const char* folder : {"A", "B/C", "D"})
            temp.mkdir(QString::fromLatin1(folder));
        BrowserWindow* window = openWindow();
        EXPECT_TRUE(goTo(statesOf(window, 0), QStringLiteral("A")));
        window->contentAt(0)->setTabTitle(QStringLiteral("Alpha, one"));
        window->contentAt(0)->setTabColor(3);
        for (const char* folder : {"B/C", "D"}) {
            window->addTab();
            // A new tab has no folder at first, so its currDir must be there before goTo is asked
            // to move it. From here on statesOf(window) has to mean the tab just added, as no
            // index is passed.
            EXPECT_TRUE(waitUntil([&] { return statesOf(window)->currDir() != nullptr; }));
            EXPECT_TRUE(goTo(statesOf(window), QString::fromLatin1(folder)));
        }
        activate(window);
        return window;
    }
};

// Save Tab Set... stores every tab of the window, in tab order, under the trimmed name; a blank
// name saves nothing; Escape saves nothing.
TEST_F(TabSetSheetsTest, savingStoresTheWindowsTabsUnderTheTrimmedName)
{
    BrowserWindow* window = openThreeTabs();
    ASSERT_TRUE(windowMenuItem(window, QStringLiteral("Save Tab Set..."), true));
    auto* sheet = shownSheet<SaveTabSetSheet>(window);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(statesOf(window)->showSaveTabSet());

    QTest::keyClicks(sheet->nameField(), QStringLiteral("   "));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(TabSetStore::shared().sets().isEmpty());

    // The three blanks typed above are still in the field, so it now reads "   Work  ". The stored
    // "Work" therefore shows trimming at both ends.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Work  "));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("save-tab-set"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_EQ(TabSetStore::shared().sets().size(), 1);
    const TabSet saved = TabSetStore::shared().sets().first();
    EXPECT_EQ(saved.name, QStringLiteral("Work"));
    ASSERT_EQ(saved.tabs.size(), 3);
    // Compares whole specs in tab order; the checks that follow pin single values, so that two
    // equally wrong lists cannot pass.
    EXPECT_EQ(saved.tabs, window->tabSpecs());
    EXPECT_EQ(saved.tabs[0].title, QStringLiteral("Alpha, one"));
    EXPECT_EQ(saved.tabs[0].color, 3);
    // The ids hold a JSON array as text, whose last element is the tab's own folder. Only the end
    // is compared, here B/C followed by the closing quote and bracket, because the folders before
    // it depend on where the temporary directory lies.
    EXPECT_TRUE(saved.tabs[1].ids.endsWith(temp.filePath(QStringLiteral("B/C")) + QStringLiteral("\"]")))
        << saved.tabs[1].ids.toStdString();
    EXPECT_FALSE(statesOf(window)->showSaveTabSet());
    EXPECT_TRUE(sheetGone<SaveTabSetSheet>(window));

    activate(window);
    ASSERT_TRUE(windowMenuItem(window, QStringLiteral("Save Tab Set..."), true));
    sheet = shownSheet<SaveTabSetSheet>(window);
    ASSERT_TRUE(sheet);
    // A name that could be saved is typed first, so that the unchanged count of one shows Escape
    // dropping it and not the blank name rule.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Other"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    EXPECT_TRUE(sheetGone<SaveTabSetSheet>(window));
    EXPECT_FALSE(statesOf(window)->showSaveTabSet());
    EXPECT_EQ(TabSetStore::shared().sets().size(), 1);
}

// A name in use (ignoring case) asks first. Cancel leaves the sheet open with the name; Replace
// keeps the set's id and place, takes the typed spelling and the tabs of the moment Save was pressed.
TEST_F(TabSetSheetsTest, aNameInUseIsReplacedOnlyAfterTheQuestion)
{
    BrowserWindow* window = openThreeTabs();
    TabSetStore& store = TabSetStore::shared();
    // Each set starts with a single tab, so a replacement by the window's three tabs can be told
    // from the old content by its size. Saving straight into the store asks nothing; the question
    // belongs to the sheet.
    store.saveTabSet(QStringLiteral("Work"), {window->contentAt(2)->tabSpec()});
    store.saveTabSet(QStringLiteral("Home"), {window->contentAt(0)->tabSpec()});
    const QUuid workId = store.sets().first().id;
    // Taken before the sheet opens, yet equal to the tabs at the moment of Save, since no tab
    // changes until after the second press.
    const QList<TabSpec> tabsAtSave = window->tabSpecs();

    ASSERT_TRUE(windowMenuItem(window, QStringLiteral("Save Tab Set..."), true));
    auto* sheet = shownSheet<SaveTabSetSheet>(window);
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->nameField(), QStringLiteral("work"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->replaceQuestion() && sheet->replaceQuestion()->isVisible(); }));
    EXPECT_TRUE(sheet->replaceQuestion()->text().contains(QStringLiteral("\u201Cwork\u201D")));
    QTest::mouseClick(dialogButton(sheet->replaceQuestion(), QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !sheet->replaceQuestion(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("work"));
    // Still the one tab stored at the start, so pressing Save wrote nothing before the question
    // was answered.
    EXPECT_EQ(store.sets().first().tabs.size(), 1);

    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->replaceQuestion() && sheet->replaceQuestion()->isVisible(); }));
    keepScreenshot(sheet->replaceQuestion()->grab().toImage(), QStringLiteral("save-tab-set-replace"));
    // Leaves two tabs in the window. A sheet that read the tabs only on Replace would store two,
    // and the comparison with the three in tabsAtSave would fail.
    window->closeTab(2); // after Save: the set keeps the tabs of that moment
    QTest::mouseClick(dialogButton(sheet->replaceQuestion(), QStringLiteral("Replace")), Qt::LeftButton);
    EXPECT_TRUE(sheetGone<SaveTabSetSheet>(window));
    ASSERT_EQ(store.sets().size(), 2);
    EXPECT_EQ(store.sets()[0].id, workId);
    EXPECT_EQ(store.sets()[0].name, QStringLiteral("work"));
    EXPECT_EQ(store.sets()[0].tabs, tabsAtSave);
    EXPECT_EQ(store.sets()[1].name, QStringLiteral("Home"));
}

// The manage sheet lists the sets in stored order with their tab counts. A delete is at once;
// renames wait for Done, case-only renames apply, names taken by another set are refused.
TEST_F(TabSetSheetsTest, manageTabSetsDeletesAtOnceAndRenamesOnDone)
{
    BrowserWindow* window = openThreeTabs();
    // The shown "Load Tab Set" item: a plain one while no set is saved, else a submenu.
    const auto loadItemHasSubmenu = [&] {
        QMenu* windowMenu = nullptr;
        for (QAction* action : window->menuBar()->actions()) {
            // Menu titles can carry an ampersand that marks the shortcut letter, so it is removed
            // before comparing. text() returns a copy, and the action keeps its own title.
            if (action->menu() && action->text().remove(QLatin1Char('&')) == QLatin1String("Window"))
                windowMenu = action->menu();
        }
        // Sends the menu's signals by hand instead of opening it, so whatever the window does as
        // the menu opens has run before the entries are read. aboutToHide below completes the
        // pair.
        emit windowMenu->aboutToShow();
        bool submenu = false;
        for (QAction* entry : windowMenu->actions()) {
            // Hidden entries with the same text are passed over. With no visible entry at all the
            // result is false, the same as for a plain item.
            if (entry->text() == QLatin1String("Load Tab Set") && entry->isVisible())
                submenu = entry->menu() != nullptr;
        }
        emit windowMenu->aboutToHide();
        return submenu;
    };
    EXPECT_FALSE(windowMenuItem(window, QStringLiteral("Manage Tab Sets...")));
    EXPECT_FALSE(windowMenuItem(window, QStringLiteral("Load Tab Set")));
    EXPECT_FALSE(loadItemHasSubmenu());
    TabSetStore& store = TabSetStore::shared();
    // Work gets two tabs and the others one each, so the count of 2 in the first row can only
    // belong to Work.
    store.saveTabSet(QStringLiteral("Work"), window->tabSpecs().mid(0, 2));
    store.saveTabSet(QStringLiteral("Home"), {window->contentAt(0)->tabSpec()});
    store.saveTabSet(QStringLiteral("Old"), {window->contentAt(1)->tabSpec()});
    EXPECT_TRUE(windowMenuItem(window, QStringLiteral("Load Tab Set")));
    EXPECT_TRUE(loadItemHasSubmenu());
    ASSERT_TRUE(windowMenuItem(window, QStringLiteral("Manage Tab Sets..."), true));
    auto* sheet = shownSheet<ManageTabSetsSheet>(window);
    ASSERT_TRUE(sheet);

    QList<ManageTabSetRow*> rows = sheet->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->nameField()->text(), QStringLiteral("Work"));
    EXPECT_EQ(rows[0]->countLabel()->text(), QStringLiteral("2"));
    EXPECT_EQ(rows[2]->nameField()->text(), QStringLiteral("Old"));
    EXPECT_FALSE(sheet->emptyText()->isVisible());

    // Two pending renames with different ends. " WORK " trims to a change of case in the set's own
    // name and is applied on Done, while "work" in the second row belongs to another set, so that
    // one stays Home.
    rows[0]->nameField()->setText(QStringLiteral(" WORK "));
    rows[1]->nameField()->setText(QStringLiteral("work"));
    QTest::mouseClick(rows[2]->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(store.sets().size(), 2);
    EXPECT_EQ(store.sets()[0].name, QStringLiteral("Work")); // nothing renamed while open
    // The rows are fetched again because the old list still holds a pointer to the row of the
    // deleted set.
    rows = sheet->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->nameField()->text(), QStringLiteral(" WORK ")); // edits survive the delete
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("manage-tab-sets"));

    QTest::mouseClick(dialogButton(sheet, QStringLiteral("Done")), Qt::LeftButton);
    EXPECT_TRUE(sheetGone<ManageTabSetsSheet>(window));
    EXPECT_FALSE(statesOf(window)->showManageTabSets());
    ASSERT_EQ(store.sets().size(), 2);
    EXPECT_EQ(store.sets()[0].name, QStringLiteral("WORK"));
    EXPECT_EQ(store.sets()[1].name, QStringLiteral("Home"));

    // Deleting the last sets shows the empty text in the list's place.
    activate(window);
    ASSERT_TRUE(windowMenuItem(window, QStringLiteral("Manage Tab Sets..."), true));
    sheet = shownSheet<ManageTabSetsSheet>(window);
    ASSERT_TRUE(sheet);
    // Asks for the rows anew in each round and deletes the first, so no pointer is kept across a
    // delete. The loop ends only because each click removes a row: here WORK, then Home.
    while (!sheet->rows().isEmpty())
        QTest::mouseClick(sheet->rows().first()->deleteButton(), Qt::LeftButton);
    // Checked while the sheet is still open, as deletes do not wait for Done.
    EXPECT_TRUE(store.sets().isEmpty());
    EXPECT_TRUE(sheet->emptyText()->isVisible());
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("manage-tab-sets-empty"));
    // The key goes to the sheet itself, since no name field is left to receive it.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(sheetGone<ManageTabSetsSheet>(window));
}

} // namespace
