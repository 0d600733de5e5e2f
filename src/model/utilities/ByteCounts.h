#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Byte counts for columns, the status bar, the info panel and tooltips, in the file style (decimal
// units, a number even for zero). `incomplete` marks a size some of whose contents were unreadable:
// it gets "≥ " in front, and in a tooltip a second line saying so. Any thread.
QString formatByteCount(qint64 count, bool incomplete, bool tooltip);

// Orders two optional dates for a sort: true when `x` goes first, false when `y` does, none when they
// are equal for this comparison (the caller then uses its next key). A missing date counts as the
// start of 1970; `dateOnly` compares local calendar days. Any thread.
std::optional<bool> compareDates(
    const std::optional<QDateTime>& x, const std::optional<QDateTime>& y, bool ascending, bool dateOnly);

// Removes the last character of a non-empty text (a whole surrogate pair).
void stringTrimLast(QString& text);
