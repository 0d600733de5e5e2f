#pragma once

// With ARVENZO_REPORT_TURNS set to a number of milliseconds, prints "turn <start> <length>" (monotonic
// nanoseconds) to the standard output for each turn of the interface thread's event loop longer than
// that: from its waking after a wait (or a look for events) to its next. For the benchmarks that
// read how long the program keeps its user waiting. Call on the interface thread, once its event
// loop's dispatcher exists.
void reportLongInterfaceTurns();
