#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/files/FolderRead.h"
#include "model/files/TaskHandle.h"
#include "model/listing/ListingGit.h"
#include "model/listing/SortDescriptors.h"
#include "model/prefs/FolderViewOptions.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class EntryList;
class FileList;
class FileRowModel;
class SpotlightSearch;
class States;

// The listing of one window or tab: it turns the window's current location (`States::currDir`,
// written by the sidebar and the navigation commands) into the window's item list (or, for an
// archive, its entry list) and the rows every view shows, read off the interface thread and
// published sorted and counted; it follows the folder monitor, re-sorts and re-filters when the view
// options change, reads the values that cost a file read each and the git state of the listed items,
// and answers the window's listing and git request flags. The views show its lists and rows and
// follow their change notices; it knows none of them. It never navigates by itself: opening a folder
// writes a navigation request into the window state. Main thread only.
class FolderListing : public QObject
{
    Q_OBJECT

public:
    explicit FolderListing(States* states, QObject* parent = nullptr);
    ~FolderListing() override;

    const std::shared_ptr<FileList>& fileList() const { return m_fileList; }
    // The rows of the listed items that every view of the window shows, with their one selection.
    FileRowModel* rows() const { return m_rows; }
    // The entries of the archive the window shows.
    EntryList* archiveEntryList() const { return m_archiveEntryList; }
    FolderMonitor2* folderMonitor() const { return m_folderMonitor; }
    // The window's indexed search, behind the recent files, the tags and the ratings.
    SpotlightSearch* spotlightSearch() const { return m_spotlightSearch; }
    bool isLoading() const { return m_isLoading; }
    // Whether the listed folder's git status is being read; `gitStatusApplied` follows.
    bool isReadingGitStatus() const { return m_git->isReadingGitStatus(); }
    // Asks the user before changes are discarded, given the items' names; `proceed` runs the
    // discard. Without one, a discard runs when it is asked for.
    using DiscardConfirmation = ListingGit::DiscardConfirmation;
    void setDiscardConfirmation(DiscardConfirmation confirm)
    {
        m_git->setDiscardConfirmation(std::move(confirm));
    }
    // The redraw counter: each increment has the views draw their items' values again.
    int updater() const { return m_updater; }
    // The location whose listing the lists hold, once published; none after a failure.
    const DirItemPtr& listedLocation() const { return m_listedDir; }

    // Lists the window's current location and follows it from now on. A window lists nothing before
    // its file area first shows; later calls do nothing.
    void start();
    bool isStarted() const { return m_started; }
    // Waits at most `limit` for the read of the location opened afresh to hand over its rows, which
    // DispatchQueue::main().runWaitingFirst() then shows: for a window about to show a folder known
    // to be small, whose first frame then holds its rows instead of an empty list. Returns at once
    // when no such read runs. Main thread; blocks.
    void waitForOpeningRows(std::chrono::milliseconds limit);

    // Searches the names below `location` (the whole computer for the node that stands for it) for
    // the search field's words.
    void runNameSearch(const DirItemPtr& location);

    // The view type the window shows, which decides the values the extras loader reads (a chosen type
    // without a view of its own shows the table). None while nothing shows items.
    void setShownView(std::optional<FileViewType> view);
    std::optional<FileViewType> shownView() const { return m_shownView; }

    // The reload entry: reads `dir` again, or anew. `clearList` when the window moves to another
    // location (a slow load then empties the visible list); false keeps the shown items until the new
    // ones arrive. `completion` runs after the listing was published. True when a load was started.
    bool updateFiles(const DirItemPtr& dir, bool clearList, std::function<void()> completion = {});
    // The archive listing (FolderListingArchive.cpp): lists the archive `dir` stands for into the entry
    // list, off the interface thread, asking for a password when its entries are encrypted.
    // `completion` runs after the listing was published. False while the password sheet is up.
    bool updateArchiveFiles(const DirItemPtr& dir, std::function<void()> completion = {});
    // The location start: opens `dir` as the window's new location.
    void openLocation(const DirItemPtr& dir);
    // Reads the current location again, keeping the rows, unless a search lists the window.
    void reload();
    // Has the folder thumbnails made again.
    void forgetFolderThumbnails();
    // Has the views draw their items' `values` again.
    void redraw(FileValues values = allFileValues);

    // How long a load runs before the window shows it is loading.
    static constexpr std::chrono::milliseconds loadingDelay {650};

signals:
    // A load started, or the running one ended (published, failed or asked for a password).
    void loadingChanged(bool loading);
    // After a load of the current location was published or failed.
    void loadFinished();
    // After the listed folder's git status was read and shown.
    void gitStatusApplied();
    // The location whose listing the lists hold changed.
    void listedLocationChanged();
    // The redraw counter grew: views reload even when their items are the same.
    void updaterChanged(int updater);

private:
    void bumpUpdater();
    struct LoadContext;
    struct EntryReadContext;
    void setLoading(bool loading);
    void setListedLocation(const DirItemPtr& dir);
    FolderReadRequest folderReadRequest(const DirItemPtr& dir) const;
    // With `searchResults`, lists those files instead of the folder.
    void startFolderRead(const DirItemPtr& dir, bool clearList, std::function<void()> completion,
        std::optional<QList<QUrl>> searchResults = std::nullopt);
    // Follows the folder monitor's changes: the changed entries alone when they are known and the
    // listing is the current folder's, else the whole folder.
    void followFolderChange();
    bool canReadEntriesOf(const DirItemPtr& dir) const;
    void startEntryRead(const DirItemPtr& dir, const QSet<QByteArray>& names);
    void applyEntryRead(const std::shared_ptr<EntryReadContext>& context);
    void entryReadEnded();
    void publishListing(const std::shared_ptr<LoadContext>& context);
    // Whether a finished load may reach the window: the newest one, not cancelled (the window then
    // stops loading), while its location is still shown.
    bool endsCurrentLoad(quint64 serial, const TaskHandle& task, const DirItemPtr& dir);
    // Registers the folder's monitor for `dir` unless it is registered there already.
    void watchFolder(const DirItemPtr& dir);
    // Empties the list after a failed load; `applyOptions` applies the folder's view options as well.
    void emptyListAfterFailure(const DirItem& dir, bool applyOptions);
    // The sorted records of a large folder read so far: its first rows, then more rows among them,
    // until its whole listing is published.
    // `visible` are the visible ones when hidden items show as they did when the read started, and
    // `prepared` how they came from the visible ones handed over before.
    void showGrowth(const std::shared_ptr<LoadContext>& context, QList<FileItemPtr> items,
        const QList<FileItemPtr>& visible, const PreparedFileListChange* prepared);
    void failListing(const std::shared_ptr<LoadContext>& context, const std::exception_ptr& error);
    void deferredLoadingCheck(quint64 serial, bool clearList);
    // Device folders (FolderListingDevice.cpp): listed through the device's file service off the
    // interface thread, then published here. False, doing nothing, when `dir` is no device folder.
    struct DeviceLoadContext;
    bool startIDeviceListing(const DirItemPtr& dir, bool clearList, std::function<void()> completion);
    // The run's body, on a device queue.
    static void updateIDeviceFiles(
        QPointer<FolderListing> listing, const std::shared_ptr<DeviceLoadContext>& context);
    void applyIDeviceListing(const std::shared_ptr<DeviceLoadContext>& context);
    // Empties the list after the folder could not be listed, or when the device is not connected
    // (`notConnected` also resets the options, the selection and its counts).
    void clearFileListAfterFailure(const std::shared_ptr<DeviceLoadContext>& context, bool notConnected);
    // Per-item values that cost a file read each (FolderListingExtras.cpp): the tags of every listed
    // item, and the rating, comment and metadata values while the shown view has columns for them,
    // read in the background by `workers` at a time after a listing; the views redraw at most every
    // 0.5 s while values arrive and once at the end. Values in `alreadyRead` (read when the items
    // were built) are not read again. Stops when `task` is cancelled.
    void startExtrasLoader(const QList<FileItemPtr>& items, int workers, const TaskHandle& task,
        const QList<FileSortType>& alreadyRead);
    void onTableSettingsChanged();

    // Archives (FolderListingArchive.cpp).
    struct ArchiveLoadContext;
    void applyArchiveListing(const std::shared_ptr<ArchiveLoadContext>& context);
    void failArchiveListing(const std::shared_ptr<ArchiveLoadContext>& context);
    bool isCurrentArchiveLoad(const ArchiveLoadContext& context) const;
    void requestArchivePassword(const DirItemPtr& dir);
    void showArchiveLocation(const DirItemPtr& dir);
    void deferredArchiveLoadingCheck();
    void onArchiveDidChange();
    void onRetryArchiveBrowse();
    void onArchiveNameEncodingChanged();
    void onArchiveSelectionChanged();
    void resortArchive();
    void updateVisibleArchiveItems();
    void connectArchiveReactions();

    // The one place the request flags this listing answers are connected (see States.h).
    void connectRequests();
    // Reactions.
    void onCurrDirChanged();
    void onStatesChanged();
    // The order and its signature for a folder's options, with the window's earlier sort keys.
    SortOptions sortFor(const FolderViewOptions& options) const;
    qint64 sortSignatureFor(const FolderViewOptions& options) const;
    void onSelectionChanged();
    // The size the status shows for `selection`: its files', or all the listed files' without one.
    qint64 selectedSizeOf(const QList<FileItemPtr>& selection) const;
    void onRefreshFolder();
    // A setting the rows are made or drawn with changed.
    void onSettingChanged(const QString& key);
    void onGitRefresh();
    void onFolderDidChange();
    void onSearchingChanged();
    void onSpotlightSearchingChanged();
    void onSearchResults();
    // Starts the search of the search field's text below the shown folder.
    void startTypedSearch();

    void stopTypedSearch();
    void resort();
    // Sorted by a metadata attribute, the list takes its order again from values just read.
    void resortByArrivedValues();
    void updateVisibleItems();

    QPointer<States> m_states;
    std::shared_ptr<FileList> m_fileList;
    FileRowModel* m_rows;
    FolderMonitor2* m_folderMonitor;
    SpotlightSearch* m_spotlightSearch;
    EntryList* m_archiveEntryList;
    int m_updater = 0;
    std::optional<TaskHandle> m_enumerationTask;
    // The read of the location opened afresh, while it runs.
    std::weak_ptr<LoadContext> m_openingLoad;
    bool m_isLoading = false;
    quint64 m_loadSerial = 0;
    // The load whose first rows are shown, growing.
    quint64 m_firstItemsSerial = 0;
    // While a listing is published: the size of its files, summed by the reading thread, so that the
    // interface thread does not walk every record for it.
    std::optional<qint64> m_publishedFilesSize;
    bool m_started = false;
    std::optional<FileViewType> m_shownView = FileViewType::Table;
    DirItemPtr m_shownDir;
    // The location whose listing the list holds, once published.
    DirItemPtr m_listedDir;
    // Changes of the listed folder waiting for the read that runs.
    EntryChanges m_heldChanges;
    bool m_entryReadRunning = false;
    // The watched values of the options in force, as last seen.
    FolderViewOptions m_lastApplied;
    bool m_lastSearching = false;
    bool m_lastSpotlightSearching = false;
    // The git state of the listed items and the git commands; it reads the rows shown and the load
    // serials, and emits gitStatusApplied.
    friend class ListingGit;
    std::unique_ptr<ListingGit> m_git;
};
