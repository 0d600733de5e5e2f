#include "model/utilities/NameCollation.h"

#include <QLocale>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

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
        if (m_collator)
            ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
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
        const QString left = NameCollation::folded(a);
        const QString right = NameCollation::folded(b);
        if (!m_collator)
            return left.compare(right);
        return collate(left, right);
    }

    // As the keys of the two compare, without making them.
    int compareWithFolded(const QString& name, const QString& foldedOther) const
    {
        const QString text = NameCollation::folded(name);
        if (!m_collator) {
            const int c = text.toUtf8().compare(foldedOther.toUtf8());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return collate(text, foldedOther);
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

} // namespace NameCollation
