#include "platform/FileRoutines.h"

#include "platform/FileRoutinesShared.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <liburing.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace FileRoutines;
using namespace FileRoutines::detail;

namespace FileRoutines {

struct SmallFileBatchCopier::Ring
{
    io_uring ring {};
    // The entries queued and not yet completed, in the order they were queued.
    std::vector<uint64_t> pending;
};

SmallFileBatchCopier* SmallFileBatchCopier::forThisThread()
{
    // A kernel that refuses (ENOSYS, or EPERM where io_uring is turned off) is asked once per process.
    static std::atomic<bool> refusedByKernel {false};
    if (refusedByKernel.load(std::memory_order_relaxed)
        || qEnvironmentVariableIntValue("ARVENZO_NO_IO_URING") == 1)
        return nullptr;
    thread_local std::unique_ptr<SmallFileBatchCopier> copier;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        auto made = std::unique_ptr<SmallFileBatchCopier>(new SmallFileBatchCopier);
        made->m_ring = std::make_unique<Ring>();
        if (io_uring_queue_init(unsigned(batchSize * 4), &made->m_ring->ring, 0) == 0) {
            made->m_ring->pending.reserve(batchSize * 2);
            copier = std::move(made);
        } else {
            made->m_ring.reset();
            refusedByKernel = true;
        }
    }
    // A ring given up after a failure leaves this thread's files to the usual way.
    return copier && copier->m_ring ? copier.get() : nullptr;
}

SmallFileBatchCopier::~SmallFileBatchCopier()
{
    if (m_ring)
        io_uring_queue_exit(&m_ring->ring);
}

namespace {

// One file of a batch as it goes through the steps.
struct BatchFile
{
    int source = -1;
    int destination = -1;
    int openResult = 0;
    struct statx opened
    {
    };
    // Descriptors handed to the ring to close, until it says they are closed.
    int closingSource = -1;
    int closingDestination = -1;
    // The destination's close: a failed one (a network volume's late write error) fails the file.
    int closeResult = 0;
};

// The steps' calls are told apart by the completion's data: the file's index and the step.
enum class BatchStep : uint64_t { Open, CloseSource, CloseDestination };

uint64_t stepData(size_t index, BatchStep step)
{
    return uint64_t(index) << 4 | uint64_t(step);
}

std::atomic<int> ringWaitsLeft {0};
std::atomic<int> batchClosesLeft {0};
std::atomic<int> batchCloseErrno {0};

// Counts down an injected fault; true when it falls due now.
bool faultDue(std::atomic<int>& left)
{
    if (left.load(std::memory_order_relaxed) <= 0)
        return false;
    return left.fetch_sub(1) == 1;
}

void takeCompletion(std::vector<BatchFile>& files, uint64_t data, int result)
{
    BatchFile& file = files[size_t(data >> 4)];
    switch (BatchStep(data & 15)) {
    case BatchStep::Open:
        file.openResult = result;
        file.source = result >= 0 ? result : -1;
        break;
    case BatchStep::CloseSource:
        file.closingSource = -1;
        break;
    case BatchStep::CloseDestination:
        file.closingDestination = -1;
        if (faultDue(batchClosesLeft))
            result = -batchCloseErrno.load();
        file.closeResult = result;
        break;
    }
}

// Waits for one completion and gives it to its file; false when the ring failed.
bool takeNext(io_uring& ring, std::vector<BatchFile>& files, std::vector<uint64_t>& pending)
{
    io_uring_cqe* done = nullptr;
    int waited;
    do
        waited = io_uring_wait_cqe(&ring, &done);
    while (waited == -EINTR);
    if (waited < 0)
        return false;
    const uint64_t data = done->user_data;
    const int result = done->res;
    io_uring_cqe_seen(&ring, done);
    // Only this batch's entries are waited for; anything else is no file of it.
    const auto found = std::find(pending.begin(), pending.end(), data);
    if (found == pending.end())
        return true;
    pending.erase(found);
    takeCompletion(files, data, result);
    return true;
}

io_uring_sqe* nextEntry(io_uring& ring)
{
    io_uring_sqe* entry = io_uring_get_sqe(&ring);
    if (!entry) {
        io_uring_submit(&ring);
        entry = io_uring_get_sqe(&ring);
    }
    return entry;
}

enum class RingOutcome {
    Done,
    // Every descriptor the batch's entries opened or closed is accounted for; the ring may go on.
    Failed,
    // As Failed, but the ring holds entries it never took or stopped answering: it must go.
    Broken,
};

// Submits the queued entries and gives each completion to its file.
RingOutcome runSteps(io_uring& ring, std::vector<uint64_t>& pending, std::vector<BatchFile>& files)
{
    if (pending.empty())
        return RingOutcome::Done;
    int submitted;
    do
        submitted = io_uring_submit_and_wait(&ring, unsigned(pending.size()));
    while (submitted == -EINTR);
    // Entries the kernel did not take are the last ones queued; nothing of theirs has run.
    const size_t notTaken = std::min<size_t>(io_uring_sq_ready(&ring), pending.size());
    bool failed = submitted < 0 || notTaken > 0;
    while (!failed && !pending.empty())
        failed = faultDue(ringWaitsLeft) || !takeNext(ring, files, pending);
    if (!failed)
        return RingOutcome::Done;
    // What the kernel took still completes: each descriptor it opens or closes is seen to.
    const std::vector<uint64_t> unsubmitted(pending.end() - ptrdiff_t(notTaken), pending.end());
    pending.resize(pending.size() - notTaken);
    bool drained = true;
    while (drained && !pending.empty())
        drained = takeNext(ring, files, pending);
    for (const uint64_t data : unsubmitted) {
        BatchFile& file = files[size_t(data >> 4)];
        if (BatchStep(data & 15) == BatchStep::CloseSource) {
            ::close(std::exchange(file.closingSource, -1));
        } else if (BatchStep(data & 15) == BatchStep::CloseDestination) {
            const int closed = ::close(std::exchange(file.closingDestination, -1));
            file.closeResult = closed == 0 ? 0 : -errno;
        }
    }
    return unsubmitted.empty() && drained ? RingOutcome::Failed : RingOutcome::Broken;
}

} // namespace

std::vector<std::optional<uint64_t>> SmallFileBatchCopier::copy(int sourceFolder, int destinationFolder,
    const std::vector<QByteArray>& names, const CreationRule& rule, bool copyAttributes)
{
    std::vector<std::optional<uint64_t>> copied(names.size());
    // Injected faults are met file by file, where the tests expect them.
    if (faultsAreArmed() || names.empty() || names.size() > batchSize || !m_ring)
        return copied;
    io_uring& ring = m_ring->ring;
    std::vector<BatchFile> files(names.size());
    const auto queue = [&](size_t index, BatchStep step) {
        io_uring_sqe* entry = nextEntry(ring);
        io_uring_sqe_set_data64(entry, stepData(index, step));
        m_ring->pending.push_back(stepData(index, step));
        return entry;
    };
    // A ring that stopped answering, or holds entries it never took, is not used again.
    const auto run = [&] {
        const RingOutcome outcome = runSteps(ring, m_ring->pending, files);
        if (outcome == RingOutcome::Broken) {
            io_uring_queue_exit(&ring);
            m_ring.reset();
        }
        return outcome == RingOutcome::Done;
    };
    // What a file that is not plain leaves: nothing under its name, no descriptor open.
    const auto giveUp = [&](BatchFile& file, size_t index) {
        if (file.destination >= 0) {
            ::close(file.destination);
            ::unlinkat(destinationFolder, names[index].constData(), 0);
            file.destination = -1;
        }
        if (file.source >= 0) {
            ::close(file.source);
            file.source = -1;
        }
    };

    // Only opens without creation and closes go through the ring, calls the kernel carries out at
    // once; looks, creations and ext4's buffered writes would go to its worker threads, whose
    // switches cost more than the calls themselves, so they stay calls of this thread.
    for (size_t i = 0; i < names.size(); ++i)
        io_uring_prep_openat(queue(i, BatchStep::Open), sourceFolder, names[i].constData(),
            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    // A ring that fails here leaves every file of the batch to the usual way.
    if (!run()) {
        for (size_t i = 0; i < files.size(); ++i)
            giveUp(files[i], i);
        return copied;
    }

    std::unique_ptr<char[]> buffer;
    bool rangeRefused = false;
    const bool sourceKeepsModes = keepsModes(sourceFolder);
    // Data by copy_file_range, or read and write where the volumes refuse it; a file shorter than
    // its look said goes the usual way.
    const auto copyData = [&](const BatchFile& file) {
        const size_t size = size_t(file.opened.stx_size);
        if (size == 0)
            return true;
        if (!rangeRefused) {
            off_t in = 0;
            off_t out = 0;
            const ssize_t moved = ::copy_file_range(file.source, &in, file.destination, &out, size, 0);
            if (moved >= 0 || (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS))
                return moved == ssize_t(size);
            rangeRefused = true;
        }
        if (!buffer)
            buffer = std::make_unique_for_overwrite<char[]>(maximumSize);
        return ::pread(file.source, buffer.get(), size, 0) == ssize_t(size)
            && ::pwrite(file.destination, buffer.get(), size, 0) == ssize_t(size);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        BatchFile& file = files[i];
        if (file.openResult < 0
            || ::statx(file.source, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &file.opened) != 0
            || !S_ISREG(file.opened.stx_mode) || file.opened.stx_size > maximumSize) {
            giveUp(file, i);
            continue;
        }
        FileAttributes attributes;
        attributes.mode = file.opened.stx_mode;
        attributes.uid = file.opened.stx_uid;
        attributes.gid = file.opened.stx_gid;
        if (!sourceKeepsModes)
            attributes = withUsualModeAndOwner(attributes);
        // Made with the source's permission bits (never its set-id bits), as a single copy makes it.
        const mode_t createMode = mode_t(attributes.mode & 0777);
        file.destination = ::openat(destinationFolder, names[i].constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (file.destination < 0) {
            giveUp(file, i);
            continue;
        }
        bool done = copyData(file);
        if (done) {
            // The file as the folder's rule made it, so that an owner or mode it has is not set again.
            struct stat made
            {
            };
            made.st_uid = rule.uid;
            made.st_gid = rule.gid;
            made.st_mode = S_IFREG | (createMode & ~mode_t(rule.umask));
            attributes.accessed = FileTime(std::chrono::seconds(file.opened.stx_atime.tv_sec)
                + std::chrono::nanoseconds(file.opened.stx_atime.tv_nsec));
            attributes.modified = FileTime(std::chrono::seconds(file.opened.stx_mtime.tv_sec)
                + std::chrono::nanoseconds(file.opened.stx_mtime.tv_nsec));
            try {
                // A destination that drops anything is left to the usual way, which says so.
                const MetadataOutcome outcome = applyItemMetadata(
                    file.source, file.destination, {}, {}, attributes, false, copyAttributes, &made);
                done = !outcome.attributesDropped && !outcome.notKept;
            } catch (const std::exception&) {
                done = false;
            }
        }
        if (!done) {
            giveUp(file, i);
            continue;
        }
        io_uring_prep_close(queue(i, BatchStep::CloseSource), file.source);
        io_uring_prep_close(queue(i, BatchStep::CloseDestination), file.destination);
        file.closingSource = std::exchange(file.source, -1);
        file.closingDestination = std::exchange(file.destination, -1);
        copied[i] = file.opened.stx_size;
    }
    run();
    // A file is done once its descriptor closed without an error; one whose close failed, or was
    // never seen to end, is removed and goes the usual way.
    for (size_t i = 0; i < files.size(); ++i) {
        if (copied[i] && (files[i].closeResult < 0 || files[i].closingDestination >= 0)) {
            ::unlinkat(destinationFolder, names[i].constData(), 0);
            copied[i].reset();
        }
    }
    return copied;
}

} // namespace FileRoutines

void FileRoutines::detail::resetBatchFaults()
{
    ringWaitsLeft = 0;
    batchClosesLeft = 0;
}

namespace FileFaults {

void failRingWait(int waitNumber)
{
    ringWaitsLeft = waitNumber;
}

void failBatchClose(int closeNumber, int errnoValue)
{
    batchCloseErrno = errnoValue;
    batchClosesLeft = closeNumber;
}

} // namespace FileFaults
