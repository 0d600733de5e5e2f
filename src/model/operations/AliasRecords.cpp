/*
 * Keeps one small JSON file for an alias link, so that the link's device and inode are enough to
 * find the path, device and inode of its target. Writing, reading and removing share one path
 * rule, so a record is found by the same two numbers it was stored under. No state is held in
 * memory between calls.
 */
#include "model/operations/AliasRecords.h"

#include "platform/AppIdentity.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace {

QString aliasRecordPath(uint64_t device, uint64_t inode)
{
    return AliasRecords::folder() + QStringLiteral("/%1-%2.json").arg(device).arg(inode);
}

} // namespace

namespace AliasRecords {

QString folder()
{
    return AppIdentity::dataDirectory() + QStringLiteral("/Aliases");
}

void add(const QString& linkPath, const QString& targetPath)
{
    // The link is read without following it, since the record is keyed by the link itself and not
    // by its target.
    const FileAttributes link = statAttributes(linkPath, false);
    const FileAttributes target = statAttributes(targetPath, true);
    QDir().mkpath(folder());
    const QString path = aliasRecordPath(link.device, link.inode);
    // A record left by a link that was removed behind our back names an inode now reused.
    ::unlink(encodedFileName(path).constData());
    // Device and inode go in as text because a JSON number is read as a double: above 2^53
    // neighbouring values would merge, while toULongLong reads the digits back exactly.
    const QJsonObject record {{QStringLiteral("targetPath"), targetPath},
        {QStringLiteral("targetDevice"), QString::number(target.device)},
        {QStringLiteral("targetInode"), QString::number(target.inode)}};
    FileRoutines::writeNewFile(path, QJsonDocument(record).toJson(QJsonDocument::Compact), 0600);
}

std::optional<Record> find(uint64_t linkDevice, uint64_t linkInode)
{
    QFile file(aliasRecordPath(linkDevice, linkInode));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    // Damaged JSON parses to an empty object, so it fails the check below and counts as no record.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    if (!object.value(QStringLiteral("targetPath")).isString())
        return std::nullopt;
    return Record {object.value(QStringLiteral("targetPath")).toString(),
        object.value(QStringLiteral("targetDevice")).toString().toULongLong(),
        object.value(QStringLiteral("targetInode")).toString().toULongLong()};
}

void remove(uint64_t linkDevice, uint64_t linkInode)
{
    ::unlink(encodedFileName(aliasRecordPath(linkDevice, linkInode)).constData());
}

} // namespace AliasRecords
