// The first frames of a start, read off the screen. Each program is started on a private X server
// (Xvfb), a private session bus and a home folder of its own, on a folder of 1,000 and one of
// 100,000 files; the screen is read each time the server reports a change of it, until it has not
// changed for two seconds. Reported: when the first frame of a window showed, when the middle of
// the window first showed the rows it shows once settled (finalScreenMs), when the screen last
// changed (from then on it showed what it shows once settled), how many different frames came
// between, how often the middle (the rows) changed after its first rows were drawn, and, for the application,
// how many frames showed a window titled after another folder than the one asked for. Beside it, the same
// read of a minimal Qt Widgets program's empty window, of a plain QFileSystemModel in a QTableView on the
// same folder, and of the window's parts made of Qt's own widgets alone over the same folder (what Qt itself
// takes to show such a window).

#include "SessionBus.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/BenchPrograms.h"
#include "support/LargeFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

constexpr int runs = 5;
constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

// A private X server on the first free display from :90, ended with the benchmark.
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        for (int number = 90; number < 190 && !m_connection; ++number) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
                || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            m_name = QStringLiteral(":%1").arg(number);
            endWithThisProgram(m_server);
            m_server.start(QStringLiteral("Xvfb"),
                {m_name, QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
            if (!m_server.waitForStarted(5'000))
                return;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 10'000 && m_server.state() == QProcess::Running) {
                xcb_connection_t* connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
                if (connection && !xcb_connection_has_error(connection)) {
                    m_connection = connection;
                    break;
                }
                if (connection)
                    xcb_disconnect(connection);
                QThread::msleep(20);
            }
            if (!m_connection) {
                m_server.kill();
                m_server.waitForFinished(5'000);
            }
        }
        if (m_connection) {
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
            attachSharedScreen();
            watchForChanges();
        }
    }
    ~PrivateDisplay()
    {
        if (m_damage)
            xcb_damage_destroy(m_connection, m_damage);
        if (m_shared) {
            xcb_shm_detach(m_connection, m_segment);
            xcb_flush(m_connection);
            shmdt(m_shared);
        }
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.terminate();
        if (!m_server.waitForFinished(5'000)) {
            m_server.kill();
            m_server.waitForFinished(5'000);
        }
    }

    bool isValid() const { return m_connection != nullptr; }
    const QString& name() const { return m_name; }

    // A hash of the screen's pixels now; none when the server did not answer. With `keepAs`, the
    // frame is also saved there as a PNG (to be looked at); with `copy`, copied there unless its
    // hash is `unless`.
    std::optional<quint64> frame(const QString& keepAs = {}, QImage* copy = nullptr, quint64 unless = 0) const
    {
        const uint8_t* data = nullptr;
        int length = 0;
        xcb_get_image_reply_t* reply = nullptr;
        if (m_shared) {
            xcb_shm_get_image_reply_t* shared = xcb_shm_get_image_reply(m_connection,
                xcb_shm_get_image(m_connection, m_root, 0, 0, screenWidth, screenHeight, ~0u,
                    XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
                nullptr);
            if (!shared)
                return std::nullopt;
            std::free(shared);
            data = static_cast<const uint8_t*>(m_shared);
            length = screenWidth * screenHeight * 4;
        } else {
            reply = xcb_get_image_reply(m_connection,
                xcb_get_image(
                    m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0, screenWidth, screenHeight, ~0u),
                nullptr);
            if (!reply)
                return std::nullopt;
            data = xcb_get_image_data(reply);
            length = xcb_get_image_data_length(reply);
        }
        // FNV-1a over 64-bit words: a change of any pixel changes it.
        quint64 hash = 14695981039346656037ULL;
        int i = 0;
        for (; i + 8 <= length; i += 8) {
            quint64 word;
            std::memcpy(&word, data + i, 8);
            hash = (hash ^ word) * 1099511628211ULL;
        }
        for (; i < length; ++i)
            hash = (hash ^ data[i]) * 1099511628211ULL;
        if (length >= screenWidth * screenHeight * 4) {
            const QImage image(data, screenWidth, screenHeight, QImage::Format_RGB32);
            if (!keepAs.isEmpty())
                image.save(keepAs);
            if (copy && hash != unless)
                *copy = image.copy();
        }
        std::free(reply);
        return hash;
    }

    // Whether the server reported a change of the screen within `timeoutMs`; the next change is then
    // reported again. Without the server's reports, every moment counts as a change, and the
    // screen is read as fast as the server answers.
    bool waitForChange(int timeoutMs) const
    {
        if (!m_damage)
            return true;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool changed = (event->response_type & 0x7f) == m_damageEvent + XCB_DAMAGE_NOTIFY;
                std::free(event);
                if (changed) {
                    xcb_damage_subtract(m_connection, m_damage, XCB_NONE, XCB_NONE);
                    xcb_flush(m_connection);
                    return true;
                }
            }
            const qint64 left = timeoutMs - waited.elapsed();
            if (left <= 0 || xcb_connection_has_error(m_connection))
                return false;
            pollfd server {xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&server, 1, int(left));
        }
    }

    // Drops the changes reported so far.
    void forgetChanges() const
    {
        while (m_damage && waitForChange(0)) { }
    }

    // The titles of the mapped windows on the screen.
    QStringList titles() const
    {
        QStringList result;
        xcb_query_tree_reply_t* tree
            = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return result;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!mapped)
                continue;
            xcb_get_property_reply_t* name = xcb_get_property_reply(m_connection,
                xcb_get_property(
                    m_connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr);
            if (name && xcb_get_property_value_length(name) > 0)
                result.append(QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                    xcb_get_property_value_length(name)));
            std::free(name);
        }
        std::free(tree);
        return result;
    }

private:
    // The screen is read into memory shared with the server where it offers that: sent over the
    // socket, each 4 MB frame holds the server long enough to delay the program being watched.
    void attachSharedScreen()
    {
        xcb_shm_query_version_reply_t* version
            = xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr);
        if (!version)
            return;
        std::free(version);
        const int id = shmget(IPC_PRIVATE, size_t(screenWidth) * screenHeight * 4, IPC_CREAT | 0600);
        if (id < 0)
            return;
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return;
        }
        m_segment = xcb_generate_id(m_connection);
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_shm_attach_checked(m_connection, m_segment, uint32_t(id), 0));
        // Marked for removal at once: it goes when the server and this process let go of it.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(address);
            return;
        }
        m_shared = address;
    }

    // Reading the screen only once the server reports a change leaves the server to the program
    // being watched in between.
    void watchForChanges()
    {
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(m_connection,
            xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr);
        if (!version)
            return;
        std::free(version);
        m_damageEvent = damage->first_event;
        m_damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, m_damage, m_root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(m_connection);
    }

    QProcess m_server;
    QString m_name;
    xcb_damage_damage_t m_damage = 0;
    uint8_t m_damageEvent = 0;
    void* m_shared = nullptr;
    xcb_shm_seg_t m_segment = 0;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

struct FramesWorld
{
    FramesWorld()
        : home(benchFolder(QStringLiteral("first-frames-bench")))
        , thousand(home + QStringLiteral("/Thousand"))
        , environment(ownHomeEnvironment(home, bus.environment()))
    {
        QDir().mkpath(thousand);
        for (int i = 0; i < 1'000; ++i) {
            QFile file(thousand + QStringLiteral("/file %1.txt").arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

    SessionBus bus;
    PrivateDisplay display;
    QString home;
    QString thousand;
    QProcessEnvironment environment;
};

std::unique_ptr<FramesWorld>& worldSlot()
{
    static std::unique_ptr<FramesWorld> shared;
    return shared;
}

FramesWorld& world()
{
    if (!worldSlot())
        worldSlot() = std::make_unique<FramesWorld>();
    return *worldSlot();
}

struct Frames
{
    double firstFrameMs = 0;
    std::optional<double> finalScreenMs;
    // Changes of the middle (the rows) after its first rows; none when not every frame was kept.
    std::optional<int> rowChanges;
    double settledMs = 0;
    int changes = 0;
    int framesRead = 0;
    int wrongTitleFrames = 0;
};

struct KeptFrame
{
    qint64 at = 0;
    QImage image;
};

// What the middle of the window showed: the rows a user reads, without the sidebar on the left or
// the counts and scroll bar on the right. The window is what differs from the empty screen.
struct MiddleRead
{
    // When it first showed what it shows once settled. A frame counts when nearly all of its lines
    // there are the settled frame's (a line or two may still change, as a path bar's chevron).
    std::optional<double> finalScreenMs;
    // How often it changed after it first showed anything: 0 when the first rows drawn stay.
    int changesAfterFirstRows = 0;
};

MiddleRead readMiddle(const std::vector<KeptFrame>& kept, const QImage& empty)
{
    MiddleRead read;
    if (kept.empty() || empty.isNull())
        return read;
    const QImage& settled = kept.back().image;
    QRect window;
    for (int y = 0; y < settled.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(settled.constScanLine(y));
        const auto* before = reinterpret_cast<const QRgb*>(empty.constScanLine(y));
        for (int x = 0; x < settled.width(); ++x) {
            if (line[x] != before[x])
                window |= QRect(x, y, 1, 1);
        }
    }
    if (window.width() < 10 || window.height() < 10)
        return read;
    const int left = window.left() + window.width() * 3 / 10;
    const int width = window.width() * 4 / 10;
    const auto sameLines = [&](const QImage& a, const QImage& b) {
        int same = 0;
        for (int y = window.top(); y <= window.bottom(); ++y)
            same += std::memcmp(
                        a.constScanLine(y) + left * 4, b.constScanLine(y) + left * 4, size_t(width) * 4)
                == 0;
        return same;
    };
    const auto drawnLines = [&](const QImage& image) {
        int drawn = 0;
        for (int y = window.top(); y <= window.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + left;
            drawn += std::any_of(line, line + width, [&](QRgb pixel) { return pixel != line[0]; });
        }
        return drawn;
    };
    const int lines = window.height();
    const QImage* shown = nullptr;
    for (const KeptFrame& frame : kept) {
        if (!read.finalScreenMs && sameLines(frame.image, settled) >= lines * 97 / 100)
            read.finalScreenMs = double(frame.at) / 1e6;
        // The first rows: a fifth of the middle's lines hold more than one colour (a window's empty
        // area before its rows holds one).
        if (!shown) {
            if (drawnLines(frame.image) >= lines / 5)
                shown = &frame.image;
            continue;
        }
        if (sameLines(frame.image, *shown) != lines) {
            ++read.changesAfterFirstRows;
            shown = &frame.image;
        }
    }
    return read;
}

// Starts `program` and reads the screen until it has stayed the same for two seconds (30 s at most).
// `title`, when given, is the name the application's window must carry from its first frame. None,
// with what went wrong in `failure`, when the start did not settle.
std::optional<Frames> readStart(
    const QString& program, const QStringList& arguments, const QString& title, std::string& failure)
{
    FramesWorld& w = world();
    QImage emptyImage;
    w.display.forgetChanges();
    const std::optional<quint64> empty = w.display.frame({}, &emptyImage);
    if (!empty) {
        failure = "the private X server's screen could not be read";
        return std::nullopt;
    }
    QProcess process;
    process.setProcessEnvironment(w.environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    endWithThisProgram(process);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // Without an event loop the process stays "starting" until asked.
    if (!process.waitForStarted(10'000)) {
        failure = "the program could not be started";
        return std::nullopt;
    }
    // Without an event loop the process's end is seen only when asked for.
    const auto ended
        = [&process] { return process.state() == QProcess::NotRunning || process.waitForFinished(0); };
    Frames frames;
    const QString framesFolder = qEnvironmentVariable("ARVENZO_FRAMES_DIR");
    static int starts = 0;
    const int startNumber = ++starts;
    quint64 last = *empty;
    qint64 lastChange = -1;
    // Each new frame is kept (a few megabytes each) for finalScreenMs; a start that changes the
    // screen more often than this has none.
    constexpr size_t keptAtMost = 64;
    std::vector<KeptFrame> kept;
    bool keptAll = true;
    // The frames to write to ARVENZO_FRAMES_DIR, and their files' paths.
    std::vector<std::pair<QString, QImage>> toWrite;
    while (clock.elapsed() < 30'000) {
        if (!w.display.waitForChange(100)) {
            if ((lastChange >= 0 && clock.nsecsElapsed() - lastChange > 2'000'000'000LL) || ended())
                break;
            continue;
        }
        // A frame counts from the moment the server reported it.
        const qint64 at = clock.nsecsElapsed();
        QImage image;
        const std::optional<quint64> now
            = w.display.frame({}, keptAll || !framesFolder.isEmpty() ? &image : nullptr, last);
        if (!now)
            break;
        ++frames.framesRead;
        if (*now != last) {
            // ARVENZO_FRAMES_DIR names a folder to keep each new frame in. They are written once the
            // start is over: writing one takes about as long as a frame, on the processors the
            // program runs on, and would put off the frames that follow. A start that changes the
            // screen more often than the frames held has its later ones written at once.
            if (!framesFolder.isEmpty()) {
                const QString path
                    = QStringLiteral("%1/start-%2-frame-%3-%4ms.png")
                          .arg(framesFolder)
                          .arg(startNumber, 2, 10, QLatin1Char('0'))
                          .arg(frames.changes + (lastChange < 0 ? 0 : 1), 3, 10, QLatin1Char('0'))
                          .arg(at / 1'000'000);
                if (toWrite.size() < keptAtMost)
                    toWrite.emplace_back(path, image);
                else
                    image.save(path);
            }
            if (keptAll && kept.size() < keptAtMost)
                kept.push_back({at, std::move(image)});
            else
                keptAll = false;
            if (lastChange < 0)
                frames.firstFrameMs = double(at) / 1e6;
            else
                ++frames.changes;
            lastChange = at;
            last = *now;
            if (!title.isEmpty()) {
                const QStringList titles = w.display.titles();
                if (!titles.isEmpty() && !titles.first().contains(title))
                    ++frames.wrongTitleFrames;
            }
        } else if (lastChange >= 0 && at - lastChange > 2'000'000'000LL) {
            break;
        }
        if (ended())
            break;
    }
    const bool endedItself = ended();
    const bool settled
        = !endedItself && lastChange >= 0 && clock.nsecsElapsed() - lastChange > 2'000'000'000LL;
    if (!settled && endedItself) {
        failure = process.exitStatus() == QProcess::CrashExit
            ? "the program was killed or crashed"
            : "the program ended with status " + std::to_string(process.exitCode());
    } else if (!settled) {
        failure = lastChange < 0 ? "the program showed nothing within 30 s"
                                 : "the program's screen still changed after 30 s";
    }
    stopProgram(process);
    for (const auto& [path, frame] : toWrite)
        frame.save(path);
    // The next start begins on an empty screen again.
    QElapsedTimer gone;
    gone.start();
    while (gone.elapsed() < 10'000 && w.display.frame() != empty)
        QThread::msleep(10);
    if (!settled) {
        failure += " (" + std::to_string(frames.framesRead) + " frames read, "
            + std::to_string(frames.changes + (lastChange < 0 ? 0 : 1)) + " of them new)";
        std::fprintf(stderr, "not settled: %s, first change at %.0f ms, last change %.0f ms ago\n",
            failure.c_str(), frames.firstFrameMs, double(clock.nsecsElapsed() - lastChange) / 1e6);
        return std::nullopt;
    }
    frames.settledMs = double(lastChange) / 1e6;
    if (keptAll) {
        const MiddleRead middle = readMiddle(kept, emptyImage);
        frames.finalScreenMs = middle.finalScreenMs;
        frames.rowChanges = middle.changesAfterFirstRows;
    }
    return frames;
}

// `key` names the benchmark whose repetition this is.
void readStarts(benchmark::State& state, const std::string& key, const QString& program,
    const QStringList& arguments, const QString& title)
{
    if (!world().display.isValid()) {
        state.SkipWithError("no private X server (Xvfb) could be started");
        return;
    }
    if (skippedEarlier(state, key))
        return;
    for (auto _ : state) {
        std::string failure;
        const std::optional<Frames> frames = readStart(program, arguments, title, failure);
        if (!frames) {
            skipRepetitions(state, key, failure);
            break;
        }
        state.SetIterationTime(frames->settledMs / 1000.0);
        state.counters["first_frame_ms"] = frames->firstFrameMs;
        if (frames->finalScreenMs)
            state.counters["final_screen_ms"] = *frames->finalScreenMs;
        state.counters["settled_ms"] = frames->settledMs;
        state.counters["frames_between"] = frames->changes;
        if (frames->rowChanges)
            state.counters["row_changes"] = *frames->rowChanges;
        state.counters["frames_read"] = frames->framesRead;
        if (!title.isEmpty())
            state.counters["wrong_folder_frames"] = frames->wrongTitleFrames;
    }
}

const QString& folderOf(int files)
{
    return files == 1'000 ? world().thousand : largeFolder();
}

void readApplicationStarts(benchmark::State& state, const std::string& key)
{
    const QString& folder = folderOf(int(state.range(0)));
    // ARVENZO_FRAMES_PROGRAM names another build's command to read beside this one's, run by run.
    readStarts(state, key, qEnvironmentVariable("ARVENZO_FRAMES_PROGRAM", QStringLiteral(ARVENZO_BINARY)),
        {folder}, QFileInfo(folder).fileName());
}

void Application(benchmark::State& state)
{
    readApplicationStarts(state, "Application/" + std::to_string(state.range(0)));
}

// The same start with the window's view chosen beforehand, as a user's saved setting does.
void Application_InView(benchmark::State& state)
{
    const char* const view = applicationViews[state.range(1)];
    const std::optional<QString> settings = writeViewSetting(world().home, view);
    if (!settings) {
        state.SkipWithError("the settings could not be written");
        return;
    }
    readApplicationStarts(state, std::string("Application_InView/") + view);
    QFile::remove(*settings);
}

void Reference_EmptyQtWidgetsWindow(benchmark::State& state)
{
    readStarts(state, "Reference_EmptyQtWidgetsWindow", QStringLiteral(EMPTY_WINDOW_BINARY), {}, {});
}

void Reference_QFileSystemModelTable(benchmark::State& state)
{
    const int files = int(state.range(0));
    readStarts(state, "Reference_QFileSystemModelTable/" + std::to_string(files),
        QStringLiteral(FILE_SYSTEM_MODEL_BINARY), {folderOf(files), QString::number(files)}, {});
}

void Reference_PlainBrowserWindow(benchmark::State& state)
{
    readStarts(state, "Reference_PlainBrowserWindow/" + std::to_string(state.range(0)),
        QStringLiteral(PLAIN_BROWSER_BINARY), {folderOf(int(state.range(0)))}, {});
}

// Every start is read `runs` times, each one timed by the screen.
void readEachStart(benchmark::internal::Benchmark* benchmark)
{
    benchmark->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(runs)
        ->ReportAggregatesOnly(true);
}

void onBothFolders(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("files")->Arg(1'000)->Arg(largeFolderEntryCount);
    readEachStart(benchmark);
}

} // namespace

BENCHMARK(Application)->Apply(onBothFolders);
BENCHMARK(Application_InView)
    ->ArgNames({"files", "view"})
    ->ArgsProduct({{largeFolderEntryCount}, {0, 1, 2, 3}})
    ->Apply(readEachStart);
BENCHMARK(Reference_EmptyQtWidgetsWindow)->Apply(readEachStart);
BENCHMARK(Reference_QFileSystemModelTable)->Apply(onBothFolders);
BENCHMARK(Reference_PlainBrowserWindow)->Apply(onBothFolders);

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core, [] { worldSlot().reset(); });
}
