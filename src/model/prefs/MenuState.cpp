/*
 * Keeps the menu bar's values in step with the key window in both directions. Each setter stores
 * its value, emits the field's own signal and then the general change, whether or not the value
 * differs from the old one. Outside a sync, the mirrored setters then pass the value to the key
 * window's States, while the plain ones stop at the signals. syncFromStates runs the same setters
 * with m_isSyncing raised, which cuts off that second half. Refresh requests end in
 * setUpdaterBacking(true), either directly or after the tracking notifications have brought the
 * menu depth back to zero.
 */
#include "model/prefs/MenuState.h"

#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"

#include <algorithm>

MenuState::MenuState(NotificationCenter& center, QObject* parent)
    : ObservableObject(parent)
{
    center.addObserver(QString::fromLatin1(menuDidBeginTracking), this,
        [this](const Notification&) { menuBeganTracking(); });
    center.addObserver(
        QString::fromLatin1(menuDidEndTracking), this, [this](const Notification&) { menuEndedTracking(); });
}

void MenuState::setViewAsIcons(bool value)
{
    m_viewAsIcons = value;
    emit viewAsIconsChanged();
    sendChange();
    // A false value stops here too, which is what ends the mutual calls between the four view
    // setters.
    if (m_isSyncing || !value)
        return;
    // Going from table to icons, m_viewAsIcons is already true while m_viewAsTable still is, so an
    // observer called in between can see two modes on. After these three calls only the icons flag
    // is left.
    setViewAsList(false);
    setViewAsTable(false);
    setViewAsGallery(false);
    // Without a key window the choice stays in the mirror alone.
    if (const QPointer<States> s = keyWindowStates())
        s->setViewType(FileViewType::Icons);
}

void MenuState::setViewAsList(bool value)
{
    m_viewAsList = value;
    emit viewAsListChanged();
    sendChange();
    if (m_isSyncing || !value)
        return;
    setViewAsIcons(false);
    setViewAsTable(false);
    setViewAsGallery(false);
    if (const QPointer<States> s = keyWindowStates())
        s->setViewType(FileViewType::List);
}

void MenuState::setViewAsTable(bool value)
{
    m_viewAsTable = value;
    emit viewAsTableChanged();
    sendChange();
    if (m_isSyncing || !value)
        return;
    setViewAsIcons(false);
    setViewAsList(false);
    setViewAsGallery(false);
    if (const QPointer<States> s = keyWindowStates())
        s->setViewType(FileViewType::Table);
}

void MenuState::setViewAsGallery(bool value)
{
    m_viewAsGallery = value;
    emit viewAsGalleryChanged();
    sendChange();
    if (m_isSyncing || !value)
        return;
    setViewAsIcons(false);
    setViewAsList(false);
    setViewAsTable(false);
    if (const QPointer<States> s = keyWindowStates())
        s->setViewType(FileViewType::Gallery);
}

// Fields that only store the value and tell the observers.
#define ARVENZO_PLAIN_MENU_SETTERS(X) \
    X(bool, setCalcFolderSizesPerVolume, calcFolderSizesPerVolume) \
    X(bool, setCanCalcFolderSizes, canCalcFolderSizes) \
    X(bool, setFolderRemembered, folderRemembered) \
    X(bool, setShowActionToolbar, showActionToolbar) \
    X(bool, setUpdaterBacking, updaterBacking)

// `member` is pasted into the names of the field and the signal: the row for showActionToolbar
// writes m_showActionToolbar and emits showActionToolbarChanged(), so the class must declare both
// under exactly these names.
#define ARVENZO_DEFINE_PLAIN_SETTER(Type, setter, member) \
    void MenuState::setter(Type value) \
    { \
        m_##member = value; \
        emit member##Changed(); \
        sendChange(); \
    }
ARVENZO_PLAIN_MENU_SETTERS(ARVENZO_DEFINE_PLAIN_SETTER)
#undef ARVENZO_DEFINE_PLAIN_SETTER
#undef ARVENZO_PLAIN_MENU_SETTERS

// Fields a menu command sets for the key window: unless a sync is copying the window's options in,
// the value goes on to the window's state (`apply`), and some ask the menus to refresh.
#define ARVENZO_MIRRORED_MENU_SETTERS(X) \
    X(bool, setFoldersFirst, foldersFirst, setFoldersFirst, false) \
    X(bool, setFoldersLast, foldersLast, setFoldersLast, false) \
    X(FileSortType, setSorting, sorting, setSorting, false) \
    X(FileOrderType, setSortOrder, sortOrder, setSortOrder, false) \
    X(FileGroupType, setGrouping, grouping, setGrouping, false) \
    X(bool, setShowSidebar, showSidebar, showSidebar.setValue, false) \
    X(bool, setShowPathBar, showPathBar, showPathBar.setValue, false) \
    X(bool, setShowStatusBar, showStatusBar, showStatusBar.setValue, false) \
    X(bool, setShowPackages, showPackages, showPackages.setValue, true) \
    X(bool, setShowArchives, showArchives, showArchives.setValue, true) \
    X(bool, setShowHiddenFiles, showHiddenFiles, setShowHiddenFiles, false) \
    X(bool, setShowHiddenDirs, showHiddenDirs, showHiddenDirs.setValue, true) \
    X(bool, setShowThumbnails, showThumbnails, setShowThumbnails, false) \
    X(bool, setShowSupplement, showSupplement, setShowSupplement, false) \
    X(bool, setDateOnly, dateOnly, setDateOnly, false) \
    X(bool, setShowFileInfo, showFileInfo, setShowFileInfo, false) \
    X(bool, setCalcFolderSizes, calcFolderSizes, setCalcFolderSizes, false) \
    X(bool, setLiveText, liveText, liveText.setValue, false)

#define ARVENZO_DEFINE_MIRRORED_SETTER(Type, setter, member, apply, refreshes) \
    void MenuState::setter(Type value) \
    { \
        m_##member = value; \
        emit member##Changed(); \
        sendChange(); \
        if (m_isSyncing) \
            return; \
        if (const QPointer<States> s = keyWindowStates()) \
            s->apply(value); \
        if (refreshes) \
            requestRefresh(); \
    }
ARVENZO_MIRRORED_MENU_SETTERS(ARVENZO_DEFINE_MIRRORED_SETTER)
#undef ARVENZO_DEFINE_MIRRORED_SETTER
#undef ARVENZO_MIRRORED_MENU_SETTERS

void MenuState::syncFromStates(const States& states)
{
    // Must be raised before the first setter and lowered after the last, or copying a window's
    // options in would apply them to the key window again and request refreshes. Observers are
    // still told of each field as it is copied, so they can see a mix of old and new values until
    // the end.
    m_isSyncing = true;
    const FolderViewOptions& options = states.applied;
    setViewAsIcons(options.view == FileViewType::Icons);
    setViewAsList(options.view == FileViewType::List);
    setViewAsTable(options.view == FileViewType::Table);
    setViewAsGallery(options.view == FileViewType::Gallery);
    setFoldersFirst(options.foldersFirst);
    setFoldersLast(options.foldersLast);
    setSorting(options.sorting);
    setSortOrder(options.sortOrder);
    setGrouping(options.grouping);
    setShowSidebar(states.showSidebar.value());
    setShowPathBar(states.showPathBar.value());
    setShowStatusBar(states.showStatusBar.value());
    setShowActionToolbar(states.showActionToolbar.value());
    setShowPackages(states.showPackages.value());
    setShowArchives(states.showArchives.value());
    setShowHiddenFiles(options.showHiddenFiles);
    setShowHiddenDirs(states.showHiddenDirs.value());
    // For a remote folder both of these show as off, even when the option itself is on.
    setShowThumbnails(!options.isRemote && options.showThumbnails);
    setShowSupplement(!options.isRemote && options.showSupplement);
    setDateOnly(options.dateOnly);
    setShowFileInfo(options.showFileInfo);
    setCalcFolderSizes(options.calcFolderSizes);
    setCalcFolderSizesPerVolume(options.volumeID.has_value());
    // Unavailable when the folder mixes volumes or its volume ID begins with "unresolved:". With
    // mixesVolumes false and no volume ID the result is true, as a missing ID does not block it.
    setCanCalcFolderSizes(!options.mixesVolumes
        && !(options.volumeID && options.volumeID->startsWith(QLatin1String("unresolved:"))));
    setFolderRemembered(states.folderRemembered());
    setLiveText(states.liveText.value());
    m_isSyncing = false;
}

void MenuState::requestRefresh()
{
    // With no menu open the signals go out at once, even if the flag is already true. With a menu
    // open, any number of requests collapse into one pending flag.
    if (m_menuTrackingDepth < 1)
        setUpdaterBacking(true);
    else
        m_pendingUpdate = true;
}

void MenuState::menuBeganTracking()
{
    ++m_menuTrackingDepth;
}

void MenuState::menuEndedTracking()
{
    // The unclamped depth is tested below, and the clamped one is stored. With two menus open the
    // first end gives 1 and a pending refresh keeps waiting; the second gives 0 and releases it.
    // An end without a begin gives -1, which is stored as 0, so the next begin counts from 1
    // again.
    const qint64 depth = m_menuTrackingDepth - 1;
    m_menuTrackingDepth = std::max<qint64>(depth, 0);
    if (depth <= 0 && m_pendingUpdate) {
        // Cleared before queuing, so another end notification does not queue the same refresh
        // twice.
        m_pendingUpdate = false;
        // The refresh runs in a later turn of the main queue, after this notification has been
        // handled. The QPointer turns null if the object is destroyed before then, and the block
        // does nothing.
        DispatchQueue::main().async([self = QPointer<MenuState>(this)] {
            if (self)
                self->setUpdaterBacking(true);
        });
    }
}
