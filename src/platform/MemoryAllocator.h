#pragma once

// Settings of the C library's allocator for the whole process. Call the first two once at the start,
// before any thread is started.
namespace MemoryAllocator {

// Blocks of a megabyte and more (the lists of a large folder's records, made again while its rows
// grow) are mapped on their own and given back when freed. By default the allocator raises that
// threshold to the largest block freed so far, after which such blocks are carved out of the heaps
// of whichever threads made them and leave holes there that count against the process for good.
void keepLargeBlocksApart();

// At most as many heaps as a machine of two processors gets. Each new thread otherwise gets a heap
// of its own, up to eight per processor, and what a pool thread frees stays resident in its heap,
// unused by the threads that build a large folder's records next.
void shareHeapsAmongThreads();

// Gives the pages of every heap that hold nothing back to the system: after a burst of blocks made by
// one thread and freed by others (a large folder's entries read ahead at once), which no later
// block of that thread takes again. Any thread; takes each heap's lock in turn.
void releaseFreePages();

} // namespace MemoryAllocator
