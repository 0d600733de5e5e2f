#include "platform/DispatchQueue.h"
#include "platform/Diagnostics.h"
#include "platform/InterfaceTurns.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

void reportEscapedException(const QString& label, const char* what)
{
    writeDiagnostic(QStringLiteral("DispatchQueue.async: uncaught exception on \"%1\": %2")
                        .arg(label, QString::fromUtf8(what)));
}

void runReporting(const QString& label, const DispatchQueue::Work& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        reportEscapedException(label, error.what());
    } catch (...) {
        reportEscapedException(label, "unknown exception");
    }
}

// Work on the interface thread, timed when long turns are being looked into.
void runOnInterface(const DispatchQueue::Work& work)
{
    if (!timesInterfaceWork()) {
        runReporting(QStringLiteral("main"), work);
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    runReporting(QStringLiteral("main"), work);
    reportInterfaceWork(
        std::chrono::nanoseconds(std::chrono::steady_clock::now() - started).count(), work.target_type());
}

// A thread with nothing to do for this long ends; the queue starts another when work comes.
constexpr auto idleLifetime = std::chrono::seconds(5);

// The queue's label as a thread name (at most 15 bytes on Linux), for top -H and gdb: the
// application's own prefix left out.
QByteArray threadNameFor(const QString& label)
{
    QString name = label;
    for (const QLatin1String prefix :
        {QLatin1String("com.quenlith.arvenzo-pro."), QLatin1String("com.quenlith.arvenzo.")})
        if (name.startsWith(prefix))
            name = name.mid(prefix.size());
    QByteArray bytes = name.toUtf8();
    if (bytes.size() > 15) {
        bytes.truncate(15);
        // Not inside a character.
        while (!bytes.isEmpty() && (uchar(bytes.back()) & 0xC0) == 0x80)
            bytes.chop(1);
        if (!bytes.isEmpty() && uchar(bytes.back()) >= 0xC0)
            bytes.chop(1);
    }
    return bytes.isEmpty() ? QByteArrayLiteral("dispatch") : bytes;
}

} // namespace

struct DispatchQueue::Impl : std::enable_shared_from_this<DispatchQueue::Impl>
{
    struct Item
    {
        Work work;
        bool barrier = false;
    };

    QString label;
    Kind kind = Kind::Serial;
    int maxThreads = 1;

    // An idle thread of the queue, waiting to be woken on a condition of its own. One shared
    // condition would make the poster wait: the C library's notify waits until the threads woken by
    // the notify before have run, which on busy processors takes milliseconds, and the interface
    // thread posts.
    struct Sleeper
    {
        std::condition_variable condition;
        bool woken = false;
    };

    std::mutex mutex;
    std::vector<Sleeper*> sleepers;
    std::condition_variable idle;
    std::deque<Item> items;
    // Threads live while there is work and a little after; `exited` tells stop() when one ends.
    int threadCount = 0;
    std::condition_variable exited;
    QByteArray threadName;
    int running = 0;
    bool barrierRunning = false;
    bool stopping = false;

    static thread_local const Impl* current;

    void enqueue(Work work, bool barrier)
    {
        {
            std::lock_guard lock(mutex);
            items.push_back(Item {std::move(work), barrier && kind == Kind::Concurrent});
            // Threads start on demand, up to the queue's width.
            const int busy = running;
            if (threadCount < maxThreads && busy + int(items.size()) > threadCount) {
                // The thread keeps the queue's state alive, so a queue destroyed by its own item stays sound.
                std::thread([self = shared_from_this()] { self->loop(); }).detach();
                ++threadCount;
            }
            wakeOne();
        }
    }

    // With the mutex held. The sleeper leaves only once it holds the mutex again, so it is notified
    // under the mutex.
    void wakeOne()
    {
        if (sleepers.empty())
            return;
        Sleeper* sleeper = sleepers.back();
        sleepers.pop_back();
        sleeper->woken = true;
        sleeper->condition.notify_one();
    }

    void wakeAll()
    {
        while (!sleepers.empty())
            wakeOne();
    }

    // False when nobody woke the thread within the idle lifetime.
    bool sleep(std::unique_lock<std::mutex>& lock)
    {
        Sleeper self;
        sleepers.push_back(&self);
        if (self.condition.wait_for(lock, idleLifetime, [&self] { return self.woken; }))
            return true;
        std::erase(sleepers, &self);
        return false;
    }

    bool canTakeFront() const
    {
        if (items.empty() || barrierRunning)
            return false;
        return !items.front().barrier || running == 0;
    }

    void loop()
    {
        current = this;
        ::pthread_setname_np(::pthread_self(), threadName.constData());
        std::unique_lock lock(mutex);
        for (;;) {
            bool woken = true;
            while (!canTakeFront() && !(stopping && items.empty()) && (woken || !items.empty()))
                woken = sleep(lock);
            if (items.empty())
                break;
            Item item = std::move(items.front());
            items.pop_front();
            ++running;
            if (item.barrier)
                barrierRunning = true;
            lock.unlock();
            runReporting(label, item.work);
            item.work = nullptr; // release captures outside the lock's next wait
            lock.lock();
            --running;
            if (item.barrier)
                barrierRunning = false;
            if (running == 0 && items.empty())
                idle.notify_all();
            // The items behind a barrier can run now; a barrier at the front waits for this thread,
            // which takes it next.
            if (item.barrier)
                wakeAll();
        }
        current = nullptr;
        --threadCount;
        exited.notify_all();
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return running == 0 && items.empty(); });
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            wakeAll();
        }
        // The queue may be destroyed by one of its own items: that thread ends once the item returns.
        std::unique_lock lock(mutex);
        const int own = current == this ? 1 : 0;
        exited.wait(lock, [this, own] { return threadCount <= own; });
    }
};

thread_local const DispatchQueue::Impl* DispatchQueue::Impl::current = nullptr;

namespace {

// One thread that hands delayed items to their queues when they come due.
class DelayedItems
{
public:
    static DelayedItems& shared()
    {
        static DelayedItems instance;
        return instance;
    }

    void schedule(std::chrono::steady_clock::time_point due, std::weak_ptr<DispatchQueue::Impl> queue,
        DispatchQueue::Work work)
    {
        {
            std::lock_guard lock(m_mutex);
            m_items.emplace(due, Entry {std::move(queue), std::move(work)});
            if (!m_thread.joinable())
                m_thread = std::thread([this] { loop(); });
        }
        m_wake.notify_all();
    }

    ~DelayedItems()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    struct Entry
    {
        std::weak_ptr<DispatchQueue::Impl> queue;
        DispatchQueue::Work work;
    };

    void loop()
    {
        ::pthread_setname_np(::pthread_self(), "dispatch-timer");
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (m_items.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto due = m_items.begin()->first;
            if (std::chrono::steady_clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            Entry entry = std::move(m_items.begin()->second);
            m_items.erase(m_items.begin());
            lock.unlock();
            if (auto queue = entry.queue.lock())
                queue->enqueue(std::move(entry.work), false);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, Entry> m_items;
    std::thread m_thread;
    bool m_stopping = false;
};

// Background work that finishes while the process ends has nobody left to tell.
void dropAfterApplicationEnded()
{
    static std::once_flag said;
    std::call_once(said, [] {
        writeDiagnostic(
            QStringLiteral("DispatchQueue.main: work posted after the application ended is dropped"));
    });
}

bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

DispatchQueue::DispatchQueue(const QString& label, Kind kind, int threads)
    : m_impl(std::make_shared<Impl>())
{
    m_impl->label = label;
    m_impl->threadName = threadNameFor(label);
    m_impl->kind = kind;
    if (kind == Kind::Serial)
        m_impl->maxThreads = 1;
    else
        m_impl->maxThreads = threads > 0 ? threads : std::max(2, QThread::idealThreadCount());
}

DispatchQueue::DispatchQueue(MainTag)
    : m_isMain(true)
{ }

DispatchQueue::~DispatchQueue()
{
    if (m_impl)
        m_impl->stop();
}

DispatchQueue& DispatchQueue::main()
{
    static DispatchQueue queue {MainTag {}};
    return queue;
}

DispatchQueue& DispatchQueue::global()
{
    static DispatchQueue queue {QStringLiteral("com.quenlith.arvenzo-pro.global"), Kind::Concurrent};
    return queue;
}

QString DispatchQueue::label() const
{
    return m_isMain ? QStringLiteral("main") : m_impl->label;
}

DispatchQueue::Kind DispatchQueue::kind() const
{
    return m_isMain ? Kind::Serial : m_impl->kind;
}

namespace {

// The main queue's work posted as an event of its own priority: high to go ahead of the rest, low
// to go behind the windows' repaint requests, which Qt posts at low priority. Of two types, so that
// the work put ahead can be run alone.
class PostedWorkEvent : public QEvent
{
public:
    PostedWorkEvent(QEvent::Type type, DispatchQueue::Work work)
        : QEvent(type)
        , m_work(std::move(work))
    { }

    static QEvent::Type firstType()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    static QEvent::Type behindPaintsType()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    const DispatchQueue::Work& work() const { return m_work; }

private:
    DispatchQueue::Work m_work;
};

class PostedWorkReceiver : public QObject
{
protected:
    bool event(QEvent* event) override
    {
        if (event->type() != PostedWorkEvent::firstType()
            && event->type() != PostedWorkEvent::behindPaintsType())
            return QObject::event(event);
        runOnInterface(static_cast<PostedWorkEvent*>(event)->work());
        return true;
    }
};

// Made on first use, on whatever thread, and handed to the application's thread.
PostedWorkReceiver* postedWorkReceiver(QCoreApplication* app)
{
    static PostedWorkReceiver* const receiver = [app] {
        auto* made = new PostedWorkReceiver;
        made->moveToThread(app->thread());
        return made;
    }();
    return receiver;
}

// Posts `work` to the main thread as an event of `type`, at `priority` among the posted events.
void postWork(QEvent::Type type, DispatchQueue::Work work, Qt::EventPriority priority)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        dropAfterApplicationEnded();
        return;
    }
    QCoreApplication::postEvent(
        postedWorkReceiver(app), new PostedWorkEvent(type, std::move(work)), priority);
}

} // namespace

void DispatchQueue::asyncFirst(Work work)
{
    Q_ASSERT(m_isMain);
    postWork(PostedWorkEvent::firstType(), std::move(work), Qt::HighEventPriority);
}

void DispatchQueue::asyncBehindPaints(Work work)
{
    Q_ASSERT(m_isMain);
    postWork(PostedWorkEvent::behindPaintsType(), std::move(work), Qt::LowEventPriority);
}

void DispatchQueue::runWaitingFirst()
{
    Q_ASSERT(m_isMain);
    if (auto* app = QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(postedWorkReceiver(app), PostedWorkEvent::firstType());
}

void DispatchQueue::async(Work work)
{
    if (m_isMain) {
        auto* app = QCoreApplication::instance();
        if (!app) {
            dropAfterApplicationEnded();
            return;
        }
        QMetaObject::invokeMethod(
            app, [work = std::move(work)] { runOnInterface(work); }, Qt::QueuedConnection);
        return;
    }
    m_impl->enqueue(std::move(work), false);
}

namespace {

void waitFor(const std::function<void(DispatchQueue::Work)>& post, const DispatchQueue::Work& work)
{
    std::promise<void> done;
    auto finished = done.get_future();
    post([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

} // namespace

void DispatchQueue::sync(const Work& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    if (m_isMain) {
        if (!QCoreApplication::instance()) {
            dropAfterApplicationEnded();
            return;
        }
        waitFor([](Work w) { DispatchQueue::main().async(std::move(w)); }, work);
        return;
    }
    waitFor([this](Work w) { m_impl->enqueue(std::move(w), false); }, work);
}

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, Work work)
{
    if (m_isMain) {
        auto start = [delay, work = std::move(work)]() mutable {
            QTimer::singleShot(
                delay, QCoreApplication::instance(), [work = std::move(work)] { runOnInterface(work); });
        };
        if (onMainThread())
            start();
        else
            async(std::move(start));
        return;
    }
    DelayedItems::shared().schedule(std::chrono::steady_clock::now() + delay, m_impl, std::move(work));
}

void DispatchQueue::barrierAsync(Work work)
{
    if (m_isMain) {
        async(std::move(work));
        return;
    }
    m_impl->enqueue(std::move(work), true);
}

void DispatchQueue::barrierSync(const Work& work)
{
    if (m_isMain || m_impl->kind == Kind::Serial) {
        sync(work);
        return;
    }
    if (isCurrent()) {
        work();
        return;
    }
    waitFor([this](Work w) { m_impl->enqueue(std::move(w), true); }, work);
}

bool DispatchQueue::isCurrent() const
{
    if (m_isMain)
        return onMainThread();
    return Impl::current == m_impl.get();
}

void DispatchQueue::waitUntilIdle()
{
    if (m_isMain) {
        if (onMainThread())
            QCoreApplication::processEvents();
        else
            sync([] {});
        return;
    }
    m_impl->waitUntilIdle();
}
