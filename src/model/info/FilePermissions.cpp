/*
 * Reads owner, group, mode bits and flags of items from the file system and turns numeric ids into
 * names. readFilePerms calls accountName and groupName for each item whose attributes could be
 * read and falls back to the number when they give none. A failing read leaves the defaults of its
 * record and goes on.
 */
#include "model/info/FilePermissions.h"

#include "model/files/FileResourceValues.h"
#include "platform/FileSystem.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

std::optional<QString> accountName(unsigned uid)
{
    // The entry's strings live in this buffer, so the name is copied into a QString before it
    // goes. An entry too long for it counts as no name.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

std::optional<QString> groupName(unsigned gid)
{
    std::vector<char> buffer(16384);
    group entry {};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->gr_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->gr_name);
}

QList<FilePerms> readFilePerms(const QList<QUrl>& urls)
{
    QList<FilePerms> records;
    records.reserve(urls.size());
    for (const QUrl& url : urls) {
        FilePerms record;
        record.url = url;
        const QString path = localFilePath(url);
        try {
            // The item itself, never what a link points to: that is what the changes act on.
            const FileAttributes attributes = statAttributes(path, false);
            // Masks off the file type: 0100644 becomes 0644.
            record.posix = int(attributes.mode & 07777);
            // An id without a name reads as its number, as `ls -l` shows it.
            record.owner = accountName(attributes.uid).value_or(QString::number(attributes.uid));
            record.group = groupName(attributes.gid).value_or(QString::number(attributes.gid));
            record.locked = attributes.isImmutable();
        } catch (const std::exception&) { }
        // A separate try, so the hidden flag is still read when the attributes failed.
        try {
            record.hidden = readFileResourceValues(path).isHidden.value_or(false);
        } catch (const std::exception&) { }
        records << record;
    }
    return records;
}
