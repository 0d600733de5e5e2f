// The file area's listing of a folder on a connected iOS device.
#include "model/listing/FolderListing.h"

#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/WindowFolders.h"
#include "model/files/DeviceFolderRead.h"
#include "model/files/FileList.h"
#include "model/files/SelectionCarryOver.h"
#include "model/files/SortOrder.h"
#include "model/prefs/States.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"

#include <QTimer>

namespace {

// Device listings wait on a phone over USB or the network: threads of their own, apart from the
// local folder reads, so a slow device never holds up a local folder. Kept for the life of the
// process.
DispatchQueue& deviceListingQueue()
{
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo.idevice-listing"), DispatchQueue::Kind::Concurrent, 2);
    return *queue;
}

} // namespace

// What one device listing carries from its start to its end.
struct FolderListing::DeviceLoadContext
{
    DirItemPtr dir;
    QString udid;
    QString path;
    TaskHandle task;
    quint64 serial = 0;
    bool clearList = false;
    QList<FileItemPtr> previousSelection;
    std::function<void()> completion;
    std::weak_ptr<FileList> parent;
    FileItemSettings settings;
    // Filled by the run.
    DeviceFolderRead result;
};

bool FolderListing::startIDeviceListing(
    const DirItemPtr& dir, bool clearList, std::function<void()> completion)
{
    const std::optional<QString> udid = udidOfDevicePrefix(dir->prefix);
    if (!udid)
        return false;
    auto context = std::make_shared<DeviceLoadContext>();
    context->dir = dir;
    context->udid = *udid;
    context->path = devicePathOf(dir->destinationUrl);
    context->clearList = clearList;
    context->previousSelection = m_states->selection();
    context->completion = std::move(completion);
    context->parent = m_fileList;
    context->settings = FileItemSettings::current();

    setLoading(true);
    m_enumerationTask = context->task;
    context->serial = ++m_loadSerial;
    QTimer::singleShot(loadingDelay, this,
        [this, clearList, serial = context->serial] { deferredLoadingCheck(serial, clearList); });

    QPointer<FolderListing> self(this);
    deviceListingQueue().async([self, context] { updateIDeviceFiles(self, context); });
    return true;
}

void FolderListing::updateIDeviceFiles(
    QPointer<FolderListing> listing, const std::shared_ptr<DeviceLoadContext>& context)
{
    // The device table is read on the manager's own queue.
    const std::shared_ptr<ConnectedIDevice> device = IDeviceManager::shared().device(context->udid);
    if (!device || !device->afc) {
        DispatchQueue::main().async([listing, context] {
            if (listing)
                listing->clearFileListAfterFailure(context, true);
        });
        return;
    }
    context->result = readDeviceFolder(
        *device->afc, context->udid, context->path, context->parent, context->settings, context->task);
    if (context->result.cancelled || context->task.isCancelled())
        return;
    if (context->result.error) {
        try {
            std::rethrow_exception(context->result.error);
        } catch (const std::exception& error) {
            writeDiagnostic(QStringLiteral("updateIDeviceFiles: ") + QString::fromUtf8(error.what()));
        }
        DispatchQueue::main().async([listing, context] {
            if (listing)
                listing->clearFileListAfterFailure(context, false);
        });
        return;
    }
    DispatchQueue::main().async([listing, context] {
        if (listing && listing->endsCurrentLoad(context->serial, context->task, context->dir))
            listing->applyIDeviceListing(context);
    });
}

void FolderListing::applyIDeviceListing(const std::shared_ptr<DeviceLoadContext>& context)
{
    States& states = *m_states;
    if (states.isSearching())
        return;
    const FolderViewOptions options = states.viewOptions(folderFactsOf(*context->dir));
    m_fileList->setThumbnailOwner(context->dir->destinationUrl.toString(QUrl::FullyEncoded));
    QList<FileItemPtr> items = std::move(context->result.items);
    sortFileItems(items, sortFor(options));
    m_fileList->data = items;
    m_fileList->sortSignature = sortSignatureFor(options);
    m_git->forgetGitState();
    if (context->clearList)
        m_fileList->resetFiltered({});
    m_fileList->updateFiltered(options.showHiddenFiles);
    m_lastApplied = options;
    states.applied = options;
    states.sendChange();
    states.setItemCount(m_fileList->count());
    states.setAccessDenied(false);

    // Device folders are not seen by the file-system event stream: the monitor is told of changes
    // the application itself makes there.
    m_folderMonitor->takeEntryChanges();
    m_heldChanges = {};
    m_folderMonitor->unregister(false);
    m_folderMonitor->url = context->dir->destinationUrl;
    m_folderMonitor->registerMonitor(&states);
    setListedLocation(context->dir);

    const QList<FileItemPtr> selection = m_fileList->count() == 0
        ? QList<FileItemPtr>()
        : carryOverSelection(context->previousSelection, m_fileList->filtered());
    states.setArchiveSelection({});
    states.setSelection(selection);
    states.setSelectedSize(sizeOfFiles(selection.isEmpty() ? m_fileList->data : selection));
    states.setSelectedCount(selection.size());
    if (context->completion)
        context->completion();
    emit loadFinished();
}

void FolderListing::clearFileListAfterFailure(
    const std::shared_ptr<DeviceLoadContext>& context, bool notConnected)
{
    // A failure of a run that a newer load replaced must not empty that load's list.
    if (!endsCurrentLoad(context->serial, context->task, context->dir))
        return;
    States& states = *m_states;
    emptyListAfterFailure(*context->dir, notConnected);
    states.setItemCount(0);
    states.setAccessDenied(false);
    if (notConnected) {
        states.setSelection({});
        states.setSelectedSize(0);
        states.setSelectedCount(0);
    }
    if (context->completion)
        context->completion();
    emit loadFinished();
}
