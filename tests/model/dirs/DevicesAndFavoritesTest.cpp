/*
 * Checks two parts of the sidebar tree: the root nodes that follow device notices, and the stored
 * order of the favourites. The device tests post notices, or go through the shared IDeviceManager,
 * and then look up roots in DirTree by their prefix; the recording view shows how often the tree
 * was refreshed. The order tests put a list into Preferences, call one function and compare the
 * list it returns or leaves stored. The last test lists a real temporary folder and needs the
 * event loop.
 */
#include "DirTreeFixture.h"
#include "model/utilities/SharedObjects.h"

#include "model/devices/IDeviceManager.h"
#include "model/dirs/FavoritesOrder.h"
#include "platform/NotificationCenter.h"

using DeviceNodesTest = DirTreeFixture;

namespace {

// Several tests read the tree right after this returns, so they depend on the observers having run
// within the call.
void post(const QString& name, const QVariantMap& info)
{
    NotificationCenter::defaultCenter().post(name, info);
}

// Gathers each match instead of stopping at the first, so a duplicate root shows up as a wrong
// count. Udid U1 matches only the exact prefix "idevice-U1:".
std::vector<DirItemPtr> deviceRoots(const QString& udid)
{
    std::vector<DirItemPtr> roots;
    for (const DirItemPtr& node : DirTree::shared().allData) {
        if (node->prefix == "idevice-" + udid + ":")
            roots.push_back(node);
    }
    return roots;
}

QList<QUrl> urls(std::initializer_list<const char*> paths)
{
    QList<QUrl> result;
    for (const char* path : paths)
        result << fileURL(QString::fromLatin1(path), true);
    return result;
}

} // namespace

TEST_F(DeviceNodesTest, trustThenConnectLeavesTheRealRoot)
{
    post("IDeviceAwaitingTrust", {{"udid", "U1"}});
    // A repeated request must reuse the waiting root, not add a second one.
    post("IDeviceAwaitingTrust", {{"udid", "U1"}});
    auto roots = deviceRoots("U1");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_TRUE(roots[0]->isUnmounted);
    // The children are unset, not an empty list: nothing has been listed for a device that is not
    // yet trusted.
    EXPECT_FALSE(roots[0]->children.has_value());

    IDeviceManager::shared().deviceConnected(
        std::make_shared<ConnectedIDevice>(ConnectedIDevice {"U1", "Al's iPad", nullptr, "iPad13,1", IDeviceConnectionType::usb, {}}));
    // The connection reaches the tree later, through the event loop. The size is tested first so
    // that [0] is never read from an empty list.
    ASSERT_TRUE(
        waitUntil([] { return deviceRoots("U1").size() == 1 && !deviceRoots("U1")[0]->isUnmounted; }));
    roots = deviceRoots("U1");
    EXPECT_EQ(*roots[0]->name, QString("Al's iPad"));
    // The node shows the symbol of the device's product type.
    EXPECT_EQ(roots[0]->customIcon, QString("ipad"));
    EXPECT_EQ(deviceSymbolName("iPad13,1"), QString("ipad"));
    EXPECT_EQ(deviceSymbolName("iPhone14,2"), QString("iphone"));
    EXPECT_EQ(deviceSymbolName("Watch6,1"), QString("applewatch"));
    EXPECT_TRUE(roots[0]->isExternal);
    EXPECT_EQ(roots[0]->destinationUrl, QUrl("idevice://U1/"));
    // Placed at the section's place of the stored order: after home, before nothing else here.
    EXPECT_EQ(DirTree::shared().allData.back(), roots[0]);

    // A connected device is not disturbed by a late trust request.
    post("IDeviceAwaitingTrust", {{"udid", "U1"}});
    // Compares pointers: the very same node must remain, not an equal replacement.
    EXPECT_EQ(deviceRoots("U1")[0], roots[0]);
    // The manager is shared, so the device would otherwise stay connected for later tests.
    IDeviceManager::shared().deviceDisconnected("U1");
    ASSERT_TRUE(waitUntil([] { return deviceRoots("U1").empty(); }));
}

TEST_F(DeviceNodesTest, pairingFailuresRelabelOrRemoveAndCoalesce)
{
    post("IDeviceAwaitingTrust", {{"udid", "U2"}});
    // Drops the calls recorded for the trust request so far, so the count below is about the
    // failures.
    view->calls.clear();
    post("IDevicePairingFailed", {{"udid", "U2"}, {"reason", "retriesExhausted"}});
    post("IDevicePairingFailed", {{"udid", "U2"}, {"reason", "other"}});
    // Without a reason the failure is handled like retriesExhausted and other: the root stays and
    // is relabelled. Three posts in a row may cause one refresh only.
    post("IDevicePairingFailed", {{"udid", "U2"}});
    EXPECT_EQ(*deviceRoots("U2")[0]->name, QString("Reconnect to pair"));
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(view->count("refresh(true)"), 1);

    // A refusal is the case that removes the root, and it does so before the post returns.
    post("IDevicePairingFailed", {{"udid", "U2"}, {"reason", "userDenied"}});
    EXPECT_TRUE(deviceRoots("U2").empty());

    // Lets a refresh left over from the removal run before the calls are cleared; otherwise it
    // would be counted against the notices below.
    spinEventLoop(std::chrono::milliseconds(20));
    view->calls.clear();
    post("IDeviceDisconnected", {{"udid", "nobody"}});
    // A udid that is a number, and matches no root, must not cause a refresh either.
    post("IDevicePairingFailed", {{"udid", 5}});
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_TRUE(view->calls.isEmpty());
}

TEST_F(DeviceNodesTest, disconnectRemovesOnlyParentlessRoots)
{
    post("IDeviceAwaitingTrust", {{"udid", "U3"}});
    // Has the prefix of a device root but also a parent, so matching by prefix alone would wrongly
    // remove it.
    const DirItemPtr stray
        = DirItem::create({.prefix = "idevice-U3:", .parent = DirTree::shared().allData[0]});
    DirTree::shared().allData.push_back(stray);
    view->calls.clear();
    post("IDeviceDisconnected", {{"udid", "U3"}});
    EXPECT_EQ(deviceRoots("U3"), std::vector<DirItemPtr> {stray});
    // Read without running the event loop, so the refresh has to happen within the post.
    EXPECT_EQ(view->count("refresh(true)"), 1);
}

using FavoritesOrderTest = DirTreeFixture;

TEST_F(FavoritesOrderTest, rebuildKeepsHiddenEntriesBehindTheirAnchor)
{
    EXPECT_EQ(rebuildFavoritesOrder(urls({"/f/B", "/f/A"})), urls({"/f/B", "/f/A"}));
    // Rebuilding only returns the new order; nothing has been stored, so there is no index.
    EXPECT_EQ(favoritesOrderIndex(QUrl::fromLocalFile("/f/A")), std::nullopt);

    Preferences::shared().setFavoritesOrder(urls({"/f/A", "/f/h1", "/f/B", "/f/h2"}));
    // The entries not passed in, h1 and h2, follow the one they stood behind: h1 goes with A and
    // h2 with B. The visible order B, A thus becomes B, h2, A, h1.
    EXPECT_EQ(rebuildFavoritesOrder(urls({"/f/B", "/f/A"})), urls({"/f/B", "/f/h2", "/f/A", "/f/h1"}));
    Preferences::shared().setFavoritesOrder(urls({"/f/h0", "/f/A", "/f/B"}));
    // h0 has no visible entry before it, so it stays at the front.
    EXPECT_EQ(rebuildFavoritesOrder(urls({"/f/B", "/f/A"})), urls({"/f/h0", "/f/B", "/f/A"}));
    Preferences::shared().setFavoritesOrder(urls({"/f/A", "/f/B", "/f/A"}));
    // A stands at 0 and 2; the first position counts, and the duplicate must do no harm.
    EXPECT_EQ(favoritesOrderIndex(QUrl::fromLocalFile("/f/A")), 0);
}

TEST_F(FavoritesOrderTest, renameFollowsOnlyFavouritesInTheFolder)
{
    workingFolders().setFavoritesFolderURL(fileURL("/f", true));
    Preferences::shared().setFavoritesOrder(urls({"/f/A", "/f/B", "/elsewhere/C"}));
    followRenamedFavorite(QUrl::fromLocalFile("/f/B"), QUrl::fromLocalFile("/f/Bee"));
    EXPECT_EQ(*Preferences::shared().favoritesOrder(), urls({"/f/A", "/f/Bee", "/elsewhere/C"}));
    // C is in the stored order but outside the favourites folder; Z is in the folder but not in
    // the order. Neither rename may change the list.
    followRenamedFavorite(QUrl::fromLocalFile("/elsewhere/C"), QUrl::fromLocalFile("/elsewhere/D"));
    followRenamedFavorite(QUrl::fromLocalFile("/f/Z"), QUrl::fromLocalFile("/f/Y"));
    EXPECT_EQ(*Preferences::shared().favoritesOrder(), urls({"/f/A", "/f/Bee", "/elsewhere/C"}));
}

TEST_F(FavoritesOrderTest, addedFavouritesGoLastAndRemovedOnesLeaveAStoredOrderOnly)
{
    // Without a stored order nothing is written: the favourites are sorted by name.
    Preferences::shared().setFavoritesOrder(std::nullopt);
    appendToFavoritesOrder(QUrl::fromLocalFile("/f/A"));
    removeFromFavoritesOrder(QUrl::fromLocalFile("/f/A"));
    EXPECT_FALSE(Preferences::shared().favoritesOrder());

    Preferences::shared().setFavoritesOrder(urls({"/f/A", "/f/B"}));
    appendToFavoritesOrder(fileURL("/f/C", true));
    // A is already stored, so it is neither added twice nor moved to the end.
    appendToFavoritesOrder(QUrl::fromLocalFile("/f/A"));
    EXPECT_EQ(*Preferences::shared().favoritesOrder(), urls({"/f/A", "/f/B", "/f/C"}));
    removeFromFavoritesOrder(QUrl::fromLocalFile("/f/B"));
    removeFromFavoritesOrder(QUrl::fromLocalFile("/f/Z"));
    EXPECT_EQ(*Preferences::shared().favoritesOrder(), urls({"/f/A", "/f/C"}));
}

// A change of the favourites while the section is being listed is not lost: the section is listed
// again once that listing is over.
TEST_F(FavoritesOrderTest, aRefreshDuringAListingListsTheSectionAgainAfterIt)
{
    const QString data = temp.mkdir("data/Projects");
    const QString favourites = temp.mkdir("Favorites");
    workingFolders().setFavoritesFolderURL(fileURL(favourites, true));
    DirTree& tree = DirTree::shared();
    tree.addSectionRoots();
    const DirItemPtr root = tree.allData.front();
    ASSERT_EQ(root->nodeType, QStringLiteral("favorites"));
    // The first listing must be over, or its end would interfere with the populating state set by
    // hand below.
    ASSERT_TRUE(waitUntil([&] { return root->populated && !root->isPopulating(); }));

    // A listing that read the folder before the link was made is still under way.
    root->setIsPopulating(true);
    ASSERT_TRUE(QFile::link(data, favourites + "/Projects"));
    tree.refreshFavorites();
    // Long enough for a listing wrongly started at once to show its result.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(!root->children || root->children->empty());
    root->setIsPopulating(false);
    ASSERT_TRUE(waitUntil([&] { return root->children && root->children->size() == 1; }));
    // The node keeps the path of the link, not that of the folder it leads to.
    EXPECT_EQ(urlPath(root->children->front()->originalUrl), favourites + "/Projects");
    workingFolders().setFavoritesFolderURL(std::nullopt);
}
