/*
 * Formats angles, playing times and integers for display, maps dates to local day numbers, and
 * adjusts text for spacing and line breaking. The functions are independent and stateless. Numeric
 * ones reduce the value to whole seconds first and split that, so that minutes and seconds stay
 * below 60.
 */
#include "model/utilities/Formatters.h"

#include <QChar>
#include <QLocale>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <cmath>
#include <cstdlib>

QString formatCoordinateDMS(double degrees)
{
    // Single precision, as the values come from image metadata. A damaged value is no angle.
    const float arc = static_cast<float>(degrees) * 3600.0f;
    // Checked before the cast, since converting a float outside the range of qint64, or one that
    // is not a number, is undefined.
    if (!std::isfinite(arc) || std::abs(arc) >= 9.2e18f)
        return QString();
    // The fraction is dropped: 10.03125 degrees gives 36112.5, then 36112, which splits into 10
    // degrees, 1 minute and 52 seconds.
    const qint64 s = static_cast<qint64>(arc);
    const qint64 whole = s / 3600;
    const qint64 rest = std::llabs(s - whole * 3600);
    const qint64 minutes = rest / 60;
    const qint64 seconds = rest - minutes * 60;
    const QChar thin(0x2009);
    return QString::number(whole) + QChar(0x00B0) + thin + QString::number(minutes) + QLatin1Char('\'') + thin
        + QString::number(seconds) + QLatin1Char('"') + thin;
}

QString formatPlayingTime(std::chrono::milliseconds time)
{
    const qint64 ms = std::abs(time.count());
    qint64 seconds = ms / 1000;
    const qint64 rest = ms % 1000;
    // Exact halves go to the even second: 2500 ms gives 2 and 3500 ms gives 4.
    if (rest > 500 || (rest == 500 && seconds % 2 == 1))
        ++seconds;
    // Decided after rounding, so -400 ms reads "0:00" without a minus.
    const QString sign = time.count() < 0 && seconds > 0 ? QStringLiteral("-") : QString();
    const QString minutesAndSeconds
        = QStringLiteral("%1:%2").arg(seconds / 60 % 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Uses the rounded seconds, so 3,599,600 ms becomes 3600 and reads "1:00:00".
    if (seconds < 3600)
        return sign + minutesAndSeconds;
    return sign
        + QStringLiteral("%1:%2:%3")
              .arg(seconds / 3600)
              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString formatInteger(qint64 value)
{
    return QLocale().toString(value);
}

qint64 localDayNumber(const QDateTime& date, const QTimeZone& zone)
{
    const qint64 seconds = date.toSecsSinceEpoch() + zone.offsetFromUtc(date);
    // Floor, not integer division, keeps days before 1970 apart: -1 second is day -1, while
    // division would give day 0.
    return static_cast<qint64>(std::floor(static_cast<double>(seconds) / 86400.0));
}

QString spaceBeforeCapitals(const QString& text, char32_t scalar)
{
    QString result = text;
    if (QChar::category(scalar) == QChar::Letter_Uppercase)
        result += QLatin1Char(' ');
    result += QString::fromUcs4(&scalar, 1);
    return result;
}

QString breakableAnywhere(const QString& text, qsizetype run)
{
    QString result;
    result.reserve(text.size() * 2);
    QStringList word;
    const auto flush = [&] {
        // Zero-width spaces go between the characters of a word longer than `run`: with 3, "abcd"
        // gets three and "abc" none.
        result += word.join(word.size() > run ? QString(QChar(0x200B)) : QString());
        word.clear();
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Steps by grapheme, so a break never splits a letter from its combining marks.
    while (finder.toNextBoundary() != -1) {
        const QString character = text.mid(start, finder.position() - start);
        start = finder.position();
        if (character.front().isSpace()) {
            flush();
            result += character;
        } else {
            word.append(character);
        }
    }
    // The last word has no space after it to trigger the flush.
    flush();
    return result;
}
