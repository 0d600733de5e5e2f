/*
 * Gathers what the workers of an operation report and turns it into its byte count, file name,
 * title, speed and remaining time. Workers change locked or atomic state and then ask for an
 * update; postOnce merges such requests and runs the step on the main queue. Separately, a timer
 * refreshes the byte total and then the throughput computed from it. Running files are counted in
 * ongoingFilesBytes and finished ones in the counters, and the two sums together make the progress
 * in bytes. Where both locks are needed, m_countersLock is taken before the one inside SafeDict.
 */
#include "model/operations/OperationProgress.h"

#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

void SafeDict::setValue(const QUrl& key, uint64_t value)
{
    std::unique_lock guard(m_lock);
    m_threadUnsafeDict.insert_or_assign(key, value);
    // Mirrors the table's size so that an empty table is seen without locking. It is stored while
    // the lock is held, so it follows the table's changes in order.
    m_count.store(m_threadUnsafeDict.size());
}

// A key is only ever set before its updates and removal, by the same worker: an empty table as read
// by that worker holds no entry of its.
bool SafeDict::updateValue(const QUrl& key, uint64_t value)
{
    if (m_count.load() == 0)
        return false;
    std::unique_lock guard(m_lock);
    auto found = m_threadUnsafeDict.find(key);
    // An absent key is not inserted, so a late report can't bring back a file that removeValue has
    // taken out.
    if (found == m_threadUnsafeDict.end())
        return false;
    found->second = value;
    return true;
}

std::optional<uint64_t> SafeDict::removeValue(const QUrl& key)
{
    if (m_count.load() == 0)
        return std::nullopt;
    std::unique_lock guard(m_lock);
    auto found = m_threadUnsafeDict.find(key);
    if (found == m_threadUnsafeDict.end())
        return std::nullopt;
    const uint64_t value = found->second;
    m_threadUnsafeDict.erase(found);
    m_count.store(m_threadUnsafeDict.size());
    return value;
}

std::vector<QUrl> SafeDict::keysSnapshot() const
{
    std::shared_lock guard(m_lock);
    std::vector<QUrl> keys;
    keys.reserve(m_threadUnsafeDict.size());
    for (const auto& entry : m_threadUnsafeDict)
        keys.push_back(entry.first);
    return keys;
}

std::vector<uint64_t> SafeDict::valuesSnapshot() const
{
    std::shared_lock guard(m_lock);
    std::vector<uint64_t> values;
    values.reserve(m_threadUnsafeDict.size());
    for (const auto& entry : m_threadUnsafeDict)
        values.push_back(entry.second);
    return values;
}

uint64_t SafeDict::sum() const
{
    if (m_count.load() == 0)
        return 0;
    std::shared_lock guard(m_lock);
    uint64_t total = 0;
    for (const auto& entry : m_threadUnsafeDict)
        total += entry.second;
    return total;
}

// A key already listed moves to the end with its new size. The file takes the name unless a listed
// one is strictly larger: with 10 and 30 listed, a new 30 takes it and a 20 doesn't.
bool OperationProgress::NamedFile::addFile(const QString& key, uint64_t size)
{
    const auto same
        = std::find_if(sizes.begin(), sizes.end(), [&](const auto& entry) { return entry.first == key; });
    if (same != sizes.end())
        sizes.erase(same);
    sizes.emplace_back(key, size);
    for (const auto& entry : sizes)
        if (entry.second > size)
            return false;
    shown = key;
    return true;
}

bool OperationProgress::NamedFile::removeFile(const QString& key)
{
    const auto found
        = std::find_if(sizes.begin(), sizes.end(), [&](const auto& entry) { return entry.first == key; });
    if (found != sizes.end())
        sizes.erase(found);
    if (shown != key)
        return false;
    shown.reset();
    uint64_t largest = 0;
    // The largest of the rest, ties to the one that started first.
    for (const auto& entry : sizes) {
        // The first entry is taken without comparing sizes, so a file of size 0 can be named too.
        if (!shown || entry.second > largest) {
            shown = entry.first;
            largest = entry.second;
        }
    }
    return true;
}

// Local files give a path that starts with “/”, others a URL that starts with its scheme;
// shownFile tells them apart by that first character.
QString OperationProgress::namedFileKey(const QUrl& url)
{
    return url.isLocalFile() ? localFilePath(url) : url.toString(QUrl::FullyEncoded);
}

OperationProgress::OperationProgress()
    : timer(0.5)
{
    progress.setCancellable(true);
    progress.setPausable(false);
    timer.eventHandler = [this] {
        // The order matters: updateThroughput samples the count that updateCompletedBytes has just
        // set.
        updateCompletedBytes();
        updateThroughput();
    };
    timer.resume();
}

OperationProgress::~OperationProgress()
{
    *m_alive = false;
    timer.suspend();
}

OperationProgress::Counters OperationProgress::counters() const
{
    // Copying under the lock keeps the bytes and the item count of one moment together.
    std::lock_guard guard(m_countersLock);
    return m_counters;
}

void OperationProgress::fileStarted(const QUrl& url, uint64_t size)
{
    fileStarted(namedFileKey(url), size);
}

void OperationProgress::fileEnded(const QUrl& url)
{
    fileEnded(namedFileKey(url));
}

// fileEnded must get the same key, or the entry stays listed and can go on holding the name.
void OperationProgress::fileStarted(const QString& path, uint64_t size)
{
    bool changedName = false;
    {
        std::lock_guard guard(m_namedFileLock);
        changedName = m_namedFile.addFile(path, size);
        // Small files that went before it are done by the time it ends.
        m_newestSmallFile.clear();
    }
    if (changedName)
        scheduleFileNameUpdate();
}

void OperationProgress::smallFileStarted(const QString& path)
{
    // One worker per name update gets past this line; the others just read the flag and skip the
    // lock. updateFileName sets the flag again.
    if (!m_smallFileWanted.load() || !m_smallFileWanted.exchange(false))
        return;
    bool shown = false;
    {
        std::lock_guard guard(m_namedFileLock);
        m_newestSmallFile = path;
        shown = !m_namedFile.shown;
    }
    // With a larger file shown, no update is requested here that would set the flag again, so the
    // else branch does it at once.
    if (shown)
        scheduleFileNameUpdate();
    else
        m_smallFileWanted = true;
}

void OperationProgress::fileEnded(const QString& path)
{
    bool changedName = false;
    {
        std::lock_guard guard(m_namedFileLock);
        changedName = m_namedFile.removeFile(path);
    }
    if (changedName)
        scheduleFileNameUpdate();
}

std::optional<QUrl> OperationProgress::shownFile() const
{
    std::optional<QString> key;
    {
        std::lock_guard guard(m_namedFileLock);
        key = m_namedFile.shown;
        if (!key && !m_newestSmallFile.isEmpty())
            key = m_newestSmallFile;
    }
    if (!key)
        return std::nullopt;
    return key->startsWith(u'/') ? localFileURL(*key) : QUrl(*key, QUrl::StrictMode);
}

void OperationProgress::setUpdater(bool)
{
    emit changed();
}

void OperationProgress::updateCompletedBytes()
{
    if (!showBytes())
        return;
    // The lock spans both the sum and the store, so an older total can't overwrite the one
    // itemFinished sets. With 100 bytes finished and files at 30 and 20, the count becomes 150.
    std::lock_guard guard(m_countersLock);
    progress.setCompletedUnitCount(int64_t(ongoingFilesBytes.sum() + m_counters.completedFilesBytes));
}

uint64_t OperationProgress::itemFinished(uint64_t size)
{
    std::lock_guard guard(m_countersLock);
    m_counters.completedFilesBytes += size;
    if (showBytes())
        progress.setCompletedUnitCount(int64_t(ongoingFilesBytes.sum() + m_counters.completedFilesBytes));
    // Counted under the lock, so workers finishing together each get a different number.
    return ++m_counters.itemsCompleted;
}

void OperationProgress::postOnce(PostedStep& posted, void (OperationProgress::*step)())
{
    // Looked at before it is claimed: workers asking while a step is queued only read the flag.
    if (posted.queued.load() || posted.queued.exchange(true))
        return;
    // The record may go before the queued step runs; the flag says whether it still exists.
    auto run = [this, alive = m_alive, &posted, step] {
        // `posted` is part of the record too, so nothing may be touched before this check. No lock
        // joins the check to the use: the record has to be destroyed on the main thread, where the
        // steps run.
        if (!*alive)
            return;
        posted.lastRun = std::chrono::steady_clock::now().time_since_epoch().count();
        // Cleared before the step runs, so a request made during it queues another run instead of
        // being lost.
        posted.queued = false;
        (this->*step)();
    };
    const auto sinceLastRun = std::chrono::steady_clock::now().time_since_epoch()
        - std::chrono::steady_clock::duration(posted.lastRun.load());
    // Runs stay at least stepInterval apart. Were that 100 ms and the last run 30.5 ms ago, the
    // wait would be 69.5 ms, rounded up to 70 so that it doesn't end early.
    if (sinceLastRun >= stepInterval)
        DispatchQueue::main().async(std::move(run));
    else
        DispatchQueue::main().asyncAfter(
            std::chrono::ceil<std::chrono::milliseconds>(stepInterval - sinceLastRun), std::move(run));
}

void OperationProgress::scheduleFileNameUpdate()
{
    postOnce(m_fileNamePosted, &OperationProgress::updateFileName);
}

void OperationProgress::schedulePulse()
{
    postOnce(m_pulsePosted, &OperationProgress::changed);
}

void OperationProgress::scheduleTitle(const QString& title)
{
    {
        std::lock_guard guard(m_queuedTitleLock);
        m_queuedTitle = title;
        // Without this, applyQueuedTitle would prefer an earlier counted title to the plain one.
        m_queuedTitleMaker = nullptr;
    }
    postOnce(m_titlePosted, &OperationProgress::applyQueuedTitle);
}

void OperationProgress::scheduleCountedTitle(CountedTitle make, uint64_t done)
{
    // Workers finish out of order: the highest count is the latest.
    uint64_t known = m_queuedTitleCount.load();
    // A failed exchange reloads `known`, and the loop stops once that is no lower than `done`:
    // after 9 is stored, a late 8 changes nothing.
    while (known < done && !m_queuedTitleCount.compare_exchange_weak(known, done)) { }
    if (m_queuedTitleMaker.load() != make)
        m_queuedTitleMaker = make;
    postOnce(m_titlePosted, &OperationProgress::applyQueuedTitle);
}

void OperationProgress::applyQueuedTitle()
{
    QString latest;
    if (const CountedTitle make = m_queuedTitleMaker.load()) {
        // The text is made here rather than by the workers, so however many of them ask, one run
        // makes it once, from the newest count.
        latest = make(m_queuedTitleCount.load(), itemCount.load());
    } else {
        std::lock_guard guard(m_queuedTitleLock);
        latest = m_queuedTitle;
    }
    if (latest != m_title)
        setTitle(latest);
}

void OperationProgress::updateFileName()
{
    const std::optional<QUrl> shown = shownFile();
    // Set before the early return: with no file to show, small files would otherwise stay locked
    // out for good. The last name then remains in place.
    m_smallFileWanted = true;
    if (!shown)
        return;
    const QString name = QFileInfo(shown->path()).fileName();
    if (name != m_fileName)
        setFileName(name);
}

void OperationProgress::updateThroughput()
{
    updateThroughput(std::chrono::steady_clock::now().time_since_epoch());
}

void OperationProgress::updateThroughput(std::chrono::nanoseconds now)
{
    // Dropping the samples keeps waiting time out of the rate; after a pause it is measured
    // afresh. No lock guards m_samples, so calls must not overlap.
    if (m_isUserPaused || isAwaitingAnswer() || progress.totalUnitCount() < 1) {
        m_samples.clear();
        return;
    }
    const int64_t completed = progress.completedUnitCount();
    const int64_t last = m_samples.empty() ? completed : m_samples.back().units;
    // The byte count can dip when a file leaves ongoingFilesBytes before itemFinished adds its
    // size; holding the last value keeps the rate from going negative.
    m_samples.push_back({now, std::max(completed, last)});
    const auto age = [now](const ThroughputSample& sample) { return double((now - sample.time).count()) / 1e9; };
    std::erase_if(m_samples, [&](const ThroughputSample& sample) { return age(sample) > 10.0; });
    if (m_samples.size() < 2)
        return;
    const ThroughputSample& first = m_samples.front();
    const double dt = age(first);
    if (dt < 1.0)
        return;
    // Averaged over a window of 1 to 10 seconds: from 100 to 300 units in 4 s is 50 a second, and
    // with a total of 800 the remaining 500 take 10 s.
    const double rate = double(m_samples.back().units - first.units) / dt;
    // During a stall nothing is published, so the last speed and time stay, and the division below
    // never meets a rate near zero.
    if (std::isnan(rate) || rate < 1.0)
        return;
    progress.setThroughput(int64_t(rate));
    const double remaining = std::max(double(progress.totalUnitCount() - m_samples.back().units), 0.0);
    progress.setEstimatedTimeRemaining(smoothTimeRemaining(now, remaining / rate));
    emit changed();
}

// Lets the published time count down steadily and jumps to the new estimate only when it is off by
// more than 20%, or 2 s if that is more. With 60 s published 5 s ago, 55 is projected and 11
// tolerated: an estimate of 60 still gives 55, one of 70 gives 70.
double OperationProgress::smoothTimeRemaining(std::chrono::nanoseconds now, double estimate)
{
    double result = estimate;
    if (m_publishedETA && m_publishedETATime) {
        const double projected
            = std::max(*m_publishedETA - double((now - *m_publishedETATime).count()) / 1e9, 0.0);
        const double tolerance = 0.2 * projected >= 2.0 ? 0.2 * projected : 2.0;
        result = std::abs(estimate - projected) > tolerance ? estimate : projected;
    }
    // The value shown, not the raw estimate, is the base of the next projection, so the countdown
    // goes on from what the user saw.
    m_publishedETA = result;
    m_publishedETATime = now;
    return result;
}
