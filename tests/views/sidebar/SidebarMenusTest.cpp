#include "views/sidebar/SidebarMenus.h"
#include "SidebarPrinters.h"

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
    const QStringList folder = {"newDir", "newFile", "openWith", "openNewWin", "openNewTab", "trash",
        "alt:rm", "rename", "duplicate", "compress", "compressTo", "cut", "copy", "alt:copyAsPath", "share",
        "addToFav", "makeDefault", "alt:makeHome", "tagRow", "textTags", "terminal"};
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
                "duplicate", "compress", "compressTo", "cut", "copy", "alt:copyAsPath", "paste",
                "alt:moveItemHere", "pasteAsLinks", "alt:pasteAsLinksAlt", "share", "addToFav", "makeDefault",
                "alt:makeHome", "tagRow", "textTags", "terminal"}},
    };
    for (const MenuCase& c : cases)
        EXPECT_EQ(commandsOf(folderTreeMenuIds(c.context(), {})), c.expected) << c.name;
}

TEST(SidebarMenus, separatorsNeverLeadTrailOrDouble)
{
    for (const auto& context : {ordinaryFolder(),
             SidebarMenuContext {
                 .nodeType = QStringLiteral("nd"), .isRootLevel = true, .isUnmounted = true}}) {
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
        {.id = QStringLiteral("terminal"), .alternate = true},
        {.id = QStringLiteral("newDir"), .hidden = true}, {.id = QStringLiteral("revealInFinder")}};
    const QStringList ids = folderTreeMenuIds(ordinaryFolder(), order, [](const QString& id) {
        return QSet<QString> {"copy", "rename", "terminal", "newDir", "revealInFinder", "openNewTab"}
            .contains(id);
    });
    EXPECT_EQ(
        commandsOf(ids), (QStringList {"copy", "rename", "alt:terminal", "revealInFinder", "openNewTab"}));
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
    EXPECT_EQ(folderTreeEntryAction(QStringLiteral("connect")), Command::mount);
}

namespace {

struct ValidationCase
{
    const char* name;
    SidebarValidationFacts facts;
    QList<Command> enabled;
    QList<Command> disabled;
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
        {"nothing affected", none,
            {Command::toggleTreeItem, Command::toggleArchives, Command::openTreeSettings},
            {Command::copy, Command::rename, Command::newDir, Command::undo}},
        {"section header", category, {},
            {Command::copy, Command::rename, Command::openNewTab, Command::toggleTreeItem}},
        {"inside the Trash", inTrash, {Command::rm, Command::cut, Command::copy, Command::copyAsPath},
            {Command::trash, Command::rename, Command::duplicate, Command::paste, Command::newDir,
                Command::terminal}},
        {"device at the top", deviceRoot, {Command::newDir, Command::openNewTab},
            {Command::trash, Command::rm, Command::rename, Command::duplicate, Command::cut, Command::copy,
                Command::copyAsPath, Command::eject}},
        {"device folder", deviceFolder,
            {Command::trash, Command::rm, Command::rename, Command::duplicate, Command::cut, Command::copy},
            {Command::copyAsPath, Command::eject, Command::compress, Command::setRating}},
        {"favourite", favorite, {Command::rename, Command::addToFav, Command::openNewTab},
            {Command::cut, Command::copy, Command::copyAsPath, Command::trash, Command::rm,
                Command::duplicate, Command::compress, Command::unarchive}},
        {"share not mounted", share, {Command::mount, Command::pin, Command::unpin, Command::hideShare},
            {Command::rename, Command::copy}},
        {"folder inside a share", shareFolder, {Command::copy},
            {Command::mount, Command::pin, Command::unpin, Command::hideShare}},
        {"while renaming", editing, {Command::copy}, {Command::trash, Command::rm}},
        {"volume being ejected", ejecting, {}, {Command::eject}},
        {"full screen", fullScreen, {Command::openNewTab}, {Command::openNewWin}},
    };
    for (const ValidationCase& c : cases) {
        for (Command action : c.enabled)
            EXPECT_TRUE(validateSidebarAction(action, 0, c.facts))
                << c.name << ": " << Commands::name(action).toStdString();
        for (Command action : c.disabled)
            EXPECT_FALSE(validateSidebarAction(action, 0, c.facts))
                << c.name << ": " << Commands::name(action).toStdString();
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
