#pragma once

#include "model/utilities/RawValueEnum.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

// The JSON forms of stored settings records: records are objects under their member names, texts
// strings, URLs their absolute text, dates seconds since 2001-01-01 00:00:00 UTC, enumerations their
// raw value, and an absent optional member is left out. Decoding is all or nothing: a value that
// does not fit throws JsonDecodingError; a value JSON cannot hold (a non-finite number) throws
// JsonEncodingError.
class JsonDecodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class JsonEncodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Specialised for each storable type: static QJsonValue encode(const T&); static T decode(const QJsonValue&).
template <typename T> struct JsonCoder;

template <typename T> QJsonValue jsonEncode(const T& value)
{
    return JsonCoder<T>::encode(value);
}

template <typename T> T jsonDecode(const QJsonValue& value)
{
    return JsonCoder<T>::decode(value);
}

namespace JsonCoding {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of stored dates.
inline constexpr double referenceDateOffset = 978307200.0;

[[noreturn]] void typeMismatch(const char* expected, const QJsonValue& found);
QJsonObject requireObject(const QJsonValue& value);
QJsonArray requireArray(const QJsonValue& value);
// The member under `key`; a missing key (or null) is an error.
QJsonValue require(const QJsonObject& object, const char* key);
// Decodes a required member, naming the key in the error.
template <typename T> T member(const QJsonObject& object, const char* key)
{
    try {
        return jsonDecode<T>(require(object, key));
    } catch (const JsonDecodingError& error) {
        throw JsonDecodingError(QStringLiteral("\"%1\": %2")
                                    .arg(QLatin1String(key), QString::fromUtf8(error.what()))
                                    .toStdString());
    }
}
// Decodes an optional member: missing or null gives nothing.
template <typename T> std::optional<T> optionalMember(const QJsonObject& object, const char* key)
{
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    try {
        return jsonDecode<T>(*it);
    } catch (const JsonDecodingError& error) {
        throw JsonDecodingError(QStringLiteral("\"%1\": %2")
                                    .arg(QLatin1String(key), QString::fromUtf8(error.what()))
                                    .toStdString());
    }
}
template <typename T> void putOptional(QJsonObject& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object.insert(QLatin1String(key), jsonEncode(*value));
}

// The whole value as compact UTF-8 JSON text; a scalar value at the top level is written as JSON allows.
QByteArray toText(const QJsonValue& value);
// Parses JSON text of any kind (also a bare string or null at the top level).
QJsonValue fromText(const QByteArray& text);

} // namespace JsonCoding

template <> struct JsonCoder<bool>
{
    static QJsonValue encode(bool value) { return value; }
    static bool decode(const QJsonValue& value)
    {
        if (!value.isBool())
            JsonCoding::typeMismatch("a boolean", value);
        return value.toBool();
    }
};

template <> struct JsonCoder<qint64>
{
    static QJsonValue encode(qint64 value) { return value; }
    static qint64 decode(const QJsonValue& value);
};

template <> struct JsonCoder<double>
{
    static QJsonValue encode(double value);
    static double decode(const QJsonValue& value);
};

template <> struct JsonCoder<QString>
{
    static QJsonValue encode(const QString& value) { return value; }
    static QString decode(const QJsonValue& value)
    {
        if (!value.isString())
            JsonCoding::typeMismatch("a string", value);
        return value.toString();
    }
};

template <> struct JsonCoder<QUrl>
{
    static QJsonValue encode(const QUrl& value);
    static QUrl decode(const QJsonValue& value);
};

template <> struct JsonCoder<QDateTime>
{
    static QJsonValue encode(const QDateTime& value);
    static QDateTime decode(const QJsonValue& value);
};

template <RawValueEnum E> struct JsonCoder<E>
{
    static QJsonValue encode(E value) { return rawValue(value); }
    static E decode(const QJsonValue& value)
    {
        if (!value.isString())
            JsonCoding::typeMismatch("a string", value);
        const auto result = fromRawValue<E>(value.toString());
        if (!result)
            throw JsonDecodingError(QStringLiteral("cannot initialize from invalid raw value \"%1\"")
                                        .arg(value.toString())
                                        .toStdString());
        return *result;
    }
};

template <typename T> struct JsonCoder<QList<T>>
{
    static QJsonValue encode(const QList<T>& list)
    {
        QJsonArray array;
        for (const auto& element : list)
            array.append(jsonEncode(element));
        return array;
    }
    static QList<T> decode(const QJsonValue& value)
    {
        const QJsonArray array = JsonCoding::requireArray(value);
        QList<T> list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            try {
                list.append(jsonDecode<T>(array.at(i)));
            } catch (const JsonDecodingError& error) {
                throw JsonDecodingError(
                    QStringLiteral("[%1]: %2").arg(i).arg(QString::fromUtf8(error.what())).toStdString());
            }
        }
        return list;
    }
};

// An optional value at the top level: JSON null when absent.
template <typename T> struct JsonCoder<std::optional<T>>
{
    static QJsonValue encode(const std::optional<T>& value)
    {
        return value ? jsonEncode(*value) : QJsonValue(QJsonValue::Null);
    }
    static std::optional<T> decode(const QJsonValue& value)
    {
        if (value.isNull() || value.isUndefined())
            return std::nullopt;
        return jsonDecode<T>(value);
    }
};

// A map with text keys is a JSON object.
template <typename T> struct JsonCoder<QMap<QString, T>>
{
    static QJsonValue encode(const QMap<QString, T>& map)
    {
        QJsonObject object;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), jsonEncode(it.value()));
        return object;
    }
    static QMap<QString, T> decode(const QJsonValue& value)
    {
        const QJsonObject object = JsonCoding::requireObject(value);
        QMap<QString, T> map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            try {
                map.insert(it.key(), jsonDecode<T>(it.value()));
            } catch (const JsonDecodingError& error) {
                throw JsonDecodingError(QStringLiteral("\"%1\": %2")
                                            .arg(it.key(), QString::fromUtf8(error.what()))
                                            .toStdString());
            }
        }
        return map;
    }
};

// A map with URL keys is an array alternating each key's absolute text and its value.
template <typename T> struct JsonCoder<QHash<QUrl, T>>
{
    static QJsonValue encode(const QHash<QUrl, T>& map)
    {
        QJsonArray array;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            array.append(jsonEncode(it.key()));
            array.append(jsonEncode(it.value()));
        }
        return array;
    }
    static QHash<QUrl, T> decode(const QJsonValue& value)
    {
        const QJsonArray array = JsonCoding::requireArray(value);
        if (array.size() % 2 != 0)
            throw JsonDecodingError("expected an even number of elements for a keyed container");
        QHash<QUrl, T> map;
        map.reserve(array.size() / 2);
        for (qsizetype i = 0; i < array.size(); i += 2) {
            try {
                const QUrl key = jsonDecode<QUrl>(array.at(i));
                map.insert(key, jsonDecode<T>(array.at(i + 1)));
            } catch (const JsonDecodingError& error) {
                throw JsonDecodingError(
                    QStringLiteral("[%1]: %2").arg(i).arg(QString::fromUtf8(error.what())).toStdString());
            }
        }
        return map;
    }
};
