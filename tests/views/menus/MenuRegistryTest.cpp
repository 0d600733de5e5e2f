/*
 * Checks how a right click turns into a menu, from the table of entries up to the finished QMenu.
 * A MenuContext describes what was clicked; buildMenuItems takes it with an order list and yields
 * the actions of one menu level, while makeContextMenu yields a whole menu or none. The helpers
 * below make contexts and order items as plain values, the cases alter a few flags, and results
 * are compared by object name in menu order. Tests that write the shared Preferences read the old
 * value first and put it back as their last step, because that state outlives a single test.
 */
#include "model/prefs/Preferences.h"
#include "model/utilities/JsonCoding.h"
#include "model/tools/CustomAction.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/MenuKeyItems.h"
#include "views/menus/ValidatingMenu.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QSet>
#include <QWidgetAction>

namespace {

// The ids one menu level shows for `context`, with "alt:" before an Alt alternate; separators left out.
QStringList entryIds(const MenuContext& context, const QList<MenuOrderItem>& order = completeMenuOrder({}),
    const QString& parent = {})
{
    // The actions are read while this menu lives; only copied strings leave the function, so the
    // result does not depend on the menu or its actions.
    QMenu owner;
    QStringList ids;
    for (const QAction* item : buildMenuItems(parent, context, order, owner)) {
        if (item->isSeparator())
            continue;
        // A missing "menuAlternate" property reads as false, so a plain entry needs no mark:
        // "copy" stays "copy", while an alternate becomes "alt:copyAsPath".
        ids << (item->property("menuAlternate").toBool() ? QStringLiteral("alt:") : QString())
                + item->objectName();
    }
    return ids;
}

// The same with the separators that stay.
QStringList entryIdsWithSeparators(const MenuContext& context, const QList<MenuOrderItem>& order)
{
    QMenu owner;
    QStringList ids;
    // The empty parent asks for the top level. Alternates get no "alt:" here, so "copyAsPath"
    // reads the same whether or not Alt is needed to reach it.
    for (const QAction* item : buildMenuItems({}, context, order, owner))
        ids << item->objectName();
    return ids;
}

// The starting point for tree cases: one folder that is mounted, below the top level and outside
// the Trash. A case copies it and sets just the flags that make it different.
MenuContext treeNode()
{
    MenuContext c;
    c.surface = Surface::tree;
    c.count = 1;
    // The flags are separate inputs and nothing here derives one from another, so a single real
    // folder has to set all four. Leaving one out would describe a node that cannot exist.
    c.hasDirectories = c.hasDirectoriesOrDirLinks = c.allAreDirectories = c.anyNotSymlink = true;
    c.singleResolvesToDirectory = true;
    c.nodeType = QStringLiteral("home");
    return c;
}

// The starting point for table cases, where the count alone picks the situation: 0 is a click on
// empty space, 1 is a single file, 2 or more is a selection with no folder flag set.
MenuContext tableItems(int count)
{
    MenuContext c;
    c.surface = Surface::table;
    c.count = count;
    c.anyNotSymlink = count > 0;
    // True for a count of exactly 1, false for 0 and for 2. A case that makes the single item a
    // folder has to clear it.
    c.singleIsFile = count == 1;
    return c;
}

// Leaves imageVisible and the undecoded JSON at their defaults, so the tests that use it vary the
// id and the two flags and nothing else.
MenuOrderItem orderItem(const char* id, bool hidden = false, bool alternate = false)
{
    MenuOrderItem item;
    item.id = QString::fromLatin1(id);
    item.hidden = hidden;
    item.alternate = alternate;
    return item;
}

// One row of a table-driven test. The name is printed on failure, since the loop's line number
// does not tell the rows apart; expected is compared in order, so a moved entry fails as a missing
// one does.
struct MenuCase
{
    const char* name;
    // A function rather than a value, so a row can name a helper such as treeNode or adjust a copy
    // in a lambda.
    std::function<MenuContext()> context;
    QStringList expected;
};

} // namespace

TEST(MenuRegistry, everyEntryHasAUniqueIdAndTheGroupsChildrenFollowIt)
{
    QSet<QString> ids;
    for (const MenuEntry& entry : menuEntryTable()) {
        // Asked before the insert; afterwards the id would be found in any case.
        EXPECT_FALSE(ids.contains(entry.id)) << entry.id.toStdString();
        ids.insert(entry.id);
        // An empty parent means the top level, which has no group to check.
        if (!entry.parent.isEmpty())
            EXPECT_EQ(menuEntry(entry.parent)->kind, MenuEntryKind::group) << entry.id.toStdString();
    }
    // The 75 entries of the menus, Put Back for this desktop's Trash and Cut via Trash beside Cut.
    EXPECT_EQ(menuEntryTable().size(), 77);
    // The registry has to hold as many entries as the table, 75 + 2 = 77, so a new entry means
    // changing both numbers.
    EXPECT_EQ(menuEntryRegistry().size(), 77);
}

// A context can carry several flags at once, but place() gives one answer. Rows with two flags
// show which wins; the others show which flag a surface listens to.
TEST(MenuRegistry, thePlaceOfAContextFollowsItsPrecedence)
{
    // Here set alters a fresh default context, so a row lists just the flags that matter. The rows
    // that set no surface are file views by default.
    struct Case
    {
        const char* name;
        std::function<void(MenuContext&)> set;
        MenuPlace expected;
    };
    const std::vector<Case> cases = {
        {"saved search that is also unmounted", [](MenuContext& c) { c.isSearchNode = c.isUnmounted = true; },
            MenuPlace::searchNode},
        {"tree node in the Trash while the window shows elsewhere",
            [](MenuContext& c) {
                // The tree looks at isInTrash, which belongs to the clicked node. The file view
                // looks at currDirIsInTrash, which belongs to the folder it shows, so the same
                // flag gives a different place two rows further down.
                c.surface = Surface::tree;
                c.isInTrash = true;
            },
            MenuPlace::trash},
        {"file view ignores the tree's Trash flag",
            [](MenuContext& c) {
                c.isInTrash = true;
                c.count = 1;
            },
            MenuPlace::normal},
        {"file view in the Trash", [](MenuContext& c) { c.currDirIsInTrash = true; }, MenuPlace::trash},
        {"device folder", [](MenuContext& c) { c.isOnIDevice = true; }, MenuPlace::device},
        {"query results, nothing selected", [](MenuContext& c) { c.isQuerying = true; },
            MenuPlace::queryNoSelection},
        {"query results, one selected",
            [](MenuContext& c) {
                // The count decides for query results: with 0 items the place is queryNoSelection,
                // with 1 it is normal again.
                c.isQuerying = true;
                c.count = 1;
            },
            MenuPlace::normal},
        {"empty space of a folder", [](MenuContext&) {}, MenuPlace::normal},
    };
    for (const Case& c : cases) {
        MenuContext context;
        c.set(context);
        EXPECT_EQ(context.place(), c.expected) << c.name;
    }
}

// The tree's entries for the common kinds of node, in menu order, alternates marked.
TEST(MenuRegistry, treeEntriesFollowTheKindOfNode)
{
    // The 21 entries that the other rows are best read against. No paste entry is among them,
    // because isClipboardValid is not set.
    const QStringList folder = {"newDir", "newFile", "openWith", "openNewWin", "openNewTab", "trash",
        "alt:rm", "rename", "duplicate", "compress", "compressTo", "cut", "copy", "alt:copyAsPath", "share",
        "addToFav", "makeDefault", "alt:makeHome", "tagRow", "textTags", "terminal"};
    const std::vector<MenuCase> cases = {
        {"ordinary folder", treeNode, folder},
        {"favourite",
            [] {
                // Nine of the folder's 21 entries go, 12 stay: trash, rm, duplicate, the two
                // compress entries, cut, copy, copyAsPath and makeHome. Rename remains.
                MenuContext c = treeNode();
                c.isFavEntry = true;
                return c;
            },
            {"newDir", "newFile", "openWith", "openNewWin", "openNewTab", "rename", "share", "addToFav",
                "makeDefault", "tagRow", "textTags", "terminal"}},
        {"node at the top level",
            [] {
                // Compared with the favourite, rename is gone too, but makeHome is back as the
                // alternate of makeDefault.
                MenuContext c = treeNode();
                c.isRootLevel = true;
                return c;
            },
            {"newDir", "newFile", "openWith", "openNewWin", "openNewTab", "share", "addToFav", "makeDefault",
                "alt:makeHome", "tagRow", "textTags", "terminal"}},
        {"remembered share not mounted",
            [] {
                // While unmounted the node loses even the entries for opening, and connect takes
                // the lead. The next row, without isUnmounted, has no connect.
                MenuContext c = treeNode();
                c.nodeType = QStringLiteral("nd");
                c.isUnmounted = c.isRootLevel = true;
                return c;
            },
            {"connect", "unpin", "hideShare"}},
        {"pinned share",
            [] {
                // The list of a top-level node with unpin and hideShare put in after newFile.
                MenuContext c = treeNode();
                c.nodeType = QStringLiteral("nd");
                c.isRootLevel = true;
                c.sharePin = SharePin::pinned;
                return c;
            },
            {"newDir", "newFile", "unpin", "hideShare", "openWith", "openNewWin", "openNewTab", "share",
                "addToFav", "makeDefault", "alt:makeHome", "tagRow", "textTags", "terminal"}},
        {"the Trash node",
            [] {
                // isRootLevel tells the Trash itself from a folder inside it: the first offers
                // emptyTrash, the second rm, cut and copy.
                MenuContext c = treeNode();
                c.nodeType = QStringLiteral("trash");
                c.isInTrash = c.isRootLevel = true;
                return c;
            },
            {"emptyTrash", "openWith", "openNewWin", "openNewTab"}},
        {"folder inside the Trash",
            [] {
                // Here rm has no "alt:". Its main entry, trash, is not offered in this place, so
                // it stands as an ordinary entry instead of vanishing with it.
                MenuContext c = treeNode();
                c.nodeType = QStringLiteral("trash");
                c.isInTrash = true;
                return c;
            },
            {"openWith", "openNewWin", "openNewTab", "rm", "cut", "copy", "alt:copyAsPath"}},
        {"item of the Trash that can go back",
            [] {
                // canPutBack adds putBack after rm; the folder in the row above lacks the flag and
                // the entry.
                MenuContext c = treeNode();
                c.isInTrash = c.canPutBack = true;
                return c;
            },
            {"openWith", "openNewWin", "openNewTab", "rm", "putBack", "cut", "copy", "alt:copyAsPath"}},
        {"folder on a device",
            [] {
                // A device keeps the basic file operations but loses openWith, compressing,
                // sharing, tags and terminal. Copy also loses its alternate copyAsPath.
                MenuContext c = treeNode();
                c.nodeType = QStringLiteral("idevice");
                c.isOnIDevice = true;
                return c;
            },
            {"newDir", "newFile", "openNewWin", "openNewTab", "trash", "alt:rm", "rename", "duplicate", "cut",
                "copy"}},
        {"ejectable volume in full screen",
            [] {
                // Two independent changes to the folder's list: full screen removes openNewWin,
                // and the ejectable volume gains eject after the trash pair.
                MenuContext c = treeNode();
                c.isVolume = c.isEjectable = c.isFullScreen = true;
                return c;
            },
            {"newDir", "newFile", "openWith", "openNewTab", "trash", "alt:rm", "eject", "rename", "duplicate",
                "compress", "compressTo", "cut", "copy", "alt:copyAsPath", "share", "addToFav", "makeDefault",
                "alt:makeHome", "tagRow", "textTags", "terminal"}},
        {"files on the clipboard, nothing cut",
            [] {
                // A valid clipboard adds three entries after the copy pair: paste, its alternate
                // moveItemHere, and pasteAsLinks.
                MenuContext c = treeNode();
                c.isClipboardValid = true;
                return c;
            },
            {"newDir", "newFile", "openWith", "openNewWin", "openNewTab", "trash", "alt:rm", "rename",
                "duplicate", "compress", "compressTo", "cut", "copy", "alt:copyAsPath", "paste",
                "alt:moveItemHere", "pasteAsLinks", "share", "addToFav", "makeDefault", "alt:makeHome",
                "tagRow", "textTags", "terminal"}},
    };
    // Uses the default order and the top level, so a submenu such as compressTo counts as one id
    // and its contents are not compared.
    for (const MenuCase& c : cases)
        EXPECT_EQ(entryIds(c.context()), c.expected) << c.name;
}

// The table's entries for what a right click lands on.
TEST(MenuRegistry, tableEntriesFollowTheItemsAndThePlace)
{
    // Without custom actions: the Actions holder has nothing to offer.
    const QList<CustomAction> actions = Preferences::shared().customActions();
    Preferences::shared().setCustomActions({});
    const std::vector<MenuCase> cases = {
        {"empty space of a folder", [] { return tableItems(0); },
            {"newDir", "newFile", "openWith", "batchRename", "terminal", "iconSize"}},
        {"one file", [] { return tableItems(1); },
            {"newDirAndMove", "open", "openWith", "trash", "alt:rm", "rename", "duplicate", "touch",
                "compress", "compressTo", "quickLook", "cut", "cutViaTrash", "copy", "alt:copyAsPath",
                "share", "tagRow", "textTags", "terminal"}},
        {"two folders with a file on the clipboard",
            [] {
                // The folder flags bring openNewWin, openNewTab, addToFav and calculateSize; the
                // count of 2 turns rename into batchRename. The order of the expected ids still
                // follows the entry table.
                MenuContext c = tableItems(2);
                c.singleIsFile = false;
                c.hasDirectories = c.hasDirectoriesOrDirLinks = c.allAreDirectories = true;
                c.isClipboardValid = true;
                return c;
            },
            {"newDirAndMove", "open", "openWith", "openNewWin", "openNewTab", "trash", "alt:rm",
                "batchRename", "duplicate", "touch", "compress", "compressTo", "quickLook", "cut",
                "cutViaTrash", "copy", "alt:copyAsPath", "paste", "alt:moveItemHere", "pasteAsLinks", "share",
                "addToFav", "tagRow", "textTags", "calculateSize", "terminal"}},
        {"one search result",
            [] {
                // Search results lead with the three reveal entries and lose those that change the
                // item, such as trash, rename and cut.
                MenuContext c = tableItems(1);
                c.isSearching = true;
                return c;
            },
            {"revealHere", "revealInNewWindow", "revealInNewTab", "open", "openWith", "quickLook", "copy",
                "alt:copyAsPath", "share"}},
        {"one item in the Trash",
            [] {
                // In the table putBack shows without canPutBack being set, unlike in the tree.
                // cutViaTrash is not offered for something already in the Trash.
                MenuContext c = tableItems(1);
                c.currDirIsInTrash = true;
                return c;
            },
            {"open", "openWith", "rm", "putBack", "quickLook", "cut", "copy", "alt:copyAsPath"}},
        {"one archive",
            [] {
                // Differs from the plain file by one entry, unarchive, after compressTo.
                MenuContext c = tableItems(1);
                c.singleIsArchive = true;
                return c;
            },
            {"newDirAndMove", "open", "openWith", "trash", "alt:rm", "rename", "duplicate", "touch",
                "compress", "compressTo", "unarchive", "quickLook", "cut", "cutViaTrash", "copy",
                "alt:copyAsPath", "share", "tagRow", "textTags", "terminal"}},
        {"two items on a device",
            [] {
                MenuContext c = tableItems(2);
                c.isOnIDevice = true;
                return c;
            },
            {"trash", "alt:rm", "batchRename", "duplicate", "quickLook", "cut", "copy"}},
    };
    for (const MenuCase& c : cases)
        EXPECT_EQ(entryIds(c.context()), c.expected)
            << c.name << ": " << entryIds(c.context()).join(u' ').toStdString();
    // A failed EXPECT does not leave the test, so the stored actions come back after a failing row
    // as well.
    Preferences::shared().setCustomActions(actions);
}

TEST(MenuRegistry, titlesNameLinksDevicesAndTheCut)
{
    // Calls the entry's make directly instead of building a menu, so the title does not depend on
    // any order list. If make gives no action the result is an empty string, which matches none of
    // the expected titles.
    const auto titleOf = [](const MenuContext& context, const QString& id) {
        QMenu owner;
        QAction* item = menuEntry(id)->make(context, &owner);
        return item ? item->text() : QString();
    };
    MenuContext link = treeNode();
    link.isSymlinkNode = true;
    EXPECT_EQ(titleOf(link, "trash"), QStringLiteral("Move Symlink to Trash"));
    EXPECT_EQ(titleOf(link, "rm"), QStringLiteral("Delete Symlink Permanently"));
    EXPECT_EQ(titleOf(link, "copy"), QStringLiteral("Copy Symlink"));
    EXPECT_EQ(titleOf(link, "duplicate"), QStringLiteral("Duplicate Symlink"));
    EXPECT_EQ(titleOf(link, "cut"), QStringLiteral("Cut Symlink"));
    // Cut marks; Cut via Trash stands beside it, where its setting offers it.
    EXPECT_EQ(titleOf(tableItems(1), "cut"), QStringLiteral("Cut"));
    EXPECT_EQ(titleOf(tableItems(1), "cutViaTrash"), QStringLiteral("Cut via Trash"));
    EXPECT_EQ(titleOf(tableItems(1), "trash"), QStringLiteral("Move to Trash"));
    // A copy of link, so the symlink flag is still set. The results show that the device wording
    // wins: "Cut" instead of "Cut Symlink".
    MenuContext device = link;
    device.isOnIDevice = true;
    EXPECT_EQ(titleOf(device, "cut"), QStringLiteral("Cut"));
    EXPECT_EQ(titleOf(device, "trash"), QStringLiteral("Move to Private Trash"));
    EXPECT_EQ(titleOf(tableItems(0), "terminal"), QStringLiteral("Open Terminal at This Folder"));
    EXPECT_EQ(titleOf(treeNode(), "newDir"), QStringLiteral("New Folder Inside..."));
    // One file drops "(.TAR)"; a folder or several items read ".TAR".
    EXPECT_EQ(compressFormatTitle(QStringLiteral("(.TAR).GZ"), tableItems(1)), QStringLiteral(".GZ"));
    // With 2 items the brackets go and their content stays: "(.TAR).GZ" becomes ".TAR.GZ". With
    // one file the whole bracketed part goes, leaving ".GZ".
    EXPECT_EQ(compressFormatTitle(QStringLiteral("(.TAR).GZ"), tableItems(2)), QStringLiteral(".TAR.GZ"));
    EXPECT_EQ(compressFormatTitle(QStringLiteral(".ZIP"), tableItems(1)), QStringLiteral(".ZIP"));
}

// The label is optional: it is there when an entry is limited to a set of surfaces that has a
// name, and absent otherwise, which is what the EXPECT_FALSE lines test.
TEST(MenuRegistry, surfaceLabelsNameTheMenusOfAnEntry)
{
    EXPECT_EQ(surfaceLabel(*menuEntry("calculateSize")), QStringLiteral("Table view only"));
    EXPECT_EQ(surfaceLabel(*menuEntry("emptyTrash")), QStringLiteral("Folder tree only"));
    EXPECT_EQ(surfaceLabel(*menuEntry("open")), QStringLiteral("File views only"));
    EXPECT_EQ(surfaceLabel(*menuEntry("iconSize")), QStringLiteral("Icons, List, Table"));
    EXPECT_FALSE(surfaceLabel(*menuEntry("copy")));
    EXPECT_FALSE(surfaceLabel(*menuEntry("sep.root.1")));
    // A copy, so narrowing its surfaces leaves the registered entry alone. List and table together
    // are a limited set too, but one without a label.
    MenuEntry listAndTable = *menuEntry("open");
    listAndTable.surfaces = Surface::list | Surface::table;
    EXPECT_FALSE(surfaceLabel(listAndTable));
}

TEST(MenuBuilder, theCompletedOrderKeepsTheUsersArrangementAndAddsTheRestBesideTheirNeighbours)
{
    // An empty stored order has to give the entry table's own sequence, which the loop compares id
    // by id.
    const QList<MenuOrderItem> defaults = completeMenuOrder({});
    ASSERT_EQ(defaults.size(), menuEntryTable().size());
    for (qsizetype i = 0; i < defaults.size(); ++i)
        EXPECT_EQ(defaults.at(i).id, menuEntryTable().at(i).id);
    const auto rm = std::find_if(defaults.cbegin(), defaults.cend(),
        [](const MenuOrderItem& item) { return item.id == QLatin1String("rm"); });
    EXPECT_TRUE(rm->alternate);
    // imageVisible is optional, and an unset value does not equal true, so this also proves that
    // the default order fills it in.
    EXPECT_EQ(rm->imageVisible, true);

    // A stored order lacking "copyAsPath" gains it right after "copy"; "sourceControl" comes hidden.
    QList<MenuOrderItem> stored = defaults;
    stored.removeIf([](const MenuOrderItem& item) { return item.id == QLatin1String("copyAsPath"); });
    // Moves a different entry to the front, so the later check on position 0 can tell a kept
    // arrangement from the default one.
    std::swap(stored[0], stored[5]);
    const QList<MenuOrderItem> completed = completeMenuOrder(stored);
    qsizetype copy = -1;
    for (qsizetype i = 0; i < completed.size(); ++i) {
        if (completed.at(i).id == QLatin1String("copy"))
            copy = i;
    }
    // Has to stop the test: with copy still at -1, copy + 1 would be 0 and the next check would
    // look at the first entry.
    ASSERT_GE(copy, 0);
    EXPECT_EQ(completed.at(copy + 1).id, QStringLiteral("copyAsPath"));
    EXPECT_EQ(completed.at(0).id, stored.at(0).id);

    // A repeated id keeps its first place; unknown ids are left to the save, with undecoded entries.
    MenuOrderItem undecoded;
    // Carries just the raw JSON. The id inside it is not copied to the id field, which stays at
    // its default.
    undecoded.undecoded = QJsonObject {{QStringLiteral("id"), QStringLiteral("future")}};
    const QList<MenuOrderItem> odd = {orderItem("copy"), orderItem("paste"), orderItem("copy", true),
        orderItem("fromAFutureVersion"), undecoded};
    const QList<MenuOrderItem> oddCompleted = completeMenuOrder(odd);
    EXPECT_EQ(std::count_if(oddCompleted.cbegin(), oddCompleted.cend(),
                  [](const MenuOrderItem& item) { return item.id == QLatin1String("copy"); }),
        1);
    // The two "copy" items differ in hidden, so a visible survivor shows that the first one was
    // kept.
    EXPECT_FALSE(oddCompleted.at(oddCompleted.indexOf(orderItem("copy"))).hidden);
    EXPECT_EQ(
        unknownMenuOrderItems(odd), (QList<MenuOrderItem> {orderItem("fromAFutureVersion"), undecoded}));
}

// An entry that does not decode is kept as it stood and written back unchanged; "imageVisible" is
// optional both ways.
TEST(MenuBuilder, aStoredOrderDecodesEntryByEntry)
{
    // The entries fail in different ways: "paste" lacks "alternate", and 7 is not an object. The
    // first and last decode, the last with the optional key present.
    const QByteArray stored = R"([{"id":"copy","hidden":false,"alternate":false},
        {"id":"paste","hidden":true},
        7,
        {"id":"rm","hidden":false,"alternate":true,"imageVisible":false}])";
    const QList<MenuOrderItem> order = jsonDecode<QList<MenuOrderItem>>(JsonCoding::fromText(stored));
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order.at(0).id, QStringLiteral("copy"));
    EXPECT_FALSE(order.at(0).imageVisible.has_value());
    EXPECT_TRUE(order.at(1).isUndecoded());
    EXPECT_TRUE(order.at(2).isUndecoded());
    // A stored false has to stay apart from an unset value, or writing the order back would drop
    // the key.
    EXPECT_EQ(order.at(3).imageVisible, false);
    const QJsonArray written = jsonEncode(order).toArray();
    // Compares the whole array, so the entries that did not decode, the bare 7 included, must
    // return unchanged and in their old positions.
    EXPECT_EQ(written, QJsonDocument::fromJson(stored).array());
    EXPECT_FALSE(written.at(0).toObject().contains(QStringLiteral("imageVisible")));
}

// An alternate needs an ordinary entry directly before it. In the first order copyAsPath follows
// copy and qualifies; cut follows an alternate, so it becomes ordinary despite its flag; rename
// then follows cut and qualifies again.
TEST(MenuBuilder, hiddenEntriesSeparatorsAndAlternatesFollowTheOrder)
{
    MenuContext file = tableItems(1);
    // Hidden entries between two separators leave one separator; none leads or trails.
    const QList<MenuOrderItem> order = {orderItem("sep.custom.a"), orderItem("open"), orderItem("sep.root.1"),
        orderItem("quickLook", true), orderItem("sep.root.2"), orderItem("copy"),
        orderItem("copyAsPath", false, true), orderItem("cut", false, true), orderItem("rename", false, true),
        orderItem("sep.custom.b")};
    // sep.custom.a leads and sep.custom.b trails, so both go. With quickLook hidden, sep.root.1
    // and sep.root.2 meet, and the first of the two stays.
    EXPECT_EQ(entryIdsWithSeparators(file, order),
        (QStringList {"open", "sep.root.1", "copy", "copyAsPath", "cut", "rename"}));
    // Alternates never chain, and never stand in for a separator.
    EXPECT_EQ(entryIds(file, order), (QStringList {"open", "copy", "alt:copyAsPath", "cut", "alt:rename"}));
    // A separator stands directly before copy, so there is no entry it could alternate with, and
    // it shows as an ordinary one.
    EXPECT_EQ(entryIds(file, {orderItem("open"), orderItem("sep.root.1"), orderItem("copy", false, true)}),
        (QStringList {"open", "copy"}));
    // A user separator among the group's children shows at the top level, never inside the group.
    MenuContext inGroup = file;
    const QList<MenuOrderItem> grouped = {orderItem("open"), orderItem("gitCommit"),
        orderItem("sep.custom.c"), orderItem("gitPull"), orderItem("copy")};
    EXPECT_EQ(
        entryIds(inGroup, grouped, QStringLiteral("sourceControl")), (QStringList {"gitCommit", "gitPull"}));
    // gitCommit and gitPull belong to sourceControl and do not show at this level. The group
    // itself is missing as well, because buildMenuItems works with the list it is given and does
    // not complete it.
    EXPECT_EQ(entryIdsWithSeparators(inGroup, grouped), (QStringList {"open", "sep.custom.c", "copy"}));
}

TEST(MenuBuilder, someContextsGiveNoMenuAndTheHintShowsOnlyForNormalPlaces)
{
    // Nothing selected in a searching table gives no menu at all, while the same flag on a tree
    // node still gives one. Callers have to expect a null pointer.
    MenuContext searching = tableItems(0);
    searching.isSearching = true;
    EXPECT_EQ(makeContextMenu(searching), nullptr);
    MenuContext treeSearching = treeNode();
    treeSearching.isSearching = true;
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> treeMenu(makeContextMenu(treeSearching));
    EXPECT_NE(treeMenu, nullptr);
    MenuContext unreadable = tableItems(1);
    unreadable.singleIsUnreadableDirectory = true;
    EXPECT_EQ(makeContextMenu(unreadable), nullptr);

    Preferences& preferences = Preferences::shared();
    const bool hidden = preferences.hideOptionHintForever();
    preferences.setHideOptionHintForever(false);
    // A missing menu counts as no hint. Each call builds a new menu, so a change to the preference
    // takes effect on the next call.
    const auto hasHint = [](MenuContext context) {
        std::unique_ptr<QMenu> menu(makeContextMenu(context));
        return menu && menu->findChild<QAction*>(QStringLiteral("optionHint")) != nullptr;
    };
    EXPECT_TRUE(hasHint(tableItems(1)));
    EXPECT_TRUE(hasHint(treeNode()));
    EXPECT_FALSE(hasHint(tableItems(0)));
    MenuContext trash = tableItems(1);
    trash.currDirIsInTrash = true;
    EXPECT_FALSE(hasHint(trash));
    MenuContext device = tableItems(1);
    device.isOnIDevice = true;
    EXPECT_FALSE(hasHint(device));
    // The same context had the hint before, so its absence now comes from the preference alone.
    preferences.setHideOptionHintForever(true);
    EXPECT_FALSE(hasHint(tableItems(1)));
    preferences.setHideOptionHintForever(hidden);
}

// The hint's close button takes the row (and the separator above it) out of the open menu, and no
// later menu shows it.
TEST(MenuBuilder, theHintsCloseButtonDismissesItForGood)
{
    Preferences& preferences = Preferences::shared();
    const bool hidden = preferences.hideOptionHintForever();
    preferences.setHideOptionHintForever(false);
    std::unique_ptr<QMenu> menu(makeContextMenu(tableItems(1)));
    ASSERT_TRUE(menu);
    // The hint is a widget row, not a text entry: its close button sits inside the action's
    // default widget and has to be looked up there.
    auto* hint = qobject_cast<QWidgetAction*>(menu->findChild<QAction*>(QStringLiteral("optionHint")));
    ASSERT_TRUE(hint && hint->defaultWidget());
    auto* close = hint->defaultWidget()->findChild<QAbstractButton*>(QStringLiteral("dismissHint"));
    ASSERT_TRUE(close);
    // shownMenuIds writes a separator as "-", so the hint has to be the last row with a separator
    // directly above it.
    EXPECT_EQ(shownMenuIds(*menu).mid(shownMenuIds(*menu).size() - 2), (QStringList {"-", "optionHint"}));
    close->click();
    // Compares the pointer without following it, so the check holds even if the click has deleted
    // the action.
    EXPECT_FALSE(menu->actions().contains(hint));
    EXPECT_NE(shownMenuIds(*menu).last(), QStringLiteral("-"));
    EXPECT_TRUE(preferences.hideOptionHintForever());
    // A newly built menu shows that the dismissal was stored and not merely applied to the menu
    // that was open.
    std::unique_ptr<QMenu> later(makeContextMenu(tableItems(1)));
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->findChild<QAction*>(QStringLiteral("optionHint")));
    preferences.setHideOptionHintForever(hidden);
}

// The editor lists entries without any click, so the titles come from the entry alone. Separators
// have no title, and the result for them is empty.
TEST(MenuBuilder, theOrderEditorGetsEachEntrysTitleAndWhetherItOpensASubmenu)
{
    EXPECT_EQ(menuOrderItemTitle(*menuEntry("copy"))->title, QStringLiteral("Copy"));
    EXPECT_FALSE(menuOrderItemTitle(*menuEntry("copy"))->hasSubmenu);
    EXPECT_TRUE(menuOrderItemTitle(*menuEntry("openWith"))->hasSubmenu);
    EXPECT_TRUE(menuOrderItemTitle(*menuEntry("compressTo"))->hasSubmenu);
    EXPECT_TRUE(menuOrderItemTitle(*menuEntry("sourceControl"))->hasSubmenu);
    EXPECT_EQ(menuOrderItemTitle(*menuEntry("tagRow"))->title, QStringLiteral("Tags: "));
    EXPECT_FALSE(menuOrderItemTitle(*menuEntry("sep.root.3")));
}
