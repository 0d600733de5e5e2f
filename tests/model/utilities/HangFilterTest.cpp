/*
 * Checks which report events appHangFilter lets through, true meaning that the event is sent. The
 * answer depends on the event and on state shared by the process: the launch uptime, the modal
 * depth and the set of open menus. The fixture sets launch to 1000 s and clears it afterwards, and
 * the tests undo their other changes so that nothing leaks into the next one.
 */
#include "model/utilities/HangFilter.h"

#include "model/utilities/ModalDepth.h"
#include "model/utilities/SharedObjects.h"

#include <gtest/gtest.h>

namespace {

ReportEvent eventWith(const QList<ReportEvent::Exception>& exceptions)
{
    ReportEvent event;
    event.exceptions = exceptions;
    return event;
}

const ReportEvent::Exception hang {QStringLiteral("App Hanging"), QStringLiteral("AppHang")};
const ReportEvent::Exception crash {QStringLiteral("SIGSEGV"), QStringLiteral("signal")};

class HangFilterTest : public ::testing::Test
{
protected:
    void SetUp() override { recordLaunchUptime(1000.0); }
    void TearDown() override
    {
        std::lock_guard guard(launchTimeLock());
        launchUptime().reset();
    }
};

} // namespace

TEST_F(HangFilterTest, onlyHangsAreDroppedAndOnlyByTheirFirstException)
{
    struct Case
    {
        QList<ReportEvent::Exception> exceptions;
        bool sent;
    };
    // The second field of the first exception decides, and it must be exactly "AppHang": a missing
    // value, other letter case or a hang listed after a crash all pass.
    const Case cases[] = {
        {{}, true},
        {{crash}, true},
        {{crash, hang}, true},
        {{{QStringLiteral("App Hanging"), std::nullopt}}, true},
        {{{QStringLiteral("App Hanging"), QStringLiteral("apphang")}}, true},
        {{hang}, false},
        {{hang, crash}, false},
    };
    // 3 s after launch: every hang is dropped, everything else passes.
    for (const Case& c : cases)
        EXPECT_EQ(appHangFilter(eventWith(c.exceptions), 1003.0), c.sent) << c.exceptions.size();
}

TEST_F(HangFilterTest, hangsInTheFirstSixAndAHalfSecondsAreDropped)
{
    EXPECT_FALSE(appHangFilter(eventWith({hang}), 1006.4));
    // The limit is exclusive: 1006.5 - 1000 is exactly 6.5 s, and the hang is sent.
    EXPECT_TRUE(appHangFilter(eventWith({hang}), 1006.5));
    std::lock_guard guard(launchTimeLock());
    launchUptime().reset();
}

TEST_F(HangFilterTest, hangsWhileAnAlertOrAMenuIsOpenAreDropped)
{
    {
        // At 1100 s the launch window is long over, so only the open alert can cause the drop.
        ModalDepthScope alert;
        EXPECT_FALSE(appHangFilter(eventWith({hang}), 1100.0));
        EXPECT_TRUE(appHangFilter(eventWith({crash}), 1100.0));
    }
    EXPECT_TRUE(appHangFilter(eventWith({hang}), 1100.0));

    incrementModalAlertDepth();
    EXPECT_FALSE(appHangFilter(eventWith({hang}), 1100.0));
    decrementModalAlertDepth();

    // Only the address is used, as a key for an open menu. It is removed before the variable goes
    // out of scope.
    int menu = 0;
    menuTrackingSet().insert(&menu);
    EXPECT_FALSE(appHangFilter(eventWith({hang}), 1100.0));
    menuTrackingSet().remove(&menu);
    EXPECT_TRUE(appHangFilter(eventWith({hang}), 1100.0));
}
