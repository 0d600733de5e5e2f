#pragma once

#include <typeinfo>

// With ARVENZO_REPORT_TURNS set to a number of milliseconds, prints "turn <start> <length> <processor>
// <waits> <preemptions>" to the standard output for each turn of the interface thread's event loop
// longer than that: from its waking after a wait (or a look for events) to its next, in monotonic
// nanoseconds; the thread's own processor time in it (nanoseconds); how often it gave the processor
// up and how often another thread took it meanwhile. For the benchmarks that read how long the
// program keeps its user waiting, and whether it was at work or kept from it. Call on the interface
// thread, once its event loop's dispatcher exists. With ARVENZO_REPORT_TURN_EVENTS set as well, each
// such turn is followed by "turn-event <nanoseconds> <receiver class> <event type>" lines for the six
// events it delivered that took longest until the next began.
void reportLongInterfaceTurns();

// With both variables set, whether the interface thread's queued work is timed: each piece that
// takes longer than a quarter of the turn limit prints "turn-work <nanoseconds> <its function's
// type>", which names the code that queued it. Any thread.
bool timesInterfaceWork();
void reportInterfaceWork(long long nanoseconds, const std::type_info& work);
