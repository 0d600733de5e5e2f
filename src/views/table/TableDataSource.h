#pragma once

#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/listing/FileRowModel.h"
#include "model/utilities/ItemSizes.h"
#include "views/quicklook/PreviewPanel.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AsyncSemaphore;
class QTableView;
class States;

// The table's columns over the window's rows (`FileRowModel`, which the window owns): the values of
// their cells, the folder sizes its size column calculates and the thumbnails its name cells show.
// Main thread only.
class TableDataSource : public QObject, public FileRowColumns, public PreviewPanelDataSource
{
    Q_OBJECT

public:
    enum TableRole {
        // The column identifier.
        ColumnIdRole = FileRowModel::FirstViewRole,
        // Drawn dimmed: a hidden item, or in the name column an item marked by the last Cut.
        DimmedRole,
    };

    // Sets itself as the columns of `rows` until it ends.
    TableDataSource(States* states, FileRowModel* rows, QObject* parent = nullptr);
    ~TableDataSource() override;

    FileRowModel* rows() const { return m_rows; }

    // The column identifier of a model column, and back.
    static QString columnId(int column);
    static int columnOfId(const QString& id);

    // The text of a cell, as the cell draws it.
    QString cellText(const FileItem& item, const QString& columnId) const;

    int columnCount() const override;
    QVariant cellData(const FileItemPtr& item, int row, int column, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags cellFlags(int column, Qt::ItemFlags flags) const override;

    // The items of the table's selected rows, in row order; none once the table is gone.
    int numberOfPreviewItems(PreviewPanel* panel) const override;
    // The file of entry `index` of those items; none outside the list, and none for an item of an iOS
    // device, which has no local copy to show.
    QUrl previewItemAt(PreviewPanel* panel, int index) const override;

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

    // Adds up the bytes and the disk use of a tree in one walk (none when cancelled); the walk of the
    // file system unless a test puts another in its place. Called on worker threads.
    using FolderSizeFunction
        = std::function<std::optional<TreeSizes>(const QUrl&, bool&, const CancellationCheck&)>;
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
    QVariant nameCellImage(const FileItemPtr& item, int row) const;

signals:
    // A calculated size arrived and is stored in the item.
    void folderSizeApplied(const FileItemPtr& item);

private:
    // Before rows go: the calculations of items that leave the list for good stop.
    void cancelFolderSizesOfRemoved(const QList<FileItemPtr>& leaving);
    bool rowIsLaidOut(int row) const;
    bool wantsFolderSize(const FileItem& item) const;
    void startFolderSizeOfLaidOutRow(int row, const FileItemPtr& item);
    // The main-thread end of a calculation: a size, none (cancelled) or a failure.
    void endFolderSize(const QUrl& url, const TaskHandle& task, std::optional<TreeSizes> sizes,
        bool approximate, bool failed);
    void reloadSizeCell(int row);
    void loadRowThumbnail(const FileItemPtr& item, int row);
    // Waits for a permit, checks the item is still near the row it was painted at, makes its picture;
    // again with a longer time limit while the last attempt timed out.
    static void generateRowThumbnail(const std::weak_ptr<FileItem>& weak,
        const QPointer<TableDataSource>& self, AsyncSemaphore& semaphore, int attempt, int row);
    void showRowThumbnail(const FileItemPtr& item, int requestedAt);
    void scheduleSizeResort();
    void resortBySize();

    QPointer<States> m_states;
    // The window's rows end before the table's parts.
    QPointer<FileRowModel> m_rows;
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
