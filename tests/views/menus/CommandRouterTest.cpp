/*
 * Checks how a command finds its target by walking from a starting widget up through its parents
 * to the application responder, and how menus use that lookup. The fixture builds a chain of leaf,
 * tab and window whose command lists overlap, so the choice of target can be told apart, and each
 * responder records what it performed. The application responder is registered before a test and
 * taken out after it. The last two tests open real popups and wait on the event loop for them to
 * show.
 */
#include "views/menus/CommandRouter.h"
#include "model/prefs/MenuState.h"
#include "support/TestUtils.h"
#include "model/commands/Responders.h"
#include "views/menus/SortGroupRows.h"
#include "views/menus/ValidatingMenu.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

// A widget that takes some actions, allows some of them and records what it performed.
class RecordingResponder : public QWidget, public MainMenuResponder
{
public:
    // Inside the initialisers takes(...) names the member and the argument names the parameter, so
    // the parameters are what is moved from.
    RecordingResponder(QList<Command> takes, QList<Command> allows, QWidget* parent = nullptr)
        : QWidget(parent)
        , takes(std::move(takes))
        , allows(std::move(allows))
    { }
    bool respondsToAction(Command action) const override { return takes.contains(action); }
    bool validateAction(Command action) const override { return allows.contains(action); }
    void performAction(Command action, const QVariant& argument) override
    {
        // An empty argument leaves nothing after the sign, so goBack sent from a menu is recorded
        // as "goBack=".
        performed << Commands::name(action) + QLatin1Char('=') + argument.toString();
    }

    QList<Command> takes;
    QList<Command> allows;
    QStringList performed;
};

class ApplicationResponder : public MainMenuResponder
{
public:
    // validateAction is not overridden here, so the base class answers it when newWindow is sent.
    bool respondsToAction(Command action) const override { return action == Command::newWindow; }
    void performAction(Command action, const QVariant&) override { performed << Commands::name(action); }
    QStringList performed;
};

class CommandRouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<RecordingResponder>(
            QList<Command> {Command::goBack, Command::refresh}, QList<Command> {Command::goBack});
        // The window owns the tab and the tab owns the leaf as Qt children, so these raw pointers
        // stay valid until the window goes.
        tab = new RecordingResponder({Command::refresh, Command::trash}, {Command::refresh}, window.get());
        leaf = new QWidget(tab);
        CommandRouter::setApplicationResponder(&application);
    }
    // The router was given a pointer to a member of this fixture, so it has to be cleared before
    // the fixture is destroyed.
    void TearDown() override { CommandRouter::setApplicationResponder(nullptr); }

    ApplicationResponder application;
    std::unique_ptr<RecordingResponder> window;
    RecordingResponder* tab = nullptr;
    QWidget* leaf = nullptr;
};

TEST_F(CommandRouterTest, theFirstResponderUpTheParentsThatTakesTheActionGetsIt)
{
    struct Row
    {
        Command action;
        CommandResponder* target;
    };
    const Row rows[] = {
        {Command::refresh, tab}, // the nearer responder wins over the window
        {Command::goBack, window.get()}, // a responder that does not take it is passed by
        {Command::newWindow, &application}, // the application comes last
        {Command::about, nullptr},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CommandRouter::targetForAction(row.action, leaf), row.target)
            << Commands::name(row.action).toStdString();
}

TEST_F(CommandRouterTest, anActionItsTargetRefusesIsNeitherEnabledNorPerformed)
{
    // The tab takes "trash" but does not allow it now: the search stops there, the window is not asked.
    EXPECT_FALSE(CommandRouter::validate(Command::trash, leaf));
    EXPECT_FALSE(CommandRouter::sendAction(Command::trash, {}, leaf));
    EXPECT_TRUE(tab->performed.isEmpty());

    EXPECT_TRUE(CommandRouter::sendAction(Command::refresh, QStringLiteral("now"), leaf));
    EXPECT_EQ(tab->performed, QStringList {QStringLiteral("refresh=now")});
    EXPECT_TRUE(CommandRouter::sendAction(Command::newWindow, {}, leaf));
    EXPECT_EQ(application.performed, QStringList {QStringLiteral("newWindow")});
}

TEST_F(CommandRouterTest, aMenuAsksBeforeItOpensAndItsItemsSendThroughTheChain)
{
    ValidatingMenu menu(QStringLiteral("Go"));
    // The menu is not a child of the leaf, so it has to be told where the lookup starts. From
    // there goBack passes the tab and reaches the window.
    menu.setResponderStart(leaf);
    QAction* back = menu.addCommand(QStringLiteral("Back"), Command::goBack);
    QAction* trash = menu.addCommand(QStringLiteral("Move to Trash"), Command::trash);
    bool checked = false;
    QAction* toggle = menu.addItem(
        QStringLiteral("Toggle"), [&] { checked = !checked; }, [] { return false; }, [&] { return checked; });
    // Changed after the item was added: the check mark expected below can only come from
    // validateItems() asking the last lambda again.
    checked = true;
    menu.validateItems();
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(trash->isEnabled());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    // No shortcut is set in this test, so it has to come with the command itself.
    EXPECT_EQ(back->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    // trigger() does nothing on a disabled action, so the record below also relies on Back having
    // stayed enabled.
    back->trigger();
    EXPECT_EQ(window->performed, QStringList {QStringLiteral("goBack=")});
}

TEST_F(CommandRouterTest, anOpenMenuHoldsBackMenuRefreshesUntilItCloses)
{
    // This object is not handed to the menu, yet its tracking depth follows the menu: 1 while it
    // is open, 0 once hidden.
    MenuState menuState;
    ValidatingMenu menu(QStringLiteral("View"));
    int builds = 0;
    menu.setContentBuilder([&](ValidatingMenu& m) {
        ++builds;
        m.addAction(QStringLiteral("Row %1").arg(builds));
    });
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menuState.menuTrackingDepth(), 1);
    menuState.setUpdaterBacking(false);
    // Asked for at depth 1, the refresh is only marked as pending. updaterBacking turns true after
    // the menu hides, and the wait allows for that taking a few turns of the event loop.
    menuState.requestRefresh();
    EXPECT_TRUE(menuState.pendingUpdate());
    EXPECT_FALSE(menuState.updaterBacking());
    menu.hide();
    EXPECT_EQ(menuState.menuTrackingDepth(), 0);
    EXPECT_TRUE(waitUntil([&] { return menuState.updaterBacking(); }));
    // Opened again, the content is built anew, not added to.
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(menu.actions().size(), 1);
    menu.hide();
}

} // namespace

TEST_F(CommandRouterTest, aRebuiltMenuOfExclusiveChoicesOpensWithItsChoiceChecked)
{
    // The Sorting and Grouping submenus: rows of choices whose exclusive group hangs on the first row.
    ValidatingMenu menu(QStringLiteral("Grouping"));
    // Neither row has the value -1, so the 0 expected at the end proves that the handler ran.
    int chosen = -1;
    menu.setContentBuilder([&](ValidatingMenu& m) {
        addMenuRows(m, {MenuRow {QStringLiteral("None"), 0}, MenuRow {QStringLiteral("Kind"), 1, true}}, 1,
            [&](int value) { chosen = value; });
    });
    // The second round opens a menu whose rows have been built again, and the check mark must be
    // on Kind, the row with value 1, both times.
    for (int opening = 0; opening < 2; ++opening) {
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
        QList<QAction*> rows;
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                rows << action;
        ASSERT_EQ(rows.size(), 2);
        EXPECT_TRUE(rows[0]->isEnabled());
        EXPECT_FALSE(rows[0]->isChecked());
        EXPECT_TRUE(rows[1]->isChecked());
        menu.hide();
    }
    // The rows outlive the hide, so the first one, None, can still be triggered and passes on its
    // value 0.
    menu.actions().first()->trigger();
    EXPECT_EQ(chosen, 0);
}
