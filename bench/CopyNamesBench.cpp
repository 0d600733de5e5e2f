// Naming a copy in a folder that already holds 1,000 copies of the item: the whole series is walked
// name by name, so each step must stay cheap.
#include "model/files/CopyNames.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QFile>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int copyCount = 1000;

// The original and its first `copyCount` copies in the series of one style.
QStringList seriesNames(bool copyStyle)
{
    QStringList names {QStringLiteral("Quarterly Report")};
    for (int i = 0; i < copyCount; ++i)
        names.append(copyNameWithNumber(copyStyle, names.back()));
    return names;
}

// A folder holding "Quarterly Report.txt" with its copies in both styles.
const QString& folder()
{
    static const QString path = [] {
        const QString dir = benchFolder(QStringLiteral("copy-names-bench"));
        QStringList names = seriesNames(true);
        names += seriesNames(false).mid(1);
        for (const QString& name : names) {
            const QByteArray file = QFile::encodeName(dir + u'/' + name + QStringLiteral(".txt"));
            const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        return dir;
    }();
    return path;
}

// The next name after the series of 1,000, from names alone.
void CopyNameWithNumberSeries(benchmark::State& state, bool copyStyle)
{
    for (auto _ : state) {
        QString name = QStringLiteral("Quarterly Report");
        for (int i = 0; i < copyCount; ++i)
            name = copyNameWithNumber(copyStyle, name);
        benchmark::DoNotOptimize(name.data());
    }
    state.counters["names"] = copyCount;
}

// A free destination for one more copy, testing every taken name on disk on the way.
void UniqueDestinationAfterCopies(benchmark::State& state, bool copyStyle)
{
    const QUrl original = QUrl::fromLocalFile(folder() + QStringLiteral("/Quarterly Report.txt"));
    const QString expected
        = copyNameWithNumber(copyStyle, seriesNames(copyStyle).back()) + QStringLiteral(".txt");
    for (auto _ : state) {
        const QUrl free = uniqueDestinationURL(copyStyle, original);
        benchmark::DoNotOptimize(free);
        if (free.fileName() != expected)
            state.SkipWithError("the free name is not the one after the last copy");
    }
    state.counters["taken"] = copyCount + 1;
}

void CopyNameWithNumber_copyStyle(benchmark::State& state)
{
    CopyNameWithNumberSeries(state, true);
}
void CopyNameWithNumber_hyphenStyle(benchmark::State& state)
{
    CopyNameWithNumberSeries(state, false);
}
void UniqueDestinationURL_copyStyle(benchmark::State& state)
{
    UniqueDestinationAfterCopies(state, true);
}
void UniqueDestinationURL_hyphenStyle(benchmark::State& state)
{
    UniqueDestinationAfterCopies(state, false);
}

BENCHMARK(CopyNameWithNumber_copyStyle)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyNameWithNumber_hyphenStyle)->Unit(benchmark::kMicrosecond);
BENCHMARK(UniqueDestinationURL_copyStyle)->Unit(benchmark::kMicrosecond);
BENCHMARK(UniqueDestinationURL_hyphenStyle)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
