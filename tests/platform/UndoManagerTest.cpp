#include "platform/UndoManager.h"

#include "support/TestUtils.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A small model that makes each edit undoable the usual way: the undo handler performs the inverse
// edit, which registers its own inverse, so undo and redo both go through the model. Replays keep
// the name of the step they replay, so edits name themselves only when the user makes them.
class NameList : public QObject
{
public:
    NameList(UndoManager& undo, QObject* parent = nullptr)
        : QObject(parent)
        , m_undo(undo)
    { }

    QStringList names;

    void add(const QString& name)
    {
        names.append(name);
        m_undo.registerUndo(this, [this, name] { remove(name); });
        nameAction(QStringLiteral("Add"));
    }
    // Each name in an event of its own, so each is a step of its own.
    void addEach(std::initializer_list<const char*> each)
    {
        for (const char* name : each) {
            add(QString::fromLatin1(name));
            QCoreApplication::processEvents();
        }
    }
    void remove(const QString& name)
    {
        const qsizetype at = names.indexOf(name);
        if (at < 0)
            return;
        names.removeAt(at);
        m_undo.registerUndo(this, [this, name, at] { insert(at, name); });
        nameAction(QStringLiteral("Remove"));
    }
    void insert(qsizetype at, const QString& name)
    {
        names.insert(at, name);
        m_undo.registerUndo(this, [this, name] { remove(name); });
    }

private:
    void nameAction(const QString& actionName)
    {
        if (!m_undo.isUndoing() && !m_undo.isRedoing())
            m_undo.setActionName(actionName);
    }

    UndoManager& m_undo;
};

// Lets the event loop run the queued calls posted so far, as returning from an event handler would.
void returnToEventLoop()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST(UndoManager, undoAndRedoRoundTripThroughTheModel)
{
    UndoManager undo;
    NameList list(undo);
    list.addEach({"a", "b"});
    list.remove(QStringLiteral("a"));
    returnToEventLoop();
    ASSERT_EQ(list.names, QStringList {QStringLiteral("b")});

    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Remove"));
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo"));
    EXPECT_FALSE(undo.canRedo());

    undo.undo(); // puts "a" back where it was
    EXPECT_EQ(list.names, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(undo.canRedo());
    // The redo step is named like the step undone, although the inverse registered no name.
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Remove"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add"));

    undo.undo();
    undo.undo();
    EXPECT_TRUE(list.names.isEmpty());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo Add"));

    undo.redo();
    undo.redo();
    undo.redo();
    EXPECT_EQ(list.names, QStringList {QStringLiteral("b")});
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove"));

    // Undo, redo and undo again each act on the step the previous replay registered.
    undo.undo();
    undo.redo();
    undo.undo();
    EXPECT_EQ(list.names, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Remove"));
}

TEST(UndoManager, registrationsOfOneEventFormOneGroup)
{
    UndoManager undo;
    NameList list(undo);
    bool done = false;
    // Two events from the real event loop: the first adds two names and posts the second, which
    // adds one.
    QTimer::singleShot(0, &list, [&] {
        list.add(QStringLiteral("a"));
        list.add(QStringLiteral("b"));
        QMetaObject::invokeMethod(
            &list,
            [&] {
                list.add(QStringLiteral("c"));
                done = true;
            },
            Qt::QueuedConnection);
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));

    undo.undo();
    EXPECT_EQ(list.names, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    undo.undo();
    EXPECT_TRUE(list.names.isEmpty());
    EXPECT_FALSE(undo.canUndo());
    // Redo replays the group's inverse steps newest first, so the order comes back.
    undo.redo();
    EXPECT_EQ(list.names, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(UndoManager, stepsOfAGroupRunNewestFirstAndNestedGroupsFold)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    QStringList ran;
    QObject target;
    undo.beginUndoGrouping();
    undo.registerUndo(&target, [&] { ran << QStringLiteral("1"); });
    undo.beginUndoGrouping();
    undo.registerUndo(&target, [&] { ran << QStringLiteral("2"); });
    undo.setActionName(QStringLiteral("Inner"));
    undo.endUndoGrouping();
    undo.registerUndo(&target, [&] { ran << QStringLiteral("3"); });
    undo.setActionName(QStringLiteral("Outer"));
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.endUndoGrouping();

    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Outer"));
    undo.undo();
    EXPECT_EQ(ran, (QStringList {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo()); // nothing registered while undoing: no redo step

    // Without event grouping each registration outside a group is a group of its own.
    undo.registerUndo(&target, [&] { ran << QStringLiteral("4"); });
    undo.registerUndo(&target, [&] { ran << QStringLiteral("5"); });
    undo.undo();
    EXPECT_EQ(ran.last(), QStringLiteral("5"));
    EXPECT_TRUE(undo.canUndo());
}

TEST(UndoManager, undoRefusesWhileAnExplicitGroupIsOpen)
{
    UndoManager undo;
    int ran = 0;
    undo.beginUndoGrouping();
    undo.registerUndo(&undo, [&] { ++ran; });
    undo.undo();
    EXPECT_EQ(ran, 0);
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(ran, 1);
    // An unmatched end is reported and changes nothing.
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(UndoManager, aNewRegistrationClearsRedoButOnesMadeWhileRedoingDoNot)
{
    UndoManager undo;
    NameList list(undo);
    list.addEach({"a", "b"});
    undo.undo();
    undo.undo();
    ASSERT_TRUE(undo.canRedo());

    undo.redo(); // registers the undo of "a" while redoing
    EXPECT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Add"));

    list.add(QStringLiteral("c"));
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo"));
}

TEST(UndoManager, aNameSetWhileUndoingNamesTheRedoStep)
{
    UndoManager undo;
    QObject target;
    undo.registerUndo(&target, [&] {
        undo.registerUndo(&target, [] {});
        undo.setActionName(QStringLiteral("Unstage"));
    });
    undo.setActionName(QStringLiteral("Stage"));
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Stage")); // named before the event ends
    undo.undo();
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo Unstage"));
}

TEST(UndoManager, removingATargetWithdrawsItsSteps)
{
    UndoManager undo;
    auto first = std::make_unique<QObject>();
    QObject second;
    QStringList ran;
    undo.registerUndo(first.get(), [&] { ran << QStringLiteral("first"); });
    undo.setActionName(QStringLiteral("Copy"));
    returnToEventLoop();
    undo.registerUndo(&second, [&] { ran << QStringLiteral("second"); });
    undo.registerUndo(first.get(), [&] { ran << QStringLiteral("first again"); });
    undo.setActionName(QStringLiteral("Move"));
    returnToEventLoop();

    QSignalSpy changed(&undo, &UndoManager::changed);
    undo.removeAllActions(first.get());
    EXPECT_EQ(changed.count(), 1);
    // The "Copy" group lost its only step and is gone; "Move" keeps the other target's step.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Move"));
    undo.undo();
    EXPECT_EQ(ran, QStringList {QStringLiteral("second")});
    EXPECT_FALSE(undo.canUndo());

    // Destroying a target withdraws its steps too.
    undo.registerUndo(first.get(), [&] { ran << QStringLiteral("late"); });
    returnToEventLoop();
    ASSERT_TRUE(undo.canUndo());
    first.reset();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
}

TEST(UndoManager, aStepWithdrawnByAnEarlierHandlerOfItsGroupDoesNotRun)
{
    UndoManager undo;
    QObject operation;
    auto other = std::make_unique<QObject>();
    QStringList ran;
    undo.registerUndo(&operation, [&] { ran << QStringLiteral("withdrawn"); });
    undo.registerUndo(other.get(), [&] { ran << QStringLiteral("destroyed"); });
    undo.registerUndo(&undo, [&] {
        ran << QStringLiteral("first");
        undo.removeAllActions(&operation);
        other.reset();
    });
    undo.undo();
    EXPECT_EQ(ran, QStringList {QStringLiteral("first")});
}

TEST(UndoManager, aThrowingHandlerIsReportedAndTheRestOfTheGroupStillRuns)
{
    UndoManager undo;
    int ran = 0;
    undo.registerUndo(&undo, [&] { ++ran; });
    undo.registerUndo(&undo, [] { throw std::runtime_error("disk full"); });
    testing::internal::CaptureStdout();
    undo.undo();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(output, "UndoManager.undo: disk full\n");
    EXPECT_FALSE(undo.isUndoing());
}

TEST(UndoManager, disabledRegistrationIsIgnoredUntilEveryDisableIsMatched)
{
    UndoManager undo;
    QObject target;
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    undo.registerUndo(&target, [] {});
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    undo.registerUndo(&target, [] {});
    EXPECT_FALSE(undo.canUndo());
    undo.enableUndoRegistration();
    undo.registerUndo(&target, [] {});
    EXPECT_TRUE(undo.canUndo());

    // removeAllActions empties both stacks and enables registration again.
    undo.disableUndoRegistration();
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    undo.registerUndo(&target, [] {});
    EXPECT_TRUE(undo.canUndo());
}

TEST(UndoManager, levelsOfUndoKeepTheNewestGroups)
{
    UndoManager undo;
    NameList list(undo);
    list.addEach({"a", "b", "c", "d"});
    undo.setLevelsOfUndo(3); // drops the oldest at once
    undo.undo();
    undo.undo();
    undo.undo();
    EXPECT_EQ(list.names, QStringList {QStringLiteral("a")});
    EXPECT_FALSE(undo.canUndo());

    undo.setLevelsOfUndo(1);
    EXPECT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_EQ(list.names, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, undoAnnouncesItselfAndReportsItsState)
{
    UndoManager undo;
    QStringList events;
    bool undoingInHandler = false;
    QObject::connect(&undo, &UndoManager::willUndo, [&] { events << QStringLiteral("will"); });
    QObject::connect(&undo, &UndoManager::didUndo, [&] { events << QStringLiteral("did"); });
    QObject::connect(&undo, &UndoManager::willRedo, [&] { events << QStringLiteral("willRedo"); });
    undo.registerUndo(&undo, [&] {
        events << QStringLiteral("handler");
        undoingInHandler = undo.isUndoing() && !undo.isRedoing();
    });
    undo.undo();
    EXPECT_EQ(
        events, (QStringList {QStringLiteral("will"), QStringLiteral("handler"), QStringLiteral("did")}));
    EXPECT_TRUE(undoingInHandler);
    EXPECT_FALSE(undo.isUndoing());
    undo.redo(); // nothing to redo: no announcement
    EXPECT_EQ(events.size(), 3);
}

namespace {

// A target that lives only as long as its undo step, as an operation's undo action does; it counts
// the targets alive so a test sees every one end.
struct OwnedTarget : QObject
{
    explicit OwnedTarget(int& alive)
        : m_alive(alive)
    {
        ++m_alive;
    }
    ~OwnedTarget() override { --m_alive; }
    int& m_alive;
};

} // namespace

TEST(UndoManager, stepsThatOwnTheirTargetsAreWithdrawnWhole)
{
    struct Case
    {
        const char* name;
        bool all;
    };
    for (const Case testCase : {Case {"all actions", true}, Case {"one target's actions", false}}) {
        SCOPED_TRACE(testCase.name);
        UndoManager undo;
        int alive = 0;
        std::vector<QObject*> targets;
        // Several steps in one event group, each owning its target.
        for (int index = 0; index < 4; ++index) {
            auto target = std::make_shared<OwnedTarget>(alive);
            targets.push_back(target.get());
            undo.registerUndo(target.get(), [target] { });
        }
        returnToEventLoop();
        ASSERT_EQ(alive, 4);
        if (testCase.all) {
            undo.removeAllActions();
            EXPECT_EQ(alive, 0);
        } else {
            undo.removeAllActions(targets[1]);
            EXPECT_EQ(alive, 3);
            EXPECT_TRUE(undo.canUndo());
            undo.removeAllActions(targets[0]);
            undo.removeAllActions(targets[2]);
            undo.removeAllActions(targets[3]);
            EXPECT_EQ(alive, 0);
            EXPECT_FALSE(undo.canUndo());
        }
    }
}

// Redo steps a new registration drops, and the oldest steps beyond the undo levels, may own their
// targets: their end withdraws nothing twice.
TEST(UndoManager, droppedStepsThatOwnTheirTargetsEndWhole)
{
    for (const bool trimmed : {false, true}) {
        SCOPED_TRACE(trimmed ? "beyond the levels" : "redo dropped");
        UndoManager undo;
        undo.setGroupsByEvent(false);
        int alive = 0;
        // Each step owns its target; undoing it registers its like as the redo step.
        std::function<void()> registerOwned = [&] {
            auto target = std::make_shared<OwnedTarget>(alive);
            undo.registerUndo(target.get(), [target, &registerOwned] { registerOwned(); });
        };
        QObject other;
        if (trimmed) {
            undo.setLevelsOfUndo(1);
            registerOwned();
            registerOwned();
            EXPECT_EQ(alive, 1);
        } else {
            registerOwned();
            undo.undo();
            ASSERT_TRUE(undo.canRedo());
            EXPECT_EQ(alive, 1);
            undo.registerUndo(&other, [] {});
            EXPECT_FALSE(undo.canRedo());
            EXPECT_EQ(alive, 0);
        }
        EXPECT_TRUE(undo.canUndo());
        undo.removeAllActions();
        EXPECT_EQ(alive, 0);
    }
}

// A step whose work still runs is not used up by an undo pressed meanwhile: undo waits for it.
TEST(UndoManager, aStepThatIsNotReadyWaitsInsteadOfBeingUsedUp)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    QObject target;
    bool ready = false;
    int runs = 0;
    undo.registerUndo(&target, [&] { ++runs; }, [&] { return ready; });
    EXPECT_FALSE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(runs, 0);
    ready = true;
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(undo.canUndo());
}
