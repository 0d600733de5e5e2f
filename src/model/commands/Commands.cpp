/*
 * Holds the command registry: a constant table in which a row's position equals its command's
 * enumeration value, and the lookups over it. A compile-time check ties the table to the
 * enumeration, which lets spec index it without a search. name, title and symbol read their row
 * through spec, while named goes the other way, through a hash built from the same rows on first
 * use. rating and starsOf read no row but count on the order the check fixes, with the six rating
 * commands side by side. The table is constant, so reading it needs no lock.
 */
#include "model/commands/Commands.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <array>

namespace {

using S = CommandSurface;
// Short names for the route column. The route does not follow from the surfaces, so a new row has
// to choose it: goUp and goToFolder both stand in the Go menu, the first with chain, the second
// with item.
constexpr CommandRoute chain = CommandRoute::responders;
constexpr CommandRoute item = CommandRoute::menuItem;
// Fills the standard key column of rows that name none. That column and the written keys after it
// are independent: find has both, newTab only written keys, quit only the standard key and
// duplicateTab neither. redo also has noKey and carries its shortcut as written keys alone.
constexpr QKeySequence::StandardKey noKey = QKeySequence::UnknownKey;
// The git commands stand in the Source Control menus of the menu bar, the context toolbar and the
// file views' context menus.
constexpr CommandSurfaces gitSurfaces = S::sourceControlMenu | S::toolbar | S::fileList;

// QT_TRANSLATE_NOOP leaves just the literal, so the rows can be compile-time constants and hold
// the source text; the translation happens in title(). The context here has to be the same
// "Commands" that title() passes to translate, or the lookup finds nothing and the source text is
// shown. Rows without a title of their own hold a plain empty string instead.
#define TITLE(text) QT_TRANSLATE_NOOP("Commands", text)

// One row per command, in the order of the enumeration (checked below). Keys are written as the Mac
// menus write them and read once: Command becomes Ctrl, Option Alt, Shift stays; Control (Meta) is
// left to the desktop.
constexpr CommandSpec rows[] = {
    {Command::newWindow, "newWindow", TITLE("New Window"), "plus.rectangle", S::fileMenu, chain, noKey, u"⌘N",
        nullptr},
    {Command::closeAllWindows, "closeAllWindows", TITLE("Close All Windows"), "xmark", S::fileMenu, chain,
        noKey, u"⌥⌘W", nullptr},
    {Command::newTab, "newTab", TITLE("New Tab"), "plus.square.on.square", S::fileMenu, chain, noKey, u"⌘T",
        nullptr},
    {Command::closeWindow, "closeWindow", TITLE("Close Window"), "xmark", S::fileMenu, chain, noKey, u"⌘W",
        nullptr},
    {Command::duplicateTab, "duplicateTab", TITLE("Duplicate Tab"), nullptr, S::windowMenu, chain, noKey,
        nullptr, nullptr},
    {Command::moveTabToNewWindow, "moveTabToNewWindow", TITLE("Move Tab to New Window"), nullptr,
        S::windowMenu, chain, noKey, nullptr, nullptr},
    {Command::selectNextTab, "selectNextTab", TITLE("Show Next Tab"), nullptr, S::windowMenu, chain, noKey,
        u"⌘⇟", nullptr},
    {Command::selectPreviousTab, "selectPreviousTab", TITLE("Show Previous Tab"), nullptr, S::windowMenu,
        chain, noKey, u"⌘⇞", nullptr},
    {Command::customizeToolbar, "customizeToolbar", TITLE("Customize Toolbar..."), nullptr,
        S::viewMenu | S::toolbar, chain, noKey, nullptr, nullptr},
    {Command::customizeTab, "customizeTab", TITLE("Customize This Tab..."), nullptr, S::windowMenu, chain,
        noKey, nullptr, nullptr},
    {Command::saveTabSet, "saveTabSet", TITLE("Save Tab Set..."), nullptr, S::windowMenu, chain, noKey,
        nullptr, nullptr},
    {Command::manageTabSets, "manageTabSets", TITLE("Manage Tab Sets..."), nullptr, S::windowMenu, chain,
        noKey, nullptr, nullptr},

    {Command::goBack, "goBack", TITLE("Back"), "chevron.backward", S::goMenu | S::toolbar, chain, noKey,
        u"⌘[ ⌥←", nullptr},
    {Command::goForward, "goForward", TITLE("Forward"), "chevron.forward", S::goMenu | S::toolbar, chain,
        noKey, u"⌘] ⌥→", nullptr},
    {Command::goUp, "goUp", TITLE("Enclosing Folder"), "arrow.turn.left.up", S::goMenu | S::toolbar, chain,
        noKey, u"⌘↑ ⌥↑", nullptr},
    {Command::goToFolder, "goToFolder", TITLE("Go to Folder"), "arrow.forward.folder", S::goMenu, item, noKey,
        u"⇧⌘G ⌘L F6", nullptr},
    {Command::refresh, "refresh", TITLE("Refresh"), nullptr, S::goMenu | S::toolbar, chain, noKey, u"F5",
        nullptr},
    {Command::newFolder, "newFolder", TITLE("New Folder..."), "folder.badge.plus", S::fileMenu | S::toolbar,
        chain, noKey, u"⇧⌘N", nullptr},
    {Command::mountShare, "mountShare", TITLE("Mount Network Share..."), "rectangle.connected.to.line.below",
        S::goMenu | S::toolbar, chain, noKey, u"⌘K", nullptr},
    {Command::find, "find", TITLE("Find"), "magnifyingglass", S::fileMenu | S::toolbar, chain,
        QKeySequence::Find, u"⌘F", nullptr},
    {Command::rememberViewOptions, "rememberViewOptions", TITLE("Remember View Options for This Folder"),
        "bookmark", S::viewMenu | S::toolbar, chain, noKey, u"⌘J", nullptr},
    {Command::toggleSidebar, "toggleSidebar", TITLE("Show Sidebar"), "sidebar.leading",
        S::viewMenu | S::toolbar, chain, noKey, u"⌥⌘S", nullptr},
    {Command::togglePathBar, "togglePathBar", TITLE("Show Path Bar"), nullptr, S::viewMenu, chain, noKey,
        u"⌥⌘P", nullptr},
    {Command::toggleStatusBar, "toggleStatusBar", TITLE("Show Status Bar"), nullptr, S::viewMenu, chain,
        noKey, u"⌘/", nullptr},
    {Command::toggleActionToolbar, "toggleActionToolbar", TITLE("Show Action Toolbar"), nullptr, S::viewMenu,
        item, noKey, u"⌥⌘/", nullptr},
    {Command::toggleShelf, "toggleShelf", TITLE("Show Shelf"), nullptr, S::viewMenu, item, noKey, u"⌥⌘B",
        nullptr},
    {Command::showHiddenFiles, "showHiddenFiles", TITLE("Show Hidden Files"), "eye.slash", S::viewMenu, item,
        noKey, u"⇧⌘. ⌘H", nullptr},
    {Command::showFileInfo, "showFileInfo", TITLE("Show File Info"), "info.circle", S::viewMenu, item, noKey,
        u"⌘I", nullptr},
    {Command::foldersFirst, "foldersFirst", TITLE("Group Folders First"), "text.below.folder", S::viewMenu,
        item, noKey, u"⌘0", nullptr},
    {Command::foldersLast, "foldersLast", TITLE("Group Folders Last"), "text.below.photo", S::viewMenu, item,
        noKey, u"⌥⌘0", nullptr},
    {Command::viewAsIcons, "viewAsIcons", TITLE("View as Icons"), "square.grid.2x2", S::viewMenu | S::toolbar,
        item, noKey, u"⌘1", nullptr},
    {Command::viewAsList, "viewAsList", TITLE("View as List"), "list.bullet", S::viewMenu | S::toolbar, item,
        noKey, u"⌘2", nullptr},
    {Command::viewAsTable, "viewAsTable", TITLE("View as Table"), "tablecells", S::viewMenu | S::toolbar,
        item, noKey, u"⌘3", nullptr},
    {Command::viewAsGallery, "viewAsGallery", TITLE("View as Gallery"), "squares.below.rectangle",
        S::viewMenu | S::toolbar, item, noKey, u"⌘4", nullptr},

    {Command::open, "open", TITLE("Open"), "arrow.up.forward", S::fileMenu | S::fileList, chain, noKey,
        u"⌘O ⌥↓", nullptr},
    {Command::openNewWin, "openNewWin", TITLE("Open in New Window"), "arrow.up.forward.rectangle",
        S::fileMenu | S::fileList | S::sidebar, chain, noKey, u"⌥⌘O", nullptr},
    {Command::openNewTab, "openNewTab", TITLE("Open in New Tab"), "arrow.up.forward.square.on.square",
        S::fileMenu | S::fileList | S::sidebar, chain, noKey, u"⇧⌘O", nullptr},
    {Command::revealInFinder, "revealInFinder", TITLE("Show in File Manager"), nullptr,
        S::fileList | S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::revealHere, "revealHere", TITLE("Show in Enclosing Folder"), nullptr, S::fileList, chain, noKey,
        nullptr, nullptr},
    {Command::revealInNewWindow, "revealInNewWindow", TITLE("Containing Folder in New Window"), nullptr,
        S::fileList, chain, noKey, nullptr, nullptr},
    {Command::revealInNewTab, "revealInNewTab", TITLE("Containing Folder in New Tab"), nullptr, S::fileList,
        chain, noKey, nullptr, nullptr},
    {Command::revealOriginal, "revealOriginal", TITLE("Reveal Original"), nullptr, S::fileList | S::sidebar,
        chain, noKey, nullptr, nullptr},
    {Command::showContents, "showContents", TITLE("Show Package Contents"), nullptr, S::fileList, chain,
        noKey, nullptr, nullptr},
    {Command::preview, "preview", TITLE("Quick Look"), "eye", S::fileMenu | S::fileList, chain, noKey, u"⌘Y",
        nullptr},
    {Command::eject, "eject:", TITLE("Eject"), "eject", S::fileMenu | S::fileList | S::sidebar, chain, noKey,
        u"⌘E", nullptr},
    {Command::newDir, "newDir", TITLE("New Folder"), nullptr, S::fileList | S::sidebar, chain, noKey, nullptr,
        nullptr},
    {Command::newDirAndMove, "newDirAndMove", TITLE("New Folder with Selection..."),
        "square.grid.3x1.folder.badge.plus", S::fileMenu | S::fileList, chain, noKey, nullptr, nullptr},
    {Command::newFile, "newFile", TITLE("New Empty File..."), "doc.badge.plus",
        S::fileMenu | S::fileList | S::sidebar, chain, noKey, u"⌥⌘N", nullptr},
    {Command::newClipboardFile, "newClipboardFile", TITLE("New File from Clipboard..."), "clipboard",
        S::fileMenu | S::fileList | S::sidebar, chain, noKey, u"⌥⇧⌘N", nullptr},
    {Command::newDoc, "newDoc:", "", nullptr, S::fileMenu | S::fileList | S::sidebar, chain, noKey, nullptr,
        nullptr},
    {Command::newTextTag, "newTextTag", TITLE("Add Text Tag..."), nullptr, S::fileList | S::sidebar, chain,
        noKey, nullptr, nullptr},
    {Command::rename, "rename", TITLE("Rename"), "pencil", S::fileMenu | S::fileList | S::sidebar, chain,
        noKey, u"F2", nullptr},
    {Command::duplicate, "duplicate", TITLE("Duplicate"), "rectangle.portrait.on.rectangle.portrait",
        S::fileMenu | S::fileList, chain, noKey, u"⌘D", nullptr},
    {Command::touch, "touch", TITLE("Set Modified Date to Now"), "hand.point.up", S::fileMenu, chain, noKey, nullptr, nullptr},
    {Command::trash, "trash", TITLE("Move to Trash"), "trash", S::fileMenu | S::fileList | S::sidebar, chain,
        noKey, u"⌘⌫", u"⌦"},
    {Command::rm, "rm", TITLE("Delete Permanently"), "trash.fill", S::fileMenu | S::fileList | S::sidebar,
        chain, noKey, u"⇧⌦", u"⌥⌦"},
    {Command::putBack, "putBack", TITLE("Put Back"), nullptr, S::fileList | S::sidebar, chain, noKey, nullptr,
        nullptr},
    {Command::compress, "compress", "", nullptr, S::fileMenu | S::fileList | S::sidebar, chain, noKey,
        nullptr, nullptr},
    {Command::compressTo, "compressTo:", "", nullptr, S::fileMenu | S::fileList | S::sidebar, chain, noKey,
        nullptr, nullptr},
    {Command::pwdCompressTo, "pwdCompressTo:", "", nullptr, S::fileMenu | S::fileList | S::sidebar, chain,
        noKey, nullptr, nullptr},
    {Command::unarchive, "unarchive", TITLE("Extract"), "arrow.up.archivebox",
        S::fileMenu | S::fileList | S::sidebar, chain, noKey, u"⌘R", nullptr},
    {Command::addToFav, "addToFav", TITLE("Add to Favorites"), "star", S::fileMenu | S::fileList | S::sidebar,
        chain, noKey, u"⇧⌘T", nullptr},
    {Command::removeFromFav, "removeFromFav", TITLE("Remove from Favorites"), "star.slash",
        S::fileMenu | S::fileList | S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::terminal, "terminal", TITLE("Open Terminal"), "terminal",
        S::fileMenu | S::fileList | S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::runAction, "runAction:", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},
    {Command::calculate, "calculate", TITLE("Calculate Folder Size"), nullptr, S::fileList, chain, noKey,
        nullptr, nullptr},
    {Command::setIconSize16, "setIconSize16", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},
    {Command::setIconSize24, "setIconSize24", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},
    {Command::setIconSize32, "setIconSize32", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},
    {Command::setIconSize64, "setIconSize64", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},
    {Command::setIconSize128, "setIconSize128", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},
    {Command::setIconSize256, "setIconSize256", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},
    {Command::rating0, "setRating:0", TITLE("No Rating"), nullptr, S::fileMenu | S::fileList, chain, noKey,
        u"⌥0", nullptr},
    {Command::rating1, "setRating:1", "", nullptr, S::fileMenu | S::fileList, chain, noKey, u"⌥1", nullptr},
    {Command::rating2, "setRating:2", "", nullptr, S::fileMenu | S::fileList, chain, noKey, u"⌥2", nullptr},
    {Command::rating3, "setRating:3", "", nullptr, S::fileMenu | S::fileList, chain, noKey, u"⌥3", nullptr},
    {Command::rating4, "setRating:4", "", nullptr, S::fileMenu | S::fileList, chain, noKey, u"⌥4", nullptr},
    {Command::rating5, "setRating:5", "", nullptr, S::fileMenu | S::fileList, chain, noKey, u"⌥5", nullptr},

    {Command::undo, "undo:", TITLE("Undo"), "arrow.uturn.backward", S::editMenu | S::textField, chain,
        QKeySequence::Undo, u"⌘Z", nullptr},
    {Command::redo, "redo:", TITLE("Redo"), "arrow.uturn.forward", S::editMenu | S::textField, chain, noKey,
        u"⇧⌘Z", nullptr},
    {Command::cut, "cut:", TITLE("Cut"), "scissors", S::editMenu | S::fileList | S::sidebar | S::textField,
        chain, QKeySequence::Cut, u"⌘X", nullptr},
    {Command::cutViaTrash, "cutViaTrash", TITLE("Cut via Trash"), "trash",
        S::editMenu | S::fileList, chain, noKey, nullptr, nullptr},
    {Command::copy, "copy:", TITLE("Copy"), "doc.on.doc",
        S::editMenu | S::fileList | S::sidebar | S::textField, chain, QKeySequence::Copy, u"⌘C", nullptr},
    {Command::copyAsPath, "copyAsPath", TITLE("Copy as Path"), "doc.viewfinder",
        S::editMenu | S::fileList | S::sidebar, chain, noKey, u"⌥⌘C", nullptr},
    {Command::paste, "paste:", TITLE("Paste"), "doc.on.clipboard",
        S::editMenu | S::fileList | S::sidebar | S::textField, chain, QKeySequence::Paste, u"⌘V", nullptr},
    {Command::moveItemHere, "moveItemHere", TITLE("Move Item Here"), "arrow.forward.page.on.clipboard",
        S::editMenu | S::fileList | S::sidebar, chain, noKey, u"⌥⌘V", nullptr},
    {Command::pasteIntoDir, "pasteIntoDir", TITLE("Paste into Folder"), nullptr, S::fileList, chain, noKey,
        nullptr, nullptr},
    {Command::pasteAsSymlinks, "pasteAsSymlinks", TITLE("Paste as Symlinks"), "symlink",
        S::editMenu | S::fileList | S::sidebar, chain, noKey, u"⇧⌘V", nullptr},
    {Command::pasteAsAliases, "pasteAsAliases", TITLE("Paste as Aliases"), "alias",
        S::editMenu | S::fileList | S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::deleteSelection, "delete:", TITLE("Delete"), "delete.left", S::editMenu | S::textField, chain,
        noKey, nullptr, nullptr},
    {Command::selectAll, "selectAll:", TITLE("Select All"), "checkmark.circle",
        S::editMenu | S::fileList | S::sidebar | S::textField, chain, QKeySequence::SelectAll, u"⌘A",
        nullptr},
    {Command::deselAll, "deselAll:", TITLE("Deselect All"), "character.textbox", S::editMenu | S::fileList,
        chain, noKey, u"⌥⌘A", nullptr},
    {Command::deselectAll, "deselectAll:", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},
    {Command::selectFirst, "selectFirst", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},
    {Command::nothing, "nothing", "", nullptr, S::fileList, chain, noKey, nullptr, nullptr},

    {Command::toggleTreeItem, "toggleTreeItem:", "", nullptr, S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::toggleArchives, "toggleArchives", TITLE("Archives"), nullptr, S::sidebar, chain, noKey, nullptr,
        nullptr},
    {Command::togglePackages, "togglePackages", TITLE("Packages"), nullptr, S::sidebar, chain, noKey, nullptr,
        nullptr},
    {Command::toggleHiddenDirs, "toggleHiddenDirs", TITLE("Hidden Folders"), nullptr, S::sidebar, chain,
        noKey, nullptr, nullptr},
    {Command::openTreeSettings, "openTreeSettings", TITLE("Open Tree Settings..."), nullptr, S::sidebar,
        chain, noKey, nullptr, nullptr},
    {Command::mount, "mount:", TITLE("Connect..."), nullptr, S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::pin, "pin", TITLE("Pin"), nullptr, S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::unpin, "unpin", TITLE("Unpin"), nullptr, S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::hideShare, "hideShare", TITLE("Hide"), nullptr, S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::toggleTextTag, "toggleTextTag:", "", nullptr, S::sidebar, chain, noKey, nullptr, nullptr},
    // A colour button of a menu's tag row; the argument is the button.
    {Command::toggleTag, "toggleTag:", "", nullptr, S::fileList | S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::setRating, "setRating:", "", nullptr, S::sidebar, chain, noKey, nullptr, nullptr},
    {Command::makeDefault, "makeDefault", TITLE("Make Default Folder"), nullptr, S::sidebar, chain, noKey,
        nullptr, nullptr},
    {Command::makeHome, "makeHome", TITLE("Make Home Folder"), nullptr, S::sidebar, chain, noKey, nullptr,
        nullptr},

    {Command::emptyTrash, "emptyTrash", TITLE("Empty Trash"), nullptr, S::sidebar, chain, noKey, nullptr,
        nullptr},

    {Command::gitCommit, "gitCommit", TITLE("Commit Changes..."), "checkmark.seal", gitSurfaces, chain, noKey,
        nullptr, nullptr},
    {Command::gitStage, "gitStage", TITLE("Stage Selected"), "plus.circle", gitSurfaces, chain, noKey,
        nullptr, nullptr},
    {Command::gitUnstage, "gitUnstage", TITLE("Unstage Selected"), "minus.circle", gitSurfaces, chain, noKey,
        nullptr, nullptr},
    {Command::gitStageAll, "gitStageAll", TITLE("Stage All"), "plus.circle.fill", gitSurfaces, chain, noKey,
        nullptr, nullptr},
    {Command::gitUnstageAll, "gitUnstageAll", TITLE("Unstage All"), "minus.circle.fill", gitSurfaces, chain,
        noKey, nullptr, nullptr},
    {Command::gitDiscard, "gitDiscard", TITLE("Discard Changes..."), "arrow.uturn.backward", gitSurfaces,
        chain, noKey, nullptr, nullptr},
    {Command::gitPull, "gitPull", TITLE("Pull"), "arrow.down.circle", gitSurfaces, chain, noKey, nullptr,
        nullptr},
    {Command::gitPush, "gitPush", TITLE("Push"), "arrow.up.circle", gitSurfaces, chain, noKey, nullptr,
        nullptr},

    {Command::preferences, "preferences", TITLE("Preferences..."), "gear", S::editMenu, item, noKey, u"⌘,",
        nullptr},
    {Command::about, "about", TITLE("About Arvenzo Pro"), "info.circle", S::helpMenu, item, noKey, nullptr,
        nullptr},
    {Command::quit, "quit", TITLE("Quit"), nullptr, S::fileMenu, item, QKeySequence::Quit, nullptr, nullptr},
};

#undef TITLE

// Taken from the table itself, so it follows when rows are added. CommandDispatch indexes an array
// of 256 handlers by the same command values, which run from 0 to commandCount - 1, so the
// registry has to stay within 256 rows.
constexpr std::size_t commandCount = std::size(rows);

// Compares each row's position with its command's value, then the table's length with the last
// command. Both parts are needed: the first finds rows swapped, doubled or left out in the middle,
// the second finds rows missing at the end. It is constexpr so that the static_assert below can
// run it while compiling, at no cost to the running program.
constexpr bool rowsFollowTheEnumeration()
{
    for (std::size_t i = 0; i < commandCount; ++i) {
        // Swapping the rows of goBack and goForward would fail at the first of the two. Leaving
        // out a row in the middle fails at the row after it, which then stands one place too
        // early.
        if (static_cast<std::size_t>(rows[i].command) != i)
            return false;
    }
    // Without the row of quit the loop would still pass, as the rows before it keep their places;
    // only the count would be one short. This takes quit for the last enumerator, so a new command
    // and its row go somewhere before it, at the same place in both lists.
    return static_cast<std::size_t>(Command::quit) + 1 == commandCount;
}
// spec, rating and starsOf all rest on this order. A mismatch would otherwise go unnoticed until a
// command showed the title, symbol or keys of its neighbour.
static_assert(rowsFollowTheEnumeration(), "one registry row per command, in the order of the enumeration");

} // namespace

namespace Commands {

// Finds the row by position alone. The reference is to a constant with static storage, so callers
// may keep it for as long as the program runs.
const CommandSpec& spec(Command command)
{
    // There is no range check: the command has to be one of the enumerators, not a number cast
    // from elsewhere. A name read from text goes through named instead, which reports unknown
    // ones.
    return rows[static_cast<std::size_t>(command)];
}

// The list is built on the first call and shared from then on. It keeps the order of the
// enumeration, from newWindow to quit, and includes commands with an empty title, such as newDoc
// and setIconSize16, so a caller that shows titles has to expect empty ones.
const QList<Command>& all()
{
    // The initialiser of a local static runs once, even when several threads arrive together, and
    // the list is const afterwards, so the reference can be handed out without a lock.
    static const QList<Command> commands = [] {
        QList<Command> list;
        for (const CommandSpec& row : rows)
            list.append(row.command);
        return list;
    }();
    return commands;
}

// The name is the row's string, not always the enumerator's: deleteSelection gives "delete:" and
// rating3 gives "setRating:3". It is never translated, and named turns it back into the same
// command.
QString name(Command command)
{
    // Names are plain ASCII, which Latin-1 converts unchanged. A character outside Latin-1 in a
    // new name would come out garbled here and in the hash of named alike.
    return QString::fromLatin1(spec(command).name);
}

// The reverse of name. The match is exact, with case and colon counting: "copy:" is found but
// "copy" is not, and "setRating:" gives setRating while "setRating:3" gives rating3. "setRating:6"
// has no row and gives an empty result.
std::optional<Command> named(QStringView name)
{
    // Built from the rows on the first call, so a new row is found by its name with no second list
    // to keep up.
    static const QHash<QString, Command> byName = [] {
        QHash<QString, Command> map;
        // insert replaces the value of a key already present, so two rows with one name would
        // leave only the later command reachable. The compile-time check looks at the order of the
        // commands and not at their names, so a new row's name has to be compared with the others
        // by hand.
        for (const CommandSpec& row : rows)
            map.insert(QString::fromLatin1(row.name), row.command);
        return map;
    }();
    // The keys are QStrings, so the view is copied into one for the lookup.
    const auto found = byName.constFind(name.toString());
    // Unknown names need an answer of their own: the value() of the hash would give a default
    // command for them, which is the value 0 and so newWindow.
    if (found == byName.constEnd())
        return std::nullopt;
    return *found;
}

// Translated anew on each call, so a translator installed later takes effect the next time the
// title is asked for. A caller that stores the result has to ask again after a change of language.
QString title(Command command)
{
    const char* text = spec(command).title;
    // Rows such as compress and rating1 have an empty title. They skip the translator and give an
    // empty string, which tells the caller that the registry has no fixed text for the command.
    return text && *text ? QCoreApplication::translate("Commands", text) : QString();
}

// Gives an empty string for rows without a symbol, such as duplicateTab. A symbol does not
// identify a command: undo and gitDiscard share one, as do closeWindow and closeAllWindows.
QString symbol(Command command)
{
    const char* text = spec(command).symbol;
    // Here a missing value is a null pointer, where a missing title is an empty literal; new rows
    // should keep to nullptr so that one test is enough.
    return text ? QString::fromLatin1(text) : QString();
}

// Accepts any number and brings it into the range 0 to 5 first: 3 gives rating3, -1 gives rating0
// and 9 gives rating5.
Command rating(int stars)
{
    // The sum is right only while rating0 to rating5 follow one another without a gap. The rows
    // stand that way and the static_assert carries it over to the enumeration, so no other command
    // may be put between them. The clamp comes before the sum; without it 6 would give undo, the
    // command after rating5.
    return static_cast<Command>(static_cast<int>(Command::rating0) + std::clamp(stars, 0, 5));
}

// The reverse of rating for the six rating commands. rating0 gives 0, which is a result and not
// the empty one, so callers have to test the optional itself and not its number. setRating, which
// carries no number in its name, gives an empty result.
std::optional<int> starsOf(Command command)
{
    // Both values become int before the subtraction, so that commands ahead of rating0 give a
    // negative offset: setIconSize256, just before it, gives -1.
    const int offset = static_cast<int>(command) - static_cast<int>(Command::rating0);
    // Both ends are needed, as commands stand on either side of the six: -1 is setIconSize256 and
    // 6 is undo.
    if (offset < 0 || offset > 5)
        return std::nullopt;
    return offset;
}

} // namespace Commands
