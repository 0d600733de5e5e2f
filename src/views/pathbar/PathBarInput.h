#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// Typed locations of the path field: "~" forms, share URLs, "\\server\share" forms and local paths.

// A typed text, classified: a share to mount, or a local path in the file system's own form (home
// folder expanded, backslash form converted), not normalised.
struct PathBarInput
{
    enum class Kind { remote, local };
    Kind kind = Kind::local;
    QUrl url; // remote
    QString path; // local

    static PathBarInput remote(const QUrl& url) { return {Kind::remote, url, {}}; }
    static PathBarInput local(const QString& path) { return {Kind::local, {}, path}; }
    bool operator==(const PathBarInput&) const = default;
};

// One mounted SMB share: where "\\server\share" is reached on this machine.
struct ShareMount
{
    QString server;
    QString share;
    QString mountPoint; // without a trailing "/"
};

// The SMB shares mounted now: cifs mounts of "//server/share" and gvfs share folders. Reads the mount
// table and lists the gvfs folder: not on the GUI thread.
std::vector<ShareMount> currentShareMounts();

// The classification. `home` is the user's home folder; `shares` the mounted shares a backslash form
// may name. No side effects; any thread.
PathBarInput parsePathBarInput(
    const QString& text, const QString& home, const std::vector<ShareMount>& shares);

// A full path in the notation the user typed, so that a completion keeps it: "~" forms for a text
// typed with "~", the backslash form for a text typed with two backslashes when the path lies on a
// mounted share; otherwise the path itself. Any thread.
QString typedFormOfPath(const QString& path, const QString& typedText, const QString& home,
    const std::vector<ShareMount>& shares);

// What a typed text leads to, worked out off the GUI thread.
struct PathBarTarget
{
    PathBarInput input;
    // The local path to go to: relative texts resolved against the window's folder.
    QString resolvedPath;
    bool valid = false;
};

// Whether the text is usable: a share URL, or a local path that names a folder (a link to one
// included) or an existing archive. A relative text is taken from `currentFolder` (a local folder
// path; empty when the window shows none, and the text is then invalid). Reads the file system behind
// the volume probe, so a dead share answers "invalid" within the probe's limit: not on the GUI thread.
PathBarTarget evaluatePathBarText(const QString& text, const QString& currentFolder, const QString& home,
    const std::vector<ShareMount>& shares);
