/*
 * Converts between values and JSON, throwing as soon as something does not fit. The helpers in the
 * namespace check kinds, look up members and turn whole values into text and back; the coders
 * below them convert integers, numbers, URLs and dates, and report a wrong kind through
 * typeMismatch.
 */
#include "model/utilities/JsonCoding.h"

#include <QJsonDocument>

#include <cmath>

namespace JsonCoding {

namespace {

// The names carry their article to fit the message, as in "expected a string but found null".
const char* typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a boolean";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a string";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    return "nothing";
}

} // namespace

// Always throws, so callers go on to convert the value without an else branch.
void typeMismatch(const char* expected, const QJsonValue& found)
{
    throw JsonDecodingError(std::string("expected ") + expected + " but found " + typeName(found));
}

QJsonObject requireObject(const QJsonValue& value)
{
    if (!value.isObject())
        typeMismatch("an object", value);
    return value.toObject();
}

QJsonArray requireArray(const QJsonValue& value)
{
    if (!value.isArray())
        typeMismatch("an array", value);
    return value.toArray();
}

QJsonValue require(const QJsonObject& object, const char* key)
{
    const auto it = object.constFind(QLatin1String(key));
    // A null counts as missing, so a present key with a null value throws too.
    if (it == object.constEnd() || it->isNull())
        throw JsonDecodingError(std::string("no value associated with key \"") + key + "\"");
    return *it;
}

QByteArray toText(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only arrays and objects: write the scalar inside an array and unwrap it.
    QByteArray text = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    // Drops the two brackets: ["a"] becomes "a" with its quotes kept.
    return text.mid(1, text.size() - 2);
}

QJsonValue fromText(const QByteArray& text)
{
    QJsonParseError error {};
    // Trimmed so that the first byte tells the kind; the offset in the error below therefore
    // counts from the trimmed text.
    const QByteArray trimmed = text.trimmed();
    if (!trimmed.startsWith('[') && !trimmed.startsWith('{')) {
        // A bare scalar: parse it inside an array.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &error);
        // The size check refuses what only the added brackets make valid: empty text parses as no
        // elements, and 1,2 as two.
        if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
            throw JsonDecodingError("the data is not valid JSON");
        return wrapped.array().at(0);
    }
    const QJsonDocument document = QJsonDocument::fromJson(trimmed, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodingError(QStringLiteral("the data is not valid JSON (%1 at offset %2)")
                                    .arg(error.errorString())
                                    .arg(error.offset)
                                    .toStdString());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace JsonCoding

qint64 JsonCoder<qint64>::decode(const QJsonValue& value)
{
    if (!value.isDouble())
        JsonCoding::typeMismatch("an integer", value);
    const double number = value.toDouble();
    // The limit is 2^53, up to which a double holds every integer exactly. 3.0 passes, 3.5 is
    // refused, and so is a string of digits, by the check above.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.007199254740992e15)
        throw JsonDecodingError("the number does not fit an integer");
    return value.toInteger();
}

QJsonValue JsonCoder<double>::encode(double value)
{
    // JSON has no form for NaN or infinity, so they are refused before anything is written.
    if (!std::isfinite(value))
        throw JsonEncodingError("a non-finite number cannot be written as JSON");
    return value;
}

double JsonCoder<double>::decode(const QJsonValue& value)
{
    if (!value.isDouble())
        JsonCoding::typeMismatch("a number", value);
    return value.toDouble();
}

QJsonValue JsonCoder<QUrl>::encode(const QUrl& value)
{
    return QString::fromUtf8(value.toEncoded());
}

QUrl JsonCoder<QUrl>::decode(const QJsonValue& value)
{
    if (!value.isString())
        JsonCoding::typeMismatch("a string", value);
    // Strict mode refuses a malformed URL instead of mending it as the tolerant mode would.
    const QUrl url = QUrl::fromEncoded(value.toString().toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || value.toString().isEmpty())
        throw JsonDecodingError(
            QStringLiteral("invalid URL string \"%1\"").arg(value.toString()).toStdString());
    return url;
}

QJsonValue JsonCoder<QDateTime>::encode(const QDateTime& value)
{
    if (!value.isValid())
        throw JsonEncodingError("an invalid date cannot be written as JSON");
    // Milliseconds become fractional seconds, then move to the 2001 reference: half past the first
    // second of 2001, 978307201500 ms, is stored as 1.5.
    return double(value.toMSecsSinceEpoch()) / 1000.0 - JsonCoding::referenceDateOffset;
}

QDateTime JsonCoder<QDateTime>::decode(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        JsonCoding::typeMismatch("a number", value);
    const double ms = (value.toDouble() + JsonCoding::referenceDateOffset) * 1000.0;
    // Checked before the conversion below: the limit lies under the qint64 maximum of about
    // 9.22e18, so the rounded value fits.
    if (std::fabs(ms) > 8.64e18)
        throw JsonDecodingError("the date is out of range");
    // Rounding rather than truncating keeps a tiny floating-point error from costing a
    // millisecond.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
}
