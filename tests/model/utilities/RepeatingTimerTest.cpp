/*
 * Checks a timer that begins suspended and has no source until its first resume. State changes are
 * counted at the source, while ticks are observed by spinning the event loop for a while, since
 * nothing arrives unless it runs.
 */
#include "model/utilities/RepeatingTimer.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(RepeatingTimer, resumeAndSuspendReachTheTimerOnlyWhenTheStateChanges)
{
    RepeatingTimer timer(0.5);
    timer.suspend();
    EXPECT_FALSE(timer.hasSource());
    EXPECT_EQ(timer.state(), RepeatingTimer::State::suspended);

    timer.resume();
    timer.resume();
    EXPECT_TRUE(timer.hasSource());
    // Two calls in a row reach the source once, which keeps its resumes and suspends paired.
    EXPECT_EQ(timer.sourceResumes(), 1);
    EXPECT_EQ(timer.state(), RepeatingTimer::State::resumed);

    timer.suspend();
    timer.suspend();
    EXPECT_EQ(timer.sourceSuspends(), 1);
    timer.resume();
    EXPECT_EQ(timer.sourceResumes(), 2);
    EXPECT_EQ(timer.sourceSuspends(), 1);
}

TEST(RepeatingTimer, ticksCallTheHandlerSetLastAndStopWhileSuspended)
{
    RepeatingTimer timer(0.01);
    int first = 0;
    int second = 0;
    // A timer without a handler ticks silently.
    timer.resume();
    spinEventLoop(std::chrono::milliseconds(30));
    timer.eventHandler = [&] { ++first; };
    ASSERT_TRUE(waitUntil([&] { return first >= 2; }));
    timer.eventHandler = [&] { ++second; };
    ASSERT_TRUE(waitUntil([&] { return second >= 1; }));
    // Taken after the handler was replaced, so any later rise would mean that the old one is still
    // called.
    const int firstTotal = first;
    timer.suspend();
    // Read only after the suspend, so ticks that came before it are not held against the timer.
    const int secondTotal = second;
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(first, firstTotal);
    EXPECT_EQ(second, secondTotal);
}

TEST(RepeatingTimer, aTimerGoneWhileRunningOrSuspendedNeverCallsItsHandlerAgain)
{
    for (const bool running : {true, false}) {
        // Shared between the handler and the test, so the counter outlives the timer and a late
        // tick would show up in it.
        auto ticks = std::make_shared<int>(0);
        {
            RepeatingTimer timer(0.01);
            timer.eventHandler = [ticks] { ++*ticks; };
            timer.resume();
            ASSERT_TRUE(waitUntil([&] { return *ticks >= 1; }));
            if (!running)
                timer.suspend();
        }
        const int total = *ticks;
        spinEventLoop(std::chrono::milliseconds(50));
        EXPECT_EQ(*ticks, total);
    }
}

} // namespace
