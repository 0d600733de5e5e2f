#include "model/prefs/MenuOrderItem.h"

QJsonValue JsonCoder<MenuOrderItem>::encode(const MenuOrderItem& value)
{
    return QJsonObject {{QStringLiteral("id"), value.id}, {QStringLiteral("hidden"), value.hidden},
        {QStringLiteral("alternate"), value.alternate}, {QStringLiteral("imageVisible"), value.imageVisible}};
}

MenuOrderItem JsonCoder<MenuOrderItem>::decode(const QJsonValue& value)
{
    const QJsonObject object = JsonCoding::requireObject(value);
    MenuOrderItem item;
    item.id = JsonCoding::member<QString>(object, "id");
    item.hidden = JsonCoding::member<bool>(object, "hidden");
    item.alternate = JsonCoding::member<bool>(object, "alternate");
    item.imageVisible = JsonCoding::member<bool>(object, "imageVisible");
    return item;
}
