/*
 * Opens file items, first waiting for those whose contents are still pending in the cloud.
 * FileItem::open and openFileItems go straight to launch() when nothing is pending; otherwise they
 * request the downloads and start a Wait, which polls the states by timer and calls launch()
 * itself once they are ready. launch() works on the open queue and brings the outcome back to the
 * main thread. The map of waits, the replaced drive and the time limit are shared without a lock,
 * so they must stay on the main thread.
 */
#include "model/files/ItemOpening.h"

#include "model/files/FileItem.h"
#include "model/prefs/ErrorReporting.h"
#include "model/utilities/MyError.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <map>
#include <sys/stat.h>

namespace {

// An item with no state compares unequal to both values, so it counts as ready.
bool isPending(const std::optional<CloudState>& state)
{
    return state == CloudState::NotDownloaded || state == CloudState::Downloading;
}

class StandardCloudDownloads final : public CloudDownloads
{
public:
    bool isDownloaded(const QUrl&) override { return true; }
    void startDownloading(const QUrl& url) override
    {
        throw MyError(
            QCoreApplication::translate("Localizable", "There is no cloud drive to download “%1” from.")
                .arg(url.fileName()));
    }
    std::pair<std::optional<CloudState>, bool> currentState(const FileItem& item) override
    {
        return item.computeCloudState();
    }
};

// Returned by reference so that setShared() can write through it. The pointer is not owned:
// whoever sets a drive must keep it alive until it is replaced.
CloudDownloads*& sharedOverride()
{
    static CloudDownloads* downloads = nullptr;
    return downloads;
}

// Read when a Wait is constructed, so a changed limit leaves the running waits with their old
// deadline.
std::chrono::milliseconds& waitLimit()
{
    // Long enough for a large file on a slow line; a download that never starts ends here.
    static std::chrono::milliseconds limit = std::chrono::minutes(5);
    return limit;
}

// Launching reads desktop entries and starts a process: off the main thread, in request order.
DispatchQueue& openQueue()
{
    static DispatchQueue queue(QStringLiteral("com.quenlith.arvenzo-pro.open"));
    return queue;
}

// A refusal is logged and goes no further. The caller still starts its wait, which opens the items
// if their state settles and otherwise runs into the time limit.
void requestDownload(const QUrl& url)
{
    try {
        CloudDownloads::shared().startDownloading(url);
    } catch (const std::exception& error) {
        writeDiagnostic(QStringLiteral("FileItem.open: ") + bridgedError(error).localizedDescription);
    }
}

void refreshCloudState(FileItem& item)
{
    const auto [state, actualized] = CloudDownloads::shared().currentState(item);
    item.cloudState = state;
    item.cloudStateActualized = actualized;
}

// Opens on the open queue and hands the outcome back to the main thread: to the completion, or, when
// there is none, a failure to the error reporting.
// A link whose target is gone opens nothing: it says so, rather than that no application takes it.
void refuseBrokenLinks(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QByteArray path = encodedFileName(localFilePath(url));
        struct stat info
        {
        };
        // lstat looks at the link itself and stat follows it. A link is refused just when its
        // target gives ENOENT; one that fails with EACCES, say, goes on to the launch. The order
        // matters, as errno must come from the failed stat.
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode)
            || ::stat(path.constData(), &info) == 0 || errno != ENOENT)
            continue;
        const QString target = QFile::symLinkTarget(localFilePath(url));
        // The first broken link throws, so nothing in the request is opened, not even the URLs
        // before it.
        throw MyError(QCoreApplication::translate(
            "Localizable", "“%1” can’t be opened because the item it links to, “%2”, is missing.")
                          .arg(url.adjusted(QUrl::StripTrailingSlash).fileName(), target));
    }
}

void launch(const QList<QUrl>& urls, const std::optional<QUrl>& application, OpenCompletion completion)
{
    openQueue().async([urls, application, completion = std::move(completion)] {
        std::optional<Workspace::LaunchedApplication> launched;
        std::exception_ptr error;
        try {
            refuseBrokenLinks(urls);
            // Without an application just the first URL is opened; the callers that name none pass
            // a single one.
            launched
                = application ? Workspace::openURLs(urls, *application) : Workspace::openURL(urls.value(0));
        } catch (...) {
            // Kept as an exception_ptr because the error has to cross from the open queue to the
            // main thread.
            error = std::current_exception();
        }
        DispatchQueue::main().async([launched, error, completion] {
            if (completion) {
                completion(launched, error);
            } else if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    writeDiagnostic(QStringLiteral("FileItem.open: ") + bridgedError(e).localizedDescription);
                }
                showError(error);
            }
        });
    });
}

std::exception_ptr downloadDidNotFinish(const QList<QUrl>& urls)
{
    return std::make_exception_ptr(MyError(QCoreApplication::translate(
        "Localizable", "“%1” could not be opened because its download did not finish.")
                                               .arg(urls.value(0).fileName())));
}

// One request waiting for downloads. Lives on the main thread; its timer reads the states again.
class Wait : public QObject
{
public:
    Wait(QString key, QList<QUrl> urls, std::optional<QUrl> application, OpenCompletion completion)
        : m_key(std::move(key))
        , m_urls(std::move(urls))
        , m_application(std::move(application))
        , m_completion(std::move(completion))
        , m_deadline(waitLimit())
    {
        m_timer.setInterval(ItemOpening::pollInterval);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    }

    // FileItem::open: the item is held weakly, so a released record ends the wait.
    std::weak_ptr<FileItem> single;
    // openFileItems: the items are kept until they open.
    QList<FileItemPtr> items;

    const QString& key() const { return m_key; }
    void start() { m_timer.start(); }
    // Ends the wait without opening anything.
    void stop()
    {
        // Leaves the map of waits alone, so callers can use it while walking the map; they replace
        // or remove the entry themselves.
        m_timer.stop();
        deleteLater();
    }

private:
    void check();
    void finish();

    QString m_key;
    QList<QUrl> m_urls;
    std::optional<QUrl> m_application;
    OpenCompletion m_completion;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
};

// The running waits by request; the objects belong to the application object.
std::map<QString, QPointer<Wait>>& waits()
{
    // A QPointer turns null when its wait is destroyed, for example together with the application
    // object, so each use tests it first.
    static std::map<QString, QPointer<Wait>> running;
    return running;
}

void startWait(Wait* wait)
{
    wait->setParent(QCoreApplication::instance());
    // A repeated request replaces the earlier wait, so each item is waited for, and opened, once.
    QPointer<Wait>& slot = waits()[wait->key()];
    // The replaced wait ends silently: its completion is not called.
    if (slot)
        slot->stop();
    slot = wait;
    wait->start();
}

// One poll. With several items it returns at the first that is still pending: if A is ready and B
// and C are not, B is read again and C has to wait its turn. Items already found ready are skipped
// on later polls.
void Wait::check()
{
    if (!items.isEmpty()) {
        for (const FileItemPtr& item : std::as_const(items)) {
            if (!isPending(item->cloudState))
                continue;
            refreshCloudState(*item);
            if (isPending(item->cloudState)) {
                // Tested after the fresh reading, so an item that became ready just before the
                // limit does not fail.
                if (m_deadline.hasExpired()) {
                    const std::exception_ptr error = downloadDidNotFinish({item->url});
                    // The wait is ended before the outcome is reported, so a completion that
                    // repeats the request finds the slot free. The copy keeps the completion
                    // independent of this object.
                    const OpenCompletion completion = m_completion;
                    finish();
                    if (completion)
                        completion(std::nullopt, error);
                    else
                        showError(error);
                }
                return;
            }
        }
        // launch() takes copies of the URLs, application and completion, so the wait can end while
        // the opening is still queued.
        launch(m_urls, m_application, m_completion);
        finish();
        return;
    }

    // The lock keeps the item alive for the rest of this poll.
    const FileItemPtr item = single.lock();
    if (!item) {
        finish();
        return;
    }
    refreshCloudState(*item);
    if (!isPending(item->cloudState)) {
        launch(m_urls, std::nullopt, {});
        finish();
    } else if (m_deadline.hasExpired()) {
        showError(downloadDidNotFinish(m_urls));
        finish();
    }
}

void Wait::finish()
{
    const auto found = waits().find(m_key);
    // The slot may already hold a newer wait with the same key, which must stay registered.
    if (found != waits().end() && found->second == this)
        waits().erase(found);
    // Deleted from the event loop: this runs inside the object's own timer slot.
    stop();
}

} // namespace

CloudDownloads& CloudDownloads::shared()
{
    static StandardCloudDownloads standard;
    CloudDownloads* override = sharedOverride();
    return override ? *override : standard;
}

void CloudDownloads::setShared(CloudDownloads* downloads)
{
    sharedOverride() = downloads;
}

void FileItem::open()
{
    if (!isAwaitingDownload()) {
        launch({url}, std::nullopt, {});
        return;
    }
    requestDownload(url);
    auto* wait = new Wait(QStringLiteral("open ") + id(), QList<QUrl> {url}, std::nullopt, OpenCompletion {});
    // Needs an item owned by a shared_ptr; otherwise the weak pointer is empty and the first poll
    // ends the wait without opening.
    wait->single = weak_from_this();
    startWait(wait);
}

void openFileItems(const QList<FileItemPtr>& items, const QUrl& applicationURL, OpenCompletion completion)
{
    bool requested = false;
    QList<QUrl> urls;
    urls.reserve(items.size());
    // The key joins the application and the item ids in the given order, so the same items in
    // another order are a separate request. The "with " prefix keeps it apart from the "open "
    // keys of FileItem::open.
    QString key = QStringLiteral("with ") + applicationURL.toString(QUrl::FullyEncoded);
    for (const FileItemPtr& item : items) {
        refreshCloudState(*item);
        if (isPending(item->cloudState)) {
            requestDownload(item->url);
            requested = true;
        }
        urls.append(item->url);
        key += u' ' + item->id();
    }
    // One pending item among three holds back all three, since they open in one request.
    if (!requested) {
        launch(urls, applicationURL, std::move(completion));
        return;
    }
    auto* wait = new Wait(key, urls, applicationURL, std::move(completion));
    wait->items = items;
    startWait(wait);
}

namespace ItemOpening {

std::chrono::milliseconds downloadWaitLimit()
{
    return waitLimit();
}

void setDownloadWaitLimit(std::chrono::milliseconds limit)
{
    waitLimit() = limit;
}

int runningWaits()
{
    int count = 0;
    // An entry whose wait was destroyed can remain in the map; it is not counted.
    for (const auto& [key, wait] : waits())
        count += wait ? 1 : 0;
    return count;
}

void cancelAllWaits()
{
    for (const auto& [key, wait] : waits()) {
        if (wait)
            wait->stop();
    }
    // Cleared after the loop, since erasing entries inside it would invalidate the iteration. No
    // completion is called for the ended waits.
    waits().clear();
}

} // namespace ItemOpening
