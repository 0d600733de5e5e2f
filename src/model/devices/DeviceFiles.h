#pragma once

#include "model/devices/AfcClient.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

struct ConnectedIDevice;

// Items on connected iOS devices, addressed by "idevice://UDID/path" URLs. Every function here
// waits on the device: never call one on the interface thread.

// "iOS device is not connected" and "Cannot copy or move items between two iOS devices.", in the
// user's language.
QString deviceNotConnectedText();
QString betweenDevicesText();

// Whether the device reports the item as a folder; false when it is gone or the service fails.
bool deviceItemIsDirectory(const QUrl& url);
// Whether the device is connected and reports the item.
bool deviceFileInfo(const QUrl& url);
// The item's "st_size"; 0 when the device, the item or the value is missing.
uint64_t afcItemSize(const QUrl& url);

struct DeviceTreeSize
{
    uint64_t items = 0;
    uint64_t bytes = 0;
};
// Adds the entries below the device folder `path` and the bytes of its files to `size`, walking
// subfolders; entries whose attributes cannot be read, and names that would leave their folder,
// are passed over. Throws a cancellation error when `isCancelled` says so (asked before every
// entry), and the device's error when a folder cannot be listed.
void afcAccumulateTreeSize(
    const QString& path, AfcClient& afc, DeviceTreeSize& size, const std::function<bool()>& isCancelled);
// The items below the device folder and their bytes; throws MyError "iOS device is not connected"
// when the device is absent.
DeviceTreeSize afcDirectorySize(const QUrl& url, const std::function<bool()>& isCancelled);

// Whether the device has an item at `path`; throws the device's error other than "no such item".
bool deviceItemExists(AfcClient& afc, const QString& path);
// A hidden name beside `path` on the device, for an item under construction or put aside.
QString deviceStagingPath(const QString& path);

// Moves the item at `from` to `to` on one device. A taken `to` fails as an existing file (EEXIST)
// unless it is the item itself under another case of its name (a device's file system ignores
// case); with `replaceExisting` the item there is put aside first and removed only once the moved
// one has its name, and gets its name back when that fails.
void moveOnDevice(AfcClient& afc, const QString& from, const QString& to, bool replaceExisting);

// Moves an item within one device, as moveOnDevice. Throws MyError when the source's device is
// absent or the destination is on no device or on another one.
void deviceMoveItem(const QUrl& source, const QUrl& destination, bool replaceExisting = false);

// The connected device of an "idevice" URL with its file service; throws MyError "iOS device is not
// connected" without one.
std::shared_ptr<ConnectedIDevice> requireConnectedDevice(const QUrl& url);

// Makes the folder at the URL: its parent must be a folder, and nothing may be there yet (EEXIST).
void makeDeviceFolder(const QUrl& url);
// Removes the folder at the URL only while it is empty; whatever was put into it since keeps it.
// Gives false, removing nothing, when it is not empty.
bool removeEmptyDeviceFolder(const QUrl& url);
// Removes the item at the URL and, for a folder, everything in it.
void removeDeviceItem(const QUrl& url);
// The names in the device folder at the URL that can be addressed ("." and ".." and names that
// would leave the folder left out).
QStringList deviceFolderNames(const QUrl& url);

// Writes a new file at the URL with `contents`, under a hidden name first and named last, never over
// an existing item (EEXIST). Gives the written file's stamp (its size and modification time).
QString writeNewDeviceFile(const QUrl& url, const QByteArray& contents);
// The whole contents of the device file at the URL.
QByteArray readDeviceFile(const QUrl& url);
// Gives the existing device file at the URL `contents`: written under a hidden name first, then put
// in the file's place, so that a failed write leaves the file as it was.
void replaceDeviceFileContents(const QUrl& url, const QByteArray& contents);
// Removes the file at the URL only while its stamp is `stamp`; false, keeping it, otherwise. A file
// already gone counts as removed.
bool removeDeviceFileIfUnchanged(const QUrl& url, const QString& stamp);
