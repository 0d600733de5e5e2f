#include "model/prefs/UndoAction.h"

#include "model/prefs/States.h"

#include <gtest/gtest.h>

TEST(UndoAction, theStepIsNamedAtOnceAndRunsTheActionInForceAtUndo)
{
    States states;
    UndoManager& manager = states.undoManager;
    manager.setGroupsByEvent(false);

    int copies = 0;
    // The operation that copies; its undo copies back, which registers the redo step.
    std::function<void()> copy = [&] {
        ++copies;
        const std::shared_ptr<UndoAction> step = UndoAction::create(undoActionName("Copy"), &states);
        step->action = copy;
    };

    // Nothing set yet: the undo consumes the step and does nothing.
    {
        const std::shared_ptr<UndoAction> empty = UndoAction::create(undoActionName("Move"), &states);
        EXPECT_EQ(manager.undoActionName(), QStringLiteral("Move"));
        EXPECT_TRUE(empty->global == &states);
    }
    manager.undo();
    EXPECT_FALSE(manager.canUndo());

    copy();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(manager.undoMenuItemTitle(), QStringLiteral("Undo Copy"));
    manager.undo();
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(manager.redoMenuItemTitle(), QStringLiteral("Redo Copy"));
    manager.redo();
    EXPECT_EQ(copies, 3);
    EXPECT_TRUE(manager.canUndo());
    manager.undo();
    EXPECT_EQ(copies, 4);
}

TEST(UndoAction, anActionSetAfterRegistrationIsTheOneThatRuns)
{
    States states;
    states.undoManager.setGroupsByEvent(false);
    int ran = 0;
    std::weak_ptr<UndoAction> watched;
    {
        const std::shared_ptr<UndoAction> step
            = UndoAction::create(QStringLiteral("Extract Archive"), &states);
        step->action = [&] { ran = 1; };
        step->action = [&] { ran = 2; };
        watched = step;
    }
    // The registered step keeps the object alive after its creator let go.
    EXPECT_FALSE(watched.expired());
    states.undoManager.undo();
    EXPECT_EQ(ran, 2);

    const std::shared_ptr<UndoAction> orphan = UndoAction::create(QStringLiteral("Copy"), nullptr);
    EXPECT_TRUE(orphan->global.isNull());
    EXPECT_FALSE(states.undoManager.canUndo());
}

// Undo pressed while the work still holds its step waits for the action; a step its work let go
// without an action undoes nothing, as before.
TEST(UndoAction, undoWaitsWhileTheWorkHoldsTheStepWithoutAnAction)
{
    States states;
    UndoManager& manager = states.undoManager;
    manager.setGroupsByEvent(false);
    int undone = 0;
    std::shared_ptr<UndoAction> running = UndoAction::create(undoActionName("Copy"), &states);
    EXPECT_FALSE(manager.canUndo());
    manager.undo();
    running->action = [&] { ++undone; };
    EXPECT_TRUE(manager.canUndo());
    running.reset();
    manager.undo();
    EXPECT_EQ(undone, 1);

    std::shared_ptr<UndoAction> abandoned = UndoAction::create(undoActionName("Move"), &states);
    EXPECT_FALSE(manager.canUndo());
    abandoned.reset();
    EXPECT_TRUE(manager.canUndo());
    manager.undo();
    EXPECT_FALSE(manager.canUndo());
}
