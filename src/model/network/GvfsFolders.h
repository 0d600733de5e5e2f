#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// gvfs's FUSE bridge shows each mounted share as a folder named after its mount spec:
// "smb-share:server=nas,share=media,user=joe", "dav:host=filer,ssl=true,prefix=%2Fdav",
// "ftp:host=server,port=2121", "sftp:host=box,user=joe", "nfs:host=filer,volume=%2Fexport".

// Where gvfs's FUSE bridge of this session keeps its share folders: "gvfs" in the session's runtime
// folder. Pure.
QString gvfsSessionBridge();

// The URL that mounts the share of such a folder again; none for a name that is no share's. Pure.
std::optional<QUrl> gvfsFolderShareURL(const QString& folderName);

// The names of the share folders in gvfs's FUSE folder `bridge`, by name alone (a stat of a share's
// folder waits on its server). Listing the folder itself can wait on a share whose server hangs: it
// runs on a thread of its own and is given up after two seconds, and while one listing of a folder
// still hangs no other is started. Blocks for at most that long.
QStringList gvfsShareFolderNames(const QString& bridge);
// The same, none when the folder could not be listed (it did not answer, or refused).
std::optional<QStringList> gvfsShareFolderNamesIfListed(const QString& bridge);

// How the desktop names the share of a gvfs bridge folder at `path` (a folder directly in a gvfs
// FUSE mount): "media on nas" for a share of a server, the server for ftp and sftp. None for any
// other path. Reads the mount table only.
std::optional<QString> gvfsShareDisplayName(const QString& path);
// The share folder of gvfs's FUSE bridge that holds `path` (the share folder itself or what lies in
// it); none for a path in no share, the bridge itself among them. Reads the mount table only.
std::optional<QString> gvfsShareFolderOf(const QString& path);
// The same for a bridge folder's name alone.
std::optional<QString> gvfsShareDisplayNameOfFolder(const QString& folderName);
