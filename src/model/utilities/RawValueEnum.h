#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

// Enumerations whose cases carry a text raw value that is a stored format (user defaults, JSON
// records, the cloud mirror). A type opts in by specialising RawValueTable with its raw values in
// declaration order; the case's underlying value is its index in that table.
template <typename E>
struct RawValueTable;

template <typename E>
concept RawValueEnum = requires { RawValueTable<E>::names.size(); };

template <RawValueEnum E>
QString rawValue(E value)
{
    const auto& names = RawValueTable<E>::names;
    const auto index = static_cast<std::size_t>(value);
    if (index >= names.size())
        return {};
    return QString::fromLatin1(names[index].data(), qsizetype(names[index].size()));
}

// The case whose raw value equals `text` exactly (case-sensitive); nothing for any other text.
template <RawValueEnum E>
std::optional<E> fromRawValue(QStringView text)
{
    const auto& names = RawValueTable<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == QLatin1String(names[i].data(), qsizetype(names[i].size())))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <RawValueEnum E>
QList<E> allCases()
{
    QList<E> cases;
    cases.reserve(qsizetype(RawValueTable<E>::names.size()));
    for (std::size_t i = 0; i < RawValueTable<E>::names.size(); ++i)
        cases.append(static_cast<E>(i));
    return cases;
}


// How a stored enumeration turns into its raw value and back. Enumerations with a RawValueTable get
// this for free; one defined elsewhere specialises it with its own functions.
template <typename E>
struct RawValueFunctions
{
    static QString rawValue(E value) { return ::rawValue(value); }
    static std::optional<E> fromRawValue(QStringView text) { return ::fromRawValue<E>(text); }
};
