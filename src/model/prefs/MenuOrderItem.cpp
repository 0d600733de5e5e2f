/*
 * Converts one menu entry to JSON and back; decoding catches the error of a bad entry and wraps
 * the raw value, which encoding later returns untouched.
 */
#include "model/prefs/MenuOrderItem.h"

QJsonValue JsonCoder<MenuOrderItem>::encode(const MenuOrderItem& value)
{
    if (value.isUndecoded())
        return value.undecoded;
    QJsonObject object {{QStringLiteral("id"), value.id}, {QStringLiteral("hidden"), value.hidden},
        {QStringLiteral("alternate"), value.alternate}};
    if (value.imageVisible)
        object.insert(QStringLiteral("imageVisible"), *value.imageVisible);
    return object;
}

MenuOrderItem JsonCoder<MenuOrderItem>::decode(const QJsonValue& value)
{
    MenuOrderItem item;
    try {
        const QJsonObject object = JsonCoding::requireObject(value);
        item.id = JsonCoding::member<QString>(object, "id");
        item.hidden = JsonCoding::member<bool>(object, "hidden");
        item.alternate = JsonCoding::member<bool>(object, "alternate");
        item.imageVisible = JsonCoding::optionalMember<bool>(object, "imageVisible");
    } catch (const JsonDecodingError&) {
        // Starts from a fresh item because `item` may already hold an id, read before a later
        // member failed.
        MenuOrderItem kept;
        // An undefined value would make isUndecoded() answer false, so it is kept as null.
        kept.undecoded = value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
        return kept;
    }
    return item;
}
