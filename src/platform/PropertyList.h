#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Property lists (binary and XML) as QVariant values: binary ones read from their bytes after a
// bounds check, XML ones and all writing through libplist.
//
// The types a property list keeps are held as bool, qint64, double, QString, QByteArray,
// QVariantList, QVariantMap and QDateTime (UTC, whole milliseconds). Every function may be called
// from any thread.
namespace PropertyList {

enum class Format { Binary, Xml };

// `value` in the form above (other integer and real types widened, QStringList and QVariantHash
// taken as array and dictionary), or nothing when a property list cannot keep it: an invalid or
// unsupported QVariant, a non-finite real, a text or dictionary key holding a NUL character, an
// integer beyond 64-bit signed, a date outside the property list's range (1933 to 2069), nesting
// deeper than 256 levels, or an array or dictionary holding any of these.
std::optional<QVariant> normalized(const QVariant& value);

// The property list of `value`; nothing when `normalized` refuses it.
std::optional<QByteArray> serialize(const QVariant& value, Format format = Format::Binary);

// The value of a binary or XML property list; nothing when `bytes` are not one. Elements that
// `normalized` would refuse (non-finite reals, texts holding NUL) and kinds QVariant cannot hold (keyed-archive UIDs)
// are left out, so whatever is parsed can be serialized again.
std::optional<QVariant> parse(const QByteArray& bytes);

// The same read through libplist's own tree, for a list `parse` has checked (and to check `parse`'s
// binary reader against); `bytes` must not come from outside unchecked.
std::optional<QVariant> parseThroughLibrary(const QByteArray& bytes);

} // namespace PropertyList
