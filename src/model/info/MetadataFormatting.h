#pragma once

#include <QString>
#include <QVariant>

#include <chrono>
#include <cmath>
#include <optional>

// Texts of metadata values: coded EXIF values named, exposure times, indexed attribute values with
// their units. Pure functions; any thread (the texts follow the current locale and translations).

// The names of the coded values of kMDItemOrientation, kMDItemExposureMode, kMDItemWhiteBalance,
// kMDItemFlashOnOff, kMDItemRedEyeOnOff and kMDItemHasAlphaChannel; `value` unchanged for any
// other key or an unknown code.
QString formatMetadataValue(const QString& key, const QString& value);

// "1⁄250 s", "0.30000 s", "2.0" (whole seconds, no unit); empty for a value that is not finite.
QString formatExposureTime(double seconds);

QString exposureProgramName(double code);
QString meteringModeName(double code);

// The text of one indexed attribute value (number, string, date, list) for `key`: durations,
// bit and sample rates, apertures, lengths with their units; empty for no value.
QString formatIndexedAttributeValue(const QString& key, const QVariant& value);

// "1,920 × 1,080" with thin spaces; none when a side is not finite or beyond 64 bits.
std::optional<QString> formatPixelSize(double width, double height);

// The whole number nearest to `value` when it is finite and fits 64 bits; none otherwise. Inline, for
// the metadata module too.
inline std::optional<qint64> wholeNumberOf(double value)
{
    // 2^63 is the first double beyond the 64-bit range.
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value);
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(rounded);
}
