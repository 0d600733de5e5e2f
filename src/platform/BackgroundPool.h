#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <memory>
#include <vector>

// The pool for our own work off the GUI thread that may run long (sorting, reading icon themes,
// loading plugins, asking volumes). Qt's painting splits large fills and image conversions among the
// threads of the global pool and waits for them on the GUI thread: work of ours queued there held
// up the window's paint.
QThreadPool& backgroundPool();

// Lets go of `value` on the pool. A large folder's lists, keys and names take the allocator tens of
// milliseconds to give back (pages unmapped, a million small blocks merged), which the thread done
// with them need not wait for. Only for what refers to nothing that may go meanwhile.
template <typename T> void releaseInBackground(T value)
{
    backgroundPool().start([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

// What `part(begin, end)` gives over [0, count), the parts' results folded by `fold(total, part)`:
// past one piece of `piece`, the pieces on the pool at once, the calling thread among them. For
// reads that wait on memory, as a large folder's records spread all over it make each one do: the
// waits overlap.
template <typename Result, typename Part, typename Fold>
Result foldInPieces(qsizetype count, Part part, Fold fold, qsizetype piece = 65536)
{
    if (count <= piece)
        return part(qsizetype(0), count);
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < count; start += piece)
        starts.push_back(start);
    return QtConcurrent::blockingMappedReduced<Result>(
        &backgroundPool(), starts,
        [&](qsizetype start) { return part(start, std::min(start + piece, count)); }, fold);
}
