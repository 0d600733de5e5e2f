#include "platform/ThreadPriority.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace ThreadPriority {

namespace {

// Five nice steps: about a third of the weight of an ordinary thread, so bulk work still gets most of
// the processors when nothing else wants them.
constexpr int bulkNiceIncrement = 5;

} // namespace

void lowerForBulkWork()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // On Linux a priority set for the PRIO_PROCESS of a thread id is that thread's alone.
    const auto thread = id_t(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return;
    ::setpriority(PRIO_PROCESS, thread, std::min(nice + bulkNiceIncrement, 19));
}

} // namespace ThreadPriority
