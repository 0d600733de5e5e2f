#pragma once

#include "platform/FileSystem.h"

#include <zlib.h>

#include <cstdint>
#include <deque>
#include <vector>

struct archive;

// A gzip file handed to a libarchive reader as the tar inside, on the reader's thread, for a listing:
// what the reader skips of a stored deflate block (the deflate of bytes that do not pack: photos, films,
// archives) is never read from the file, only its length, so that the listing of large files that
// barely pack reads little more than their headers. Compressed blocks are inflated, skipped or not.
// Nothing is checked against the trailers: a listing writes nothing. Bytes after the last member that
// start no other member are left, as gzip leaves them.
class GzipSkimmingSource
{
public:
    explicit GzipSkimmingSource(FileDescriptor file);
    ~GzipSkimmingSource();
    GzipSkimmingSource(const GzipSkimmingSource&) = delete;
    GzipSkimmingSource& operator=(const GzipSkimmingSource&) = delete;

    // Opens the reader onto the stream; the source must outlive the reader.
    int openArchive(archive* reader);

private:
    enum class State { memberStart, blockStart, stored, compressed, memberEnd, ended };

    // Output bytes of the last 32 KiB, kept for the compressed block after a stored one: the bytes
    // zlib had in its window, or a stretch of the file a stored block copied out.
    struct HistoryPiece
    {
        std::vector<unsigned char> bytes;
        uint64_t fileOffset = 0;
        uint64_t size = 0;
    };

    // The next inflated bytes: their count, 0 at the end, -1 on a failure (errno set).
    long read(const void** buffer);
    // Passes over up to `request` inflated bytes; fewer on a failure or at the end.
    int64_t skip(int64_t request);
    // Through headers and trailers to the next data or the end; false on a failure (m_failure set).
    bool step();
    // Whether a gzip member's header starts at the position; passes over it if so.
    bool readMemberHeader();
    bool readBlockHeader();
    // Up to `room` bytes of a compressed block inflated into `out`.
    bool inflateSome(unsigned char* out, size_t room, size_t& produced);
    void leaveZlib();
    bool resumeZlib();
    void addHistory(HistoryPiece piece);
    long fail();
    // The buffered bytes at the position, at least `need` of them where the file holds them, read in
    // `want`-byte reads. Their count.
    size_t buffered(size_t need, size_t want);
    const unsigned char* at() const { return m_input.data() + (m_position - m_bufferAt); }

    static long readCallback(archive* reader, void* data, const void** buffer);
    static int64_t skipCallback(archive* reader, void* data, int64_t request);

    FileDescriptor m_file;
    State m_state = State::memberStart;
    int m_failure = 0;
    std::vector<unsigned char> m_input;
    std::vector<unsigned char> m_output;
    uint64_t m_bufferAt = 0;
    size_t m_bufferSize = 0;
    uint64_t m_position = 0;
    // The bits of the byte before the position that the next block header starts with.
    unsigned m_bitsLeft = 0;
    unsigned char m_bitByte = 0;
    // The last byte zlib took.
    unsigned char m_lastByte = 0;
    bool m_firstMember = true;
    uint64_t m_storedLeft = 0;
    bool m_finalBlock = false;
    z_stream m_zlib {};
    bool m_zlibReady = false;
    // Whether zlib holds the stream's state (its window, the bits of the last byte).
    bool m_zlibLive = false;
    std::deque<HistoryPiece> m_history;
    size_t m_historySize = 0;
};
