#pragma once

#include "model/files/TaskHandle.h"
#include "model/search/MetadataQuery.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>

// One entry of a device that a name search found: its "idevice" URL and the attributes the
// device's file service gave for it ("st_ifmt", "st_size", ...).
struct DeviceNameMatch
{
    QUrl url;
    QMap<QString, QString> attributes;
};

// How often a device walk hands its matches on, at most.
inline constexpr int deviceMatchInterval = 100;

// Walks the folder tree below an "idevice://UDID/path" location on its device's file service,
// depth first (of one folder's subfolders the last listed first), and hands on the entries whose
// names satisfy `query` in the order found, a batch at most every `deviceMatchInterval` ms and
// the rest at the end. Folders that cannot be listed and entries that cannot be read are passed
// over; links are not followed. A device that is not connected gives nothing. Stops within one
// entry of `task` being cancelled. Blocks on the device: never on the main thread.
void walkDeviceNames(const QUrl& location, const QueryNode& query, const TaskHandle& task,
    const std::function<void(QList<DeviceNameMatch>)>& batch);
