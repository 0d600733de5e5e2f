#include "platform/MemoryAllocator.h"

#include "platform/Diagnostics.h"

#include <QString>

#include <algorithm>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARVENZO_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ARVENZO_SANITIZED_ALLOCATOR 1
#endif

namespace MemoryAllocator {

void keepLargeBlocksApart()
{
    // The sanitizers' allocator, which replaces the C library's in test builds, has no such setting.
#if defined(__GLIBC__) && !defined(ARVENZO_SANITIZED_ALLOCATOR)
    // A fixed threshold also turns off its growth with every freed block.
    constexpr int largeBlock = 1 << 20;
    if (::mallopt(M_MMAP_THRESHOLD, largeBlock) != 1)
        writeDiagnostic(QStringLiteral("MemoryAllocator.keepLargeBlocksApart: the threshold was refused"));
#endif
}

void shareHeapsAmongThreads()
{
#if defined(__GLIBC__) && !defined(ARVENZO_SANITIZED_ALLOCATOR)
    const int heaps = 64 + 4 * int(std::max(1U, std::thread::hardware_concurrency()));
    if (::mallopt(M_ARENA_MAX, heaps) != 1)
        writeDiagnostic(QStringLiteral("MemoryAllocator.shareHeapsAmongThreads: the limit was refused"));
#endif
}

void reserveThreadHeap(size_t bytes)
{
#if defined(__GLIBC__) && !defined(ARVENZO_SANITIZED_ALLOCATOR)
    // Blocks below the threshold of keepLargeBlocksApart come out of the heap, which grows under
    // them; freed, they go back to its top, whose pages are given back while the heap keeps its size.
    constexpr size_t block = 960 * 1024;
    std::vector<void*> blocks;
    blocks.reserve(bytes / block + 1);
    for (size_t made = 0; made < bytes; made += block)
        blocks.push_back(::malloc(block));
    for (void* made : blocks)
        ::free(made);
#else
    (void)bytes;
#endif
}

void releaseFreePages()
{
#if defined(__GLIBC__) && !defined(ARVENZO_SANITIZED_ALLOCATOR)
    ::malloc_trim(0);
#endif
}

} // namespace MemoryAllocator
