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

// A heap for each thread the program runs at once: some forty of its own and two to four per
// processor in its pools (some seventy on fifteen processors while a large folder lists and a search
// walks). A thread started when every heap is taken shares one, the interface thread's first: a pool
// thread that builds records there, or walks a folder, makes the interface wait on its lock (some 400
// times in the first turn of such a start with sixteen heaps). No more heaps are made than threads
// run at once: a thread that ends leaves its heap to the next one started.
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
