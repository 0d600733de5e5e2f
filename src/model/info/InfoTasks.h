#pragma once

#include "model/files/TaskHandle.h"
#include "platform/DispatchQueue.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// The background work of one section of the info panel, keyed by what the section shows: each start
// cancels the run before it, and only the latest run's result reaches the section, on the main
// thread, while the section (`context`) exists. Work runs on the shared pool; it may look at its
// handle to stop early. Main thread.
class KeyedTask
{
public:
    KeyedTask() = default;
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;
    ~KeyedTask() { cancel(); }

    template <typename Result>
    void start(
        QObject* context, std::function<Result(const TaskHandle&)> work, std::function<void(Result)> done)
    {
        cancel();
        const TaskHandle handle;
        m_handle = handle;
        const quint64 generation = ++*m_generation;
        std::shared_ptr<quint64> current = m_generation;
        QPointer<QObject> alive(context);
        DispatchQueue::global().async([work = std::move(work), done = std::move(done), handle, generation,
                                          current, alive]() mutable {
            auto result = std::make_shared<Result>(work(handle));
            DispatchQueue::main().async([done = std::move(done), result, handle, generation, current, alive] {
                // A later start, a cancel or the section's end drops what came too late.
                if (!alive || handle.isCancelled() || *current != generation)
                    return;
                done(std::move(*result));
            });
        });
    }

    // Stops the running work: its result is dropped.
    void cancel()
    {
        m_handle.cancel();
        ++*m_generation;
    }
    quint64 generation() const { return *m_generation; }

private:
    TaskHandle m_handle;
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
};

// One section of the metadata view as rows: labels in order of first appearance, a label seen again
// with another value gets that value on a new line (equal values once).
QMap<QString, QString> makeSectionDictionary(const QList<std::pair<QString, QString>>& pairs);
