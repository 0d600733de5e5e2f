/*
 * Keeps what one browser window shows and works out its folder view options: view type, sort,
 * grouping, thumbnails and the like. Published fields store a value and signal it to observers.
 * Options are resolved in `viewOptions` from the folder's remembered entry, an ancestor's entry or
 * the stored defaults, and the outcome in force is held in `applied`. An option setter asks
 * `setterTarget` which of those sources governs, writes there, and puts the same value in
 * `applied`. `setCurrDir` changes the current folder but leaves `applied` as it was, so the two
 * can differ until the new folder's options are put in force.
 */
#include "model/prefs/States.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

namespace {

// Gives the containing folder without a closing slash: "/a/b/" becomes "/a/b", then "/a". The
// first strip is needed because RemoveFilename on "/a/b/" finds no file name after the last slash
// and would leave the same folder. The root stays "/".
QUrl parentURL(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash).adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

// The same folder written with or without a closing slash.
QUrl otherSpelling(const QUrl& url)
{
    // "/a/b/" gives "/a/b" and "/a/b" gives "/a/b/". For "/" the strip changes nothing, so both
    // spellings are the same.
    if (url.path().endsWith(QLatin1Char('/')))
        return url.adjusted(QUrl::StripTrailingSlash);
    QUrl withSlash = url;
    setDecodedURLPath(withSlash, decodedURLPath(url) + QLatin1Char('/'));
    return withSlash;
}

// Compares decoded paths without closing slashes, so neither percent-encoding nor a final slash
// matters; the schemes must match too. With the archive "/a/b.zip", both "/a/b.zip" and
// "/a/b.zip/docs" count as inside, while "/a/c" does not.
bool isInsideArchive(const QUrl& url, const QUrl& archive)
{
    const QString folder = decodedURLPath(url.adjusted(QUrl::StripTrailingSlash));
    const QString root = decodedURLPath(archive.adjusted(QUrl::StripTrailingSlash));
    return url.scheme() == archive.scheme() && isSameOrInsidePath(folder, root);
}

void wipe(QString& secret)
{
    secret.fill(QChar(0));
    secret.clear();
    secret.squeeze();
}

} // namespace

States::States(QObject* parent)
    : States(Preferences::shared(), parent)
{ }

// The first argument of each setting is its key in the store and need not match the field:
// `showPackages` is kept under "showAppDirectories" and `showFileInfo1` under "showQuickLook".
// Changing a key would lose sight of the values users have stored. The wrappers take the store
// from the `preferences` parameter because `m_preferences` is declared after them and is not yet
// set when they are built.
States::States(Preferences& preferences, QObject* parent)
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
    // Copied once, without a signal. `setSearchWithSpotlight` later changes this window's copy
    // alone and does not write to the preferences.
    m_searchWithSpotlight = preferences.searchWithSpotlight();
    // These wrappers are handed this state as the object to notify. The table settings and the
    // metadata sort key are not in the list; `setMetadataSortKey` asks for the views' update
    // through `reapplyOptions` instead. A new setting must be added here by hand.
    for (PublishedWrapper* wrapper : std::initializer_list<PublishedWrapper*> {&showPackages, &showArchives,
             &showHiddenFiles1, &showHiddenDirs, &showThumbnailsGallery, &showThumbnailsGrid,
             &showThumbnailsList, &showThumbnailsTable, &showSupplement1, &dateOnly1, &showSidebar,
             &showPathBar, &showStatusBar, &showActionToolbar, &liveText, &showFileInfo1, &fileView1,
             &sorting1, &sortOrder1, &grouping1, &foldersFirst1, &foldersLast1, &calcFolderSizes1,
             &sortingArchive, &sortOrderArchive, &foldersFirstArchive, &foldersLastArchive})
        wrapper->setObjectWillChange(this);
}

// The body runs while the fields still exist, so undo steps are dropped before the rest of the
// state is destroyed.
States::~States()
{
    undoManager.removeAllActions();
    wipe(m_archivePasswordValue);
}

// Emits nothing itself. When `setCurrDir` calls it, the signals that follow there reach observers
// with the archive fields already empty.
void States::archiveClosed()
{
    wipe(m_archivePasswordValue);
    archiveURL.reset();
    archiveLegacyNames.reset();
}

// A null `value` clears the current folder but does not close the archive, since there is no new
// location to compare with it. The archive check must come before the signals, so that a slot
// reading `archiveURL` never sees the archive just left. `applied` is not touched: it still
// describes the folder loaded before, which `refreshAppliedOptions` detects by comparing URLs.
void States::setCurrDir(const DirItemPtr& value, const FolderFacts& facts)
{
    // Leaving the archive being browsed closes it, and its password goes with it.
    if (archiveURL && value && !isInsideArchive(facts.url, *archiveURL))
        archiveClosed();
    m_currDir = value;
    // Facts passed along with a null folder are ignored, so no stale URL or volume remains.
    m_currFacts = value ? facts : FolderFacts {};
    emit currDirChanged();
    sendChange();
}

// Unlike `setCurrDir`, it fills `applied` at once, so a new window has valid options before its
// first listing. With a null folder `applied` keeps what it had.
void States::setFirstDir(const DirItemPtr& value, const FolderFacts& facts)
{
    m_currDir = value;
    m_currFacts = value ? facts : FolderFacts {};
    if (m_currDir)
        applied = viewOptions(m_currFacts);
}

// The published fields whose setter only stores the value and tells the observers.
#define ARVENZO_PLAIN_STATES_SETTERS(X) \
    X(const QString&, setAppendPath, appendPath) \
    X(const QString&, setReplacePath, replacePath) \
    X(const DirItemPtr&, setNavigateToDirItem, navigateToDirItem) \
    X(qint64, setItemCount, itemCount) \
    X(bool, setAccessDenied, accessDenied) \
    X(const QList<FileItemPtr>&, setSelection, selection) \
    X(const QList<ArchiveItemPtr>&, setArchiveSelection, archiveSelection) \
    X(qint64, setSelectedCount, selectedCount) \
    X(qint64, setSelectedSize, selectedSize) \
    X(bool, setSelectionNeedsUpdate, selectionNeedsUpdate) \
    X(bool, setFolderRemembered, folderRemembered) \
    X(bool, setTableSettingsChanged, tableSettingsChanged) \
    X(bool, setSearchWithSpotlight, searchWithSpotlight) \
    X(bool, setIsKeyWindow, isKeyWindow) \
    X(bool, setNewFolder, newFolder) \
    X(bool, setNewFile, newFile) \
    X(bool, setNewClipboardFile, newClipboardFile) \
    X(bool, setNewDoc, newDoc) \
    X(bool, setShowError, showError) \
    X(bool, setShowAccessWarning, showAccessWarning) \
    X(bool, setShowNetwork, showNetwork) \
    X(bool, setShowTabCustomization, showTabCustomization) \
    X(bool, setShowSaveTabSet, showSaveTabSet) \
    X(bool, setShowManageTabSets, showManageTabSets) \
    X(bool, setRefreshFolder, refreshFolder) \
    X(bool, setBatchRename, batchRename) \
    X(const QSet<MountableService>&, setNetworkList, networkList) \
    X(bool, setGoToFolder, goToFolder) \
    X(bool, setIsWideToolbar, isWideToolbar) \
    X(bool, setNewTextTagSheet, newTextTagSheet) \
    X(bool, setArchivePassword, archivePassword) \
    X(const std::optional<ArchiveFormat>&, setArchivePasswordFmt, archivePasswordFmt) \
    X(bool, setRetryArchiveBrowse, retryArchiveBrowse) \
    X(qint64, setArchiveNameEncodingChanged, archiveNameEncodingChanged) \
    X(bool, setNavigateUp, navigateUp) \
    X(bool, setNavigateBack, navigateBack) \
    X(bool, setNavigateFwd, navigateFwd) \
    X(bool, setIsSearching, isSearching) \
    X(bool, setIsSpotlightSearching, isSpotlightSearching) \
    X(const QString&, setSearchString, searchString) \
    X(const QString&, setQueryString, queryString) \
    X(const QString&, setQueryScope, queryScope) \
    X(bool, setHideExhaustiveSearchWarning, hideExhaustiveSearchWarning) \
    X(bool, setHideSpotlightSearchWarning, hideSpotlightSearchWarning) \
    X(const GitRepoPtr&, setGitRepo, gitRepo) \
    X(bool, setGitCommit, gitCommit) \
    X(bool, setGitDiscard, gitDiscard) \
    X(bool, setGitStage, gitStage) \
    X(bool, setGitUnstage, gitUnstage) \
    X(bool, setGitStageAll, gitStageAll) \
    X(bool, setGitUnstageAll, gitUnstageAll) \
    X(bool, setGitPull, gitPull) \
    X(bool, setGitPush, gitPush) \
    X(bool, setGitRefresh, gitRefresh) \
    X(const QList<DirItemPtr>&, setNavBack, navBack) \
    X(const QList<DirItemPtr>&, setNavFwd, navFwd)

// The value is stored before the signal, so a slot that calls the getter reads the new one. There
// is no test for equality: raising a request flag that is already true is announced again. A slot
// that clears its flag re-enters the setter, and the inner announcement finishes before the outer
// `sendChange` runs. The signal name is the field name plus "Changed", hence
// `tableSettingsChangedChanged`.
#define ARVENZO_DEFINE_PLAIN_SETTER(Parameter, setter, member) \
    void States::setter(Parameter value) \
    { \
        m_##member = value; \
        emit member##Changed(); \
        sendChange(); \
    }
// Expands to one setter definition per row. A new row also needs the setter, signal and `m_`
// member declared in the class. A parameter type with a bare comma, such as QMap<A, B>, cannot be
// listed, because the preprocessor would split it into two arguments.
ARVENZO_PLAIN_STATES_SETTERS(ARVENZO_DEFINE_PLAIN_SETTER)
#undef ARVENZO_DEFINE_PLAIN_SETTER
#undef ARVENZO_PLAIN_STATES_SETTERS

void States::setInGitWorkTree(bool value)
{
    // Told to the action bar alone: the views have nothing to lay out again for it.
    if (m_inGitWorkTree == value)
        return;
    m_inGitWorkTree = value;
    emit inGitWorkTreeChanged();
}

// Shares its signal with `itemCount` and `listingUnderWay`, so a slot on `itemCountChanged` cannot
// tell which of the three moved and has to read those it needs. Repeating the same number is
// silent.
void States::setItemCountSoFar(qint64 value)
{
    if (m_itemCountSoFar == value)
        return;
    m_itemCountSoFar = value;
    emit itemCountChanged();
}

void States::setListingUnderWay(bool value)
{
    if (m_listingUnderWay == value)
        return;
    m_listingUnderWay = value;
    emit itemCountChanged();
}

// Replaces the whole record, which discards the previous folder's answer and makes an unfinished
// earlier read obsolete. The first read gets serial 1, so 0 means that none has begun.
quint64 States::beginFolderRead(const QUrl& folder)
{
    m_listedFolderChildren = {folder, m_listedFolderChildren.serial + 1, false, std::nullopt};
    emit listedFolderChildrenChanged();
    return m_listedFolderChildren.serial;
}

// Takes one answer per read, and only for the newest. If read 1 begins, then read 2, ending 1 is
// ignored, ending 2 is stored, and ending 2 again is ignored. An ended read with no
// `holdsChildren` means the answer is unknown, not that the folder is empty.
void States::endFolderRead(quint64 serial, std::optional<bool> holdsChildren)
{
    if (m_listedFolderChildren.ended || m_listedFolderChildren.serial != serial)
        return;
    m_listedFolderChildren.ended = true;
    m_listedFolderChildren.holdsChildren = holdsChildren;
    emit listedFolderChildrenChanged();
}

// Without a current folder only the URL of the options in force is known; the other facts keep
// their defaults, so the place is treated as an ordinary local folder with no volume.
FolderFacts States::currentFacts() const
{
    if (m_currDir)
        return m_currFacts;
    FolderFacts facts;
    facts.url = applied.dirURL;
    return facts;
}

// Returns the key exactly as it is stored, which may be the other spelling of `folder`. Callers
// must read, change or remove the entry through the returned key: with an entry under "/a/b/",
// looking it up by "/a/b" directly would miss it.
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
    // Reached only by a value outside the four cases above.
    return false;
}

// Walks up from the parent and returns the key of the nearest ancestor with an entry; the folder's
// own entry is not looked at, so callers check that first. For "/a/b/c" with entries for "/a" and
// "/a/b", the result is "/a/b".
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
        // Ends the walk when going up no longer changes the URL, which would otherwise loop
        // forever.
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

// Computes the options without storing them; callers decide whether they go into `applied`. An
// entry replaces the defaults as a whole, apart from the optional fields, which fall back one by
// one. `setterTarget` must follow the same precedence, or a setter would write to a place that is
// not read here.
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
        // An entry may have no value for the date style or the table columns; it then follows the
        // window's stored default, including later changes to it.
        options.dateOnly = entry->dateOnly.value_or(dateOnly1.value());
        options.tableSettings = entry->tableSettings.value_or(tableSettings1.value());
        options.metadataSortKey = entry->metadataSortKey;
    } else {
        // Without an entry, archives have their own defaults for the sort and the folder placement
        // only. The other options come from the same stored defaults as ordinary folders.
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
    // Archives stay ungrouped even if their entry holds a grouping.
    if (folder.isArchive)
        options.grouping = FileGroupType::None;
    else
        options.grouping = entry && entry->grouping ? *entry->grouping : grouping1.value();
    // A known volume decides alone: the value in the folder's entry is used only when there is no
    // volume. `setCalcFolderSizes` writes by the same rule.
    if (folder.volumeID)
        options.calcFolderSizes = m_preferences->calcFolderSizesVolumes().contains(*folder.volumeID);
    else
        options.calcFolderSizes = entry ? entry->calcFolderSizes : calcFolderSizes1.value();
    // Depends on the window's search state as well as on the folder, so the same facts can give
    // different options during a Spotlight search.
    options.mixesVolumes = folder.isMixedListing || m_isSpotlightSearching;
    // Only the Trash's items have a deletion date and a former place: a sort by them chosen there
    // orders the other folders by name.
    if ((options.sorting == FileSortType::DateDeleted || options.sorting == FileSortType::OriginalLocation)
        && !(folder.url.isLocalFile()
            && standardizedPath(localFilePath(folder.url)) == standardizedPath(Trash::homeTrashFilesPath())))
        options.sorting = FileSortType::Name;
    // A sort replaced by name changes this result alone. The stored choice stays, so the Trash is
    // still ordered by deletion date when shown again.
    return options;
}

void States::refreshAppliedOptions()
{
    // While a new folder loads, `applied` belongs to the old one and its URL differs; filling it
    // now would give the old rows the new folder's options.
    if (!m_currDir || applied.dirURL != m_currFacts.url)
        return;
    const FolderViewOptions options = viewOptions(m_currFacts);
    if (options != applied) {
        applied = options;
        reapplyOptions();
    }
}

void States::reapplyOptions()
{
    // The change is sent later, so a setter may go on editing `applied` after this call and the
    // views still see the final values. The QPointer covers a window closed before the block runs:
    // it is then null and nothing is sent.
    DispatchQueue::main().async([self = QPointer<States>(this)] {
        if (self)
            self->sendChange();
    });
}

// Decides in the order own entry, archive default, inherited entry, stored default. The key is set
// exactly when the target is `Entry`, so callers may dereference it in that case. With an
// inherited entry the ancestor's is changed: setting the sort in "/a/b", which inherits from "/a",
// alters "/a" and the other folders that inherit from it. `hasArchiveDefault` is true for the four
// options that have a separate archive setting.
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

// Edits a copy and writes the whole entry back, so the fields that `change` leaves alone are kept.
// If the entry is gone, nothing is stored.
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
    // Without an entry, thumbnails are stored per view type, so a new view can bring a different
    // value: with the initial defaults, going from Table to Icons turns them from off to on. This
    // must come after the view is stored, because `viewOptions` reads it back.
    if (m_currDir)
        applied.showThumbnails = viewOptions(m_currFacts).showThumbnails;
}

// The pattern of the simple setters: find the governing place, write it, mirror the value in
// `applied`, then have the views read it again. `applied` is not recomputed from the store, so
// leaving out the mirror step would keep the old value on screen.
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
            // Only switching on clears the opposite flag. With last on, setting first to true
            // gives first on and last off; setting first to false then leaves both off, which is
            // allowed.
            if (value)
                e.foldersLast = false;
            e.foldersFirst = value;
        });
    } else {
        const bool archive = target == Target::ArchiveDefault;
        // The opposite default is cleared before this one is set, so the two are not both true
        // between the writes.
        if (value)
            (archive ? foldersLastArchive : foldersLast1).setValue(false);
        (archive ? foldersFirstArchive : foldersFirst1).setValue(value);
    }
    if (value)
        applied.foldersLast = false;
    applied.foldersFirst = value;
    reapplyOptions();
}

// Mirror image of `setFoldersFirst`, with the same order of writes; a change to one belongs in the
// other.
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
    // Archives have already returned, so no archive default is asked for. Once set, an entry's
    // grouping no longer follows `grouping1`.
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
    // An entry that had followed the stored date style gets its own value here and stops following
    // it.
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.dateOnly = value; });
    else
        dateOnly1.setValue(value);
    applied.dateOnly = value;
    reapplyOptions();
}

// There is no separate archive setting for this option: changed in an archive without its own
// entry, it changes the default for ordinary folders too.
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
        // Must name the same field per view as `showThumbnailsForView`, which reads them back. The
        // choice goes by the view in force, so turning thumbnails off in List leaves the other
        // views' settings as they are.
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
    // In a remote folder the call has no effect, so the default shared with local folders is not
    // changed from there.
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
            // Keeps the ID in the list once, however often the option is switched on. A folder's
            // own entry is not changed on this path, as `viewOptions` would not read it there.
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

// The one option setter that does not call `reapplyOptions`: new columns are stored and put in
// force, but the views are not told from here.
void States::setTableColumnOptions(const ColumnSettingsMap& value)
{
    const auto [target, key] = setterTarget(false);
    if (target == Target::Entry)
        changeEntry(*key, [&](FolderSorting& e) { e.tableSettings = value; });
    else
        tableSettings1.setValue(value);
    applied.tableSettings = value;
}

// An empty optional is a real value: it is stored and removes the metadata sort key.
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

// Remembering copies the options in force, wherever they came from, into an entry of the folder's
// own. The optional fields are filled too, so a remembered folder no longer follows later changes
// to the default date style, columns or grouping.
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
        // Reuses an existing key in either spelling, so "/a/b" and "/a/b/" do not end up with an
        // entry each.
        m_preferences->setFolderSortingEntry(entryKey(folder).value_or(folder), entry);
        setFolderRemembered(true);
    } else {
        // Removes only the folder's own entry; one inherited from an ancestor stays.
        if (const auto key = entryKey(folder))
            m_preferences->removeFolderSortingEntry(*key);
        setFolderRemembered(false);
        // Runs after the removal, so the options are worked out again from an ancestor or the
        // defaults. Remembering needs no such step, since it stores what is already in force.
        refreshAppliedOptions();
    }
}

// Returns a reference so that the caller can assign the active window's state. The QPointer does
// not own the state and becomes null when it is destroyed, so test it before use.
QPointer<States>& keyWindowStates()
{
    static QPointer<States> states;
    return states;
}

// Held separately from `keyWindowStates`, so clearing that one leaves this one set.
QPointer<States>& lastKeyWindowStates()
{
    static QPointer<States> states;
    return states;
}
