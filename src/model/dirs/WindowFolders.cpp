/*
 * Turns tree nodes into the folder a window state holds, paired with facts that `folderFactsOf`
 * reads from the node. `setCurrentFolder` passes a null node on with empty facts. `startAt` first
 * puts the node from `homeOrRoot` in place of null, so it can read the facts without a check.
 */
#include "model/dirs/WindowFolders.h"

#include "model/dirs/DirTree.h"
#include "model/prefs/Preferences.h"
#include "platform/FileSystem.h"

DirItemPtr homeOrRoot(const Preferences& preferences)
{
    DirItem::Init init;
    if (preferences.showHome()) {
        // The tree's own form of the path (no trailing "/"), so the node matches the Home root.
        init.path = localFilePath(DirTree::shared().homeDir);
        // "/home/u/" becomes "/home/u"; the length test keeps a lone "/".
        while (init.path.size() > 1 && init.path.endsWith(u'/'))
            init.path.chop(1);
        init.prefix = QStringLiteral("home:");
        init.name = QStringLiteral("Home");
        init.nodeType = QStringLiteral("home");
        init.children = DirItemList {};
    } else {
        init.path = QStringLiteral("/");
        init.name = QString();
        init.children = DirItemList {};
    }
    return DirItem::create(init);
}

FolderFacts folderFactsOf(const DirItem& node)
{
    FolderFacts facts;
    facts.url = node.destinationUrl;
    facts.isArchive = node.isArchive;
    facts.isRemote = node.isRemote();
    facts.volumeID = node.volumeID();
    // Searches, tags and ratings are told by flags, the recent list by its key.
    facts.isMixedListing = node.isSearchNode || node.isTagNode || node.isTextTagNode || node.isRatingNode
        || node.key() == QLatin1String("recent:");
    return facts;
}

void setCurrentFolder(States& states, const DirItemPtr& node)
{
    states.setCurrDir(node, node ? folderFactsOf(*node) : FolderFacts {});
}

void startAt(States& states, DirItemPtr node)
{
    if (!node)
        node = homeOrRoot(states.preferences());
    states.setFirstDir(node, folderFactsOf(*node));
}
