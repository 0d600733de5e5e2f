#pragma once

// Settings of the C library's allocator for the whole process. Call once at the start, before any
// thread is started.
namespace MemoryAllocator {

// Blocks of a megabyte and more (the lists of a large folder's records, made again while its rows
// grow) are mapped on their own and given back when freed. By default the allocator raises that
// threshold to the largest block freed so far, after which such blocks are carved out of the heaps
// of whichever threads made them and leave holes there that count against the process for good.
void keepLargeBlocksApart();

} // namespace MemoryAllocator
