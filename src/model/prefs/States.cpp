#include "model/prefs/States.h"

#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/prefs/Preferences.h"
#include "platform/DispatchQueue.h"

namespace {

QUrl parentURL(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash).adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

// The same folder written with or without a closing slash.
QUrl otherSpelling(const QUrl& url)
{
    if (url.path().endsWith(QLatin1Char('/')))
        return url.adjusted(QUrl::StripTrailingSlash);
    QUrl withSlash = url;
    withSlash.setPath(url.path() + QLatin1Char('/'));
    return withSlash;
}

bool isInsideArchive(const QUrl& url, const QUrl& archive)
{
    const QString folder = url.adjusted(QUrl::StripTrailingSlash).path();
    const QString root = archive.adjusted(QUrl::StripTrailingSlash).path();
    return url.scheme() == archive.scheme() && (folder == root || folder.startsWith(root + QLatin1Char('/')));
}

void wipe(QString& secret)
{
    secret.fill(QChar(0));
    secret.clear();
    secret.squeeze();
}

DirItemPtr firstFolder(const Preferences& preferences)
{
    DirItem::Init init;
    if (preferences.showHome()) {
        init.path = DirTree::shared().homeDir.toLocalFile();
        init.prefix = QStringLiteral("home:");
        init.name = QStringLiteral("Home");
        init.nodeType = QStringLiteral("home");
        init.children = DirItemList {};
    } else {
        init.path = QStringLiteral("/");
        init.name = QString();
        init.children = DirItemList {};
    }
    return DirItem::create(init);
}

} // namespace

FolderFacts FolderFacts::of(const DirItem& node)
{
    FolderFacts facts;
    facts.url = node.destinationUrl;
    facts.isArchive = node.isArchive;
    facts.isRemote = node.isRemote();
    facts.volumeID = node.volumeID();
    facts.isMixedListing = node.isSearchNode || node.isTagNode || node.isTextTagNode || node.isRatingNode
        || node.key() == QLatin1String("recent:");
    return facts;
}

States::States(QObject* parent)
    : States(Preferences::shared(), nullptr, parent)
{ }

States::States(Preferences& preferences, DirItemPtr firstDir, QObject* parent)
    : ObservableObject(parent)
    , showPackages(QStringLiteral("showAppDirectories"), false, preferences.storage())
    , showArchives(QStringLiteral("showZipDirectories"), true, preferences.storage())
    , showHiddenFiles1(QStringLiteral("showHiddenFiles"), false, preferences.storage())
    , showHiddenDirs(QStringLiteral("showHiddenDirs"), false, preferences.storage())
    , showThumbnailsGallery(QStringLiteral("showThumbnailsGallery"), true, preferences.storage())
    , showThumbnailsGrid(QStringLiteral("showThumbnailsGrid"), true, preferences.storage())
    , showThumbnailsList(QStringLiteral("showThumbnailsList"), false, preferences.storage())
    , showThumbnailsTable(QStringLiteral("showThumbnailsTable"), false, preferences.storage())
    , showSupplement1(QStringLiteral("showSupplement"), false, preferences.storage())
    , dateOnly1(QStringLiteral("dateOnly"), false, preferences.storage())
    , showSidebar(QStringLiteral("showSidebar"), true, preferences.storage())
    , showPathBar(QStringLiteral("showPathBar"), true, preferences.storage())
    , showStatusBar(QStringLiteral("showStatusBar"), true, preferences.storage())
    , showActionToolbar(QStringLiteral("showActionToolbar"), true, preferences.storage())
    , liveText(QStringLiteral("liveText"), false, preferences.storage())
    , showFileInfo1(QStringLiteral("showQuickLook"), false, preferences.storage())
    , fileView1(QStringLiteral("fileView"), FileViewType::Table, preferences.storage())
    , sorting1(QStringLiteral("sorting"), FileSortType::Name, preferences.storage())
    , sortOrder1(QStringLiteral("sortOrder"), FileOrderType::Ascending, preferences.storage())
    , grouping1(QStringLiteral("grouping"), FileGroupType::None, preferences.storage())
    , foldersFirst1(QStringLiteral("foldersFirst"), true, preferences.storage())
    , foldersLast1(QStringLiteral("foldersLast"), false, preferences.storage())
    , calcFolderSizes1(QStringLiteral("calcFolderSizes"), false, preferences.storage())
    , sortingArchive(QStringLiteral("sortingArchive"), FileSortType::Name, preferences.storage())
    , sortOrderArchive(QStringLiteral("sortOrderArchive"), FileOrderType::Ascending, preferences.storage())
    , foldersFirstArchive(QStringLiteral("foldersFirstArchive"), true, preferences.storage())
    , foldersLastArchive(QStringLiteral("foldersLastArchive"), false, preferences.storage())
    , tableSettings1(QStringLiteral("tableSettings"), {}, preferences.storage())
    , archiveTableSettings(QStringLiteral("archiveTableSettings"), {}, preferences.storage())
    , metadataSortKey1(QStringLiteral("metadataSortKey1"), std::nullopt, preferences.storage())
    , m_preferences(&preferences)
{
    m_currDir = firstDir ? std::move(firstDir) : firstFolder(preferences);
    m_searchWithSpotlight = preferences.searchWithSpotlight();
    for (PublishedWrapper* wrapper : std::initializer_list<PublishedWrapper*> {&showPackages, &showArchives,
             &showHiddenFiles1, &showHiddenDirs, &showThumbnailsGallery, &showThumbnailsGrid,
             &showThumbnailsList, &showThumbnailsTable, &showSupplement1, &dateOnly1, &showSidebar,
             &showPathBar, &showStatusBar, &showActionToolbar, &liveText, &showFileInfo1, &fileView1,
             &sorting1, &sortOrder1, &grouping1, &foldersFirst1, &foldersLast1, &calcFolderSizes1,
             &sortingArchive, &sortOrderArchive, &foldersFirstArchive, &foldersLastArchive})
        wrapper->setObjectWillChange(this);
    if (m_currDir)
        applied = viewOptions(*m_currDir);
}

States::~States()
{
    undoManager.removeAllActions();
    wipe(m_archivePasswordValue);
}

void States::archiveClosed()
{
    wipe(m_archivePasswordValue);
    archiveURL.reset();
    archiveLegacyNames.reset();
}

void States::setCurrDir(const DirItemPtr& value)
{
    // Leaving the archive being browsed closes it, and its password goes with it.
    if (archiveURL && value && !isInsideArchive(value->destinationUrl, *archiveURL))
        archiveClosed();
    m_currDir = value;
    emit currDirChanged();
    sendChange();
}

void States::setAppendPath(const QString& value)
{
    m_appendPath = value;
    emit appendPathChanged();
    sendChange();
}

void States::setReplacePath(const QString& value)
{
    m_replacePath = value;
    emit replacePathChanged();
    sendChange();
}

void States::setNavigateToDirItem(const DirItemPtr& value)
{
    m_navigateToDirItem = value;
    emit navigateToDirItemChanged();
    sendChange();
}

void States::setItemCount(qint64 value)
{
    m_itemCount = value;
    emit itemCountChanged();
    sendChange();
}

void States::setAccessDenied(bool value)
{
    m_accessDenied = value;
    emit accessDeniedChanged();
    sendChange();
}

void States::setSelection(const QList<FileItemPtr>& value)
{
    m_selection = value;
    emit selectionChanged();
    sendChange();
}

void States::setArchiveSelection(const QList<ArchiveItemPtr>& value)
{
    m_archiveSelection = value;
    emit archiveSelectionChanged();
    sendChange();
}

void States::setSelectedCount(qint64 value)
{
    m_selectedCount = value;
    emit selectedCountChanged();
    sendChange();
}

void States::setSelectedSize(qint64 value)
{
    m_selectedSize = value;
    emit selectedSizeChanged();
    sendChange();
}

void States::setSelectionNeedsUpdate(bool value)
{
    m_selectionNeedsUpdate = value;
    emit selectionNeedsUpdateChanged();
    sendChange();
}

void States::setFolderRemembered(bool value)
{
    m_folderRemembered = value;
    emit folderRememberedChanged();
    sendChange();
}

void States::setTableSettingsChanged(bool value)
{
    m_tableSettingsChanged = value;
    emit tableSettingsChangedChanged();
    sendChange();
}

void States::setSearchWithSpotlight(bool value)
{
    m_searchWithSpotlight = value;
    emit searchWithSpotlightChanged();
    sendChange();
}

void States::setIsKeyWindow(bool value)
{
    m_isKeyWindow = value;
    emit isKeyWindowChanged();
    sendChange();
}

void States::setNewFolder(bool value)
{
    m_newFolder = value;
    emit newFolderChanged();
    sendChange();
}

void States::setNewFile(bool value)
{
    m_newFile = value;
    emit newFileChanged();
    sendChange();
}

void States::setNewClipboardFile(bool value)
{
    m_newClipboardFile = value;
    emit newClipboardFileChanged();
    sendChange();
}

void States::setNewDoc(bool value)
{
    m_newDoc = value;
    emit newDocChanged();
    sendChange();
}

void States::setShowError(bool value)
{
    m_showError = value;
    emit showErrorChanged();
    sendChange();
}

void States::setShowAccessWarning(bool value)
{
    m_showAccessWarning = value;
    emit showAccessWarningChanged();
    sendChange();
}

void States::setShowNetwork(bool value)
{
    m_showNetwork = value;
    emit showNetworkChanged();
    sendChange();
}

void States::setShowTabCustomization(bool value)
{
    m_showTabCustomization = value;
    emit showTabCustomizationChanged();
    sendChange();
}

void States::setShowSaveTabSet(bool value)
{
    m_showSaveTabSet = value;
    emit showSaveTabSetChanged();
    sendChange();
}

void States::setShowManageTabSets(bool value)
{
    m_showManageTabSets = value;
    emit showManageTabSetsChanged();
    sendChange();
}

void States::setRefreshFolder(bool value)
{
    m_refreshFolder = value;
    emit refreshFolderChanged();
    sendChange();
}

void States::setBatchRename(bool value)
{
    m_batchRename = value;
    emit batchRenameChanged();
    sendChange();
}

void States::setNetworkList(const QSet<MountableService>& value)
{
    m_networkList = value;
    emit networkListChanged();
    sendChange();
}

void States::setGoToFolder(bool value)
{
    m_goToFolder = value;
    emit goToFolderChanged();
    sendChange();
}

void States::setIsWideToolbar(bool value)
{
    m_isWideToolbar = value;
    emit isWideToolbarChanged();
    sendChange();
}

void States::setNewTextTagSheet(bool value)
{
    m_newTextTagSheet = value;
    emit newTextTagSheetChanged();
    sendChange();
}

void States::setArchivePassword(bool value)
{
    m_archivePassword = value;
    emit archivePasswordChanged();
    sendChange();
}

void States::setArchivePasswordFmt(const std::optional<ArchiveFormat>& value)
{
    m_archivePasswordFmt = value;
    emit archivePasswordFmtChanged();
    sendChange();
}

void States::setRetryArchiveBrowse(bool value)
{
    m_retryArchiveBrowse = value;
    emit retryArchiveBrowseChanged();
    sendChange();
}

void States::setArchiveNameEncodingChanged(qint64 value)
{
    m_archiveNameEncodingChanged = value;
    emit archiveNameEncodingChangedChanged();
    sendChange();
}

void States::setNavigateUp(bool value)
{
    m_navigateUp = value;
    emit navigateUpChanged();
    sendChange();
}

void States::setNavigateBack(bool value)
{
    m_navigateBack = value;
    emit navigateBackChanged();
    sendChange();
}

void States::setNavigateFwd(bool value)
{
    m_navigateFwd = value;
    emit navigateFwdChanged();
    sendChange();
}

void States::setIsSearching(bool value)
{
    m_isSearching = value;
    emit isSearchingChanged();
    sendChange();
}

void States::setIsSpotlightSearching(bool value)
{
    m_isSpotlightSearching = value;
    emit isSpotlightSearchingChanged();
    sendChange();
}

void States::setSearchString(const QString& value)
{
    m_searchString = value;
    emit searchStringChanged();
    sendChange();
}

void States::setQueryString(const QString& value)
{
    m_queryString = value;
    emit queryStringChanged();
    sendChange();
}

void States::setQueryScope(const QString& value)
{
    m_queryScope = value;
    emit queryScopeChanged();
    sendChange();
}

void States::setHideExhaustiveSearchWarning(bool value)
{
    m_hideExhaustiveSearchWarning = value;
    emit hideExhaustiveSearchWarningChanged();
    sendChange();
}

void States::setHideSpotlightSearchWarning(bool value)
{
    m_hideSpotlightSearchWarning = value;
    emit hideSpotlightSearchWarningChanged();
    sendChange();
}

void States::setGitRepo(const GitRepoPtr& value)
{
    m_gitRepo = value;
    emit gitRepoChanged();
    sendChange();
}

void States::setGitCommit(bool value)
{
    m_gitCommit = value;
    emit gitCommitChanged();
    sendChange();
}

void States::setGitDiscard(bool value)
{
    m_gitDiscard = value;
    emit gitDiscardChanged();
    sendChange();
}

void States::setGitStage(bool value)
{
    m_gitStage = value;
    emit gitStageChanged();
    sendChange();
}

void States::setGitUnstage(bool value)
{
    m_gitUnstage = value;
    emit gitUnstageChanged();
    sendChange();
}

void States::setGitStageAll(bool value)
{
    m_gitStageAll = value;
    emit gitStageAllChanged();
    sendChange();
}

void States::setGitUnstageAll(bool value)
{
    m_gitUnstageAll = value;
    emit gitUnstageAllChanged();
    sendChange();
}

void States::setGitPull(bool value)
{
    m_gitPull = value;
    emit gitPullChanged();
    sendChange();
}

void States::setGitPush(bool value)
{
    m_gitPush = value;
    emit gitPushChanged();
    sendChange();
}

void States::setGitRefresh(bool value)
{
    m_gitRefresh = value;
    emit gitRefreshChanged();
    sendChange();
}

void States::setNavBack(const QList<DirItemPtr>& value)
{
    m_navBack = value;
    emit navBackChanged();
    sendChange();
}

void States::setNavFwd(const QList<DirItemPtr>& value)
{
    m_navFwd = value;
    emit navFwdChanged();
    sendChange();
}

FolderFacts States::currentFacts() const
{
    if (m_currDir)
        return FolderFacts::of(*m_currDir);
    FolderFacts facts;
    facts.url = applied.dirURL;
    return facts;
}

std::optional<QUrl> States::entryKey(const QUrl& folder) const
{
    const FolderSortingEntries& entries = m_preferences->folderSorting();
    if (entries.contains(folder))
        return folder;
    const QUrl other = otherSpelling(folder);
    if (entries.contains(other))
        return other;
    return std::nullopt;
}

bool States::showThumbnailsForView(FileViewType view) const
{
    switch (view) {
    case FileViewType::Icons:
        return showThumbnailsGrid.value();
    case FileViewType::List:
        return showThumbnailsList.value();
    case FileViewType::Table:
        return showThumbnailsTable.value();
    case FileViewType::Gallery:
        return showThumbnailsGallery.value();
    }
    return false;
}

std::optional<QUrl> States::inheritedSortingURL(const FolderFacts& folder) const
{
    if (!m_preferences->inheritSorting() || folder.isArchive)
        return std::nullopt;
    QUrl candidate = parentURL(folder.url);
    // An entry for "/" itself is never inherited.
    while (!candidate.path().isEmpty() && candidate.path() != QLatin1String("/")) {
        if (const auto key = entryKey(candidate))
            return key;
        const QUrl next = parentURL(candidate);
        if (next == candidate)
            break;
        candidate = next;
    }
    return std::nullopt;
}

std::optional<QUrl> States::inheritedSortingSource() const
{
    const FolderFacts facts = currentFacts();
    if (entryKey(facts.url))
        return std::nullopt;
    return inheritedSortingURL(facts);
}

FolderViewOptions States::viewOptions(const DirItem& node) const
{
    return viewOptions(FolderFacts::of(node));
}

FolderViewOptions States::viewOptions(const FolderFacts& folder) const
{
    const FolderSortingEntries& entries = m_preferences->folderSorting();
    std::optional<FolderSorting> entry;
    if (const auto key = entryKey(folder.url))
        entry = entries.entry(*key);
    else if (const auto inherited = inheritedSortingURL(folder))
        entry = entries.entry(*inherited);

    FolderViewOptions options;
    options.dirURL = folder.url;
    options.isArchive = folder.isArchive;
    options.isRemote = folder.isRemote;
    options.volumeID = folder.volumeID;
    if (entry) {
        options.view = entry->view;
        options.sorting = entry->sorting;
        options.sortOrder = entry->sortOrder;
        options.foldersFirst = entry->foldersFirst;
        options.foldersLast = entry->foldersLast;
        options.showHiddenFiles = entry->showHiddenFiles;
        options.showThumbnails = entry->showThumbnails;
        options.showSupplement = entry->showSupplement;
        options.showFileInfo = entry->showFileInfo;
        options.dateOnly = entry->dateOnly.value_or(dateOnly1.value());
        options.tableSettings = entry->tableSettings.value_or(tableSettings1.value());
        options.metadataSortKey = entry->metadataSortKey;
    } else {
        options.view = fileView1.value();
        if (folder.isArchive) {
            options.sorting = sortingArchive.value();
            options.sortOrder = sortOrderArchive.value();
            options.foldersFirst = foldersFirstArchive.value();
            options.foldersLast = foldersLastArchive.value();
        } else {
            options.sorting = sorting1.value();
            options.sortOrder = sortOrder1.value();
            options.foldersFirst = foldersFirst1.value();
            options.foldersLast = foldersLast1.value();
        }
        options.dateOnly = dateOnly1.value();
        options.showHiddenFiles = showHiddenFiles1.value();
        options.showSupplement = showSupplement1.value();
        options.showFileInfo = showFileInfo1.value();
        options.tableSettings = tableSettings1.value();
        options.metadataSortKey = metadataSortKey1.value();
        options.showThumbnails = showThumbnailsForView(options.view);
    }
    if (folder.isArchive)
        options.grouping = FileGroupType::None;
    else
        options.grouping = entry && entry->grouping ? *entry->grouping : grouping1.value();
    if (folder.volumeID)
        options.calcFolderSizes = m_preferences->calcFolderSizesVolumes().contains(*folder.volumeID);
    else
        options.calcFolderSizes = entry ? entry->calcFolderSizes : calcFolderSizes1.value();
    options.mixesVolumes = folder.isMixedListing || m_isSpotlightSearching;
    return options;
}

void States::refreshAppliedOptions()
{
    if (!m_currDir || applied.dirURL != m_currDir->destinationUrl)
        return;
    const FolderViewOptions options = viewOptions(*m_currDir);
    if (options != applied) {
        applied = options;
        reapplyOptions();
    }
}

void States::reapplyOptions()
{
    DispatchQueue::main().async([self = QPointer<States>(this)] {
        if (self)
            self->sendChange();
    });
}

std::pair<States::Target, std::optional<QUrl>> States::setterTarget(bool hasArchiveDefault) const
{
    const FolderFacts facts = currentFacts();
    if (const auto own = entryKey(facts.url))
        return {Target::Entry, own};
    if (hasArchiveDefault && facts.isArchive)
        return {Target::ArchiveDefault, std::nullopt};
    if (const auto inherited = inheritedSortingURL(facts))
        return {Target::Entry, inherited};
    return {Target::StoredDefault, std::nullopt};
}

template <typename Change> void States::changeEntry(const QUrl& key, Change&& change)
{
    std::optional<FolderSorting> entry = m_preferences->folderSorting().entry(key);
    if (!entry)
        return;
    change(*entry);
    m_preferences->setFolderSortingEntry(key, *entry);
}

void States::setViewType(FileViewType value)
{
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.view = value; });
    else
        fileView1.setValue(value);
    applied.view = value;
    reapplyOptions();
    if (m_currDir)
        applied.showThumbnails = viewOptions(*m_currDir).showThumbnails;
}

void States::setSorting(FileSortType value)
{
    const auto [target, key] = setterTarget(true);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.sorting = value; });
    else
        (target == Target::ArchiveDefault ? sortingArchive : sorting1).setValue(value);
    applied.sorting = value;
    reapplyOptions();
}

void States::setSortOrder(FileOrderType value)
{
    const auto [target, key] = setterTarget(true);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.sortOrder = value; });
    else
        (target == Target::ArchiveDefault ? sortOrderArchive : sortOrder1).setValue(value);
    applied.sortOrder = value;
    reapplyOptions();
}

void States::setFoldersFirst(bool value)
{
    const auto [target, key] = setterTarget(true);
    // Folders cannot come both first and last.
    if (target == Target::Entry) {
        changeEntry(*key, [&](FolderSorting& e) {
            if (value)
                e.foldersLast = false;
            e.foldersFirst = value;
        });
    } else {
        const bool archive = target == Target::ArchiveDefault;
        if (value)
            (archive ? foldersLastArchive : foldersLast1).setValue(false);
        (archive ? foldersFirstArchive : foldersFirst1).setValue(value);
    }
    if (value)
        applied.foldersLast = false;
    applied.foldersFirst = value;
    reapplyOptions();
}

void States::setFoldersLast(bool value)
{
    const auto [target, key] = setterTarget(true);
    if (target == Target::Entry) {
        changeEntry(*key, [&](FolderSorting& e) {
            if (value)
                e.foldersFirst = false;
            e.foldersLast = value;
        });
    } else {
        const bool archive = target == Target::ArchiveDefault;
        if (value)
            (archive ? foldersFirstArchive : foldersFirst1).setValue(false);
        (archive ? foldersLastArchive : foldersLast1).setValue(value);
    }
    if (value)
        applied.foldersFirst = false;
    applied.foldersLast = value;
    reapplyOptions();
}

void States::setGrouping(FileGroupType value)
{
    // Archives are never grouped.
    if (currentFacts().isArchive)
        return;
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.grouping = value; });
    else
        grouping1.setValue(value);
    applied.grouping = value;
    reapplyOptions();
}

void States::setDateOnly(bool value)
{
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.dateOnly = value; });
    else
        dateOnly1.setValue(value);
    applied.dateOnly = value;
    reapplyOptions();
}

void States::setShowHiddenFiles(bool value)
{
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.showHiddenFiles = value; });
    else
        showHiddenFiles1.setValue(value);
    applied.showHiddenFiles = value;
    reapplyOptions();
}

void States::setShowThumbnails(bool value)
{
    // Remote folders never draw thumbnails.
    if (applied.isRemote)
        return;
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry) {
        changeEntry(*key, [&](FolderSorting& e) { e.showThumbnails = value; });
    } else {
        switch (applied.view) {
        case FileViewType::Icons:
            showThumbnailsGrid.setValue(value);
            break;
        case FileViewType::List:
            showThumbnailsList.setValue(value);
            break;
        case FileViewType::Table:
            showThumbnailsTable.setValue(value);
            break;
        case FileViewType::Gallery:
            showThumbnailsGallery.setValue(value);
            break;
        }
    }
    applied.showThumbnails = value;
    reapplyOptions();
}

void States::setShowSupplement(bool value)
{
    if (applied.isRemote)
        return;
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.showSupplement = value; });
    else
        showSupplement1.setValue(value);
    applied.showSupplement = value;
    reapplyOptions();
}

void States::setShowFileInfo(bool value)
{
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.showFileInfo = value; });
    else
        showFileInfo1.setValue(value);
    applied.showFileInfo = value;
    reapplyOptions();
}

void States::setCalcFolderSizes(bool value)
{
    if (const auto& volume = applied.volumeID) {
        // Folder sizes are remembered per volume, for every folder on it.
        if (volume->startsWith(QLatin1String("unresolved:")))
            return;
        QStringList volumes = m_preferences->calcFolderSizesVolumes();
        if (value) {
            if (!volumes.contains(*volume))
                volumes.append(*volume);
        } else {
            volumes.removeAll(*volume);
        }
        m_preferences->setCalcFolderSizesVolumes(std::move(volumes));
    } else {
        const auto [target, key] = setterTarget(false);
        if (target == Target::Entry)
            changeEntry(*key, [&](FolderSorting& e) { e.calcFolderSizes = value; });
        else
            calcFolderSizes1.setValue(value);
    }
    applied.calcFolderSizes = value;
    reapplyOptions();
}

void States::setTableColumnOptions(const ColumnSettingsMap& value)
{
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.tableSettings = value; });
    else
        tableSettings1.setValue(value);
    applied.tableSettings = value;
}

void States::setMetadataSortKey(const std::optional<QString>& value)
{
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.metadataSortKey = value; });
    else
        metadataSortKey1.setValue(value);
    applied.metadataSortKey = value;
    reapplyOptions();
}

void States::rememberCurrentFolder(bool remember)
{
    const QUrl folder = currentFacts().url;
    if (remember) {
        FolderSorting entry;
        entry.view = applied.view;
        entry.sorting = applied.sorting;
        entry.sortOrder = applied.sortOrder;
        entry.foldersFirst = applied.foldersFirst;
        entry.foldersLast = applied.foldersLast;
        entry.showFileInfo = applied.showFileInfo;
        entry.showHiddenFiles = applied.showHiddenFiles;
        entry.showThumbnails = applied.showThumbnails;
        entry.showSupplement = applied.showSupplement;
        entry.tableSettings = applied.tableSettings;
        entry.calcFolderSizes = applied.calcFolderSizes;
        entry.metadataSortKey = applied.metadataSortKey;
        entry.dateOnly = applied.dateOnly;
        entry.grouping = applied.grouping;
        m_preferences->setFolderSortingEntry(entryKey(folder).value_or(folder), entry);
        setFolderRemembered(true);
    } else {
        if (const auto key = entryKey(folder))
            m_preferences->removeFolderSortingEntry(*key);
        setFolderRemembered(false);
        refreshAppliedOptions();
    }
}
