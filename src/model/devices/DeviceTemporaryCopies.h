#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include "model/utilities/MyError.h"

#include <functional>
#include <optional>

class AsyncSemaphore;
struct ConnectedIDevice;

// Local copies of files on iOS devices, for what works only on local files (previews, thumbnails,
// drags to other programs), and writes of buffers back to a device. Everything here waits on the
// device: never call it on the interface thread.

// One device file read or write at a time in the whole application (1 permit).
AsyncSemaphore& deviceFileSemaphore();

// Holds the application's one device file permit for as long as it lives. Blocks: never on the
// interface thread.
class DeviceFilePermit
{
public:
    DeviceFilePermit();
    ~DeviceFilePermit();
    DeviceFilePermit(const DeviceFilePermit&) = delete;
    DeviceFilePermit& operator=(const DeviceFilePermit&) = delete;
};

// Streams the device file at `url` into the local file `localPath` (created or replaced) in reads
// of 128 KiB, then gives it the device file's modification date (Linux sets no creation date).
// `isCancelled`, when given, is asked between reads and stops the read with ECANCELED. A partly
// written local file is left to the caller.
void readFileFromAFC(const QUrl& url, const QString& localPath, ConnectedIDevice& device,
    const std::function<bool()>& isCancelled);
// The same for the device of the URL; "iOS device is not connected" without one.
void copyFileFromAFC(
    const QUrl& url, const QString& localPath, const std::function<bool()>& isCancelled = {});
// A device file, or a device folder with everything below it, to `localPath`. Names the device
// gives that could leave their folder ("", ".", "..", with "/") are refused: they stop the copy.
void copyItemFromAFC(
    const QUrl& url, const QString& localPath, const std::function<bool()>& isCancelled = {});

// A private copy of the device file: a fresh folder (0700) under the application's working folder
// holding the file under its device name. The caller removes it with removeTemporaryCopy.
QString prepareTmpFileFromAFC(const QUrl& url, const std::function<bool()>& isCancelled = {});
// Removes a copy made by prepareTmpFileFromAFC with its folder; failures are ignored.
void removeTemporaryCopy(const QString& copyPath);
// Removes a private folder of device copies with everything in it, following no link in it or in
// its place: only what lies below it goes. A missing folder is passed over; a failure is written as a
// diagnostic.
void removeDeviceCopiesFolder(const QString& folder);

// Runs `body` on a temporary copy of the device file and removes the copy before returning or
// throwing.
template <class Body> auto withTmpFileFromAFC(const QUrl& url, Body&& body) -> decltype(body(QString()))
{
    if (url.scheme() != QLatin1String("idevice"))
        throw MyError(QStringLiteral("withTmpFileFromAFC called with non-idevice URL"));
    const QString copy = prepareTmpFileFromAFC(url);
    try {
        if constexpr (std::is_void_v<decltype(body(QString()))>) {
            body(copy);
            removeTemporaryCopy(copy);
        } else {
            auto result = body(copy);
            removeTemporaryCopy(copy);
            return result;
        }
    } catch (...) {
        removeTemporaryCopy(copy);
        throw;
    }
}

// Writes dragged device items (files or folders) to local files for the program they are dropped
// on: each in a fresh private folder under the application's working folder, under its device
// name. Answers their file URLs in order, none for an item that cannot be written, whose error is
// shown to the user. Blocks on the device: worker thread.
QList<std::optional<QUrl>> writeDeviceItemsForDrop(const QList<QUrl>& items);

// Gives the device file at `url` the bytes: written under a hidden name in slices of 128 KiB and
// put in the file's place last, so that a failed write leaves the old file as it was.
void writeDataToAFC(const QByteArray& bytes, const QUrl& url);
