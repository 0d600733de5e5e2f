#pragma once

#include "model/operations/OperationRun.h"

#include <QUrl>

// Copies and moves of items on an iOS device, through the device's file service, over an
// operation's run; the copy and move of local items hands device items here.
class DeviceTransferWork
{
public:
    explicit DeviceTransferWork(OperationRun& run);

    // The counterpart of copyOrMove for a source or a destination on an iOS device, through the
    // device's file service: the same results, the same safety (nothing
    // under the final name until the item is whole, only what was copied removed from the source).
    // Within one device a move is a rename there and a copy goes through the computer; throws
    // MyError between two devices or when the device is not connected.
    Success copyOrMoveDevice(const QUrl& source, const QUrl& destination, Queue* queue, bool removeSource,
        bool quiet, bool replaceExisting = false);

    // The undo of a copy or a duplicate on a device: removes the copy while its files and folders
    // still match its source's, else throws MyError and keeps it. A copy already gone is fine.
    // Worker thread.
    void removeDeviceCopy(const QUrl& source, const QUrl& copy);

private:
    OperationRun& m_run;
};
