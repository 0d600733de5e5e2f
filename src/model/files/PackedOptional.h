#pragma once

#include <QtGlobal>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

// The value that stands for "none" in a PackedOptional<T>: one no record ever holds.
template <class T> struct PackedNone;
template <> struct PackedNone<qint64>
{
    static qint64 value() { return std::numeric_limits<qint64>::min(); }
    static bool is(qint64 v) { return v == value(); }
};
template <> struct PackedNone<int>
{
    static int value() { return std::numeric_limits<int>::min(); }
    static bool is(int v) { return v == value(); }
};
template <> struct PackedNone<quint64>
{
    static quint64 value() { return std::numeric_limits<quint64>::max(); }
    static bool is(quint64 v) { return v == value(); }
};
template <> struct PackedNone<std::chrono::milliseconds>
{
    static std::chrono::milliseconds value()
    {
        return std::chrono::milliseconds(std::numeric_limits<std::chrono::milliseconds::rep>::min());
    }
    static bool is(std::chrono::milliseconds v) { return v == value(); }
};
template <> struct PackedNone<double>
{
    static double value() { return std::numeric_limits<double>::quiet_NaN(); }
    static bool is(double v) { return std::isnan(v); }
};
template <> struct PackedNone<std::uint8_t>
{
    static std::uint8_t value() { return std::numeric_limits<std::uint8_t>::max(); }
    static bool is(std::uint8_t v) { return v == value(); }
};
template <> struct PackedNone<float>
{
    static float value() { return std::numeric_limits<float>::quiet_NaN(); }
    static bool is(float v) { return std::isnan(v); }
};

// An optional value in the space of the value alone: a large folder's records hold several, and
// std::optional doubles each for its flag and padding. Reads and writes as std::optional<T>.
template <class T> class PackedOptional
{
public:
    PackedOptional() = default;
    PackedOptional(std::nullopt_t) { } // NOLINT(google-explicit-constructor): as std::optional
    PackedOptional(T value) // NOLINT(google-explicit-constructor)
        : m_value(value)
    { }
    PackedOptional(const std::optional<T>& value) // NOLINT(google-explicit-constructor)
        : m_value(value ? *value : PackedNone<T>::value())
    { }

    bool has_value() const { return !PackedNone<T>::is(m_value); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return m_value; }
    T& operator*() { return m_value; }
    const T* operator->() const { return &m_value; }
    T value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    T value_or(T fallback) const { return has_value() ? m_value : fallback; }
    void reset() { m_value = PackedNone<T>::value(); }
    operator std::optional<T>() const // NOLINT(google-explicit-constructor)
    {
        return has_value() ? std::optional<T>(m_value) : std::nullopt;
    }

    friend bool operator==(const PackedOptional& a, const PackedOptional& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }

private:
    T m_value = PackedNone<T>::value();
};

// A length or count in half the space of a qint64: reads and writes as std::optional<qint64>, as the
// other packed values do. For values that never pass 32 bits (no picture format gives a side past
// them, no folder holds that many entries), so one out of that range is kept as none rather than as
// another number.
class PackedInt32
{
public:
    PackedInt32() = default;
    PackedInt32(std::nullopt_t) { } // NOLINT(google-explicit-constructor): as std::optional
    PackedInt32(qint64 value) // NOLINT(google-explicit-constructor)
        : m_value(value > std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()
                ? qint32(value)
                : none)
    { }
    PackedInt32(const std::optional<qint64>& value) // NOLINT(google-explicit-constructor)
        : PackedInt32(value ? PackedInt32(*value) : PackedInt32())
    { }

    bool has_value() const { return m_value != none; }
    explicit operator bool() const { return has_value(); }
    qint64 operator*() const { return m_value; }
    qint64 value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    qint64 value_or(qint64 fallback) const { return has_value() ? m_value : fallback; }
    void reset() { m_value = none; }
    operator std::optional<qint64>() const // NOLINT(google-explicit-constructor)
    {
        return has_value() ? std::optional<qint64>(m_value) : std::nullopt;
    }

    friend bool operator==(const PackedInt32& a, const PackedInt32& b) = default;

private:
    static constexpr qint32 none = std::numeric_limits<qint32>::min();
    qint32 m_value = none;
};
