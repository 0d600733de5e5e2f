#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// gvfs's FUSE bridge shows each mounted share as a folder named after its mount spec:
// "smb-share:server=nas,share=media,user=joe", "dav:host=filer,ssl=true,prefix=%2Fdav",
// "ftp:host=server,port=2121", "sftp:host=box,user=joe", "nfs:host=filer,volume=%2Fexport".

// The URL that mounts the share of such a folder again; none for a name that is no share's. Pure.
std::optional<QUrl> gvfsFolderShareURL(const QString& folderName);
