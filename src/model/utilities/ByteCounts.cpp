/*
 * Turns byte counts into short localized text, orders optional dates for sorting and trims text by
 * one character. The functions keep no state between calls. Day comparison relies on
 * localDayNumber, so two times on the same local day tie however many hours lie between them.
 */
#include "model/utilities/ByteCounts.h"

#include "model/utilities/Formatters.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace {

// Three significant digits past bytes ("1.23 MB", "12.3 MB", "123 MB"), trailing zeros dropped.
QString fileStyleByteCount(qint64 count)
{
    const QLocale locale;
    if (std::llabs(count) < 1000) {
        return QCoreApplication::translate("Localizable", "%Ln bytes", nullptr, int(count));
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(count) / 1000.0;
    int unit = 0;
    // The limit is 999.5 because such a value would round to 1000: 999,600 bytes gives 999.6,
    // moves up a unit and reads "1 MB", not "1000 KB".
    while (std::fabs(value) >= 999.5 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    const double magnitude = std::fabs(value);
    // The limits sit where rounding would add a digit: 9.996 with two decimals would read "10.00",
    // so it gets one.
    const int decimals = magnitude < 9.995 ? 2 : magnitude < 99.95 ? 1 : 0;
    QString number = locale.toString(value, 'f', decimals);
    // Whole numbers skip the trimming, or 120 would become 12.
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace

QString formatByteCount(qint64 count, bool incomplete, bool tooltip)
{
    QString text = (incomplete ? QStringLiteral("≥ ") : QString()) + fileStyleByteCount(count);
    if (tooltip && incomplete)
        text += QCoreApplication::translate("Localizable", "\n(Access to contents is limited)");
    return text;
}

std::optional<bool> compareDates(
    const std::optional<QDateTime>& x, const std::optional<QDateTime>& y, bool ascending, bool dateOnly)
{
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // An invalid date is treated like a missing one, so the two tie with each other and with the
    // epoch itself.
    const QDateTime a = x && x->isValid() ? *x : epoch;
    const QDateTime b = y && y->isValid() ? *y : epoch;
    if (!dateOnly) {
        if (a == b)
            return std::nullopt;
        return ascending ? a < b : a > b;
    }
    const qint64 dayA = localDayNumber(a);
    const qint64 dayB = localDayNumber(b);
    if (dayA == dayB)
        return std::nullopt;
    return ascending ? dayA < dayB : dayA > dayB;
}

void stringTrimLast(QString& text)
{
    if (text.isEmpty())
        return;
    const qsizetype last = text.size() - 1;
    if (text.at(last).isLowSurrogate() && last > 0 && text.at(last - 1).isHighSurrogate())
        text.chop(2);
    else
        text.chop(1);
}
