/*
 * Browses for mDNS services through Avahi on a thread of its own and hands each resolved IPv4
 * address back to the ServiceBrowser's thread. The constructor starts the thread and queues
 * AvahiWorker::start on it, which makes a client and one Avahi browser per type. Each new
 * announcement then gets a resolver, whose answer becomes a found signal. Avahi asks for its
 * descriptors and timers through qtPoll, so its callbacks run in the worker thread's Qt event
 * loop. The two threads share only a ServiceBrowserLink, whose mutex lets the browser be destroyed
 * while the worker is still busy.
 */
#include "platform/ServiceBrowser.h"

#include "platform/SystemLibrary.h"

#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/watch.h>

#include <net/if.h>
#include <sys/time.h>

#include <memory>
#include <vector>

// Avahi is opened when a share is first browsed for, not at the start.
#define ARVENZO_AVAHI_FUNCTIONS(X)                                                                           \
    X(avahi_client_errno)                                                                                    \
    X(avahi_client_free)                                                                                     \
    X(avahi_client_new)                                                                                      \
    X(avahi_service_browser_free)                                                                            \
    X(avahi_service_browser_new)                                                                             \
    X(avahi_service_resolver_free)                                                                           \
    X(avahi_service_resolver_new)                                                                            \
    X(avahi_strerror)

// One pointer for each function of the list, which resolveAll expands again to fill them in. A
// function added to the list also needs a define below before it can be called by its plain name.
struct AvahiFunctions
{
    ARVENZO_AVAHI_FUNCTIONS(ARVENZO_LIBRARY_FUNCTION_POINTER)
};

static void resolveAll(SystemLibrary& library, AvahiFunctions& functions)
{
    ARVENZO_AVAHI_FUNCTIONS(ARVENZO_RESOLVE_LIBRARY_FUNCTION)
}

// The client library, whose own dependency (avahi-common) gives avahi_strerror. Never destroyed.
static const LoadedLibrary<AvahiFunctions>& avahi()
{
    static const auto* const loaded = new LoadedLibrary<AvahiFunctions>(ARVENZO_AVAHI_CLIENT_SONAME);
    return *loaded;
}

// The calls below reach the library through the table.
#define avahi_client_errno (avahi().functions.avahi_client_errno_)
#define avahi_client_free (avahi().functions.avahi_client_free_)
#define avahi_client_new (avahi().functions.avahi_client_new_)
#define avahi_service_browser_free (avahi().functions.avahi_service_browser_free_)
#define avahi_service_browser_new (avahi().functions.avahi_service_browser_new_)
#define avahi_service_resolver_free (avahi().functions.avahi_service_resolver_free_)
#define avahi_service_resolver_new (avahi().functions.avahi_service_resolver_new_)
#define avahi_strerror (avahi().functions.avahi_strerror_)

// Avahi's main-loop interface, served by the Qt event loop of the thread that calls it.
struct AvahiWatch
{
    int fd = -1;
    AvahiWatchEvent wanted = AvahiWatchEvent(0);
    // The event of the latest notifier signal, kept so that Avahi can ask for it through
    // watchEvents during the callback.
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    QSocketNotifier* reading = nullptr;
    QSocketNotifier* writing = nullptr;
};

// Avahi's headers only declare this type and AvahiWatch and leave their contents to the main loop.
// Both must stay at global scope under these names: inside the unnamed namespace they would be
// other types, and the functions below would no longer fit AvahiPoll.
struct AvahiTimeout
{
    QTimer* timer = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
};

namespace {

void updateWatch(AvahiWatch* watch, AvahiWatchEvent events)
{
    watch->wanted = events;
    // A hangup or an error makes a descriptor readable, so interest in either turns on the reading
    // notifier too, and it is then reported as AVAHI_WATCH_IN. Events of IN and OUT together
    // enable both notifiers; events of 0 silence both.
    watch->reading->setEnabled(events & (AVAHI_WATCH_IN | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP));
    watch->writing->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch* newWatch(
    const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata)
{
    auto* watch = new AvahiWatch {fd, events, AvahiWatchEvent(0), callback, userdata,
        new QSocketNotifier(fd, QSocketNotifier::Read), new QSocketNotifier(fd, QSocketNotifier::Write)};
    // The callback may free the watch: nothing of it is touched afterwards.
    const auto fire = [watch](AvahiWatchEvent event) {
        watch->happened = event;
        watch->callback(watch, watch->fd, event, watch->userdata);
    };
    QObject::connect(watch->reading, &QSocketNotifier::activated, [fire] { fire(AVAHI_WATCH_IN); });
    QObject::connect(watch->writing, &QSocketNotifier::activated, [fire] { fire(AVAHI_WATCH_OUT); });
    // Notifiers made with a descriptor start out enabled. Without this call a writable socket
    // would fire at once, even if Avahi had asked only for input.
    updateWatch(watch, events);
    return watch;
}

AvahiWatchEvent watchEvents(AvahiWatch* watch)
{
    return watch->happened;
}

void freeWatch(AvahiWatch* watch)
{
    // Avahi may free a watch from inside its own callback, while the notifier is still emitting,
    // so the notifier is deleted later and not here. Disconnecting it first keeps a further signal
    // from reaching the watch deleted below. The descriptor belongs to Avahi and stays open.
    for (QSocketNotifier* notifier : {watch->reading, watch->writing}) {
        notifier->setEnabled(false);
        notifier->disconnect();
        notifier->deleteLater();
    }
    delete watch;
}

void updateTimeout(AvahiTimeout* timeout, const timeval* when)
{
    timeout->timer->stop();
    // A null time disarms the timer but keeps it for a later update.
    if (!when)
        return;
    timeval now {};
    ::gettimeofday(&now, nullptr);
    // Avahi gives an absolute wall-clock time, while QTimer wants a delay. For a time of 10 s
    // 200000 µs, asked for at 9 s 900000 µs, this is 1 * 1000 + (-700000) / 1000 = 300 ms. A time
    // already past is raised to 0 and fires on the next pass of the loop; the upper bound of a
    // day, 86400000 ms, keeps the value within an int.
    const qint64 milliseconds
        = (qint64(when->tv_sec) - now.tv_sec) * 1000 + (qint64(when->tv_usec) - now.tv_usec) / 1000;
    timeout->timer->start(int(std::clamp<qint64>(milliseconds, 0, 24 * 3600 * 1000)));
}

AvahiTimeout* newTimeout(const AvahiPoll*, const timeval* when, AvahiTimeoutCallback callback, void* userdata)
{
    auto* timeout = new AvahiTimeout {new QTimer, callback, userdata};
    timeout->timer->setSingleShot(true);
    // The timer fires once per arming; Avahi arms it again through updateTimeout. The callback may
    // free the timeout, so nothing follows it here.
    QObject::connect(
        timeout->timer, &QTimer::timeout, [timeout] { timeout->callback(timeout, timeout->userdata); });
    updateTimeout(timeout, when);
    return timeout;
}

void freeTimeout(AvahiTimeout* timeout)
{
    timeout->timer->stop();
    timeout->timer->disconnect();
    timeout->timer->deleteLater();
    delete timeout;
}

// The entries are matched by position to AvahiPoll's fields. The leading userdata is null because
// neither newWatch nor newTimeout uses its poll argument.
const AvahiPoll qtPoll {
    nullptr, newWatch, updateWatch, watchEvents, freeWatch, newTimeout, updateTimeout, freeTimeout};

} // namespace

// What the worker's thread knows of the browser: cleared when the browser goes.
struct ServiceBrowserLink
{
    QMutex mutex;
    ServiceBrowser* browser = nullptr;

    // Queues the function to run on the browser's thread, or drops it once the browser is gone.
    // The lock is held across the check and the queuing, so the browser cannot be destroyed
    // between them. A call still queued when the browser is destroyed is discarded by Qt with its
    // other pending events.
    template <typename Function> void post(Function function)
    {
        const QMutexLocker locker(&mutex);
        if (browser)
            QMetaObject::invokeMethod(
                browser, [browser = browser, function] { function(*browser); }, Qt::QueuedConnection);
    }
};

namespace {

// Owns the Avahi client and its browsers and resolvers, on the browsing thread.
class AvahiWorker : public QObject
{
public:
    explicit AvahiWorker(std::shared_ptr<ServiceBrowserLink> link)
        : m_link(std::move(link))
    { }
    ~AvahiWorker() override
    {
        // The order matters: avahi_client_free also frees the browsers and resolvers that belong
        // to the client, so freeing them after it would touch freed memory.
        for (AvahiServiceResolver* resolver : m_resolvers)
            avahi_service_resolver_free(resolver);
        for (AvahiServiceBrowser* browser : m_browsers)
            avahi_service_browser_free(browser);
        if (m_client)
            avahi_client_free(m_client);
    }

    // Must run on the worker's thread, since the notifiers and timers made through qtPoll belong
    // to the thread that creates them.
    void start(const QStringList& types)
    {
        if (!avahi().library.isLoaded()) {
            fail(avahi().library.problem());
            return;
        }
        int error = 0;
        // Avahi may call clientChanged before this returns, while m_client is still null; that
        // callback therefore uses only the worker itself.
        m_client = avahi_client_new(&qtPoll, AvahiClientFlags(0), &AvahiWorker::clientChanged, this, &error);
        if (!m_client) {
            fail(QString::fromUtf8(avahi_strerror(error)));
            return;
        }
        for (const QString& type : types) {
            const QByteArray name = type.toUtf8();
            if (AvahiServiceBrowser* browser
                = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name.constData(),
                    nullptr, AvahiLookupFlags(0), &AvahiWorker::browsed, this))
                m_browsers.push_back(browser);
        }
        // A type whose browser could not be made is passed over as long as another one works;
        // failure is reported only when none does.
        if (m_browsers.empty())
            fail(QString::fromUtf8(avahi_strerror(avahi_client_errno(m_client))));
    }

private:
    void fail(const QString& why)
    {
        m_link->post([why](ServiceBrowser& browser) { emit browser.failed(why); });
    }

    static void clientChanged(AvahiClient*, AvahiClientState state, void* userdata)
    {
        if (state == AVAHI_CLIENT_FAILURE)
            static_cast<AvahiWorker*>(userdata)->fail(QStringLiteral("the Avahi daemon went away"));
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<AvahiWorker*>(userdata);
        // Removals and end-of-batch notices are passed over, so a service that disappears is not
        // reported.
        if (event != AVAHI_BROWSER_NEW || !name || !type || !domain)
            return;
        // This machine's own services on its loopback interface.
        char interfaceName[IF_NAMESIZE + 1] = {};
        if (interface >= 0 && ::if_indextoname(unsigned(interface), interfaceName)
            && qstrncmp(interfaceName, "lo", 2) == 0)
            return;
        if (self->m_resolvers.size() >= maximumResolvers)
            return;
        // The transport is left open but the address is limited to IPv4. A service seen on two
        // interfaces is announced for each, and each announcement is resolved and reported
        // separately.
        if (AvahiServiceResolver* resolver
            = avahi_service_resolver_new(self->m_client, interface, AVAHI_PROTO_UNSPEC, name, type, domain,
                AVAHI_PROTO_INET, AvahiLookupFlags(0), &AvahiWorker::resolved, self))
            self->m_resolvers.push_back(resolver);
    }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
        AvahiResolverEvent event, const char* name, const char* type, const char* domain,
        const char* hostName, const AvahiAddress* address, uint16_t port, AvahiStringList*,
        AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<AvahiWorker*>(userdata);
        // Taken off the list before it is freed below, so that the destructor does not free it a
        // second time. Each resolver serves for one answer, whether an address or a failure.
        std::erase(self->m_resolvers, resolver);
        if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET && name && type
            && domain) {
            DiscoveredService service;
            service.name = QString::fromUtf8(name);
            service.type = QString::fromUtf8(type);
            service.domain = QString::fromUtf8(domain);
            service.hostName = QString::fromUtf8(hostName ? hostName : "");
            char interfaceName[IF_NAMESIZE + 1] = {};
            if (interface >= 0 && ::if_indextoname(unsigned(interface), interfaceName))
                service.interfaceName = QString::fromLatin1(interfaceName);
            const quint32 ipv4 = qFromBigEndian(address->data.ipv4.address);
            service.address = QStringLiteral("%1.%2.%3.%4")
                                  .arg(ipv4 >> 24)
                                  .arg((ipv4 >> 16) & 0xff)
                                  .arg((ipv4 >> 8) & 0xff)
                                  .arg(ipv4 & 0xff);
            service.port = port;
            self->m_link->post([service](ServiceBrowser& browser) { emit browser.found(service); });
        }
        avahi_service_resolver_free(resolver);
    }

    // Answers of a crowded or hostile network are resolved a bounded number at a time.
    static constexpr size_t maximumResolvers = 64;

    // Shared with the browser, so the mutex outlives whichever of the two goes first.
    std::shared_ptr<ServiceBrowserLink> m_link;
    AvahiClient* m_client = nullptr;
    std::vector<AvahiServiceBrowser*> m_browsers;
    std::vector<AvahiServiceResolver*> m_resolvers;
};

} // namespace

ServiceBrowser::ServiceBrowser(const QStringList& types, QObject* parent)
    : QObject(parent)
    , m_thread(new QThread)
{
    auto link = std::make_shared<ServiceBrowserLink>();
    link->browser = this;
    m_worker = new AvahiWorker(link);
    m_thread->setObjectName(QStringLiteral("ServiceBrowser"));
    m_worker->moveToThread(m_thread);
    // The worker goes on its own thread, then the thread itself.
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // The thread object has no parent, as it must outlive the browser while the worker finishes.
    // It lives on the thread that made the browser, whose event loop carries out this deletion.
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // Connected before anyone outside can connect, so failure() already holds the reason when
    // other directly connected slots receive the signal.
    connect(this, &ServiceBrowser::failed, this, [this](const QString& why) { m_failure = why; });
    m_thread->start();
    auto* worker = static_cast<AvahiWorker*>(m_worker);
    QMetaObject::invokeMethod(
        worker, [worker, types] { worker->start(types); }, Qt::QueuedConnection);
    m_link = link;
}

ServiceBrowser::~ServiceBrowser()
{
    {
        // Waits at most for a post in progress, which only queues a call. After this the worker
        // may go on running, but its results go nowhere.
        const QMutexLocker locker(&m_link->mutex);
        m_link->browser = nullptr;
    }
    // The worker is freed on its thread once the thread's loop ends; nothing here waits for it.
    m_thread->quit();
}
