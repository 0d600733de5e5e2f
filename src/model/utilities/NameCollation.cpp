#include "model/utilities/NameCollation.h"

#include <QLocale>

#include <unicode/ucol.h>

#include <algorithm>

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
        QByteArray key(64, Qt::Uninitialized);
        const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
        int32_t length = ucol_getSortKey(m_collator, chars, int32_t(text.size()),
            reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
        if (length > key.size()) {
            key.resize(length);
            length = ucol_getSortKey(m_collator, chars, int32_t(text.size()),
                reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
        }
        // The key ends with a zero byte, which the comparison does not need.
        key.resize(std::max(0, length - 1));
        return key;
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
