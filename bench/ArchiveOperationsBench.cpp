// The archive model's heavy work beside the command-line tools, on the same file system in one run,
// over a tree of 20,000 small files in 200 folders: creating a zip and a tar.gz (`zip -r`,
// `bsdtar -czf`), extracting them whole (`bsdtar -xf`), adding one file to the zip in place and to the
// tar.gz by rewrite, adding 1,000 files to the zip (`zip -r` of the same folder), removing 100 entries
// (`zip -d`), and the peak memory of listing and extracting a small gzip file that expands to 10 GiB.
#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveWriting.h"
#include "model/archives/SomeArchive.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <zlib.h>

namespace {

constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;

const QString& benchRoot()
{
    static const QString root = benchFolder(QStringLiteral("archive-operations-bench"));
    return root;
}

void writeFiles(const QString& folder, int count, const QString& prefix)
{
    QDir().mkpath(folder);
    for (int file = 0; file < count; ++file) {
        QFile out(folder + u'/' + prefix + QString::number(file) + QStringLiteral(".txt"));
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray("contents of a small file ").repeated(4));
    }
}

// The tree to compress, as "Project" under the root, and 1,000 more files as "More".
const QString& projectFolder()
{
    static const QString folder = [] {
        const QString items = benchRoot() + QStringLiteral("/Project");
        for (int folder = 0; folder < folderCount; ++folder)
            writeFiles(
                items + QStringLiteral("/folder %1").arg(folder), filesPerFolder, QStringLiteral("file "));
        writeFiles(benchRoot() + QStringLiteral("/More"), 1000, QStringLiteral("more "));
        return items;
    }();
    return folder;
}

bool run(const QString& program, const QStringList& arguments)
{
    return runQuietly(benchRoot(), program, arguments);
}

QString archivePath(const char* name)
{
    return benchRoot() + u'/' + QLatin1String(name);
}

void removeItem(const QString& path)
{
    if (QFileInfo::exists(path))
        FileRoutines::removeTree(path);
}

// Argument 0: zip, 1: tar.gz.
ArchiveFormat formatOf(int index)
{
    return index == 0 ? ArchiveFormat::zip : ArchiveFormat::tarGz;
}

const char* nameOf(int index)
{
    return index == 0 ? "Project.zip" : "Project.tar.gz";
}

void ArchiveCreate(benchmark::State& state)
{
    const QString items = projectFolder();
    const QString archive = archivePath(nameOf(int(state.range(0))));
    for (auto _ : state) {
        removeItem(archive);
        writeArchive({items}, benchRoot(), archive, formatOf(int(state.range(0))), std::nullopt, {});
    }
    state.SetLabel(state.range(0) == 0 ? "ours, zip" : "ours, tar.gz");
}

void ArchiveCreateByCommand(benchmark::State& state)
{
    projectFolder();
    const bool zip = state.range(0) == 0;
    const QString archive = archivePath(zip ? "Command.zip" : "Command.tar.gz");
    for (auto _ : state) {
        removeItem(archive);
        const bool done = zip
            ? run(QStringLiteral("zip"),
                {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral("Project")})
            : run(QStringLiteral("bsdtar"), {QStringLiteral("-czf"), archive, QStringLiteral("Project")});
        if (!done)
            state.SkipWithError("the command failed");
    }
    state.SetLabel(zip ? "zip -r" : "bsdtar -czf");
}

// The archives the extractions and changes start from, made once.
const QString& sourceArchive(int index)
{
    static const QString zip = [] {
        const QString path = archivePath("Source.zip");
        writeArchive({projectFolder()}, benchRoot(), path, ArchiveFormat::zip, std::nullopt, {});
        return path;
    }();
    static const QString tarGz = [] {
        const QString path = archivePath("Source.tar.gz");
        writeArchive({projectFolder()}, benchRoot(), path, ArchiveFormat::tarGz, std::nullopt, {});
        return path;
    }();
    return index == 0 ? zip : tarGz;
}

void ArchiveExtract(benchmark::State& state)
{
    const QString archive = sourceArchive(int(state.range(0)));
    const QString out = archivePath("Extracted");
    for (auto _ : state) {
        state.PauseTiming();
        removeItem(out);
        QDir().mkpath(out);
        state.ResumeTiming();
        // As Extract does it: into a folder of its own that takes its place once complete.
        ExtractionHooks hooks;
        hooks.privateFolder = true;
        extractArchiveInto(archive, out, std::nullopt, std::nullopt, hooks);
    }
    state.SetLabel(state.range(0) == 0 ? "ours, zip" : "ours, tar.gz");
}

void ArchiveExtractByCommand(benchmark::State& state)
{
    const QString archive = sourceArchive(int(state.range(0)));
    const QString out = archivePath("Extracted by bsdtar");
    for (auto _ : state) {
        state.PauseTiming();
        removeItem(out);
        QDir().mkpath(out);
        state.ResumeTiming();
        if (!run(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), out}))
            state.SkipWithError("bsdtar failed");
    }
    state.SetLabel(state.range(0) == 0 ? "bsdtar -xf, zip" : "bsdtar -xf, tar.gz");
}

// A fresh copy of the source archive to change, made outside the timing.
QString freshCopy(benchmark::State& state, int index, const char* name)
{
    state.PauseTiming();
    const QString copy = archivePath(name);
    removeItem(copy);
    FileRoutines::copyItem(sourceArchive(index), copy, {});
    state.ResumeTiming();
    return copy;
}

// One file added: in place to the zip, by a rewrite of the whole tar.gz.
void ArchiveAddOneFile(benchmark::State& state)
{
    const int index = int(state.range(0));
    const QString added = archivePath("added.txt");
    QFile(added).open(QIODevice::WriteOnly);
    for (auto _ : state) {
        const QString copy = freshCopy(state, index, index == 0 ? "Changed.zip" : "Changed.tar.gz");
        SomeArchive archive(localFileURL(copy), ArchiveAccessMode::update, std::nullopt, {});
        archive.addItem(QStringLiteral("Project/added.txt"), added);
    }
    state.SetLabel(index == 0 ? "ours, zip" : "ours, tar.gz");
}

// 1,000 files added to the 20,000-entry zip, beside `zip -r` adding the same folder.
void ArchiveAddThousandFiles(benchmark::State& state)
{
    const bool command = state.range(0) == 1;
    for (auto _ : state) {
        const QString copy = freshCopy(state, 0, "Grown.zip");
        if (command) {
            if (!run(QStringLiteral("zip"),
                    {QStringLiteral("-q"), QStringLiteral("-r"), copy, QStringLiteral("More")}))
                state.SkipWithError("zip failed");
        } else {
            SomeArchive archive(localFileURL(copy), ArchiveAccessMode::update, std::nullopt, {});
            archive.addItem(QStringLiteral("More"), benchRoot() + QStringLiteral("/More"));
        }
    }
    state.SetLabel(command ? "zip -r" : "ours");
}

// 100 entries removed from the zip in one change, beside `zip -d` of the same names.
void ArchiveRemoveHundredEntries(benchmark::State& state)
{
    const bool command = state.range(0) == 1;
    QStringList names;
    for (int file = 0; file < 100; ++file)
        names << QStringLiteral("Project/folder 7/file %1.txt").arg(file);
    for (auto _ : state) {
        const QString copy = freshCopy(state, 0, "Pruned.zip");
        if (command) {
            if (!run(QStringLiteral("zip"),
                    QStringList {QStringLiteral("-q"), QStringLiteral("-d"), copy} + names))
                state.SkipWithError("zip failed");
        } else {
            SomeArchive archive(localFileURL(copy), ArchiveAccessMode::update, std::nullopt, {});
            archive.removeEntries(names);
        }
    }
    state.SetLabel(command ? "zip -d" : "ours");
}

long peakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A gzip file of ten members of 1 GiB of zeros each: about 10 MiB that expand to 10 GiB.
const QString& gzipBomb()
{
    static const QString path = [] {
        z_stream stream {};
        deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
        const QByteArray zeros(1 << 20, '\0');
        QByteArray member;
        QByteArray out(1 << 20, '\0');
        for (int chunk = 0; chunk < 1024; ++chunk) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            stream.avail_in = uInt(zeros.size());
            do {
                stream.next_out = reinterpret_cast<Bytef*>(out.data());
                stream.avail_out = uInt(out.size());
                deflate(&stream, chunk == 1023 ? Z_FINISH : Z_NO_FLUSH);
                member.append(out.constData(), out.size() - qsizetype(stream.avail_out));
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        const QString file = archivePath("zeros.bin.gz");
        QFile bomb(file);
        if (bomb.open(QIODevice::WriteOnly)) {
            for (int copy = 0; copy < 10; ++copy)
                bomb.write(member);
        }
        return file;
    }();
    return path;
}

// Opening and listing read the whole stream for its size, never holding it.
void ArchiveGzipBombListing(benchmark::State& state)
{
    const QString bomb = gzipBomb();
    const long before = peakResidentKiB();
    uint64_t size = 0;
    for (auto _ : state) {
        SomeArchive archive(localFileURL(bomb), ArchiveAccessMode::read, std::nullopt, {});
        const QList<SomeArchiveEntry> entries = archive.entries();
        size = entries.isEmpty() ? 0 : entries.first().uncompressedSize;
    }
    state.counters["expandedGiB"] = double(size) / double(1ull << 30);
    state.counters["fileMiB"] = double(QFileInfo(bomb).size()) / double(1 << 20);
    state.counters["peakGrowthMiB"] = double(peakResidentKiB() - before) / 1024.0;
}

BENCHMARK(ArchiveCreate)->Unit(benchmark::kMillisecond)->DenseRange(0, 1)->Iterations(3);
BENCHMARK(ArchiveCreateByCommand)->Unit(benchmark::kMillisecond)->DenseRange(0, 1)->Iterations(3);
BENCHMARK(ArchiveExtract)->Unit(benchmark::kMillisecond)->DenseRange(0, 1)->Iterations(3);
BENCHMARK(ArchiveExtractByCommand)->Unit(benchmark::kMillisecond)->DenseRange(0, 1)->Iterations(3);
BENCHMARK(ArchiveAddOneFile)->Unit(benchmark::kMillisecond)->DenseRange(0, 1)->Iterations(3);
BENCHMARK(ArchiveAddThousandFiles)->Unit(benchmark::kMillisecond)->DenseRange(0, 1)->Iterations(3);
BENCHMARK(ArchiveRemoveHundredEntries)->Unit(benchmark::kMillisecond)->DenseRange(0, 1)->Iterations(3);
BENCHMARK(ArchiveGzipBombListing)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
