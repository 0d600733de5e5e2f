#pragma once

#include "model/utilities/SharedObjects.h"
#include "model/operations/FavoriteLinks.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QFileInfo>
#include <QString>
#include <QUrl>

// A favourites folder of one test's own, made the application's and read once. When it goes, the
// application has no favourites folder again.
class OwnFavorites
{
public:
    OwnFavorites()
        : path(QFileInfo(m_dir.mkdir(QStringLiteral("Favorites"))).canonicalFilePath())
    {
        workingFolders().setFavoritesFolderURL(QUrl::fromLocalFile(path));
        FavoriteLinks::shared().refresh();
    }
    ~OwnFavorites()
    {
        // The ends of the favourites commands run on the main queue.
        spinEventLoop(std::chrono::milliseconds(50));
        workingFolders().setFavoritesFolderURL(std::nullopt);
        FavoriteLinks::shared().refresh();
    }
    OwnFavorites(const OwnFavorites&) = delete;
    OwnFavorites& operator=(const OwnFavorites&) = delete;

    // The first reading of the folder is done.
    static bool loaded()
    {
        return waitUntil([] { return FavoriteLinks::shared().isLoaded(); });
    }
    // An entry of the folder, by name.
    QString entry(const QString& name) const { return path + QLatin1Char('/') + name; }

private:
    TempDir m_dir;

public:
    const QString path;
};
