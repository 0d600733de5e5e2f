#include "model/utilities/NameCollation.h"

#include <QLocale>

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// A collator's order of plain printable ASCII, where it is a simple one: every such character, its
// letter case folded, weighs on its own and unlike any other, none is ignored, joined with another
// or spread over several weights, and every digit run sorts as one number on the same side of each
// other character. Most names are such text, and two of them are then compared a character at a time
// without a folded copy or the collator; anything else is left to the collator.
class AsciiOrder
{
public:
    // The order of `collator`'s locale, made once per locale; none where it is not that simple.
    static const AsciiOrder* of(const QByteArray& locale, const UCollator* collator)
    {
        static std::mutex mutex;
        // Never destroyed: pool threads may still compare names while the program exits.
        static auto* const orders = new std::map<QByteArray, std::unique_ptr<AsciiOrder>>;
        const std::lock_guard lock(mutex);
        auto found = orders->find(locale);
        if (found == orders->end())
            found = orders->emplace(locale, made(collator)).first;
        return found->second.get();
    }

    // The sign of the collator's comparison of `a` and `b`, letter case folded in both; none where
    // either is not plain printable ASCII, or they differ in leading zeros alone.
    std::optional<int> compare(const QString& a, const QString& b) const
    {
        return compare(reinterpret_cast<const char16_t*>(a.utf16()), a.size(),
            reinterpret_cast<const char16_t*>(b.utf16()), b.size());
    }
    // The same for `a` given as its bytes, which stand for those characters when they are plain ASCII.
    std::optional<int> compare(QByteArrayView a, const QString& b) const
    {
        return compare(reinterpret_cast<const unsigned char*>(a.data()), a.size(),
            reinterpret_cast<const char16_t*>(b.utf16()), b.size());
    }

private:
    template <class X, class Y>
    std::optional<int> compare(const X* x, qsizetype xs, const Y* y, qsizetype ys) const
    {
        if (!plain(x, xs) || !plain(y, ys))
            return std::nullopt;
        qsizetype i = 0;
        qsizetype j = 0;
        bool zerosDiffer = false;
        while (i < xs && j < ys) {
            if (isDigit(x[i]) && isDigit(y[j])) {
                const qsizetype xEnd = runEnd(x, i, xs);
                const qsizetype yEnd = runEnd(y, j, ys);
                if (xEnd - i > longestNumber || yEnd - j > longestNumber)
                    return std::nullopt;
                qsizetype xFrom = i;
                qsizetype yFrom = j;
                while (xFrom + 1 < xEnd && x[xFrom] == u'0')
                    ++xFrom;
                while (yFrom + 1 < yEnd && y[yFrom] == u'0')
                    ++yFrom;
                if (xEnd - xFrom != yEnd - yFrom)
                    return xEnd - xFrom < yEnd - yFrom ? -1 : 1;
                for (; xFrom < xEnd; ++xFrom, ++yFrom) {
                    if (x[xFrom] != y[yFrom])
                        return x[xFrom] < y[yFrom] ? -1 : 1;
                }
                // The same number: leading zeros weigh less than any later difference.
                zerosDiffer = zerosDiffer || xEnd - i != yEnd - j;
                i = xEnd;
                j = yEnd;
                continue;
            }
            const uint8_t left = m_ranks[x[i]];
            const uint8_t right = m_ranks[y[j]];
            if (left != right)
                return left < right ? -1 : 1;
            ++i;
            ++j;
        }
        if (i < xs || j < ys)
            return i < xs ? 1 : -1;
        if (zerosDiffer)
            return std::nullopt;
        return 0;
    }

    // Longer digit runs are split by the collator into several numbers.
    static constexpr qsizetype longestNumber = 40;

    static bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
    template <class Unit> static bool plain(const Unit* text, qsizetype size)
    {
        return std::all_of(text, text + size, [](Unit c) { return c >= 0x20 && c < 0x7f; });
    }
    static char16_t folded(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }
    template <class Unit> static qsizetype runEnd(const Unit* text, qsizetype from, qsizetype size)
    {
        while (from < size && isDigit(text[from]))
            ++from;
        return from;
    }

    static std::unique_ptr<AsciiOrder> made(const UCollator* collator)
    {
        if (!collator || !simpleCharacters(collator))
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        UCollator* primary = ucol_clone(collator, &status);
        if (U_FAILURE(status) || !primary)
            return nullptr;
        ucol_setStrength(primary, UCOL_PRIMARY);
        const auto strcoll = [](const UCollator* by, const std::u16string& a, const std::u16string& b) {
            return ucol_strcoll(by, reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()));
        };
        // Each character a unit of its own ("0" standing for every number), in the collator's order.
        std::vector<std::u16string> units;
        for (char16_t c = 0x20; c < 0x7f; ++c) {
            if ((c < u'A' || c > u'Z') && (!isDigit(c) || c == u'0'))
                units.push_back(std::u16string(1, c));
        }
        std::sort(units.begin(), units.end(), [&](const std::u16string& a, const std::u16string& b) {
            return strcoll(collator, a, b) == UCOL_LESS;
        });
        bool simple = true;
        for (size_t k = 0; k < units.size() && simple; ++k) {
            simple = strcoll(primary, units[k], u"") == UCOL_GREATER
                && (k == 0 || strcoll(primary, units[k - 1], units[k]) == UCOL_LESS);
            // A number of many digits stays where "0" is.
            if (units[k] != u"0") {
                simple = simple
                    && strcoll(primary, u"0", units[k]) == strcoll(primary, u"98765432109876543210", units[k])
                    && strcoll(primary, u"0", units[k]) == strcoll(primary, u"7", units[k]);
            }
        }
        ucol_close(primary);
        if (!simple)
            return nullptr;
        auto order = std::make_unique<AsciiOrder>();
        for (size_t k = 0; k < units.size(); ++k)
            order->m_ranks[units[k][0]] = uint8_t(k + 1);
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            order->m_ranks[c] = order->m_ranks[folded(c)];
        for (char16_t c = u'1'; c <= u'9'; ++c)
            order->m_ranks[c] = order->m_ranks[u'0'];
        return order;
    }

    // The root order weighs each ASCII character alone; a locale's rules that touch any of them
    // (as "ch" or "aa" taken as one letter) may not.
    static bool simpleCharacters(const UCollator* collator)
    {
        UErrorCode status = U_ZERO_ERROR;
        USet* tailored = ucol_getTailoredSet(collator, &status);
        bool simple = U_SUCCESS(status) && tailored;
        std::vector<UChar> text(64);
        for (int32_t k = 0, items = simple ? uset_getItemCount(tailored) : 0; simple && k < items; ++k) {
            UChar32 start = 0;
            UChar32 end = 0;
            status = U_ZERO_ERROR;
            const int32_t length
                = uset_getItem(tailored, k, &start, &end, text.data(), int32_t(text.size()), &status);
            if (U_FAILURE(status))
                simple = false;
            else if (length == 0)
                simple = end < 0x20 || start > 0x7e;
            else
                simple = std::none_of(
                    text.begin(), text.begin() + length, [](UChar c) { return c >= 0x20 && c < 0x7f; });
        }
        if (tailored)
            uset_close(tailored);
        return simple;
    }

    std::array<uint8_t, 128> m_ranks {};
};

// An ICU collator is not to be shared between threads: one per thread.
class ThreadCollator
{
public:
    ThreadCollator()
    {
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray locale = QLocale().name().toUtf8();
        m_collator = ucol_open(locale == "C" ? "" : locale.constData(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            m_collator = ucol_open("", &status);
        }
        if (m_collator) {
            ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
            m_ascii = AsciiOrder::of(locale, m_collator);
        }
    }
    ~ThreadCollator()
    {
        if (m_collator)
            ucol_close(m_collator);
    }
    ThreadCollator(const ThreadCollator&) = delete;
    ThreadCollator& operator=(const ThreadCollator&) = delete;

    // Calls `use` with the bytes of the name's key (const char*, qsizetype), valid during the call.
    template <class Use> void withSortKey(const QString& name, Use use) const
    {
        const QString text = NameCollation::folded(name);
        if (!m_collator) {
            const QByteArray bytes = text.toUtf8();
            use(bytes.constData(), bytes.size());
            return;
        }
        // Made in a buffer of the thread's: a large folder holds one key per item while it sorts,
        // each at its length.
        thread_local std::vector<uint8_t> buffer(256);
        const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
        int32_t length
            = ucol_getSortKey(m_collator, chars, int32_t(text.size()), buffer.data(), int32_t(buffer.size()));
        if (length > int32_t(buffer.size())) {
            buffer.resize(size_t(length));
            length = ucol_getSortKey(
                m_collator, chars, int32_t(text.size()), buffer.data(), int32_t(buffer.size()));
        }
        // The key ends with a zero byte, which the comparison does not need.
        use(reinterpret_cast<const char*>(buffer.data()), qsizetype(std::max(0, length - 1)));
    }

    int compare(const QString& a, const QString& b) const
    {
        if (m_ascii) {
            if (const std::optional<int> order = m_ascii->compare(a, b))
                return *order;
        }
        const QString left = NameCollation::folded(a);
        const QString right = NameCollation::folded(b);
        if (!m_collator)
            return left.compare(right);
        return collate(left, right);
    }

    // As the keys of the two compare, without making them.
    int compareWithFolded(const QString& name, const QString& foldedOther) const
    {
        if (m_ascii) {
            if (const std::optional<int> order = m_ascii->compare(name, foldedOther))
                return *order;
        }
        const QString text = NameCollation::folded(name);
        if (!m_collator) {
            const int c = text.toUtf8().compare(foldedOther.toUtf8());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return collate(text, foldedOther);
    }

    std::optional<int> compareAsciiWithFolded(QByteArrayView name, const QString& foldedOther) const
    {
        if (!m_ascii)
            return std::nullopt;
        return m_ascii->compare(name, foldedOther);
    }

    static const ThreadCollator& current()
    {
        thread_local const ThreadCollator collator;
        return collator;
    }

private:
    int collate(const QString& left, const QString& right) const
    {
        return ucol_strcoll(m_collator, reinterpret_cast<const UChar*>(left.utf16()), int32_t(left.size()),
            reinterpret_cast<const UChar*>(right.utf16()), int32_t(right.size()));
    }

    UCollator* m_collator = nullptr;
    const AsciiOrder* m_ascii = nullptr;
};

} // namespace

namespace NameCollation {

QByteArray sortKey(const QString& name)
{
    QByteArray key;
    ThreadCollator::current().withSortKey(
        name, [&](const char* bytes, qsizetype size) { key = QByteArray(bytes, size); });
    return key;
}

void appendSortKey(const QString& name, QByteArray& out)
{
    ThreadCollator::current().withSortKey(
        name, [&](const char* bytes, qsizetype size) { out.append(bytes, size); });
}

int compare(const QString& a, const QString& b)
{
    return ThreadCollator::current().compare(a, b);
}

QString folded(const QString& name)
{
    return name.toLower();
}

int compareWithFolded(const QString& name, const QString& foldedOther)
{
    return ThreadCollator::current().compareWithFolded(name, foldedOther);
}

std::optional<int> compareAsciiWithFolded(QByteArrayView name, const QString& foldedOther)
{
    return ThreadCollator::current().compareAsciiWithFolded(name, foldedOther);
}

} // namespace NameCollation
