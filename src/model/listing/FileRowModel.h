#pragma once

#include "model/files/FileGrouping.h"
#include "model/files/FileItem.h"
#include "model/files/FileList.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class FileRowModel;
class States;

// The columns a view shows beyond the name (the table's), with their cells' values. Set on the rows
// by the view that owns it; the rows ask it for every column. Main thread only.
class FileRowColumns
{
public:
    virtual ~FileRowColumns() = default;
    virtual int columnCount() const = 0;
    // The value of an item row's cell; group header rows are answered by the rows themselves.
    virtual QVariant cellData(const FileItemPtr& item, int row, int column, int role) const = 0;
    virtual QVariant headerData(int section, Qt::Orientation orientation, int role) const = 0;
    // The flags of an item row's cell, from the rows' own.
    virtual Qt::ItemFlags cellFlags(int column, Qt::ItemFlags flags) const = 0;
};

// The rows of a window's items, for every view that shows them: the window's displayed items
// (`FileList::filtered`), one row each, in the list's order. The window's listing owns them, one per
// window or tab, apart from any view. The rows follow the list's change notices: items that come and
// go are inserted and removed, a re-sort moves rows with their selection, records read again or
// values changed change their rows (`dataChanged` names the roles that show the changed values); only
// a new location resets the model. When the view options ask for groups, each group's header row
// comes before the rows of its items (in the list's order); headers can be neither selected nor
// edited. A view that shows more than the name (the table) sets its columns. Main thread only.
class FileRowModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        // The row's FileItem (a FileItemPtr in a QVariant).
        ItemRole = Qt::UserRole + 1,
        // Of a group header row, in every column: the group's title, and the number of its items.
        GroupTitleRole,
        GroupCountRole,
        // The item's tag names (a QStringList) and git state (an int of GitFileStatus; none without).
        TagsRole,
        GitStateRole,
        // The first role a view's own columns may use.
        FirstViewRole,
    };

    explicit FileRowModel(States* states, QObject* parent = nullptr);
    ~FileRowModel() override;

    // The roles that show `values`: what `dataChanged` names when they change (none: every role).
    static QList<int> rolesOf(FileValues values);

    // The columns of the view that shows more than the name; none: the name alone. The model resets.
    void setColumns(FileRowColumns* columns);
    FileRowColumns* columns() const { return m_columns; }
    // The cells of `column` in rows `first` to `last` show new values in `roles`.
    void cellsChanged(int first, int last, int column, const QList<int>& roles);

    // Follows `list` from now on (none: no rows). The rows start as its displayed items.
    void setFileList(const std::shared_ptr<FileList>& list);
    FileList* fileList() const { return m_list.get(); }

    // The selection of the rows, shared by every view over them; header rows never enter it.
    QItemSelectionModel* selectionModel() const { return m_selection; }

    const QList<FileItemPtr>& items() const { return m_items; }
    // The item shown at a row; none out of range.
    FileItemPtr itemAtRow(int row) const;
    // The row that shows the item with the same URL; none when it is not listed.
    std::optional<int> rowForItem(const FileItem& item) const;
    // The same, looked for first among the rows around `near` (where it was before a change of a few
    // rows) while the URL index is not made: making it for a large folder takes a long turn.
    std::optional<int> rowForItem(const FileItem& item, int near) const;
    // The row that shows the item when it is among the rows around `near` (a few screens' reach),
    // else none. Never makes the URL index: for a request made by a row that was painted, whether
    // that item is still on or near the screen.
    std::optional<int> rowForItemAround(const FileItem& item, int near) const;
    std::optional<int> rowForURL(const QUrl& url) const;
    // The same for a URL, looked for first around `near`.
    std::optional<int> rowForURL(const QUrl& url, int near) const;
    // The items at those rows, in ascending row order; rows out of range give nothing.
    QList<FileItemPtr> itemsAtRows(QList<int> rows) const;
    // The items of ascending, disjoint runs of rows; rows out of range give nothing.
    QList<FileItemPtr> itemsInRanges(const QList<ItemRange>& ranges) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    // One column, the name, unless a view set its columns.
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A drag of rows carries their items as the clipboard does: URLs with the names as text.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // Whether the rows are exactly the list's displayed items (the same objects, in order), grouped
    // as the view options ask; for tests.
    bool isConsistent() const;

    // --- groups (FileRowGroups.cpp) ------------------------------------------------------------------

    // One row of a grouped model: a group's header, or an item.
    struct Row
    {
        FileItemPtr item;
        // The index in `groups()` of a header row; -1 for an item row.
        qsizetype group = -1;
        bool isHeader() const { return group >= 0; }
    };

    bool isGrouped() const { return m_grouped; }
    // The groups in display order; empty when not grouped.
    const QList<FileGroup>& groups() const { return m_groups; }
    // The group whose header is at the row; none for item rows and out of range.
    const FileGroup* groupAtRow(int row) const;
    bool isGroupRow(int row) const { return groupAtRow(row) != nullptr; }
    // The rows of the group headers, ascending.
    QList<int> headerRows() const;
    // The row that shows `items()[index]`; none out of range.
    std::optional<int> rowForItemIndex(qsizetype index) const;
    // The first and the last row that shows an item; none without items.
    std::optional<int> firstItemRow() const;
    std::optional<int> lastItemRow() const;
    // The row itself when it shows an item, else the next item row after it, else the last one before.
    std::optional<int> nearestItemRow(int row) const;
    // The next item row strictly after (or before) `row`; none at the end.
    std::optional<int> nextItemRow(int row, bool forward) const;
    // The rows again from the present items and view options: headers come and go, items move, and
    // selection and current row stay with their items. Called after a change of the view options.
    void regroup();
    // The moment date groups are judged against; the clock unless a test fixes one.
    void setGroupingClock(std::function<QDateTime()> clock);

signals:
    // The group header rows changed (they came, went, moved or were counted again).
    void groupsChanged();
    // Before records leave the rows: items that go, and records replaced by ones read again.
    void itemsLeaving(const QList<FileItemPtr>& leaving);
    // After the rows took a change of the list, or a new list.
    void rowsChanged();

private:
    void applyChange(const FileListChange& change);
    // Items that come in more runs than this come in one insertion at the end and then move to their
    // places in one layout change: views take two notices instead of one for every run.
    static constexpr qsizetype manyInsertedRuns = 16;
    // The rows of the `inserted` runs (positions in `now`, which the present rows and they make up),
    // whose positions one by one are `positions` when the change came with them; `takeList` when the
    // rows are `now` afterwards (no record is read again).
    void insertScatteredRows(const QList<ItemRange>& inserted, const QList<qsizetype>& positions,
        const QList<FileItemPtr>& now, bool takeList);
    // The rows of the items in the `changed` ranges show new `values`.
    void announceChangedRows(const QList<ItemRange>& changed, FileValues values);
    void ensureIndex() const;
    // The row that shows `url`, looked for around `near` while the URL index is not made.
    std::optional<int> rowNear(const ItemLocation& url, int near) const;
    // The row that shows `url` among the rows around `near`, looked at one by one.
    std::optional<int> rowAround(const ItemLocation& url, int near) const;
    // Moves the URL index along with rows that came and went (`removed`: the records that went);
    // false when making it again is the cheaper way.
    bool followIndex(const FileListChange& change, const QList<FileItemPtr>& removed);
    // The options the rows were grouped by; a change of any of them groups afresh.
    struct GroupingInputs
    {
        FileGroupType grouping = FileGroupType::None;
        bool foldersFirst = false;
        bool foldersLast = false;
        bool reverse = false;
        friend bool operator==(const GroupingInputs&, const GroupingInputs&) = default;
    };
    GroupingInputs groupingInputs() const;
    void onViewOptionsChanged();
    // Applies a new list to grouped rows (or rows about to be grouped) by moving rows, not resetting.
    void applyGroupedChange(const QList<FileItemPtr>& now);
    // The rows `items` make under `inputs`, with their groups.
    QList<Row> groupedRows(
        const QList<FileItemPtr>& items, const GroupingInputs& inputs, QList<FileGroup>& groups) const;
    // Turns the present rows into `rows` by removals, one move and insertions.
    void morphRows(QList<Row> rows, QList<FileGroup> groups, const QList<FileItemPtr>& items);
    // Inside a reset: the rows of the present items, grouped or not, without row notices.
    void setRowsWithoutNotice();
    void rebuildItemRows();

    QPointer<States> m_states;
    std::shared_ptr<FileList> m_list;
    QList<FileItemPtr> m_items;
    FileRowColumns* m_columns = nullptr;
    QMetaObject::Connection m_connection;
    QItemSelectionModel* m_selection;
    // Location → row, made on demand after the rows changed. Keyed by the records' own locations,
    // which share their texts: no URL is made for the index.
    mutable QHash<ItemLocation, int> m_indexByURL;
    // While scattered rows come, between their insertion at the end and the layout change that puts
    // them in place: the list they come from and their positions there, in the order they were added.
    const QList<FileItemPtr>* m_arrivingFrom = nullptr;
    QList<qsizetype> m_arrivingRows;
    mutable bool m_indexValid = false;

    // Grouped: one entry per row, and for each item its row. Empty when not grouped.
    bool m_grouped = false;
    QList<Row> m_rows;
    QList<FileGroup> m_groups;
    QList<int> m_itemRows;
    GroupingInputs m_groupingInputs;
    std::function<QDateTime()> m_groupingClock;
};

// The selection of a row model: group header rows never enter it, however the selection is made (a
// click, a drag over the rows, Shift with the arrows, Select All). A selection made only of headers
// becomes the nearest item row alone, so a click on a header selects its group's first item.
class FileRowSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    explicit FileRowSelectionModel(FileRowModel* model, QObject* parent = nullptr);

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

    // `selection` without the header rows of `model`.
    static QItemSelection withoutHeaders(const QItemSelection& selection, const FileRowModel& model);

    // While a view holds the delivery (an arrow key kept down in the gallery's strip), the window is
    // not told of the selection's changes, so that the previews load only the item the user stops
    // on; `deliverHeld` tells it once.
    void setDeliveryHeld(bool held) { m_deliveryHeld = held; }
    bool isDeliveryHeld() const { return m_deliveryHeld; }
    void deliverHeld() { emit heldSelectionDelivered(); }
    // Ends a hold (the key was released): 0.2 s later, when the selection is still the one it was
    // then, the window is told once; a change meanwhile told it itself, or a later release will.
    void releaseHeldDelivery();

signals:
    // The selection is to be told to the window now.
    void heldSelectionDelivered();

private:
    FileRowModel* m_source;
    bool m_deliveryHeld = false;
    QTimer m_releaseTimer;
    QModelIndexList m_selectionAtRelease;
};
