#pragma once

#include "model/search/Criterion.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Metadata query texts built from search criteria: one predicate a criterion, texts quoted and
// escaped, dates as "$time.iso(...)" in UTC, so that the query language's parser reads back exactly
// what the row says. Pure; any thread.

// Whether a condition compares texts (the row shows a text field for it, the query a text predicate).
bool isTextCondition(Condition condition);
// The predicate of one criterion; none when the criterion is incomplete (a value missing or of
// another kind, an empty text, a span that does not fit in the clock's range).
std::optional<QString> criterionQuery(const Criterion& criterion);
// The predicates of the complete criteria joined with " && "; empty when none is complete.
QString criteriaQuery(const QList<Criterion>& criteria);
// Whether every criterion gives a predicate (true for none).
bool allCriteriaComplete(const QList<Criterion>& criteria);

// "$time.iso(2024-03-04T23:00:00)": the moment in UTC, without zone or fractions.
QString isoTimeLiteral(const QDateTime& date);
// The seconds of the last `count` units up to `now`, months and years by the calendar; none when
// the count overflows.
std::optional<qint64> lookbackSeconds(
    qint64 count, DateUnit unit, const QDateTime& now = QDateTime::currentDateTime());
// A number as the query texts write it: shortest form that reads back the same, "5.0" for whole
// numbers, exponents from 1e+16 and below 1e-04.
QString queryNumberText(double number);
