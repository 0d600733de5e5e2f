/*
 * Works out which sort keys, sort orders and groupings a menu offers, and turns such rows into
 * checkable menu items. sortMenuContextOf condenses the current location and view into a plain
 * context, from which sortKeyRows and groupingRows pick their rows; sortOrderRows needs only the
 * applied sort key. The rows carry enum values as ints, and addMenuRows hands the chosen int to
 * its callback. The row builders touch no menu, so their results can be examined without one.
 */
#include "views/menus/SortGroupRows.h"

#include "model/dirs/DirItem.h"
#include "model/files/MergedListings.h"
#include "model/info/MetadataAttributes.h"
#include "model/prefs/States.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

namespace {

// The context string has to equal the one in the QT_TRANSLATE_NOOP marks below. Those marks leave
// the literal as it is, and the translation is looked up here each time rows are built.
QString trSort(const char* text)
{
    return QCoreApplication::translate("SortGroupRows", text);
}

// The int no longer tells which enum it came from, so a caller must convert it back to the enum
// its rows were built from.
template <typename E> int raw(E value)
{
    return static_cast<int>(value);
}

} // namespace

// The selected sort key comes from the caller, while the applied one is read from the state; the
// two are kept apart because sortKeyRows looks at the first and sortOrderRows takes the second.
SortMenuContext sortMenuContextOf(const States* states, bool viewAsTable, FileSortType selectedSorting)
{
    SortMenuContext context;
    context.viewAsTable = viewAsTable;
    context.selectedSorting = selectedSorting;
    // Without a state, only the two values passed in are set and the other fields keep their
    // defaults.
    if (!states)
        return context;
    // With no current directory, the location flags keep their defaults, but the search and
    // sorting fields below are still filled.
    if (const DirItemPtr& dir = states->currDir()) {
        context.inArchive = dir->isArchive;
        context.onDevice = dir->isIDevice();
        // A folder on a device is never counted as trash, so the trash-only sort keys stay out of
        // its menu.
        context.inTrash = !context.onDevice && isUserTrashURL(dir->destinationUrl);
    }
    context.searchResults = states->isSearching() || states->isQuerying;
    context.appliedSorting = states->applied.sorting;
    context.metadataSortKey = states->applied.metadataSortKey;
    return context;
}

// Filters a fixed table, so the offered keys keep its order. An archive outside a search gets
// Name, Kind, Date Modified, Original Size and Compressed Size; a device folder outside a search
// gets Name, Kind, Date Created, Date Modified and Size.
QList<MenuRow> sortKeyRows(const SortMenuContext& c)
{
    const bool plain = !c.inArchive && !c.onDevice;
    struct Row
    {
        const char* text;
        FileSortType value;
        bool offered;
    };
    const Row rows[] = {
        {QT_TRANSLATE_NOOP("SortGroupRows", "Name"), FileSortType::Name, true},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Kind"), FileSortType::Kind, true},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Date Created"), FileSortType::DateCreated, !c.inArchive},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Date Added"), FileSortType::DateAdded, plain},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Date Modified"), FileSortType::DateModified, true},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Date Last Opened"), FileSortType::DateOpened, plain},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Date Deleted"), FileSortType::DateDeleted, c.inTrash},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Original Location"), FileSortType::OriginalLocation, c.inTrash},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Size"), FileSortType::Size, !c.inArchive},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Original Size"), FileSortType::OriginalSize, c.inArchive},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Compressed Size"), FileSortType::CompressedSize, c.inArchive},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Pixel Size"), FileSortType::PixelSize, plain},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Tags"), FileSortType::Tags, plain},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Star Rating"), FileSortType::Rating, plain},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Comment"), FileSortType::FinderComment, plain},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Containing Folder"), FileSortType::Folder,
            c.searchResults && c.viewAsTable},
    };
    QList<MenuRow> result;
    for (const Row& row : rows) {
        if (row.offered)
            result.append(MenuRow {trSort(row.text), raw(row.value)});
    }
    // Sorting by a metadata attribute has no row in the table above, so one is added while that
    // sorting is selected, provided a key is stored.
    if (c.selectedSorting == FileSortType::Other && c.metadataSortKey && !c.metadataSortKey->isEmpty()) {
        // The attribute's label, as its column shows it; a key this build does not know, as stored.
        const QString label = allAttributeLabels().label(*c.metadataSortKey);
        const QString title = label.isEmpty() ? *c.metadataSortKey : label;
        // The row follows a separator and is disabled: it shows the current sorting but cannot be
        // chosen.
        result.append(MenuRow {title, raw(FileSortType::Other), true, false});
    }
    return result;
}

// Gives two rows whose wording suits the sort key. The top row is not always the same direction:
// names start with Ascending ("Alphabetical"), dates and sizes with Descending ("Newest first",
// "Largest first"). Code that reads a choice must therefore go by the row's value, not its
// position.
QList<MenuRow> sortOrderRows(std::optional<FileSortType> appliedSorting)
{
    const auto pair = [](const char* first, FileOrderType firstValue, const char* second,
                          FileOrderType secondValue) {
        return QList<MenuRow> {MenuRow {trSort(first), raw(firstValue)}, MenuRow {trSort(second), raw(secondValue)}};
    };
    const auto newest = [&] {
        return pair(QT_TRANSLATE_NOOP("SortGroupRows", "Newest first"), FileOrderType::Descending,
            QT_TRANSLATE_NOOP("SortGroupRows", "Oldest first"), FileOrderType::Ascending);
    };
    // With no sorting applied, the wording for dates is used.
    if (!appliedSorting)
        return newest();
    // There is no default case, so a compiler that checks enum switches can point out a sort key
    // added later without wording.
    switch (*appliedSorting) {
    case FileSortType::Name:
    case FileSortType::Kind:
    case FileSortType::Folder:
    case FileSortType::FinderComment:
    case FileSortType::OriginalLocation:
        return pair(QT_TRANSLATE_NOOP("SortGroupRows", "Alphabetical"), FileOrderType::Ascending,
            QT_TRANSLATE_NOOP("SortGroupRows", "Reverse alphabetical"), FileOrderType::Descending);
    case FileSortType::DateCreated:
    case FileSortType::DateAdded:
    case FileSortType::DateModified:
    case FileSortType::DateOpened:
    case FileSortType::DateDeleted:
        return newest();
    case FileSortType::Size:
    case FileSortType::OriginalSize:
    case FileSortType::CompressedSize:
    case FileSortType::PixelSize:
        return pair(QT_TRANSLATE_NOOP("SortGroupRows", "Largest first"), FileOrderType::Descending,
            QT_TRANSLATE_NOOP("SortGroupRows", "Smallest first"), FileOrderType::Ascending);
    case FileSortType::Tags:
        return pair(QT_TRANSLATE_NOOP("SortGroupRows", "Tagged first"), FileOrderType::Descending,
            QT_TRANSLATE_NOOP("SortGroupRows", "Untagged first"), FileOrderType::Ascending);
    case FileSortType::Rating:
        return pair(QT_TRANSLATE_NOOP("SortGroupRows", "Higher rating first"), FileOrderType::Descending,
            QT_TRANSLATE_NOOP("SortGroupRows", "Unrated first"), FileOrderType::Ascending);
    case FileSortType::Other:
        return pair(QT_TRANSLATE_NOOP("SortGroupRows", "Descending"), FileOrderType::Descending,
            QT_TRANSLATE_NOOP("SortGroupRows", "Ascending"), FileOrderType::Ascending);
    }
    // Reached only for a value that matches none of the cases; it gets the date wording too.
    return newest();
}

// Starts with the row that switches grouping off, then adds the groupings the location supports.
// On a device these are Kind, Date Created, Date Modified and Size. Archives are not considered
// here; groupingAvailable answers for them.
QList<MenuRow> groupingRows(const SortMenuContext& c)
{
    // The no-grouping row's key differs from its English text.
    QString none = QCoreApplication::translate("SortGroupRows", "No Grouping", "Group By menu: grouping switched off");
    // A lookup without a translation returns its source text. Getting "No Grouping" back therefore
    // means none was found, and the row reads "None" instead.
    if (none == QLatin1String("No Grouping"))
        none = QStringLiteral("None");
    QList<MenuRow> result {MenuRow {none, raw(FileGroupType::None)}};
    struct Row
    {
        const char* text;
        FileGroupType value;
        bool offered;
    };
    const Row rows[] = {
        {QT_TRANSLATE_NOOP("SortGroupRows", "Kind"), FileGroupType::Kind, true},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Date Created"), FileGroupType::DateCreated, true},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Date Added"), FileGroupType::DateAdded, !c.onDevice},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Date Modified"), FileGroupType::DateModified, true},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Date Last Opened"), FileGroupType::DateOpened, !c.onDevice},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Size"), FileGroupType::Size, true},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Pixel Size"), FileGroupType::PixelSize, !c.onDevice},
        {QT_TRANSLATE_NOOP("SortGroupRows", "Tags"), FileGroupType::Tags, !c.onDevice},
    };
    // Cleared only after a row is really added, so the separator stands before the first offered
    // grouping even if rows ahead of it were skipped.
    bool first = true;
    for (const Row& row : rows) {
        if (!row.offered)
            continue;
        result.append(MenuRow {trSort(row.text), raw(row.value), first});
        first = false;
    }
    return result;
}

bool groupingAvailable(bool inArchive, bool gallery)
{
    return !inArchive && !gallery;
}

// Appends to what the menu already holds and makes a new exclusive group per call, so sort keys
// and sort orders added by two calls keep separate check marks. An empty list adds nothing.
// `selected` must come from the same enum as the rows; if it matches no row, none is checked.
void addMenuRows(QMenu& menu, const QList<MenuRow>& rows, int selected, const std::function<void(int)>& choose)
{
    QActionGroup* group = nullptr;
    for (const MenuRow& row : rows) {
        if (row.separatorBefore)
            menu.addSeparator();
        QAction* item = menu.addAction(row.text);
        // The group goes with the rows when a rebuilt menu clears them.
        if (!group) {
            group = new QActionGroup(item);
            group->setExclusive(true);
        }
        item->setCheckable(true);
        // Setting the check mark does not emit triggered, so filling the menu does not call
        // `choose`.
        item->setChecked(row.value == selected);
        item->setEnabled(row.enabled);
        group->addAction(item);
        // Copied because the lambda outlives the loop and may outlive the list of rows.
        const int value = row.value;
        // Choosing the row that is already checked also emits triggered, so `choose` can be called
        // with the current value. The menu is the connection's context, which ends the connection
        // when the menu is destroyed.
        QObject::connect(item, &QAction::triggered, &menu, [choose, value] { choose(value); });
    }
}
