/*
 * Holds one value per menu option, each with a getter, a setter and a change signal, and the small
 * state machine that delays menu refreshes. Values arrive from a window through syncFromStates or
 * from a command through a setter, and both routes notify observers in the same way. m_isSyncing
 * tells the two apart and decides whether a value travels on to the window. The tracking depth and
 * the pending flag together decide when a requested refresh is announced.
 */
#pragma once

#include "model/prefs/FileGroupType.h"
#include "model/prefs/ObservableObject.h"
#include "model/prefs/ViewEnums.h"
#include "platform/NotificationCenter.h"

class States;

// The one menu bar's mirror of the key window's view options. A window that becomes key copies its
// options in (`syncFromStates`); a menu command assigns a field, and unless a sync is running the
// assignment is applied to the key window's state. Refreshes asked for while a menu is open wait
// until the last menu closes. Main thread.
class MenuState : public ObservableObject
{
    Q_OBJECT

public:
    // Posted by the menus when one starts and stops tracking.
    static constexpr const char* menuDidBeginTracking = "NSMenuDidBeginTrackingNotification";
    // Each end is expected to pair with an earlier begin, since the two notifications move one
    // shared depth counter up and down.
    static constexpr const char* menuDidEndTracking = "NSMenuDidEndTrackingNotification";

    // Subscribes to both tracking notifications on `center`, so menus have to post to that same
    // center for refreshes to be held back.
    explicit MenuState(
        NotificationCenter& center = NotificationCenter::defaultCenter(), QObject* parent = nullptr);

    bool viewAsIcons() const { return m_viewAsIcons; }
    // True switches the other three view flags off and hands the type to the key window. False
    // changes this flag alone and leaves the window's type as it is, so a mode is left by turning
    // another one on.
    void setViewAsIcons(bool value);
    bool viewAsList() const { return m_viewAsList; }
    void setViewAsList(bool value);
    bool viewAsTable() const { return m_viewAsTable; }
    void setViewAsTable(bool value);
    bool viewAsGallery() const { return m_viewAsGallery; }
    void setViewAsGallery(bool value);
    bool foldersFirst() const { return m_foldersFirst; }
    // Does not touch foldersLast in the mirror; the two flags are stored independently.
    void setFoldersFirst(bool value);
    bool foldersLast() const { return m_foldersLast; }
    void setFoldersLast(bool value);
    FileSortType sorting() const { return m_sorting; }
    void setSorting(FileSortType value);
    FileOrderType sortOrder() const { return m_sortOrder; }
    void setSortOrder(FileOrderType value);
    FileGroupType grouping() const { return m_grouping; }
    void setGrouping(FileGroupType value);
    bool showSidebar() const { return m_showSidebar; }
    void setShowSidebar(bool value);
    bool showPathBar() const { return m_showPathBar; }
    void setShowPathBar(bool value);
    bool showStatusBar() const { return m_showStatusBar; }
    void setShowStatusBar(bool value);
    bool showPackages() const { return m_showPackages; }
    // Also calls requestRefresh() outside a sync, as do the setters for archives and hidden
    // directories.
    void setShowPackages(bool value);
    bool showArchives() const { return m_showArchives; }
    void setShowArchives(bool value);
    bool showHiddenFiles() const { return m_showHiddenFiles; }
    void setShowHiddenFiles(bool value);
    bool showHiddenDirs() const { return m_showHiddenDirs; }
    void setShowHiddenDirs(bool value);
    bool showThumbnails() const { return m_showThumbnails; }
    void setShowThumbnails(bool value);
    bool showSupplement() const { return m_showSupplement; }
    void setShowSupplement(bool value);
    bool dateOnly() const { return m_dateOnly; }
    void setDateOnly(bool value);
    bool showFileInfo() const { return m_showFileInfo; }
    void setShowFileInfo(bool value);
    bool calcFolderSizes() const { return m_calcFolderSizes; }
    void setCalcFolderSizes(bool value);
    bool calcFolderSizesPerVolume() const { return m_calcFolderSizesPerVolume; }
    // Stays in the mirror: it reports whether the synced options carry a volume ID and is not
    // applied to the window.
    void setCalcFolderSizesPerVolume(bool value);
    bool canCalcFolderSizes() const { return m_canCalcFolderSizes; }
    // Stays in the mirror; a sync works it out from the folder's volumes.
    void setCanCalcFolderSizes(bool value);
    bool liveText() const { return m_liveText; }
    void setLiveText(bool value);
    bool folderRemembered() const { return m_folderRemembered; }
    // Stays in the mirror, so assigning it does not make the window remember or forget the folder.
    void setFolderRemembered(bool value);
    bool showActionToolbar() const { return m_showActionToolbar; }
    // Unlike the sidebar, path bar and status bar setters, this one does not pass the value to the
    // key window.
    void setShowActionToolbar(bool value);
    bool updaterBacking() const { return m_updaterBacking; }
    // Setting true again still emits the signals, so repeated refreshes reach the observers
    // without a reset in between.
    void setUpdaterBacking(bool value);

    // True while syncFromStates is copying; an observer that assigns a field during that time
    // changes the mirror without reaching the window.
    bool isSyncing() const { return m_isSyncing; }
    // The number of menus tracking now, submenus included if they post the notifications; it does
    // not go below zero.
    qint64 menuTrackingDepth() const { return m_menuTrackingDepth; }
    bool pendingUpdate() const { return m_pendingUpdate; }

    // Copies the options of a window that became key; nothing is written back meanwhile.
    void syncFromStates(const States& states);
    // Asks the menus to re-read their state: at once, or after the last open menu closes.
    void requestRefresh();
    void menuBeganTracking();
    // Releases a pending refresh when the depth reaches zero, through the main queue rather than
    // within the call.
    void menuEndedTracking();

signals:
    // Each of these signals is followed by changed(), and neither says that the value differs from
    // the one before.
    void viewAsIconsChanged();
    void viewAsListChanged();
    void viewAsTableChanged();
    void viewAsGalleryChanged();
    void foldersFirstChanged();
    void foldersLastChanged();
    void sortingChanged();
    void sortOrderChanged();
    void groupingChanged();
    void showSidebarChanged();
    void showPathBarChanged();
    void showStatusBarChanged();
    void showPackagesChanged();
    void showArchivesChanged();
    void showHiddenFilesChanged();
    void showHiddenDirsChanged();
    void showThumbnailsChanged();
    void showSupplementChanged();
    void dateOnlyChanged();
    void showFileInfoChanged();
    void calcFolderSizesChanged();
    void calcFolderSizesPerVolumeChanged();
    void canCalcFolderSizesChanged();
    void liveTextChanged();
    void folderRememberedChanged();
    void showActionToolbarChanged();
    void updaterBackingChanged();

private:
    bool m_isSyncing = false;
    // Starting values, in force until a setter or the first sync replaces them. Of the four view
    // flags only the table's is on, in line with the default view of FolderViewOptions.
    bool m_viewAsIcons = false;
    bool m_viewAsList = false;
    bool m_viewAsTable = true;
    bool m_viewAsGallery = false;
    bool m_foldersFirst = true;
    bool m_foldersLast = false;
    FileSortType m_sorting = FileSortType::Name;
    FileOrderType m_sortOrder = FileOrderType::Ascending;
    FileGroupType m_grouping = FileGroupType::None;
    bool m_showSidebar = true;
    bool m_showPathBar = true;
    bool m_showStatusBar = true;
    bool m_showPackages = false;
    bool m_showArchives = true;
    bool m_showHiddenFiles = false;
    bool m_showHiddenDirs = false;
    bool m_showThumbnails = true;
    bool m_showSupplement = false;
    bool m_dateOnly = false;
    bool m_showFileInfo = false;
    bool m_calcFolderSizes = false;
    bool m_calcFolderSizesPerVolume = false;
    bool m_canCalcFolderSizes = true;
    bool m_liveText = true;
    bool m_folderRemembered = false;
    bool m_showActionToolbar = true;
    bool m_updaterBacking = false;
    qint64 m_menuTrackingDepth = 0;
    // Raised by requestRefresh() while the depth is at least 1, and lowered when the last menu
    // closes.
    bool m_pendingUpdate = false;
};
