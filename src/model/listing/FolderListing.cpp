#include "model/listing/FolderListing.h"

#include "model/archives/EntryList.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/FolderHistory.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/LinkTargetProbes.h"
#include "model/dirs/WindowFolders.h"
#include "model/files/FileList.h"
#include "model/files/FolderRead.h"
#include "model/files/MergedListings.h"
#include "model/files/SelectionCarryOver.h"
#include "model/files/SortOrder.h"
#include "model/info/MetadataAttributes.h"
#include "model/listing/FileRowModel.h"
#include "model/operations/TrashState.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/search/SpotlightSearch.h"
#include "model/tools/GitRepo.h"
#include "model/utilities/SharedObjects.h"
#include "platform/BackgroundPool.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>

namespace {

// Up to this many processors, the first rows of a large folder a start opens go before the records
// of the rest: measured, holding those back puts the first rows out sooner on two and four
// processors and the whole listing later on eight.
constexpr int fewProcessorsAtMost = 4;

// Folder reads wait on the file system, possibly on a share that stopped answering: they get
// threads of their own, never the interface thread's. Kept for the life of the process.
DispatchQueue& folderReadQueue()
{
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo.folder-read"), DispatchQueue::Kind::Concurrent, 4);
    return *queue;
}

QUrl parentURL(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

bool sameLocation(const QUrl& a, const QUrl& b)
{
    return a.adjusted(QUrl::StripTrailingSlash) == b.adjusted(QUrl::StripTrailingSlash);
}

// Whether the read items hold a folder or an archive, as the path bar's chevron asks; none when only
// a link could, which would have to be followed to tell.
std::optional<bool> holdsFolderChildren(const QList<FileItemPtr>& items)
{
    bool links = false;
    for (const FileItemPtr& item : items) {
        if (item->isDirectory || item->isPackage || item->isArchive)
            return true;
        links = links || (item->isSymlink && !item->isBrokenSymlink);
    }
    if (links)
        return std::nullopt;
    return false;
}

// The URLs to select after moving from `old` to `now`: the child of `now` on the way to `old`, as a
// folder and as a file; none when the move was not upwards.
std::optional<QList<QUrl>> selectionAfterNavigation(const DirItem& now, const DirItemPtr& oldNode)
{
    const DirItem& old = *oldNode;
    if (now.isArchive || now.isNonEnumerable || now.isSearchNode || now.isCategory || old.isNonEnumerable
        || old.isSearchNode || old.isCategory)
        return std::nullopt;
    QString name;
    for (DirItemPtr child = oldNode, node = oldNode->parentNode(); node;
         child = node, node = node->parentNode()) {
        if (node->id() == now.id()) {
            name = decodedURLPath(child->originalUrl.adjusted(QUrl::StripTrailingSlash)).section(u'/', -1);
            break;
        }
    }
    if (name.isEmpty()) {
        QString prefix = QDir::cleanPath(decodedURLPath(now.destinationUrl));
        if (prefix != u"/")
            prefix += u'/';
        for (const QUrl& url : {old.originalUrl, old.destinationUrl}) {
            const QString path = QDir::cleanPath(decodedURLPath(url));
            if (url.isEmpty() || !path.startsWith(prefix))
                continue;
            const QStringList parts = path.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
            if (!parts.isEmpty()) {
                name = parts.first();
                break;
            }
        }
    }
    if (name.isEmpty())
        return std::nullopt;
    QUrl base = now.destinationUrl;
    QString basePath = decodedURLPath(base);
    if (!basePath.endsWith(u'/'))
        basePath += u'/';
    QUrl folder = base;
    setDecodedURLPath(folder, basePath + name + u'/');
    QUrl file = base;
    setDecodedURLPath(file, basePath + name);
    return QList<QUrl> {folder, file};
}

// What a record read again takes from the one it replaces: what is expensive to find again and, for
// a folder, package or application that did not change and whose contents were not reported changed
// (`changedPaths`), its computed size. `sameLocation` is false for the first listing of a location.
void carryOverFromOldRecord(FileItem& item, FileItem& old, const QList<FileSortType>& extras,
    bool sameLocation, const QSet<QString>& changedPaths)
{
    reuseOldItemValues(item, old, extras);
    if (!sameLocation || !(item.isDirectory || item.isPackage || item.isApp))
        return;
    item.showSize = old.showSize;
    if (item.fileSize() == -1 && old.fileSize() != -1) {
        QString path = item.path();
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        if (!changedPaths.contains(path) && item.contentModificationDate == old.contentModificationDate
            && item.attributeModificationDate == old.attributeModificationDate) {
            item.setFileSize(old.fileSize());
            item.isSizeApproximate = old.isSizeApproximate;
            if (old.rare().allocatedSize)
                item.editRare().allocatedSize = old.rare().allocatedSize;
        }
    }
    if (const std::optional<TaskHandle> task = old.rare().enumerationTask) {
        item.editRare().enumerationTask = task;
        old.editRare().enumerationTask.reset();
    }
}

bool isHiddenItem(const FileItemPtr& item)
{
    return item->isHidden;
}

// Whether any of `items` is hidden; a large folder's records are read in pieces at once.
bool anyHidden(const QList<FileItemPtr>& items)
{
    const FileItemPtr* const records = items.constData();
    const auto hiddenAmong = [records](qsizetype begin, qsizetype end) {
        return std::any_of(records + begin, records + end, isHiddenItem);
    };
    return foldInPieces<bool>(items.size(), hiddenAmong, [](bool& any, bool part) { any = any || part; });
}

QList<FileItemPtr> visibleItems(const QList<FileItemPtr>& items, bool showHiddenFiles)
{
    // Without hidden items the list itself is shared: a large folder's lists are no copies.
    if (showHiddenFiles || !anyHidden(items))
        return items;
    QList<FileItemPtr> visible;
    visible.reserve(items.size() - 1);
    std::copy_if(items.cbegin(), items.cend(), std::back_inserter(visible), std::not_fn(isHiddenItem));
    return visible;
}

// Whether `previous` may hold records of what a read of `folder` lists: a folder's own read lists its
// entries alone, while the records shown before it are mostly another folder's. Found files and the
// Trash's merged folders lie anywhere.
bool mayHoldOldRecords(const QList<FileItemPtr>& previous, const QUrl& folder, bool virtualListing)
{
    if (previous.isEmpty())
        return false;
    if (virtualListing || isUserTrashURL(folder))
        return true;
    const QString path = QDir::cleanPath(localFilePath(folder));
    return std::any_of(previous.cbegin(), previous.cend(), [&path](const FileItemPtr& item) {
        const ItemLocation& location = item->url;
        if (!location.isLocalPath())
            return true;
        const QString itemPath = location.localPath();
        const qsizetype slash = itemPath.lastIndexOf(u'/');
        return QStringView(itemPath).first(std::max<qsizetype>(slash, 1)) == path;
    });
}

} // namespace

// What a read of changed entries carries from its start to its application.
struct FolderListing::EntryReadContext
{
    DirItemPtr dir;
    TaskHandle task;
    // The full load in force when the read started; a newer one makes this read needless.
    quint64 loadSerial = 0;
    QSet<QByteArray> names;
    FolderReadRequest request;
    qint64 sortSignature = 0;
    QSet<QString> changedPaths;
    // The folder's records when the read started, and of them those the read replaces.
    QList<FileItemPtr> data;
    QList<qsizetype> replacedRows;
    // Filled by the read.
    EntriesReadResult result;
};

// What one load carries from its start to its publication.
struct FolderListing::LoadContext
{
    DirItemPtr dir;
    TaskHandle task;
    quint64 serial = 0;
    bool clearList = false;
    bool virtualListing = false;
    QList<FileItemPtr> savedSelection;
    QSet<QString> changedPaths;
    QList<FileSortType> extras;
    SortOptions sort;
    int workers = 1;
    std::function<void()> completion;
    // Filled by the read.
    FolderReadResult result;
    // For each read item that was listed before, the previous record.
    QHash<const FileItem*, FileItemPtr> oldItems;
    // Whether the read's hidden items show, as the options were when it started: the reading thread
    // sorts out the visible items for the interface thread, which takes them while that holds.
    bool showHiddenFiles = false;
    QList<FileItemPtr> visible;
    // The size of the read's files (`sizeOfFiles`), summed by the reading thread.
    qint64 filesSize = 0;
    // The read's serial among the window's folder reads, and what it found for the path bar's chevron.
    quint64 childrenSerial = 0;
    std::optional<bool> holdsChildren;
    // The read as the sidebar's expandability probes know it; 0 for none. A read that never ended
    // (dropped unread) ends here, so that no look waits for it.
    quint64 sidebarRead = 0;
    // Whether the read looks for a `.git` above the folder before its rows, and whether it found
    // one: the window's bar then shows the work tree with the first rows, not once git answered.
    bool guessGitWorkTree = false;
    bool markedGitWorkTree = false;
    ~LoadContext() { endFolderChildrenRead(sidebarRead, std::nullopt, std::nullopt); }
    // Records handed over as the listing grows, the visible ones among them, and how the visible ones
    // came from those handed over before.
    struct Growth
    {
        QList<FileItemPtr> items;
        QList<FileItemPtr> visible;
        PreparedFileListChange change;
    };
    // The newest growth, not yet shown: only the newest is shown when the interface thread comes to
    // them after several.
    std::mutex growthMutex;
    std::optional<Growth> pendingGrowth;
    // The reading thread's own: the visible records it handed over last, and the change from them to
    // the whole listing. A walk over a large folder's rows is worked out there, not in a turn of the
    // interface thread.
    QList<FileItemPtr> handedVisible;
    bool grew = false;
    PreparedFileListChange lastChange;
    PreparedFileListChange changeFromHanded(const QList<FileItemPtr>& visible)
    {
        return prepareFileListChange(std::exchange(handedVisible, visible), visible);
    }
    // What the read waits for once the first rows it hands over are on the screen.
    std::function<void()> firstRowsShown;
    // Set once the read handed its first rows or its listing to the interface thread, or ended
    // without them.
    std::mutex handedMutex;
    std::condition_variable handedChanged;
    bool handed = false;
    void markHanded()
    {
        {
            const std::lock_guard lock(handedMutex);
            handed = true;
        }
        handedChanged.notify_all();
    }
};

FolderListing::FolderListing(States* states, QObject* parent)
    : QObject(parent)
    , m_states(states)
    , m_fileList(std::make_shared<FileList>())
    , m_rows(new FileRowModel(states, this))
    , m_folderMonitor(new FolderMonitor2(this))
    , m_spotlightSearch(new SpotlightSearch(this))
    , m_archiveEntryList(new EntryList(this))
    , m_git(std::make_unique<ListingGit>(*this, states))
{
    m_rows->setFileList(m_fileList);
    // Date groups are judged against today: a new day moves items from Today to Yesterday.
    connect(&DirTree::shared(), &DirTree::dayDidChange, m_rows, &FileRowModel::regroup);
    if (!states)
        return;
    m_lastApplied = states->applied;
    m_lastSearching = states->isSearching();
    m_lastSpotlightSearching = states->isSpotlightSearching();
    connect(states, &States::currDirChanged, this, &FolderListing::onCurrDirChanged);
    connect(states, &States::changed, this, &FolderListing::onStatesChanged);
    connect(states, &States::selectionChanged, this, &FolderListing::onSelectionChanged);
    connect(states, &States::isSearchingChanged, this, &FolderListing::onSearchingChanged);
    // A new text while searching by name searches again; the criteria search's panel runs its own.
    connect(states, &States::searchStringChanged, this, [this] {
        if (m_states && m_states->isSearching() && !m_states->searchString().isEmpty())
            startTypedSearch();
    });
    connect(states, &States::isSpotlightSearchingChanged, this, &FolderListing::onSpotlightSearchingChanged);
    connect(
        m_folderMonitor, &FolderMonitor2::folderDidChangeChanged, this, &FolderListing::onFolderDidChange);
    connect(m_spotlightSearch, &SpotlightSearch::updaterChanged, this, &FolderListing::onSearchResults);
    // A query that cannot run says why instead of showing an empty folder without a word.
    connect(
        m_spotlightSearch, &SpotlightSearch::failed, this, [](const QString& why) { showErrorText(why); });
    connectArchiveReactions();
    connectRequests();
    connect(&Preferences::shared(), &Preferences::settingChanged, this, &FolderListing::onSettingChanged);
}

void FolderListing::onSettingChanged(const QString& key)
{
    // Names are made when the items are read: a change of how they show reads the location again.
    if (key == u"showExtension" || key == u"showFolderExtension") {
        // On the next turn: the new value is in place once its write has returned.
        QPointer<FolderListing> self(this);
        DispatchQueue::main().async([self] {
            if (self && self->m_started)
                self->reload();
        });
    } else if (key == u"gitStatusOnOtherVolumes") {
        QPointer<FolderListing> self(this);
        DispatchQueue::main().async([self] {
            if (self && self->m_started)
                self->m_git->startGitOverlay();
        });
    } else if (key == u"folderThumbnails") {
        forgetFolderThumbnails();
        redraw(FileValue::Picture);
    } else if (key == u"truncateAtEnd" || key == u"boldChanges" || key == u"dateStyle"
        || key == u"relativeDate") {
        redraw(FileValue::Texts);
    }
}

void FolderListing::connectRequests()
{
    connect(m_states, &States::refreshFolderChanged, this, &FolderListing::onRefreshFolder);
    connect(m_states, &States::gitRefreshChanged, this, &FolderListing::onGitRefresh);
    connect(m_states, &States::tableSettingsChangedChanged, this, &FolderListing::onTableSettingsChanged);
    connect(m_states, &States::retryArchiveBrowseChanged, this, &FolderListing::onRetryArchiveBrowse);
    connect(m_states, &States::archiveNameEncodingChangedChanged, this,
        &FolderListing::onArchiveNameEncodingChanged);
    // The git commands: each flag is one-shot, cleared before its command runs, so raising it again
    // runs it again.
    const auto on = [this](void (States::*changed)(), bool (States::*isSet)() const,
                        void (States::*set)(bool), auto command) {
        connect(m_states, changed, this, [this, isSet, set, command] {
            if (!m_states || !(m_states->*isSet)())
                return;
            (m_states->*set)(false);
            command();
        });
    };
    on(&States::gitStageChanged, &States::gitStage, &States::setGitStage,
        [this] { m_git->stageSelection(true); });
    on(&States::gitUnstageChanged, &States::gitUnstage, &States::setGitUnstage,
        [this] { m_git->stageSelection(false); });
    on(&States::gitStageAllChanged, &States::gitStageAll, &States::setGitStageAll,
        [this] { m_git->stageAll(true); });
    on(&States::gitUnstageAllChanged, &States::gitUnstageAll, &States::setGitUnstageAll,
        [this] { m_git->stageAll(false); });
    on(&States::gitDiscardChanged, &States::gitDiscard, &States::setGitDiscard,
        [this] { m_git->discardSelection(); });
    on(&States::gitPullChanged, &States::gitPull, &States::setGitPull, [this] { m_git->pullOrPush(true); });
    on(&States::gitPushChanged, &States::gitPush, &States::setGitPush, [this] { m_git->pullOrPush(false); });
}

FolderListing::~FolderListing()
{
    if (m_enumerationTask)
        m_enumerationTask->cancel();
    m_folderMonitor->unregister(true);
}

void FolderListing::start()
{
    if (m_started || !m_states)
        return;
    m_started = true;
    m_shownDir = m_states->currDir();
    if (m_shownDir)
        openLocation(m_shownDir);
}

void FolderListing::setShownView(std::optional<FileViewType> view)
{
    if (m_shownView == view)
        return;
    const bool fromOtherView = m_shownView && *m_shownView != FileViewType::Table;
    m_shownView = view;
    // The table's columns need values the other views do not: they are read now. (From no view, the
    // listing that follows reads them.)
    if (fromOtherView && view == FileViewType::Table && m_enumerationTask)
        startExtrasLoader(m_fileList->data, 1, *m_enumerationTask, {FileSortType::Tags});
}

void FolderListing::setLoading(bool loading)
{
    if (!loading && m_states)
        m_states->setListingUnderWay(false);
    if (std::exchange(m_isLoading, loading) != loading)
        emit loadingChanged(loading);
}

void FolderListing::setListedLocation(const DirItemPtr& dir)
{
    const bool same = (!dir && !m_listedDir) || (dir && m_listedDir && *dir == *m_listedDir);
    m_listedDir = dir;
    if (!same)
        emit listedLocationChanged();
}

void FolderListing::bumpUpdater()
{
    emit updaterChanged(++m_updater);
}

void FolderListing::redraw(FileValues values)
{
    m_fileList->announceAllValuesChanged(values);
    bumpUpdater();
}

void FolderListing::forgetFolderThumbnails()
{
    for (const FileItemPtr& item : std::as_const(m_fileList->data)) {
        if (!item->isDirectory)
            continue;
        item->clearThumbnail(64);
        item->clearThumbnail(96);
        const std::lock_guard lock(thumbnailClaimLock());
        item->thumbnailsClaimed.remove(64);
        item->thumbnailsClaimed.remove(96);
    }
}

// --- reactions ------------------------------------------------------------------------------------

void FolderListing::onCurrDirChanged()
{
    if (!m_states || !m_started)
        return;
    const DirItemPtr now = m_states->currDir();
    const DirItemPtr old = m_shownDir;
    if (!now || (old && *old == *now))
        return;
    m_shownDir = now;
    States& states = *m_states;
    states.setArchivePasswordValue(QString());
    states.archiveLegacyNames.reset();
    if (now->isArchive) {
        m_archiveEntryList->data.clear();
        m_archiveEntryList->filtered.clear();
        m_archiveEntryList->announceChange();
    }
    if (states.isSearching())
        states.setIsSearching(false);
    if (states.isSpotlightSearching())
        states.setIsSpotlightSearching(false);
    if (old) {
        const bool wentUp = sameLocation(now->destinationUrl, parentURL(old->destinationUrl));
        if (!wentUp && !now->isNonEnumerable && !now->isSearchNode) {
            const bool enteredFromParent = sameLocation(old->destinationUrl, parentURL(now->destinationUrl));
            recordFolderHistory(*now, enteredFromParent);
        }
    }
    openLocation(now);
    if (old) {
        if (const std::optional<QList<QUrl>> urls = selectionAfterNavigation(*now, old))
            states.pendingSelectURLs = *urls;
    }
}

void FolderListing::onStatesChanged()
{
    if (!m_states)
        return;
    const FolderViewOptions now = m_states->applied;
    const FolderViewOptions before = std::exchange(m_lastApplied, now);
    const QList<SortDescriptor> keysBefore = std::exchange(m_states->sortDescriptors,
        nextSortDescriptors(m_states->sortDescriptors, now, m_states->isSearching() || m_states->isQuerying));
    if (before.sortingHash() != now.sortingHash() || keysBefore != m_states->sortDescriptors)
        resort();
    if (before.showHiddenFiles != now.showHiddenFiles)
        updateVisibleItems();
    const bool thumbnailsBefore = before.showThumbnails && !before.isRemote;
    const bool thumbnailsNow = now.showThumbnails && !now.isRemote;
    if (thumbnailsBefore != thumbnailsNow) {
        const qint64 folderThumbnails = Preferences::shared().folderThumbnails();
        if (folderThumbnails == 2 || folderThumbnails == 3)
            forgetFolderThumbnails();
        redraw(FileValue::Picture);
    }
    if (before.grouping != now.grouping || before.calcFolderSizes != now.calcFolderSizes
        || before.dateOnly != now.dateOnly)
        redraw(FileValue::Texts);
}

void FolderListing::onSelectionChanged()
{
    // In an archive the entries' selection gives the counts.
    if (!m_states || m_states->applied.isArchive)
        return;
    const QList<FileItemPtr>& selection = m_states->selection();
    m_states->setSelectedSize(selectedSizeOf(selection));
    m_states->setSelectedCount(selection.size());
}

qint64 FolderListing::selectedSizeOf(const QList<FileItemPtr>& selection) const
{
    if (selection.isEmpty() && m_publishedFilesSize)
        return *m_publishedFilesSize;
    return sizeOfFiles(selection.isEmpty() ? m_fileList->data : selection);
}

void FolderListing::onRefreshFolder()
{
    if (!m_states || !m_states->refreshFolder())
        return;
    m_states->setRefreshFolder(false);
    reload();
}

void FolderListing::onGitRefresh()
{
    if (!m_states || !m_states->gitRefresh())
        return;
    m_states->setGitRefresh(false);
    updateFiles(m_states->currDir(), false);
}

void FolderListing::onFolderDidChange()
{
    if (!m_states || m_states->isSearching() || m_states->isQuerying)
        return;
    // On the next turn, so that a burst of notices within this one is read once.
    QPointer<FolderListing> self(this);
    DispatchQueue::main().async([self] {
        if (self)
            self->followFolderChange();
    });
}

void FolderListing::onSearchingChanged()
{
    if (!m_states)
        return;
    const bool searching = m_states->isSearching();
    if (std::exchange(m_lastSearching, searching) == searching)
        return;
    if (searching) {
        startTypedSearch();
        return;
    }
    // Switched over to the criteria search: its query has started already and must go on.
    if (m_states->isSpotlightSearching())
        return;
    stopTypedSearch();
    if (updateFiles(m_states->currDir(), false))
        m_states->needsScrollUp = true;
}

void FolderListing::stopTypedSearch()
{
    if (const DirItemPtr dir = m_states->currDir(); dir && !listsSearchResults(*dir))
        m_spotlightSearch->stopQuery();
}

void FolderListing::startTypedSearch()
{
    // The search field's text, looked for in the names below the location the name search chose,
    // else below the shown folder.
    const DirItemPtr dir = m_states->currDir();
    const DirItemPtr location = m_states->isSearching() && m_states->searchDir ? m_states->searchDir : dir;
    runNameSearch(location);
}

void FolderListing::runNameSearch(const DirItemPtr& location)
{
    const DirItemPtr dir = m_states ? m_states->currDir() : DirItemPtr();
    if (!dir || !location || listsSearchResults(*dir))
        return;
    // The node that stands for the whole computer has no folder of its own.
    const bool wholeComputer = location->prefix == u"thismac:";
    m_spotlightSearch->nameSearch(
        splitSearchTerms(m_states->searchString()), location->destinationUrl, wholeComputer);
    m_states->needsScrollUp = true;
    updateFiles(dir, true);
}

void FolderListing::onSpotlightSearchingChanged()
{
    if (!m_states)
        return;
    const bool searching = m_states->isSpotlightSearching();
    if (std::exchange(m_lastSpotlightSearching, searching) == searching)
        return;
    if (searching) {
        // The criteria editor opened on an empty field lists nothing until it has criteria.
        if (!m_states->isSearching() && m_states->searchString().isEmpty())
            m_spotlightSearch->clear();
        else if (!m_states->isSearching())
            startTypedSearch();
        return;
    }
    if (m_states->isSearching())
        return;
    stopTypedSearch();
    if (updateFiles(m_states->currDir(), false))
        m_states->needsScrollUp = true;
}

void FolderListing::reload()
{
    if (!m_states || m_states->isSearching())
        return;
    if (updateFiles(m_states->currDir(), false))
        redraw();
}

void FolderListing::onSearchResults()
{
    if (!m_states)
        return;
    updateFiles(m_states->currDir(), false);
    redraw();
}

void FolderListing::resort()
{
    if (!m_states)
        return;
    if (m_states->applied.isArchive) {
        resortArchive();
        return;
    }
    const FolderViewOptions& applied = m_states->applied;
    const qint64 hash = sortSignatureFor(applied);
    if (m_fileList->sortSignature == hash)
        return;
    m_fileList->sortSignature = hash;
    sortFileItems(m_fileList->data, sortFor(applied));
    m_fileList->updateFiltered(applied.showHiddenFiles);
    bumpUpdater();
}

SortOptions FolderListing::sortFor(const FolderViewOptions& options) const
{
    if (!m_states)
        return viewSortOptions(options);
    // A folder about to be shown sorts with the keys the window will have once its options apply.
    return viewSortOptions(options,
        nextSortDescriptors(
            m_states->sortDescriptors, options, m_states->isSearching() || m_states->isQuerying));
}

qint64 FolderListing::sortSignatureFor(const FolderViewOptions& options) const
{
    size_t h = size_t(options.sortingHash());
    for (const SortKeySpec& then : sortFor(options).thenBy)
        h = qHashMulti(h, int(then.sorting), then.ascending, then.metadataKey);
    return qint64(h);
}

void FolderListing::resortByArrivedValues()
{
    if (!m_states || m_states->applied.isArchive || m_states->applied.sorting != FileSortType::Other)
        return;
    const FolderViewOptions& applied = m_states->applied;
    sortFileItems(m_fileList->data, sortFor(applied));
    m_fileList->sortSignature = sortSignatureFor(applied);
    m_fileList->updateFiltered(applied.showHiddenFiles);
}

void FolderListing::updateVisibleItems()
{
    if (!m_states)
        return;
    if (m_states->applied.isArchive) {
        updateVisibleArchiveItems();
        return;
    }
    m_fileList->updateFiltered(m_states->applied.showHiddenFiles);
    m_states->setItemCount(m_fileList->count());
}

// --- loading ----------------------------------------------------------------------------------------

bool FolderListing::updateFiles(const DirItemPtr& dir, bool clearList, std::function<void()> completion)
{
    if (!m_states || !dir || !m_states->fileViewAcceptsUpdates)
        return false;
    if (m_enumerationTask)
        m_enumerationTask->cancel();
    m_enumerationTask.reset();
    if (dir->isArchive)
        return updateArchiveFiles(dir, std::move(completion));
    // Recent files, tags and ratings list what the window's search found.
    if (listsSearchResults(*dir) || m_states->isSpotlightSearching() || m_states->isSearching()) {
        startFolderRead(dir, clearList, std::move(completion), m_spotlightSearch->result());
        return true;
    }
    if (dir->destinationUrl.scheme() == u"idevice")
        return startIDeviceListing(dir, clearList, std::move(completion));
    // Saved searches have loaders of their own.
    if (dir->destinationUrl.scheme() != u"file")
        return false;
    if (dir->isNonEnumerable || dir->isSearchNode || dir->isTextTagNode)
        return false;
    startFolderRead(dir, clearList, std::move(completion));
    return true;
}

void FolderListing::openLocation(const DirItemPtr& dir)
{
    if (!m_states || !dir)
        return;
    States& states = *m_states;
    if (dir->isNonEnumerable || dir->isSearchNode) {
        // The listing follows the search's results.
        if (startQueryForLocation(*m_spotlightSearch, *dir, &states))
            states.needsScrollUp = true;
    } else {
        m_spotlightSearch->stopQuery();
        states.setSelection({});
        states.setArchiveSelection({});
        if (updateFiles(dir, true))
            states.needsScrollUp = true;
    }
    states.dateOpened = QDateTime::currentDateTimeUtc();
    states.setFolderRemembered(Preferences::shared().folderSorting().contains(dir->destinationUrl));
    // A location the sidebar would filter out stays visible there while it is shown.
    const bool filtered = (!states.showHiddenDirs.value() && dir->isHidden)
        || (!states.showPackages.value() && (dir->isApp || dir->isPackage))
        || (!states.showArchives.value() && dir->isArchive);
    if (filtered) {
        std::function<void(const DirItemPtr&)> mark = [&mark](const DirItemPtr& node) {
            node->forceVisible = true;
            if (node->children) {
                for (const DirItemPtr& child : *node->children)
                    mark(child);
            }
        };
        mark(dir);
    }
}

FolderReadRequest FolderListing::folderReadRequest(const DirItemPtr& dir) const
{
    const States& states = *m_states;
    const FolderViewOptions options = states.viewOptions(folderFactsOf(*dir));
    FolderReadRequest request;
    // Values the items read at once because the order or grouping needs them: on a first open too,
    // or a folder sorted by rating would open in name order.
    const auto needs
        = [&](FileSortType type) { return options.sorting == type || states.sorting1.value() == type; };
    for (const FileSortType type :
        {FileSortType::Tags, FileSortType::FinderComment, FileSortType::Rating, FileSortType::PixelSize}) {
        if (needs(type))
            request.extras.append(type);
    }
    for (const FileGroupType grouping : {options.grouping, states.grouping1.value()}) {
        if (grouping == FileGroupType::Tags && !request.extras.contains(FileSortType::Tags))
            request.extras.append(FileSortType::Tags);
        if (grouping == FileGroupType::PixelSize && !request.extras.contains(FileSortType::PixelSize))
            request.extras.append(FileSortType::PixelSize);
    }
    const std::optional<QString> volume = dir->volumeID();
    const bool ordinary = !volume
        || !(volume->startsWith(QLatin1String("share:")) || volume->startsWith(QLatin1String("unresolved:")));
    request.folder = dir->destinationUrl;
    const int processors = QThread::idealThreadCount();
    request.workers = folderReadWorkers(localFilePath(dir->destinationUrl), ordinary, processors);
    request.fewProcessors = processors <= fewProcessorsAtMost;
    request.parent = m_fileList;
    request.settings = FileItemSettings::current();
    request.sort = sortFor(options);
    return request;
}

void FolderListing::startFolderRead(const DirItemPtr& dir, bool clearList, std::function<void()> completion,
    std::optional<QList<QUrl>> searchResults)
{
    States& states = *m_states;
    auto context = std::make_shared<LoadContext>();
    context->dir = dir;
    context->virtualListing = searchResults.has_value();
    context->clearList = clearList;
    context->savedSelection = states.selection();
    context->changedPaths = m_folderMonitor->changedChildPaths;
    context->completion = std::move(completion);
    FolderReadRequest request = folderReadRequest(dir);
    if (searchResults)
        request.deviceAttributes = m_spotlightSearch->deviceAttributes();
    request.urls = std::move(searchResults);
    // Found files come from many folders: each shows where it lies.
    if (context->virtualListing && !clearList)
        request.extras.prepend(FileSortType::Folder);
    context->extras = request.extras;
    context->sort = request.sort;
    context->showHiddenFiles = states.viewOptions(folderFactsOf(*dir)).showHiddenFiles;
    context->workers = request.workers;

    setLoading(true);
    context->childrenSerial = states.beginFolderRead(dir->destinationUrl);
    if (!context->virtualListing && dir->destinationUrl.isLocalFile())
        context->sidebarRead = beginFolderChildrenRead(localFilePath(dir->destinationUrl));
    states.setItemCountSoFar(0);
    // A location opened afresh shows no "empty" text before its read has said so.
    states.setListingUnderWay(clearList && !context->virtualListing);
    m_enumerationTask = context->task;
    m_openingLoad = clearList && !context->virtualListing ? context : std::shared_ptr<LoadContext>();
    context->serial = ++m_loadSerial;
    // Whether the folder is in a work tree shows in the window's bar soon after its first rows, not
    // after the last of a large folder's entries: its git read begins with the first rows, off their
    // path, and a folder listed at once has it read after its listing, as before.
    const bool readsGitWithRows = clearList && !context->virtualListing;
    m_git->setDirOfListing(readsGitWithRows ? dir : DirItemPtr());
    if (readsGitWithRows)
        context->guessGitWorkTree = ListingGit::gitWorkTreeGuessable(*dir);
    QTimer::singleShot(loadingDelay, this,
        [this, clearList, serial = context->serial] { deferredLoadingCheck(serial, clearList); });

    const QList<FileItemPtr> previous = m_fileList->data;
    QPointer<FolderListing> self(this);
    // A folder opened afresh in the order by name shows its first rows at once, already the listing's
    // own, and grows the rest in below them; a reload keeps the rows it has. Other orders and groups
    // would move the first rows shown as later entries sort before them: their rows wait for the
    // whole listing.
    const bool firstRowsStay = request.sort.sorting == FileSortType::Name
        && states.viewOptions(folderFactsOf(*dir)).grouping == FileGroupType::None;
    if (clearList && !context->virtualListing && firstRowsStay) {
        request.grown = [self, context](QList<FileItemPtr> items) {
            QList<FileItemPtr> visible = visibleItems(items, context->showHiddenFiles);
            PreparedFileListChange change = context->changeFromHanded(visible);
            context->grew = true;
            {
                const std::lock_guard lock(context->growthMutex);
                const bool posted = context->pendingGrowth.has_value();
                context->pendingGrowth.emplace(
                    LoadContext::Growth {std::move(items), std::move(visible), std::move(change)});
                if (posted)
                    return;
            }
            // The rows the user waits for go ahead of the interface's other waiting work.
            DispatchQueue::main().asyncFirst([self, context] {
                std::optional<LoadContext::Growth> growth;
                std::function<void()> shown;
                {
                    const std::lock_guard lock(context->growthMutex);
                    growth.swap(context->pendingGrowth);
                    shown.swap(context->firstRowsShown);
                }
                if (self && growth)
                    self->showGrowth(context, std::move(growth->items), growth->visible, &growth->change);
                if (shown)
                    DispatchQueue::main().asyncBehindPaints(std::move(shown));
            });
            context->markHanded();
        };
        request.firstRowsShown = [context](std::function<void()> shown) {
            const std::lock_guard lock(context->growthMutex);
            context->firstRowsShown = std::move(shown);
        };
    }
    auto read = [self, context, request, previous] {
        // Told once the listing is posted, or the read ended without one.
        const auto handed = qScopeGuard([&context] { context->markHanded(); });
        if (context->guessGitWorkTree)
            context->markedGitWorkTree = gitWorkTreeMarkedAbove(localFilePath(context->dir->destinationUrl));
        std::optional<FileTime> modified;
        if (context->sidebarRead) {
            try {
                modified = statAttributes(localFilePath(context->dir->destinationUrl), true).modified;
            } catch (const SystemError&) { }
        }
        context->result = readLocalFolder(request, context->task);
        if (context->task.isCancelled()) {
            endFolderChildrenRead(context->sidebarRead, std::nullopt, std::nullopt);
            return;
        }
        context->visible = visibleItems(context->result.items, context->showHiddenFiles);
        if (context->grew) {
            context->lastChange = context->changeFromHanded(context->visible);
            context->handedVisible = {};
        }
        context->filesSize = sizeOfFiles(context->result.items);
        if (!context->result.error && !context->virtualListing)
            context->holdsChildren = holdsFolderChildren(context->result.items);
        endFolderChildrenRead(context->sidebarRead, modified, context->holdsChildren);
        if (!context->result.error
            && mayHoldOldRecords(previous, context->dir->destinationUrl, context->virtualListing)) {
            // The previous records of the same files, matched here so that the interface thread
            // only copies values. By name first: a name is far quicker to hash than a whole
            // location.
            QMultiHash<QString, FileItemPtr> byName;
            byName.reserve(previous.size());
            for (const FileItemPtr& item : previous)
                byName.insert(item->url.name(), item);
            for (const FileItemPtr& item : std::as_const(context->result.items)) {
                for (auto [old, end] = byName.equal_range(item->url.name()); old != end; ++old) {
                    if ((*old)->url == item->url) {
                        context->oldItems.insert(item.get(), *old);
                        break;
                    }
                }
            }
        }
        // A location opened afresh shows its rows ahead of the interface's other waiting work; a reload
        // keeps its turn behind what was asked before it (a selection of what an operation made).
        DispatchQueue& main = DispatchQueue::main();
        const auto publish = [self, context] {
            if (!self)
                return;
            if (context->result.error) {
                self->failListing(context, context->result.error);
            } else if (self->m_firstItemsSerial == context->serial) {
                // Rows that grew take their last ones in a turn of their own; the listing is published
                // on the next.
                self->showGrowth(context, context->result.items, context->visible, &context->lastChange);
                // Its list from before would outlive the rows that showed it.
                context->lastChange = {};
                DispatchQueue::main().async([self, context] {
                    if (self)
                        self->publishListing(context);
                });
            } else {
                self->publishListing(context);
            }
        };
        if (context->clearList && !context->virtualListing)
            main.asyncFirst(publish);
        else
            main.async(publish);
    };
    if (context->virtualListing) {
        folderReadQueue().async(std::move(read));
    } else {
        watchFolder(dir);
        DirMonitor2::readOnceWatched(dir->destinationUrl, folderReadQueue(), std::move(read));
    }
}

void FolderListing::waitForOpeningRows(std::chrono::milliseconds limit)
{
    const std::shared_ptr<LoadContext> context = m_openingLoad.lock();
    if (!context)
        return;
    std::unique_lock lock(context->handedMutex);
    context->handedChanged.wait_for(lock, limit, [&context] { return context->handed; });
}

void FolderListing::watchFolder(const DirItemPtr& dir)
{
    if (m_folderMonitor->url && sameLocation(*m_folderMonitor->url, dir->destinationUrl)
        && m_folderMonitor->isRegistered())
        return;
    // Changes noted for another folder are covered by this one's read.
    m_folderMonitor->unregister(false);
    m_folderMonitor->takeEntryChanges();
    m_heldChanges = {};
    m_folderMonitor->url = dir->destinationUrl;
    m_folderMonitor->registerMonitor(m_states);
}

void FolderListing::deferredLoadingCheck(quint64 serial, bool clearList)
{
    if (!m_states) {
        setLoading(false);
        return;
    }
    if (!m_isLoading)
        return;
    // Only the check of the running load empties the list: a reload keeps its rows even when the
    // check of the open before it comes due, and first rows shown stay.
    if (clearList && serial == m_loadSerial && m_firstItemsSerial != m_loadSerial)
        m_fileList->setFiltered({});
    m_states->setItemCount(-1);
}

void FolderListing::showGrowth(const std::shared_ptr<LoadContext>& context, QList<FileItemPtr> items,
    const QList<FileItemPtr>& visible, const PreparedFileListChange* prepared)
{
    if (context->serial != m_loadSerial || context->task.isCancelled() || !m_isLoading || !m_states
        || !m_states->currDir() || !(*m_states->currDir() == *context->dir))
        return;
    const FolderViewOptions options = m_states->viewOptions(folderFactsOf(*context->dir));
    const SortOptions sort = sortFor(options);
    if (m_firstItemsSerial == context->serial) {
        // The rows grow by the new items alone while they come in the order shown; after a change
        // of order the whole listing brings the rest.
        if (sort != context->sort)
            return;
        QList<FileItemPtr> previous = std::exchange(m_fileList->data, items);
        if (options.showHiddenFiles == context->showHiddenFiles)
            m_fileList->setFiltered(visible, prepared);
        else
            m_fileList->setFiltered(visibleItems(items, options.showHiddenFiles));
        m_states->setItemCountSoFar(m_fileList->count());
        releaseItemsOffThread(std::move(previous));
        return;
    }
    if (sort != context->sort)
        sortFileItems(items, sort);
    // Rows only: the counts, the selection and the folder's monitor wait for the whole listing.
    m_fileList->setThumbnailOwner(context->dir->destinationUrl.toString(QUrl::FullyEncoded));
    QList<FileItemPtr> previous = std::exchange(m_fileList->data, items);
    m_firstItemsSerial = context->serial;
    if (m_git->readsWithListing(*context->dir)) {
        if (context->markedGitWorkTree)
            m_git->showGitWorkTree(context->dir);
        m_git->startGitOverlayFor(context->dir);
    }
    // The previous folder's count is not this one's: the count is unknown until the listing.
    m_states->setItemCount(-1);
    // The reading thread's visible records, when they are these: its next change is worked out from them.
    m_fileList->resetFiltered(options.showHiddenFiles == context->showHiddenFiles && sort == context->sort
            ? visible
            : visibleItems(items, options.showHiddenFiles));
    m_states->setItemCountSoFar(m_fileList->count());
    releaseItemsOffThread(std::move(previous));
}

bool FolderListing::endsCurrentLoad(quint64 serial, const TaskHandle& task, const DirItemPtr& dir)
{
    // Only the newest load reaches the window, and only while its location is still shown.
    if (serial != m_loadSerial || task.isCancelled())
        return false;
    setLoading(false);
    return m_states && m_states->currDir() && *m_states->currDir() == *dir;
}

void FolderListing::publishListing(const std::shared_ptr<LoadContext>& context)
{
    if (m_states)
        m_states->endFolderRead(context->childrenSerial, context->holdsChildren);
    if (!endsCurrentLoad(context->serial, context->task, context->dir))
        return;
    States& states = *m_states;
    if (states.isSearching() && !context->virtualListing)
        return;

    for (const QString& path : std::as_const(context->changedPaths))
        m_folderMonitor->changedChildPaths.remove(path);

    QList<FileItemPtr>& items = context->result.items;
    // A folder read afresh has no old records: its items are not walked for them.
    if (!context->oldItems.isEmpty()) {
        for (const FileItemPtr& item : std::as_const(items)) {
            if (const FileItemPtr old = context->oldItems.value(item.get()))
                carryOverFromOldRecord(*item, *old, context->extras, !context->clearList, context->changedPaths);
        }
    }

    const FolderViewOptions options = states.viewOptions(folderFactsOf(*context->dir));
    m_fileList->setThumbnailOwner(context->dir->destinationUrl.toString(QUrl::FullyEncoded));
    // The read sorted by the options of its start; they may have changed meanwhile.
    const SortOptions sort = sortFor(options);
    if (sort != context->sort)
        sortFileItems(items, sort);
    QList<FileItemPtr> previous = std::exchange(m_fileList->data, items);
    m_fileList->sortSignature = sortSignatureFor(options);
    const QList<FileItemPtr> visible
        = sort == context->sort && options.showHiddenFiles == context->showHiddenFiles
        ? context->visible
        : visibleItems(items, options.showHiddenFiles);
    context->visible = {};
    m_lastApplied = options;
    states.applied = options;
    states.sendChange();
    // A read that showed rows as it grew told the window of the work tree with them.
    if (context->clearList && context->markedGitWorkTree && m_firstItemsSerial != context->serial)
        m_git->showGitWorkTree(context->dir);
    // Rows shown as the listing grew take the rest as insertions.
    if (context->clearList && m_firstItemsSerial != context->serial)
        m_fileList->resetFiltered(visible);
    else
        m_fileList->setFiltered(visible);
    states.setItemCountSoFar(0);
    // A search that has found nothing yet is still loading, not empty.
    const bool stillSearching
        = context->virtualListing && m_fileList->count() == 0 && m_spotlightSearch->isGathering();
    states.setItemCount(stillSearching ? -1 : m_fileList->count());
    states.setAccessDenied(false);

    // Found files are kept up to date by their search, not by watching a folder.
    if (context->virtualListing) {
        m_folderMonitor->takeEntryChanges();
        m_heldChanges = {};
        m_folderMonitor->unregister(false);
    } else {
        watchFolder(context->dir);
    }
    setListedLocation(context->dir);

    // A selection made while the folder was read (by the user or a command) wins over the one saved
    // when the read started; a list emptied for the read leaves the saved one to restore.
    const QList<FileItemPtr> current = states.selection();
    const QList<FileItemPtr>& wanted
        = !current.isEmpty() && current != context->savedSelection ? current : context->savedSelection;
    const QList<FileItemPtr> selection = m_fileList->count() == 0
        ? QList<FileItemPtr>()
        : carryOverSelection(wanted, m_fileList->filtered());
    // Sizes carried over from the previous records are not in the read's sum.
    if (context->oldItems.isEmpty())
        m_publishedFilesSize = context->filesSize;
    states.setArchiveSelection({});
    states.setSelection(selection);
    states.setSelectedSize(selectedSizeOf(selection));
    states.setSelectedCount(selection.size());
    m_publishedFilesSize.reset();
    // The old records are held only here now, the matches made for the carry-over aside.
    context->oldItems.clear();
    releaseItemsOffThread(std::move(previous));
    startExtrasLoader(m_fileList->data, std::max(1, context->workers), context->task, context->extras);
    // Found files lie in many folders: a search result list never runs git.
    if (!context->virtualListing)
        m_git->gitOverlayAfterListing(context->dir);
    if (context->completion)
        context->completion();
    // A listing of the Trash is a fresh look at what Empty Trash has to do.
    if (!context->virtualListing && isUserTrashURL(context->dir->destinationUrl))
        TrashState::shared().refresh();
    emit loadFinished();
    // What changed while the folder was read is read now.
    if (!context->virtualListing && (!m_heldChanges.isEmpty() || !m_folderMonitor->entryChanges().isEmpty()))
        onFolderDidChange();
}

void FolderListing::emptyListAfterFailure(const DirItem& dir, bool applyOptions)
{
    m_fileList->clear();
    setListedLocation(nullptr);
    m_heldChanges = {};
    if (!applyOptions)
        return;
    States& states = *m_states;
    const FolderViewOptions options = states.viewOptions(folderFactsOf(dir));
    m_fileList->sortSignature = sortSignatureFor(options);
    m_lastApplied = options;
    states.applied = options;
    states.sendChange();
}

void FolderListing::failListing(const std::shared_ptr<LoadContext>& context, const std::exception_ptr& error)
{
    if (m_states)
        m_states->endFolderRead(context->childrenSerial, std::nullopt);
    if (!endsCurrentLoad(context->serial, context->task, context->dir))
        return;
    m_git->setDirOfListing(nullptr);
    States& states = *m_states;
    emptyListAfterFailure(*context->dir, true);
    states.setItemCount(0);
    states.setSelectedCount(0);
    states.setSelectedSize(0);
    states.setSelection({});
    bool denied = false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        denied = isPermissionError(e);
    } catch (...) { }
    if (denied)
        states.setAccessDenied(true);
    else
        showError(error);
    emit loadFinished();
}

// --- following changes -------------------------------------------------------------------------------

bool FolderListing::canReadEntriesOf(const DirItemPtr& dir) const
{
    if (!m_states || !dir || !m_listedDir || !(*m_listedDir == *dir) || !m_states->fileViewAcceptsUpdates)
        return false;
    if (dir->isArchive || dir->destinationUrl.scheme() != u"file" || dir->isNonEnumerable || dir->isSearchNode
        || dir->isTextTagNode)
        return false;
    if (!m_folderMonitor->url || !sameLocation(*m_folderMonitor->url, dir->destinationUrl))
        return false;
    // The Trash merges several folders; a metadata column keeps an order of its own.
    if (QDir::cleanPath(localFilePath(dir->destinationUrl)) == userTrashPath())
        return false;
    return m_states->applied.sorting != FileSortType::Other
        && m_fileList->sortSignature == sortSignatureFor(m_states->applied);
}

void FolderListing::followFolderChange()
{
    if (!m_states || m_states->isSearching() || m_states->isQuerying)
        return;
    m_heldChanges.add(m_folderMonitor->takeEntryChanges());
    // An earlier turn took these changes up already; during an edit in place they wait for its end.
    if (m_heldChanges.isEmpty() || !m_states->fileViewAcceptsUpdates)
        return;
    // A read of the whole folder under way may have passed the changed entries: they are read once
    // it is published.
    if (m_isLoading)
        return;
    const DirItemPtr dir = m_states->currDir();
    // A ".hidden" file decides which of the other entries are hidden.
    if (!canReadEntriesOf(dir) || m_heldChanges.unknown
        || m_heldChanges.names.contains(QByteArrayLiteral(".hidden"))) {
        m_heldChanges = {};
        QPointer<FolderListing> self(this);
        updateFiles(dir, false, [self] {
            if (self)
                self->redraw();
        });
        return;
    }
    // They are read when the read of entries under way ends.
    if (m_entryReadRunning)
        return;
    startEntryRead(dir, std::exchange(m_heldChanges, {}).names);
}

void FolderListing::startEntryRead(const DirItemPtr& dir, const QSet<QByteArray>& names)
{
    auto context = std::make_shared<EntryReadContext>();
    context->dir = dir;
    context->loadSerial = m_loadSerial;
    context->names = names;
    context->request = folderReadRequest(dir);
    context->sortSignature = m_fileList->sortSignature;
    context->changedPaths = m_folderMonitor->changedChildPaths;
    context->data = m_fileList->data;
    m_entryReadRunning = true;
    QPointer<FolderListing> self(this);
    folderReadQueue().async([self, context] {
        context->result = readFolderEntries(context->request, context->names, context->task);
        // The records the read replaces, found here so that the interface thread only puts the
        // new ones in place.
        if (!context->result.error && !context->result.cancelled)
            context->replacedRows = rowsOfURLs(context->data, context->result.urls);
        DispatchQueue::main().async([self, context] {
            if (self)
                self->applyEntryRead(context);
        });
    });
}

void FolderListing::entryReadEnded()
{
    m_entryReadRunning = false;
    // The whole read that runs now takes up the changes held meanwhile once it is published.
    if (m_isLoading)
        return;
    if (!m_heldChanges.isEmpty() || !m_folderMonitor->entryChanges().isEmpty())
        followFolderChange();
}

void FolderListing::applyEntryRead(const std::shared_ptr<EntryReadContext>& context)
{
    // A whole read started since covers these entries.
    if (!m_states || context->loadSerial != m_loadSerial || m_isLoading || !m_listedDir
        || !(*m_listedDir == *context->dir)) {
        entryReadEnded();
        return;
    }
    States& states = *m_states;
    const EntriesReadResult& result = context->result;
    // The folder went, or the list changed meanwhile (a re-sort, hidden items shown): read again.
    const QList<FileItemPtr>& data = m_fileList->data;
    const bool sameList = data.size() == context->data.size()
        && (data.isEmpty() || data.constData() == context->data.constData());
    if (result.error || result.cancelled || !sameList || m_fileList->sortSignature != context->sortSignature
        || states.applied.sorting == FileSortType::Other) {
        if (result.error || result.cancelled)
            m_heldChanges.add(EntryChanges::whole());
        else
            m_heldChanges.add(EntryChanges {false, context->names});
        entryReadEnded();
        return;
    }

    QHash<QUrl, FileItemPtr> oldRecords;
    for (const qsizetype row : std::as_const(context->replacedRows))
        oldRecords.insert(data[row]->url, data[row]);
    for (const FileItemPtr& item : result.items) {
        if (const FileItemPtr old = oldRecords.value(item->url))
            carryOverFromOldRecord(*item, *old, context->request.extras, true, context->changedPaths);
    }
    for (const QByteArray& name : std::as_const(context->names)) {
        QString path = QDir::cleanPath(localFilePath(context->dir->destinationUrl));
        path += (path.endsWith(u'/') ? QString() : QStringLiteral("/")) + decodedFileName(name);
        m_folderMonitor->changedChildPaths.remove(path);
    }

    // Read before the rows change: the table then drops the selection of rows that went.
    const QList<FileItemPtr> selection = states.selection();
    const QList<FileItemPtr> merged
        = mergeChangedEntries(data, context->replacedRows, result.items, sortFor(states.applied));
    m_fileList->data = merged;
    m_fileList->setFiltered(visibleItems(merged, states.applied.showHiddenFiles));
    states.setItemCount(m_fileList->count());

    // The selection keeps its records that stayed, takes the new records of those read again and
    // follows a selected file to its new name.
    QList<FileItemPtr> stayed, touched;
    for (const FileItemPtr& item : selection)
        (result.urls.contains(item->url) ? touched : stayed).append(item);
    if (!touched.isEmpty()) {
        QList<FileItemPtr> visibleFresh;
        for (const FileItemPtr& item : result.items) {
            if (states.applied.showHiddenFiles || !item->isHidden)
                visibleFresh.append(item);
        }
        // Selected entries that were not read again are gone: only the fresh records can take over
        // (carrying over into no records would keep them all).
        states.setSelection(
            visibleFresh.isEmpty() ? stayed : stayed + carryOverSelection(touched, visibleFresh));
    } else if (selection.isEmpty()) {
        states.setSelectedSize(sizeOfFiles(m_fileList->data));
    }
    // The rows read again are announced by the change of the list; the others did not change.
    bumpUpdater();
    // A changed entry may have changed tags, rating or comment (an attribute write changes nothing
    // else): those are read again, not carried over from the old record.
    startExtrasLoader(result.items, 1, context->task, context->request.extras);
    // Changed files change their git state too.
    m_git->startGitOverlay();
    entryReadEnded();
}
