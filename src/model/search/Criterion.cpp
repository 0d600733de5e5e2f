/*
 * Gives units and conditions their shown names, units also their stored names, and defines when
 * criterion values are equal and how they hash. rawValue() and dateUnitFromRawValue() are inverses
 * over the list from allDateUnits(), so a stored unit reads back whatever the interface language.
 * Equality and hashing must change together: both normalise texts and treat the same instant or
 * number alike, as a hash container needs equal keys to have equal hashes.
 */
#include "model/search/Criterion.h"

#include <QCoreApplication>

QString rawValue(DateUnit unit)
{
    switch (unit) {
    case DateUnit::days:
        return QStringLiteral("days");
    case DateUnit::weeks:
        return QStringLiteral("weeks");
    case DateUnit::months:
        return QStringLiteral("months");
    case DateUnit::years:
        return QStringLiteral("years");
    }
    // A number cast to DateUnit from outside the enumeration ends here and gives a null text.
    return {};
}

std::optional<DateUnit> dateUnitFromRawValue(const QString& text)
{
    // Searching through rawValue() keeps one table for both directions. A new unit must also join
    // allDateUnits(), or its raw value is written but not read back.
    for (const DateUnit unit : allDateUnits()) {
        if (rawValue(unit) == text)
            return unit;
    }
    return std::nullopt;
}

QString title(DateUnit unit)
{
    switch (unit) {
    case DateUnit::days:
        return QCoreApplication::translate("Criterion", "days");
    case DateUnit::weeks:
        return QCoreApplication::translate("Criterion", "weeks");
    case DateUnit::months:
        return QCoreApplication::translate("Criterion", "months");
    case DateUnit::years:
        return QCoreApplication::translate("Criterion", "years");
    }
    return {};
}

const QList<DateUnit>& allDateUnits()
{
    static const QList<DateUnit> units {DateUnit::days, DateUnit::weeks, DateUnit::months, DateUnit::years};
    return units;
}

QString title(Condition condition)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("Criterion", text); };
    switch (condition) {
    case Condition::contains:
        return tr("contains");
    case Condition::doesNotContain:
        return tr("does not contain");
    case Condition::startsWith:
        return tr("starts with");
    case Condition::endsWith:
        return tr("ends with");
    // Some conditions share a title, so a title alone does not tell which condition was chosen.
    case Condition::isString:
    case Condition::isOnDate:
        return tr("is");
    case Condition::isNotString:
    case Condition::isNotOnDate:
        return tr("is not");
    case Condition::isToday:
        return tr("is today");
    case Condition::isWithinLast:
        return tr("is within last");
    case Condition::isBefore:
        return tr("is before");
    case Condition::isAfter:
        return tr("is after");
    case Condition::isBetweenDates:
    case Condition::isBetween:
        return tr("is between");
    case Condition::equals:
        return tr("equals");
    case Condition::doesNotEqual:
        return tr("does not equal");
    case Condition::isGreaterThan:
        return tr("is greater than");
    case Condition::isLessThan:
        return tr("is less than");
    case Condition::isAtLeast:
        return tr("is at least");
    case Condition::isAtMost:
        return tr("is at most");
    }
    return {};
}

bool CriterionValue::operator==(const CriterionValue& other) const
{
    // Must come first: once the alternatives agree, the pointers taken from `other` below cannot
    // be null.
    if (payload.index() != other.payload.index())
        return false;
    // An "é" stored as one character equals an "e" followed by a combining accent.
    if (const QString* text = asString())
        return text->normalized(QString::NormalizationForm_C)
            == other.asString()->normalized(QString::NormalizationForm_C);
    // Instants are compared, not clock readings: 12:00 UTC equals 13:00 at +01:00.
    if (const QDateTime* moment = asDate())
        return *moment == *other.asDate();
    if (const double* number = asNumber())
        return *number == *other.asNumber();
    return *asUnit() == *other.asUnit();
}

// The row gets a fresh id, so two default rows for the same text are not equal.
Criterion Criterion::makeDefault(const QString& text)
{
    Criterion criterion;
    criterion.property = QStringLiteral("kMDItemFSName");
    criterion.condition = Condition::contains;
    criterion.value = CriterionValue::string(text);
    return criterion;
}

size_t qHash(DateUnit unit, size_t seed)
{
    return ::qHash(rawValue(unit), seed);
}

size_t qHash(Condition condition, size_t seed)
{
    return ::qHash(int(condition), seed);
}

size_t qHash(const CriterionValue& value, size_t seed)
{
    // The kind goes into the seed, as values of different kinds are unequal whatever they hold.
    seed = qHashMulti(seed, int(value.payload.index()));
    if (const QString* text = value.asString())
        return ::qHash(text->normalized(QString::NormalizationForm_C), seed);
    // Invalid dates have no moment to hash, so they share -1.
    if (const QDateTime* moment = value.asDate())
        return ::qHash(moment->isValid() ? moment->toMSecsSinceEpoch() : qint64(-1), seed);
    if (const double* number = value.asNumber())
        // Negative zero equals zero and hashes like it.
        return ::qHash(*number == 0.0 ? 0.0 : *number, seed);
    return qHash(*value.asUnit(), seed);
}

size_t qHash(const Criterion& criterion, size_t seed)
{
    // The id counts here because the defaulted comparison counts it too.
    seed = qHashMulti(seed, criterion.id, criterion.property, int(criterion.condition));
    // A missing value mixes in 0 and a present one 1 before its own hash, so a row with just its
    // first value differs in what is hashed from one with just its second.
    for (const std::optional<CriterionValue>* value : {&criterion.value, &criterion.value2}) {
        if (!*value) {
            seed = ::qHash(0, seed);
            continue;
        }
        seed = qHash(**value, ::qHash(1, seed));
    }
    return seed;
}
