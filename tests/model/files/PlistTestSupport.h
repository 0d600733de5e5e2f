/*
 * Converts values to property list bytes and back, the readers giving none for bytes that do not
 * parse or hold another type.
 */
#pragma once

#include "platform/PropertyList.h"

#include <QStringList>
#include <QVariant>

#include <optional>

// Attribute values as the tests write and read them: binary property lists.
inline QByteArray plistBytes(const QVariant& value)
{
    // A value that cannot be serialized becomes empty bytes.
    return PropertyList::serialize(value).value_or(QByteArray());
}

inline std::optional<QStringList> plistStrings(const QByteArray& bytes)
{
    const std::optional<QVariant> root = PropertyList::parse(bytes);
    if (!root || root->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return root->toStringList();
}

inline std::optional<qint64> plistInteger(const QByteArray& bytes)
{
    const std::optional<QVariant> root = PropertyList::parse(bytes);
    // The exact type is required, because toLongLong() would also convert text or doubles.
    if (!root || root->typeId() != QMetaType::LongLong)
        return std::nullopt;
    return root->toLongLong();
}
