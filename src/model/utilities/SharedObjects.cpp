/*
 * Holds the process-wide objects as function-local statics, which C++ initialises once even when
 * threads race for the first call. Those shared between threads carry a mutex that their methods
 * take for each access. The plain lists, the map and the panel count are handed out by reference
 * without a lock, so they rely on callers staying on the main thread.
 */
#include "model/utilities/SharedObjects.h"

#include "platform/KeyValueCache.h"

#include <QGuiApplication>

KeyValueCache& directorySizeCache()
{
    static KeyValueCache cache(KeyValueCache::defaultDirectory());
    return cache;
}

bool rightToLeftLayout()
{
    // Read once and kept, so a later change of the application's layout direction is not seen
    // here.
    static const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    return rightToLeft;
}

int& openProgressPanelCount()
{
    static int count = 0;
    return count;
}

namespace {

// The count and its mutex sit together so that the three functions below lock the same one.
struct ModalAlertDepth
{
    std::mutex lock;
    int depth = 0;
};

ModalAlertDepth& modalAlertDepthStorage()
{
    static ModalAlertDepth storage;
    return storage;
}

} // namespace

void incrementModalAlertDepth()
{
    ModalAlertDepth& d = modalAlertDepthStorage();
    std::lock_guard guard(d.lock);
    ++d.depth;
}

void decrementModalAlertDepth()
{
    ModalAlertDepth& d = modalAlertDepthStorage();
    std::lock_guard guard(d.lock);
    // A surplus decrement at 0 is dropped, so the next increment still gives 1 rather than 0.
    if (d.depth > 0)
        --d.depth;
}

int modalAlertDepth()
{
    ModalAlertDepth& d = modalAlertDepthStorage();
    std::lock_guard guard(d.lock);
    return d.depth;
}

// The pointer serves only as a key and is never dereferenced. Inserting the same menu twice keeps
// one entry, so a single remove ends its tracking.
void MenuTrackingSet::insert(const void* menu)
{
    std::lock_guard guard(m_lock);
    m_menus.insert(menu);
}

void MenuTrackingSet::remove(const void* menu)
{
    std::lock_guard guard(m_lock);
    m_menus.remove(menu);
}

// The answer holds only for the moment of the call; another thread may change the set once the
// lock is released.
bool MenuTrackingSet::isEmpty() const
{
    std::lock_guard guard(m_lock);
    return m_menus.isEmpty();
}

bool MenuTrackingSet::contains(const void* menu) const
{
    std::lock_guard guard(m_lock);
    return m_menus.contains(menu);
}

MenuTrackingSet& menuTrackingSet()
{
    static MenuTrackingSet set;
    return set;
}

double ThumbnailBackingScale::value() const
{
    std::lock_guard guard(m_lock);
    return m_value;
}

void ThumbnailBackingScale::setValue(double scale)
{
    std::lock_guard guard(m_lock);
    m_value = scale;
}

ThumbnailBackingScale& thumbnailBackingScale()
{
    static ThumbnailBackingScale scale;
    return scale;
}

QMap<QString, QString>& lastCrashReportUIContext()
{
    static QMap<QString, QString> context;
    return context;
}

QList<QUrl>& cutItems()
{
    static QList<QUrl> items;
    return items;
}

QList<QPair<QUrl, QUrl>>& cutToTrashItems()
{
    static QList<QPair<QUrl, QUrl>> items;
    return items;
}

void TemporaryItemURLs::append(const QUrl& url)
{
    std::lock_guard guard(m_lock);
    // Duplicates are kept here; remove() drops every copy, so one call is enough to forget a URL.
    m_items.append(url);
}

bool TemporaryItemURLs::contains(const QUrl& url) const
{
    std::lock_guard guard(m_lock);
    // QUrl equality is exact: a folder URL with a trailing "/" does not match the same one without
    // it.
    return m_items.contains(url);
}

void TemporaryItemURLs::remove(const QUrl& url)
{
    std::lock_guard guard(m_lock);
    m_items.removeAll(url);
}

QList<QUrl> TemporaryItemURLs::items() const
{
    std::lock_guard guard(m_lock);
    // Returns a copy, so the caller can walk it without the lock while other threads append or
    // remove.
    return m_items;
}

void TemporaryItemURLs::clear()
{
    std::lock_guard guard(m_lock);
    m_items.clear();
}

TemporaryItemURLs& temporaryItemURLs()
{
    static TemporaryItemURLs urls;
    return urls;
}

std::optional<QUrl> WorkingFolders::privateTrashFolderURL() const
{
    std::lock_guard guard(m_lock);
    return m_privateTrash;
}

std::optional<QUrl> WorkingFolders::appWorkFolderURL() const
{
    std::lock_guard guard(m_lock);
    return m_appWork;
}

std::optional<QUrl> WorkingFolders::favoritesFolderURL() const
{
    std::lock_guard guard(m_lock);
    return m_favorites;
}

void WorkingFolders::setPrivateTrashFolderURL(const std::optional<QUrl>& url)
{
    std::lock_guard guard(m_lock);
    // Passing nullopt clears the folder, and the getter then reports none.
    m_privateTrash = url;
}

void WorkingFolders::setFavoritesFolderURL(const std::optional<QUrl>& url)
{
    std::lock_guard guard(m_lock);
    m_favorites = url;
}

void WorkingFolders::set(const std::optional<QUrl>& privateTrash, const std::optional<QUrl>& appWork,
    const std::optional<QUrl>& favorites)
{
    // One lock covers all three assignments, so two concurrent calls cannot mix their folders. A
    // reader that calls the getters one after another may still see one folder from before a set()
    // and the next from after it.
    std::lock_guard guard(m_lock);
    m_privateTrash = privateTrash;
    m_appWork = appWork;
    m_favorites = favorites;
}

WorkingFolders& workingFolders()
{
    static WorkingFolders folders;
    return folders;
}

std::unique_ptr<AsyncSemaphore> makeAsyncSemaphore(int permits, bool lifo)
{
    // The caller owns the result; the accessors below give that ownership up with release(), so no
    // destructor runs for their semaphores.
    return std::make_unique<AsyncSemaphore>(permits, lifo);
}

// The shared permits outlive static destruction: work still running on the global queue while the
// process ends gives its permit back to a live semaphore instead of a destroyed one.

AsyncSemaphore& sidebarPopulateSemaphore()
{
    static AsyncSemaphore* const semaphore = makeAsyncSemaphore(4, false).release();
    return *semaphore;
}

AsyncSemaphore& fileViewWorkSemaphore()
{
    static AsyncSemaphore* const semaphore = makeAsyncSemaphore(6, true).release();
    return *semaphore;
}

AsyncSemaphore& fileViewSerialSemaphore()
{
    static AsyncSemaphore* const semaphore = makeAsyncSemaphore(1, true).release();
    return *semaphore;
}
