#pragma once

#include "model/commands/Commands.h"

#include <QList>
#include <QString>

#include <optional>

class QMenu;
class QWidget;
class States;

// What the context toolbar offers for the facts of the moment. A pure function of the facts, so the
// bar can be rebuilt at every change of the window's state: every condition is a field read, a count
// or a scan of the selection that stops at its first hit. Presence, not enabling: a command that does
// not apply is left out of the bar.

// The facts the bar reads of its window.
struct ToolbarFacts
{
    qsizetype selected = 0;
    // Some selected item is not downloaded (or stale), downloaded (stale or current), not a link.
    bool anyNotDownloaded = false;
    bool anyDownloaded = false;
    bool anyNotSymlink = false;
    // Exactly one item is selected and it is an archive, or a folder.
    bool singleIsArchive = false;
    bool singleIsDirectory = false;
    qsizetype archiveSelected = 0;
    bool singleArchiveEntryIsDirectory = false;
    bool searching = false;
    bool querying = false;
    bool archiveFolder = false;
    bool readOnlyArchive = false;
    bool inTrash = false;
    bool deviceFolder = false;
    // The shown folder is the Trash's own node, and how many items it lists.
    bool trashNode = false;
    // Of the Trash: whether it holds nothing, as last looked; none before the first look.
    std::optional<bool> trashEmpty;
    qint64 itemCount = 0;
    bool accessDenied = false;
    bool gitRepo = false;
    // The clipboard offers files; items wait to be pasted after a Cut.
    bool hasFileURL = false;
    bool cutWaiting = false;
    // Alt is held.
    bool optPressed = false;
    // Links are pasted as symbolic links ("linking" 2).
    bool linkingSymlinks = true;
    // The format "Compress to" names.
    QString compressFormat;
    // The user's custom actions: whether there are any, and whether one needs no selected item.
    bool hasCustomActions = false;
    bool anyActionWithoutSelection = false;

    // The facts of the window of `states` (selection, folder, search, git, settings).
    static ToolbarFacts of(const States& states, bool hasFileURL, bool optPressed);
};

enum class ToolbarItemKind : quint8 { button, sourceControlMenu, actionsMenu, emptyTrash };

struct ToolbarItem
{
    // The group it stands in ("create", "delete", ...); empty for the menu buttons and Empty Trash.
    QString group;
    ToolbarItemKind kind = ToolbarItemKind::button;
    Command command = Command::nothing;
    QString tooltip;
    // A symbol name of the symbol map.
    QString symbol;
    bool enabled = true;

    // "group:command" (or the kind's name), as tests and the bar's object names read it.
    QString id() const;
};

// The create, download, delete, edit, copy and reveal groups, then the source-control and Actions menus.
QList<ToolbarItem> leadingToolbarItems(const ToolbarFacts& facts);
// Empty Trash, then the clipboard group.
QList<ToolbarItem> trailingToolbarItems(const ToolbarFacts& facts);
// Whether the bar has something to offer; an empty bar shows a hatch.
bool toolbarHasContent(const ToolbarFacts& facts);
// Whether the Actions button shows.
bool isActionsButtonAvailable(const ToolbarFacts& facts);

// The Actions button's menu: every custom action, sorted by name, each sending runAction through the
// responder chain from `start`, which validates it.
QMenu* makeCustomActionsMenu(QWidget* start, QWidget* parent);
