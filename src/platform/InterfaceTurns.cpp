#include "platform/InterfaceTurns.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QtGlobal>

#include <glib.h>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <pthread.h>
#include <sys/resource.h>

namespace {

long long monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

long long longerThan = 0;
long long awoke = 0;

// The interface thread's own use: its processor time and the times it gave the processor up (it
// waited) or had it taken (another thread ran).
struct ThreadUse
{
    long long processorNs = 0;
    long waited = 0;
    long preempted = 0;
};

ThreadUse threadUse()
{
    rusage use {};
    ::getrusage(RUSAGE_THREAD, &use);
    const auto ns = [](const timeval& t) { return t.tv_sec * 1'000'000'000LL + t.tv_usec * 1'000LL; };
    return {ns(use.ru_utime) + ns(use.ru_stime), use.ru_nvcsw, use.ru_nivcsw};
}

ThreadUse awokeUse;

// With ARVENZO_REPORT_TURN_EVENTS also set: the events a turn delivered, each with the time until the
// next began, so that a long turn names what took it.
struct Delivery
{
    long long start = 0;
    const char* receiver = nullptr;
    int type = 0;
};
bool recordDeliveries = false;
std::atomic<bool> timingWork = false;
pthread_t interfaceThread {};
std::array<Delivery, 8192> deliveries;
std::size_t delivered = 0;

bool noteDelivery(void** data)
{
    if (awoke > 0 && delivered < deliveries.size() && pthread_equal(pthread_self(), interfaceThread)) {
        const auto* receiver = static_cast<QObject*>(data[0]);
        const auto* event = static_cast<QEvent*>(data[1]);
        deliveries[delivered++]
            = {monotonicNanoseconds(), receiver->metaObject()->className(), int(event->type())};
    }
    return false;
}

void printLongestDeliveries(long long end)
{
    for (std::size_t k = 0; k < delivered; ++k)
        deliveries[k].start = (k + 1 < delivered ? deliveries[k + 1].start : end) - deliveries[k].start;
    const std::size_t shown = std::min<std::size_t>(delivered, 6);
    std::partial_sort(deliveries.begin(), deliveries.begin() + std::ptrdiff_t(shown),
        deliveries.begin() + std::ptrdiff_t(delivered),
        [](const Delivery& a, const Delivery& b) { return a.start > b.start; });
    for (std::size_t k = 0; k < shown; ++k)
        std::fprintf(stdout, "turn-event %lld %s %d\n", deliveries[k].start, deliveries[k].receiver,
            deliveries[k].type);
}

// A source that is never ready: glib asks it before each wait (the turn ends) and after it (the next
// begins), around every other source's work.
gboolean beforeWait(GSource*, gint* timeout)
{
    *timeout = -1;
    const long long now = monotonicNanoseconds();
    if (awoke > 0 && now - awoke > longerThan) {
        const ThreadUse use = threadUse();
        std::fprintf(stdout, "turn %lld %lld %lld %ld %ld\n", awoke, now - awoke,
            use.processorNs - awokeUse.processorNs, use.waited - awokeUse.waited,
            use.preempted - awokeUse.preempted);
        if (recordDeliveries)
            printLongestDeliveries(now);
        std::fflush(stdout);
    }
    awoke = 0;
    delivered = 0;
    return FALSE;
}

gboolean afterWait(GSource*)
{
    awoke = monotonicNanoseconds();
    awokeUse = threadUse();
    return FALSE;
}

gboolean neverDispatched(GSource*, GSourceFunc, gpointer)
{
    return G_SOURCE_CONTINUE;
}

GSourceFuncs turnSource {beforeWait, afterWait, neverDispatched, nullptr, nullptr, nullptr};

} // namespace

bool timesInterfaceWork()
{
    return timingWork.load(std::memory_order_relaxed);
}

void reportInterfaceWork(long long nanoseconds, const std::type_info& work)
{
    if (nanoseconds * 4 < longerThan)
        return;
    int status = 0;
    char* name = abi::__cxa_demangle(work.name(), nullptr, nullptr, &status);
    std::fprintf(stdout, "turn-work %lld %s\n", nanoseconds, name ? name : work.name());
    std::fflush(stdout);
    std::free(name);
}

void reportLongInterfaceTurns()
{
    bool given = false;
    const int milliseconds = qEnvironmentVariableIntValue("ARVENZO_REPORT_TURNS", &given);
    // Only Qt's glib dispatcher runs the main context that the source joins.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!given || !dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return;
    longerThan = static_cast<long long>(milliseconds) * 1'000'000LL;
    if (qEnvironmentVariableIsSet("ARVENZO_REPORT_TURN_EVENTS")) {
        recordDeliveries = true;
        timingWork = true;
        interfaceThread = pthread_self();
        QInternal::registerCallback(QInternal::EventNotifyCallback, noteDelivery);
    }
    GSource* source = g_source_new(&turnSource, sizeof(GSource));
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}
