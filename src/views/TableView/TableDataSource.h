#pragma once

#include "model/files/FileGrouping.h"
#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/utilities/ItemSizes.h"
#include "views/quicklook/PreviewPanel.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AsyncSemaphore;
class QTableView;
class States;

// The rows of the table: the window's displayed items (`FileList::filtered`), one row each, in the
// list's order, and the values of their cells. The rows follow the list's change notices: items
// that come and go are inserted and removed, a re-sort moves rows with their selection, records read
// again change their cells; only a new location resets the model. When the view options ask for
// groups, each group's header row comes before the rows of its items (in the list's order); headers
// can be neither selected nor edited. Main thread only.
class TableDataSource : public QAbstractTableModel, public PreviewPanelDataSource
{
    Q_OBJECT

public:
    enum Role {
        // The row's FileItem (a FileItemPtr in a QVariant).
        ItemRole = Qt::UserRole + 1,
        // The column identifier.
        ColumnIdRole,
        // Drawn dimmed: a hidden item, or in the name column an item marked by the last Cut.
        DimmedRole,
        // Of a group header row, in every column: the group's title, and the number of its items.
        GroupTitleRole,
        GroupCountRole,
    };

    TableDataSource(States* states, QObject* parent = nullptr);
    ~TableDataSource() override;

    // Follows `list` from now on (none: no rows). The rows start as its displayed items.
    void setFileList(const std::shared_ptr<FileList>& list);
    FileList* fileList() const { return m_list.get(); }

    const QList<FileItemPtr>& items() const { return m_items; }
    // The item shown at a row; none out of range.
    FileItemPtr itemAtRow(int row) const;
    // The row that shows the item with the same URL; none when it is not listed.
    std::optional<int> rowForItem(const FileItem& item) const;
    std::optional<int> rowForURL(const QUrl& url) const;
    // The items at those rows, in ascending row order; rows out of range give nothing.
    QList<FileItemPtr> itemsAtRows(QList<int> rows) const;
    // The items of ascending, disjoint runs of rows; rows out of range give nothing.
    QList<FileItemPtr> itemsInRanges(const QList<ItemRange>& ranges) const;

    // The column identifier of a model column, and back.
    static QString columnId(int column);
    static int columnOfId(const QString& id);

    // The text of a cell, as the cell draws it.
    QString cellText(const FileItem& item, const QString& columnId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A drag of rows carries their items as the clipboard does: URLs with the names as text.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // The items of the table's selected rows, in row order; none once the table is gone.
    int numberOfPreviewItems(PreviewPanel* panel) const override;
    // The file of entry `index` of those items; none outside the list, and none for an item of an iOS
    // device, which has no local copy to show.
    QUrl previewItemAt(PreviewPanel* panel, int index) const override;

    // Whether the rows are exactly the list's displayed items (the same objects, in order), grouped
    // as the view options ask; for tests.
    bool isConsistent() const;

    // --- groups (TableGroups.cpp) --------------------------------------------------------------------

    // One row of a grouped table: a group's header, or an item.
    struct TableRow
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

public:
    // --- folder sizes (TableFolderSizes.cpp) ---------------------------------------------------------
    // The size of a folder is the space its regular files take on disk, added up over its whole tree
    // off the interface thread, at most four folders at a time per table.

    // The table whose laid-out rows start the calculations of their folders when their size cells are
    // read; without one, only the calculate command starts them.
    void setTableView(QTableView* view);
    // Whether folder sizes are calculated where the item lies: its volume is one of the volumes with
    // folder sizes, or it lies on no named volume and the window's view options ask for them.
    bool calculatesFolderSizes(const FileItem& item) const;
    // Starts the calculation of a local folder whose size is missing and that has none running;
    // false when it started none.
    bool startFolderSize(const FileItemPtr& item);
    // The calculate command: each folder among `items` shows its size from now on, whatever the view
    // options, and has it calculated when it is missing (again after a failure).
    void calculate(const QList<FileItemPtr>& items);
    // While the rows are sorted by size: starts the missing calculations of every row (shown or not)
    // whose folder sizes are calculated.
    void startSizeSortCalculations();

    // Adds up the sizes of a tree; the walk of the file system unless a test puts another in its place.
    // Called on worker threads.
    using FolderSizeFunction = std::function<quint64(const QUrl&, bool&, const CancellationCheck&)>;
    void setFolderSizeFunction(FolderSizeFunction function);
    // The bound of this table's calculations: 4 permits, first in, first out.
    AsyncSemaphore& folderSizeSemaphore() const { return *m_folderSizeSemaphore; }

    // --- row thumbnails (TableRowThumbnails.cpp) -----------------------------------------------------
    // With thumbnails on in a folder that is not remote, the name cell of a file shows a 16-point
    // picture of its content instead of its icon, made in the background.

    // Whether the item's name cell shows a thumbnail under the window's view options.
    bool showsThumbnail(const FileItem& item) const;
    // The name cell's picture: the thumbnail when it shows one and has it, else the icon. Claims the
    // slot and starts the loading the first time a cell of a qualifying item without one is read.
    QVariant nameCellImage(const FileItemPtr& item) const;

signals:
    // A calculated size arrived and is stored in the item.
    void folderSizeApplied(const FileItemPtr& item);

private:
    void applyChange(const FileListChange& change);
    void ensureIndex() const;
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
    QList<TableRow> groupedRows(
        const QList<FileItemPtr>& items, const GroupingInputs& inputs, QList<FileGroup>& groups) const;
    // Turns the present rows into `rows` by removals, one move and insertions.
    void morphRows(QList<TableRow> rows, QList<FileGroup> groups, const QList<FileItemPtr>& items);
    // Inside a reset: the rows of the present items, grouped or not, without row notices.
    void setRowsWithoutNotice();
    void rebuildItemRows();
    // Before rows go: the calculations of items that leave the list for good stop.
    void cancelFolderSizesOfRemoved(const QList<FileItemPtr>& leaving);
    bool rowIsLaidOut(int row) const;
    bool wantsFolderSize(const FileItem& item) const;
    void startFolderSizeOfLaidOutRow(int row, const FileItemPtr& item);
    // The main-thread end of a calculation: a size, none (cancelled) or a failure.
    void endFolderSize(
        const QUrl& url, const TaskHandle& task, std::optional<quint64> size, bool approximate, bool failed);
    void reloadSizeCell(int row);
    void loadRowThumbnail(const FileItemPtr& item);
    // Waits for a permit, checks the item is still listed, makes its picture; again with a longer time
    // limit while the last attempt timed out.
    static void generateRowThumbnail(const std::weak_ptr<FileItem>& weak, const QPointer<TableDataSource>& self,
        AsyncSemaphore& semaphore, int attempt);
    void showRowThumbnail(const FileItemPtr& item);
    void scheduleSizeResort();
    void resortBySize();

    QPointer<States> m_states;
    std::shared_ptr<FileList> m_list;
    QMetaObject::Connection m_connection;
    QList<FileItemPtr> m_items;
    // URL → row, made on demand after the rows changed.
    mutable QHash<QUrl, int> m_indexByURL;
    mutable bool m_indexValid = false;

    // Grouped: one entry per table row, and for each item its row. Empty when not grouped.
    bool m_grouped = false;
    QList<TableRow> m_rows;
    QList<FileGroup> m_groups;
    QList<int> m_itemRows;
    GroupingInputs m_groupingInputs;
    std::function<QDateTime()> m_groupingClock;

    QPointer<QTableView> m_tableView;
    // Shared with the tasks that wait on it, which may end after the table.
    std::shared_ptr<AsyncSemaphore> m_folderSizeSemaphore;
    FolderSizeFunction m_folderSizeFunction;
    // The calculations started here and not yet ended; the table's end stops them.
    QList<TaskHandle> m_folderSizeTasks;
    // Folders whose calculation failed here: a redraw does not start them again, the command does.
    QSet<QUrl> m_failedFolderSizes;
    bool m_sizeResortPending = false;
};
