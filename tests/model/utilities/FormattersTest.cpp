/*
 * Compares text formatters and date helpers with results written out in full. Tests of grouped
 * integers and byte counts hold an EnglishLocale for their whole body, because the default QLocale
 * belongs to the process and changes separators. Date tests name a zone or UTC where the instant
 * matters, and use local time where the local day is compared.
 */
#include "model/utilities/Formatters.h"

#include "model/utilities/ByteCounts.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Runs a test under the C locale's English forms and restores the default after.
struct EnglishLocale
{
    // A default-constructed QLocale copies the current default. Members are initialised before the
    // constructor body runs, so this holds the old locale and not the English one.
    QLocale saved;
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(saved); }
};

} // namespace

TEST(FormattersTest, coordinatesInDegreesMinutesAndSeconds)
{
    const QString thin(QChar(0x2009));
    // Minutes and seconds are cut off, not rounded: 48.8566 leaves 0.8566 × 60 = 51.396 minutes,
    // and 0.396 × 60 = 23.76 seconds, shown as 23. A thin space follows each of the three parts,
    // the last one included.
    const struct
    {
        double degrees;
        QString expected;
    } cases[] = {
        {48.8566, "48°" + thin + "51'" + thin + "23\"" + thin},
        {-0.5, "0°" + thin + "30'" + thin + "0\"" + thin},
        {-122.4194, "-122°" + thin + "25'" + thin + "9\"" + thin},
        {0.0, "0°" + thin + "0'" + thin + "0\"" + thin},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatCoordinateDMS(c.degrees), c.expected) << c.degrees;
    EXPECT_EQ(formatCoordinateDMS(1.0).at(1), QChar(0x00B0)) << "the degree sign, not the masculine ordinal";
}

TEST(FormattersTest, integersAreGrouped)
{
    EnglishLocale english;
    EXPECT_EQ(formatInteger(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(formatInteger(-42), QStringLiteral("-42"));
}

TEST(FormattersTest, localDaysFollowTheZoneNotUTC)
{
    const QTimeZone tokyo("Asia/Tokyo");
    ASSERT_TRUE(tokyo.isValid());
    // 23:30 and 00:30 the next day in Tokyo are both 14:30 and 15:30 on one UTC day.
    const QDateTime lateEvening(QDate(2024, 3, 9), QTime(23, 30), tokyo);
    const QDateTime pastMidnight(QDate(2024, 3, 10), QTime(0, 30), tokyo);
    // Guards the example: only if both instants share a UTC day does the difference of 1 below
    // show that the zone was applied.
    ASSERT_EQ(lateEvening.toUTC().date(), pastMidnight.toUTC().date());
    EXPECT_EQ(localDayNumber(pastMidnight, tokyo) - localDayNumber(lateEvening, tokyo), 1);
    EXPECT_EQ(localDayNumber(QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QTimeZone::utc()), 0);
    // One second before the epoch belongs to day -1. Dividing the seconds by 86400 with truncation
    // towards zero would give 0.
    EXPECT_EQ(localDayNumber(QDateTime::fromSecsSinceEpoch(-1, Qt::UTC), QTimeZone::utc()), -1);
}

TEST(FormattersTest, spacesGoBeforeCapitals)
{
    QString text;
    // The loop also visits the literal's terminating zero, which the `if` skips. The first capital
    // gets a space too, hence the leading one in the expected text.
    for (char32_t c : U"ExposureTime")
        if (c)
            text = spaceBeforeCapitals(text, c);
    EXPECT_EQ(text, QStringLiteral(" Exposure Time"));
    EXPECT_EQ(spaceBeforeCapitals(QStringLiteral("a"), U'\u00C9'), QStringLiteral("a \u00C9"));
    // A character beyond the 16-bit range takes two QChars and has to be appended as a pair; not
    // being a capital, it gets no space.
    EXPECT_EQ(spaceBeforeCapitals(QString(), U'\U0001F600'), QString::fromUcs4(U"\U0001F600", 1));
}

TEST(ByteCountsTest, byteCountsInFileStyle)
{
    EnglishLocale english;
    // Units step by 1000 and show three significant digits, so 1234567 gives 1.23 MB and 12345678
    // gives 12.3 MB. Rounding can carry into the next unit: 999999999 would be 1000 MB and reads 1
    // GB. The tooltip line appears only when the count is also incomplete.
    const struct
    {
        qint64 count;
        bool incomplete;
        bool tooltip;
        QString expected;
    } cases[] = {
        {0, false, false, QStringLiteral("0 bytes")},
        {1, false, false, QStringLiteral("1 byte")},
        {999, false, false, QStringLiteral("999 bytes")},
        {1000, false, false, QStringLiteral("1 KB")},
        {1234567, false, false, QStringLiteral("1.23 MB")},
        {12345678, false, false, QStringLiteral("12.3 MB")},
        {999999999, false, false, QStringLiteral("1 GB")},
        {1000000, true, false, QStringLiteral("≥ 1 MB")},
        {1000000, true, true, QStringLiteral("≥ 1 MB\n(Access to contents is limited)")},
        {1000000, false, true, QStringLiteral("1 MB")},
        {std::numeric_limits<qint64>::max(), false, false, QStringLiteral("9.22 EB")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatByteCount(c.count, c.incomplete, c.tooltip), c.expected) << c.count;
}

TEST(ByteCountsTest, datesCompareWithMissingOnesAs1970)
{
    const QDateTime early = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const QDateTime late = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    // No value means the dates are equal. Otherwise the third argument picks the direction: with
    // true the answer is whether the first date is earlier, with false whether it is later.
    EXPECT_EQ(compareDates(std::nullopt, std::nullopt, true, false), std::nullopt);
    EXPECT_EQ(compareDates(early, early, true, false), std::nullopt);
    EXPECT_EQ(compareDates(early, late, true, false), true);
    EXPECT_EQ(compareDates(early, late, false, false), false);
    EXPECT_EQ(compareDates(std::nullopt, early, true, false), true);
    EXPECT_EQ(
        compareDates(std::nullopt, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), true, false), std::nullopt);
}

TEST(ByteCountsTest, dateOnlyComparesLocalDays)
{
    const QDate day(2024, 5, 17);
    const QDateTime morning(day, QTime(10, 0));
    const QDateTime evening(day, QTime(18, 0));
    const QDateTime nextDay(day.addDays(1), QTime(1, 0));
    // The calendar day decides, not the distance: 10:00 and 18:00 are eight hours apart yet equal,
    // while 18:00 and 01:00 are only seven apart yet differ.
    EXPECT_EQ(compareDates(morning, evening, true, true), std::nullopt);
    EXPECT_EQ(compareDates(evening, nextDay, true, true), true);
    EXPECT_EQ(compareDates(evening, nextDay, false, true), false);
}

TEST(ByteCountsTest, trimLastKeepsSurrogatePairsWhole)
{
    QString text = QStringLiteral("ab");
    stringTrimLast(text);
    EXPECT_EQ(text, QStringLiteral("a"));
    // The emoji is a surrogate pair, so the text has three QChars. Dropping just one would leave
    // half a character behind.
    text = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600", 1);
    stringTrimLast(text);
    EXPECT_EQ(text, QStringLiteral("a"));
    text.clear();
    stringTrimLast(text);
    EXPECT_TRUE(text.isEmpty());
}
