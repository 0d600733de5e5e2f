/*
 * Covers the update check without needing a server. Version strings are ranked part by part as
 * numbers, a feed given as literal XML yields its newest release or nothing, and a check of a
 * plain http address ends in a failure signal.
 */
#include "platform/UpdateCheck.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(UpdateCheck, versionsCompareByTheirNumbers)
{
    struct Case
    {
        const char* left;
        const char* right;
        int order;
    };
    // "1.10" beats "1.9" because 10 > 9, and "1.02" equals "1.2" because a leading zero adds
    // nothing. The twenty-digit pair exceeds 64 bits, so parts cannot be compared through a 64-bit
    // integer.
    const Case cases[] = {
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {"2.0", "1.10", 1},
        {"1.2", "1.2", 0},
        {"1.02", "1.2", 0},
        {"1.2.1", "1.2", 1},
        {"1.2b", "1.2", 1},
        {"10", "9", 1},
        {"99999999999999999999", "99999999999999999998", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(c.left, c.right), c.order) << c.left << " vs " << c.right;
}

TEST(UpdateCheck, theNewestItemOfTheFeedIsFound)
{
    // The newest item stands second and gives its version as an element, the older one as an
    // attribute.
    const QByteArray feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel>
  <item><title>1.9</title><link>https://example.com/1.9</link>
    <enclosure url="https://example.com/a.tar" sparkle:version="190" sparkle:shortVersionString="1.9"/></item>
  <item><title>1.10</title><sparkle:releaseNotesLink>http://example.com/notes</sparkle:releaseNotesLink>
    <sparkle:shortVersionString>1.10</sparkle:shortVersionString></item>
  <item><title>no version</title></item>
</channel></rss>)";
    const std::optional<AppcastRelease> release = newestAppcastRelease(feed);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "1.10");
    EXPECT_EQ(release->title, "1.10");
    // Only https pages are offered to the user.
    EXPECT_TRUE(release->notesURL.isEmpty());

    EXPECT_FALSE(newestAppcastRelease("<rss><channel><item>"));
    EXPECT_FALSE(newestAppcastRelease("<rss><channel></channel></rss>"));
}

TEST(UpdateCheck, onlyHttpsAddressesAreAsked)
{
    UpdateCheck check;
    QSignalSpy failed(&check, &UpdateCheck::failed);
    check.check(QUrl("http://example.com/appcast.xml"), "1.0");
    // Read right after the call, so the refusal must be emitted before check() returns.
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(UpdateCheck::appcastURL().scheme(), "https");
}
