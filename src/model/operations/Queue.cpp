#include "model/operations/Queue.h"

Success combined(Success first, Success second)
{
    if (first == Success::ignore)
        return second;
    if (second == Success::ignore)
        return first;
    if (first == second && (first == Success::success || first == Success::fail))
        return first;
    return Success::someSuccess;
}

Queue::Queue(PairList elements)
    : m_elements(std::move(elements))
    , m_statuses(size_t(m_elements.size()), QueueItemStatus::pending)
{ }

int Queue::count() const
{
    std::lock_guard guard(m_lock);
    return int(m_elements.size());
}

PairList Queue::elements() const
{
    std::lock_guard guard(m_lock);
    return m_elements;
}

std::vector<QueueItemStatus> Queue::statuses() const
{
    std::lock_guard guard(m_lock);
    return m_statuses;
}

QueueItemStatus Queue::status(int index) const
{
    std::lock_guard guard(m_lock);
    return m_statuses.at(size_t(index));
}

void Queue::setStatus(int index, QueueItemStatus status)
{
    std::lock_guard guard(m_lock);
    if (index >= 0 && size_t(index) < m_statuses.size())
        m_statuses[size_t(index)] = status;
}

int Queue::currentIndex() const
{
    std::lock_guard guard(m_lock);
    return m_currentIndex;
}

void Queue::setCurrentIndex(int index)
{
    std::lock_guard guard(m_lock);
    m_currentIndex = index;
}

void Queue::stepBack()
{
    std::lock_guard guard(m_lock);
    if (m_currentIndex >= 0)
        --m_currentIndex;
}

bool Queue::advance()
{
    std::lock_guard guard(m_lock);
    if (m_elements.isEmpty() || m_currentIndex >= m_elements.size() - 1)
        return false;
    ++m_currentIndex;
    return true;
}

int Queue::clamped() const
{
    return std::clamp(m_currentIndex, 0, int(m_elements.size()) - 1);
}

Pair Queue::current() const
{
    std::lock_guard guard(m_lock);
    return m_elements.at(clamped());
}

void Queue::replaceCurrent(const Pair& element)
{
    std::lock_guard guard(m_lock);
    if (!m_elements.isEmpty())
        m_elements[clamped()] = element;
}

void Queue::removeCurrent()
{
    std::lock_guard guard(m_lock);
    if (m_currentIndex < 0 || m_currentIndex >= m_elements.size())
        return;
    m_elements.removeAt(m_currentIndex);
    m_statuses.erase(m_statuses.begin() + m_currentIndex);
}

void Queue::removeFromCurrent()
{
    std::lock_guard guard(m_lock);
    const int from = std::max(m_currentIndex, 0);
    if (m_elements.isEmpty() || from >= m_elements.size())
        return;
    m_elements.remove(from, m_elements.size() - from);
    m_statuses.resize(size_t(from));
}

void Queue::replaceCurrentWithItems(const PairList& items)
{
    std::lock_guard guard(m_lock);
    if (m_currentIndex < 0 || m_currentIndex >= m_elements.size())
        return;
    const int at = m_currentIndex;
    m_elements.removeAt(at);
    m_statuses.erase(m_statuses.begin() + at);
    for (int offset = 0; offset < items.size(); ++offset) {
        m_elements.insert(at + offset, items.at(offset));
        m_statuses.insert(m_statuses.begin() + at + offset, QueueItemStatus::pending);
    }
}

PairList Queue::doneElements() const
{
    std::lock_guard guard(m_lock);
    PairList done;
    for (int index = 0; index < m_elements.size(); ++index)
        if (m_statuses[size_t(index)] == QueueItemStatus::done)
            done.append(m_elements.at(index));
    return done;
}

std::optional<std::pair<int, Pair>> Queue::claimNext()
{
    std::lock_guard guard(m_lock);
    while (m_claimCursor < m_elements.size()) {
        const int index = m_claimCursor++;
        if (m_statuses[size_t(index)] == QueueItemStatus::pending) {
            m_statuses[size_t(index)] = QueueItemStatus::active;
            return std::pair {index, m_elements.at(index)};
        }
    }
    return std::nullopt;
}

void Queue::replace(int index, const Pair& element)
{
    std::lock_guard guard(m_lock);
    m_elements[index] = element;
    m_statuses[size_t(index)] = QueueItemStatus::done;
}

void Queue::skipAndAppend(int index, const PairList& items)
{
    std::lock_guard guard(m_lock);
    m_statuses[size_t(index)] = QueueItemStatus::skipped;
    m_elements.append(items);
    m_statuses.resize(m_statuses.size() + size_t(items.size()), QueueItemStatus::pending);
}

void Queue::cancelPending()
{
    std::lock_guard guard(m_lock);
    for (QueueItemStatus& status : m_statuses)
        if (status == QueueItemStatus::pending)
            status = QueueItemStatus::cancelled;
}
