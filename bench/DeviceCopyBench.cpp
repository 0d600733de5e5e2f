// Copies between this computer and an iOS device's file service, beside cp of the same data in the
// same run. The device is the tests' folder double (the file service over a real local folder on
// the same file system), so what is measured is the engine's device path: its chunk loop, hidden
// names and progress, not a USB link. One 1 GiB file and 5,000 files of 4 KiB in 50 folders, each
// copied device to computer and computer to device; cp copies the same sources on the same volume.
// Each source is read into the page cache before each copy, on both sides.

#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/CopyFixtures.h"
#include "support/FolderAfcClient.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr qint64 bigFileSize = qint64(1) << 30;
constexpr int smallFolders = 50;
constexpr int smallFilesPerFolder = 100;
constexpr int smallFileSize = 4096;
constexpr int smallFileCount = smallFolders * smallFilesPerFolder;

const QString& root()
{
    static const QString folder = benchFolder(QStringLiteral("device-copy"));
    return folder;
}

// The device's own files live below "phone"; the computer's below "computer".
const QString& phone()
{
    static const QString folder = [] {
        const QString path = root() + QStringLiteral("/phone");
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

const QString& computer()
{
    static const QString folder = [] {
        const QString path = root() + QStringLiteral("/computer");
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

// Connected while the application exists: its departure is announced through the application.
std::unique_ptr<ConnectedFolderDevice>& connectedDevice()
{
    static std::unique_ptr<ConnectedFolderDevice> connected;
    return connected;
}

ConnectedFolderDevice& device()
{
    auto& connected = connectedDevice();
    if (!connected)
        connected = std::make_unique<ConnectedFolderDevice>(QStringLiteral("00008030-BENCH"), phone());
    return *connected;
}

void writeSmallTree(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    const QByteArray data(smallFileSize, 's');
    for (int folder = 0; folder < smallFolders; ++folder) {
        const QString sub = path + QStringLiteral("/folder %1").arg(folder);
        QDir().mkpath(sub);
        for (int file = 0; file < smallFilesPerFolder; ++file) {
            QFile out(sub + QStringLiteral("/IMG_%1.JPG").arg(file));
            out.open(QIODevice::WriteOnly);
            out.write(data);
        }
    }
}

// The sources: the same data on the device and on the computer, written once per run.
QString deviceBig()
{
    writePatternFile(phone() + QStringLiteral("/big.bin"), bigFileSize);
    return QStringLiteral("/big.bin");
}

QString computerBig()
{
    const QString path = computer() + QStringLiteral("/big.bin");
    writePatternFile(path, bigFileSize);
    return path;
}

QString deviceSmall()
{
    writeSmallTree(phone() + QStringLiteral("/DCIM"));
    return QStringLiteral("/DCIM");
}

QString computerSmall()
{
    const QString path = computer() + QStringLiteral("/DCIM");
    writeSmallTree(path);
    return path;
}

// One case: `copy` runs once per iteration after `target` (a local path) is cleared and `source`
// (a local path) warmed; the copy must have made the target.
template <typename Copy>
void runCase(benchmark::State& state, const QString& source, const QString& target, Copy copy)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearItem(target);
        warmCache(source);
        state.ResumeTiming();
        copy();
        state.PauseTiming();
        if (!QFileInfo::exists(target))
            state.SkipWithError("the copy made nothing");
        state.ResumeTiming();
    }
    clearItem(target);
}

void bigFromDevice(benchmark::State& state)
{
    const QString source = deviceBig();
    const QString target = computer() + QStringLiteral("/big-from-device.bin");
    runCase(state, device().afc->localPath(source), target,
        [&] { engineCopy(device().url(source), QUrl::fromLocalFile(target)); });
    state.SetBytesProcessed(state.iterations() * bigFileSize);
}

void bigToDevice(benchmark::State& state)
{
    const QString source = computerBig();
    const QString target = QStringLiteral("/big-to-device.bin");
    runCase(state, source, device().afc->localPath(target),
        [&] { engineCopy(QUrl::fromLocalFile(source), device().url(target)); });
    state.SetBytesProcessed(state.iterations() * bigFileSize);
}

void bigCp(benchmark::State& state)
{
    const QString source = computerBig();
    const QString target = computer() + QStringLiteral("/big-cp.bin");
    runCase(state, source, target, [&] { runCommand({QStringLiteral("cp"), source, target}); });
    state.SetLabel("cp (reflink=auto)");
    state.SetBytesProcessed(state.iterations() * bigFileSize);
}

void smallFromDevice(benchmark::State& state)
{
    const QString source = deviceSmall();
    const QString target = computer() + QStringLiteral("/small-from-device");
    runCase(state, device().afc->localPath(source), target,
        [&] { engineCopy(device().url(source), QUrl::fromLocalFile(target)); });
    state.SetItemsProcessed(state.iterations() * smallFileCount);
}

void smallToDevice(benchmark::State& state)
{
    const QString source = computerSmall();
    const QString target = QStringLiteral("/small-to-device");
    runCase(state, source, device().afc->localPath(target),
        [&] { engineCopy(QUrl::fromLocalFile(source), device().url(target)); });
    state.SetItemsProcessed(state.iterations() * smallFileCount);
}

void smallCp(benchmark::State& state)
{
    const QString source = computerSmall();
    const QString target = computer() + QStringLiteral("/small-cp");
    runCase(state, source, target, [&] {
        runCommand({QStringLiteral("cp"), QStringLiteral("-r"), source, target});
    });
    state.SetItemsProcessed(state.iterations() * smallFileCount);
}

} // namespace

// Each case runs once per repetition and the repetitions are interleaved in a random order, so a
// drift in the machine's load falls on every case alike; read the medians.
#define ARVENZO_DEVICE_BENCH(name)                                                                           \
    BENCHMARK(name)                                                                                          \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(1)                                                                                      \
        ->Repetitions(5)                                                                                     \
        ->UseRealTime()                                                                                      \
        ->DisplayAggregatesOnly()

ARVENZO_DEVICE_BENCH(bigFromDevice);
ARVENZO_DEVICE_BENCH(bigToDevice);
ARVENZO_DEVICE_BENCH(bigCp);
ARVENZO_DEVICE_BENCH(smallFromDevice);
ARVENZO_DEVICE_BENCH(smallToDevice);
ARVENZO_DEVICE_BENCH(smallCp);

int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    arguments.push_back(nullptr);
    return runBenchmarks(int(arguments.size()) - 1, arguments.data(), BenchApplication::Gui,
        [] { connectedDevice().reset(); });
}
