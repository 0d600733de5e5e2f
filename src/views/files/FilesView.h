#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/files/FileItem.h"
#include "model/files/FolderRead.h"
#include "model/files/TaskHandle.h"
#include "model/prefs/FolderViewOptions.h"
#include "tools/GitRepo.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class EntryList;
class FileList;
class FilesArchiveView;
class FilesTableView;
class SpotlightSearch;
class States;

// The order a folder's view options ask for in the file area: a metadata key counts only when the
// application knows the attribute.
SortOptions viewSortOptions(const FolderViewOptions& options);

// The file area of a window or tab: it turns the window's current location (`States::currDir`,
// written by the sidebar and the navigation commands) into the window's item list, read off the
// interface thread and published sorted and counted; it follows the folder monitor, re-sorts and
// re-filters when the view options change, and hosts the presentation. It never navigates by itself:
// opening a folder writes a navigation request into the window state. Main thread only.
class FilesView : public QWidget
{
    Q_OBJECT

public:
    explicit FilesView(States* states, QWidget* parent = nullptr);
    ~FilesView() override;

    const std::shared_ptr<FileList>& fileList() const { return m_fileList; }
    // The entries of the archive the window shows.
    EntryList* archiveEntryList() const { return m_archiveEntryList; }
    FolderMonitor2* folderMonitor() const { return m_folderMonitor; }
    // The window's indexed search, behind the recent files, the tags and the ratings.
    SpotlightSearch* spotlightSearch() const { return m_spotlightSearch; }
    FilesTableView* tableHost() const { return m_tableHost; }
    // Shown in place of the table while the location is an archive.
    FilesArchiveView* archiveHost() const { return m_archiveHost; }
    bool isLoading() const { return m_isLoading; }
    // The redraw counter: each increment has the presentation draw its items' values again.
    int updater() const { return m_updater; }

    // The reload entry: reads `dir` again, or anew. `clearList` when the window moves to another
    // location (a slow load then empties the visible list); false keeps the shown items until the new
    // ones arrive. `completion` runs after the listing was published. True when a load was started.
    bool updateFiles(const DirItemPtr& dir, bool clearList, std::function<void()> completion = {});
    // The archive listing (FilesViewArchive.cpp): lists the archive `dir` stands for into the entry
    // list, off the interface thread, asking for a password when its entries are encrypted.
    // `completion` runs after the listing was published. False while the password sheet is up.
    bool updateArchiveFiles(const DirItemPtr& dir, std::function<void()> completion = {});
    // The location start: opens `dir` as the window's new location.
    void openLocation(const DirItemPtr& dir);
    // Has the folder thumbnails made again.
    void forgetFolderThumbnails();
    // Has the presentation draw its items' values again.
    void redraw();

    // How long a load runs before the window shows it is loading.
    static constexpr std::chrono::milliseconds loadingDelay {650};

signals:
    // After a load of the current location was published or failed.
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct LoadContext;
    struct EntryReadContext;
    FolderReadRequest folderReadRequest(const DirItemPtr& dir, bool clearList) const;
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
    // Empties the list after a failed load; `applyOptions` applies the folder's view options as well.
    void emptyListAfterFailure(const DirItem& dir, bool applyOptions);
    // Rows of a large folder's first entries, shown until its whole listing is published.
    void showFirstItems(const std::shared_ptr<LoadContext>& context, QList<FileItemPtr> items);
    void failListing(const std::shared_ptr<LoadContext>& context, const std::exception_ptr& error);
    void deferredLoadingCheck(quint64 serial, bool clearList);
    // Device folders (FilesViewDevice.cpp): listed through the device's file service off the
    // interface thread, then published here. False, doing nothing, when `dir` is no device folder.
    struct DeviceLoadContext;
    bool startIDeviceListing(const DirItemPtr& dir, bool clearList, std::function<void()> completion);
    // The run's body, on a device queue.
    static void updateIDeviceFiles(
        QPointer<FilesView> view, const std::shared_ptr<DeviceLoadContext>& context);
    void applyIDeviceListing(const std::shared_ptr<DeviceLoadContext>& context);
    // Empties the list after the folder could not be listed, or when the device is not connected
    // (`notConnected` also resets the options, the selection and its counts).
    void clearFileListAfterFailure(const std::shared_ptr<DeviceLoadContext>& context, bool notConnected);
    // Per-item values that cost a file read each (FilesViewExtras.cpp): the tags of every listed item,
    // and the rating and comment while their table columns show, read in the background by `workers`
    // at a time after a listing; the view redraws at most every 0.5 s while values arrive and once at
    // the end. Values in `alreadyRead` (read when the items were built) are not read again. Stops when
    // `task` is cancelled.
    void startExtrasLoader(const QList<FileItemPtr>& items, int workers, const TaskHandle& task,
        const QList<FileSortType>& alreadyRead);
    void onTableSettingsChanged();

    // Git (FilesViewGit.cpp). After a local folder is listed or its entries read again, its work
    // tree and status are read off the interface thread and each item gets its git state; one read
    // runs at a time, a request meanwhile runs once it ends.
    void startGitOverlay();
    // `children`: the states of the folder's own items, by name.
    void applyGitOverlay(const DirItemPtr& dir, const std::shared_ptr<GitRepo>& repo,
        const QHash<QString, GitItemStatus>& children);
    // The commands the window's git request flags ask for; each clears its flag first. Git runs off
    // the interface thread; stage, unstage and discard register an undo step.
    void connectGitRequests();
    void stageSelection(bool stage);
    void stageAll(bool stage);
    void discardSelection();
    void pullOrPush(bool pull);
    // An archive or a device folder is in no work tree: the window forgets the last one.
    void forgetGitState();
    // The state the last status read gave a listed item; none without a change.
    std::optional<GitItemStatus> gitStateOf(const FileItem& item) const;

    // Archives (FilesViewArchive.cpp).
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
    // Shows the archive outline or the table, by the options in force.
    void showHostOfLocation();

    // Reactions.
    void onCurrDirChanged();
    void onStatesChanged();
    void onSelectionChanged();
    void onRefreshFolder();
    void onGitRefresh();
    void onFolderDidChange();
    void onSearchingChanged();
    void onSpotlightSearchingChanged();
    void onF5();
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
    FolderMonitor2* m_folderMonitor;
    SpotlightSearch* m_spotlightSearch;
    EntryList* m_archiveEntryList;
    FilesTableView* m_tableHost;
    FilesArchiveView* m_archiveHost;
    int m_updater = 0;
    qint64 m_appliedFolderThumbnails = 0;
    std::optional<TaskHandle> m_enumerationTask;
    bool m_isLoading = false;
    quint64 m_loadSerial = 0;
    // The load whose first rows are shown.
    quint64 m_firstItemsSerial = 0;
    bool m_appeared = false;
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
    // The git state of each listed item with a change, by URL.
    QHash<QUrl, GitItemStatus> m_gitStates;
    bool m_gitOverlayRunning = false;
    bool m_gitOverlayAgain = false;
};
