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
    mounter.mount(url, [&](const QString& error) { errors << "first:" + error; });
    EXPECT_TRUE(mounter.isMounting(url));
    mounter.mount(QUrl("smb://arvenzo-test.invalid/share/"),
        [&](const QString& error) { errors << "second:" + error; });
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_TRUE(errors[0].startsWith("first:"));
    EXPECT_GT(errors[0].size(), int(QString("first:").size()));
    EXPECT_TRUE(errors[1].startsWith("second:"));
    EXPECT_FALSE(mounter.isMounting(url));
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(errors.size(), 2);
}
