#include "SidebarPrinters.h"
#include "views/sidebar/SidebarMenus.h"

#include "model/prefs/Preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>

namespace {

SidebarMenuContext ordinaryFolder()
{
    SidebarMenuContext c;
    c.nodeType = QStringLiteral("home");
    return c;
}

QStringList commandsOf(const QStringList& ids)
{
    QStringList commands;
    for (const QString& id : ids) {
        if (id != QLatin1String("-"))
            commands << id;
    }
    return commands;
}

struct MenuCase
{
    const char* name;
    std::function<SidebarMenuContext()> context;
    QStringList expected;
};

} // namespace

// The entries for the common kinds of node, in menu order, alternates marked.
TEST(SidebarMenus, entriesFollowTheKindOfNode)
{
    const QStringList folder = {"newDir", "newFile", "openWith", "openNewWin", "openNewTab", "trash", "alt:rm",
        "rename", "duplicate", "compress", "compressTo", "cut", "copy", "alt:copyAsPath", "share", "addToFav",
        "makeDefault", "alt:makeHome", "tagRow", "textTags", "terminal"};
    const std::vector<MenuCase> cases = {
        {"ordinary folder", ordinaryFolder, folder},
        {"favourite",
            [] {
                SidebarMenuContext c = ordinaryFolder();
                c.isFavEntry = true;
                return c;
            },
            {"newDir", "newFile", "openWith", "openNewWin", "openNewTab", "rename", "share", "addToFav",
                "makeDefault", "tagRow", "textTags", "terminal"}},
        {"node at the top level",
            [] {
                SidebarMenuContext c = ordinaryFolder();
                c.isRootLevel = true;
                return c;
            },
            {"newDir", "newFile", "openWith", "openNewWin", "openNewTab", "share", "addToFav", "makeDefault",
                "alt:makeHome", "tagRow", "textTags", "terminal"}},
        {"remembered share not mounted",
            [] {
                SidebarMenuContext c;
                c.nodeType = QStringLiteral("nd");
                c.isUnmounted = true;
                c.isRootLevel = true;
                return c;
            },
            {"connect", "unpin", "hideShare"}},
        {"the Trash node",
            [] {
                SidebarMenuContext c;
                c.nodeType = QStringLiteral("trash");
                c.isInTrash = true;
                c.isRootLevel = true;
                return c;
            },
            {"emptyTrash", "openWith", "openNewWin", "openNewTab"}},
        {"folder inside the Trash",
            [] {
                SidebarMenuContext c;
                c.nodeType = QStringLiteral("trash");
                c.isInTrash = true;
                return c;
            },
            {"openWith", "openNewWin", "openNewTab", "rm", "cut", "copy", "alt:copyAsPath"}},
        {"folder on a device",
            [] {
                SidebarMenuContext c;
                c.nodeType = QStringLiteral("idevice");
                c.isOnIDevice = true;
                return c;
            },
            {"newDir", "newFile", "openNewWin", "openNewTab", "trash", "alt:rm", "rename", "duplicate", "cut",
                "copy"}},
        {"ejectable volume in full screen",
            [] {
                SidebarMenuContext c = ordinaryFolder();
                c.isVolume = true;
                c.isEjectable = true;
                c.isFullScreen = true;
                return c;
            },
            {"newDir", "newFile", "openWith", "openNewTab", "trash", "alt:rm", "eject", "rename", "duplicate",
                "compress", "compressTo", "cut", "copy", "alt:copyAsPath", "share", "addToFav", "makeDefault",
                "alt:makeHome", "tagRow", "textTags", "terminal"}},
        {"files on the pasteboard, nothing cut",
            [] {
                SidebarMenuContext c = ordinaryFolder();
                c.isClipboardValid = true;
                return c;
            },
            {"newDir", "newFile", "openWith", "openNewWin", "openNewTab", "trash", "alt:rm", "rename",
                "duplicate", "compress", "compressTo", "cut", "copy", "alt:copyAsPath", "paste", "alt:moveItemHere",
                "pasteAsLinks", "alt:pasteAsLinksAlt", "share", "addToFav", "makeDefault", "alt:makeHome", "tagRow",
                "textTags", "terminal"}},
    };
    for (const MenuCase& c : cases)
        EXPECT_EQ(commandsOf(folderTreeMenuIds(c.context(), {})), c.expected) << c.name;
}

TEST(SidebarMenus, separatorsNeverLeadTrailOrDouble)
{
    for (const auto& context : {ordinaryFolder(), SidebarMenuContext {.nodeType = QStringLiteral("nd"),
                                                       .isRootLevel = true, .isUnmounted = true}}) {
        const QStringList ids = folderTreeMenuIds(context, {});
        ASSERT_FALSE(ids.isEmpty());
        EXPECT_NE(ids.constFirst(), QStringLiteral("-"));
        EXPECT_NE(ids.constLast(), QStringLiteral("-"));
        for (qsizetype i = 1; i < ids.size(); ++i)
            EXPECT_FALSE(ids[i] == QLatin1String("-") && ids[i - 1] == QLatin1String("-")) << i;
    }
}

// The stored order decides the order, what is hidden and which entries are alternates; an entry
// offered by the availability test alone takes part.
TEST(SidebarMenus, storedOrderHidesReordersAndMakesAlternates)
{
    QList<MenuOrderItem> order = {{.id = QStringLiteral("copy")}, {.id = QStringLiteral("rename")},
        {.id = QStringLiteral("terminal"), .alternate = true}, {.id = QStringLiteral("newDir"), .hidden = true},
        {.id = QStringLiteral("revealInFinder")}};
    const QStringList ids = folderTreeMenuIds(ordinaryFolder(), order, [](const QString& id) {
        return QSet<QString> {"copy", "rename", "terminal", "newDir", "revealInFinder", "openNewTab"}.contains(id);
    });
    EXPECT_EQ(commandsOf(ids), (QStringList {"copy", "rename", "alt:terminal", "revealInFinder", "openNewTab"}));
    // Without the stored order, "Open in Finder" is hidden.
    EXPECT_FALSE(folderTreeMenuIds(ordinaryFolder(), {}).contains(QStringLiteral("revealInFinder")));
}

TEST(SidebarMenus, titlesNameLinksAndTheCutViaTrash)
{
    SidebarMenuContext link = ordinaryFolder();
    link.isSymlinkNode = true;
    EXPECT_EQ(folderTreeEntryTitle(QStringLiteral("trash"), link), QStringLiteral("Move Symlink to Trash"));
    EXPECT_EQ(folderTreeEntryTitle(QStringLiteral("copy"), link), QStringLiteral("Copy Symlink"));
    EXPECT_EQ(folderTreeEntryTitle(QStringLiteral("cut"), link), QStringLiteral("Cut Symlink via Trash"));
    EXPECT_EQ(folderTreeEntryTitle(QStringLiteral("cut"), ordinaryFolder()), QStringLiteral("Cut via Trash"));
    SidebarMenuContext device;
    device.isOnIDevice = true;
    device.isSymlinkNode = true;
    EXPECT_EQ(folderTreeEntryTitle(QStringLiteral("cut"), device), QStringLiteral("Cut"));
    EXPECT_EQ(folderTreeEntryTitle(QStringLiteral("trash"), device), QStringLiteral("Move to Private Trash"));
    EXPECT_EQ(folderTreeEntryAction(QStringLiteral("connect")), QStringLiteral("mount:"));
}

namespace {

struct ValidationCase
{
    const char* name;
    SidebarValidationFacts facts;
    QStringList enabled;
    QStringList disabled;
};

SidebarValidationFacts nodeFacts(int level)
{
    SidebarValidationFacts f;
    f.hasNode = true;
    f.level = level;
    f.hasFavoritesFolder = true;
    return f;
}

} // namespace

TEST(SidebarMenus, validationFollowsTheNodeAndItsPlace)
{
    SidebarValidationFacts none;
    SidebarValidationFacts category = nodeFacts(0);
    category.isCategory = true;
    SidebarValidationFacts inTrash = nodeFacts(1);
    inTrash.isInTrash = true;
    SidebarValidationFacts deviceRoot = nodeFacts(0);
    deviceRoot.isConnectedDevice = true;
    SidebarValidationFacts deviceFolder = nodeFacts(1);
    deviceFolder.isConnectedDevice = true;
    SidebarValidationFacts favorite = nodeFacts(1);
    favorite.isFavorite = true;
    SidebarValidationFacts share = nodeFacts(0);
    share.nodeType = QStringLiteral("nd");
    share.isUnmounted = true;
    SidebarValidationFacts shareFolder = share;
    shareFolder.level = 1;
    SidebarValidationFacts editing = nodeFacts(1);
    editing.isEditing = true;
    SidebarValidationFacts ejecting = nodeFacts(0);
    ejecting.isVolume = true;
    ejecting.isEjectable = true;
    ejecting.isEjecting = true;
    SidebarValidationFacts fullScreen = nodeFacts(1);
    fullScreen.isFullScreen = true;

    const std::vector<ValidationCase> cases = {
        {"nothing affected", none, {"toggleTreeItem:", "toggleArchives", "openTreeSettings"},
            {"copy:", "rename", "newDir", "undo:"}},
        {"section header", category, {}, {"copy:", "rename", "openNewTab", "toggleTreeItem:"}},
        {"inside the Trash", inTrash, {"rm", "cut:", "copy:", "copyAsPath"},
            {"trash", "rename", "duplicate", "paste:", "newDir", "terminal"}},
        {"device at the top", deviceRoot, {"newDir", "openNewTab"},
            {"trash", "rm", "rename", "duplicate", "cut:", "copy:", "copyAsPath", "eject:"}},
        {"device folder", deviceFolder, {"trash", "rm", "rename", "duplicate", "cut:", "copy:"},
            {"copyAsPath", "eject:", "compress", "setRating:"}},
        {"favourite", favorite, {"rename", "addToFav", "openNewTab"},
            {"cut:", "copy:", "copyAsPath", "trash", "rm", "duplicate", "compress", "unarchive"}},
        {"share not mounted", share, {"mount:", "pin", "unpin", "hideShare"}, {"rename", "copy:"}},
        {"folder inside a share", shareFolder, {"copy:"}, {"mount:", "pin", "unpin", "hideShare"}},
        {"while renaming", editing, {"copy:"}, {"trash", "rm"}},
        {"volume being ejected", ejecting, {}, {"eject:"}},
        {"full screen", fullScreen, {"openNewTab"}, {"openNewWin"}},
    };
    for (const ValidationCase& c : cases) {
        for (const QString& action : c.enabled)
            EXPECT_TRUE(validateSidebarAction(action, 0, c.facts)) << c.name << ": " << action.toStdString();
        for (const QString& action : c.disabled)
            EXPECT_FALSE(validateSidebarAction(action, 0, c.facts)) << c.name << ": " << action.toStdString();
    }
    // The "New File Inside" holder follows the node; a saved search has none.
    SidebarValidationFacts search = nodeFacts(1);
    search.isSearchNode = true;
    EXPECT_TRUE(validateSidebarAction({}, 7, nodeFacts(1)));
    EXPECT_FALSE(validateSidebarAction({}, 7, search));
    EXPECT_FALSE(validateSidebarAction({}, 7, inTrash));
}

TEST(SidebarMenus, altHeldShowsTheAlternates)
{
    SidebarMenu menu;
    QAction* trash = menu.addAction(QStringLiteral("Move to Trash"));
    QAction* rm = menu.addAction(QStringLiteral("Delete Permanently"));
    menu.addAlternate(trash, rm);
    EXPECT_TRUE(trash->isVisible());
    EXPECT_FALSE(rm->isVisible());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(&menu, &press);
    EXPECT_FALSE(trash->isVisible());
    EXPECT_TRUE(rm->isVisible());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &release);
    EXPECT_TRUE(trash->isVisible());
    EXPECT_FALSE(rm->isVisible());
}
