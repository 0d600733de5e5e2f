#pragma once

#include "model/prefs/ObservableObject.h"
#include "model/utilities/JsonCoding.h"
#include "model/utilities/RawValueEnum.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <cmath>
#include <type_traits>

// Settings held by small wrapper objects over one user-defaults key each: the key is read once, when
// the wrapper is made, the value is kept in memory, and every write stores the key again. Main thread.
//
// A write that cannot be stored (a non-finite number, a record that does not encode, a store that
// refuses the value) changes nothing, neither in memory nor in the store, writes a diagnostic line
// and answers false.

// The link by which a window's state has its plain and enumeration wrappers announce their changes.
class PublishedWrapper
{
public:
    virtual ~PublishedWrapper() = default;

    ObservableObject* objectWillChange() const { return m_objectWillChange.data(); }
    void setObjectWillChange(ObservableObject* publisher) { m_objectWillChange = publisher; }

protected:
    // Held weakly: a wrapper never keeps its holder alive.
    QPointer<ObservableObject> m_objectWillChange;
};

namespace UserDefaultsBackedDetail {

// A stored value as a boolean or number of the wrapper's kind; nothing for another kind.
std::optional<bool> storedBool(const QVariant& value);
std::optional<double> storedReal(const QVariant& value);
std::optional<qint64> storedInteger(const QVariant& value);
std::optional<QString> storedText(const QVariant& value);
// The JSON text a record is kept in: a data value or a text.
std::optional<QByteArray> storedJsonText(const QVariant& value);
// Stores a record's JSON text as data; a refusal writes the diagnostic line and answers false.
bool storeJsonText(UserDefaults& storage, const QString& key, const QByteArray& text);
void reportEncodingError(const JsonEncodingError& error);
void reportDecodingError(const QString& what);

} // namespace UserDefaultsBackedDetail

// A boolean or floating-point setting stored directly.
template <typename T> class UserDefaultsBacked : public PublishedWrapper
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, double>);

public:
    UserDefaultsBacked(const QString& key, T defaultValue, UserDefaults& storage = UserDefaults::standard())
        : m_key(key)
        , m_storage(&storage)
        , m_proxy(defaultValue)
    {
        const QVariant stored = storage.object(key);
        if constexpr (std::is_same_v<T, bool>) {
            if (const auto value = UserDefaultsBackedDetail::storedBool(stored))
                m_proxy = *value;
        } else {
            if (const auto value = UserDefaultsBackedDetail::storedReal(stored))
                m_proxy = *value;
        }
    }

    const QString& key() const { return m_key; }
    T value() const { return m_proxy; }

    bool setValue(T value)
    {
        if constexpr (std::is_same_v<T, double>) {
            if (!std::isfinite(value)) {
                writeDiagnostic(
                    QStringLiteral("UserDefaultsBacked write: a non-finite number cannot be stored "
                                   "under \"%1\"")
                        .arg(m_key));
                return false;
            }
        }
        if (!m_storage->set(m_key, QVariant::fromValue(value))) {
            writeDiagnostic(QStringLiteral("UserDefaultsBacked write: the store refused \"%1\"").arg(m_key));
            return false;
        }
        m_proxy = value;
        if (m_objectWillChange)
            m_objectWillChange->sendChange();
        return true;
    }

private:
    QString m_key;
    UserDefaults* m_storage;
    T m_proxy;
};

// An enumeration stored as the text of its raw value. A stored text that names no case reads as the
// default. The holder hears of a write on the next turn of the main queue.
template <typename E> class UserDefaultsBackedEnum : public PublishedWrapper
{
public:
    UserDefaultsBackedEnum(
        const QString& key, E defaultValue, UserDefaults& storage = UserDefaults::standard())
        : m_key(key)
        , m_storage(&storage)
        , m_proxy(defaultValue)
    {
        if (const auto text = UserDefaultsBackedDetail::storedText(storage.object(key))) {
            if (const auto value = RawValueFunctions<E>::fromRawValue(*text))
                m_proxy = *value;
        }
    }

    const QString& key() const { return m_key; }
    E value() const { return m_proxy; }

    bool setValue(E value)
    {
        if (!m_storage->set(m_key, RawValueFunctions<E>::rawValue(value))) {
            writeDiagnostic(
                QStringLiteral("UserDefaultsBackedEnum write: the store refused \"%1\"").arg(m_key));
            return false;
        }
        m_proxy = value;
        DispatchQueue::main().async([publisher = m_objectWillChange] {
            if (publisher)
                publisher->sendChange();
        });
        return true;
    }

private:
    QString m_key;
    UserDefaults* m_storage;
    E m_proxy;
};

// A list, map or optional value of records, stored as the UTF-8 JSON text of the whole value and
// written whole on every change. Stored data that does not decode leaves the default (and the stored
// data untouched until the next write).
template <typename T> class UserDefaultsBackedEncodable
{
public:
    UserDefaultsBackedEncodable(
        const QString& key, T defaultValue, UserDefaults& storage = UserDefaults::standard())
        : m_key(key)
        , m_storage(&storage)
        , m_proxy(std::move(defaultValue))
    {
        const QVariant stored = storage.object(key);
        if (!stored.isValid())
            return;
        const std::optional<QByteArray> text = UserDefaultsBackedDetail::storedJsonText(stored);
        if (!text) {
            UserDefaultsBackedDetail::reportDecodingError(
                QStringLiteral("the value of \"%1\" is not JSON data").arg(key));
            return;
        }
        try {
            m_proxy = jsonDecode<T>(JsonCoding::fromText(*text));
        } catch (const JsonDecodingError& error) {
            UserDefaultsBackedDetail::reportDecodingError(QString::fromUtf8(error.what()));
        }
    }

    const QString& key() const { return m_key; }
    const T& value() const { return m_proxy; }

    bool setValue(T value)
    {
        QByteArray text;
        try {
            text = JsonCoding::toText(jsonEncode(value));
        } catch (const JsonEncodingError& error) {
            UserDefaultsBackedDetail::reportEncodingError(error);
            return false;
        }
        if (!UserDefaultsBackedDetail::storeJsonText(*m_storage, m_key, text))
            return false;
        m_proxy = std::move(value);
        return true;
    }

private:
    QString m_key;
    UserDefaults* m_storage;
    T m_proxy;
};
