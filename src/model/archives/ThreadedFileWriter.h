#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Writes one file's blocks on a thread of its own, so that the reader's thread goes on decoding and
// checking while the kernel takes the bytes before: the blocks are copied into a few large buffers,
// contiguous ones joined, and written at their offsets in order, holes left as holes. Used by one
// thread at a time; the descriptor outlives it.
class ThreadedFileWriter
{
public:
    explicit ThreadedFileWriter(int fd);
    // What is not yet written is dropped.
    ~ThreadedFileWriter();
    ThreadedFileWriter(const ThreadedFileWriter&) = delete;
    ThreadedFileWriter& operator=(const ThreadedFileWriter&) = delete;

    // False once a write has failed, errno set to its error.
    bool write(const void* data, size_t size, int64_t offset);
    // Waits for every block to be written: false on a failure, errno set to its error.
    bool finish();

    // Worth the thread from this size on: below it the writes are few and the thread's start is not.
    static constexpr uint64_t threadedBytes = 16 << 20;

private:
    struct Buffer
    {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size = 0;
        int64_t offset = 0;
    };

    void work();
    bool takeFree();
    void handOn();
    bool failed();

    int m_fd;
    std::optional<Buffer> m_current;
    int m_buffersMade = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Buffer> m_free;
    std::deque<Buffer> m_filled;
    bool m_writing = false;
    bool m_stopping = false;
    int m_error = 0;
    std::thread m_thread;
};
