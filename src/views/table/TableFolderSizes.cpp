#include "views/table/TableDataSource.h"

#include "model/dirs/DirItem.h"
#include "model/files/SortOrder.h"
#include "model/listing/SortDescriptors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/AsyncSemaphore.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/KeyValueCache.h"
#include "platform/SystemError.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <exception>

namespace {

// Walks of whole trees may take minutes on a large or slow volume: they get threads of their own,
// never those of the short background work. Kept for the life of the process.
DispatchQueue& folderSizeQueue()
{
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo.folder-size"), DispatchQueue::Kind::Concurrent, 8);
    return *queue;
}

// The key of an application's size in the size cache: its path, a space and its version.
QString folderSizeCacheKey(const FileItem& item)
{
    QString path = item.path();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path + u' ' + item.rare().version.value_or(QString());
}

// A folder's size is what its files hold, as the information panel shows it; beside it the space they
// take on disk, which the column shows and sorts by.
void storeFolderSizes(FileItem& item, const TreeSizes& sizes, bool approximate)
{
    item.isSizeApproximate = approximate;
    item.editRare().allocatedSize = qint64(sizes.allocated);
    item.setFileSize(qint64(sizes.bytes));
}

} // namespace

void TableDataSource::setTableView(QTableView* view)
{
    m_tableView = view;
}

void TableDataSource::setFolderSizeFunction(FolderSizeFunction function)
{
    m_folderSizeFunction = std::move(function);
}

bool TableDataSource::calculatesFolderSizes(const FileItem& item) const
{
    if (const std::optional<QString> volume = volumeIDForURL(item.url))
        return Preferences::shared().calcFolderSizesVolumes().contains(*volume);
    return m_states && m_states->applied.calcFolderSizes && !m_states->applied.volumeID;
}

bool TableDataSource::wantsFolderSize(const FileItem& item) const
{
    // Only local folders, applications and packages have a tree to add up; a link is not followed.
    if (!(item.isDirectory || item.isApp || item.isPackage) || !item.url.isLocalFile())
        return false;
    return item.fileSize() == -1 && !item.rare().enumerationTask;
}

bool TableDataSource::rowIsLaidOut(int row) const
{
    const QTableView* view = m_tableView;
    if (!view || !view->isVisible())
        return false;
    const int top = view->rowViewportPosition(row);
    return view->rowHeight(row) > 0 && top + view->rowHeight(row) > 0 && top < view->viewport()->height();
}

void TableDataSource::startFolderSizeOfLaidOutRow(int row, const FileItemPtr& item)
{
    if (!wantsFolderSize(*item) || m_failedFolderSizes.contains(item->url))
        return;
    if (!(item->isApp || item->isPackage || item->showSize || calculatesFolderSizes(*item)))
        return;
    if (rowIsLaidOut(row))
        startFolderSize(item);
}

bool TableDataSource::startFolderSize(const FileItemPtr& item)
{
    if (!wantsFolderSize(*item))
        return false;
    const TaskHandle task;
    item->editRare().enumerationTask = task;
    m_folderSizeTasks.append(task);
    // What the walk needs is read here, on the interface thread; the walk never touches the record.
    const QUrl url = item->url;
    const std::optional<QString> cacheKey
        = item->isApp ? std::optional(folderSizeCacheKey(*item)) : std::nullopt;
    const std::shared_ptr<AsyncSemaphore> semaphore = m_folderSizeSemaphore;
    const FolderSizeFunction sizeOf = m_folderSizeFunction;
    QPointer<TableDataSource> self(this);
    const std::weak_ptr<FileItem> weak = item;
    const auto end = [self, weak, url, task](std::optional<TreeSizes> sizes, bool approximate, bool failed) {
        DispatchQueue::main().async([self, weak, url, task, sizes, approximate, failed] {
            // The record the calculation was started for takes its size also without the table.
            if (const FileItemPtr item = weak.lock()) {
                if (item->rare().enumerationTask == task)
                    item->editRare().enumerationTask.reset();
                if (sizes)
                    storeFolderSizes(*item, *sizes, approximate);
            }
            if (self)
                self->endFolderSize(url, task, sizes, approximate, failed);
        });
    };
    semaphore->wait(0, folderSizeQueue(), [semaphore, sizeOf, url, cacheKey, task, end] {
        // The permit goes back before anything waits for the interface thread.
        if (task.isCancelled()) {
            semaphore->signal();
            end(std::nullopt, false, false);
            return;
        }
        bool approximate = false;
        std::optional<TreeSizes> sizes;
        try {
            sizes = sizeOf(url, approximate, [task] { return task.isCancelled(); });
        } catch (const std::exception& error) {
            semaphore->signal();
            const auto* system = dynamic_cast<const SystemError*>(&error);
            writeDiagnostic(QStringLiteral("directoryTotalAllocatedSize: ")
                + (system ? system->description() : QString::fromLocal8Bit(error.what())));
            end(std::nullopt, false, true);
            return;
        }
        semaphore->signal();
        if (!sizes || task.isCancelled()) {
            end(std::nullopt, false, false);
            return;
        }
        if (cacheKey) {
            KeyValueCache& cache = directorySizeCache();
            cache.setInteger(*cacheKey, qint64(sizes->allocated));
            cache.setInteger(*cacheKey + QStringLiteral(".appr"), approximate ? 1 : 0);
            cache.setInteger(*cacheKey + QStringLiteral(".bytes"), qint64(sizes->bytes));
        }
        end(sizes, approximate, false);
    });
    return true;
}

void TableDataSource::endFolderSize(const QUrl& url, const TaskHandle& task,
    std::optional<TreeSizes> sizes, bool approximate, bool failed)
{
    m_folderSizeTasks.removeOne(task);
    if (failed)
        m_failedFolderSizes.insert(url);
    if (!m_rows)
        return;
    const std::optional<int> row = m_rows->rowForURL(url);
    const FileItemPtr item = row ? m_rows->itemAtRow(*row) : nullptr;
    if (!item)
        return;
    // The row's record may be a newer one for the same URL, which took the mark over on a reload.
    // A mark that is not this calculation's belongs to a later one and stays.
    if (item->rare().enumerationTask == task)
        item->editRare().enumerationTask.reset();
    if (!sizes)
        return;
    if (item->fileSize() != qint64(sizes->bytes) || item->rare().allocatedSize != qint64(sizes->allocated)
        || item->isSizeApproximate != approximate)
        storeFolderSizes(*item, *sizes, approximate);
    emit folderSizeApplied(item);
    if (m_states && m_states->applied.sorting == FileSortType::Size)
        scheduleSizeResort();
    else if (m_states && m_states->applied.grouping == FileGroupType::Size)
        m_rows->regroup();
    else
        reloadSizeCell(*row);
}

void TableDataSource::reloadSizeCell(int row)
{
    if (m_rows)
        m_rows->cellsChanged(
            row, row, columnOfId(QStringLiteral("fileSize")), {Qt::DisplayRole, Qt::ToolTipRole});
}

void TableDataSource::cancelFolderSizesOfRemoved(const QList<FileItemPtr>& leaving)
{
    for (const FileItemPtr& item : leaving) {
        if (!item)
            continue;
        if (const std::optional<TaskHandle> task = item->rare().enumerationTask) {
            task->cancel();
            item->editRare().enumerationTask.reset();
        }
    }
}

void TableDataSource::calculate(const QList<FileItemPtr>& items)
{
    for (const FileItemPtr& item : items) {
        if (!item->isDirectory)
            continue;
        item->showSize = true;
        m_failedFolderSizes.remove(item->url);
        startFolderSize(item);
        if (const std::optional<int> row = m_rows ? m_rows->rowForItem(*item) : std::nullopt)
            reloadSizeCell(*row);
    }
    if (m_states && m_states->applied.sorting == FileSortType::Size)
        scheduleSizeResort();
}

void TableDataSource::startSizeSortCalculations()
{
    if (!m_states || !m_rows || m_states->applied.sorting != FileSortType::Size)
        return;
    // Nothing calculates anywhere: a large folder sorted by size is not looked through on every change.
    if (!m_states->applied.calcFolderSizes && Preferences::shared().calcFolderSizesVolumes().isEmpty())
        return;
    for (const FileItemPtr& item : m_rows->items()) {
        if (wantsFolderSize(*item) && !m_failedFolderSizes.contains(item->url)
            && calculatesFolderSizes(*item))
            startFolderSize(item);
    }
}

void TableDataSource::scheduleSizeResort()
{
    // Sizes that arrive together re-sort the rows once.
    if (std::exchange(m_sizeResortPending, true))
        return;
    QTimer::singleShot(0, this, &TableDataSource::resortBySize);
}

void TableDataSource::resortBySize()
{
    m_sizeResortPending = false;
    FileList* list = m_rows ? m_rows->fileList() : nullptr;
    if (!list || !m_states || m_states->applied.sorting != FileSortType::Size || m_states->applied.isArchive)
        return;
    // The rows follow the window's list: it is sorted again, and the rows move with their selection.
    const FolderViewOptions& applied = m_states->applied;
    sortFileItems(list->data, viewSortOptions(applied, m_states->sortDescriptors));
    list->updateFiltered(applied.showHiddenFiles);
    // The sizes that arrived may move folders to other size groups without changing the order.
    if (applied.grouping == FileGroupType::Size)
        m_rows->regroup();
    m_rows->cellsChanged(
        0, m_rows->rowCount() - 1, columnOfId(QStringLiteral("fileSize")), {Qt::DisplayRole});
}
