// Batch rename: the new names of 10,000 items through a regular expression, a date and a sequence;
// and the renames of 10,000 files in one folder, through the file operation and through a plain
// renameat2 loop, once to fresh names and once as a full rotation of the names (which goes through a
// temporary name).
#include "model/prefs/States.h"
#include "model/operations/FileOperation.h"
#include "model/rename/NewNames.h"
#include "platform/DispatchQueue.h"
#include "platform/FileEventStream.h"
#include "platform/FileSystem.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int itemCount = 10'000;

QString nameOf(int i)
{
    return QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
}

void NewNamesRegexDateSequence(benchmark::State& state)
{
    QList<FileItemPtr> files;
    for (int i = 0; i < itemCount; ++i) {
        auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/photos/") + nameOf(i)));
        item->fullFileName = nameOf(i);
        item->contentModificationDate = QDateTime(QDate(2025, 1, 1).addDays(i % 365), QTime(12, 0));
        files.append(item);
    }
    RenameOperation regex;
    regex.op = RenameOperationKind::ReplaceRegEx;
    regex.find = QStringLiteral("^IMG_(\\d+)$");
    regex.text = QStringLiteral("Holiday $1");
    RenameOperation date;
    date.op = RenameOperationKind::AddDate;
    date.date = RenameOperationDate::DateModified;
    date.suffix = QStringLiteral(" ");
    RenameOperation sequence;
    sequence.op = RenameOperationKind::AddSequence;
    sequence.sort = RenameOperationSort::FileName;
    sequence.seqPadding = 5;
    sequence.position = RenameOperationPosition::End;
    sequence.prefix = QStringLiteral(" #");
    for (auto _ : state) {
        const NewNameTable table = computeNewNames(files, {regex, date, sequence});
        benchmark::DoNotOptimize(table.names.data());
        if (table.names.value(0) != QStringLiteral("2025-01-01 Holiday 00000 #00001.jpg"))
            state.SkipWithError(qPrintable(QStringLiteral("unexpected name ") + table.names.value(0)));
    }
    state.counters["items"] = itemCount;
}

// A folder of `itemCount` empty files named by `nameOf`.
QString makeFolder(const QString& name)
{
    const QString dir = benchFolder(name);
    for (int i = 0; i < itemCount; ++i) {
        const int fd = ::open(
            encodedFileName(dir + u'/' + nameOf(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    return dir;
}

// Fresh names, or every name taking the next one's place.
PairList pairsFor(const QString& dir, bool rotation)
{
    PairList pairs;
    for (int i = 0; i < itemCount; ++i) {
        const QString to = rotation ? nameOf((i + 1) % itemCount) : QStringLiteral("renamed ") + nameOf(i);
        pairs.append({QUrl::fromLocalFile(dir + u'/' + nameOf(i)), QUrl::fromLocalFile(dir + u'/' + to)});
    }
    return pairs;
}

// The fewest renames a rotation takes, in the order a person would do them by hand: the first name
// steps aside, every other item takes the name that was just freed, and the first takes the last free
// name. The loop's peer must do these same renames: fresh names would leave the folder with twice the
// entries, and ext4 searches its sparser blocks faster, whoever renames.
PairList rotationByHand(const QString& dir)
{
    const auto at = [&dir](const QString& name) { return QUrl::fromLocalFile(dir + u'/' + name); };
    const QString aside = QStringLiteral(".rotation-aside");
    PairList pairs {{at(nameOf(0)), at(aside)}};
    for (int i = itemCount - 1; i >= 1; --i)
        pairs.append({at(nameOf(i)), at(nameOf((i + 1) % itemCount))});
    pairs.append({at(aside), at(nameOf(1))});
    return pairs;
}

ino_t inodeOf(const QString& path)
{
    struct stat status {};
    return ::stat(encodedFileName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

PairList reversed(const PairList& pairs)
{
    PairList back;
    for (auto pair = pairs.crbegin(); pair != pairs.crend(); ++pair)
        back.append({pair->destination, pair->source});
    return back;
}

// The folder watched as the application watches a shown folder, for both roads alike: the kernel
// queues an event for every rename, and the stream's reader thread drains them.
class FolderWatch
{
public:
    explicit FolderWatch(const QString& dir)
        : m_stream(m_queue, [](const FileEventBatch&) {})
    {
        m_error = m_stream.start();
        if (m_error)
            return;
        m_stream.setWatchedFolders({dir}, {});
        m_stream.waitUntilApplied();
        if (m_stream.watchCount() != 1)
            m_error = QStringLiteral("the folder is not watched");
    }
    const std::optional<QString>& error() const { return m_error; }

private:
    DispatchQueue m_queue {QStringLiteral("batch-rename-bench-watch")};
    FileEventStream m_stream;
    std::optional<QString> m_error;
};

// Timed until the operation calls its completion; what it still does after that (its progress entry,
// its thread) is let go untimed, in an event loop that sleeps until the operation is gone.
void runOperation(benchmark::State& state, States& window, const PairList& pairs)
{
    // The interface thread sleeps in its event loop until then, as the application's does (a loop of
    // processEvents with a time limit never sleeps).
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(std::chrono::minutes(2));
    std::shared_ptr<FileOperation> operation = FileOperation::create(&window);
    const QPointer<FileOperation> alive = operation.get();
    QObject::connect(operation.get(), &QObject::destroyed, &loop, &QEventLoop::quit);
    operation->batchRename(pairs, [&loop] { loop.quit(); });
    operation.reset();
    loop.exec();
    state.PauseTiming();
    limit.start(std::chrono::minutes(2));
    if (alive)
        loop.exec();
    if (alive)
        state.SkipWithError("the operation did not end");
    state.ResumeTiming();
}

void plainLoop(const PairList& pairs)
{
    for (const Pair& pair : pairs)
        renameat2(AT_FDCWD, encodedFileName(localFilePath(*pair.source)).constData(), AT_FDCWD,
            encodedFileName(localFilePath(*pair.destination)).constData(), RENAME_NOREPLACE);
}

void BatchRename(benchmark::State& state, bool rotation, bool operation)
{
    const QString dir = makeFolder(QStringLiteral("batch-rename-bench"));
    const PairList pairs = rotation && !operation ? rotationByHand(dir) : pairsFor(dir, rotation);
    States window;
    const FolderWatch watch(dir);
    if (watch.error()) {
        state.SkipWithError(qPrintable(*watch.error()));
        return;
    }
    ino_t firstFile = inodeOf(dir + u'/' + nameOf(0));
    for (auto _ : state) {
        if (operation) {
            runOperation(state, window, pairs);
        } else {
            plainLoop(pairs);
        }
        state.PauseTiming();
        // Every name of a rotation is still there: it is checked by where the first file went.
        const bool renamed = rotation ? inodeOf(dir + u'/' + nameOf(1)) == firstFile
                                      : QFile::exists(dir + u'/' + QStringLiteral("renamed ") + nameOf(0));
        if (!renamed)
            state.SkipWithError("the renames did not happen");
        firstFile = inodeOf(dir + u'/' + nameOf(0));
        if (!rotation)
            plainLoop(reversed(pairs));
        state.ResumeTiming();
    }
    state.counters["files"] = itemCount;
}

void NewNames_regexDateSequence(benchmark::State& state)
{
    NewNamesRegexDateSequence(state);
}
void Rename_freshNames_operation(benchmark::State& state)
{
    BatchRename(state, false, true);
}
void Rename_freshNames_plainLoop(benchmark::State& state)
{
    BatchRename(state, false, false);
}
void Rename_rotation_operation(benchmark::State& state)
{
    BatchRename(state, true, true);
}
void Rename_rotation_plainLoop(benchmark::State& state)
{
    BatchRename(state, true, false);
}

} // namespace

BENCHMARK(NewNames_regexDateSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(Rename_freshNames_operation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Rename_freshNames_plainLoop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Rename_rotation_operation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Rename_rotation_plainLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
