#include "model/files/ThumbnailStore.h"

ThumbnailStore& ThumbnailStore::shared()
{
    static ThumbnailStore store;
    return store;
}

void ThumbnailStore::retainName(const QString& name)
{
    const std::lock_guard guard(m_lock);
    ++m_references[name];
}

void ThumbnailStore::updateReferences(const QSet<QString>& names)
{
    const std::lock_guard guard(m_lock);
    for (const QString& name : names) {
        const auto found = m_references.find(name);
        if (found == m_references.end())
            continue;
        if (--found.value() <= 0)
            m_references.erase(found);
    }
}

qint64 ThumbnailStore::referenceCount(const QString& name) const
{
    const std::lock_guard guard(m_lock);
    return m_references.value(name, 0);
}
