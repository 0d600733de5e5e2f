// The query of a saved-search file, which may come from anywhere.
#include "FuzzSupport.h"

#include "model/search/RawQuery.h"

#include <QDateTime>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QDateTime now = QDateTime::fromString(QStringLiteral("2026-06-15T12:00:00Z"), Qt::ISODate);
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    if (const std::optional<QueryNode> query = parseRawQuery(text, now))
        query->needsLastUse();
    // Saved searches are rewritten before they are parsed.
    if (const std::optional<QueryNode> query = parseRawQuery(normalizeRawQuery(text, now), now))
        query->needsLastUse();
    return 0;
}
