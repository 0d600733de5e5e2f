#include "platform/ThreadHeap.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <unistd.h>

// Under AddressSanitizer the allocator is the sanitizer's, which takes freed blocks out of use for a
// while: readying would only hold memory.
#if defined(__SANITIZE_ADDRESS__)
#define ARVENZO_GLIBC_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARVENZO_GLIBC_HEAP 0
#endif
#endif
#if !defined(ARVENZO_GLIBC_HEAP) && defined(__GLIBC__)
#define ARVENZO_GLIBC_HEAP 1
#elif !defined(ARVENZO_GLIBC_HEAP)
#define ARVENZO_GLIBC_HEAP 0
#endif

namespace ThreadHeap {

#if ARVENZO_GLIBC_HEAP
namespace {

// Below glibc's smallest threshold for giving a block its own mapping, so that each block comes from
// the thread's heap and grows it in one step.
constexpr std::size_t step = 96 * 1024;
// Readied at once, and at most (a thread's heap holds 64 MiB).
constexpr std::size_t ahead = 2 * 1024 * 1024;
constexpr std::size_t largest = 32 * 1024 * 1024;
// Less than this grows the heap by a few pages: not worth readying for.
constexpr std::size_t worthReadying = 32 * 1024;

// What this thread readied and was not yet told it allocates.
thread_local std::size_t readied = 0;

void ready(std::size_t bytes)
{
    std::vector<void*> blocks;
    blocks.reserve(bytes / step + 1);
    for (std::size_t done = 0; done < bytes; done += step) {
        void* const block = std::malloc(step);
        if (!block)
            break;
        blocks.push_back(block);
    }
    // Freed first to last, the blocks join into one, then with the heap's free top, whose pages glibc
    // hands back to the system at once while keeping the heap's readied range.
    for (void* const block : blocks)
        std::free(block);
}

} // namespace
#endif

void expect(std::size_t bytes)
{
#if ARVENZO_GLIBC_HEAP
    // The first thread's heap is the process's data segment, which glibc grows in large steps.
    static const pid_t process = ::getpid();
    if (::gettid() == process)
        return;
    if (bytes <= readied || bytes < worthReadying) {
        readied -= std::min(readied, bytes);
        return;
    }
    const std::size_t room = std::clamp(bytes, ahead, largest);
    ready(room);
    readied = room - std::min(room, bytes);
#else
    (void)bytes;
#endif
}

} // namespace ThreadHeap
