#include "views/menus/TagMenuView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidgetAction>

#include <memory>

// A click leads out of every state but never into the mixed one; the state it left is kept, so a
// change that fails can put it back.
TEST(TagMenuView, aClickTurnsMixedAndOffOnAndOnOff)
{
    struct Case
    {
        int before;
        int after;
    };
    for (const Case& c : {Case {MyButtonCell::mixed, MyButtonCell::on},
             Case {MyButtonCell::on, MyButtonCell::off}, Case {MyButtonCell::off, MyButtonCell::on}}) {
        SCOPED_TRACE(c.before);
        TagMenuButton button(6);
        button.setState(c.before);
        button.click();
        EXPECT_EQ(button.state(), c.after);
        EXPECT_EQ(button.cell().previousState, c.before);
        EXPECT_EQ(button.isChecked(), c.after == MyButtonCell::on);
    }
}

// Each colour shows filled when every affected item carries it, half filled when some do, hollow
// when none does or nothing is affected.
TEST(TagMenuView, theRowShowsWhatTheAffectedItemsCarry)
{
    std::unique_ptr<QAction> row(makeTagRowItem(nullptr));
    auto* view = qobject_cast<TagMenuView*>(qobject_cast<QWidgetAction*>(row.get())->defaultWidget());
    ASSERT_TRUE(view);
    QList<int> order;
    for (TagMenuButton* button : view->buttons())
        order << button->colorNumber();
    EXPECT_EQ(order, (QList<int> {6, 7, 5, 2, 4, 3, 1}));

    struct Case
    {
        const char* name;
        QList<QList<int>> carried;
        QHash<int, int> states; // colours not named are off
    };
    const QList<Case> cases {
        {"nothing affected", {}, {}},
        {"one item", {{6, 4}}, {{6, MyButtonCell::on}, {4, MyButtonCell::on}}},
        {"two items sharing red", {{6, 4}, {6}}, {{6, MyButtonCell::on}, {4, MyButtonCell::mixed}}},
        {"two items, nothing shared", {{2}, {}}, {{2, MyButtonCell::mixed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTagRowStates(row.get(), c.carried);
        for (TagMenuButton* button : view->buttons())
            EXPECT_EQ(button->state(), c.states.value(button->colorNumber(), MyButtonCell::off))
                << button->colorNumber();
    }
}

// The buttons start 9 points from the leading edge, at the right in a right-to-left layout.
TEST(TagMenuView, theButtonsStartAtTheLeadingEdge)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        TagMenuView view;
        view.setLayoutDirection(direction);
        view.show();
        // As wide as the menu that shows it.
        view.resize(260, 24);
        const QRect first = view.buttons().first()->geometry();
        const QRect second = view.buttons().at(1)->geometry();
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(first.left(), 9);
            EXPECT_EQ(second.left(), 9 + 24);
        } else {
            EXPECT_EQ(first.right() + 1, 260 - 9);
            EXPECT_EQ(second.right() + 1, 260 - 9 - 24);
        }
        EXPECT_EQ(first.size(), QSize(24, 24));
    }
}
