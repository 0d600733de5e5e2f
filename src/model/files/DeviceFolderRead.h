#pragma once

#include "model/files/FileItem.h"
#include "model/files/TaskHandle.h"

#include <QList>
#include <QString>

#include <exception>
#include <memory>

class AfcClient;
class FileList;

// What a read of one folder of a connected iOS device found.
struct DeviceFolderRead
{
    // One record per entry whose attributes could be read, in no particular order.
    QList<FileItemPtr> items;
    // The folder could not be listed (an AfcError); the items are then empty.
    std::exception_ptr error;
    bool cancelled = false;
};

// Device attribute requests in flight at once: the file service answers one connection's requests
// in turn, so more would only queue on the device while holding threads here.
inline constexpr int deviceAttributeReaders = 4;

// Lists the device folder `folder` ("/" for the root) through `afc` and builds one record per entry
// from the entry's attributes, asking for at most `readers` entries' attributes at a time. "." and
// "..", and names that would reach outside the folder, are left out, as are entries whose
// attributes cannot be read or whose URL would be invalid. Stops early when `task` is cancelled.
// Blocks on the device: never on the main thread.
DeviceFolderRead readDeviceFolder(AfcClient& afc, const QString& udid, const QString& folder,
    std::weak_ptr<FileList> parent, const FileItemSettings& settings, const TaskHandle& task,
    int readers = deviceAttributeReaders);
