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
    if (m_isSyncing || !value)
        return;
    setViewAsList(false);
    setViewAsTable(false);
    setViewAsGallery(false);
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

void MenuState::setFoldersFirst(bool value)
{
    m_foldersFirst = value;
    emit foldersFirstChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setFoldersFirst(value);
}

void MenuState::setFoldersLast(bool value)
{
    m_foldersLast = value;
    emit foldersLastChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setFoldersLast(value);
}

void MenuState::setSorting(FileSortType value)
{
    m_sorting = value;
    emit sortingChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setSorting(value);
}

void MenuState::setSortOrder(FileOrderType value)
{
    m_sortOrder = value;
    emit sortOrderChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setSortOrder(value);
}

void MenuState::setGrouping(FileGroupType value)
{
    m_grouping = value;
    emit groupingChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setGrouping(value);
}

void MenuState::setShowSidebar(bool value)
{
    m_showSidebar = value;
    emit showSidebarChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->showSidebar.setValue(value);
}

void MenuState::setShowPathBar(bool value)
{
    m_showPathBar = value;
    emit showPathBarChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->showPathBar.setValue(value);
}

void MenuState::setShowStatusBar(bool value)
{
    m_showStatusBar = value;
    emit showStatusBarChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->showStatusBar.setValue(value);
}

void MenuState::setShowPackages(bool value)
{
    m_showPackages = value;
    emit showPackagesChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->showPackages.setValue(value);
    requestRefresh();
}

void MenuState::setShowArchives(bool value)
{
    m_showArchives = value;
    emit showArchivesChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->showArchives.setValue(value);
    requestRefresh();
}

void MenuState::setShowHiddenFiles(bool value)
{
    m_showHiddenFiles = value;
    emit showHiddenFilesChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setShowHiddenFiles(value);
}

void MenuState::setShowHiddenDirs(bool value)
{
    m_showHiddenDirs = value;
    emit showHiddenDirsChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->showHiddenDirs.setValue(value);
    requestRefresh();
}

void MenuState::setShowThumbnails(bool value)
{
    m_showThumbnails = value;
    emit showThumbnailsChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setShowThumbnails(value);
}

void MenuState::setShowSupplement(bool value)
{
    m_showSupplement = value;
    emit showSupplementChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setShowSupplement(value);
}

void MenuState::setDateOnly(bool value)
{
    m_dateOnly = value;
    emit dateOnlyChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setDateOnly(value);
}

void MenuState::setShowFileInfo(bool value)
{
    m_showFileInfo = value;
    emit showFileInfoChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setShowFileInfo(value);
}

void MenuState::setCalcFolderSizes(bool value)
{
    m_calcFolderSizes = value;
    emit calcFolderSizesChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->setCalcFolderSizes(value);
}

void MenuState::setCalcFolderSizesPerVolume(bool value)
{
    m_calcFolderSizesPerVolume = value;
    emit calcFolderSizesPerVolumeChanged();
    sendChange();
}

void MenuState::setCanCalcFolderSizes(bool value)
{
    m_canCalcFolderSizes = value;
    emit canCalcFolderSizesChanged();
    sendChange();
}

void MenuState::setLiveText(bool value)
{
    m_liveText = value;
    emit liveTextChanged();
    sendChange();
    if (m_isSyncing)
        return;
    if (const QPointer<States> s = keyWindowStates())
        s->liveText.setValue(value);
}

void MenuState::setFolderRemembered(bool value)
{
    m_folderRemembered = value;
    emit folderRememberedChanged();
    sendChange();
}

void MenuState::setShowActionToolbar(bool value)
{
    m_showActionToolbar = value;
    emit showActionToolbarChanged();
    sendChange();
}

void MenuState::setUpdaterBacking(bool value)
{
    m_updaterBacking = value;
    emit updaterBackingChanged();
    sendChange();
}

void MenuState::syncFromStates(const States& states)
{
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
    setShowThumbnails(!options.isRemote && options.showThumbnails);
    setShowSupplement(!options.isRemote && options.showSupplement);
    setDateOnly(options.dateOnly);
    setShowFileInfo(options.showFileInfo);
    setCalcFolderSizes(options.calcFolderSizes);
    setCalcFolderSizesPerVolume(options.volumeID.has_value());
    setCanCalcFolderSizes(!options.mixesVolumes
        && !(options.volumeID && options.volumeID->startsWith(QLatin1String("unresolved:"))));
    setFolderRemembered(states.folderRemembered());
    setLiveText(states.liveText.value());
    m_isSyncing = false;
}

void MenuState::requestRefresh()
{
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
    const qint64 depth = m_menuTrackingDepth - 1;
    m_menuTrackingDepth = std::max<qint64>(depth, 0);
    if (depth <= 0 && m_pendingUpdate) {
        m_pendingUpdate = false;
        DispatchQueue::main().async([self = QPointer<MenuState>(this)] {
            if (self)
                self->setUpdaterBacking(true);
        });
    }
}
