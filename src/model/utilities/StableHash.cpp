/*
 * Turns text into numbers and UUIDs by fixed arithmetic, without a per-process seed.
 */
#include "model/utilities/StableHash.h"

#include <QCryptographicHash>

qint64 stableHash(const QString& text)
{
    quint64 h = 0; // unsigned arithmetic wraps without undefined behaviour
    // Both shifts less h make h × 65599, so "ab" gives 97, then 98 + 97 × 65599 = 6363201.
    for (const char32_t c : text.toUcs4())
        h = quint64(c) + (h << 6) + (h << 16) - h;
    return qint64(h);
}

qint64 stableHash(const QUrl& url)
{
    return stableHash(url.toString(QUrl::FullyEncoded));
}

QUuid stableUUIDForString(const QString& text)
{
    QByteArray digest = QCryptographicHash::hash(
        text.normalized(QString::NormalizationForm_C).toUtf8(), QCryptographicHash::Md5);
    digest[6] = char((quint8(digest[6]) & 0x0f) | 0x50);
    digest[8] = char((quint8(digest[8]) & 0x3f) | 0x80);
    return QUuid::fromRfc4122(digest);
}
