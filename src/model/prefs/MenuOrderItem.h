#pragma once

#include "model/utilities/JsonCoding.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// One entry of the user's context-menu order.
struct MenuOrderItem
{
    QString id;
    bool hidden = false;
    bool alternate = false;
    // Whether the item's picture shows; none leaves it to the menu.
    std::optional<bool> imageVisible;
    // A stored entry that does not decode (written by another version, or damaged): kept as it was and
    // written back unchanged, so one bad entry never costs the user the rest of the order. Its id is
    // empty, so no menu places it.
    QJsonValue undecoded = QJsonValue(QJsonValue::Undefined);

    bool isUndecoded() const { return !undecoded.isUndefined(); }

    friend bool operator==(const MenuOrderItem&, const MenuOrderItem&) = default;
};

// "id", "hidden" and "alternate" are required, "imageVisible" is written only when set. An entry
// without them decodes into an undecoded item rather than failing the whole list.
template <> struct JsonCoder<MenuOrderItem>
{
    static QJsonValue encode(const MenuOrderItem& value);
    static MenuOrderItem decode(const QJsonValue& value);
};
