#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// What the permissions section reads of one item.
struct FilePerms
{
    QUrl url;
    // The permission bits (set-id, sticky, rwx), -1 when they cannot be read.
    int posix = -1;
    std::optional<QString> owner;
    std::optional<QString> group;
    bool hidden = false;
    // The immutable flag.
    bool locked = false;
    // Linux has one immutable flag; nothing is immutable to the system alone.
    bool systemImmutable = false;
};

// One record per item, in order, never failing: an unreadable item has posix -1, no owner or group
// and no flags. Reads the file system: never on the main thread.
QList<FilePerms> readFilePerms(const QList<QUrl>& urls);

// The account and group names of ids; none when the system knows no name. Any thread.
std::optional<QString> accountName(unsigned uid);
std::optional<QString> groupName(unsigned gid);
