#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The small property lists kept in extended attributes: decoded from the binary or XML form, written
// in the binary form (bplist00). Malformed input gives no value. Any thread.
namespace PropertyLists {

// No value unless the root is an array whose elements are all strings.
std::optional<QStringList> decodeStringArray(const QByteArray& bytes);
// No value unless the root is an integer.
std::optional<qint64> decodeInteger(const QByteArray& bytes);
// No value unless the root is a string.
std::optional<QString> decodeString(const QByteArray& bytes);

QByteArray encodeStringArray(const QStringList& strings);
QByteArray encodeInteger(qint64 value);
QByteArray encodeString(const QString& string);

} // namespace PropertyLists
