#pragma once

#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/utilities/ItemSizes.h"
#include "views/quicklook/PreviewPanel.h"

#include <QAbstractTableModel>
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
// again change their cells; only a new location resets the model. Main thread only.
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

    // Whether the rows are exactly the list's displayed items (the same objects, in order); for tests.
    bool isConsistent() const;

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

signals:
    // A calculated size arrived and is stored in the item.
    void folderSizeApplied(const FileItemPtr& item);

private:
    void applyChange(const FileListChange& change);
    void ensureIndex() const;
    // Before rows go: the calculations of items that leave the list for good stop.
    void cancelFolderSizesOfRemoved(const QList<FileItemPtr>& leaving);
    bool rowIsLaidOut(int row) const;
    bool wantsFolderSize(const FileItem& item) const;
    void startFolderSizeOfLaidOutRow(int row, const FileItemPtr& item);
    // The main-thread end of a calculation: a size, none (cancelled) or a failure.
    void endFolderSize(
        const QUrl& url, const TaskHandle& task, std::optional<quint64> size, bool approximate, bool failed);
    void reloadSizeCell(int row);
    void scheduleSizeResort();
    void resortBySize();

    QPointer<States> m_states;
    std::shared_ptr<FileList> m_list;
    QMetaObject::Connection m_connection;
    QList<FileItemPtr> m_items;
    // URL → row, made on demand after the rows changed.
    mutable QHash<QUrl, int> m_indexByURL;
    mutable bool m_indexValid = false;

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
