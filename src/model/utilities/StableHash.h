#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

// Values that depend only on their text and are the same in every run, for identifiers that are
// stored or compared across launches (QHash is seeded per process and would not do).

// The sdbm hash over the text's Unicode scalar values, h = h × 65599 + c, wrapping at 64 bits.
qint64 stableHash(const QString& text);
// stableHash of the URL's absolute, percent-encoded text.
qint64 stableHash(const QUrl& url);

// A UUID from the MD5 of the text's NFC form (version nibble 5, RFC 4122 variant), so texts that
// differ only in Unicode normalisation share an identifier.
QUuid stableUUIDForString(const QString& text);
