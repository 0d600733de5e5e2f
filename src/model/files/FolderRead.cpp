#include "model/files/FolderRead.h"

#include "model/files/FileResourceValues.h"
#include "model/files/MergedListings.h"
#include "platform/BackgroundPool.h"
#include "platform/DirectoryReadAhead.h"
#include "platform/FileSystem.h"
#include "platform/MemoryAllocator.h"
#include "platform/SystemError.h"
#include "platform/ThreadPriority.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <numeric>
#include <semaphore>
#include <span>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Entries examined per unit of work: small enough for even spreading, large enough to make the
// hand-over between threads negligible.
constexpr qsizetype folderReadChunk = 512;

// What reading one entry of an open folder found: its attributes, or that it is gone, or that it is
// there but cannot be examined.
struct EntryRead
{
    enum class Outcome : quint8 { Read, Gone, Unexaminable };
    Outcome outcome = Outcome::Gone;
    FileAttributes attributes;
};

EntryRead readFolderEntry(int dirFd, const QByteArray& entryName, bool vanished)
{
    EntryRead read;
    try {
        read.attributes = statAttributesAt(dirFd, entryName, false);
        read.outcome = EntryRead::Outcome::Read;
    } catch (const SystemError& error) {
        const bool gone = vanished || error.posixCode() == ENOENT || error.posixCode() == ENOTDIR
            || ::faccessat(dirFd, entryName.constData(), F_OK, AT_SYMLINK_NOFOLLOW) != 0;
        read.outcome = gone ? EntryRead::Outcome::Gone : EntryRead::Outcome::Unexaminable;
    }
    return read;
}

// The record of one entry of an open folder from what its read found: from its attributes, or from
// its URL alone when they cannot be read; none when the entry is gone.
FileItemPtr recordOfRead(const QByteArray& entryName, const EntryRead& read, const QString& prefix,
    const QSet<QString>& hiddenNames, FileItem::Options& options)
{
    if (read.outcome == EntryRead::Outcome::Gone)
        return nullptr;
    const QString name = decodedFileName(entryName);
    // Keeps every byte of a name that is no UTF-8, so the item stands for this file; the records of
    // the folder share the prefix's text.
    const ItemLocation url = ItemLocation::ofLocalFile(prefix, name);
    options.resourceValues = nullptr;
    if (read.outcome == EntryRead::Outcome::Read) {
        try {
            const FileResourceValues values
                = fileResourceValues(prefix, name, read.attributes, hiddenNames.contains(name));
            options.resourceValues = &values;
            FileItemPtr item = FileItem::fromLocalUrl(url, options);
            options.resourceValues = nullptr;
            return item;
        } catch (const SystemError&) {
            options.resourceValues = nullptr;
        }
    }
    // Not examinable: built from its URL alone, as a failed value read leaves it.
    return FileItem::fromLocalUrl(url, options);
}

// Pieces of entries read and waiting for their records: a read running ahead of the building keeps
// the attributes of no more than these.
constexpr std::ptrdiff_t piecesBetweenSteps = 16;

// What every record of one folder read shares. Once the first rows of a folder of the request's
// `recordsApartFrom` entries or more are handed over, its entries become records in two steps:
// their attributes read on the read's own workers, the records built from those on `recordsPool`,
// so that the reads, half of a record's time, no longer wait for the building.
struct RecordContext
{
    int dirFd;
    QString prefix;
    QSet<QString> hiddenNames;
    FileItem::Options options;
    QThreadPool* recordsPool;
    mutable std::counting_semaphore<> between {piecesBetweenSteps};
    // Set once such a folder's first rows are handed over.
    std::atomic<bool> pipelined {false};
};

// Reads the attributes of `entries` on this thread, then builds their records, on the records pool
// at `priority` or here, and hands them to `finish` in the entries' order (none for one that is
// gone), once built or once the task is cancelled. `entries` is kept until then.
template <typename Entries, typename Finish>
void readThenBuild(
    Entries entries, const RecordContext& context, const TaskHandle& task, int priority, Finish finish)
{
    std::vector<EntryRead> reads;
    reads.reserve(entries.size());
    for (const auto& entry : entries) {
        if (task.isCancelled())
            break;
        reads.push_back(readFolderEntry(context.dirFd, entry.name, entry.vanished()));
    }
    auto build = [&context, &task, entries = std::move(entries), reads = std::move(reads), finish]() {
        // Past a first run of records, a thread makes room in its heap for the next run at once.
        constexpr size_t recordsPerReserve = 16384;
        constexpr size_t bytesPerRecord = 384;
        thread_local size_t builtSinceReserve = 0;
        builtSinceReserve += reads.size();
        if (builtSinceReserve >= recordsPerReserve) {
            builtSinceReserve = 0;
            MemoryAllocator::reserveThreadHeap(recordsPerReserve * bytesPerRecord);
        }
        FileItem::Options own = context.options;
        QList<FileItemPtr> records(qsizetype(entries.size()));
        for (size_t i = 0; i < reads.size() && !task.isCancelled(); ++i)
            records[qsizetype(i)]
                = recordOfRead(entries[i].name, reads[i], context.prefix, context.hiddenNames, own);
        finish(std::move(records));
    };
    // Before the two steps begin, or with the records pool behind, this thread builds the records
    // itself rather than wait for it.
    if (!context.pipelined.load(std::memory_order_relaxed) || !context.between.try_acquire()) {
        build();
        return;
    }
    context.recordsPool->start(
        [&context, build = std::move(build)] {
            ThreadPriority::lowerForBulkWork();
            build();
            context.between.release();
        },
        priority);
}

// A folder this large is shown by its first rows before the whole listing is read.
constexpr qsizetype firstItemsThreshold = 4000;
// How many of its first entries those rows come from: more than a screen holds. They are built in
// small pieces, on every worker at once.
constexpr qsizetype firstItemsCount = 1000;
constexpr qsizetype firstItemsChunk = 128;
// In the order by name those first rows are handed over once this many of them are built, a screen
// and more, and the rest of them as soon as they are: the screen's rows wait for no others.
constexpr qsizetype firstScreenCount = 2 * firstItemsChunk;
// Between two growths of a large folder's rows: the interface thread takes each in one short turn.
constexpr std::chrono::milliseconds growthInterval {250};
// Each growth costs the interface a turn that lengthens with the rows already shown: past this many
// the growths space out in proportion, so that all of them together cost about as much as the rows.
constexpr qsizetype rowsPerGrowthInterval = 250'000;

std::chrono::milliseconds growthIntervalAfter(qsizetype rowsHanded)
{
    return growthInterval * std::max<qsizetype>(1, rowsHanded / rowsPerGrowthInterval);
}
// Records ordered into the growing rows at once, between two growths.
constexpr qsizetype growthRun = 8192;

// Counts some of a pool's work in flight, to wait for it alone.
class PendingWork
{
public:
    void start()
    {
        const std::lock_guard lock(m_mutex);
        ++m_count;
    }
    void finish()
    {
        // Notified under the lock: the waiter may leave, and this go, as soon as it is released.
        const std::lock_guard lock(m_mutex);
        if (--m_count == 0)
            m_done.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    qsizetype m_count = 0;
};

// Work that waits for a moment of the read: held until `open`, started at once from then on. Any
// thread.
class StartGate
{
public:
    void startOrHold(std::function<void()> start)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_open) {
                m_held.push_back(std::move(start));
                return;
            }
        }
        start();
    }
    void open()
    {
        std::vector<std::function<void()>> starts;
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
            starts.swap(m_held);
        }
        for (std::function<void()>& start : starts)
            start();
    }

private:
    std::mutex m_mutex;
    bool m_open = false;
    std::vector<std::function<void()>> m_held;
};

// Records built while a large folder's names are still read: those of entries that sort after its
// first rows, in no order.
struct EarlyRecords
{
    std::mutex mutex;
    QList<FileItemPtr> items;
    // Pieces being built, and what tells the reader that one is done.
    std::atomic<qsizetype> pending {0};
    // The entries given to those pieces so far.
    std::atomic<qsizetype> entries {0};
    std::function<void()> built;
    // Opened at once, or, with few processors, once the first rows are handed over: until then the
    // pieces (counted in `pending`) would take the processors from the names and the first rows.
    StartGate gate;

    QList<FileItemPtr> take()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(items, {});
    }
};

// What the record of an entry given up early is built from: far smaller than the entry, since a
// large folder's entries can all wait for their records at once.
struct NamedEntry
{
    QByteArray name;
    bool gone;

    bool vanished() const { return gone; }
};

// The pool's order of work: the names before the first rows' records, and those before the rest.
constexpr int namesPriority = 2;
constexpr int firstRecordsPriority = 1;
// Entries examined per piece of the work done while the names are read: small, so that the names
// and then the first rows wait little for a worker.
constexpr qsizetype earlyRecordsChunk = 128;

// The entries of the folder being read: those read ahead since the start when there are any, else
// listed now.
class FolderEntries
{
public:
    explicit FolderEntries(const QString& path)
        : m_ahead(DirectoryReadAhead::take(path))
    {
        if (!m_ahead)
            m_own = DirectoryEnumerator::inRanges(path);
    }

    int fd() const { return m_ahead ? m_ahead->fd() : m_own->fd(); }
    // Read ahead: the first folder of a start, read while its window is built.
    bool readAhead() const { return bool(m_ahead); }
    std::vector<DirectoryEntry> nextBatch() { return m_ahead ? m_ahead->nextBatch() : m_own->nextBatch(); }

private:
    std::unique_ptr<DirectoryReadAhead> m_ahead;
    std::unique_ptr<DirectoryEnumerator> m_own;
};

// Reads the whole listing of a large folder in the order by name `sort` and puts first the entries
// of its first rows, in that order, the others after them as they came: their records are built
// first and shown as the first rows, which are then the listing's own, every later entry coming in
// below them. Each batch's names are ordered on the pool while the next one is read, and the records
// of the entries that sort after as many as the first rows hold are built at once, into `early`;
// those entries are left out. Whether the folder was large enough for that.
bool readLeadingFirstByName(FolderEntries& enumerator, std::vector<DirectoryEntry>& entries,
    const SortOptions& sort, const RecordContext& context, EarlyRecords& early, QThreadPool& pool,
    const TaskHandle& task)
{
    FirstItemsByName first(sort, firstItemsCount);
    const int dirFd = enumerator.fd();
    const bool placed = sort.foldersFirst || sort.foldersLast;
    // Records of entries that can never be among the first rows, built in pieces on the pool.
    const auto buildEarly = [&pool, &context, &early, &task](std::vector<NamedEntry> piece) {
        ++early.pending;
        early.entries += qsizetype(piece.size());
        auto work = [&context, &early, &task, piece = std::move(piece)]() mutable {
            ThreadPriority::lowerForBulkWork();
            readThenBuild(std::move(piece), context, task, 0, [&early](QList<FileItemPtr> records) {
                records.removeIf([](const FileItemPtr& item) { return !item; });
                {
                    const std::lock_guard lock(early.mutex);
                    early.items.append(std::move(records));
                }
                --early.pending;
                early.built();
            });
        };
        early.gate.startOrHold([&pool, work = std::move(work)]() mutable { pool.start(std::move(work)); });
    };
    // The entries that may still be among the first rows, with their positions in the listing. A
    // batch goes as soon as its names are ordered: the rest of it is in `early`'s pieces by then.
    std::mutex keptMutex;
    std::vector<std::pair<qsizetype, DirectoryEntry>> kept;
    PendingWork naming;
    // Until one batch is ordered there is no cut to tell most names by, and a batch ordered without
    // one makes a key for every name: the batches read meanwhile wait for the first.
    StartGate afterFirst;
    // Batches are added by the reading thread alone.
    bool firstAdded = false;
    const auto addBatch = [&](qsizetype offset, std::vector<DirectoryEntry> batch) {
        naming.start();
        const bool isFirst = !std::exchange(firstAdded, true);
        std::function<void()> order = [&first, &naming, &buildEarly, &keptMutex, &kept, &afterFirst, dirFd,
                                          placed, offset, isFirst, batch = std::move(batch)]() mutable {
            std::vector<QByteArrayView> names;
            names.reserve(batch.size());
            std::vector<bool> folderLike(batch.size());
            for (size_t i = 0; i < batch.size(); ++i) {
                names.push_back(batch[i].name);
                bool folder = batch[i].type == DirectoryEntryType::Directory;
                // A link to a folder is placed with the folders, as its record will be.
                if (batch[i].type == DirectoryEntryType::SymbolicLink && placed) {
                    try {
                        folder = statAttributesAt(dirFd, batch[i].name, true).isDirectory();
                    } catch (const SystemError&) { }
                }
                folderLike[i] = folder;
            }
            const std::vector<qsizetype> never = first.add(offset, names, folderLike);
            std::vector<bool> givenUp(batch.size());
            std::vector<NamedEntry> piece;
            for (const qsizetype position : never) {
                DirectoryEntry& entry = batch[size_t(position - offset)];
                givenUp[size_t(position - offset)] = true;
                piece.push_back({std::move(entry.name), entry.vanished()});
                if (qsizetype(piece.size()) == earlyRecordsChunk)
                    buildEarly(std::exchange(piece, {}));
            }
            if (!piece.empty())
                buildEarly(std::move(piece));
            {
                const std::lock_guard lock(keptMutex);
                for (size_t i = 0; i < batch.size(); ++i) {
                    if (!givenUp[i])
                        kept.emplace_back(offset + qsizetype(i), std::move(batch[i]));
                }
            }
            std::vector<DirectoryEntry>().swap(batch);
            if (isFirst)
                afterFirst.open();
            naming.finish();
        };
        if (isFirst)
            pool.start(std::move(order), namesPriority);
        else
            afterFirst.startOrHold(
                [&pool, order = std::move(order)]() mutable { pool.start(std::move(order), namesPriority); });
    };
    // Declared after what the pool's work refers to, so that leaving (an exception included) waits
    // for the naming first; the records built early refer to what the caller keeps.
    struct WaitForNaming
    {
        PendingWork& naming;
        ~WaitForNaming() { naming.wait(); }
    } waitForNaming {naming};
    // Batches read before the folder showed itself large; a folder too small to grow orders nothing.
    std::vector<std::vector<DirectoryEntry>> waiting;
    qsizetype waitingCount = 0;
    qsizetype added = 0;
    std::vector<DirectoryEntry> next = std::move(entries);
    for (;;) {
        waitingCount += qsizetype(next.size());
        waiting.push_back(std::move(next));
        if (added + waitingCount >= firstItemsThreshold) {
            for (std::vector<DirectoryEntry>& batch : waiting) {
                const qsizetype count = qsizetype(batch.size());
                addBatch(added, std::move(batch));
                added += count;
            }
            waiting.clear();
            waitingCount = 0;
        }
        if (task.isCancelled())
            return false;
        next = enumerator.nextBatch();
        if (next.empty())
            break;
    }
    if (added == 0) {
        entries.clear();
        entries.reserve(size_t(waitingCount));
        for (std::vector<DirectoryEntry>& batch : waiting)
            entries.insert(
                entries.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        return false;
    }
    naming.wait();
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<bool> taken(kept.size());
    entries.clear();
    entries.reserve(kept.size());
    for (const qsizetype position : first.take()) {
        const auto found = std::lower_bound(kept.begin(), kept.end(), position,
            [](const auto& entry, qsizetype at) { return entry.first < at; });
        taken[size_t(found - kept.begin())] = true;
        entries.push_back(std::move(found->second));
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!taken[i])
            entries.push_back(std::move(kept[i].second));
    }
    return true;
}

// Reads the folder batch by batch and builds each batch's records on the pool while the next batch
// is read. The records come back in listing order, a gone entry as none; or, once a large folder
// has been handed over as it grows, sorted (`sorted`) and without the gone ones.
void readEnumeratedFolder(const FolderReadRequest& request, const QString& folderPath,
    const FileItem::Options& options, QThreadPool& pool, const TaskHandle& task, QList<FileItemPtr>& items,
    bool& sorted)
{
    FolderEntries enumerator(folderPath);
    QThreadPool recordsPool;
    const int workers = pool.maxThreadCount();
    // A record's building takes about half as long as its read.
    const int recordWorkers = std::max(workers / 2, 1);
    recordsPool.setMaxThreadCount(recordWorkers);
    RecordContext context {enumerator.fd(), folderPath == QLatin1String("/") ? folderPath : folderPath + u'/',
        hiddenNamesOfFolder(folderPath), options, &recordsPool};
    // The entries of a batch go once its last piece of work is done: a large folder's entries would
    // otherwise stay beside all of its records.
    struct Batch
    {
        explicit Batch(std::vector<DirectoryEntry> read)
            : entries(std::move(read))
        { }
        std::vector<DirectoryEntry> entries;
        std::atomic<qsizetype> pending {0};
    };
    // One piece of work: the slots it fills, and whether they are filled. The last piece of a batch
    // names the batch's slots, which go once its records are taken.
    struct Piece
    {
        Piece(FileItemPtr* first, qsizetype size, QList<FileItemPtr>* batchSlots)
            : out(first)
            , count(size)
            , slotsOfBatch(batchSlots)
        { }
        FileItemPtr* out;
        qsizetype count;
        QList<FileItemPtr>* slotsOfBatch;
        std::atomic<bool> done {false};
    };
    std::mutex pieceMutex;
    std::condition_variable pieceDone;
    EarlyRecords early;
    // Only while a start's window is built beside the read: a window already shown leaves the
    // processors free.
    const bool gateHeld = request.fewProcessors && enumerator.readAhead();
    if (!gateHeld)
        early.gate.open();
    // Told by the interface once the first rows are on the screen: until then one worker alone builds
    // the other records, since all of them would take the processors from the rows' painting.
    const auto rowsShown = std::make_shared<std::atomic<bool>>(false);
    bool waitingForRows = false;
    early.built = [&pieceMutex, &pieceDone] {
        // Taken once, so that the reader cannot miss this between its look at the work and its wait.
        {
            const std::lock_guard lock(pieceMutex);
        }
        pieceDone.notify_one();
    };
    // Deques keep their elements in place as they grow: the pool's work refers to them.
    std::deque<Batch> batches;
    std::deque<QList<FileItemPtr>> built;
    std::deque<Piece> pieces;
    // Declared last, so that leaving (an exception included) waits for the work first. The records
    // pool's work is started by the read pool's alone.
    struct WaitForPool
    {
        QThreadPool& pool;
        QThreadPool& records;
        ~WaitForPool()
        {
            pool.waitForDone();
            records.waitForDone();
        }
    } waitForPool {pool, recordsPool};

    // The folder is large by its names, whatever number of entries is left to examine.
    bool ledByName = false;
    bool releaseAfterFirstRows = false;
    qsizetype seen = 0;
    const auto submit = [&](Batch& batch) {
        const qsizetype count = qsizetype(batch.entries.size());
        // Slots taken once: the workers write to distinct ones and never detach the list.
        QList<FileItemPtr>& batchSlots = built.emplace_back(count);
        FileItemPtr* const out = batchSlots.data();
        QList<qsizetype> starts;
        for (qsizetype start = 0; start < count;) {
            starts << start;
            start += seen + start < firstItemsCount
                ? std::min(firstItemsChunk, firstItemsCount - seen - start)
                : folderReadChunk;
        }
        seen += count;
        batch.pending = starts.size();
        const qsizetype before = seen - count;
        for (qsizetype k = 0; k < starts.size(); ++k) {
            const qsizetype start = starts[k];
            const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : count;
            Piece* const piece = &pieces.emplace_back(
                out + start, end - start, k + 1 == starts.size() ? &batchSlots : nullptr);
            const bool firstRows = before + start < firstItemsCount;
            auto work
                = [&batch, &context, &task, &pieceMutex, &pieceDone, out, piece, start, end, firstRows] {
                      ThreadPriority::lowerForBulkWork();
                      readThenBuild(std::span<const DirectoryEntry>(batch.entries)
                                        .subspan(size_t(start), size_t(end - start)),
                          context, task, firstRows ? firstRecordsPriority : 0,
                          [&batch, &pieceMutex, &pieceDone, out, piece, start](QList<FileItemPtr> records) {
                              std::move(records.begin(), records.end(), out + start);
                              if (--batch.pending == 0)
                                  std::vector<DirectoryEntry>().swap(batch.entries);
                              {
                                  const std::lock_guard lock(pieceMutex);
                                  piece->done = true;
                              }
                              pieceDone.notify_one();
                          });
                  };
            // The first rows' records go before any other still waiting. The other entries of a
            // folder led by its names wait with the records built early: the first rows need only
            // their own.
            if (firstRows)
                pool.start(std::move(work), firstRecordsPriority);
            else if (ledByName)
                early.gate.startOrHold(
                    [&pool, work = std::move(work)]() mutable { pool.start(std::move(work)); });
            else
                pool.start(std::move(work));
        }
    };

    // A large folder grows: its records are taken from the pieces done, in listing order, and handed
    // over sorted now and then.
    std::optional<GrowingItemSort> growth;
    QList<FileItemPtr> ready;
    size_t nextPiece = 0;
    bool grew = false;
    // Handed over in part, in the order by name: the rest of the first rows goes at once when built.
    bool firstRowsLeft = false;
    qsizetype handed = 0;
    QElapsedTimer sinceGrowth;
    // Once every name is read: how soon the rest would be built at the pace since the first rows.
    bool allNamesRead = false;
    qsizetype builtAtFirstRows = 0;
    QElapsedTimer sinceFirstRows;
    const auto takeReady = [&](qsizetype upTo) {
        while (nextPiece < pieces.size() && pieces[nextPiece].done && ready.size() < upTo) {
            Piece& piece = pieces[nextPiece++];
            for (qsizetype i = 0; i < piece.count; ++i) {
                if (piece.out[i])
                    ready.append(std::move(piece.out[i]));
            }
            // The batch's earlier pieces were taken before this one.
            if (piece.slotsOfBatch)
                *piece.slotsOfBatch = {};
        }
    };
    // How many entries the pieces from `first` up to `last` examine.
    const auto examinedBetween = [&pieces](size_t first, size_t last) {
        return std::accumulate(pieces.begin() + std::ptrdiff_t(first), pieces.begin() + std::ptrdiff_t(last),
            qsizetype(0), [](qsizetype sum, const Piece& piece) { return sum + piece.count; });
    };
    const auto restBuiltWithin = [&](std::chrono::milliseconds interval) {
        const qsizetype built = growth->size() + ready.size() - builtAtFirstRows;
        const qint64 elapsed = sinceFirstRows.elapsed();
        if (!allNamesRead || built <= 0 || elapsed <= 0)
            return false;
        const qsizetype rest = examinedBetween(nextPiece, pieces.size()) + early.pending * earlyRecordsChunk;
        return double(rest) * double(elapsed) / double(built) < double(interval.count());
    };
    const auto grow = [&] {
        if (grew && !context.pipelined && seen + early.entries >= request.recordsApartFrom)
            context.pipelined = true;
        if (waitingForRows && (rowsShown->load() || sinceGrowth.elapsed() >= growthInterval.count())) {
            waitingForRows = false;
            pool.setMaxThreadCount(workers);
            recordsPool.setMaxThreadCount(recordWorkers);
        }
        if (!growth) {
            if (!request.grown || (seen < firstItemsThreshold && !ledByName))
                return;
            growth.emplace(request.sort);
        }
        if (!grew) {
            // The first rows: those of the first entries, as soon as they are built.
            takeReady(firstItemsCount);
            const qsizetype built = examinedBetween(0, nextPiece);
            if (nextPiece < pieces.size() && built < (ledByName ? firstScreenCount : firstItemsCount))
                return;
            firstRowsLeft = nextPiece < pieces.size() && built < firstItemsCount;
        } else {
            takeReady(std::numeric_limits<qsizetype>::max());
            ready.append(early.take());
            // Ordered in as they come, so that little is left to order once the last is built.
            if (ready.size() >= growthRun)
                growth->add(std::exchange(ready, {}));
            const bool firstRowsBuilt = firstRowsLeft
                && (nextPiece == pieces.size() || examinedBetween(0, nextPiece) >= firstItemsCount);
            if (firstRowsBuilt)
                firstRowsLeft = false;
            else if (sinceGrowth.elapsed() < growthIntervalAfter(handed).count()
                || (ready.isEmpty() && growth->size() == handed))
                return;
            // The whole listing follows soon: a growth now would cost the interface a second large
            // turn, and both lists would be held at once.
            else if (restBuiltWithin(growthIntervalAfter(handed)))
                return;
        }
        growth->add(std::exchange(ready, {}));
        if (task.isCancelled())
            return;
        if (!grew && gateHeld && request.firstRowsShown) {
            request.firstRowsShown([rowsShown] { *rowsShown = true; });
            waitingForRows = true;
            pool.setMaxThreadCount(1);
            recordsPool.setMaxThreadCount(1);
        }
        request.grown(growth->items());
        handed = growth->size();
        if (!grew)
            early.gate.open();
        // The batches read ahead at a start all came at once and are gone now: their pages would
        // stay in the reading thread's heap beside every record built next. Given back once the
        // first rows are on their way, which they would otherwise wait for.
        if (std::exchange(releaseAfterFirstRows, false))
            MemoryAllocator::releaseFreePages();
        if (!grew) {
            builtAtFirstRows = growth->size();
            sinceFirstRows.start();
        }
        grew = true;
        sinceGrowth.start();
    };

    std::vector<DirectoryEntry> first = enumerator.nextBatch();
    if (first.empty())
        return;
    // In the order by name, a large folder's first rows are known from its names alone: they are all
    // read first, the entries that sort after those rows examined meanwhile, and the first rows'
    // entries examined as soon as the names are in.
    if (request.grown && request.sort.sorting == FileSortType::Name)
        ledByName = readLeadingFirstByName(enumerator, first, request.sort, context, early, pool, task);
    releaseAfterFirstRows = ledByName && enumerator.readAhead();
    submit(batches.emplace_back(std::move(first)));
    while (!task.isCancelled()) {
        grow();
        std::vector<DirectoryEntry> next = enumerator.nextBatch();
        if (next.empty())
            break;
        submit(batches.emplace_back(std::move(next)));
    }
    allNamesRead = true;
    // The listing is read: the pieces still built are waited for, growing the rows meanwhile.
    while (!task.isCancelled()) {
        grow();
        if (!growth)
            break;
        std::unique_lock lock(pieceMutex);
        if (early.pending == 0
            && std::all_of(pieces.begin() + std::ptrdiff_t(nextPiece), pieces.end(),
                [](const Piece& piece) { return bool(piece.done); }))
            break;
        using namespace std::chrono_literals;
        pieceDone.wait_for(lock, !grew ? 5ms : waitingForRows ? 2ms : growthInterval / 5);
    }
    pool.waitForDone();
    recordsPool.waitForDone();
    if (growth) {
        // What the read of a large folder's names leaves is let go of by then: a million blocks of
        // names freed by the workers, merged again by the allocator.
        releaseInBackground(std::move(enumerator));
        if (task.isCancelled())
            return;
        takeReady(std::numeric_limits<qsizetype>::max());
        ready.append(early.take());
        items = growth->take(std::exchange(ready, {}));
        sorted = true;
        return;
    }
    qsizetype total = 0;
    for (const QList<FileItemPtr>& part : built)
        total += part.size();
    items.reserve(total);
    for (QList<FileItemPtr>& part : built) {
        items.append(std::move(part));
        part = {};
    }
}

} // namespace

int folderReadWorkers(const QString& path, bool ordinaryLocation, int processorCount)
{
    if (!ordinaryLocation)
        return std::max(processorCount - 2, 2);
    // Below a named volume (the Linux form of "/Volumes/") reads are kept fewer.
    return Volumes::shared().namedVolumeRoot(path) ? 4 : 6;
}

FolderReadResult readLocalFolder(const FolderReadRequest& request, const TaskHandle& task)
{
    FolderReadResult result;
    const QString folderPath = QDir::cleanPath(localFilePath(request.folder));
    bool sorted = false;
    FileItem::Options options;
    options.parent = request.parent;
    options.extras = request.extras;
    options.settings = request.settings;
    const int workers = std::max(request.workers, 1);
    QThreadPool pool;
    pool.setMaxThreadCount(workers);

    // Each named file examined on its own; `existing` leaves out those that are gone.
    const auto examineEach = [&](const QList<QUrl>& urls, bool existing) {
        result.items.resize(urls.size());
        QList<qsizetype> starts;
        for (qsizetype i = 0; i < urls.size(); i += folderReadChunk)
            starts << i;
        QtConcurrent::blockingMap(&pool, starts, [&](qsizetype start) {
            const qsizetype end = std::min(start + folderReadChunk, urls.size());
            for (qsizetype i = start; i < end && !task.isCancelled(); ++i) {
                if (const auto device = request.deviceAttributes.constFind(urls[i]);
                    device != request.deviceAttributes.constEnd()) {
                    result.items[i]
                        = FileItem::fromDeviceAttributes(*device, urls[i], request.parent, request.settings);
                    continue;
                }
                if (existing && !statAttributesIfAny(localFilePath(urls[i])))
                    continue;
                result.items[i] = FileItem::fromLocalUrl(urls[i], options);
            }
        });
    };
    if (request.urls) {
        examineEach(*request.urls, true);
    } else if (folderPath == userTrashPath()) {
        // The Trash merges several folders: its listing names them, and each is examined on its own.
        QList<QUrl> urls;
        try {
            urls = contentsOfDirectoryMerged(request.folder);
        } catch (const SystemError&) {
            result.error = std::current_exception();
            return result;
        }
        if (task.isCancelled()) {
            result.cancelled = true;
            return result;
        }
        examineEach(urls, false);
        // Each item's record says when it was deleted and where from.
        QtConcurrent::blockingMap(&pool, result.items, [&task](const FileItemPtr& item) {
            if (!item || task.isCancelled())
                return;
            if (const std::optional<TrashRecord> record = trashRecordOfItem(item->path())) {
                FileItemRareValues& values = item->editRare();
                values.trashDeletionDate = record->deletionDate;
                values.trashOriginalPath = record->originalPath;
            }
        });
    } else {
        try {
            readEnumeratedFolder(request, folderPath, options, pool, task, result.items, sorted);
        } catch (const SystemError&) {
            result.error = std::current_exception();
            return result;
        }
    }
    if (task.isCancelled()) {
        result.items.clear();
        result.cancelled = true;
        return result;
    }
    if (!sorted) {
        result.items.removeIf([](const FileItemPtr& item) { return !item; });
        sortFileItems(result.items, request.sort);
    }
    if (task.isCancelled()) {
        result.items.clear();
        result.cancelled = true;
    }
    return result;
}

EntriesReadResult readFolderEntries(
    const FolderReadRequest& request, const QSet<QByteArray>& names, const TaskHandle& task)
{
    EntriesReadResult result;
    const QString folderPath = QDir::cleanPath(localFilePath(request.folder));
    const QString prefix = folderPath == QLatin1String("/") ? folderPath : folderPath + u'/';
    FileDescriptor folder(
        ::open(encodedFileName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid()) {
        result.error = std::make_exception_ptr(SystemError::file(errno, folderPath, false));
        return result;
    }
    FileItem::Options options;
    options.parent = request.parent;
    options.extras = request.extras;
    options.settings = request.settings;
    const QSet<QString> hiddenNames = hiddenNamesOfFolder(folderPath);
    for (const QByteArray& name : names) {
        if (task.isCancelled()) {
            result.cancelled = true;
            result.items.clear();
            return result;
        }
        if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
            continue;
        result.urls.insert(localFileURL(prefix + decodedFileName(name)));
        if (FileItemPtr item
            = recordOfRead(name, readFolderEntry(folder.get(), name, false), prefix, hiddenNames, options))
            result.items.append(std::move(item));
    }
    sortFileItems(result.items, request.sort);
    return result;
}

QList<qsizetype> rowsOfURLs(const QList<FileItemPtr>& items, const QSet<QUrl>& urls)
{
    QList<qsizetype> rows;
    if (urls.isEmpty())
        return rows;
    // The name a record shows follows from its URL and is far quicker to compare: the URLs are
    // compared only for the records whose name matches.
    QSet<QString> names;
    names.reserve(urls.size());
    for (const QUrl& url : urls)
        names.insert(fullFileNameOfPath(localFilePath(url)));
    for (qsizetype row = 0; row < items.size(); ++row) {
        const FileItem& item = *items[row];
        if (names.contains(item.fullFileName) && urls.contains(item.url))
            rows.append(row);
    }
    return rows;
}

QList<FileItemPtr> mergeChangedEntries(const QList<FileItemPtr>& items, const QList<qsizetype>& replacedRows,
    const QList<FileItemPtr>& fresh, const SortOptions& sort)
{
    // The records that stay, and for each replaced one the number of staying records before it.
    QList<FileItemPtr> kept;
    kept.reserve(items.size());
    QHash<QUrl, qsizetype> placeOfReplaced;
    qsizetype next = 0;
    for (const qsizetype row : replacedRows) {
        if (row < next || row >= items.size())
            continue;
        kept.append(items.mid(next, row - next));
        placeOfReplaced.insert(items[row]->url, kept.size());
        next = row + 1;
    }
    kept.append(items.mid(next));
    // Keys of the records compared, each made once.
    std::unordered_map<const FileItem*, FileSortKey> keys;
    const auto keyOf = [&](const FileItem& item) -> const FileSortKey& {
        auto found = keys.find(&item);
        if (found == keys.end())
            found = keys.emplace(&item, makeFileSortKey(item, sort)).first;
        return found->second;
    };
    const auto before
        = [&](const FileItem& a, const FileItem& b) { return compareFileItems(keyOf(a), keyOf(b), sort); };
    // Where each fresh record goes among the kept ones: before kept[place].
    QList<std::pair<qsizetype, qsizetype>> places; // (place, index in fresh)
    places.reserve(fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        const FileItem& item = *fresh[i];
        const auto old = placeOfReplaced.constFind(item.url);
        if (old != placeOfReplaced.cend()) {
            const qsizetype place = *old;
            if ((place == 0 || !before(item, *kept[place - 1]))
                && (place == kept.size() || !before(*kept[place], item))) {
                places.append({place, i});
                continue;
            }
        }
        const auto after = std::upper_bound(kept.cbegin(), kept.cend(), fresh[i],
            [&](const FileItemPtr& a, const FileItemPtr& b) { return before(*a, *b); });
        places.append({after - kept.cbegin(), i});
    }
    std::stable_sort(
        places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    QList<FileItemPtr> merged;
    merged.reserve(kept.size() + fresh.size());
    next = 0;
    for (const auto& [place, index] : std::as_const(places)) {
        while (next < place)
            merged.append(kept[next++]);
        merged.append(fresh[index]);
    }
    while (next < kept.size())
        merged.append(kept[next++]);
    return merged;
}

QString itemChangeKey(const FileItem& item)
{
    if (const std::optional<QByteArray>& generation = item.rare().generation;
        generation && !generation->isEmpty())
        return QStringLiteral("g") + QString::fromLatin1(generation->toBase64());
    const qint64 nanoseconds
        = item.contentModificationDate ? item.contentModificationDate->toMSecsSinceEpoch() * 1'000'000 : 0;
    return QStringLiteral("m%1s%2").arg(nanoseconds).arg(item.fileSize());
}

void reuseOldItemValues(FileItem& item, const FileItem& old, const QList<FileSortType>& extras)
{
    item.setDuration(old.duration());
    item.itemCount = old.itemCount;
    const bool unchanged
        = old.isPackage ? item.fileSize() == old.fileSize() : itemChangeKey(item) == itemChangeKey(old);
    if (unchanged && old.cloudStateActualized) {
        item.copyThumbnails(old);
    }
    item.setColorTags(old.colorTags());
    if (old.cloudStateActualized)
        item.cloudState = old.cloudState;
    item.gitStatus = old.gitStatus;
    item.gitStaged = old.gitStaged;
    if (!extras.contains(FileSortType::FinderComment))
        item.setFinderComment(old.finderComment());
    if (!extras.contains(FileSortType::Rating))
        item.starRating = old.starRating;
    if (!extras.contains(FileSortType::PixelSize)) {
        item.imPixelWidth = old.imPixelWidth;
        item.imPixelHeight = old.imPixelHeight;
    }
}
