/*
 * Turns search criteria into the text of one metadata query. criteriaQuery asks criterionQuery for
 * a predicate per criterion and joins the results with &&; criterionQuery picks the form by
 * condition and leaves text, number and single-date comparisons to the helpers above it. An empty
 * optional means that a criterion is incomplete: criteriaQuery leaves it out, while
 * allCriteriaComplete reports false for it. Nothing is kept between calls.
 */
#include "model/search/CriteriaQuery.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The terms of a text: pieces between spaces, commas and semicolons, none empty.
QStringList criterionTerms(const QString& text)
{
    // Tabs and line breaks do not separate, so they stay inside a term. "red, blue;green" gives
    // three terms, the empty piece between comma and space being dropped.
    static const QRegularExpression separators(QStringLiteral("[ ,;]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// A backslash or quote would end the quoted text early.
QString quotedTerm(const QString& text)
{
    QString escaped = text;
    // Backslashes have to be doubled first; after the quotes, this would also double the backslash
    // just put before each quote.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return escaped;
}

// Each term becomes a comparison of its own and all must hold: contains with "red car" on a
// property p gives p == '*red*'cd && p == '*car*'cd. For the negative conditions the same && means
// that none of the terms may match. The cd after the quote ignores case and diacritics.
std::optional<QString> textPredicate(const Criterion& criterion)
{
    const QString* text = criterion.value ? criterion.value->asString() : nullptr;
    if (!text || text->isEmpty())
        return std::nullopt;
    const QString& a = criterion.property;
    // For this property the two whole-text conditions compare the text exactly: it is not split
    // into terms and gets no cd. The other conditions take the general path below.
    const bool kind = a == u"kMDItemContentTypeTree";
    if (kind
        && (criterion.condition == Condition::isString || criterion.condition == Condition::isNotString)) {
        const char* op = criterion.condition == Condition::isString ? " == '" : " != '";
        return a + QLatin1String(op) + quotedTerm(*text) + u'\'';
    }
    // A text of separators alone, such as ", ;", passes the empty check above but leaves no terms.
    const QStringList terms = criterionTerms(*text);
    if (terms.isEmpty())
        return std::nullopt;
    QStringList parts;
    for (const QString& term : terms) {
        const QString t = quotedTerm(term);
        switch (criterion.condition) {
        case Condition::contains:
            parts << a + QStringLiteral(" == '*") + t + QStringLiteral("*'cd");
            break;
        case Condition::doesNotContain:
            parts << a + QStringLiteral(" != '*") + t + QStringLiteral("*'cd");
            break;
        case Condition::startsWith:
            parts << a + QStringLiteral(" == '") + t + QStringLiteral("*'cd");
            break;
        case Condition::endsWith:
            parts << a + QStringLiteral(" == '*") + t + QStringLiteral("'cd");
            break;
        case Condition::isString:
            parts << a + QStringLiteral(" == '") + t + QStringLiteral("'cd");
            break;
        case Condition::isNotString:
            parts << a + QStringLiteral(" != '") + t + QStringLiteral("'cd");
            break;
        default:
            return std::nullopt;
        }
    }
    return parts.join(QStringLiteral(" && "));
}

// The pointer is tested and not the number, so 0 is a complete value. The operator brings its own
// spaces.
std::optional<QString> numberPredicate(const Criterion& criterion, const char* op)
{
    const double* number = criterion.value ? criterion.value->asNumber() : nullptr;
    if (!number)
        return std::nullopt;
    return criterion.property + QLatin1String(op) + queryNumberText(*number);
}

// Compares with the exact moment, time of day included, down to the second; whole days are handled
// in criterionQuery.
std::optional<QString> datePredicate(const Criterion& criterion, const char* op)
{
    const QDateTime* date = criterion.value ? criterion.value->asDate() : nullptr;
    if (!date || !date->isValid())
        return std::nullopt;
    return criterion.property + QLatin1String(op) + isoTimeLiteral(*date);
}

} // namespace

// Writes the number in scientific form first, only to learn its exponent, then chooses the
// notation: 5 becomes "5.0", 0.1 stays "0.1", 1e16 becomes "1e+16" and 0.00001 becomes "1e-05".
QString queryNumberText(double number)
{
    // NaN and the infinities have to leave before the exponent is read: their text has no "e", and
    // std::stoi would throw on it.
    if (std::isnan(number))
        return QStringLiteral("nan");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Large enough because the fixed form is written only for zero and for exponents from -4 to
    // 15, where the shortest digits stay below 30 characters.
    char buffer[64];
    // The shortest digits that read back the same, and their exponent.
    const auto scientific
        = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    const std::string text(buffer, scientific.ptr);
    const size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    if (number != 0 && (exponent < -4 || exponent >= 16)) {
        // "1e+16", "1.5e-05": the exponent signed and at least two digits.
        const QString digits = QString::number(std::abs(exponent)).rightJustified(2, u'0');
        return QString::fromStdString(text.substr(0, e)) + u'e' + (exponent < 0 ? u'-' : u'+') + digits;
    }
    // Overwrites the buffer, which is fine because the scientific text was copied out of it.
    const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    std::string plain(buffer, fixed.ptr);
    if (plain.find('.') == std::string::npos)
        plain += ".0";
    return QString::fromStdString(plain);
}

// The text names no zone, so the conversion to UTC has to come first: noon at two hours ahead of
// UTC is written as 10:00:00. Fractions of a second are dropped.
QString isoTimeLiteral(const QDateTime& date)
{
    return QStringLiteral("$time.iso(") + date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u')';
}

// Days and weeks have a fixed length, while months and years are measured on the calendar back
// from now. One month before 31 March 2025 is 28 February, so in UTC the span is 31 days, 2678400
// seconds.
std::optional<qint64> lookbackSeconds(qint64 count, DateUnit unit, const QDateTime& now)
{
    qint64 seconds = 0;
    switch (unit) {
    case DateUnit::days:
        // The product leaves 64 bits from roughly 1.07e14 days on, which the count limit in
        // criterionQuery lets through; the builtin then returns true.
        if (__builtin_mul_overflow(count, qint64(86400), &seconds))
            return std::nullopt;
        return seconds;
    case DateUnit::weeks:
        if (__builtin_mul_overflow(count, qint64(7 * 86400), &seconds))
            return std::nullopt;
        return seconds;
    case DateUnit::months:
    case DateUnit::years: {
        // The calendar holds a few thousand years well; beyond that there is no earlier date.
        if (count > 1000000 || count < -1000000)
            return std::nullopt;
        // The limit above also keeps the count within the int these calls take.
        const QDateTime earlier
            = unit == DateUnit::months ? now.addMonths(-int(count)) : now.addYears(-int(count));
        if (!earlier.isValid())
            return 0;
        return earlier.secsTo(now);
    }
    }
    return std::nullopt;
}

// Names the same conditions that criterionQuery sends to textPredicate. A new text condition needs
// a case in all three switches, as the default in textPredicate yields no predicate.
bool isTextCondition(Condition condition)
{
    switch (condition) {
    case Condition::contains:
    case Condition::doesNotContain:
    case Condition::startsWith:
    case Condition::endsWith:
    case Condition::isString:
    case Condition::isNotString:
        return true;
    default:
        return false;
    }
}

std::optional<QString> criterionQuery(const Criterion& criterion)
{
    const QString& a = criterion.property;
    if (a.isEmpty())
        return std::nullopt;
    switch (criterion.condition) {
    case Condition::contains:
    case Condition::doesNotContain:
    case Condition::startsWith:
    case Condition::endsWith:
    case Condition::isString:
    case Condition::isNotString:
        return textPredicate(criterion);
    case Condition::isToday:
        // The end is excluded, so midnight tomorrow does not count as today.
        return a + QStringLiteral(" >= $time.today && ") + a + QStringLiteral(" < $time.tomorrow");
    case Condition::isWithinLast: {
        const double* number = criterion.value ? criterion.value->asNumber() : nullptr;
        // A count beyond 64 bits, or none at all, is no span.
        if (!number || !std::isfinite(*number) || !(*number > 0) || *number >= 9.2e18)
            return std::nullopt;
        // Fractions are cut off: 2.7 weeks look back 2 weeks, 1209600 seconds. The checks above
        // keep the conversion within range, since 9.2e18 lies just below the 64-bit limit.
        const qint64 count = qint64(std::trunc(*number));
        const DateUnit* unit = criterion.value2 ? criterion.value2->asUnit() : nullptr;
        // Without a unit the count means days: 3 gives a span of 259200 seconds.
        const std::optional<qint64> seconds = lookbackSeconds(count, unit ? *unit : DateUnit::days);
        if (!seconds)
            return std::nullopt;
        return a + QStringLiteral(" > $time.now(-") + QString::number(*seconds) + u')';
    }
    case Condition::isBefore:
        return datePredicate(criterion, " < ");
    case Condition::isAfter:
        return datePredicate(criterion, " > ");
    case Condition::isOnDate:
    case Condition::isNotOnDate: {
        const QDateTime* date = criterion.value ? criterion.value->asDate() : nullptr;
        if (!date || !date->isValid())
            return std::nullopt;
        // The day is the local calendar day of the stored moment. Its end is the start of the next
        // day and not 24 hours later, so days of 23 or 25 hours at a clock change are covered
        // exactly.
        const QDate day = date->toLocalTime().date();
        const QDateTime start = day.startOfDay();
        const QDateTime end = day.addDays(1).startOfDay();
        if (!start.isValid() || !end.isValid())
            return std::nullopt;
        if (criterion.condition == Condition::isOnDate)
            return a + QStringLiteral(" >= ") + isoTimeLiteral(start) + QStringLiteral(" && ") + a
                + QStringLiteral(" < ") + isoTimeLiteral(end);
        // The parentheses hold the two alternatives together when criteriaQuery joins this
        // predicate to others with &&.
        return u'(' + a + QStringLiteral(" < ") + isoTimeLiteral(start) + QStringLiteral(" || ") + a
            + QStringLiteral(" >= ") + isoTimeLiteral(end) + u')';
    }
    case Condition::isBetweenDates: {
        const QDateTime* first = criterion.value ? criterion.value->asDate() : nullptr;
        const QDateTime* second = criterion.value2 ? criterion.value2->asDate() : nullptr;
        if (!first || !second || !first->isValid() || !second->isValid())
            return std::nullopt;
        // Both bounds are included, and they are moments, not whole days.
        return a + QStringLiteral(" >= ") + isoTimeLiteral(*first) + QStringLiteral(" && ") + a
            + QStringLiteral(" <= ") + isoTimeLiteral(*second);
    }
    case Condition::equals:
        return numberPredicate(criterion, " == ");
    case Condition::doesNotEqual:
        return numberPredicate(criterion, " != ");
    case Condition::isGreaterThan:
        return numberPredicate(criterion, " > ");
    case Condition::isLessThan:
        return numberPredicate(criterion, " < ");
    case Condition::isAtLeast:
        return numberPredicate(criterion, " >= ");
    case Condition::isAtMost:
        return numberPredicate(criterion, " <= ");
    case Condition::isBetween: {
        const double* first = criterion.value ? criterion.value->asNumber() : nullptr;
        const double* second = criterion.value2 ? criterion.value2->asNumber() : nullptr;
        if (!first || !second)
            return std::nullopt;
        return a + QStringLiteral(" >= ") + queryNumberText(*first) + QStringLiteral(" && ") + a
            + QStringLiteral(" <= ") + queryNumberText(*second);
    }
    }
    return std::nullopt;
}

// The result is empty when the list is empty or no criterion is complete, so no stray && appears.
QString criteriaQuery(const QList<Criterion>& criteria)
{
    QStringList predicates;
    for (const Criterion& criterion : criteria) {
        if (const std::optional<QString> predicate = criterionQuery(criterion))
            predicates << *predicate;
    }
    return predicates.join(QStringLiteral(" && "));
}

// Builds each predicate just to see whether there is one, which keeps the answer in step with what
// criteriaQuery leaves out. An empty list counts as complete.
bool allCriteriaComplete(const QList<Criterion>& criteria)
{
    return std::all_of(criteria.begin(), criteria.end(),
        [](const Criterion& criterion) { return criterionQuery(criterion).has_value(); });
}
