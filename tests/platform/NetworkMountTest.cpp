#include "platform/NetworkMount.h"

#include "support/TestUtils.h"

#include <gtest/gtest.h>

TEST(NetworkMount, failedMountIsReportedToEveryCallerOnce)
{
    // No server answers for this name, and a machine without gvfs cannot mount the scheme at all:
    // either way the mount fails and says why.
    const QUrl url("smb://arvenzo-test.invalid/share");
    QStringList errors;
    NetworkMount& mounter = NetworkMount::shared();
    QList<int> statuses;
    EXPECT_TRUE(mounter.mount(url, [&](const MountResult& result) {
        errors << "first:" + result.message;
        statuses << result.status;
    }));
    EXPECT_TRUE(mounter.isMounting(url));
    mounter.mount(QUrl("smb://arvenzo-test.invalid/share/"), [&](const MountResult& result) {
        errors << "second:" + result.message;
        statuses << result.status;
    });
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_TRUE(errors[0].startsWith("first:"));
    EXPECT_GT(errors[0].size(), int(QString("first:").size()));
    EXPECT_TRUE(errors[1].startsWith("second:"));
    EXPECT_FALSE(mounter.isMounting(url));
    EXPECT_NE(statuses.value(0), 0);
    EXPECT_EQ(statuses.value(0), statuses.value(1));
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(errors.size(), 2);
}
