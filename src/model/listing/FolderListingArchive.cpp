#include "model/listing/FolderListing.h"

#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveFormat.h"
#include "model/archives/ArchiveWorkingCopy.h"
#include "model/archives/EntryList.h"
#include "model/archives/LibzipArchive.h"
#include "model/archives/SomeArchive.h"
#include "model/dirs/WindowFolders.h"
#include "model/files/FileList.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

// Archive listings read archive files: threads of their own, never the interface's.
DispatchQueue& archiveReadQueue()
{
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo.archive-read"), DispatchQueue::Kind::Concurrent, 2);
    return *queue;
}

// Formats whose opening fails when their headers are encrypted and no password was given.
bool opensOnlyWithPassword(const std::optional<ArchiveFormat>& format)
{
    switch (format.value_or(ArchiveFormat::zip)) {
    case ArchiveFormat::sevenZ:
    case ArchiveFormat::xz:
    case ArchiveFormat::tar:
    case ArchiveFormat::tarXz:
    case ArchiveFormat::tar7z:
    case ArchiveFormat::sevenZVolume:
        return true;
    default:
        return false;
    }
}

ArchiveSortOptions archiveSortOptionsOf(const FolderViewOptions& options)
{
    ArchiveSortOptions sort;
    switch (options.sorting) {
    case FileSortType::Name:
        sort.key = ArchiveSortKey::name;
        break;
    case FileSortType::Kind:
        sort.key = ArchiveSortKey::kind;
        break;
    case FileSortType::DateModified:
        sort.key = ArchiveSortKey::dateModified;
        break;
    case FileSortType::OriginalSize:
        sort.key = ArchiveSortKey::originalSize;
        break;
    case FileSortType::CompressedSize:
        sort.key = ArchiveSortKey::compressedSize;
        break;
    default:
        sort.key = ArchiveSortKey::none;
        break;
    }
    sort.ascending = options.sortOrder == FileOrderType::Ascending;
    sort.foldersFirst = options.foldersFirst;
    sort.foldersLast = options.foldersLast;
    sort.dateOnly = options.dateOnly;
    return sort;
}

void sortArchiveItems(ArchiveItemList& items, const FolderViewOptions& options)
{
    const ArchiveSortOptions sort = archiveSortOptionsOf(options);
    sortArchiveItemsRecursively(items,
        [&sort](const ArchiveItem& a, const ArchiveItem& b) { return compareArchiveItems(a, b, sort); });
}

qint64 sizeOfArchiveItems(const QList<ArchiveItemPtr>& items)
{
    qint64 total = 0;
    for (const ArchiveItemPtr& item : items)
        total += item->originalSize;
    return total;
}

qint64 sizeOfArchiveItems(const ArchiveItemList& items)
{
    qint64 total = 0;
    for (const MutableArchiveItemPtr& item : items)
        total += item->originalSize;
    return total;
}

} // namespace

// What one archive listing carries from its start to its publication.
struct FolderListing::ArchiveLoadContext
{
    DirItemPtr dir;
    TaskHandle task;
    quint64 serial = 0;
    std::optional<QString> password;
    std::function<void()> completion;
    // The options the items were sorted with off the interface thread.
    FolderViewOptions sortedWith;
    // Filled by the read.
    bool needsPassword = false;
    bool listed = false;
    ArchiveItemList items;
    std::shared_ptr<const LegacyNames> legacyNames;
    std::exception_ptr error;
};

bool FolderListing::updateArchiveFiles(const DirItemPtr& dir, std::function<void()> completion)
{
    if (!m_states || !dir || m_states->archivePassword())
        return false;
    if (m_enumerationTask)
        m_enumerationTask->cancel();
    setLoading(true);
    QTimer::singleShot(loadingDelay, this, [this] { deferredArchiveLoadingCheck(); });

    auto context = std::make_shared<ArchiveLoadContext>();
    context->dir = dir;
    context->serial = ++m_loadSerial;
    context->completion = std::move(completion);
    if (!m_states->archivePasswordValue().isEmpty())
        context->password = m_states->archivePasswordValue();
    context->sortedWith = m_states->viewOptions(folderFactsOf(*dir));
    m_enumerationTask = context->task;

    QPointer<FolderListing> self(this);
    archiveReadQueue().async([self, context] {
        const QUrl archiveURL = context->dir->destinationUrl;
        std::optional<qint64> size;
        try {
            size = qint64(statAttributes(localFilePath(archiveURL)).size);
        } catch (const std::exception&) { }
        DispatchQueue::main().async([self, context, size] {
            if (self && self->isCurrentArchiveLoad(*context))
                self->m_folderMonitor->size = size;
        });
        // Only a newer load cancels this one, and it has the window's loading state in hand.
        if (context->task.isCancelled())
            return;
        try {
            // Read in place: a zip's directory or a 7z's header is all a listing reads of it.
            const auto list = [&] {
                SomeArchive archive(archiveFileToRead(archiveURL), SomeArchive::AccessMode::read,
                    context->password, archiveURL);
                if (!context->password && archive.libzipArchive()
                    && archive.libzipArchive()->hasEncryptedEntries()) {
                    context->needsPassword = true;
                    return;
                }
                // The items, their tree and their order are made here, so that the interface thread
                // only puts them in place.
                ArchiveItemList items;
                const QStringList refusedPaths = EntryList::readTree(archive, archiveURL, items);
                context->legacyNames = archive.legacyNames();
                if (!context->password && archive.hasEncryptedEntries) {
                    context->needsPassword = true;
                    return;
                }
                context->items = std::move(items);
                for (const QString& refused : refusedPaths)
                    writeDiagnostic(
                        QStringLiteral("updateArchiveFiles: entry refused, its path leads outside the "
                                       "archive: ")
                        + refused);
                sortArchiveItems(context->items, context->sortedWith);
                context->listed = true;
            };
            list();
        } catch (const std::exception& error) {
            writeDiagnostic(
                QStringLiteral("updateArchiveFiles: ") + bridgedError(error).localizedDescription);
            context->error = std::current_exception();
        }
        DispatchQueue::main().async([self, context] {
            if (!self)
                return;
            if (context->error)
                self->failArchiveListing(context);
            else if (context->needsPassword) {
                if (self->isCurrentArchiveLoad(*context))
                    self->requestArchivePassword(context->dir);
            } else if (context->listed) {
                self->applyArchiveListing(context);
            }
        });
    });
    return true;
}

// A listing reaches the window only while it is the newest load and its archive is still shown.
bool FolderListing::isCurrentArchiveLoad(const ArchiveLoadContext& context) const
{
    return m_states && context.serial == m_loadSerial && !context.task.isCancelled() && m_states->currDir()
        && *m_states->currDir() == *context.dir;
}

// The archive's options and presentation, for an archive that lists nothing: the folder shown before
// is not left in view under the archive's name.
void FolderListing::showArchiveLocation(const DirItemPtr& dir)
{
    States& states = *m_states;
    const FolderViewOptions options = states.viewOptions(folderFactsOf(*dir));
    m_fileList->clear();
    m_lastApplied = options;
    states.applied = options;
    states.sendChange();
    states.setSelection({});
    states.setItemCount(0);
}

void FolderListing::requestArchivePassword(const DirItemPtr& dir)
{
    States& states = *m_states;
    setLoading(false);
    showArchiveLocation(dir);
    states.setAccessDenied(false);
    states.archiveURL = dir->destinationUrl;
    states.archivePasswordForBrowsing = true;
    states.setArchivePassword(true);
}

void FolderListing::applyArchiveListing(const std::shared_ptr<ArchiveLoadContext>& context)
{
    if (!isCurrentArchiveLoad(*context))
        return;
    States& states = *m_states;
    const FolderViewOptions options = states.viewOptions(folderFactsOf(*context->dir));
    const QList<ArchiveItemPtr> previousSelection = states.archiveSelection();

    EntryList& list = *m_archiveEntryList;
    list.data = std::move(context->items);
    if (options.sortingHash() != context->sortedWith.sortingHash())
        sortArchiveItems(list.data, options);
    list.sortSignature = options.sortingHash();
    list.filtered = options.showHiddenFiles ? list.data : EntryList::visibleItems(list.data);
    // The folder listed before is no longer shown.
    m_fileList->clear();
    m_git->forgetGitState();
    list.announceChange();
    m_lastApplied = options;
    states.applied = options;
    states.sendChange();

    // The selected entries that are still there, by path, as the new items.
    QList<ArchiveItemPtr> selection;
    for (const ArchiveItemPtr& item : previousSelection) {
        if (const MutableArchiveItemPtr found = archiveItemInTree(list.filtered, item->path))
            selection.append(found);
    }
    states.setArchiveSelection(selection);

    m_folderMonitor->unregister(false);
    m_folderMonitor->takeEntryChanges();
    m_heldChanges = {};
    m_folderMonitor->url = context->dir->destinationUrl;
    m_folderMonitor->registerMonitor(&states);
    setListedLocation(context->dir);
    states.archiveLegacyNames = context->legacyNames;
    states.setAccessDenied(false);
    setLoading(false);

    // The counts.
    states.setSelectedCount(selection.size());
    states.setItemCount(list.data.size());
    states.setSelection({});
    states.setSelectedSize(
        selection.isEmpty() ? sizeOfArchiveItems(list.data) : sizeOfArchiveItems(selection));
    if (context->completion)
        context->completion();
    emit loadFinished();
}

void FolderListing::failArchiveListing(const std::shared_ptr<ArchiveLoadContext>& context)
{
    if (!isCurrentArchiveLoad(*context))
        return;
    States& states = *m_states;
    setLoading(false);
    // A password that was refused says so in the sheet, which asks again; what cannot be read for
    // another reason says why instead of showing an empty archive.
    std::optional<bool> wrongPassword;
    try {
        std::rethrow_exception(context->error);
    } catch (const ArchivePasswordError& error) {
        wrongPassword = error.wrongPassword;
    } catch (...) { }
    if (!states.archivePassword()
        && ((!context->password && opensOnlyWithPassword(ArchiveFormats::fromUrl(context->dir->destinationUrl)))
            || (wrongPassword && (*wrongPassword || !context->password)))) {
        if (context->password)
            states.archivePasswordProblem = QCoreApplication::translate(
                "FolderListing", "The password for “%1” is incorrect.")
                                                .arg(context->dir->destinationUrl.fileName());
        requestArchivePassword(context->dir);
        return;
    }
    // Entries of an earlier listing are not shown for an archive that can no longer be read.
    m_archiveEntryList->data.clear();
    m_archiveEntryList->filtered.clear();
    m_archiveEntryList->announceChange();
    showArchiveLocation(context->dir);
    states.setArchiveSelection({});
    states.setSelectedSize(0);
    bool denied = false;
    QString why;
    try {
        std::rethrow_exception(context->error);
    } catch (const SystemError& error) {
        denied = isPermissionError(error);
        if (error.kind() != SystemError::Kind::Cancelled)
            why = bridgedError(error).localizedDescription;
    } catch (const SomeArchiveError& error) {
        if (error.which != SomeArchiveError::cancelledOperation)
            why = bridgedError(error).localizedDescription;
    } catch (const std::exception& error) {
        denied = isPermissionError(error);
        why = bridgedError(error).localizedDescription;
    } catch (...) { }
    states.setAccessDenied(denied);
    // The window that shows the archive says why it lists nothing; a refused read already shows as
    // such.
    if (!denied && !why.isEmpty()) {
        states.errorText = why;
        states.setShowError(true);
    }
    emit loadFinished();
}

void FolderListing::deferredArchiveLoadingCheck()
{
    if (!m_states) {
        setLoading(false);
        return;
    }
    if (!m_isLoading)
        return;
    m_archiveEntryList->filtered.clear();
    m_archiveEntryList->announceChange();
    m_states->setItemCount(-1);
}

// --- reactions ------------------------------------------------------------------------------------

void FolderListing::connectArchiveReactions()
{
    connect(
        m_folderMonitor, &FolderMonitor2::archiveDidChangeChanged, this, &FolderListing::onArchiveDidChange);
    if (!m_states)
        return;
    connect(m_states, &States::archiveSelectionChanged, this, &FolderListing::onArchiveSelectionChanged);
}

void FolderListing::onArchiveDidChange()
{
    // On the next turn, so that a burst of notices is listed once.
    QPointer<FolderListing> self(this);
    DispatchQueue::main().async([self] {
        if (!self || !self->m_states)
            return;
        const DirItemPtr dir = self->m_states->currDir();
        // The monitor may still watch an archive the window has just left.
        if (dir && dir->isArchive)
            self->updateArchiveFiles(dir, [self] {
                if (self)
                    self->redraw();
            });
    });
}

void FolderListing::onRetryArchiveBrowse()
{
    // The password sheet asks for the retry before it takes itself down, and a listing does not start
    // while the sheet is up: the retry waits for the next turn.
    QPointer<FolderListing> self(this);
    DispatchQueue::main().async([self] {
        if (!self || !self->m_states)
            return;
        if (const DirItemPtr dir = self->m_states->currDir(); dir && dir->isArchive)
            self->updateArchiveFiles(dir);
    });
}

void FolderListing::onArchiveNameEncodingChanged()
{
    const DirItemPtr dir = m_states ? m_states->currDir() : nullptr;
    if (!dir || !dir->isArchive)
        return;
    QPointer<FolderListing> self(this);
    updateArchiveFiles(dir, [self] {
        if (self)
            self->redraw();
    });
}

void FolderListing::onArchiveSelectionChanged()
{
    if (!m_states || !m_states->applied.isArchive)
        return;
    const QList<ArchiveItemPtr>& selection = m_states->archiveSelection();
    m_states->setSelectedSize(
        selection.isEmpty() ? sizeOfArchiveItems(m_archiveEntryList->data) : sizeOfArchiveItems(selection));
    m_states->setSelectedCount(selection.size());
}

void FolderListing::resortArchive()
{
    const FolderViewOptions& applied = m_states->applied;
    const qint64 hash = applied.sortingHash();
    EntryList& list = *m_archiveEntryList;
    if (list.sortSignature == hash)
        return;
    sortArchiveItems(list.data, applied);
    list.sortSignature = hash;
    list.filtered = applied.showHiddenFiles ? list.data : EntryList::visibleItems(list.data);
    list.announceChange();
    bumpUpdater();
}

void FolderListing::updateVisibleArchiveItems()
{
    EntryList& list = *m_archiveEntryList;
    list.filtered = m_states->applied.showHiddenFiles ? list.data : EntryList::visibleItems(list.data);
    list.announceChange();
    m_states->setItemCount(list.filtered.size());
}
