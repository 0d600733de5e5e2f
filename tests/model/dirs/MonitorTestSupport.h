/*
 * Gives the monitoring tests an empty start and a record of what monitoring asks for:
 * MonitorTestState clears the shared structures and puts its own callbacks into MonitorServices,
 * and folderUrl builds the URLs the tests register.
 */
#pragma once

#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/MonitorPathIndex.h"
#include "model/dirs/MonitorServices.h"
#include "model/dirs/SMBChangeWatches.h"

#include <QStringList>

// Every monitoring structure is process-wide: each test starts from empty ones and records what the
// monitoring asks of the tree and the menus.
struct MonitorTestState
{
    QStringList repopulated;
    QStringList requested;
    int menuRefreshes = 0;
    QList<QObject*> ownersTold;

    MonitorTestState()
    {
        DirMonitor2::destroySharedForTesting();
        SMBChangeWatches::destroySharedForTesting();
        MonitorServices::reset();
        monitorRegistry().clear();
        treeNodeURLs().clear();
        MonitorPathIndex::shared().clear();
        DirMonitor2::suspendCounts().clear();
        DirMonitor2::pendingSuspendedURLs().clear();
        auto& services = MonitorServices::shared();
        // These callbacks hold a pointer to this object, so it must stay where it was built, and
        // the destructor resets the services before the lists go away.
        services.repopulateNode = [this](const QString& key) { repopulated.append(key); };
        services.requestRepopulation = [this](const QString& key) { requested.append(key); };
        services.menuRule = [this] { ++menuRefreshes; };
        services.ownerRule = [this](QObject* owner) { ownersTold.append(owner); };
        // With no user trash and no match, no path is treated as trash in these tests.
        services.userTrashPath = [] { return std::optional<QString>(); };
        services.trashFolderPathMatch = [](const QString&) { return false; };
    }
    ~MonitorTestState()
    {
        DirMonitor2::destroySharedForTesting();
        SMBChangeWatches::destroySharedForTesting();
        monitorRegistry().clear();
        treeNodeURLs().clear();
        MonitorPathIndex::shared().clear();
        MonitorServices::reset();
    }
};

// The trailing slash marks a folder. It is added only when absent, so "/srv" becomes "/srv/" and
// "/" stays as it is.
inline QUrl folderUrl(const QString& path)
{
    return QUrl::fromLocalFile(path.endsWith('/') ? path : path + '/');
}
