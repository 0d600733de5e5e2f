#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A metadata query in plain words for the info panel of a search: one line per condition joined by
// " && " ("Name contains “report”", "File size is between 100 and 200", "Modification date is
// within last 2 weeks", "Kind is Image"), lines joined by "\n". A condition it does not understand
// is shown as its own text. Pure; any thread. Texts longer than `maximumQueryLength` are shown
// as they are, cut.
QString describeRawQuery(const QString& rawQuery);

// The six attributes the criteria rows offer first, with their labels, in order.
const QList<std::pair<QString, QString>>& commonSearchAttributes();

// The pieces, each a pure function of its text.
namespace QueryDescription {
QString stripOuterParens(const QString& text);
QStringList splitTopLevelAnd(const QString& text);
QString attributeLabel(const QString& attribute);
std::optional<QString> unquoteValue(const QString& text);
std::optional<QDateTime> queryDate(const QString& term);
QString durationText(qint64 seconds);
std::optional<QString> describeRangePair(const QString& first, const QString& second);
std::optional<QString> describeTerm(const QString& term);
} // namespace QueryDescription
