// The search engine on a generated tree of 500,000 entries (1,000 folders of 499 files, sizes and
// dates varied, a few names holding "needle"): the name search's first hits and whole walk against
// `find -name` and fd's parallel walk, a query on size and date against `find -size -newermt`, and a
// content-type query. Beside it, on 20,000 text files of 2 to 14 KiB (a few holding "needle"), a
// query on the files' text against `grep -rl`.

#include "model/search/RawQuery.h"
#include "model/search/SpotlightSearch.h"
#include "platform/FileSystem.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int folderCount = 1000;
constexpr int filesPerFolder = 499;

QString& tree()
{
    static QString path;
    return path;
}

QString& textTree()
{
    static QString path;
    return path;
}

constexpr int textFolderCount = 100;
constexpr int textFilesPerFolder = 200;
constexpr qint64 textNeedles = 10;

// Text of many different words, so that neither side can skip through runs of one byte.
bool makeTextTree(const QString& root)
{
    const char* words[] = {"archive", "folder", "window", "column", "preview", "tag", "label", "copy",
        "paste", "trash", "volume", "server", "picture", "music", "movie", "letter"};
    const int textFileCount = textFolderCount * textFilesPerFolder;
    for (int f = 0; f < textFolderCount; ++f) {
        const QByteArray folder = encodedFileName(root) + "/notes " + QByteArray::number(f);
        if (::mkdir(folder.constData(), 0755) != 0)
            return false;
        for (int i = 0; i < textFilesPerFolder; ++i) {
            const int n = f * textFilesPerFolder + i;
            QByteArray text;
            const int size = 2048 + (n * 7919) % (12 * 1024);
            for (unsigned word = unsigned(n); text.size() < size; word = word * 1103515245u + 12345u)
                text += QByteArray(words[(word >> 16) % 16]) + ((word >> 8) % 11 == 0 ? "\n" : " ");
            if (n % (textFileCount / textNeedles) == 3)
                text.insert(text.size() / 2, " needle ");
            const QByteArray name = folder + "/note " + QByteArray::number(n) + ".txt";
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
            if (::close(fd) != 0 || !written)
                return false;
        }
    }
    return true;
}

bool makeTree(const QString& root)
{
    const char* kinds[] = {".txt", ".jpg", ".pdf", ".c", ".mp3", ".zip", ".md", ".png"};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int f = 0; f < folderCount; ++f) {
        const QByteArray folder = QFile::encodeName(root) + "/area " + QByteArray::number(f / 100)
            + "/folder " + QByteArray::number(f);
        if (!QDir().mkpath(QFile::decodeName(folder)))
            return false;
        for (int i = 0; i < filesPerFolder; ++i) {
            const int n = f * filesPerFolder + i;
            QByteArray name = folder + "/document " + QByteArray::number(n);
            if (n % 50000 == 7)
                name += " needle";
            name += kinds[n % 8];
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            // Sizes up to 64 KiB without writing them: sparse.
            if (::ftruncate(fd, (n * 7919) % 65536) != 0) {
                ::close(fd);
                return false;
            }
            const timeval times[2] = {{now - (n % 1000) * 86400, 0}, {now - (n % 1000) * 86400, 0}};
            ::futimes(fd, times);
            ::close(fd);
        }
    }
    return true;
}

// Runs `start` and the event loop until the search has gone through its scopes; the time to its
// first result goes into the counter "first_ms".
void runSearch(benchmark::State& state, const std::function<void(SpotlightSearch&)>& start, qint64 expected,
    const QString& scope = tree())
{
    double firstTotal = 0;
    for (auto _ : state) {
        SpotlightSearch search;
        search.setComputerScopes({scope});
        QElapsedTimer clock;
        qint64 first = -1;
        // Waited for without polling, so that the search's own threads have every processor.
        QEventLoop loop;
        QObject::connect(&search, &SpotlightSearch::updaterChanged, [&] {
            if (first < 0 && !search.result().isEmpty())
                first = clock.nsecsElapsed();
            if (!search.isGathering())
                loop.quit();
        });
        clock.start();
        start(search);
        if (search.isGathering())
            loop.exec();
        QCoreApplication::processEvents();
        if (expected >= 0 && search.result().size() != expected)
            state.SkipWithError(qPrintable(QStringLiteral("found %1").arg(search.result().size())));
        firstTotal += first / 1e6;
    }
    state.counters["first_ms"] = benchmark::Counter(firstTotal / double(state.iterations()));
}

void runProgram(
    benchmark::State& state, const QString& program, const QStringList& arguments, qint64 expected)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        state.SkipWithError(qPrintable(program + QStringLiteral(" is not installed")));
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(-1);
        const qint64 lines = process.readAllStandardOutput().count('\n');
        if (expected >= 0 && lines != expected)
            state.SkipWithError(qPrintable(QStringLiteral("%1 found %2").arg(program).arg(lines)));
    }
}

constexpr qint64 needles = 10;

void NameSearch_needle(benchmark::State& state)
{
    runSearch(
        state, [](SpotlightSearch& search) { search.nameSearch({"needle"}, QUrl::fromLocalFile(tree())); },
        needles);
}

void Find_name(benchmark::State& state)
{
    runProgram(state, QStringLiteral("find"), {tree(), "-iname", "*needle*"}, needles);
}

void FdFind_name(benchmark::State& state)
{
    runProgram(state, QStringLiteral("fdfind"),
        {"--hidden", "--no-ignore", "--fixed-strings", "needle", tree()}, needles);
}

// Files of 60,000 bytes or more changed within the last 100 days.
void Query_sizeAndDate(benchmark::State& state)
{
    runSearch(
        state,
        [](SpotlightSearch& search) {
            search.rawQuery(
                QStringLiteral("kMDItemFSSize >= 60000 && kMDItemFSContentChangeDate > $time.today(-100)"),
                QUrl::fromLocalFile(tree()));
        },
        -1);
}

void Find_sizeAndDate(benchmark::State& state)
{
    const QString since = QDate::currentDate().addDays(-100).toString(Qt::ISODate);
    runProgram(state, QStringLiteral("find"), {tree(), "-type", "f", "-size", "+58k", "-newermt", since}, -1);
}

void Query_contentType(benchmark::State& state)
{
    runSearch(
        state,
        [](SpotlightSearch& search) {
            search.rawQuery(
                QStringLiteral("kMDItemContentTypeTree == 'public.image'"), QUrl::fromLocalFile(tree()));
        },
        qint64(folderCount) * filesPerFolder / 4);
}

void Query_textContent(benchmark::State& state)
{
    runSearch(
        state,
        [](SpotlightSearch& search) {
            search.rawQuery(QStringLiteral("kMDItemTextContent == '*needle*'"), QUrl::fromLocalFile(textTree()));
        },
        textNeedles, textTree());
}

void Grep_textContent(benchmark::State& state)
{
    runProgram(state, QStringLiteral("grep"), {"-rlF", "needle", textTree()}, textNeedles);
}

} // namespace

BENCHMARK(NameSearch_needle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Find_name)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FdFind_name)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Query_sizeAndDate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Find_sizeAndDate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Query_contentType)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Query_textContent)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Grep_textContent)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    tree() = benchFolder(QStringLiteral("search-bench"));
    if (!makeTree(tree())) {
        std::fprintf(stderr, "SearchBench: cannot make the tree in %s\n", qPrintable(tree()));
        return 1;
    }
    textTree() = benchFolder(QStringLiteral("search-bench-text"));
    if (!makeTextTree(textTree())) {
        std::fprintf(stderr, "SearchBench: cannot make the text tree in %s\n", qPrintable(textTree()));
        return 1;
    }
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
