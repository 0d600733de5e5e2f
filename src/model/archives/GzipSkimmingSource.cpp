/*
 * Turns a gzip file into the bytes inside it for libarchive, which pulls them through a read and a
 * skip callback. Both drive step(), a state machine that passes over member headers, block headers
 * and trailers and stops where there is data or the end. Stored blocks are handed on from the
 * input buffer or jumped over by moving m_position, while compressed ones go through zlib one
 * block at a time. Since a compressed block may refer back into stored data zlib never saw,
 * leaveZlib, addHistory and resumeZlib carry the last 32 KiB across each change.
 */
#include "model/archives/GzipSkimmingSource.h"

#include "model/archives/ArchiveLibraries.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Also the longest gzip header readMemberHeader can take, since a header must fit in the buffer
// whole.
constexpr size_t inputSize = 1 << 18;
constexpr size_t outputSize = 1 << 18;
// What is read for a header where the data around it may be passed over.
constexpr size_t headerRead = 64;
// The farthest back a deflate block may refer.
constexpr uint64_t windowSize = 32 << 10;

} // namespace

GzipSkimmingSource::GzipSkimmingSource(FileDescriptor file)
    : m_file(std::move(file))
    , m_input(inputSize)
    , m_output(outputSize)
{
    // Raw deflate: the gzip headers and trailers are read here, so that the blocks can be told apart.
    m_zlibReady = inflateInit2(&m_zlib, -MAX_WBITS) == Z_OK;
}

GzipSkimmingSource::~GzipSkimmingSource()
{
    if (m_zlibReady)
        inflateEnd(&m_zlib);
}

// A refill starts at m_position and overwrites the buffer, so pointers taken from at() are stale
// after a call that had to read. `need` must not exceed the size of m_input. A count below `need`
// means the end of the file, or a read error if m_failure is set.
size_t GzipSkimmingSource::buffered(size_t need, size_t want)
{
    // A position exactly at the buffer's end counts as inside, with 0 bytes left; one that a skip
    // moved beyond it falls through to a read there.
    if (m_position >= m_bufferAt && m_position - m_bufferAt <= m_bufferSize) {
        const size_t have = m_bufferSize - size_t(m_position - m_bufferAt);
        if (have >= need)
            return have;
    }
    want = std::clamp(want, need, m_input.size());
    m_bufferAt = m_position;
    m_bufferSize = 0;
    while (m_bufferSize < need) {
        const ssize_t count = ::pread(m_file.get(), m_input.data() + m_bufferSize, want - m_bufferSize,
            off_t(m_bufferAt + m_bufferSize));
        if (count < 0 && errno == EINTR)
            continue;
        // Kept in m_failure, so that callers can tell a read error from a file that ends too
        // early.
        if (count < 0)
            m_failure = errno;
        if (count <= 0)
            break;
        m_bufferSize += size_t(count);
    }
    return m_bufferSize;
}

// Parses from the start again with more bytes until the whole header fits, and moves m_position
// only then. With the name flag and the name "a.tar", the zero is at index 15, so the length is 10
// + 6 = 16.
bool GzipSkimmingSource::readMemberHeader()
{
    size_t need = 10;
    for (;;) {
        const size_t have = buffered(need, std::max(2 * need, headerRead));
        if (have < need)
            return false;
        const unsigned char* header = at();
        // Deflate, and no flag that RFC 1952 reserves.
        if (header[0] != 0x1f || header[1] != 0x8b || header[2] != 8 || (header[3] & 0xe0) != 0)
            return false;
        const unsigned flags = header[3];
        size_t length = 10;
        bool complete = true;
        if (flags & 4) {
            // The extra field's two length bytes come first, low byte first. The length may now
            // lie beyond what is buffered, which the checks on `have` below allow for.
            if (have < length + 2)
                complete = false;
            else
                length += 2 + size_t(header[length] | header[length + 1] << 8);
        }
        // The name, then the comment, each ended by a zero.
        for (const unsigned flag : {8u, 16u}) {
            if (!complete || !(flags & flag))
                continue;
            const void* end = length < have ? std::memchr(header + length, 0, have - length) : nullptr;
            if (end)
                length = size_t(static_cast<const unsigned char*>(end) - header) + 1;
            else
                complete = false;
        }
        // The header's own checksum is passed over, not compared.
        if (complete && (flags & 2))
            length += 2;
        if (complete && length <= have) {
            m_position += length;
            return true;
        }
        if (have >= m_input.size())
            return false;
        // Every round asks for more than it had: the exact length once that is known, otherwise at
        // least one byte more. So the loop ends at a whole header, the end of the file or a full
        // buffer.
        need = std::min(m_input.size(), complete ? length : have + 1);
    }
}

bool GzipSkimmingSource::readBlockHeader()
{
    // The header's three bits: first those left in the byte before, then the next byte's.
    unsigned bits = m_bitsLeft ? unsigned(m_bitByte) >> (8 - m_bitsLeft) : 0;
    // Bit 0 marks the last block, bits 1 and 2 give its type. With two bits left over, they become
    // bits 0 and 1, and the lowest bit of the next byte is shifted up to be bit 2.
    if (m_bitsLeft < 3) {
        if (buffered(1, headerRead) < 1) {
            m_failure = m_failure ? m_failure : EILSEQ;
            return false;
        }
        bits |= unsigned(at()[0]) << m_bitsLeft;
    }
    if (((bits >> 1) & 3) != 0) {
        // Compressed: zlib reads the header itself, from where it stopped or from this byte on.
        m_state = State::compressed;
        // A live zlib already holds the leftover bits. When it is not live, m_bitsLeft is 0,
        // because member headers and stored blocks end on a byte boundary, so it can start at a
        // whole byte.
        return m_zlibLive || resumeZlib();
    }
    // Stored: its length and the length's complement start at the next byte boundary.
    const size_t start = m_bitsLeft >= 3 ? 0 : 1;
    // Three or more leftover bits hold the whole header, so the length is at the position itself;
    // with fewer, the byte at the position belongs to the header and is passed over as well.
    if (buffered(start + 4, headerRead) < start + 4) {
        m_failure = m_failure ? m_failure : EILSEQ;
        return false;
    }
    const unsigned char* header = at() + start;
    const unsigned length = header[0] | header[1] << 8;
    const unsigned complement = header[2] | header[3] << 8;
    // A length of 5 must come with 65530 (0xfffa), whose inverted low 16 bits are 5 again.
    if (length != (~complement & 0xffff)) {
        m_failure = EILSEQ;
        return false;
    }
    // Before the stored bytes join the history, zlib's window has to go in front of them.
    if (m_zlibLive)
        leaveZlib();
    m_position += start + 4;
    m_bitsLeft = 0;
    m_storedLeft = length;
    m_finalBlock = bits & 1;
    m_state = State::stored;
    return true;
}

// Keeps at least the last 32 KiB of output once there is that much, oldest piece first.
void GzipSkimmingSource::addHistory(HistoryPiece piece)
{
    if (piece.size == 0)
        return;
    // A stored stretch of 60000 bytes is cut to its last 32768, its offset moving up by 27232.
    if (piece.bytes.empty() && piece.size > windowSize) {
        piece.fileOffset += piece.size - windowSize;
        piece.size = windowSize;
    }
    m_historySize += piece.size;
    m_history.push_back(std::move(piece));
    // The front goes only if the rest still fills the window. Three pieces of 20 KiB become two:
    // 40 KiB remain after the first is dropped, and dropping another would leave 20.
    while (m_historySize - m_history.front().size >= windowSize) {
        m_historySize -= m_history.front().size;
        m_history.pop_front();
    }
}

void GzipSkimmingSource::leaveZlib()
{
    // zlib's window already holds whatever history came before it.
    HistoryPiece piece;
    piece.bytes.resize(windowSize);
    uInt length = uInt(windowSize);
    if (inflateGetDictionary(&m_zlib, piece.bytes.data(), &length) != Z_OK)
        length = 0;
    piece.bytes.resize(length);
    piece.size = length;
    m_history.clear();
    m_historySize = 0;
    addHistory(std::move(piece));
    m_zlibLive = false;
}

// Gives zlib a fresh raw stream at a byte boundary with the history as its window. This is where
// passed-over stored bytes are read after all, at most the pieces addHistory kept.
bool GzipSkimmingSource::resumeZlib()
{
    if (!m_zlibReady || inflateReset(&m_zlib) != Z_OK) {
        m_failure = ENOMEM;
        return false;
    }
    // The last 32 KiB inflated, which the block may refer back to: what was passed over is read now.
    std::vector<unsigned char> dictionary;
    dictionary.reserve(size_t(m_historySize));
    for (const HistoryPiece& piece : m_history) {
        if (!piece.bytes.empty()) {
            dictionary.insert(dictionary.end(), piece.bytes.begin(), piece.bytes.end());
            continue;
        }
        const size_t from = dictionary.size();
        dictionary.resize(from + size_t(piece.size));
        size_t done = 0;
        while (done < piece.size) {
            const ssize_t count = ::pread(m_file.get(), dictionary.data() + from + done,
                size_t(piece.size) - done, off_t(piece.fileOffset + done));
            if (count < 0 && errno == EINTR)
                continue;
            // The file ends inside a stretch that was passed over unread, so the cut shows up
            // here.
            if (count <= 0) {
                m_failure = count < 0 ? errno : EILSEQ;
                return false;
            }
            done += size_t(count);
        }
    }
    // Empty when the member's first data is a compressed block. When longer than 32 KiB, zlib
    // keeps the end of it.
    if (!dictionary.empty()
        && inflateSetDictionary(&m_zlib, dictionary.data(), uInt(dictionary.size())) != Z_OK) {
        m_failure = EILSEQ;
        return false;
    }
    m_zlibLive = true;
    return true;
}

// May produce nothing and still succeed, for instance when a call just reaches a block's end.
// Output that does not fit in `room` stays pending in zlib for the next call.
bool GzipSkimmingSource::inflateSome(unsigned char* out, size_t room, size_t& produced)
{
    const size_t have = buffered(1, m_input.size());
    if (have == 0) {
        m_failure = m_failure ? m_failure : EILSEQ;
        return false;
    }
    m_zlib.next_in = const_cast<unsigned char*>(at());
    m_zlib.avail_in = uInt(have);
    m_zlib.next_out = out;
    m_zlib.avail_out = uInt(room);
    // Stopping at each block's end, where the next block's header tells whether it is stored.
    const int status = inflate(&m_zlib, Z_BLOCK);
    const size_t consumed = have - m_zlib.avail_in;
    // Kept apart from the buffer, which may be refilled before the next block header is read. When
    // nothing was consumed, the earlier byte still holds the leftover bits.
    if (consumed > 0)
        m_lastByte = m_zlib.next_in[-1];
    m_position += consumed;
    produced = room - m_zlib.avail_out;
    if (status == Z_STREAM_END) {
        m_zlibLive = false;
        m_state = State::memberEnd;
        return true;
    }
    // Z_BUF_ERROR says that this call could make no progress, not that the data is damaged.
    if (status != Z_OK && status != Z_BUF_ERROR) {
        m_failure = status == Z_MEM_ERROR ? ENOMEM : EILSEQ;
        return false;
    }
    if ((m_zlib.data_type & 128) && (m_zlib.data_type & 64)) {
        // The end of the last block: the rest of its byte is padding, the trailer follows.
        m_zlibLive = false;
        m_state = State::memberEnd;
    } else if (m_zlib.data_type & 128) {
        // The bits zlib has not used are the high ones of the last byte it took.
        m_bitsLeft = unsigned(m_zlib.data_type) & 7;
        m_bitByte = m_lastByte;
        m_state = State::blockStart;
    }
    return true;
}

// Returns true with bytes left in a stored block, in a compressed block, or at the end; called
// again in one of those states, it changes nothing.
bool GzipSkimmingSource::step()
{
    for (;;) {
        switch (m_state) {
        // Members are independent streams, so no history or bits may carry over.
        case State::memberStart:
            m_history.clear();
            m_historySize = 0;
            m_zlibLive = false;
            m_bitsLeft = 0;
            if (!readMemberHeader()) {
                // The first member has to be there; after it, a missing header simply ends the
                // stream unless reading failed.
                if (!m_failure && m_firstMember)
                    m_failure = EILSEQ;
                if (m_failure)
                    return false;
                m_state = State::ended;
                return true;
            }
            m_firstMember = false;
            m_state = State::blockStart;
            break;
        case State::blockStart:
            if (!readBlockHeader())
                return false;
            break;
        case State::stored:
            // An empty stored block, such as a sync flush leaves, falls through to the next
            // header.
            if (m_storedLeft > 0)
                return true;
            m_state = m_finalBlock ? State::memberEnd : State::blockStart;
            break;
        case State::memberEnd:
            if (buffered(8, headerRead) < 8) {
                m_failure = m_failure ? m_failure : EILSEQ;
                return false;
            }
            m_position += 8;
            m_state = State::memberStart;
            break;
        case State::compressed:
        case State::ended:
            return true;
        }
    }
}

long GzipSkimmingSource::fail()
{
    errno = m_failure;
    return -1;
}

// The pointer handed out lies in m_input or m_output and holds until the next read or skip. A
// failure sticks: later calls return -1 again.
long GzipSkimmingSource::read(const void** buffer)
{
    for (;;) {
        if (m_failure || !step())
            return fail();
        if (m_state == State::ended)
            return 0;
        if (m_state == State::stored) {
            // Handed on from the input buffer itself.
            const size_t have = buffered(1, m_input.size());
            if (have == 0) {
                m_failure = m_failure ? m_failure : EILSEQ;
                return fail();
            }
            // With 65535 bytes left in the block and 262144 buffered, one read gives 65535.
            const size_t count = size_t(std::min<uint64_t>(have, m_storedLeft));
            *buffer = at();
            // Noted by file offset, not copied, and before m_position moves past it.
            addHistory({{}, m_position, count});
            m_position += count;
            m_storedLeft -= count;
            return long(count);
        }
        size_t produced = 0;
        if (!inflateSome(m_output.data(), m_output.size(), produced))
            return fail();
        // A count of 0 would tell libarchive that the stream has ended, so an empty round goes on.
        if (produced > 0) {
            *buffer = m_output.data();
            return long(produced);
        }
    }
}

// Crosses blocks and members as needed: a request of 100000 with 65535 stored bytes left takes
// those, then 34465 from what follows.
int64_t GzipSkimmingSource::skip(int64_t request)
{
    int64_t skipped = 0;
    while (skipped < request && !m_failure) {
        if (!step() || m_state == State::ended)
            break;
        const uint64_t left = uint64_t(request - skipped);
        if (m_state == State::stored) {
            // Only its length is read: the bytes stay in the file, the last of them kept in mind.
            const uint64_t count = std::min(left, m_storedLeft);
            addHistory({{}, m_position, count});
            // Nothing is read here, so a file that ends earlier is noticed at the next read.
            m_position += count;
            m_storedLeft -= count;
            skipped += int64_t(count);
            continue;
        }
        size_t produced = 0;
        // Room is capped at what is left to skip, as output beyond that would be lost to the next
        // read.
        if (!inflateSome(m_output.data(), size_t(std::min<uint64_t>(left, m_output.size())), produced))
            break;
        skipped += int64_t(produced);
    }
    // Fewer than asked: libarchive reads on, and the read gives the failure.
    return skipped;
}

long GzipSkimmingSource::readCallback(archive* reader, void* data, const void** buffer)
{
    const long count = static_cast<GzipSkimmingSource*>(data)->read(buffer);
    if (count < 0)
        archive_set_error(reader, errno, errno == EILSEQ ? "damaged gzip data" : "read failed");
    return count;
}

int64_t GzipSkimmingSource::skipCallback(archive*, void* data, int64_t request)
{
    return static_cast<GzipSkimmingSource*>(data)->skip(request);
}

// The callbacks are set before the open call, which already reads to recognise the format. No
// close callback is given, so the reader never frees this object.
int GzipSkimmingSource::openArchive(archive* reader)
{
    archive_read_set_read_callback(reader, readCallback);
    archive_read_set_skip_callback(reader, skipCallback);
    archive_read_set_callback_data(reader, this);
    return archive_read_open1(reader);
}
