#pragma once

#include "model/utilities/SharedObjects.h"
#include "support/TempDir.h"

#include <QFile>
#include <QString>
#include <QUrl>

#include <optional>

// A home Trash ($XDG_DATA_HOME/Trash) and a private trash of one test's own, inside its folder; the
// cut lists start empty. Everything is set back when it goes.
class OwnTrashes
{
public:
    explicit OwnTrashes(const TempDir& dir)
        : privateTrash(dir.mkdir(QStringLiteral("private-trash")))
        , homeTrashFiles(dir.filePath(QStringLiteral("data/Trash/files")))
        , homeTrashInfo(dir.filePath(QStringLiteral("data/Trash/info")))
        , m_savedDataHome(qgetenv("XDG_DATA_HOME"))
        , m_savedPrivateTrash(workingFolders().privateTrashFolderURL())
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        workingFolders().setPrivateTrashFolderURL(QUrl::fromLocalFile(privateTrash));
        cutItems().clear();
        cutToTrashItems().clear();
    }
    ~OwnTrashes()
    {
        workingFolders().setPrivateTrashFolderURL(m_savedPrivateTrash);
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        cutItems().clear();
        cutToTrashItems().clear();
    }
    OwnTrashes(const OwnTrashes&) = delete;
    OwnTrashes& operator=(const OwnTrashes&) = delete;

    const QString privateTrash;
    const QString homeTrashFiles;
    const QString homeTrashInfo;

private:
    QByteArray m_savedDataHome;
    std::optional<QUrl> m_savedPrivateTrash;
};
