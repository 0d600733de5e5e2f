#include "model/files/SelectionCarryOver.h"

#include <QHash>
#include <QSet>

QList<FileItemPtr> carryOverSelection(const QList<FileItemPtr>& selected, const QList<FileItemPtr>& items)
{
    if (items.isEmpty())
        return selected;

    QSet<QUrl> selectedUrls;
    selectedUrls.reserve(selected.size());
    for (const FileItemPtr& item : selected)
        selectedUrls.insert(item->url);

    QList<FileItemPtr> result;
    QSet<QUrl> matchedUrls;
    for (const FileItemPtr& item : items) {
        if (selectedUrls.contains(item->url) && !matchedUrls.contains(item->url)) {
            matchedUrls.insert(item->url);
            result.append(item);
        }
    }
    if (result.size() >= selected.size())
        return result;

    QList<FileItemPtr> missing;
    for (const FileItemPtr& item : selected) {
        if (item->fileID && !matchedUrls.contains(item->url))
            missing.append(item);
    }
    if (missing.isEmpty())
        return result;

    QHash<quint64, FileItemPtr> candidates;
    QSet<quint64> ambiguous;
    for (const FileItemPtr& item : items) {
        if (!item->fileID || matchedUrls.contains(item->url))
            continue;
        if (candidates.contains(*item->fileID))
            ambiguous.insert(*item->fileID);
        candidates.insert(*item->fileID, item);
    }

    for (const FileItemPtr& item : missing) {
        if (ambiguous.contains(*item->fileID))
            continue;
        const FileItemPtr candidate = candidates.take(*item->fileID);
        if (candidate && candidate->creationDate == item->creationDate)
            result.append(candidate);
    }
    return result;
}

qint64 sizeOfFiles(const QList<FileItemPtr>& items)
{
    qint64 total = 0;
    for (const FileItemPtr& item : items) {
        if (!item->isDirectory && item->fileSize() != -1)
            total += item->fileSize();
    }
    return total;
}
