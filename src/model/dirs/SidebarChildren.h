#pragma once

#include <QUrl>

#include <optional>
#include <vector>

// One child of a folder as the sidebar shows it.
struct URLResolution
{
    // The location shown and opened: the entry itself, or for a link where it leads.
    QUrl url;
    // The entry as it was listed (the link itself for a link).
    QUrl oldUrl;
    // `url` differs from the listed entry.
    bool isResolved = false;
    // The file number of the listed entry (of the link itself for a link); none when its status
    // could not be read.
    std::optional<quint64> fileID;
    // A link to the folder itself or to a folder above it ("." or ".."): shown as the link it is,
    // never expanded, since each level would hold the same link again. `url` is the link itself.
    bool isLoop = false;
};

// The children the sidebar shows under `folder` (a URL ending in "/"): its folders, its archives and
// the links that lead to either, each link given as where it leads; no location comes twice. Folders
// and archives come in listing order, then the links. "/", the Trash and (with the setting
// "containersInICloud") the applications and cloud-drive folders are listed as the one folder the user
// sees. A URL without the trailing "/" gives no children. Throws SystemError when the folder cannot be
// read (in the POSIX domain for a folder that cannot be opened). Blocks on the file system, up to 2 s
// for each link into a share that does not answer: not on the GUI thread.
std::vector<URLResolution> listSidebarChildren(const QUrl& folder);

// `listSidebarChildren`, or none when `folder` holds more than `count` folders and archives, reading
// no further than it takes to know; links are not counted. Folders listed as merged ("/", the
// Trash...) are listed whole. Throws and blocks as `listSidebarChildren` does.
std::optional<std::vector<URLResolution>> listSidebarChildrenUpTo(const QUrl& folder, std::optional<size_t> count);
