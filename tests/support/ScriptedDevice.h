#pragma once

#include "model/files/FileItem.h"
#include "model/utilities/SharedObjects.h"
#include "support/FolderAfcClient.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

// A phone for the tests (the folder double, connected while the object lives) with the
// application's working folder, where the copies of device files go, in a folder of its own.
class ScriptedDevice : public ConnectedFolderDevice
{
public:
    ScriptedDevice(const QString& folder, QString udid)
        : ConnectedFolderDevice(std::move(udid), folder)
        , m_savedWorkFolder(workingFolders().appWorkFolderURL())
    {
        WorkingFolders& working = workingFolders();
        working.set(working.privateTrashFolderURL(), QUrl::fromLocalFile(m_work.path()),
            working.favoritesFolderURL());
    }
    ~ScriptedDevice()
    {
        WorkingFolders& working = workingFolders();
        working.set(working.privateTrashFolderURL(), m_savedWorkFolder, working.favoritesFolderURL());
    }

    const QString& workFolder() const { return m_work.path(); }
    // The private copies of device files still on disk.
    QStringList copiesLeft() const
    {
        return QDir(m_work.filePath(QStringLiteral("DeviceCopies")))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The record of the file at `devicePath`, as a device folder's listing makes it.
    FileItemPtr item(const QString& devicePath, std::weak_ptr<FileList> parent = {}) const
    {
        const QMap<QString, QString> attributes {{QStringLiteral("st_ifmt"), QStringLiteral("S_IFREG")},
            {QStringLiteral("st_size"), QString::number(QFileInfo(afc->localPath(devicePath)).size())},
            {QStringLiteral("st_mtime"), QStringLiteral("1700000000000000000")}};
        return FileItem::fromDeviceAttributes(attributes, url(devicePath), std::move(parent));
    }

private:
    TempDir m_work;
    std::optional<QUrl> m_savedWorkFolder;
};
