/*
 * Writes gzip on several threads and inflates it on one of its own, in both cases for libarchive
 * callbacks. The writer cuts its input into blocks that workers deflate in any order, while the
 * calling thread writes them out in input order and joins their checksums into a single gzip
 * member. The inflating source fills a few large buffers ahead of the reader, which returns each
 * one by asking for the next. Each class guards its queues with a mutex, and its destructor stops
 * and joins its threads.
 */
#include "model/archives/GzipStreams.h"

#include "model/archives/ArchiveLibraries.h"
#include "model/archives/DescriptorIo.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t gzipBlockSize = ParallelGzipWriter::blockBytes;
// Deflate refers back no farther than this, so a longer dictionary would gain nothing.
constexpr size_t gzipDictionarySize = 32 << 10;

} // namespace

// Held by both m_inOrder and m_waiting. The submitting thread fills the input, dictionary and
// `last` before queueing; a worker fills the rest, and its output may be read once `done` is seen
// under the mutex.
struct ParallelGzipWriter::Block
{
    std::vector<unsigned char> input;
    std::vector<unsigned char> dictionary;
    bool last = false;
    std::vector<unsigned char> output;
    unsigned long crc = 0;
    bool done = false;
    bool failed = false;
};

// A failed header write is kept in m_error, which makes write and finish return false. Four
// threads allow eight blocks in flight, which bounds the memory held when input comes faster than
// it is deflated.
ParallelGzipWriter::ParallelGzipWriter(FileDescriptor file, int level, unsigned threads)
    : m_file(std::move(file))
    , m_level(level)
    , m_crc(crc32(0, nullptr, 0))
    , m_maxInFlight(2 * std::max(threads, 1u))
{
    m_current.reserve(gzipBlockSize);
    for (unsigned i = 0; i < std::max(threads, 1u); ++i)
        m_workers.emplace_back([this] { work(); });
    // What zlib writes for this level, with no time stamp and no operating system (255, unknown).
    const unsigned char extraFlags = level == 9 ? 2 : (level == 0 || level == 1 ? 4 : 0);
    const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, extraFlags, 255};
    if (!writeOut(header, sizeof header))
        m_error = errno;
}

// Blocks still waiting are dropped, not written: only finish() completes the file.
ParallelGzipWriter::~ParallelGzipWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

// Each worker keeps one deflate state and resets it per block, which saves allocating it again.
void ParallelGzipWriter::work()
{
    z_stream stream {};
    // Raw deflate: the pieces join under the writer's own header.
    const bool ready = deflateInit2(&stream, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
        std::shared_ptr<Block> block;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping)
                break;
            block = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        // A worker whose deflate state could not be set up still takes blocks and marks them
        // failed; otherwise writeFinished would wait for them forever.
        bool ok = ready && deflateReset(&stream) == Z_OK;
        // With the 32 KiB before the block as dictionary, matches reach across the seam. Whoever
        // inflates the joined stream has those same bytes in the window by then.
        if (ok && !block->dictionary.empty())
            ok = deflateSetDictionary(&stream, block->dictionary.data(), uInt(block->dictionary.size()))
                == Z_OK;
        if (ok) {
            // A sync flush ends each block on a byte boundary without ending the stream; the last
            // one ends it.
            const int flush = block->last ? Z_FINISH : Z_SYNC_FLUSH;
            block->output.resize(deflateBound(&stream, uLong(block->input.size())) + 64);
            stream.next_in = block->input.data();
            stream.avail_in = uInt(block->input.size());
            size_t produced = 0;
            for (;;) {
                stream.next_out = block->output.data() + produced;
                stream.avail_out = uInt(block->output.size() - produced);
                const int status = deflate(&stream, flush);
                produced = block->output.size() - stream.avail_out;
                if (status == Z_STREAM_ERROR) {
                    ok = false;
                    break;
                }
                // The last block is complete at Z_STREAM_END. For the others, space left over
                // shows that the flush came out whole; a full buffer may mean more is pending.
                if (block->last ? status == Z_STREAM_END : stream.avail_out != 0)
                    break;
                // Written bytes are kept by the resize, and `produced` gives the place to go on
                // from even if the vector moved.
                block->output.resize(block->output.size() * 2);
            }
            block->output.resize(produced);
            // The checksum covers the input, not the output, and is taken here so that this work
            // runs in parallel too.
            block->crc = crc32(0, block->input.data(), uInt(block->input.size()));
        }
        {
            std::lock_guard lock(m_mutex);
            block->done = true;
            block->failed = !ok;
        }
        m_blockDone.notify_all();
    }
    if (ready)
        deflateEnd(&stream);
}

// The block takes the old tail as its dictionary before m_tail is replaced by the end of the
// block's own input; the other way round it would be given its own bytes.
void ParallelGzipWriter::submit(bool last)
{
    auto block = std::make_shared<Block>();
    block->input = std::move(m_current);
    block->dictionary = m_tail;
    block->last = last;
    const size_t kept = std::min(gzipDictionarySize, block->input.size());
    m_tail.assign(block->input.end() - ptrdiff_t(kept), block->input.end());
    m_current.clear();
    m_current.reserve(gzipBlockSize);
    // Touched only by the submitting thread, hence outside the lock, unlike m_waiting.
    m_inOrder.push_back(block);
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(block));
    }
    m_wake.notify_one();
}

// Writes the blocks at the front that are done, waiting on them while more than `inFlight` remain.
bool ParallelGzipWriter::writeFinished(size_t inFlight)
{
    // Only the front block is looked at, so one finished early waits for those before it. With a
    // limit of 8 and 9 blocks queued, this waits for the first, then writes whichever following
    // ones are already done. A limit of 0 waits for them all.
    while (!m_inOrder.empty()) {
        const std::shared_ptr<Block> block = m_inOrder.front();
        {
            std::unique_lock lock(m_mutex);
            if (m_inOrder.size() > inFlight)
                m_blockDone.wait(lock, [&] { return block->done; });
            else if (!block->done)
                return true;
        }
        m_inOrder.pop_front();
        if (block->failed) {
            m_error = EIO;
            return false;
        }
        if (!writeOut(block->output.data(), block->output.size())) {
            m_error = errno;
            return false;
        }
        // Joining needs the length of the later piece and the order of the input, which is why it
        // happens here and not in the workers.
        m_crc = crc32_combine(m_crc, block->crc, z_off_t(block->input.size()));
        m_length += block->input.size();
    }
    return true;
}

bool ParallelGzipWriter::writeOut(const unsigned char* data, size_t size)
{
    return writeAll(m_file.get(), data, size);
}

// Takes all of the data or fails. Errors of earlier blocks surface here, so a failure need not
// concern the bytes just passed.
bool ParallelGzipWriter::write(const void* data, size_t size)
{
    if (m_error)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const size_t step = std::min(size, gzipBlockSize - m_current.size());
        m_current.insert(m_current.end(), bytes, bytes + step);
        bytes += step;
        size -= step;
        // A full block leaves at once, so m_current has room whenever the loop starts and `step`
        // is never 0.
        if (m_current.size() == gzipBlockSize) {
            submit(false);
            if (!writeFinished(m_maxInFlight))
                return false;
        }
    }
    return true;
}

bool ParallelGzipWriter::finish()
{
    if (m_error)
        return false;
    // Submitted even when m_current is empty, since the deflate stream has to be ended by a last
    // block.
    submit(true);
    if (!writeFinished(0))
        return false;
    unsigned char trailer[8];
    // Both values go low byte first, the length as its low 32 bits: 0x12345 becomes 45 23 01 00,
    // and 5 GiB of input is stated as 1 GiB.
    for (int i = 0; i < 4; ++i) {
        trailer[i] = (unsigned char)(m_crc >> (8 * i));
        trailer[4 + i] = (unsigned char)(m_length >> (8 * i));
    }
    // close can report a write error that came late, so its result counts. release() gives up the
    // descriptor first, so that the destructor does not close it again.
    if (!writeOut(trailer, sizeof trailer) || ::close(m_file.release()) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}

namespace {

la_ssize_t writeParallel(archive* writer, void* data, const void* buffer, size_t size)
{
    auto* gzip = static_cast<ParallelGzipWriter*>(data);
    if (gzip->write(buffer, size))
        return la_ssize_t(size);
    archive_set_error(writer, gzip->error(), "write failed");
    return -1;
}

int closeParallel(archive* writer, void* data)
{
    auto* gzip = static_cast<ParallelGzipWriter*>(data);
    if (gzip->finish())
        return ARCHIVE_OK;
    archive_set_error(writer, gzip->error(), "write failed");
    return ARCHIVE_FATAL;
}

int freeParallel(archive*, void* data)
{
    delete static_cast<ParallelGzipWriter*>(data);
    return ARCHIVE_OK;
}

} // namespace

// Ownership passes to the libarchive writer, whose free callback deletes the object. The close
// callback before it runs finish().
int ParallelGzipWriter::openArchive(archive* writer, std::unique_ptr<ParallelGzipWriter> gzip)
{
    return archive_write_open2(writer, gzip.release(), nullptr, writeParallel, closeParallel, freeParallel);
}

// Inflating ---------------------------------------------------------------------------------------

namespace {

// Six buffers of 1 MiB: at most 6 MiB are inflated ahead of the reader.
constexpr size_t inflatedBufferSize = 1 << 20;
constexpr int inflatedBuffers = 6;

} // namespace

// The thread starts in the body, after m_file and m_checked are set, as it uses both.
GzipInflatingSource::GzipInflatingSource(FileDescriptor file, bool checked)
    : m_file(std::move(file))
    , m_checked(checked)
{
    m_thread = std::thread([this] { inflateAll(); });
}

// The thread notices m_stopping when it next asks for a free buffer, so the join may wait until
// its current one is full.
GzipInflatingSource::~GzipInflatingSource()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

// pread leaves the descriptor's offset alone, so a later sequential read still starts where it
// would have.
bool GzipInflatingSource::startsGzip(int fd)
{
    unsigned char magic[3];
    const ssize_t count = ::pread(fd, magic, sizeof magic, 0);
    return count == 3 && magic[0] == 0x1f && magic[1] == 0x8b && magic[2] == 8;
}

// Judges by the length in the last four bytes, which covers the last member alone, modulo 4 GiB. A
// file of 1000 bytes stating 1000000 passes for a factor of 100, as 10000 >= 1000. The factor must
// not be 0. Less than 18 bytes cannot hold a gzip header and trailer.
bool GzipInflatingSource::inflatesBy(int fd, uint64_t factor)
{
    struct stat info;
    unsigned char trailer[4];
    if (::fstat(fd, &info) != 0 || info.st_size < 18
        || ::pread(fd, trailer, sizeof trailer, info.st_size - 4) != sizeof trailer)
        return false;
    const uint64_t stated = uint64_t(trailer[0]) | uint64_t(trailer[1]) << 8 | uint64_t(trailer[2]) << 16
        | uint64_t(trailer[3]) << 24;
    return stated / factor >= uint64_t(info.st_size);
}

void GzipInflatingSource::inflateAll()
{
    z_stream stream {};
    // 16 above the window size: gzip members, their trailers checked.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        std::lock_guard lock(m_mutex);
        m_failure = ENOMEM;
        m_ended = true;
        m_changed.notify_all();
        return;
    }
    // The trailers are still read, but their checksums are no longer compared.
    if (!m_checked)
        inflateValidate(&stream, 0);
    std::vector<unsigned char> input(1 << 18);
    int failure = 0;
    bool inMember = false;
    // Whether a member has ended, and whether the current one's header has been read: bytes after a
    // whole member that do not make another header are left, as gzip and libarchive leave them.
    bool memberEnded = false;
    gz_header header {};
    inflateGetHeader(&stream, &header);
    // zlib sets `done` to 1 once a header has been read whole. Until then, bytes after a finished
    // member may turn out not to be a member at all.
    const auto onlyTrailingBytes = [&] { return memberEnded && header.done != 1; };
    std::optional<Buffer> out;
    // Makes buffers one by one up to the limit, then waits for next() to give one back. False only
    // when the object is being destroyed, and then `out` stays empty.
    const auto takeFree = [&] {
        std::unique_lock lock(m_mutex);
        if (m_free.empty() && m_buffersMade < inflatedBuffers) {
            ++m_buffersMade;
            m_free.push_back({std::make_unique_for_overwrite<unsigned char[]>(inflatedBufferSize), 0});
        }
        m_changed.wait(lock, [this] { return m_stopping || !m_free.empty(); });
        if (m_stopping)
            return false;
        out = std::move(m_free.front());
        m_free.pop_front();
        out->size = 0;
        return true;
    };
    const auto handOn = [&] {
        std::lock_guard lock(m_mutex);
        m_filled.push_back(std::move(*out));
        out.reset();
        m_changed.notify_all();
    };
    bool stopped = !takeFree();
    while (!stopped) {
        if (stream.avail_in == 0) {
            const ssize_t count = readRetrying(m_file.get(), input.data(), input.size());
            if (count < 0) {
                failure = errno;
                break;
            }
            if (count == 0) {
                // The file ended inside a member, so it was cut short. An empty file, in contrast,
                // ends with no data and no failure.
                if (inMember && !onlyTrailingBytes())
                    failure = EILSEQ;
                break;
            }
            // Relaxed order is enough for a plain counter that no other data depends on.
            m_read.fetch_add(uint64_t(count), std::memory_order_relaxed);
            stream.next_in = input.data();
            stream.avail_in = uInt(count);
        }
        if (!inMember) {
            // Zero padding after a member, for example, ends the stream quietly here.
            if (stream.next_in[0] != 0x1f)
                break;
            inMember = true;
        }
        stream.next_out = out->bytes.get() + out->size;
        stream.avail_out = uInt(inflatedBufferSize - out->size);
        const int status = inflate(&stream, Z_NO_FLUSH);
        out->size = inflatedBufferSize - stream.avail_out;
        // Input left in the buffer may already hold the next member, and the reset leaves next_in
        // where it is. The reset also drops the header request, so it is made again.
        if (status == Z_STREAM_END) {
            inflateReset(&stream);
            header = {};
            inflateGetHeader(&stream, &header);
            inMember = false;
            memberEnded = true;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            if (status != Z_DATA_ERROR || !onlyTrailingBytes())
                failure = status == Z_MEM_ERROR ? ENOMEM : EILSEQ;
            break;
        }
        if (out->size == inflatedBufferSize) {
            handOn();
            stopped = !takeFree();
        }
    }
    inflateEnd(&stream);
    // A partly filled buffer is dropped on a failure, though those handed on earlier still reach
    // the reader.
    if (out && out->size > 0 && !failure)
        handOn();
    // Set after the last buffer is queued, so that a reader seeing m_ended has the rest of the
    // data in m_filled.
    std::lock_guard lock(m_mutex);
    m_failure = failure;
    m_ended = true;
    m_changed.notify_all();
}

// Asking for the next buffer gives back the one before, so a pointer holds only until the
// following call.
long GzipInflatingSource::next(const void** buffer)
{
    std::unique_lock lock(m_mutex);
    if (m_handedOut) {
        m_free.push_back(std::move(*m_handedOut));
        m_handedOut.reset();
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_filled.empty() || m_ended; });
    // Queued buffers are drained first; the failure or the end is told once none are left.
    if (m_filled.empty()) {
        errno = m_failure;
        return m_failure ? -1 : 0;
    }
    m_handedOut = std::move(m_filled.front());
    m_filled.pop_front();
    *buffer = m_handedOut->bytes.get();
    return long(m_handedOut->size);
}

long GzipInflatingSource::readCallback(archive* reader, void* data, const void** buffer)
{
    const long count = static_cast<GzipInflatingSource*>(data)->next(buffer);
    if (count < 0)
        archive_set_error(reader, errno, errno == EILSEQ ? "damaged gzip data" : "read failed");
    return count;
}

// No close callback is given: the source stays its owner's and must outlive the reader.
int GzipInflatingSource::openArchive(archive* reader)
{
    return archive_read_open(reader, this, nullptr, readCallback, nullptr);
}

// The failure is known once the thread has ended, so a false answer before then is not final;
// after finish() it is.
bool GzipInflatingSource::isDamaged()
{
    std::lock_guard lock(m_mutex);
    return m_failure == EILSEQ;
}

// A reader may stop before the stream does. Draining the rest takes the thread through the
// remaining members, so damage there is found too.
bool GzipInflatingSource::finish()
{
    const void* buffer = nullptr;
    long count = 0;
    while ((count = next(&buffer)) > 0) { }
    return count == 0;
}
