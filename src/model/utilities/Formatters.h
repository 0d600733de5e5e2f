#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <chrono>

// Small text formatters shared by the views. Any thread.

// Degrees, minutes and seconds of an angle: "48° 51' 23" " with thin spaces, ending in one. Only the
// whole degrees carry a sign.
QString formatCoordinateDMS(double degrees);

// A playing time in whole seconds (rounded half to even), as players show it: "3:05", "1:02:05".
QString formatPlayingTime(std::chrono::milliseconds time);

// An integer in the current locale's decimal style, with grouping separators.
QString formatInteger(qint64 value);

// Whole days since 1970 in `zone` (the system's zone by default): two moments of one local calendar
// day give the same number.
qint64 localDayNumber(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());

// `text` extended by `scalar`, with a space before an upper-case letter ("ExposureTime" folds into
// " Exposure Time").
QString spaceBeforeCapitals(const QString& text, char32_t scalar);

// `text` with a zero-width space between the user-visible characters of each run without a space
// longer than `run`, so that word wrap can break a long file name anywhere instead of clipping it.
QString breakableAnywhere(const QString& text, qsizetype run = 16);
