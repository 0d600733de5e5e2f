#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

// Plain path sets that let the event stream's queue drop events nobody cares about: one lock, string
// look-ups only. Written on the main thread; `accepts` and `snapshot` may be called from any thread.
//
// Registrations are counted per path, so adding or removing one costs a few hash operations however
// many folders are shown; `rebuild` recomputes everything from the registry.
class MonitorPathIndex
{
public:
    static MonitorPathIndex& shared();

    // Recomputes `folders` and `exact` from the monitor registry. Main thread.
    void rebuild();
    // One registration of `url` was added to, or removed from, the registry. Main thread.
    void addRegistration(const QUrl& url);
    void removeRegistration(const QUrl& url);
    // Adds a drawn sidebar node's path. Main thread.
    void addTreeDir(const QUrl& url);

    // Any thread. Whether an event for the normalised path `key` matters: `exact` holds it, or
    // `folders` holds its parent.
    bool accepts(const QString& key) const;

    struct Sets
    {
        QSet<QString> exact;
        QSet<QString> folders;
        QSet<QString> dirs;
    };
    // Any thread.
    Sets snapshot() const;

    // Main thread: runs after each change of the sets (the event stream follows them).
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

    // Grows with every rebuild, that is with every change of the registry. Main thread.
    quint64 generation() const { return m_generation; }

    // Empties every set; for tests.
    void clear();

private:
    void changed();
    // The paths a registration of `url` puts into `folders` and `exact`.
    struct RegistrationPaths
    {
        QString folder;
        std::optional<QString> archiveParent;
    };
    static RegistrationPaths pathsOf(const QUrl& url);

    mutable std::mutex m_lock;
    // Registrations per path: what a registration adds to `folders` (its path) and to `exact` (its path,
    // and an archive's parent folder).
    QHash<QString, int> m_folders;
    QHash<QString, int> m_exact;
    QSet<QString> m_dirs;
    std::function<void()> m_changeHandler;
    quint64 m_generation = 0;
};
