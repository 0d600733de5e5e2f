#pragma once

#include "model/utilities/AsyncSemaphore.h"

#include <QList>
#include <QUrl>

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// One item of a copy, move or undo: a source and a destination, each optional. Within a move, a
// pair without source makes sure the destination folder exists, and a pair without destination
// removes the source folder once it is empty.
struct Pair
{
    std::optional<QUrl> source;
    std::optional<QUrl> destination;
    // Set by a Replace answer: the next attempt takes the existing destination's place.
    bool replaceExisting = false;
    friend bool operator==(const Pair& first, const Pair& second)
    {
        return first.source == second.source && first.destination == second.destination;
    }
};
using PairList = QList<Pair>;


// The outcome of one item step; `combined` adds up the outcomes of a folder's children.
enum class Success { someSuccess, success, fail, ignore };
Success combined(Success first, Success second);

// What kind of step an operation performs, as the privileged helper numbers them.
enum class OpKind : uint8_t { copy, move, deleteItem, mkdir };

// The item list of one operation, with a status per item, a claim cursor for parallel workers and
// a current index for sequential ones. Any thread: every method takes the list's lock.
class Queue
{
public:
    explicit Queue(PairList elements = {});

    int count() const;
    PairList elements() const;
    std::vector<QueueItemStatus> statuses() const;
    QueueItemStatus status(int index) const;
    void setStatus(int index, QueueItemStatus status);

    int currentIndex() const;
    void setCurrentIndex(int index);
    // Lowers the current index by 1 when it is 0 or more, so the next advance lands here again.
    void stepBack();
    // Moves to the next element; false when the current one was the last.
    bool advance();

    // The element at the current index, clamped to the list, which must not be empty.
    Pair current() const;
    void replaceCurrent(const Pair& element);
    void removeCurrent();
    void removeFromCurrent();
    // Puts `items` where the current element was (nothing when empty).
    void replaceCurrentWithItems(const PairList& items);
    PairList doneElements() const;

    // Parallel runs: the next pending element, marked active.
    std::optional<std::pair<int, Pair>> claimNext();
    // Replaces the element at `index` and marks it done.
    void replace(int index, const Pair& element);
    // Marks the element at `index` skipped and appends `items`, pending.
    void skipAndAppend(int index, const PairList& items);
    void cancelPending();

private:
    int clamped() const;

    mutable std::mutex m_lock;
    PairList m_elements;
    std::vector<QueueItemStatus> m_statuses;
    int m_claimCursor = 0;
    int m_currentIndex = 0;
};
