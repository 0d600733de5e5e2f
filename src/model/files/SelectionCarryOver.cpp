#include "model/files/SelectionCarryOver.h"

#include "platform/BackgroundPool.h"

#include <QHash>
#include <QSet>

QList<FileItemPtr> carryOverSelection(const QList<FileItemPtr>& selected, const QList<FileItemPtr>& items)
{
    if (items.isEmpty())
        return selected;

    if (selected.isEmpty())
        return {};

    // Most often the selected records are the very ones listed (a read that kept them, a view that
    // selected while the folder grew). Their pointers lie in the list itself, so they are found
    // without reaching a large folder's records and hashing their names one by one.
    if (selected.size() <= 1024) {
        QSet<const FileItem*> selectedRecords;
        selectedRecords.reserve(selected.size());
        for (const FileItemPtr& item : selected)
            selectedRecords.insert(item.get());
        const FileItem* const single = selected.size() == 1 ? selected.first().get() : nullptr;
        QList<FileItemPtr> same;
        for (const FileItemPtr& item : items) {
            if (single ? item.get() == single : selectedRecords.contains(item.get()))
                same.append(item);
        }
        if (same.size() == selectedRecords.size() && selectedRecords.size() == selected.size())
            return same;
    }

    // A URL costs far more to hash than a name, and the same URL gives the same name: URLs are
    // looked at only for the items whose name matches (large folders, small selections).
    QSet<QUrl> selectedUrls;
    QSet<QString> selectedNames;
    selectedUrls.reserve(selected.size());
    selectedNames.reserve(selected.size());
    for (const FileItemPtr& item : selected) {
        selectedUrls.insert(item->url);
        selectedNames.insert(item->fullFileName);
    }

    QList<FileItemPtr> result;
    QSet<QUrl> matchedUrls;
    QSet<QString> matchedNames;
    for (const FileItemPtr& item : items) {
        if (!selectedNames.contains(item->fullFileName))
            continue;
        if (selectedUrls.contains(item->url) && !matchedUrls.contains(item->url)) {
            matchedUrls.insert(item->url);
            matchedNames.insert(item->fullFileName);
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
        if (!item->fileID || (matchedNames.contains(item->fullFileName) && matchedUrls.contains(item->url)))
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
    const FileItemPtr* const records = items.constData();
    const auto sizeOf = [records](qsizetype begin, qsizetype end) {
        qint64 total = 0;
        for (qsizetype i = begin; i < end; ++i) {
            if (!records[i]->isDirectory && records[i]->fileSize() != -1)
                total += records[i]->fileSize();
        }
        return total;
    };
    // A large folder's records are read in pieces at once.
    return foldInPieces<qint64>(items.size(), sizeOf, [](qint64& total, qint64 part) { total += part; });
}
