/*
 * Turns raw metadata values into the text a reader sees: names for numeric codes, units for
 * measured quantities, and locale-aware numbers and dates. formatIndexedAttributeValue is the
 * widest entry; it tries the rule for the key first, then hands coded attributes to
 * formatMetadataValue, and finally falls back on the value's type. The other functions each format
 * one kind of image value. No state is kept between calls, and a value that matches no rule is
 * mostly passed on as it is rather than rejected.
 */
#include "model/info/MetadataFormatting.h"

#include "model/utilities/Formatters.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

// Looked up anew at each call, so a changed translator shows at once. The English text is both the
// lookup key and the fallback.
QString formattingText(const char* text)
{
    return QCoreApplication::translate("MetadataFormatting", text);
}

// A decimal integer text: an optional sign and ASCII digits only ("6.0", " 6" are not).
std::optional<qint64> decimalCodeOf(const QString& text)
{
    const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? QStringView(text).mid(1)
                                                                              : QStringView(text);
    if (digits.isEmpty())
        return std::nullopt;
    // The scan is needed because toLongLong by itself accepts surrounding white space. A second
    // sign, as in "+-6", fails here too.
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // Digits too many for 64 bits clear `ok`, and the text then counts as no code.
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// `value` with at least `least` and at most `most` fraction digits, in the current locale.
QString localeDecimalText(double value, int least, int most)
{
    const QLocale locale;
    // Printed with the most digits first, then trailing zeros are cut down to `least`: with 0 and
    // 1, 2.0 gives "2.0" and ends as "2"; with 1 and 1 it stays "2.0".
    QString text = locale.toString(value, 'f', most);
    const QString point = locale.decimalPoint();
    const qsizetype at = text.indexOf(point);
    // Without a decimal point there is nothing to trim; going on would eat the zeros of a whole
    // number such as "320".
    if (at < 0)
        return text;
    qsizetype keep = text.size();
    while (keep > at + point.size() + least && text[keep - 1] == u'0')
        --keep;
    // With no fraction digits left, the point goes as well.
    if (keep == at + point.size())
        keep = at;
    return text.left(keep);
}

// Bool counts as a number so that true can reach the code tables as "1".
bool isNumberValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// The number as it writes itself: 6 for six, 1 for true, 2.5.
QString numberOwnText(double value)
{
    // Whole values must print without a fraction, as decimalCodeOf refuses "6.0". Converting back
    // and comparing makes sure that no fraction was lost.
    if (const std::optional<qint64> whole = wholeNumberOf(value); whole && double(*whole) == value)
        return QString::number(*whole);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString formatMetadataValue(const QString& key, const QString& value)
{
    // Compares codes as numbers, so "06" finds the same name as "6". A text that is no integer, or
    // a code outside the table, comes back unchanged.
    const auto named = [&value](std::initializer_list<std::pair<int, const char*>> table) {
        if (const std::optional<qint64> code = decimalCodeOf(value)) {
            for (const auto& [number, text] : table) {
                if (number == *code)
                    return formattingText(text);
            }
        }
        return value;
    };
    if (key == u"kMDItemOrientation")
        return named({{1, "Normal"}, {2, "Mirrored horizontally"}, {3, "Rotated 180°"},
            {4, "Mirrored vertically"}, {5, "Mirrored horizontally, rotated 90° CCW"},
            {6, "Rotated 90° CW"}, {7, "Mirrored horizontally, rotated 90° CW"}, {8, "Rotated 90° CCW"}});
    if (key == u"kMDItemExposureMode")
        return named({{0, "Auto"}, {1, "Manual"}, {2, "Auto bracket"}});
    if (key == u"kMDItemWhiteBalance")
        return named({{0, "Auto"}, {1, "Manual"}});
    // Unlike the tables above, this compares the text itself: anything but exactly "1", even an
    // empty text, reads as "Off". The alpha channel below follows the same rule with "No".
    if (key == u"kMDItemFlashOnOff" || key == u"kMDItemRedEyeOnOff")
        return value == u"1" ? formattingText("On") : formattingText("Off");
    if (key == u"kMDItemHasAlphaChannel")
        return value == u"1" ? formattingText("Yes") : formattingText("No");
    return value;
}

QString formatExposureTime(double seconds)
{
    if (!std::isfinite(seconds))
        return QString();
    // Rounded as doubles: a damaged value never becomes an integer out of range.
    const double whole = std::nearbyint(seconds);
    // Also catches zero and values within 1e-7 of it, so the division below never has a zero
    // divisor.
    if (std::abs(seconds - whole) < 1e-7)
        return QString::asprintf("%.1f", whole);
    if (seconds > 1.0)
        return QString::asprintf("%.5f s", seconds);
    const double reciprocal = 1.0 / seconds;
    const double denominator = std::nearbyint(reciprocal);
    // Shown as a fraction only when the reciprocal is whole within the tolerance: 0.004 gives 250
    // and reads as 1⁄250 s, while 0.3 gives 3.33… and falls through to "0.30000 s".
    if (std::isfinite(reciprocal) && std::abs(reciprocal - denominator) < 1e-7)
        return QString::asprintf("1\u2044%.0f s", denominator);
    return QString::asprintf("%.5f s", seconds);
}

QString exposureProgramName(double code)
{
    static const char* const names[] = {"Not defined", "Manual", "Normal", "Aperture priority",
        "Shutter priority", "Creative", "Action", "Portrait", "Landscape"};
    // The position in the array is the code, so the order must not change and the bound must match
    // the number of names. Fractions, negative codes and NaN equal no index and end as "Unknown".
    for (int index = 0; index < 9; ++index) {
        if (code == index)
            return formattingText(names[index]);
    }
    return formattingText("Unknown");
}

QString meteringModeName(double code)
{
    // Pairs rather than positions, because the codes jump from 6 to 255. Zero has no entry and
    // reads "Unknown".
    static const std::pair<int, const char*> names[] = {{1, "Average"}, {2, "Center-weighted average"},
        {3, "Spot"}, {4, "Multi-spot"}, {5, "Pattern"}, {6, "Partial"}, {255, "Other"}};
    for (const auto& [number, text] : names) {
        if (code == number)
            return formattingText(text);
    }
    return formattingText("Unknown");
}

std::optional<QString> formatPixelSize(double width, double height)
{
    // Fractions are cut off, not rounded: 1920.9 counts as 1920. If either side yields no whole
    // number, there is no text at all rather than half a size.
    const std::optional<qint64> w = wholeNumberOf(std::trunc(width));
    const std::optional<qint64> h = wholeNumberOf(std::trunc(height));
    if (!w || !h)
        return std::nullopt;
    return formatInteger(*w) + QStringLiteral("\u2009\u00D7\u2009") + formatInteger(*h);
}

QString formatIndexedAttributeValue(const QString& key, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const auto is = [&key](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (key == QLatin1String(name))
                return true;
        }
        return false;
    };
    if (isNumberValue(value)) {
        const double number = value.toDouble();
        // Infinite values and NaN skip the unit rules. A finite value whose rule returns nothing,
        // such as a duration too long to convert, also carries on to the general number rule at
        // the end.
        if (std::isfinite(number)) {
            if (is({"kMDItemDurationSeconds"})) {
                if (const std::optional<qint64> ms = wholeNumberOf(number * 1000.0))
                    return formatPlayingTime(std::chrono::milliseconds(*ms));
            } else if (is({"kMDItemAudioBitRate", "kMDItemTotalBitRate", "kMDItemVideoBitRate"})) {
                // Bits per second in, decimal steps of 1000: 128000 reads "128 kbps", and 1411200
                // becomes 1411.2 and reads "1.4 Mbps" with a point as decimal sign.
                const double kilo = number / 1000.0;
                if (kilo >= 1000.0)
                    return localeDecimalText(kilo / 1000.0, 0, 1) + QStringLiteral(" Mbps");
                return localeDecimalText(kilo, 0, 0) + QStringLiteral(" kbps");
            } else if (is({"kMDItemAudioSampleRate"})) {
                // Three digits keep rates such as 22050 exact ("22.05 kHz"), while 48000 loses its
                // zeros and reads "48 kHz".
                return localeDecimalText(number / 1000.0, 0, 3) + QStringLiteral(" kHz");
            } else if (is({"kMDItemPageHeight", "kMDItemPageWidth"})) {
                return localeDecimalText(number, 0, 1) + QStringLiteral(" pt");
            } else if (is({"kMDItemTempo"})) {
                return localeDecimalText(number, 0, 1) + QStringLiteral(" bpm");
            } else if (is({"kMDItemAperture", "kMDItemMaxAperture"})) {
                // The stored value is on the APEX scale, where the f-number is 2 to the power of
                // half the value: 4 gives ƒ/4.0 and 5 gives about 5.657, shown as ƒ/5.7.
                const double f = std::pow(2.0, number * 0.5);
                if (std::isfinite(f))
                    return QStringLiteral("\u0192/") + localeDecimalText(f, 1, 1);
            } else if (is({"kMDItemRecordingYear"})) {
                // A year reads without grouping ("1987", not "1,987").
                if (const std::optional<qint64> year = wholeNumberOf(number))
                    return QString::number(*year);
            } else if (is({"kMDItemFocalLength"})) {
                return localeDecimalText(number, 0, 1) + QStringLiteral(" mm");
            }
        }
        // Coded attributes may arrive as number or text; both end in formatMetadataValue, numbers
        // by way of their shortest text. A text under a key with a unit, such as a tempo of "120",
        // gets no unit and is returned as it is further down.
        if (is({"kMDItemOrientation", "kMDItemExposureMode", "kMDItemWhiteBalance", "kMDItemFlashOnOff",
                "kMDItemRedEyeOnOff", "kMDItemHasAlphaChannel"}))
            return formatMetadataValue(key, numberOwnText(number));
    } else if (value.typeId() == QMetaType::QString
        && is({"kMDItemOrientation", "kMDItemExposureMode", "kMDItemWhiteBalance", "kMDItemFlashOnOff",
            "kMDItemRedEyeOnOff", "kMDItemHasAlphaChannel"})) {
        return formatMetadataValue(key, value.toString());
    }

    // By type.
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        // Times are converted to the local zone before display. The pattern fixes the order of
        // month, day and year; month names and the time follow the locale.
        const QDateTime date = value.toDateTime().toLocalTime();
        const QLocale locale;
        return locale.toString(date.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ')
            + locale.toString(date.time(), QLocale::ShortFormat);
    }
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList pieces;
        // Elements are joined by their plain text, so numbers in a list get neither units nor
        // grouping.
        for (const QVariant& element : value.toList())
            pieces.append(element.toString());
        return pieces.join(QStringLiteral(", "));
    }
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (isNumberValue(value)) {
        const double number = value.toDouble();
        // Reached by numbers without a rule of their own, page counts for instance, and by
        // booleans under other keys, which count as 1 or 0.
        if (const std::optional<qint64> whole = wholeNumberOf(number); whole && double(*whole) == number)
            return formatInteger(*whole);
        // Not finite, or with a fraction: never made an integer.
        return std::isfinite(number) ? QLocale().toString(number) : QString::number(number);
    }
    return value.toString();
}
