#pragma once

#include "model/utilities/AsyncSemaphore.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class KeyValueCache;

// Objects that exist once per process and are reached from everywhere. Each accessor creates its
// object on first use (thread-safe) and the object lives until the process ends.

// Calculated folder sizes: integers under "<path> <application version>" (nothing after the space
// for anything but an application), and 1 under that key plus ".appr" for an approximation. Any thread.
KeyValueCache& directorySizeCache();

// Whether the interface runs right to left; fixed on first use, which must come after the
// application object exists. Any thread.
bool rightToLeftLayout();

// Open progress panels; the quit question asks first when it is 1 or more. Main thread only.
int& openProgressPanelCount();

// Modal alerts running now. Every modal alert run adds 1 before and removes 1 after; the count never
// goes below 0. Any thread.
void incrementModalAlertDepth();
void decrementModalAlertDepth();
int modalAlertDepth();

// The menus being tracked now, for the hang filter. Any thread.
class MenuTrackingSet
{
public:
    void insert(const void* menu);
    void remove(const void* menu);
    bool isEmpty() const;
    bool contains(const void* menu) const;

private:
    mutable std::mutex m_lock;
    QSet<const void*> m_menus;
};
MenuTrackingSet& menuTrackingSet();

// The main screen's backing scale for thumbnails, 2.0 until the application shell sets it. Any thread.
class ThumbnailBackingScale
{
public:
    double value() const;
    void setValue(double scale);

private:
    mutable std::mutex m_lock;
    double m_value = 2.0;
};
ThumbnailBackingScale& thumbnailBackingScale();

// The last interface-state tags handed to the crash reporter. Main thread only.
QMap<QString, QString>& lastCrashReportUIContext();

// Items marked by the last Cut in a file view. Main thread only.
QList<QUrl>& cutItems();
// Items a Cut moved to the Trash to wait for the paste, as (URL before the cut, URL in the Trash)
// pairs; the Trash URLs are what the clipboard holds. Main thread only.
QList<QPair<QUrl, QUrl>>& cutToTrashItems();

// Files the application made itself as temporary copies; operations refuse to rename or remove them
// and the application deletes them when it quits. Any thread.
class TemporaryItemURLs
{
public:
    void append(const QUrl& url);
    bool contains(const QUrl& url) const;
    // Leaves the list: the file is no longer the application's own (an undo copy put back in place).
    void remove(const QUrl& url);
    QList<QUrl> items() const;
    void clear();

private:
    mutable std::mutex m_lock;
    QList<QUrl> m_items;
};
TemporaryItemURLs& temporaryItemURLs();

// The application's working folders, set at launch by the application shell. Any thread.
class WorkingFolders
{
public:
    std::optional<QUrl> privateTrashFolderURL() const; // "Trash"
    std::optional<QUrl> appWorkFolderURL() const; // "Arvenzo"
    std::optional<QUrl> favoritesFolderURL() const; // "Favorites"
    // A folder that could not be made or is not the application's own is none.
    void set(const std::optional<QUrl>& privateTrash, const std::optional<QUrl>& appWork,
        const std::optional<QUrl>& favorites);
    void setPrivateTrashFolderURL(const std::optional<QUrl>& url);
    void setFavoritesFolderURL(const std::optional<QUrl>& url);

private:
    mutable std::mutex m_lock;
    std::optional<QUrl> m_privateTrash;
    std::optional<QUrl> m_appWork;
    std::optional<QUrl> m_favorites;
};
WorkingFolders& workingFolders();

// Semaphores that bound background work.
std::unique_ptr<AsyncSemaphore> makeAsyncSemaphore(int permits, bool lifo);
// Populating sidebar folder nodes: 4 permits, first in, first out.
AsyncSemaphore& sidebarPopulateSemaphore();
// Background per-item work of the file views: 6 permits, last in, first out.
AsyncSemaphore& fileViewWorkSemaphore();
// The same views' work that must run one at a time: 1 permit, last in, first out.
AsyncSemaphore& fileViewSerialSemaphore();
