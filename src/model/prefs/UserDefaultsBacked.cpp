/*
 * Reads settings values by the type they were stored with instead of letting QVariant convert
 * them, so the text "1" is neither a number nor a boolean. A value of an unsuitable type gives
 * nullopt, which leaves the fallback to the caller. Failures to store, encode or decode JSON end
 * up as diagnostics.
 */
#include "model/prefs/UserDefaultsBacked.h"

namespace UserDefaultsBackedDetail {

namespace {

// Bool is not in the list, so a stored true never reads as the number 1.
bool isInteger(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<bool> storedBool(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

std::optional<double> storedReal(const QVariant& value)
{
    const int type = value.typeId();
    // Integers are accepted as reals; beyond 2^53 the result may be rounded.
    if (type == QMetaType::Double || type == QMetaType::Float || isInteger(type))
        return value.toDouble();
    return std::nullopt;
}

std::optional<qint64> storedInteger(const QVariant& value)
{
    const int type = value.typeId();
    if (isInteger(type))
        return value.toLongLong();
    // A whole number written as a real still reads as that number.
    if (type == QMetaType::Double) {
        const double number = value.toDouble();
        // The limit lies just below the largest qint64, since converting a larger real would be
        // undefined. So 3.0 gives 3, while 3.5, 1e19 and NaN give nothing.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.2e18)
            return qint64(number);
    }
    return std::nullopt;
}

std::optional<QString> storedText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// Accepts raw bytes, the form storeJsonText writes, and also strings, converted to UTF-8. The JSON
// itself is not checked here.
std::optional<QByteArray> storedJsonText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

bool storeJsonText(UserDefaults& storage, const QString& key, const QByteArray& text)
{
    if (storage.set(key, text))
        return true;
    writeDiagnostic(QStringLiteral("UserDefaultsBackedStructs encode: the store refused \"%1\"").arg(key));
    return false;
}

void reportEncodingError(const JsonEncodingError& error)
{
    writeDiagnostic(QStringLiteral("UserDefaultsBackedStructs encode: ") + QString::fromUtf8(error.what()));
}

void reportDecodingError(const QString& what)
{
    writeDiagnostic(QStringLiteral("UserDefaultsBackedStructs decode: ") + what);
}

} // namespace UserDefaultsBackedDetail
