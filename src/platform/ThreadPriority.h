#pragma once

// The share of the processors a thread gets beside the interface thread.
namespace ThreadPriority {

// Lowers the calling thread's share below that of the threads at the ordinary priority (the
// interface thread, the painting threads), for work the user waits for in bulk: while it takes every
// processor, a thread at the ordinary priority that wakes gets one at once instead of after a whole
// time slice. Lasts for the thread's life; a thread lowered before is left as it is. Any thread but
// the interface thread.
void lowerForBulkWork();

} // namespace ThreadPriority
