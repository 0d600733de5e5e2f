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

    QByteArray sortKey(const QString& name) const
    {
        const QString text = name.toLower();
        if (!m_collator)
            return text.toUtf8();
        // Made in a buffer of the thread's and copied at its length: a large folder holds one key
        // per item while it sorts.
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
        return QByteArray(reinterpret_cast<const char*>(buffer.data()), std::max(0, length - 1));
    }

    int compare(const QString& a, const QString& b) const
    {
        const QString left = a.toLower();
        const QString right = b.toLower();
        if (!m_collator)
            return left.compare(right);
        return ucol_strcoll(m_collator, reinterpret_cast<const UChar*>(left.utf16()), int32_t(left.size()),
            reinterpret_cast<const UChar*>(right.utf16()), int32_t(right.size()));
    }

    static const ThreadCollator& current()
    {
        thread_local const ThreadCollator collator;
        return collator;
    }

private:
    UCollator* m_collator = nullptr;
};

} // namespace

namespace NameCollation {

QByteArray sortKey(const QString& name)
{
    return ThreadCollator::current().sortKey(name);
}

int compare(const QString& a, const QString& b)
{
    return ThreadCollator::current().compare(a, b);
}

} // namespace NameCollation
