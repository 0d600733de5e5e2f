/*
 * Lists one folder of a connected device, then asks for its entries' attributes in parallel on a
 * thread pool of its own. The calling thread blocks until the workers are done. Each worker fills
 * one slot of a list sized beforehand, and slots left null are dropped at the end.
 */
#include "model/files/DeviceFolderRead.h"

#include "model/devices/AfcClient.h"
#include "model/devices/DevicePaths.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

DeviceFolderRead readDeviceFolder(AfcClient& afc, const QString& udid, const QString& folder,
    std::weak_ptr<FileList> parent, const FileItemSettings& settings, const TaskHandle& task, int readers)
{
    DeviceFolderRead result;
    QStringList names;
    try {
        names = afc.contentsOfDirectory(folder);
    } catch (const std::exception&) {
        result.error = std::current_exception();
        return result;
    }
    names.removeIf([](const QString& name) { return !isUsableDeviceName(name); });
    if (task.isCancelled()) {
        result.cancelled = true;
        return result;
    }

    // Sized before the workers start, so each writes a slot of its own and none has to lock or
    // grow the list.
    QList<FileItemPtr> records(names.size());
    QList<qsizetype> indexes(names.size());
    std::iota(indexes.begin(), indexes.end(), qsizetype(0));
    QThreadPool pool;
    // A count of 0 or less still gets one thread.
    pool.setMaxThreadCount(std::max(readers, 1));
    QtConcurrent::blockingMap(&pool, indexes, [&](qsizetype index) {
        if (task.isCancelled())
            return;
        const QString path = deviceChildPath(folder, names.at(index));
        AfcAttributes attributes;
        try {
            attributes = afc.fileInfo(path);
        } catch (const std::exception&) {
            // Gone since it was listed, or the device stopped answering: the entry is left out.
            return;
        }
        const std::optional<QUrl> url = deviceEntryURL(udid, path);
        if (!url)
            return;
        records[index] = FileItem::fromDeviceAttributes(attributes, *url, parent, settings);
    });
    // After a cancel, null slots no longer mean unreadable entries, so the partial records are
    // discarded.
    if (task.isCancelled()) {
        result.cancelled = true;
        return result;
    }
    for (FileItemPtr& record : records) {
        if (record)
            result.items.append(std::move(record));
    }
    return result;
}
