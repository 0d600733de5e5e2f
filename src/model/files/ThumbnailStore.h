#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <mutex>

// The thumbnail cache's claims: how many item lists hold each thumbnail name, so that a thumbnail on
// screen is never deleted. A name without a claim has no entry. Any thread.
class ThumbnailStore
{
public:
    static ThumbnailStore& shared();

    // One more claim of a name.
    void retainName(const QString& name);
    // Releases one claim of each name.
    void updateReferences(const QSet<QString>& names);
    qint64 referenceCount(const QString& name) const;

private:
    mutable std::mutex m_lock;
    QHash<QString, qint64> m_references;
};
