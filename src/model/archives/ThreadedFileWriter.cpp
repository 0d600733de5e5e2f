/*
 * Passes buffers between the calling thread and one worker through two queues guarded by m_mutex.
 * write fills m_current, handOn queues it in m_filled, work writes it out and gives it back
 * through m_free, where takeFree finds it again. With at most four buffers of 1 MiB, a caller
 * faster than the disk waits in takeFree. The first error stays in m_error and fails later calls
 * of write and finish. m_current is touched by the calling thread alone, so it needs no lock.
 */
#include "model/archives/ThreadedFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t bufferSize = 1 << 20;
constexpr int bufferCount = 4;
// Each write as large as a reader's block: larger ones have the page cache take larger pages, which
// a virtual machine's host may have to find first.
constexpr size_t writeSize = 64 << 10;

} // namespace

ThreadedFileWriter::ThreadedFileWriter(int fd)
    : m_fd(fd)
{
    // Started in the body, when the members work uses are all built.
    m_thread = std::thread([this] { work(); });
}

ThreadedFileWriter::~ThreadedFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ThreadedFileWriter::work()
{
    for (;;) {
        Buffer buffer;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_filled.empty(); });
            // Tested before the queue, so stopping drops queued buffers; one already being written
            // is completed first.
            if (m_stopping)
                return;
            buffer = std::move(m_filled.front());
            m_filled.pop_front();
            // Set under the same lock as the pop, or finish could see an empty queue while this
            // buffer is still in flight.
            m_writing = true;
        }
        int error = 0;
        for (size_t written = 0; written < buffer.size;) {
            const ssize_t step = ::pwrite(m_fd, buffer.bytes.get() + written,
                std::min(buffer.size - written, writeSize), off_t(buffer.offset) + off_t(written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step < 0) {
                error = errno;
                break;
            }
            written += size_t(step);
        }
        {
            std::lock_guard lock(m_mutex);
            if (error && !m_error)
                m_error = error;
            buffer.size = 0;
            m_free.push_back(std::move(buffer));
            m_writing = false;
        }
        m_changed.notify_all();
    }
}

bool ThreadedFileWriter::failed()
{
    std::lock_guard lock(m_mutex);
    errno = m_error;
    return m_error != 0;
}

bool ThreadedFileWriter::takeFree()
{
    std::unique_lock lock(m_mutex);
    if (m_free.empty() && m_buffersMade < bufferCount) {
        ++m_buffersMade;
        m_free.push_back({std::make_unique_for_overwrite<unsigned char[]>(bufferSize), 0, 0});
    }
    m_changed.wait(lock, [this] { return m_error || !m_free.empty(); });
    if (m_error) {
        errno = m_error;
        return false;
    }
    m_current = std::move(m_free.front());
    m_free.pop_front();
    return true;
}

void ThreadedFileWriter::handOn()
{
    {
        std::lock_guard lock(m_mutex);
        m_filled.push_back(std::move(*m_current));
    }
    // A moved-from optional still holds a value; without the reset, write would copy into memory
    // it no longer owns.
    m_current.reset();
    m_changed.notify_all();
}

bool ThreadedFileWriter::write(const void* data, size_t size, int64_t offset)
{
    if (failed())
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // A block that does not follow the one before starts a buffer of its own.
        if (m_current && m_current->size > 0 && m_current->offset + int64_t(m_current->size) != offset)
            handOn();
        if (!m_current) {
            if (!takeFree())
                return false;
            m_current->offset = offset;
        }
        // With 1000 KiB in the buffer, a 64 KiB block puts 24 KiB here and 40 KiB at the start of
        // the next.
        const size_t step = std::min(size, bufferSize - m_current->size);
        std::memcpy(m_current->bytes.get() + m_current->size, bytes, step);
        m_current->size += step;
        bytes += step;
        size -= step;
        offset += int64_t(step);
        if (m_current->size == bufferSize)
            handOn();
    }
    return true;
}

bool ThreadedFileWriter::finish()
{
    if (m_current && m_current->size > 0)
        handOn();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_error || (m_filled.empty() && !m_writing); });
    errno = m_error;
    return m_error == 0;
}
