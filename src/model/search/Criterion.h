#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// The unit of an "is within last" span.
enum class DateUnit { days, weeks, months, years };

// "days", "weeks", "months", "years".
QString rawValue(DateUnit unit);
// The unit whose raw value is exactly `text`; none for anything else ("Days", "day").
std::optional<DateUnit> dateUnitFromRawValue(const QString& text);
QString title(DateUnit unit);
const QList<DateUnit>& allDateUnits();

// The comparison of a search criterion.
enum class Condition {
    contains,
    doesNotContain,
    startsWith,
    endsWith,
    isString,
    isNotString,
    isToday,
    isWithinLast,
    isBefore,
    isAfter,
    isOnDate,
    isNotOnDate,
    isBetweenDates,
    equals,
    doesNotEqual,
    isGreaterThan,
    isLessThan,
    isAtLeast,
    isAtMost,
    isBetween,
};

QString title(Condition condition);

// One value of a criterion: a text, a moment, a number or a unit.
struct CriterionValue
{
    std::variant<QString, QDateTime, double, DateUnit> payload;

    static CriterionValue string(QString text) { return {std::move(text)}; }
    static CriterionValue date(QDateTime moment) { return {std::move(moment)}; }
    static CriterionValue number(double value) { return {value}; }
    static CriterionValue unit(DateUnit unit) { return {unit}; }

    const QString* asString() const { return std::get_if<QString>(&payload); }
    const QDateTime* asDate() const { return std::get_if<QDateTime>(&payload); }
    const double* asNumber() const { return std::get_if<double>(&payload); }
    const DateUnit* asUnit() const { return std::get_if<DateUnit>(&payload); }

    // Same case and equal payloads: canonically equivalent texts, the same instant, equal numbers
    // (NaN equals nothing), the same unit.
    bool operator==(const CriterionValue& other) const;
};

// One row of a metadata search: an attribute, a comparison and up to two values.
struct Criterion
{
    QUuid id = QUuid::createUuid();
    QString property;
    Condition condition = Condition::contains;
    std::optional<CriterionValue> value;
    std::optional<CriterionValue> value2;

    // The row a panel starts with: the file name containing `text`.
    static Criterion makeDefault(const QString& text = {});

    bool operator==(const Criterion& other) const = default;
};

size_t qHash(DateUnit unit, size_t seed = 0);
size_t qHash(Condition condition, size_t seed = 0);
size_t qHash(const CriterionValue& value, size_t seed = 0);
size_t qHash(const Criterion& criterion, size_t seed = 0);
