/*
 * Checks the rules that enable or disable sidebar commands, and the menu's swap of items while Alt
 * is held. The rules are tested through validateSidebarAction with facts filled in by hand, so no
 * tree, disk or visible sidebar is involved. Each row of the table pairs one set of facts with
 * commands that must be allowed and commands that must be refused. The Alt test sends key events
 * straight to a menu and reads the visibility of its actions.
 */
#include "views/sidebar/SidebarMenus.h"
#include "SidebarPrinters.h"

#include "model/prefs/Preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>

namespace {

// Both lists are samples: a command named in neither is not checked for that case.
struct ValidationCase
{
    const char* name;
    SidebarValidationFacts facts;
    QList<Command> enabled;
    QList<Command> disabled;
};

// The common starting point: a node at the given level, with a favourites folder available. Level
// 0 is a top-level row and 1 a row inside it. Callers then set just the facts that make their case
// special.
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
    // Stays at its defaults, without even a node, unlike the others, which start from nodeFacts or
    // a copy.
    SidebarValidationFacts none;
    SidebarValidationFacts category = nodeFacts(0);
    category.isCategory = true;
    SidebarValidationFacts inTrash = nodeFacts(1);
    inTrash.isInTrash = true;
    SidebarValidationFacts deviceRoot = nodeFacts(0);
    deviceRoot.isConnectedDevice = true;
    // Differs from deviceRoot only in level, and that alone turns trash, rename and copy from
    // refused to allowed.
    SidebarValidationFacts deviceFolder = nodeFacts(1);
    deviceFolder.isConnectedDevice = true;
    SidebarValidationFacts favorite = nodeFacts(1);
    favorite.isFavorite = true;
    SidebarValidationFacts share = nodeFacts(0);
    share.nodeType = QStringLiteral("nd");
    share.isUnmounted = true;
    // A copy of the share one level down. Going from level 0 to 1 swaps the answers: mount is
    // allowed only on the share itself, copy only on the folder inside.
    SidebarValidationFacts shareFolder = share;
    shareFolder.level = 1;
    SidebarValidationFacts editing = nodeFacts(1);
    editing.isEditing = true;
    SidebarValidationFacts ejecting = nodeFacts(0);
    ejecting.isVolume = true;
    // Set so that the refusal of eject cannot be put down to a volume that is not ejectable.
    ejecting.isEjectable = true;
    ejecting.isEjecting = true;
    SidebarValidationFacts fullScreen = nodeFacts(1);
    fullScreen.isFullScreen = true;
    SidebarValidationFacts trash = nodeFacts(0);
    trash.isInTrash = true;
    trash.nodeType = QStringLiteral("trash");
    // Only the empty flag differs from the Trash above, so emptyTrash flips to refused while
    // openNewTab stays allowed.
    SidebarValidationFacts emptyTrash = trash;
    emptyTrash.trashEmpty = true;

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
        {"the Trash holding items", trash, {Command::emptyTrash, Command::openNewTab}, {Command::rename}},
        {"the empty Trash", emptyTrash, {Command::openNewTab}, {Command::emptyTrash}},
    };
    for (const ValidationCase& c : cases) {
        // EXPECT lets the loop go on after a failure, and the message names the case and the
        // command, so one run shows every mismatch.
        for (Command action : c.enabled)
            EXPECT_TRUE(validateSidebarAction(action, 0, c.facts))
                << c.name << ": " << Commands::name(action).toStdString();
        for (Command action : c.disabled)
            EXPECT_FALSE(validateSidebarAction(action, 0, c.facts))
                << c.name << ": " << Commands::name(action).toStdString();
    }
    // The "New File Inside" holder follows the node; a saved search has none.
    SidebarValidationFacts search = nodeFacts(1);
    // The three calls below pass an empty command and identify the item by the second argument.
    // Against the plain level 1 node, the search node and the one in the Trash each differ by a
    // single fact, so that fact explains the refusal.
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
    // Pairing the two actions hides the second at once, before any key event, as the next checks
    // show.
    menu.addAlternate(trash, rm);
    EXPECT_TRUE(trash->isVisible());
    EXPECT_FALSE(rm->isVisible());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    // sendEvent delivers before it returns, so the visibility can be read on the next line without
    // running an event loop.
    QCoreApplication::sendEvent(&menu, &press);
    EXPECT_FALSE(trash->isVisible());
    EXPECT_TRUE(rm->isVisible());
    // The release carries no modifier, since Alt is no longer held by then. It must restore the
    // first state exactly.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &release);
    EXPECT_TRUE(trash->isVisible());
    EXPECT_FALSE(rm->isVisible());
}
