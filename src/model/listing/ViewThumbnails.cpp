/*
 * Loads thumbnails away from the interface thread and reports on the main queue. `load` makes one
 * request per item, and a worker tries the stored picture first. Failing that, `generate` waits
 * for a permit, asks on the main queue whether the item is still shown, then does the work on a
 * global queue, repeating it if told to. Each path after the wait has to signal the semaphore
 * once, or its permit is lost.
 */
#include "model/listing/ViewThumbnails.h"

#include "model/utilities/AsyncSemaphore.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"

#include <mutex>

namespace ViewThumbnails {

namespace {

// However long the time-limit ladder grows, an item is tried this often at most.
constexpr int maxAttempts = 3;

// Holds the item weakly, so a waiting request does not keep it alive. The semaphore is a plain
// pointer and has to outlive the request.
struct Request
{
    std::weak_ptr<FileItem> item;
    int slot = 64;
    bool folderThumbnails = true;
    QPointer<QObject> owner;
    std::function<bool(const FileItem&)> stillShown;
    std::function<void(const FileItemPtr&)> arrived;
    AsyncSemaphore* semaphore = nullptr;
};

// The owner is checked in the same main queue block that makes the call, as it may go while the
// block waits.
void deliver(const std::shared_ptr<Request>& request, const FileItemPtr& item)
{
    DispatchQueue::main().async([request, item] {
        if (request->owner && request->arrived)
            request->arrived(item);
    });
}

void generate(const std::shared_ptr<Request>& request, int attempt)
{
    // A waiting request holds no thread; the newest is served first.
    request->semaphore->wait(0, DispatchQueue::global(), [request, attempt] {
        // Whether the item is still shown is asked on the interface thread; one that left costs no
        // generation and gives its claim back.
        DispatchQueue::main().async([request, attempt] {
            // From here the item is held strongly, through generation and delivery.
            const FileItemPtr item = request->item.lock();
            if (!item || !request->owner || !request->stillShown(*item)) {
                request->semaphore->signal();
                if (item) {
                    const std::lock_guard guard(thumbnailClaimLock());
                    item->thumbnailsClaimed.remove(request->slot);
                }
                return;
            }
            DispatchQueue::global().async([request, item, attempt] {
                const bool retry
                    = item->loadThumbnail(request->slot, true, request->folderThumbnails, true, attempt);
                // The permit goes back before a retry, which waits for a new one and asks again
                // whether the item is shown. Attempts run 0, 1, 2; after the last the item is
                // delivered even if a retry was wanted, so `arrived` does not promise a picture.
                request->semaphore->signal();
                if (retry && attempt + 1 < maxAttempts)
                    generate(request, attempt + 1);
                else
                    deliver(request, item);
            });
        });
    });
}

} // namespace

bool isLargeForThumbnail(const FileItem& item)
{
    if (item.isDirectory)
        return false;
    const qint64 size = item.fileSize();
    // The volume is asked about only between the two limits: a file of 30,000,000 is large just on
    // a named volume, one of 80,000,000 anywhere.
    return size > 75'497'472 || (size > 20'971'520 && isOnNamedVolume(item.path()));
}

AsyncSemaphore& semaphoreFor(const FileItem& item)
{
    return isLargeForThumbnail(item) ? fileViewSerialSemaphore() : fileViewWorkSemaphore();
}

void load(const QList<FileItemPtr>& items, int slot, bool folderThumbnails, QPointer<QObject> owner,
    std::function<bool(const FileItem&)> stillShown, std::function<void(const FileItemPtr&)> arrived)
{
    if (items.isEmpty())
        return;
    QList<std::shared_ptr<Request>> requests;
    requests.reserve(items.size());
    // Each item is read here to choose its semaphore, so none may be null.
    for (const FileItemPtr& item : items)
        requests.append(std::make_shared<Request>(
            Request {item, slot, folderThumbnails, owner, stillShown, arrived, &semaphoreFor(*item)}));
    DispatchQueue::global().async([requests] {
        for (const std::shared_ptr<Request>& request : requests) {
            const FileItemPtr item = request->item.lock();
            if (!item)
                continue;
            // A stored picture is used before any permit is taken.
            if (item->loadCachedThumbnail(request->slot, request->folderThumbnails))
                deliver(request, item);
            else
                generate(request, 0);
        }
    });
}

} // namespace ViewThumbnails
