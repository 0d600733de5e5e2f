#include "model/dirs/MonitorPathIndex.h"

#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/MonitorServices.h"

MonitorPathIndex& MonitorPathIndex::shared()
{
    static MonitorPathIndex index;
    return index;
}

void MonitorPathIndex::rebuild()
{
    ++m_generation;
    // Computed outside the lock; the lock only swaps the sets in.
    QSet<QString> folders, exact;
    const auto& services = MonitorServices::shared();
    for (const MonitorRegistration& entry : monitorRegistry()) {
        const QString path = normalisedPath(entry.url);
        folders.insert(path);
        exact.insert(path);
        if (services.namesArchive(entry.url))
            exact.insert(parentOfNormalisedPath(path));
    }
    {
        std::lock_guard lock(m_lock);
        exact.unite(m_dirs);
        m_folders = std::move(folders);
        m_exact = std::move(exact);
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
            m_exact.insert(path);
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
    return m_exact.contains(key) || m_folders.contains(parent);
}

MonitorPathIndex::Sets MonitorPathIndex::snapshot() const
{
    std::lock_guard lock(m_lock);
    return Sets {m_exact, m_folders, m_dirs};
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
    if (m_changeHandler)
        m_changeHandler();
}
