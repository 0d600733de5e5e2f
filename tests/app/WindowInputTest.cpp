/*
 * Checks which Backspace presses, mouse side buttons, swipes and watched events a window acts on
 * and which it leaves alone. Most checks build an event and hand it straight to the handler under
 * test; the others send it through a QWindow, so that Qt's own delivery takes part. The Backspace
 * tests share a fixture that puts a browser window one step into its history and the focus in a
 * second window beside it. Navigation finishes later than the event that asks for it, so an
 * expected move is waited for, while an expected standstill is checked after a fixed spell of the
 * event loop.
 */
#include "WindowFixture.h"

#include "app/WindowInput.h"
#include "views/common/EventMonitorView.h"
#include "views/menus/CommandRouter.h"
#include "views/table/MyTableView.h"
#include "model/commands/Responders.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSpinBox>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A focusable view that takes `trash` and allows it when told.
class TrashTaker : public QWidget, public FilesViewResponder
{
public:
    TrashTaker() { setFocusPolicy(Qt::StrongFocus); }
    bool respondsToAction(Command action) const override { return action == Command::trash; }
    // Kept apart from respondsToAction so that a test can have a responder that knows the command
    // but refuses it.
    bool validateAction(Command) const override { return allows; }
    void performAction(Command, const QVariant&) override { ++trashed; }
    bool allows = true;
    int trashed = 0;
};

class DeleteKeyTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        temp.mkdir(QStringLiteral("A"));
        window = openWindow();
        activate(window);
        states = statesOf(window);
        // Going from the home folder into A leaves one step of back history, so going back is
        // possible whenever a test presses the key.
        ASSERT_TRUE(goTo(states, QStringLiteral("A")));
        host.resize(200, 100);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(&taker);
        layout->addWidget(&line);
        host.show();
        host.activateWindow();
        // setFocus() in press() takes effect only in an active window, so the host must be active
        // before a test starts.
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    void TearDown() override
    {
        // The layout made the host the parent of both widgets, and a QWidget deletes its children.
        // These two are members of the fixture, so they are detached first.
        line.setParent(nullptr);
        taker.setParent(nullptr);
        WindowFixture::TearDown();
    }

    // Returns whether the handler took the key. The event goes only to the handler, never to the
    // focused widget, so the text field's content doesn't change.
    bool press(QWidget* focus, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        focus->setFocus();
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Backspace, modifiers);
        return handleDeleteKey(event, *states, Preferences::shared());
    }

    BrowserWindow* window = nullptr;
    States* states = nullptr;
    // Declared before the two widgets it shows, so it is destroyed after them.
    QWidget host;
    TrashTaker taker;
    QLineEdit line;
};

TEST_F(DeleteKeyTest, deleteTrashesThroughTheResponderChainButNeverWhileTyping)
{
    // With both settings on and a folder to go back to, the last check can tell which of the two
    // wins.
    Preferences::shared().setTrashWithDelete(true);
    Preferences::shared().setBackWithDelete(true);
    EXPECT_FALSE(press(&line)); // a text field deletes a character
    EXPECT_EQ(taker.trashed, 0);
    for (const Qt::KeyboardModifiers modifiers :
        {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        EXPECT_FALSE(press(&taker, modifiers));
    EXPECT_EQ(taker.trashed, 0);
    taker.allows = false;
    // A refused trash doesn't fall through to going back, although that setting is on and there is
    // history.
    EXPECT_FALSE(press(&taker));
    taker.allows = true;
    // The keypad modifier only tells where the key sits, so unlike Shift or Ctrl it doesn't stop
    // the trash.
    EXPECT_TRUE(press(&taker, Qt::KeypadModifier));
    EXPECT_EQ(taker.trashed, 1);
    // Trash wins over back.
    EXPECT_FALSE(states->navigateBack());
}

// Backspace in the window's file view goes back, by default, as in the desktop's file managers.
TEST_F(DeleteKeyTest, backspaceInTheFileViewGoesBackByDefaultWhenThereIsHistory)
{
    // The fixture removed the stored value, so this reads the default.
    EXPECT_TRUE(Preferences::shared().backWithDelete());
    auto* table = window->currentContent()->findChild<MyTableView*>();
    ASSERT_TRUE(table);
    // SetUp left the host window active; the table can take the focus only once its own window is
    // active again.
    activate(window);
    table->setFocus();
    // Through the window, as the desktop sends keys.
    QTest::keyClick(window->windowHandle(), Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return states->currDir()->path == temp.path(); }));
    // No history left: the key goes on.
    ASSERT_TRUE(waitUntil([&] { return states->navBack().isEmpty(); }));
    // The taker would allow a trash here, so false also shows that trashing with this key is off
    // by default.
    EXPECT_FALSE(press(&taker));
}

TEST(WindowInput, everyKindOfTextInputKeepsItsKeys)
{
    QLineEdit line;
    QTextEdit text;
    QTextEdit readOnly;
    readOnly.setReadOnly(true);
    QComboBox editable;
    editable.setEditable(true);
    QComboBox fixed;
    QSpinBox spin;
    QWidget plain;
    // Item views take input methods for typing to select, but no text.
    QTableView items;
    QWidget inputMethod;
    // On a widget of no known text type this attribute alone is enough to count as text input.
    inputMethod.setAttribute(Qt::WA_InputMethodEnabled);
    EXPECT_TRUE(focusTakesText(&line));
    EXPECT_TRUE(focusTakesText(&text));
    EXPECT_FALSE(focusTakesText(&readOnly));
    EXPECT_TRUE(focusTakesText(&editable));
    EXPECT_FALSE(focusTakesText(&fixed));
    EXPECT_TRUE(focusTakesText(&spin));
    EXPECT_FALSE(focusTakesText(&plain));
    // Makes sure the next check means something: the table view carries the same attribute as the
    // widget above and is still refused.
    EXPECT_TRUE(items.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(focusTakesText(&items));
    EXPECT_TRUE(focusTakesText(&inputMethod));
    EXPECT_FALSE(focusTakesText(nullptr));
}

TEST_F(WindowFixture, theMouseSideButtonsAndSwipesMoveThroughTheHistory)
{
    temp.mkdir(QStringLiteral("A"));
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    ASSERT_TRUE(goTo(states, QStringLiteral("A")));
    const QString a = temp.filePath(QStringLiteral("A"));
    const auto at = [&](const QString& path) { return states->currDir()->path == path; };
    const auto press = [&](Qt::MouseButton button) {
        QMouseEvent event(
            QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
        handleNavigationEvent(event, *states);
    };
    const auto swipe = [&](double dx) {
        QNativeGestureEvent event(Qt::SwipeNativeGesture, QPointingDevice::primaryPointingDevice(), 1,
            QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), 0, QPointF(dx, 0));
        handleNavigationEvent(event, *states);
    };
    // The middle button and a swipe of another size do nothing.
    press(Qt::MiddleButton);
    swipe(0.5);
    // Gives a wrongly started navigation time to finish; without it the check could pass too
    // early.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(at(a));
    press(Qt::BackButton);
    ASSERT_TRUE(waitUntil([&] { return at(temp.path()); }));
    // No back history left: the back button does nothing; the forward button comes back.
    press(Qt::BackButton);
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(at(temp.path()));
    press(Qt::ForwardButton);
    ASSERT_TRUE(waitUntil([&] { return at(a); }));
    // A positive dx of 1 goes back, from A to the home folder, and -1 goes forward to A again.
    swipe(1.0);
    ASSERT_TRUE(waitUntil([&] { return at(temp.path()); }));
    swipe(-1.0);
    EXPECT_TRUE(waitUntil([&] { return at(a); }));
}

TEST_F(WindowFixture, anEventMonitorSeesItsWindowsKeysAndOnlyMouseEventsInsideItsView)
{
    QWidget window;
    window.resize(300, 200);
    auto* view = new QWidget(&window);
    view->setGeometry(0, 0, 100, 100);
    QWidget other;
    other.resize(100, 100);
    QList<QEvent::Type> seen;
    // The monitored view fills only the top left 100 by 100 of a 300 by 200 window, which leaves
    // room for clicks in the window but outside the view.
    EventMonitorView monitor(view, {QEvent::KeyPress, QEvent::MouseButtonPress}, [&](QEvent* event) {
        seen << event->type();
        return event->type() == QEvent::KeyPress;
    });
    EXPECT_FALSE(monitor.isInstalled());
    window.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(monitor.isInstalled());

    const auto sendMouse = [](QWidget& top, QPointF at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(top.windowHandle(), &event);
    };
    // Of these three clicks only the first counts: (250, 150) is outside the view, and the last
    // has a matching position but is in another window.
    sendMouse(window, QPointF(50, 50));
    sendMouse(window, QPointF(250, 150));
    sendMouse(other, QPointF(50, 50));
    EXPECT_EQ(seen, QList<QEvent::Type> {QEvent::MouseButtonPress});

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &key);
    // A key has no position, so its window alone decides: this one raises the count from 1 to 2,
    // and the other window's key leaves it at 2.
    EXPECT_EQ(seen.size(), 2);
    QKeyEvent otherKey(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(other.windowHandle(), &otherKey);
    EXPECT_EQ(seen.size(), 2);

    window.hide();
    EXPECT_FALSE(monitor.isInstalled());
}

} // namespace
