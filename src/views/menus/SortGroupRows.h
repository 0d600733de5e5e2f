#pragma once

#include "model/prefs/FileGroupType.h"
#include "model/prefs/ViewEnums.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class States;

// The rows of the sorting and grouping menus, for the View menu and the toolbar alike: which sort
// keys, order words and groupings a folder offers. Main thread.

// What the rows depend on, read from one window's state.
struct SortMenuContext
{
    bool inArchive = false;
    bool onDevice = false;
    bool searchResults = false;
    bool viewAsTable = false;
    // The window shows the Trash, whose items sort by their records too.
    bool inTrash = false;
    // The window's sort key in force; none when there is no window (the order words are then the
    // date pair).
    std::optional<FileSortType> appliedSorting;
    // The sort key the menu shows as chosen; with `Other` and a metadata key the menu ends in a
    // disabled row naming that key.
    FileSortType selectedSorting = FileSortType::Name;
    std::optional<QString> metadataSortKey;
};

// A row: its text (already translated), the value it stands for, and whether a separator goes
// before it. A disabled row can carry the check mark but cannot be chosen.
struct MenuRow
{
    QString text;
    int value = 0;
    bool separatorBefore = false;
    bool enabled = true;

    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

// The context of a window (none: no window is key). `viewAsTable` comes from where the menu reads
// it (the menu-bar mirror).
SortMenuContext sortMenuContextOf(const States* states, bool viewAsTable, FileSortType selectedSorting);

QList<MenuRow> sortKeyRows(const SortMenuContext& context);
// The two order words for the sort key in force, in menu order.
QList<MenuRow> sortOrderRows(std::optional<FileSortType> appliedSorting);
QList<MenuRow> groupingRows(const SortMenuContext& context);

// Whether the grouping menu is offered: not in an archive and not in the gallery.
bool groupingAvailable(bool inArchive, bool gallery);

// Adds the rows to a menu as exclusive checkable items; the row whose value is `selected` is checked;
// choosing a row calls `choose` with its value.
void addMenuRows(QMenu& menu, const QList<MenuRow>& rows, int selected, const std::function<void(int)>& choose);
