/*
 * Clamps a moment to the range that fits, shifts it up two bits and puts the kind below it;
 * reading shifts back with the sign kept, so moments before 1970 survive.
 */
#include "model/files/ItemDate.h"

#include <algorithm>
#include <limits>

namespace {

// Beyond ±2^61 ms (73 million years) a date keeps the farthest moment the word holds.
constexpr qint64 farthest = std::numeric_limits<qint64>::max() >> 2;

} // namespace

ItemDate::ItemDate(const QDateTime& date)
{
    // An invalid date still counts as a date: has_value() stays true, while value() gives an
    // invalid QDateTime.
    if (!date.isValid()) {
        m_bits = quint64(Kind::Invalid);
        return;
    }
    const qint64 ms = std::clamp(date.toMSecsSinceEpoch(), -farthest, farthest);
    const Kind kind = date.timeSpec() == Qt::LocalTime ? Kind::Local : Kind::Utc;
    m_bits = (quint64(ms) << 2) | quint64(kind);
}

ItemDate ItemDate::utc(qint64 msecsSinceEpoch)
{
    ItemDate date;
    // 1000 ms becomes 1000 * 4 + 2 = 4002, and 4002 >> 2 gives 1000 back.
    date.m_bits = (quint64(std::clamp(msecsSinceEpoch, -farthest, farthest)) << 2) | quint64(Kind::Utc);
    return date;
}

ItemDate::ItemDate(const std::optional<QDateTime>& date)
    : ItemDate(date ? ItemDate(*date) : ItemDate())
{ }

QDateTime ItemDate::value() const
{
    switch (kind()) {
    case Kind::None:
    case Kind::Invalid:
        return {};
    case Kind::Utc:
        return QDateTime::fromMSecsSinceEpoch(qint64(m_bits) >> 2, Qt::UTC);
    case Kind::Local:
        return QDateTime::fromMSecsSinceEpoch(qint64(m_bits) >> 2, Qt::LocalTime);
    }
    return {};
}

ItemDate::operator std::optional<QDateTime>() const
{
    if (!has_value())
        return std::nullopt;
    return value();
}
