/*
 * Chains the fields that decide a folder's sorting into one hash, each step seeding the next, so
 * reordering the steps changes the result.
 */
#include "model/prefs/FolderViewOptions.h"

#include <QHashFunctions>

qint64 FolderViewOptions::sortingHash() const
{
    size_t h = qHash(rawValue(sorting), QHashSeed::globalSeed());
    h = qHash(
        sortOrder == FileOrderType::Descending ? QStringLiteral("Descending") : QStringLiteral("Ascending"),
        h);
    h = qHashMulti(h, quint8(foldersFirst), quint8(foldersLast));
    // The leading 1 or 0 marks whether a key is set, so an empty metadata key is hashed
    // differently from no key.
    h = metadataSortKey ? qHashMulti(h, quint8(1), *metadataSortKey) : qHashMulti(h, quint8(0));
    h = qHashMulti(h, quint8(dateOnly));
    return qint64(h);
}
