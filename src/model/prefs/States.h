#pragma once

#include "model/archives/ArchiveFormat.h"
#include "model/prefs/ColumnSettings.h"
#include "model/prefs/FileGroupType.h"
#include "model/prefs/FolderViewOptions.h"
#include "model/prefs/MountableService.h"
#include "model/prefs/ObservableObject.h"
#include "model/prefs/UserDefaultsBacked.h"
#include "model/prefs/ViewEnums.h"
#include "platform/UndoManager.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class DirItem;
using DirItemPtr = std::shared_ptr<DirItem>;
class FileItem;
using FileItemPtr = std::shared_ptr<FileItem>;
struct ArchiveItem;
using ArchiveItemPtr = std::shared_ptr<const ArchiveItem>;
class GitRepo;
using GitRepoPtr = std::shared_ptr<GitRepo>;
struct LegacyNames;
class Preferences;

// What the view-option resolution needs to know of a folder node.
struct FolderFacts
{
    QUrl url;
    bool isArchive = false;
    bool isRemote = false;
    std::optional<QString> volumeID;
    // The listing may hold items of several volumes (searches, tags, ratings, recent items).
    bool isMixedListing = false;
};

// One key of a window's sort order: a table column identifier or metadata attribute name (empty for
// none) and its direction.
struct SortDescriptor
{
    QString key;
    bool ascending = true;

    friend bool operator==(const SortDescriptor&, const SortDescriptor&) = default;
};

// The observable state of one browser window (each tab is a window of its own). Views do not call
// each other: they write a field here, and the view that owns the behaviour observes it, acts and
// puts the field back to its idle value (false, "", none). A published field announces every
// assignment, even of the same value, through its own signal and `changed`; plain fields are read
// when their readers next run. Main thread only.
class States : public ObservableObject
{
    Q_OBJECT

public:
    // Over the shared settings and the standard user defaults. A new state has no current folder
    // until `startAt` (model/dirs/WindowFolders) gives it its first one.
    explicit States(QObject* parent = nullptr);
    // Over `preferences` and its store (tests use a store of their own).
    explicit States(Preferences& preferences, QObject* parent = nullptr);
    ~States() override;

    Preferences& preferences() const { return *m_preferences; }

    // The window's own undo stack; its steps are dropped when the state ends.
    UndoManager undoManager;

    // Published fields.
    //
    // Request flags: a writer raises one, the one type that answers its group clears it and acts.
    // Each group is connected in one place, the function named:
    // - the window's sheets and alerts (newFolder, newFile, newClipboardFile, newDoc, newTextTagSheet,
    //   gitCommit, showNetwork, showTabCustomization, showSaveTabSet, showManageTabSets,
    //   archivePassword, archivePasswordFmt, batchRename, showAccessWarning; showError): the tab's
    //   `ContentSheets`, its constructor;
    // - navigation (appendPath, replacePath, navigateToDirItem, navigateUp, navigateBack,
    //   navigateFwd): the window's `WindowNavigation`, its constructor;
    // - the listing (refreshFolder, gitRefresh, tableSettingsChanged, retryArchiveBrowse,
    //   archiveNameEncodingChanged) and the git commands (gitStage, gitUnstage, gitStageAll,
    //   gitUnstageAll, gitDiscard, gitPull, gitPush): `FolderListing`, connectRequests;
    // - goToFolder: the path bar's `PathController`, which opens its text field while it is set and
    //   clears it when the field closes.
    // - selectionNeedsUpdate: the info panel, which reads its items again.
    // The node is the tree's; `facts` are what the view options need of it, taken by the tree's
    // own code (setCurrentFolder), since this layer sits below the tree.
    const DirItemPtr& currDir() const { return m_currDir; }
    void setCurrDir(const DirItemPtr& value, const FolderFacts& facts);
    // The first folder of a new state: taken without announcing it, with its view options applied.
    void setFirstDir(const DirItemPtr& value, const FolderFacts& facts);
    const QString& appendPath() const { return m_appendPath; }
    void setAppendPath(const QString& value);
    const QString& replacePath() const { return m_replacePath; }
    void setReplacePath(const QString& value);
    const DirItemPtr& navigateToDirItem() const { return m_navigateToDirItem; }
    void setNavigateToDirItem(const DirItemPtr& value);
    qint64 itemCount() const { return m_itemCount; }
    void setItemCount(qint64 value);
    // While a large folder's rows grow (the count unknown, -1), how many are shown so far; 0 otherwise.
    // Tells only `itemCountChanged`.
    qint64 itemCountSoFar() const { return m_itemCountSoFar; }
    void setItemCountSoFar(qint64 value);
    // While a location opened afresh is read and none of its rows show yet: the views show an empty
    // area, not that it is empty. Tells only `itemCountChanged`.
    bool listingUnderWay() const { return m_listingUnderWay; }
    void setListingUnderWay(bool value);
    // What the window's last read of a folder found for the path bar's chevron: whether the folder
    // holds a folder or an archive (none when its links would have to be followed to tell, or the
    // read failed). `serial` counts the reads begun, so that a reader knows one began after it watched
    // the folder. Tells `listedFolderChildrenChanged`.
    struct ListedFolderChildren
    {
        QUrl folder;
        quint64 serial = 0;
        bool ended = false;
        std::optional<bool> holdsChildren;
    };
    const ListedFolderChildren& listedFolderChildren() const { return m_listedFolderChildren; }
    // Returns the read's serial.
    quint64 beginFolderRead(const QUrl& folder);
    // Ends the read of that serial, when no other began since.
    void endFolderRead(quint64 serial, std::optional<bool> holdsChildren);
    bool accessDenied() const { return m_accessDenied; }
    void setAccessDenied(bool value);
    const QList<FileItemPtr>& selection() const { return m_selection; }
    void setSelection(const QList<FileItemPtr>& value);
    const QList<ArchiveItemPtr>& archiveSelection() const { return m_archiveSelection; }
    void setArchiveSelection(const QList<ArchiveItemPtr>& value);
    qint64 selectedCount() const { return m_selectedCount; }
    void setSelectedCount(qint64 value);
    qint64 selectedSize() const { return m_selectedSize; }
    void setSelectedSize(qint64 value);
    bool selectionNeedsUpdate() const { return m_selectionNeedsUpdate; }
    void setSelectionNeedsUpdate(bool value);
    bool folderRemembered() const { return m_folderRemembered; }
    void setFolderRemembered(bool value);
    bool tableSettingsChanged() const { return m_tableSettingsChanged; }
    void setTableSettingsChanged(bool value);
    bool searchWithSpotlight() const { return m_searchWithSpotlight; }
    void setSearchWithSpotlight(bool value);
    bool isKeyWindow() const { return m_isKeyWindow; }
    void setIsKeyWindow(bool value);
    bool newFolder() const { return m_newFolder; }
    void setNewFolder(bool value);
    bool newFile() const { return m_newFile; }
    void setNewFile(bool value);
    bool newClipboardFile() const { return m_newClipboardFile; }
    void setNewClipboardFile(bool value);
    bool newDoc() const { return m_newDoc; }
    void setNewDoc(bool value);
    bool showError() const { return m_showError; }
    void setShowError(bool value);
    bool showAccessWarning() const { return m_showAccessWarning; }
    void setShowAccessWarning(bool value);
    bool showNetwork() const { return m_showNetwork; }
    void setShowNetwork(bool value);
    bool showTabCustomization() const { return m_showTabCustomization; }
    void setShowTabCustomization(bool value);
    bool showSaveTabSet() const { return m_showSaveTabSet; }
    void setShowSaveTabSet(bool value);
    bool showManageTabSets() const { return m_showManageTabSets; }
    void setShowManageTabSets(bool value);
    bool refreshFolder() const { return m_refreshFolder; }
    void setRefreshFolder(bool value);
    bool batchRename() const { return m_batchRename; }
    void setBatchRename(bool value);
    const QSet<MountableService>& networkList() const { return m_networkList; }
    void setNetworkList(const QSet<MountableService>& value);
    bool goToFolder() const { return m_goToFolder; }
    void setGoToFolder(bool value);
    bool isWideToolbar() const { return m_isWideToolbar; }
    void setIsWideToolbar(bool value);
    bool newTextTagSheet() const { return m_newTextTagSheet; }
    void setNewTextTagSheet(bool value);
    bool archivePassword() const { return m_archivePassword; }
    void setArchivePassword(bool value);
    const std::optional<ArchiveFormat>& archivePasswordFmt() const { return m_archivePasswordFmt; }
    void setArchivePasswordFmt(const std::optional<ArchiveFormat>& value);
    bool retryArchiveBrowse() const { return m_retryArchiveBrowse; }
    void setRetryArchiveBrowse(bool value);
    qint64 archiveNameEncodingChanged() const { return m_archiveNameEncodingChanged; }
    void setArchiveNameEncodingChanged(qint64 value);
    bool navigateUp() const { return m_navigateUp; }
    void setNavigateUp(bool value);
    bool navigateBack() const { return m_navigateBack; }
    void setNavigateBack(bool value);
    bool navigateFwd() const { return m_navigateFwd; }
    void setNavigateFwd(bool value);
    bool isSearching() const { return m_isSearching; }
    void setIsSearching(bool value);
    bool isSpotlightSearching() const { return m_isSpotlightSearching; }
    void setIsSpotlightSearching(bool value);
    const QString& searchString() const { return m_searchString; }
    void setSearchString(const QString& value);
    const QString& queryString() const { return m_queryString; }
    void setQueryString(const QString& value);
    const QString& queryScope() const { return m_queryScope; }
    void setQueryScope(const QString& value);
    bool hideExhaustiveSearchWarning() const { return m_hideExhaustiveSearchWarning; }
    void setHideExhaustiveSearchWarning(bool value);
    bool hideSpotlightSearchWarning() const { return m_hideSpotlightSearchWarning; }
    void setHideSpotlightSearchWarning(bool value);
    const GitRepoPtr& gitRepo() const { return m_gitRepo; }
    void setGitRepo(const GitRepoPtr& value);
    // The shown folder lies in a git work tree: known a moment before its status (`gitRepo`) comes.
    bool inGitWorkTree() const { return m_inGitWorkTree; }
    void setInGitWorkTree(bool value);
    bool gitCommit() const { return m_gitCommit; }
    void setGitCommit(bool value);
    bool gitDiscard() const { return m_gitDiscard; }
    void setGitDiscard(bool value);
    bool gitStage() const { return m_gitStage; }
    void setGitStage(bool value);
    bool gitUnstage() const { return m_gitUnstage; }
    void setGitUnstage(bool value);
    bool gitStageAll() const { return m_gitStageAll; }
    void setGitStageAll(bool value);
    bool gitUnstageAll() const { return m_gitUnstageAll; }
    void setGitUnstageAll(bool value);
    bool gitPull() const { return m_gitPull; }
    void setGitPull(bool value);
    bool gitPush() const { return m_gitPush; }
    void setGitPush(bool value);
    bool gitRefresh() const { return m_gitRefresh; }
    void setGitRefresh(bool value);
    const QList<DirItemPtr>& navBack() const { return m_navBack; }
    void setNavBack(const QList<DirItemPtr>& value);
    const QList<DirItemPtr>& navFwd() const { return m_navFwd; }
    void setNavFwd(const QList<DirItemPtr>& value);

    // Plain fields.
    QList<FileItemPtr> affectedItems;
    std::optional<QList<QUrl>> pendingSelectURLs;
    DirItemPtr newFolderAtDir;
    DirItemPtr newFileAtDir;
    std::optional<QString> newDocFormat;
    std::optional<QString> newDocApp;
    DirItemPtr newDocAtDir;
    QList<QUrl> urlsToAdd;
    QString errorText;
    QString tabTitleText;
    qint64 tabColorIndex = 0;
    bool batchRenameAll = false;
    QList<FileItemPtr> batchRenameFiles;
    std::optional<QUrl> archiveURL;
    QString unarchiveTo;
    bool archivePasswordForBrowsing = false;
    // Why the password sheet asks again (a wrong password was tried); empty the first time.
    QString archivePasswordProblem;
    std::shared_ptr<const LegacyNames> archiveLegacyNames;
    bool needsScrollUp = false;
    // The window's sort keys, primary first (kept by the file area; see model/listing/SortDescriptors.h).
    QList<SortDescriptor> sortDescriptors;
    bool isNavigating = false;
    // In UTC: items are compared with it at each paint, and a local time is converted each time.
    QDateTime dateOpened = QDateTime::currentDateTimeUtc();
    bool isQuerying = false;
    DirItemPtr searchDir;
    bool fileViewAcceptsUpdates = true;
    bool didRequestMount = false;
    // The window and tab title view showing this state; the models never look inside them.
    QPointer<QObject> window;
    QPointer<QObject> tabTitle;

    // The password entered for the archive being browsed. It is never written to a diagnostic line
    // or a report, and is wiped when the archive is closed (the window leaves it, or the state ends).
    const QString& archivePasswordValue() const { return m_archivePasswordValue; }
    void setArchivePasswordValue(const QString& password) { m_archivePasswordValue = password; }
    // Forgets the archive being browsed: its URL, legacy names and password.
    void archiveClosed();

    // The window's stored view settings, shared by all windows through the user defaults; each window
    // reads them when it is made.
    UserDefaultsBacked<bool> showPackages;
    UserDefaultsBacked<bool> showArchives;
    UserDefaultsBacked<bool> showHiddenFiles1;
    UserDefaultsBacked<bool> showHiddenDirs;
    UserDefaultsBacked<bool> showThumbnailsGallery;
    UserDefaultsBacked<bool> showThumbnailsGrid;
    UserDefaultsBacked<bool> showThumbnailsList;
    UserDefaultsBacked<bool> showThumbnailsTable;
    UserDefaultsBacked<bool> showSupplement1;
    UserDefaultsBacked<bool> dateOnly1;
    UserDefaultsBacked<bool> showSidebar;
    UserDefaultsBacked<bool> showPathBar;
    UserDefaultsBacked<bool> showStatusBar;
    UserDefaultsBacked<bool> showActionToolbar;
    UserDefaultsBacked<bool> liveText;
    UserDefaultsBacked<bool> showFileInfo1;
    UserDefaultsBackedEnum<FileViewType> fileView1;
    UserDefaultsBackedEnum<FileSortType> sorting1;
    UserDefaultsBackedEnum<FileOrderType> sortOrder1;
    UserDefaultsBackedEnum<FileGroupType> grouping1;
    UserDefaultsBacked<bool> foldersFirst1;
    UserDefaultsBacked<bool> foldersLast1;
    UserDefaultsBacked<bool> calcFolderSizes1;
    UserDefaultsBackedEnum<FileSortType> sortingArchive;
    UserDefaultsBackedEnum<FileOrderType> sortOrderArchive;
    UserDefaultsBacked<bool> foldersFirstArchive;
    UserDefaultsBacked<bool> foldersLastArchive;
    UserDefaultsBackedEncodable<ColumnSettingsMap> tableSettings1;
    UserDefaultsBackedEncodable<ColumnSettingsMap> archiveTableSettings;
    UserDefaultsBackedEncodable<std::optional<QString>> metadataSortKey1;

    // The view options in force: those of the folder loaded last.
    FolderViewOptions applied;

    // View options of a folder: its own remembered entry, else (with `inheritSorting`) the nearest
    // ancestor's, else this window's stored defaults.
    FolderViewOptions viewOptions(const FolderFacts& folder) const;
    std::optional<QUrl> inheritedSortingURL(const FolderFacts& folder) const;
    // None when the current folder has its own entry, else where it inherits from.
    std::optional<QUrl> inheritedSortingSource() const;
    bool showThumbnailsForView(FileViewType view) const;
    // Recomputes the current folder's options and republishes them when they changed; nothing while
    // the current folder is still loading.
    void refreshAppliedOptions();
    // Has every view re-read `applied`, on the next turn of the main queue.
    void reapplyOptions();

    // The option setters: each changes the current folder's entry, the inherited entry or the stored
    // default, whichever governs, and the options in force.
    void setViewType(FileViewType value);
    void setSorting(FileSortType value);
    void setSortOrder(FileOrderType value);
    void setGrouping(FileGroupType value);
    void setFoldersFirst(bool value);
    void setFoldersLast(bool value);
    void setDateOnly(bool value);
    void setShowHiddenFiles(bool value);
    void setShowThumbnails(bool value);
    void setShowSupplement(bool value);
    void setShowFileInfo(bool value);
    void setCalcFolderSizes(bool value);
    void setTableColumnOptions(const ColumnSettingsMap& value);
    void setMetadataSortKey(const std::optional<QString>& value);

    // The remember toggle of the toolbar: stores the options in force for the current folder, or
    // forgets them.
    void rememberCurrentFolder(bool remember);

signals:
    void currDirChanged();
    void appendPathChanged();
    void replacePathChanged();
    void navigateToDirItemChanged();
    void itemCountChanged();
    void listedFolderChildrenChanged();
    void accessDeniedChanged();
    void selectionChanged();
    void archiveSelectionChanged();
    void selectedCountChanged();
    void selectedSizeChanged();
    void selectionNeedsUpdateChanged();
    void folderRememberedChanged();
    void tableSettingsChangedChanged();
    void searchWithSpotlightChanged();
    void isKeyWindowChanged();
    void newFolderChanged();
    void newFileChanged();
    void newClipboardFileChanged();
    void newDocChanged();
    void showErrorChanged();
    void showAccessWarningChanged();
    void showNetworkChanged();
    void showTabCustomizationChanged();
    void showSaveTabSetChanged();
    void showManageTabSetsChanged();
    void refreshFolderChanged();
    void batchRenameChanged();
    void networkListChanged();
    void goToFolderChanged();
    void isWideToolbarChanged();
    void newTextTagSheetChanged();
    void archivePasswordChanged();
    void archivePasswordFmtChanged();
    void retryArchiveBrowseChanged();
    void archiveNameEncodingChangedChanged();
    void navigateUpChanged();
    void navigateBackChanged();
    void navigateFwdChanged();
    void isSearchingChanged();
    void isSpotlightSearchingChanged();
    void searchStringChanged();
    void queryStringChanged();
    void queryScopeChanged();
    void hideExhaustiveSearchWarningChanged();
    void hideSpotlightSearchWarningChanged();
    void gitRepoChanged();
    void inGitWorkTreeChanged();
    void gitCommitChanged();
    void gitDiscardChanged();
    void gitStageChanged();
    void gitUnstageChanged();
    void gitStageAllChanged();
    void gitUnstageAllChanged();
    void gitPullChanged();
    void gitPushChanged();
    void gitRefreshChanged();
    void navBackChanged();
    void navFwdChanged();

private:
    FolderFacts currentFacts() const;
    std::optional<QUrl> entryKey(const QUrl& folder) const;
    enum class Target { Entry, ArchiveDefault, StoredDefault };
    // Where a setter writes: the key of the entry it changes, or a stored default.
    std::pair<Target, std::optional<QUrl>> setterTarget(bool hasArchiveDefault) const;
    template <typename Change> void changeEntry(const QUrl& key, Change&& change);

    Preferences* m_preferences;
    QString m_archivePasswordValue;
    DirItemPtr m_currDir {};
    FolderFacts m_currFacts;
    QString m_appendPath {};
    QString m_replacePath {};
    DirItemPtr m_navigateToDirItem {};
    qint64 m_itemCount = 0;
    qint64 m_itemCountSoFar = 0;
    bool m_listingUnderWay = false;
    ListedFolderChildren m_listedFolderChildren;
    bool m_accessDenied = false;
    QList<FileItemPtr> m_selection {};
    QList<ArchiveItemPtr> m_archiveSelection {};
    qint64 m_selectedCount = 0;
    qint64 m_selectedSize = 0;
    bool m_selectionNeedsUpdate = false;
    bool m_folderRemembered = false;
    bool m_tableSettingsChanged = false;
    bool m_searchWithSpotlight = true;
    bool m_isKeyWindow = false;
    bool m_newFolder = false;
    bool m_newFile = false;
    bool m_newClipboardFile = false;
    bool m_newDoc = false;
    bool m_showError = false;
    bool m_showAccessWarning = false;
    bool m_showNetwork = false;
    bool m_showTabCustomization = false;
    bool m_showSaveTabSet = false;
    bool m_showManageTabSets = false;
    bool m_refreshFolder = false;
    bool m_batchRename = false;
    QSet<MountableService> m_networkList {};
    bool m_goToFolder = false;
    bool m_isWideToolbar = true;
    bool m_newTextTagSheet = false;
    bool m_archivePassword = false;
    std::optional<ArchiveFormat> m_archivePasswordFmt {};
    bool m_retryArchiveBrowse = false;
    qint64 m_archiveNameEncodingChanged = 0;
    bool m_navigateUp = false;
    bool m_navigateBack = false;
    bool m_navigateFwd = false;
    bool m_isSearching = false;
    bool m_isSpotlightSearching = false;
    QString m_searchString {};
    QString m_queryString {};
    QString m_queryScope {};
    bool m_hideExhaustiveSearchWarning = false;
    bool m_hideSpotlightSearchWarning = false;
    GitRepoPtr m_gitRepo {};
    bool m_inGitWorkTree = false;
    bool m_gitCommit = false;
    bool m_gitDiscard = false;
    bool m_gitStage = false;
    bool m_gitUnstage = false;
    bool m_gitStageAll = false;
    bool m_gitUnstageAll = false;
    bool m_gitPull = false;
    bool m_gitPush = false;
    bool m_gitRefresh = false;
    QList<DirItemPtr> m_navBack {};
    QList<DirItemPtr> m_navFwd {};
};

// The state of the active browser window; empty when none is active or that window has closed.
// Set by the window content when its window becomes active. Main thread only.
QPointer<States>& keyWindowStates();
// The state of the browser window that was active last, while it is open: what must reach the user
// while no window is active (an error after a sheet closed, or while another program has the focus)
// goes there. Main thread only.
QPointer<States>& lastKeyWindowStates();
