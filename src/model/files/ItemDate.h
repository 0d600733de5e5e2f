#pragma once

#include <QDateTime>

#include <optional>

// An optional date of a file item in one word instead of std::optional<QDateTime>'s two: the
// milliseconds since 1970 with, in the two low bits, whether there is a date and whether it is a
// UTC or a local time. Reads and writes as the optional it stands for; a date in another time spec
// is kept as the same moment in UTC.
class ItemDate
{
public:
    ItemDate() = default;
    ItemDate(std::nullopt_t) { } // NOLINT(google-explicit-constructor): as std::optional
    ItemDate(const QDateTime& date); // NOLINT(google-explicit-constructor)
    ItemDate(const std::optional<QDateTime>& date); // NOLINT(google-explicit-constructor)
    // A moment in UTC, made without a QDateTime: a folder's records take four each.
    static ItemDate utc(qint64 msecsSinceEpoch);

    bool has_value() const { return kind() != Kind::None; }
    explicit operator bool() const { return has_value(); }
    QDateTime value() const;
    QDateTime operator*() const { return value(); }
    QDateTime value_or(const QDateTime& fallback) const { return has_value() ? value() : fallback; }
    void reset() { m_bits = 0; }
    // The moment of a valid date without making a QDateTime: a local one would read the time zone
    // twice on the way there and back.
    std::optional<qint64> msecsSinceEpoch() const
    {
        if (kind() == Kind::None || kind() == Kind::Invalid)
            return std::nullopt;
        return qint64(m_bits) >> 2;
    }
    operator std::optional<QDateTime>() const; // NOLINT(google-explicit-constructor)

    // `date->toMSecsSinceEpoch()` as on the optional: the arrow holds the date it made.
    struct Arrow
    {
        QDateTime date;
        const QDateTime* operator->() const { return &date; }
    };
    Arrow operator->() const { return {value()}; }

    friend bool operator==(const ItemDate& a, const ItemDate& b)
    {
        return std::optional<QDateTime>(a) == std::optional<QDateTime>(b);
    }

private:
    enum class Kind : quint64 { None = 0, Invalid = 1, Utc = 2, Local = 3 };
    Kind kind() const { return Kind(m_bits & 3); }

    quint64 m_bits = 0;
};
