// Every archive case beside its command-line peer in one run: zip, tar.gz and 7z, of a tree of 20,000
// small files in 200 folders and of one 500 MB file of random bytes, each listed, extracted and
// created; and for tar.gz and 7z a 500 MB file of text, extracted and created. Ours is what the application
// does (the archive browser's listing with its tree and order, Extract into a private folder, Compress); the
// peer is `bsdtar` (`-tvf`, `-xf`, `-cf`), for 7z the 7-Zip command (`7zz l`, `x`, `a`), and for a 7z
// listed or extracted bsdtar as well (the faster of the two is the mark). Each case runs every side in turn
// five times; the counters give the medians and the ratio, ours over the peer's (`ratio_faster`: over the
// faster peer's). The archives listed and extracted are the peers' own.
#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveItem.h"
#include "model/archives/ArchiveWorkingCopy.h"
#include "model/archives/ArchiveWriting.h"
#include "model/archives/EntryList.h"
#include "model/archives/LibzipArchive.h"
#include "model/archives/SomeArchive.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

constexpr int rounds = 5;
constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;
constexpr qint64 bigFileSize = 500'000'000;

enum Format { zip, tarGz, sevenZ };
enum Content { tree, bigFile, bigText };
enum Step { list, extract, create };

const QString& benchRoot()
{
    static const QString root = [] {
        const QString folder = benchFolder(QStringLiteral("archive-peer-bench"));
        // The items of a listing find no working folder in the way.
        QDir().mkpath(folder + QStringLiteral("/work"));
        workingFolders().set(std::nullopt, localFileURL(folder + QStringLiteral("/work")), std::nullopt);
        return folder;
    }();
    return root;
}

QString itemName(Content content)
{
    const char* names[] = {"Project", "big.bin", "big.txt"};
    return QString::fromLatin1(names[content]);
}

uint64_t splitmix(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// A big file of `content`, its blocks filled by `fill`.
QString writeBigFile(Content content, const std::function<void(QByteArray&, uint64_t&)>& fill)
{
    const QString path = benchRoot() + u'/' + itemName(content);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return path;
    QByteArray block(1 << 20, Qt::Uninitialized);
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (qint64 written = 0; written < bigFileSize; written += block.size()) {
        fill(block, state);
        out.write(block.constData(), std::min<qint64>(block.size(), bigFileSize - written));
    }
    return path;
}

// The item to compress, made once under the root.
const QString& sourceItem(Content content)
{
    if (content == tree) {
        static const QString treePath = smallFileTree(benchRoot() + u'/' + itemName(tree), folderCount,
            filesPerFolder, QByteArray("contents of a small file ").repeated(4));
        return treePath;
    }
    if (content == bigFile) {
        // Random bytes (splitmix64): what photos and films are to a compressor.
        static const QString bigPath = writeBigFile(bigFile, [](QByteArray& block, uint64_t& state) {
            auto* words = reinterpret_cast<uint64_t*>(block.data());
            for (qsizetype i = 0; i < block.size() / 8; ++i)
                words[i] = splitmix(state);
        });
        return bigPath;
    }
    // Words drawn at random into lines: what logs, sources and documents are to a compressor.
    static const QString textPath = writeBigFile(bigText, [](QByteArray& block, uint64_t& state) {
        static const char* const vocabulary[] = {"the", "archive", "of", "files", "folder", "and", "a",
            "compressed", "data", "window", "to", "is", "list", "name", "size", "modified", "in", "user",
            "document", "2026-12-20", "error:", "value", "=", "return", "for", "int", "while", "open", "read",
            "write", "{", "}", "server", "request", "time", "12:34:56", "INFO", "path"};
        constexpr int count = int(std::size(vocabulary));
        char* bytes = block.data();
        const qsizetype size = block.size();
        qsizetype at = 0;
        int inLine = 0;
        while (at < size) {
            const uint64_t draw = splitmix(state);
            for (const char* c = vocabulary[draw % count]; *c && at < size; ++c)
                bytes[at++] = *c;
            const bool lineEnds = ++inLine > 8 + int((draw >> 32) % 8);
            if (at < size)
                bytes[at++] = lineEnds ? '\n' : ' ';
            if (lineEnds)
                inLine = 0;
        }
    });
    return textPath;
}

const char* suffixOf(Format format)
{
    const char* suffixes[] = {".zip", ".tar.gz", ".7z"};
    return suffixes[format];
}

ArchiveFormat archiveFormatOf(Format format)
{
    const ArchiveFormat formats[] = {ArchiveFormat::zip, ArchiveFormat::tarGz, ArchiveFormat::sevenZ};
    return formats[format];
}

bool run(const QString& program, const QStringList& arguments)
{
    return runQuietly(benchRoot(), program, arguments);
}

// The peer's command for a step on `archive` (`out`: the folder to extract into).
bool runPeer(Format format, Step step, Content content, const QString& archive, const QString& out)
{
    const QString item = itemName(content);
    if (format == sevenZ) {
        switch (step) {
        case list:
            return run(QStringLiteral("7zz"), {QStringLiteral("l"), archive});
        case extract:
            return run(QStringLiteral("7zz"),
                {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + out, archive});
        case create:
            return run(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-t7z"), archive, item});
        }
    }
    switch (step) {
    case list:
        return run(QStringLiteral("bsdtar"), {QStringLiteral("-tvf"), archive});
    case extract:
        return run(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), out});
    case create:
        // The name's suffix picks zip or the gzip filter.
        return run(QStringLiteral("bsdtar"), {QStringLiteral("-a"), QStringLiteral("-cf"), archive, item});
    }
    return false;
}

// The archive listed and extracted: the peer's, made once.
const QString& peerArchive(Format format, Content content)
{
    static QHash<int, QString> made;
    const int key = format * 3 + content;
    if (!made.contains(key)) {
        sourceItem(content);
        const QString path = benchRoot() + QStringLiteral("/source-") + itemName(content) + suffixOf(format);
        runPeer(format, create, content, path, {});
        made.insert(key, path);
    }
    return made[key];
}

// The archive browser's listing: read in place, the items with their tree, in name order.
void listOurs(const QString& path)
{
    const QUrl url = localFileURL(path);
    SomeArchive archive(archiveFileToRead(url), SomeArchive::AccessMode::read, std::nullopt, url);
    if (archive.libzipArchive() && archive.libzipArchive()->hasEncryptedEntries())
        return;
    ArchiveItemList items;
    EntryList::readTree(archive, url, items);
    const ArchiveSortOptions sort {ArchiveSortKey::name, true, true};
    sortArchiveItemsRecursively(items,
        [&sort](const ArchiveItem& a, const ArchiveItem& b) { return compareArchiveItems(a, b, sort); });
    benchmark::DoNotOptimize(items);
}

// As Extract does it: into a folder of its own that takes its place once complete, failures asked.
void extractOurs(const QString& archive, const QString& out)
{
    ExtractionHooks hooks;
    hooks.privateFolder = true;
    hooks.entryFailed = [](const QString&, const std::exception&) { return ItemFailureAnswer::skip; };
    extractArchiveInto(archive, out, std::nullopt, std::nullopt, hooks);
}

void removeItem(const QString& path)
{
    if (QFileInfo::exists(path))
        FileRoutines::removeTree(path);
}


const char* stepName(Step step)
{
    const char* names[] = {"list", "extract", "create"};
    return names[step];
}

void ArchiveBesidePeer(benchmark::State& state)
{
    const auto format = Format(state.range(0));
    const auto content = Content(state.range(1));
    const auto step = Step(state.range(2));
    const QString item = sourceItem(content);
    const QString source = step == create ? QString() : peerArchive(format, content);
    const QString out = benchRoot() + QStringLiteral("/out");
    const QString made = benchRoot() + QStringLiteral("/made") + suffixOf(format);
    const auto clear = [&] {
        removeItem(out);
        removeItem(made);
        if (step == extract)
            QDir().mkpath(out);
    };
    const std::function<void()> ours = [&] {
        switch (step) {
        case list:
            listOurs(source);
            break;
        case extract:
            extractOurs(source, out);
            break;
        case create:
            writeArchive({item}, benchRoot(), made, archiveFormatOf(format), std::nullopt, {});
            break;
        }
    };
    const std::function<void()> peer = [&] {
        if (!runPeer(format, step, content, step == create ? made : source, out))
            state.SkipWithError("the peer's command failed");
    };
    // bsdtar reads 7z too, and reads it sooner than the 7-Zip command.
    const std::function<void()> bsdtar = [&] {
        if (!runPeer(tarGz, step, content, source, out))
            state.SkipWithError("bsdtar failed");
    };
    std::vector<const std::function<void()>*> sides {&ours, &peer};
    if (format == sevenZ && step != create)
        sides.push_back(&bsdtar);
    for (auto _ : state) {
        std::vector<std::vector<double>> ms(sides.size());
        for (int round = 0; round < rounds; ++round) {
            // Each goes first in turn, so none always finds another's pages in the cache.
            for (size_t turn = 0; turn < sides.size(); ++turn) {
                const size_t side = (turn + size_t(round)) % sides.size();
                clear();
                QElapsedTimer timer;
                timer.start();
                (*sides[side])();
                ms[side].push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        clear();
        const double oursMs = medianOf(ms[0]);
        state.SetIterationTime(oursMs / 1e3);
        state.counters["ours_ms"] = oursMs;
        state.counters["peer_ms"] = medianOf(ms[1]);
        state.counters["ratio"] = oursMs / medianOf(ms[1]);
        if (sides.size() > 2) {
            state.counters["bsdtar_ms"] = medianOf(ms[2]);
            state.counters["ratio_faster"] = oursMs / std::min(medianOf(ms[1]), medianOf(ms[2]));
        }
    }
    state.SetLabel(std::string(stepName(step)) + ' '
        + (content == tree           ? "20,000 files"
                : content == bigFile ? "500 MB file"
                                     : "500 MB text")
        + ' ' + suffixOf(format) + (format == sevenZ ? " vs 7zz" : " vs bsdtar"));
}

// Arguments: format (0 zip, 1 tar.gz, 2 7z), content (0 the tree, 1 the big file, 2 the big text),
// step (0 list, 1 extract, 2 create).
BENCHMARK(ArchiveBesidePeer)
    ->ArgsProduct({{zip, tarGz, sevenZ}, {tree, bigFile}, {list, extract, create}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(ArchiveBesidePeer)
    ->ArgsProduct({{tarGz, sevenZ}, {bigText}, {extract, create}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
