/*
 * Converts between QVariant values and property lists, binary or XML. For writing, normalizedAt
 * first reduces a value to a fixed set of types, then toNode builds the libplist tree that
 * serialize prints. For reading, parse examines the bytes first: BinaryListCheck::problem walks a
 * binary list, and read on the same object then decodes it, while XML passes a nesting scan and
 * goes to libplist, whose tree fromNode converts. That order is essential, because read and its
 * helpers index the bytes without bounds tests and rely on what problem proved and stored. Writing
 * refuses a whole value for one bad element; reading mostly drops the element and keeps the rest.
 */
#include "platform/PropertyList.h"

#include "platform/Diagnostics.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateMSecs = 978307200000LL;
// The outermost value has depth 0 in the recursive walks, so a value inside 256 nested arrays is
// accepted and one inside 257 is not.
constexpr int maximumDepth = 256;

// plist_t is a plain void pointer, hence the smart pointer over void. Freeing a node frees its
// children with it, so a root is the one node to hold this way.
struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPointer = std::unique_ptr<void, PlistDeleter>;

// toNode passes text on as a C string, which ends at the first NUL: a text of "ab", NUL, "cd"
// would be stored as "ab".
bool storableText(const QString& text)
{
    return !text.contains(QChar(u'\0'));
}

// Rebuilds the value with just the types toNode handles. A refused descendant fails each enclosing
// container in turn, so nothing is dropped silently on writing. The depth limit also protects
// toNode, which recurses over the result with no limit of its own.
std::optional<QVariant> normalizedAt(const QVariant& value, int depth)
{
    if (depth > maximumDepth)
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    // These kinds fit a qint64, so widening them cannot fail. Unsigned long is handled with the
    // next group because it is 64 bits wide on some platforms.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // 9223372036854775807 passes; 9223372036854775808 is refused, since the cast below would
        // make it negative.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(number));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        return QVariant(number);
    }
    case QMetaType::QString: {
        QString text = value.toString();
        if (!storableText(text))
            return std::nullopt;
        return QVariant(text);
    }
    case QMetaType::QByteArray:
        return QVariant(value.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (!moment.isValid())
            return std::nullopt;
        // The same division toNode makes for its int32_t, tested while still in 64 bits so that a
        // distant date is refused instead of wrapping round.
        const qint64 seconds = (moment.toMSecsSinceEpoch() - referenceDateMSecs) / 1000;
        if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return QVariant(moment.toUTC());
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList result;
        // toList also turns a QStringList into variants holding QString, so both kinds share the
        // loop.
        const QVariantList items = value.toList();
        result.reserve(items.size());
        for (const QVariant& item : items) {
            std::optional<QVariant> normal = normalizedAt(item, depth + 1);
            if (!normal)
                return std::nullopt;
            result.append(std::move(*normal));
        }
        return QVariant(result);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap result;
        // A hash becomes a map sorted by key here, so the order of the written entries does not
        // depend on the hash's own iteration order.
        const QVariantMap items = value.toMap();
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            std::optional<QVariant> normal = normalizedAt(it.value(), depth + 1);
            if (!normal || !storableText(it.key()))
                return std::nullopt;
            result.insert(it.key(), std::move(*normal));
        }
        return QVariant(result);
    }
    default:
        return std::nullopt;
    }
}

// `value` must be normalized.
plist_t toNode(const QVariant& value)
{
    // The caller owns the returned node. Appending or setting a child hands it over to its
    // container, which leaves the root as the single node to free.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::LongLong:
        // libplist keeps negative integers as their two's complement.
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    // The temporary UTF-8 array lives until the call returns, and the node keeps its own copy of
    // the text.
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        // Seconds and microseconds carry the same sign, which is how libplist adds them.
        const qint64 msecs = value.toDateTime().toMSecsSinceEpoch() - referenceDateMSecs;
        // Division and remainder both truncate towards zero: 1.5 seconds before the reference date
        // is -1500 ms, which gives -1 second and -500000 microseconds.
        return plist_new_date(int32_t(msecs / 1000), int32_t((msecs % 1000) * 1000));
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList())
            plist_array_append_item(array, toNode(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dictionary = plist_new_dict();
        const QVariantMap items = value.toMap();
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            plist_dict_set_item(dictionary, it.key().toUtf8().constData(), toNode(it.value()));
        return dictionary;
    }
    default:
        return nullptr;
    }
}

// Reads a node it does not own. An invalid QVariant means "leave this out": containers skip such
// an element and carry on, while parseThroughLibrary takes it as failure when it comes from the
// root. Nesting past the limit is reported the same way, so here it drops a subtree and not the
// list.
QVariant fromNode(plist_t node, int depth)
{
    if (!node || depth > maximumDepth)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return QVariant(flag != 0);
    }
    case PLIST_UINT: {
        uint64_t number = 0;
        plist_get_uint_val(node, &number);
        // Undoes the cast in toNode: -1 is stored as 18446744073709551615 and comes back as -1.
        return QVariant(qint64(number));
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        // Left out like the kinds QVariant cannot hold, so that whatever was read can be written back.
        if (!std::isfinite(number))
            return {};
        return QVariant(number);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // A binary list's text may hold NUL, which no property list can be written with; in UTF-8 only
        // a zero byte reads as NUL.
        if (length > 0 && std::memchr(text, 0, size_t(length)))
            return {};
        // Copied out, since the pointer belongs to the node and goes with the tree.
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        // Empty data still yields a valid QVariant, so it is kept as an element and not mistaken
        // for one to leave out.
        return QVariant(bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray());
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // libplist holds whole seconds in 32 bits: a date beyond them (the distant future some lists
        // hold) comes as the smallest value, and is left out rather than read as a day in 1933.
        if (seconds == std::numeric_limits<int32_t>::min())
            return {};
        // libplist answers the whole seconds towards zero and the fraction without its sign (so a
        // moment less than a second before the reference date reads as after it).
        const qint64 fraction = (std::abs(qint64(microseconds)) + 500) / 1000;
        // The fraction takes its sign from the seconds: -1 second with 500000 microseconds gives
        // -1500 ms, the moment toNode split. Adding 500 before the division rounds to the nearest
        // millisecond, so 499999 microseconds also reads as 500 ms.
        const qint64 msecs = qint64(seconds) * 1000 + (seconds < 0 ? -fraction : fraction);
        return QVariant(QDateTime::fromMSecsSinceEpoch(msecs + referenceDateMSecs, QTimeZone::utc()));
    }
    case PLIST_ARRAY: {
        QVariantList items;
        items.reserve(plist_array_get_size(node));
        // The iterator, not the index: the library walks the array from its start for each index.
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        if (!iterator)
            return QVariant(items);
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, iterator, &child);
            if (!child)
                break;
            // A child left out closes the gap, so the elements after it move to lower indexes.
            QVariant item = fromNode(child, depth + 1);
            if (item.isValid())
                items.append(std::move(item));
        }
        // The iterator is allocated by the library for its caller to free; the children it
        // returned still belong to the tree.
        std::free(iterator);
        return QVariant(items);
    }
    case PLIST_DICT: {
        QVariantMap items;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (!iterator)
            return QVariant(items);
        for (;;) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, iterator, &key, &child);
            // A null child marks the end of the dictionary. The key is a copy made for the caller
            // on each step, so it is freed on this way out too; free accepts null.
            if (!child) {
                std::free(key);
                break;
            }
            QVariant item = fromNode(child, depth + 1);
            if (key && item.isValid())
                items.insert(QString::fromUtf8(key), std::move(item));
            std::free(key);
        }
        std::free(iterator);
        return QVariant(items);
    }
    default:
        return {};
    }
}

// libplist trusts a binary property list: shared references expand into copies (exponentially, for a
// few hundred bytes), a reference back to an enclosing container recurses without end, and deep
// nesting overflows the stack. Property lists arrive with files from anywhere, so each one is walked
// here first, within bounds, before libplist sees it.
class BinaryListCheck
{
public:
    // Keeps a pointer into `bytes` without copying, so the array must stay alive and unchanged as
    // long as this object is used. Call `problem` first, and `read` only when it returned nothing.
    explicit BinaryListCheck(const QByteArray& bytes)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.constData()))
        , m_size(quint64(bytes.size()))
    { }

    // Nothing when the list is safe to hand over; otherwise why not.
    std::optional<QString> problem()
    {
        // An 8-byte header and a 32-byte trailer are the least a list can have. With less, the
        // subtractions of 32 below would wrap or point before the data.
        if (m_size < 8 + 32)
            return QStringLiteral("too short");
        // The trailer tells where the rest is: bytes 6 and 7 hold the widths of a table offset and
        // of an object reference, followed by three 8-byte numbers for the object count, the top
        // object and the position of the offset table.
        const unsigned char* trailer = m_data + m_size - 32;
        m_offsetSize = trailer[6];
        m_referenceSize = trailer[7];
        const quint64 objectCount = bigEndian(trailer + 8, 8);
        const quint64 top = bigEndian(trailer + 16, 8);
        m_tableOffset = bigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            return QStringLiteral("bad integer sizes");
        if (objectCount == 0 || top >= objectCount)
            return QStringLiteral("bad object count");
        // Dividing the room avoids a product that could wrap for a huge count. In a list of 1040
        // bytes with its table at 1000, 8 bytes remain before the trailer, enough for four offsets
        // of 2 bytes. Passing this also bounds the count by the list's size, and with it the
        // allocation of m_onPath.
        if (m_tableOffset < 8 || m_tableOffset > m_size - 32
            || objectCount > (m_size - 32 - m_tableOffset) / m_offsetSize)
            return QStringLiteral("offset table outside the data");
        // References of one byte can tell at most 256 objects apart. Width 8 is left out because
        // shifting a 64-bit number by 64 is undefined.
        if (m_referenceSize < 8 && objectCount > (quint64(1) << (8 * m_referenceSize)))
            return QStringLiteral("bad object count");
        m_objectCount = objectCount;
        m_top = top;
        m_onPath.assign(size_t(objectCount), false);
        return visit(top, 0);
    }

    // The value of a list `problem` found safe, read straight from its bytes: libplist's tree costs
    // more to build and walk than the list to read. Nothing for an object libplist refuses too (a
    // real of another width than 4 or 8 bytes); elements as `parse` says are left out.
    std::optional<QVariant> read() const
    {
        // Kept apart from an invalid value: an invalid element is merely left out of its
        // container, while `refused` stops the loops in valueOf and discards the whole list.
        bool refused = false;
        QVariant value = valueOf(m_top, refused);
        if (refused || !value.isValid())
            return std::nullopt;
        return value;
    }

private:
    // `object`'s value, invalid when it is left out; `refused` set when the whole list is.
    QVariant valueOf(quint64 object, bool& refused) const
    {
        // Dereferenced without a test because the walk in `problem` has been through each object
        // reachable from the top. For the same reason this recursion needs neither a depth limit
        // nor a check for cycles.
        quint64 position = *offsetOf(object);
        // The high four bits give the kind of object and the low four its size or count. Kind 0
        // has its value there instead: 0x08 is false, 0x09 is true, and the others come out
        // invalid.
        const unsigned byte = m_data[position];
        switch (byte >> 4) {
        case 0x0:
            return byte == 0x08 || byte == 0x09 ? QVariant(byte == 0x09) : QVariant();
        case 0x1: {
            const unsigned power = byte & 0x0F;
            // 16-byte integers keep their low 64 bits; 8-byte ones are two's complement.
            const int size = std::min(1 << power, 8);
            // For a 16-byte integer the power is 4 and the size 8, so reading starts 8 bytes
            // later, at the low half. Shorter ones are unsigned: the single byte FF gives 255, not
            // -1.
            return QVariant(qint64(bigEndian(m_data + position + 1 + ((1 << power) - size), size)));
        }
        case 0x2: {
            const unsigned power = byte & 0x0F;
            // The walk lets widths from 1 to 16 bytes pass, so this is where a real of 1, 2 or 16
            // bytes is turned down.
            if (power != 2 && power != 3) {
                refused = true;
                return {};
            }
            const double number = realAt(position + 1, power);
            if (!std::isfinite(number))
                return {};
            return QVariant(number);
        }
        case 0x3: {
            // A date is stored as an 8-byte real counting seconds from the reference date. Its
            // upper bound lies one above the largest int32_t because writing truncates the
            // fraction: 2147483647.5 still fits as 2147483647.
            const double seconds = realAt(position + 1, 3);
            // Kept to what libplist held (whole seconds in 32 bits), so that a date read is one that
            // can be written again.
            if (!std::isfinite(seconds) || seconds <= double(std::numeric_limits<int32_t>::min())
                || seconds >= double(std::numeric_limits<int32_t>::max()) + 1.0)
                return {};
            // The range test above keeps the product far inside 64 bits, so llround cannot
            // overflow.
            return QVariant(QDateTime::fromMSecsSinceEpoch(
                qint64(std::llround(seconds * 1000.0)) + referenceDateMSecs, QTimeZone::utc()));
        }
        case 0x4: {
            // Needs a statement of its own: countAt also moves `position` on to the content, which
            // the next line reads.
            const quint64 count = *countAt(position);
            return QVariant(QByteArray(reinterpret_cast<const char*>(m_data + position), qsizetype(count)));
        }
        case 0x5:
        case 0x6: {
            std::optional<QString> text = textAt(object);
            return text ? QVariant(std::move(*text)) : QVariant();
        }
        // Kind 0xC, a set, is read as an array in its stored order.
        case 0xA:
        case 0xC: {
            const quint64 count = *countAt(position);
            QVariantList items;
            // The walk has shown that this many references lie inside the data, so a made-up count
            // cannot cause a huge reservation.
            items.reserve(qsizetype(count));
            for (quint64 i = 0; i < count && !refused; ++i) {
                QVariant item = valueOf(referenceAt(position, i), refused);
                if (item.isValid())
                    items.append(std::move(item));
            }
            return QVariant(std::move(items));
        }
        case 0xD: {
            const quint64 count = *countAt(position);
            QVariantMap items;
            for (quint64 i = 0; i < count && !refused; ++i) {
                // The references to the keys come first and those to the values after them: with 3
                // entries, key 1 belongs to reference 4.
                std::optional<QString> key = textAt(referenceAt(position, i));
                QVariant item = valueOf(referenceAt(position, count + i), refused);
                // An entry is dropped when either half is left out. When two entries share a key,
                // the later one replaces the earlier.
                if (key && item.isValid())
                    items.insert(std::move(*key), std::move(item));
            }
            return QVariant(std::move(items));
        }
        default:
            // Keyed-archive identifiers.
            return {};
        }
    }

    // `position` is that of the first reference, past the marker and count. Nothing is tested
    // here; the walk has checked that the container's whole row of references ends before the
    // offset table.
    quint64 referenceAt(quint64 position, quint64 index) const
    {
        return bigEndian(m_data + position + index * m_referenceSize, m_referenceSize);
    }

    // bigEndian has already put the bytes in the host's order, so copying the bit pattern is
    // enough. memcpy does this without breaking the aliasing rules, as a pointer cast would.
    // Callers pass power 2 for a float and 3 for a double.
    double realAt(quint64 position, unsigned power) const
    {
        if (power == 2) {
            const auto bits = quint32(bigEndian(m_data + position, 4));
            float number = 0;
            std::memcpy(&number, &bits, sizeof number);
            return number;
        }
        const quint64 bits = bigEndian(m_data + position, 8);
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        return number;
    }

    // The text object's characters, as libplist reads them: a one-byte text is UTF-8 up to its first
    // NUL; a UTF-16 one drops unpaired surrogates and is left out when it holds NUL.
    std::optional<QString> textAt(quint64 object) const
    {
        quint64 position = *offsetOf(object);
        const bool wide = (m_data[position] >> 4) == 0x6;
        // For wide text this counts 16-bit units, so the content takes twice as many bytes.
        const quint64 count = *countAt(position);
        const char* bytes = reinterpret_cast<const char*>(m_data + position);
        if (!wide) {
            const void* nul = std::memchr(bytes, 0, size_t(count));
            const qsizetype length = nul ? static_cast<const char*>(nul) - bytes : qsizetype(count);
            return QString::fromUtf8(bytes, length);
        }
        // Sized for the case where each unit is kept. Dropped surrogates leave an uninitialized
        // tail, which the final truncate cuts off.
        QString text(qsizetype(count), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        qsizetype length = 0;
        for (quint64 i = 0; i < count; ++i) {
            const char16_t unit = char16_t(quint16(bigEndian(m_data + position + 2 * i, 2)));
            if (unit == 0)
                return std::nullopt;
            if (QChar::isHighSurrogate(unit)) {
                // A high surrogate at the very end gets 0 as its partner, which is no low
                // surrogate, so it is dropped without reading past the text.
                const char16_t next
                    = i + 1 < count ? char16_t(quint16(bigEndian(m_data + position + 2 * (i + 1), 2))) : 0;
                // D83D DE00 is copied as a pair. For D83D 0041 the first unit is dropped and the
                // loop goes on with 0041 as an ordinary letter.
                if (QChar::isLowSurrogate(next)) {
                    out[length++] = unit;
                    out[length++] = next;
                    ++i;
                }
                continue;
            }
            if (!QChar::isLowSurrogate(unit))
                out[length++] = unit;
        }
        text.truncate(length);
        return text;
    }

    // The most significant byte comes first, so 01 02 gives 258. The caller must know that `size`
    // bytes exist and that they are at most 8.
    static quint64 bigEndian(const unsigned char* p, int size)
    {
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | p[i];
        return value;
    }

    // Accepts offsets from the end of the header up to the offset table, which makes the marker
    // byte readable but says nothing of the object's length. `object` must be below the object
    // count.
    std::optional<quint64> offsetOf(quint64 object) const
    {
        const quint64 offset = bigEndian(m_data + m_tableOffset + object * m_offsetSize, m_offsetSize);
        if (offset < 8 || offset >= m_tableOffset)
            return std::nullopt;
        return offset;
    }

    // The count that follows a marker: its low nibble, or an integer object after it when that is 15.
    // Advances `position` past the marker and the count.
    std::optional<quint64> countAt(quint64& position) const
    {
        const unsigned low = m_data[position] & 0x0F;
        ++position;
        if (low != 0x0F)
            return low;
        // The count must be an integer object. In 5F 10 14 the marker defers the count, 10
        // announces one byte and 14 makes it 20 characters; `position` ends three bytes after the
        // marker.
        if (position >= m_tableOffset || (m_data[position] & 0xF0) != 0x10)
            return std::nullopt;
        const int size = 1 << (m_data[position] & 0x0F);
        ++position;
        if (size > 8 || position + quint64(size) > m_tableOffset)
            return std::nullopt;
        const quint64 count = bigEndian(m_data + position, size);
        position += quint64(size);
        return count;
    }

    // Whether the text object at `offset`, already checked to lie inside the data, holds a NUL.
    bool textHoldsNul(quint64 offset) const
    {
        const bool wide = (m_data[offset] >> 4) == 0x6;
        quint64 position = offset;
        const quint64 count = countAt(position).value_or(0);
        for (quint64 i = 0; i < count; ++i) {
            // In wide text both bytes of one unit must be zero: the letter A is 00 41 and holds no
            // NUL.
            if (wide ? m_data[position + 2 * i] == 0 && m_data[position + 2 * i + 1] == 0
                     : m_data[position + i] == 0)
                return true;
        }
        return false;
    }

    // Whether `count` items of `unit` bytes end before the offset table. With 10 bytes left and a
    // unit of 4, two fit and three do not. The first test keeps the subtraction from wrapping, and
    // the division avoids an overflowing product.
    bool fits(quint64 position, quint64 count, quint64 unit) const
    {
        return position <= m_tableOffset && count <= (m_tableOffset - position) / unit;
    }

    // Walks depth first and returns the first reason to refuse. An object is visited anew for each
    // reference to it, so the totals measure the expanded list and not the bytes.
    std::optional<QString> visit(quint64 object, int depth)
    {
        if (depth > maximumDepth)
            return QStringLiteral("nested too deep");
        // Nineteen arrays, each holding the next one twice and the last holding one number twice,
        // are 20 objects but lead to 524288 visits of that number.
        if (++m_expanded > maximumExpandedObjects)
            return QStringLiteral("too many objects once shared references are expanded");
        const std::optional<quint64> offset = offsetOf(object);
        if (!offset)
            return QStringLiteral("object outside the data");
        quint64 position = *offset;
        const unsigned marker = m_data[position] >> 4;
        switch (marker) {
        case 0x0: {
            const unsigned low = m_data[position] & 0x0F;
            if (low != 0x0 && low != 0x8 && low != 0x9 && low != 0xF)
                return QStringLiteral("unknown object");
            return std::nullopt;
        }
        case 0x1:
        case 0x2: {
            const unsigned power = m_data[position] & 0x0F;
            if (power > 4 || !fits(position + 1, quint64(1) << power, 1))
                return QStringLiteral("number outside the data");
            return std::nullopt;
        }
        case 0x3:
            if (m_data[position] != 0x33 || !fits(position + 1, 8, 1))
                return QStringLiteral("date outside the data");
            return std::nullopt;
        case 0x4:
        case 0x5:
        case 0x6: {
            const std::optional<quint64> count = countAt(position);
            const quint64 unit = marker == 0x6 ? 2 : 1;
            if (!count || !fits(position, *count, unit))
                return QStringLiteral("text or data outside the data");
            // `fits` has bounded the count by the list's size, so the product cannot wrap. Shared
            // content counts again for each reference: a 1 MiB block referred to 65 times passes
            // the limit.
            m_expandedBytes += *count * unit;
            if (m_expandedBytes > maximumExpandedBytes)
                return QStringLiteral("too large once shared references are expanded");
            return std::nullopt;
        }
        case 0x8:
            // The low four bits hold the width less one, so 0x80 is followed by one byte.
            if (!fits(position + 1, (m_data[position] & 0x0F) + 1, 1))
                return QStringLiteral("identifier outside the data");
            return std::nullopt;
        case 0xA:
        case 0xC:
        case 0xD: {
            const std::optional<quint64> count = countAt(position);
            // A dictionary has two references for each entry. A huge count could make the doubling
            // wrap, so the count itself is compared with the number of objects before `references`
            // is relied on.
            const quint64 references = marker == 0xD && count ? *count * 2 : count.value_or(0);
            if (!count || (marker == 0xD && *count > m_objectCount)
                || !fits(position, references, m_referenceSize))
                return QStringLiteral("container outside the data");
            // The flag is set while the walk is inside a container, so meeting it here means that
            // the container encloses itself.
            if (m_onPath[size_t(object)])
                return QStringLiteral("a container holds itself");
            m_onPath[size_t(object)] = true;
            for (quint64 i = 0; i < references; ++i) {
                const quint64 child = bigEndian(m_data + position + i * m_referenceSize, m_referenceSize);
                if (child >= m_objectCount)
                    return QStringLiteral("reference to a missing object");
                const bool isKey = marker == 0xD && i < *count;
                const std::optional<quint64> keyOffset = isKey ? offsetOf(child) : std::nullopt;
                // textAt reads a key without looking at its kind, so a key that is no text has to
                // be caught here.
                if (isKey
                    && (!keyOffset || ((m_data[*keyOffset] >> 4) != 0x5 && (m_data[*keyOffset] >> 4) != 0x6)))
                    return QStringLiteral("dictionary key that is no text");
                // Comes before the NUL scan, because this visit establishes that the key's
                // characters lie inside the data.
                if (std::optional<QString> problem = visit(child, depth + 1))
                    return problem;
                // libplist stops the program on a key holding NUL.
                if (isKey && textHoldsNul(*keyOffset))
                    return QStringLiteral("dictionary key holding NUL");
            }
            // Cleared on leaving, so that a later reference from elsewhere counts as sharing and
            // not as a cycle. The error returns skip this, as they end the whole walk.
            m_onPath[size_t(object)] = false;
            return std::nullopt;
        }
        default:
            return QStringLiteral("unknown object");
        }
    }

    // Far above any settings file or attribute the application writes.
    static constexpr quint64 maximumExpandedObjects = 500000;
    static constexpr quint64 maximumExpandedBytes = 64 * 1024 * 1024;

    const unsigned char* m_data;
    quint64 m_size;
    // These are filled by `problem` from the trailer; `read` and the helpers mean nothing before
    // that.
    int m_offsetSize = 0;
    int m_referenceSize = 0;
    quint64 m_tableOffset = 0;
    quint64 m_objectCount = 0;
    quint64 m_top = 0;
    quint64 m_expanded = 0;
    quint64 m_expandedBytes = 0;
    std::vector<bool> m_onPath;
};

// libplist's XML reader recurses once per open array or dictionary.
std::optional<QString> xmlNestingProblem(const QByteArray& bytes)
{
    // Follows the nesting by tags alone: an opening array or dict adds one level and a closing one
    // takes it away.
    int depth = 0;
    qsizetype position = 0;
    while ((position = bytes.indexOf('<', position)) >= 0) {
        ++position;
        const bool closing = position < bytes.size() && bytes[position] == '/';
        const qsizetype nameStart = closing ? position + 1 : position;
        const QByteArrayView name = QByteArrayView(bytes).sliced(std::min(nameStart, bytes.size()));
        const bool array = name.startsWith("array");
        const bool dictionary = name.startsWith("dict");
        if (!array && !dictionary)
            continue;
        // Text that ends inside a tag gets no verdict here, since the scan judges depth alone;
        // libplist is left to deal with it.
        const qsizetype end = bytes.indexOf('>', nameStart);
        if (end < 0)
            break;
        // An empty element such as `<array/>` has a slash before its end and opens no level.
        if (closing)
            --depth;
        else if (bytes[end - 1] != '/' && ++depth > maximumDepth)
            return QStringLiteral("nested too deep");
        position = end + 1;
    }
    return std::nullopt;
}

} // namespace

namespace PropertyList {

std::optional<QVariant> normalized(const QVariant& value)
{
    return normalizedAt(value, 0);
}

std::optional<QByteArray> serialize(const QVariant& value, Format format)
{
    const std::optional<QVariant> normal = normalized(value);
    if (!normal)
        return std::nullopt;
    // Frees the whole tree on each return below.
    PlistPointer root(toNode(*normal));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    if (!bytes)
        return std::nullopt;
    // Copied because the buffer belongs to libplist, which has a separate release function for
    // each format.
    QByteArray result(bytes, qsizetype(length));
    if (format == Format::Binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    return result;
}

std::optional<QVariant> parse(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    // The version digits are left out of the prefix, so a binary list of another version is walked
    // as well, though `read` decodes bplist00 alone.
    const bool binary = bytes.startsWith("bplist");
    // Kept beyond the check, since `read` needs the fields that `problem` fills in.
    std::optional<BinaryListCheck> list;
    if (binary)
        list.emplace(bytes);
    if (const std::optional<QString> problem = binary ? list->problem() : xmlNestingProblem(bytes)) {
        writeDiagnostic(QStringLiteral("PropertyList.parse: refused a property list of %1 bytes: %2")
                            .arg(bytes.size())
                            .arg(*problem));
        return std::nullopt;
    }
    // libplist reads other versions of the binary form as XML, which they are not.
    if (bytes.startsWith("bplist00"))
        return list->read();
    return parseThroughLibrary(bytes);
}

std::optional<QVariant> parseThroughLibrary(const QByteArray& bytes)
{
    // The library takes the length as 32 bits, so the cast below would cut that of a larger array.
    if (bytes.isEmpty() || bytes.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    plist_t node = nullptr;
    // The returned status is not used; a node that is still null marks the failure.
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &node);
    if (!node)
        return std::nullopt;
    PlistPointer root(node);
    QVariant value = fromNode(root.get(), 0);
    if (!value.isValid())
        return std::nullopt;
    return value;
}

} // namespace PropertyList
