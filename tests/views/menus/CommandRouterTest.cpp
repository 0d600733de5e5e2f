#include "model/prefs/MenuState.h"
#include "support/TestUtils.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/Responders.h"
#include "views/menus/ValidatingMenu.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

// A widget that takes some actions, allows some of them and records what it performed.
class RecordingResponder : public QWidget, public MainMenuResponder
{
public:
    RecordingResponder(QStringList takes, QStringList allows, QWidget* parent = nullptr)
        : QWidget(parent)
        , takes(std::move(takes))
        , allows(std::move(allows))
    {
    }
    bool respondsToAction(const QString& action) const override { return takes.contains(action); }
    bool validateAction(const QString& action) const override { return allows.contains(action); }
    void performAction(const QString& action, const QVariant& argument) override
    {
        performed << action + QLatin1Char('=') + argument.toString();
    }

    QStringList takes;
    QStringList allows;
    QStringList performed;
};

class ApplicationResponder : public MainMenuResponder
{
public:
    bool respondsToAction(const QString& action) const override { return action == QLatin1String("newWindow"); }
    void performAction(const QString& action, const QVariant&) override { performed << action; }
    QStringList performed;
};

class CommandRouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<RecordingResponder>(QStringList {"goBack", "refresh"}, QStringList {"goBack"});
        tab = new RecordingResponder({"refresh", "trash"}, {"refresh"}, window.get());
        leaf = new QWidget(tab);
        CommandRouter::setApplicationResponder(&application);
    }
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
        QString action;
        CommandResponder* target;
    };
    const Row rows[] = {
        {QStringLiteral("refresh"), tab}, // the nearer responder wins over the window
        {QStringLiteral("goBack"), window.get()}, // a responder that does not take it is passed by
        {QStringLiteral("newWindow"), &application}, // the application comes last
        {QStringLiteral("unknown"), nullptr},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CommandRouter::targetForAction(row.action, leaf), row.target) << row.action.toStdString();
}

TEST_F(CommandRouterTest, anActionItsTargetRefusesIsNeitherEnabledNorPerformed)
{
    // The tab takes "trash" but does not allow it now: the search stops there, the window is not asked.
    EXPECT_FALSE(CommandRouter::validate(QStringLiteral("trash"), leaf));
    EXPECT_FALSE(CommandRouter::sendAction(QStringLiteral("trash"), {}, leaf));
    EXPECT_TRUE(tab->performed.isEmpty());

    EXPECT_TRUE(CommandRouter::sendAction(QStringLiteral("refresh"), QStringLiteral("now"), leaf));
    EXPECT_EQ(tab->performed, QStringList {QStringLiteral("refresh=now")});
    EXPECT_TRUE(CommandRouter::sendAction(QStringLiteral("newWindow"), {}, leaf));
    EXPECT_EQ(application.performed, QStringList {QStringLiteral("newWindow")});
}

TEST_F(CommandRouterTest, aMenuAsksBeforeItOpensAndItsItemsSendThroughTheChain)
{
    ValidatingMenu menu(QStringLiteral("Go"));
    menu.setResponderStart(leaf);
    QAction* back = menu.addCommand(QStringLiteral("Back"), QStringLiteral("goBack"));
    QAction* trash = menu.addCommand(QStringLiteral("Move to Trash"), QStringLiteral("trash"));
    bool checked = false;
    QAction* toggle = menu.addItem(QStringLiteral("Toggle"), [&] { checked = !checked; }, [] { return false; },
        [&] { return checked; });
    checked = true;
    menu.validateItems();
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(trash->isEnabled());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(back->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    back->trigger();
    EXPECT_EQ(window->performed, QStringList {QStringLiteral("goBack=")});
}

TEST_F(CommandRouterTest, anOpenMenuHoldsBackMenuRefreshesUntilItCloses)
{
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
