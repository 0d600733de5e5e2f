/*
 * Pins the exact text the metadata formatters give for stored values, one table of inputs and
 * expected strings per group. Coded values arrive as strings and keep their own text when no name
 * fits, while exposure times, programs and metering modes arrive as doubles, so NaN and infinity
 * are among the inputs. Sizes, angles and playing times complete the set. The rows need no files
 * and do not depend on each other.
 */
#include "model/info/MetadataFormatting.h"
#include "model/utilities/Formatters.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

TEST(MetadataFormatting, codedValuesAreNamedOnlyForExactCodes)
{
    // A code must be a whole number in its entirety: "+6" parses, while "6.0", " 6" and a number
    // too large for an integer come back unchanged. On/off flags have no such fallback, so "1.0"
    // and "true" read as Off.
    const struct
    {
        const char* key;
        const char* value;
        const char* text;
    } rows[] = {
        {"kMDItemOrientation", "6", "Rotated 90° CW"},
        {"kMDItemOrientation", "+6", "Rotated 90° CW"},
        {"kMDItemOrientation", "6.0", "6.0"},
        {"kMDItemOrientation", "9", "9"},
        {"kMDItemOrientation", " 6", " 6"},
        {"kMDItemOrientation", "99999999999999999999", "99999999999999999999"},
        {"kMDItemExposureMode", "2", "Auto bracket"},
        {"kMDItemWhiteBalance", "2", "2"},
        {"kMDItemFlashOnOff", "1", "On"},
        {"kMDItemFlashOnOff", "1.0", "Off"},
        {"kMDItemRedEyeOnOff", "true", "Off"},
        {"kMDItemHasAlphaChannel", "1", "Yes"},
        {"kMDItemHasAlphaChannel", "0", "No"},
        {"kMDItemTitle", "6", "6"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(formatMetadataValue(QLatin1String(row.key), QString::fromUtf8(row.value)),
            QString::fromUtf8(row.text))
            << row.key << " " << row.value;
}

TEST(MetadataFormatting, exposureTimesProgramsAndMeteringModes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A short time is shown as a fraction when its reciprocal is whole: 1 / 0.004 = 250, but 1 /
    // 0.3 is not whole and stays decimal. The reciprocal of 1e-320 overflows to infinity, so that
    // row must not become a fraction.
    const std::pair<double, const char*> times[] = {{0.004, "1\u2044250 s"}, {0.3, "0.30000 s"},
        {2.5, "2.50000 s"}, {2, "2.0"}, {1, "1.0"}, {0, "0.0"}, {1e30, "1000000000000000019884624838656.0"},
        {nan, ""}, {inf, ""}, {-inf, ""}, {1e-320, "0.0"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(formatExposureTime(seconds), QString::fromUtf8(text)) << seconds;
    EXPECT_EQ(exposureProgramName(3.0), QStringLiteral("Aperture priority"));
    EXPECT_EQ(exposureProgramName(9), QStringLiteral("Unknown"));
    EXPECT_EQ(exposureProgramName(nan), QStringLiteral("Unknown"));
    EXPECT_EQ(meteringModeName(7), QStringLiteral("Unknown"));
    EXPECT_EQ(meteringModeName(0), QStringLiteral("Unknown"));
    EXPECT_EQ(meteringModeName(255), QStringLiteral("Other"));
}

TEST(MetadataFormatting, playingTimesPixelSizesAndDamagedAngles)
{
    // Digit grouping follows the default locale, which is process-wide and therefore put back at
    // the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Whole seconds, halves to even; hours only from an hour on.
    const std::pair<qint64, const char*> times[] = {{65500, "1:06"}, {64500, "1:04"}, {3725250, "1:02:05"},
        {999, "0:01"}, {0, "0:00"}, {3599499, "59:59"}, {3599500, "1:00:00"}, {-65000, "-1:05"}};
    // 65,500 ms is 65.5 s and goes to 66, 64,500 ms goes to 64, and 3,599,500 ms rounds up into
    // the first hour.
    for (const auto& [ms, text] : times)
        EXPECT_EQ(formatPlayingTime(std::chrono::milliseconds(ms)), QLatin1String(text)) << ms;
    EXPECT_EQ(formatPixelSize(1920, 1080), QStringLiteral("1,920\u2009\u00D7\u20091,080"));
    EXPECT_EQ(formatPixelSize(std::numeric_limits<double>::quiet_NaN(), 2), std::nullopt);
    EXPECT_EQ(formatPixelSize(1e30, 2), std::nullopt);
    // 9.3e18 is just above the largest signed 64-bit integer, about 9.22e18.
    EXPECT_EQ(wholeNumberOf(9.3e18), std::nullopt);
    EXPECT_EQ(wholeNumberOf(2.5), 2);
    // 0.8577° is 51.462', and 0.462' is 27.72", shown as 27: seconds are cut, not rounded.
    EXPECT_EQ(formatCoordinateDMS(48.8577), QStringLiteral("48\u00B0\u200951'\u200927\"\u2009"));
    EXPECT_EQ(formatCoordinateDMS(std::numeric_limits<double>::infinity()), QString());
    EXPECT_EQ(formatCoordinateDMS(1e300), QString());
    QLocale::setDefault(QLocale::system());
}
