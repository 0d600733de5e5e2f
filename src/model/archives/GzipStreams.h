#pragma once

#include "platform/FileSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct archive;

// One gzip member deflated on every core, as pigz makes it: the stream is cut into blocks, each
// deflated on a worker primed with the 32 KiB before it and ended on a byte boundary, and the
// pieces are written in order under one header (no name, time or operating system) and one trailer.
// Any reader of gzip reads it as a single member. Used by one thread at a time.
class ParallelGzipWriter
{
public:
    ParallelGzipWriter(FileDescriptor file, int level, unsigned threads);
    ~ParallelGzipWriter();
    ParallelGzipWriter(const ParallelGzipWriter&) = delete;
    ParallelGzipWriter& operator=(const ParallelGzipWriter&) = delete;

    // False on a failure, its errno in error().
    bool write(const void* data, size_t size);
    // The last block and the trailer, then the file closed.
    bool finish();
    int error() const { return m_error; }

    // Opens the libarchive writer onto it; the writer owns it from then on.
    static int openArchive(archive* writer, std::unique_ptr<ParallelGzipWriter> gzip);

    // The bytes deflated as one block.
    static constexpr size_t blockBytes = 128 << 10;
    // Worth the threads from a few blocks on: below it one deflate on the writer's thread is as quick,
    // without the threads' start (at two blocks they already gain a third).
    static constexpr uint64_t threadedBytes = 4 * blockBytes;

private:
    struct Block;
    void work();
    void submit(bool last);
    bool writeFinished(size_t inFlight);
    bool writeOut(const unsigned char* data, size_t size);

    FileDescriptor m_file;
    int m_level;
    int m_error = 0;
    std::vector<unsigned char> m_current;
    std::vector<unsigned char> m_tail;
    unsigned long m_crc;
    uint64_t m_length = 0;
    size_t m_maxInFlight;
    // Blocks in the order they are written; the workers take theirs from m_waiting.
    std::deque<std::shared_ptr<Block>> m_inOrder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_blockDone;
    std::deque<std::shared_ptr<Block>> m_waiting;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

// A gzip file inflated on a thread of its own, every member checked against the CRC-32 and length
// its trailer keeps (unless `checked` is false: a listing writes nothing, and the sums would add a
// third to the inflating), handed to a libarchive reader as the stream inside, so that inflating
// goes on while the reader's thread writes or lists what came before. Bytes after the last member
// that start no other member are left, as gzip leaves them.
class GzipInflatingSource
{
public:
    explicit GzipInflatingSource(FileDescriptor file, bool checked = true);
    ~GzipInflatingSource();
    GzipInflatingSource(const GzipInflatingSource&) = delete;
    GzipInflatingSource& operator=(const GzipInflatingSource&) = delete;

    // Opens the reader onto the stream; the source must outlive the reader.
    int openArchive(archive* reader);
    // Reads on to the end of the file: whether every member passed its checks. The reader's thread.
    bool finish();
    // Whether a member failed its checks or did not inflate. Any thread.
    bool isDamaged();
    // The file's bytes inflated so far, for progress. Any thread.
    uint64_t compressedBytesRead() const { return m_read.load(std::memory_order_relaxed); }
    // Whether `fd`, at its start, holds a gzip member; leaves it there.
    static bool startsGzip(int fd);
    // Whether the gzip file at `fd` inflates to at least `factor` times its size, as its last
    // trailer states it (modulo 4 GiB: a guess for larger ones); leaves it where it was.
    static bool inflatesBy(int fd, uint64_t factor);

private:
    struct Buffer
    {
        // Left uninitialised: each is filled before it is handed on.
        std::unique_ptr<unsigned char[]> bytes;
        size_t size = 0;
    };
    void inflateAll();
    // The next inflated bytes: 0 at the end, -1 on a failure (errno in m_failure).
    long next(const void** buffer);
    static long readCallback(archive* reader, void* data, const void** buffer);

    FileDescriptor m_file;
    const bool m_checked;
    // Buffers are made as the inflating gets ahead, up to a bound: a small stream needs one.
    int m_buffersMade = 0;
    std::atomic<uint64_t> m_read {0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Buffer> m_free;
    std::deque<Buffer> m_filled;
    std::optional<Buffer> m_handedOut;
    bool m_ended = false;
    int m_failure = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
