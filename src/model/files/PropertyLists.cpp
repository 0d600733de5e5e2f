/*
 * Converts strings, string lists and integers to and from property-list bytes with libplist.
 * Decoders parse the bytes into a node tree, check the root's type and answer none on a mismatch;
 * encoders build a tree and write it in binary form.
 */
#include "model/files/PropertyLists.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace {

// Frees the whole tree below the node, so only a root may be held this way; array elements stay
// borrowed from it.
struct PlistDeleter
{
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

PlistPtr parse(const QByteArray& bytes)
{
    // libplist takes a 32-bit length, so larger input is refused before the cast below could cut
    // it short.
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max() / 2)
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    return PlistPtr(root);
}

// Accepts a null node, so decodeString() can pass on a failed parse unchecked.
std::optional<QString> stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value)
        return QString();
    QString text = QString::fromUtf8(value);
    // libplist hands out its own copy of the text, which the caller has to free.
    free(value);
    return text;
}

QByteArray toBinary(plist_t root)
{
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    // Copies the bytes, since libplist's buffer is released on the next line.
    QByteArray bytes(data, qsizetype(length));
    plist_to_bin_free(data);
    return bytes;
}

} // namespace

namespace PropertyLists {

// All or nothing: one element that is not a string makes the result none. An empty array gives an
// empty list.
std::optional<QStringList> decodeStringArray(const QByteArray& bytes)
{
    const PlistPtr root = parse(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_ARRAY)
        return std::nullopt;
    QStringList strings;
    const uint32_t count = plist_array_get_size(root.get());
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<QString> text = stringValue(plist_array_get_item(root.get(), i));
        if (!text)
            return std::nullopt;
        strings.append(*text);
    }
    return strings;
}

std::optional<qint64> decodeInteger(const QByteArray& bytes)
{
    const PlistPtr root = parse(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_UINT)
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(root.get(), &value);
    // Binary property lists keep integers as two's complement.
    return static_cast<qint64>(value);
}

std::optional<QString> decodeString(const QByteArray& bytes)
{
    const PlistPtr root = parse(bytes);
    return stringValue(root.get());
}

QByteArray encodeStringArray(const QStringList& strings)
{
    PlistPtr root(plist_new_array());
    // The array takes ownership of each appended node, so freeing the root frees them too.
    for (const QString& text : strings)
        plist_array_append_item(root.get(), plist_new_string(text.toUtf8().constData()));
    return toBinary(root.get());
}

// A negative number goes through the unsigned cast: -1 becomes 18446744073709551615, which
// decodeInteger() casts back to -1.
QByteArray encodeInteger(qint64 value)
{
    PlistPtr root(plist_new_uint(static_cast<uint64_t>(value)));
    return toBinary(root.get());
}

QByteArray encodeString(const QString& string)
{
    PlistPtr root(plist_new_string(string.toUtf8().constData()));
    return toBinary(root.get());
}

} // namespace PropertyLists
