/*
 * Keeps counted path sets that decide which file events matter to a shown folder or sidebar node.
 * The main thread feeds them from the monitor registry and the drawn tree, while `accepts` and
 * `snapshot` may read them from other threads, so the sets are touched only under `m_lock`. Paths
 * are worked out before the lock is taken, and the change handler runs after it is released. The
 * generation number follows registrations alone: tree folders and `clear` leave it as it is.
 */
#include "model/dirs/MonitorPathIndex.h"

#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/MonitorServices.h"

MonitorPathIndex& MonitorPathIndex::shared()
{
    static MonitorPathIndex index;
    return index;
}

// If /a/b.zip counts as an archive, `folder` is /a/b.zip and `archiveParent` is /a. An event for
// /a itself then matters, but a sibling such as /a/c.txt is not let in by this, since /a goes into
// `m_exact` and not into `m_folders`.
MonitorPathIndex::RegistrationPaths MonitorPathIndex::pathsOf(const QUrl& url)
{
    RegistrationPaths paths {normalisedPath(url), std::nullopt};
    if (MonitorServices::shared().namesArchive(url))
        paths.archiveParent = parentOfNormalisedPath(paths.folder);
    return paths;
}

void MonitorPathIndex::rebuild()
{
    ++m_generation;
    // Computed outside the lock; the lock only swaps the counts in.
    QHash<QString, int> folders, exact;
    for (const MonitorRegistration& entry : monitorRegistry()) {
        const RegistrationPaths paths = pathsOf(entry.url);
        ++folders[paths.folder];
        ++exact[paths.folder];
        if (paths.archiveParent)
            ++exact[*paths.archiveParent];
    }
    {
        std::lock_guard lock(m_lock);
        m_folders = std::move(folders);
        m_exact = std::move(exact);
    }
    changed();
}

void MonitorPathIndex::addRegistration(const QUrl& url)
{
    ++m_generation;
    const RegistrationPaths paths = pathsOf(url);
    {
        std::lock_guard lock(m_lock);
        ++m_folders[paths.folder];
        ++m_exact[paths.folder];
        if (paths.archiveParent)
            ++m_exact[*paths.archiveParent];
    }
    changed();
}

void MonitorPathIndex::removeRegistration(const QUrl& url)
{
    ++m_generation;
    const RegistrationPaths paths = pathsOf(url);
    // A path stays until its last registration goes: a count of 2 drops to 1 and is kept, 1 drops
    // to 0 and is erased. A path that is absent is ignored.
    const auto drop = [](QHash<QString, int>& counts, const QString& path) {
        const auto found = counts.find(path);
        if (found != counts.end() && --found.value() <= 0)
            counts.erase(found);
    };
    {
        std::lock_guard lock(m_lock);
        drop(m_folders, paths.folder);
        drop(m_exact, paths.folder);
        if (paths.archiveParent)
            drop(m_exact, *paths.archiveParent);
    }
    changed();
}

void MonitorPathIndex::addTreeDir(const QUrl& url)
{
    const QString path = normalisedPath(url);
    bool added = false;
    {
        std::lock_guard lock(m_lock);
        if (!m_dirs.contains(path)) {
            m_dirs.insert(path);
            added = true;
        }
    }
    if (added)
        changed();
}

bool MonitorPathIndex::accepts(const QString& key) const
{
    const QString parent = parentOfNormalisedPath(key);
    std::lock_guard lock(m_lock);
    return m_exact.contains(key) || m_dirs.contains(key) || m_folders.contains(parent);
}

MonitorPathIndex::Sets MonitorPathIndex::snapshot() const
{
    // Shared copies under the lock; the sets are made outside it.
    QHash<QString, int> exact, folders;
    Sets sets;
    {
        std::lock_guard lock(m_lock);
        exact = m_exact;
        folders = m_folders;
        sets.dirs = m_dirs;
    }
    // Tree folders are merged in here, so `exact` alone covers the first two look-ups of
    // `accepts`.
    sets.exact = sets.dirs;
    for (auto it = exact.cbegin(); it != exact.cend(); ++it)
        sets.exact.insert(it.key());
    sets.folders.reserve(folders.size());
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        sets.folders.insert(it.key());
    return sets;
}

void MonitorPathIndex::clear()
{
    {
        std::lock_guard lock(m_lock);
        m_exact.clear();
        m_folders.clear();
        m_dirs.clear();
    }
    changed();
}

void MonitorPathIndex::changed()
{
    // Called with `m_lock` released: the mutex is not recursive, and a handler that calls
    // `snapshot` would otherwise lock it twice.
    if (m_changeHandler)
        m_changeHandler();
}
