/*
 * Converts one column layout to and from a JSON object; encode and decode must use the same three
 * key names, or a layout written by one cannot be read by the other.
 */
#include "model/prefs/ColumnSettings.h"

QJsonValue JsonCoder<ColumnSettings>::encode(const ColumnSettings& value)
{
    return QJsonObject {{QStringLiteral("width"), jsonEncode(value.width)},
        {QStringLiteral("isHidden"), value.isHidden}, {QStringLiteral("order"), value.order}};
}

ColumnSettings JsonCoder<ColumnSettings>::decode(const QJsonValue& value)
{
    const QJsonObject object = JsonCoding::requireObject(value);
    ColumnSettings settings;
    settings.width = JsonCoding::member<double>(object, "width");
    settings.isHidden = JsonCoding::member<bool>(object, "isHidden");
    settings.order = JsonCoding::member<qint64>(object, "order");
    return settings;
}
