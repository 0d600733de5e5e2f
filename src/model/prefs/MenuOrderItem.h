#pragma once

#include "model/utilities/JsonCoding.h"

#include <QString>

// One entry of the user's context-menu order.
struct MenuOrderItem
{
    QString id;
    bool hidden = false;
    bool alternate = false;
    bool imageVisible = true;

    friend bool operator==(const MenuOrderItem&, const MenuOrderItem&) = default;
};

template <> struct JsonCoder<MenuOrderItem>
{
    static QJsonValue encode(const MenuOrderItem& value);
    static MenuOrderItem decode(const QJsonValue& value);
};
