#pragma once

#include <cstddef>

namespace ThreadHeap {

// Tells that the calling thread is about to allocate about `bytes` in small pieces (a large folder's
// names, or records). glibc grows a thread's heap by the page, with one mprotect each time, and every
// mprotect holds the process's memory-map lock, which the other threads' page faults and mappings
// wait for: room for what is expected is readied ahead in large steps, a few MiB at a time. Only the
// address space is readied: no page stays in use. Small amounts ready nothing, and so does the
// process's first thread, whose heap grows in large steps. Any thread.
void expect(std::size_t bytes);

} // namespace ThreadHeap
