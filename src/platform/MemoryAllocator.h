#pragma once

#include <cstddef>

// Settings of the C library's allocator for the whole process. Call the first two once at the start,
// before any thread is started.
namespace MemoryAllocator {

// Blocks of a megabyte and more (the lists of a large folder's records, made again while its rows
// grow) are mapped on their own and given back when freed. By default the allocator raises that
// threshold to the largest block freed so far, after which such blocks are carved out of the heaps
// of whichever threads made them and leave holes there that count against the process for good.
void keepLargeBlocksApart();

// About as many heaps as the threads the program runs at once (some sixty on fifteen processors).
// Fewer, and threads share heaps, the interface thread's too: with a pool thread that builds a large
// folder's records, whose lock the interface then waits on (some 400 times in the first turn of such
// a start with sixteen heaps). More, up to the eight per processor the allocator makes by itself, and
// what pool threads free stays resident in heaps that no thread builds records in next. A thread that
// ends leaves its heap to the next one started.
void shareHeapsAmongThreads();

// Makes room for `bytes` of small blocks in the calling thread's heap at once. The C library grows a
// thread's heap by what each block lacks, in a call that holds the process's memory map against
// every other thread's page faults meanwhile: a thread that builds a large folder's records would
// make thousands of them. The room takes no memory until it is used.
void reserveThreadHeap(size_t bytes);

// Gives the pages of every heap that hold nothing back to the system: after a burst of blocks made by
// one thread and freed by others (a large folder's entries read ahead at once), which no later
// block of that thread takes again. Any thread; takes each heap's lock in turn.
void releaseFreePages();

} // namespace MemoryAllocator
