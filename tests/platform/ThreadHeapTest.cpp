#include "platform/ThreadHeap.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <thread>
#include <vector>

namespace {

// The end of the writable mapping holding `address`, from the process's map; 0 when none holds it.
std::uintptr_t endOfMappingHolding(const void* address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        bool startOk = false;
        bool endOk = false;
        const std::uintptr_t start = range.value(0).toULongLong(&startOk, 16);
        const std::uintptr_t end = range.value(1).toULongLong(&endOk, 16);
        if (startOk && endOk && start <= at && at < end)
            return end;
    }
    return 0;
}

struct Growth
{
    std::size_t inUseBefore = 0;
    std::size_t inUseAfterReadying = 0;
    std::uintptr_t endBefore = 0;
    std::uintptr_t endAfter = 0;
};

// On a thread of its own: readies 4 MiB, then allocates 3 MiB in small pieces, noting where the
// writable part of its heap ends before and after them.
Growth allocateInSmallPiecesAfterReadying()
{
    Growth growth;
    std::thread worker([&] {
        void* const first = std::malloc(64);
        growth.inUseBefore = mallinfo2().uordblks;
        ThreadHeap::expect(4 * 1024 * 1024);
        growth.inUseAfterReadying = mallinfo2().uordblks;
        growth.endBefore = endOfMappingHolding(first);
        std::vector<void*> pieces;
        pieces.reserve(3 * 1024 * 1024 / 96);
        for (int i = 0; i < 3 * 1024 * 1024 / 96; ++i)
            pieces.push_back(std::malloc(80));
        growth.endAfter = endOfMappingHolding(pieces.back());
        for (void* piece : pieces)
            std::free(piece);
        std::free(first);
    });
    worker.join();
    return growth;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
constexpr bool glibcHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool glibcHeap = false;
#else
constexpr bool glibcHeap = true;
#endif
#else
constexpr bool glibcHeap = true;
#endif

// A thread's heap grows by the page as small pieces come (a heap a thread of an earlier test left
// may have room already, so only a lone run of this test shows the difference).
TEST(ThreadHeap, roomReadiedAheadTakesSmallPiecesWithoutGrowingTheHeapAndKeepsNothingInUse)
{
    if (!glibcHeap)
        GTEST_SKIP() << "the sanitizer's allocator has no heap to ready";
    const Growth growth = allocateInSmallPiecesAfterReadying();
    ASSERT_NE(growth.endBefore, 0u);
    EXPECT_EQ(growth.endAfter, growth.endBefore);
    // What stays in use is no more than the allocator's own cache of the list of blocks.
    EXPECT_LT(growth.inUseAfterReadying - growth.inUseBefore, 4096u);
}
