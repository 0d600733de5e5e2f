#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Names and places on a connected iOS device. Pure functions; any thread.

// A name the device gave for an entry that can be shown and addressed: not empty, not "." or "..",
// without "/" or NUL. The device names its own entries; one that would reach outside its folder
// is never taken.
bool isUsableDeviceName(const QString& name);

// The UDID of a sidebar prefix "idevice-" + UDID + ":"; none for any other prefix.
std::optional<QString> udidOfDevicePrefix(const QString& prefix);

// The device path of a URL: its path, "/" when empty.
QString devicePathOf(const QUrl& url);

// The full path of the entry `name` in the device folder `folder` ("" and "/" are the root; a
// trailing "/" is not doubled).
QString deviceChildPath(const QString& folder, const QString& name);

// "idevice://" + UDID + the full path, percent-encoded as a URL path; none when it forms no valid URL.
std::optional<QUrl> deviceEntryURL(const QString& udid, const QString& fullPath);
