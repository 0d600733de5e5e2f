#pragma once

#include <QFlags>
#include <QKeySequence>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <optional>

// Every command the menus, keys, toolbar and views know, in one place. A command is sent through the
// responder chain as a `Command`, never as text, so a misspelt one does not compile; its stored name
// ("copy:") is what saved settings and menu orders hold.
enum class Command : quint8 {
    // Windows and tabs.
    newWindow,
    closeAllWindows,
    newTab,
    closeWindow,
    duplicateTab,
    moveTabToNewWindow,
    selectNextTab,
    selectPreviousTab,
    customizeToolbar,
    customizeTab,
    saveTabSet,
    manageTabSets,
    // The shown folder.
    goBack,
    goForward,
    goUp,
    goToFolder,
    refresh,
    newFolder,
    mountShare,
    find,
    rememberViewOptions,
    toggleSidebar,
    togglePathBar,
    toggleStatusBar,
    toggleActionToolbar,
    toggleShelf,
    showHiddenFiles,
    showFileInfo,
    foldersFirst,
    foldersLast,
    viewAsIcons,
    viewAsList,
    viewAsTable,
    viewAsGallery,
    // Items.
    open,
    openNewWin,
    openNewTab,
    revealInFinder,
    revealHere,
    revealInNewWindow,
    revealInNewTab,
    revealOriginal,
    showContents,
    preview,
    eject,
    newDir,
    newDirAndMove,
    newFile,
    newClipboardFile,
    newDoc,
    newTextTag,
    rename,
    duplicate,
    touch,
    trash,
    rm,
    putBack,
    compress,
    compressTo,
    pwdCompressTo,
    unarchive,
    addToFav,
    removeFromFav,
    terminal,
    runAction,
    calculate,
    setIconSize16,
    setIconSize24,
    setIconSize32,
    setIconSize64,
    setIconSize128,
    setIconSize256,
    rating0,
    rating1,
    rating2,
    rating3,
    rating4,
    rating5,
    // Editing.
    undo,
    redo,
    cut,
    cutViaTrash,
    copy,
    copyAsPath,
    paste,
    moveItemHere,
    pasteIntoDir,
    pasteAsSymlinks,
    pasteAsAliases,
    deleteSelection,
    selectAll,
    deselAll,
    deselectAll,
    selectFirst,
    nothing,
    // The sidebar.
    toggleTreeItem,
    toggleArchives,
    togglePackages,
    toggleHiddenDirs,
    openTreeSettings,
    mount,
    pin,
    unpin,
    hideShare,
    toggleTextTag,
    toggleTag,
    setRating,
    makeDefault,
    makeHome,
    emptyTrash,
    // Source control: the git work tree of the shown folder.
    gitCommit,
    gitStage,
    gitUnstage,
    gitStageAll,
    gitUnstageAll,
    gitDiscard,
    gitPull,
    gitPush,
    // The application.
    preferences,
    about,
    quit,
};

// Where a command is offered.
enum class CommandSurface : quint16 {
    fileMenu = 1 << 0,
    editMenu = 1 << 1,
    viewMenu = 1 << 2,
    goMenu = 1 << 3,
    windowMenu = 1 << 4,
    helpMenu = 1 << 5,
    toolbar = 1 << 6,
    fileList = 1 << 7,
    sidebar = 1 << 8,
    textField = 1 << 9,
    sourceControlMenu = 1 << 10,
};
Q_DECLARE_FLAGS(CommandSurfaces, CommandSurface)
Q_DECLARE_OPERATORS_FOR_FLAGS(CommandSurfaces)

// How a command reaches what carries it out.
enum class CommandRoute : quint8 {
    // Through the responder chain: the focused view, its window, the application.
    responders,
    // The menu item runs it itself (view options kept in the window's menu state, the Go menu's field).
    menuItem,
};

struct CommandSpec
{
    Command command;
    // The stored name.
    const char* name;
    // The menu title, untranslated (context "Commands"); empty for commands without a fixed title.
    const char* title;
    // The symbol name of its picture; null without one.
    const char* symbol;
    CommandSurfaces surfaces;
    CommandRoute route;
    // A standard key of the desktop that comes first, or UnknownKey.
    QKeySequence::StandardKey standardKey;
    // Its keys in the Mac notation ("⌘[ ⌥←"), separated by spaces, after the standard one.
    const char16_t* keys;
    // Keys that work without being shown in a menu ("⌦" for Move to Trash).
    const char16_t* hiddenKeys;
};

namespace Commands {

// The registry row of a command.
const CommandSpec& spec(Command command);
// Every command, in the order of the enumeration.
const QList<Command>& all();
// The stored name of a command ("copy:").
QString name(Command command);
// The command of a stored name; none for a name no command has.
std::optional<Command> named(QStringView name);
// The translated menu title.
QString title(Command command);
// The symbol name of its picture; empty without one.
QString symbol(Command command);

// The command that gives the selected items `stars` (0 to 5) stars; the stars a rating command gives.
Command rating(int stars);
std::optional<int> starsOf(Command command);

} // namespace Commands

Q_DECLARE_METATYPE(Command)
