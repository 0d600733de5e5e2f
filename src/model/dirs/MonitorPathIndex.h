#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>

// Plain path sets that let the event stream's queue drop events nobody cares about: one lock, string
// look-ups only. Written on the main thread; `accepts` and `snapshot` may be called from any thread.
class MonitorPathIndex
{
public:
    static MonitorPathIndex& shared();

    // Recomputes `folders` and `exact` from the monitor registry. Main thread.
    void rebuild();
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

    mutable std::mutex m_lock;
    QSet<QString> m_exact;
    QSet<QString> m_folders;
    QSet<QString> m_dirs;
    std::function<void()> m_changeHandler;
    quint64 m_generation = 0;
};
