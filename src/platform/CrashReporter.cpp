/*
 * Turns three kinds of failure into text files in one folder: a fatal signal, an uncaught
 * exception and a main thread that stays silent too long. The last two build a ReportEvent and go
 * through send, which filters it, merges in the tags and creates a file. The signal path instead
 * copies text and a path that prepareSignalText left in static buffers, so start fills those
 * before it installs the handlers. The watchdog compares m_lastHeartbeat with the clock. m_lock
 * guards the tags and m_watchLock the watchdog's sleep; the signal handler takes neither.
 */
#include "platform/CrashReporter.h"

#include "platform/FileSystem.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <typeinfo>
#include <unistd.h>

namespace {

// What the signal handler writes, prepared on ordinary threads: two buffers, the handler reads the
// one `activeText` names, writers fill the other and then switch.
constexpr size_t signalTextSize = 16384;
char signalTexts[2][signalTextSize];
std::atomic<int> activeText {0};
char crashReportPath[4096];
// True once crashReportPath is complete. Until then the handler writes no report, so it does not
// open a half-copied path.
std::atomic<bool> crashPathReady {false};
std::atomic<bool> debugOutput {false};
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

void writeAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

// Digits fill the buffer from its end, as printf is not async-signal-safe: 11 puts '1' at 23 and
// at 22, then two bytes are written from 22. Zero still gives one digit.
void writeNumber(int fd, long value)
{
    char digits[24];
    int at = sizeof digits;
    const bool negative = value < 0;
    // Negated as unsigned, because the smallest long has no positive counterpart in long.
    unsigned long magnitude
        = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && at > 1);
    if (negative)
        digits[--at] = '-';
    writeAll(fd, digits + at, sizeof digits - at);
}

// The default action is restored and the signal raised again, so the process still ends by that
// signal. It is blocked while the handler runs and arrives when the handler returns.
void onFatalSignal(int signalNumber, siginfo_t*, void*)
{
    CrashReporter::writeCrashReportForSignal(signalNumber);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Runs as ordinary code, so it may allocate and use Qt. The abort raises SIGABRT, so onFatalSignal
// then adds a crash report with the backtrace. The text stays "unknown" when no exception is
// active or it does not derive from std::exception.
void onTerminate()
{
    QString what = QStringLiteral("unknown");
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            what = QString::fromUtf8(typeid(error).name()) + QStringLiteral(": ")
                + QString::fromUtf8(error.what());
        } catch (...) { }
    }
    ReportEvent event;
    event.exceptions << ReportEvent::Exception {
        QStringLiteral("UncaughtException"), QStringLiteral("terminate")};
    event.message = what;
    CrashReporter::shared().send(event);
    std::abort();
}

QString eventText(const ReportEvent& event)
{
    QString text = QStringLiteral("Arvenzo Pro report\ntime: %1\nversion: %2\n")
                       .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                           QCoreApplication::applicationVersion());
    for (const ReportEvent::Exception& exception : event.exceptions)
        text += QStringLiteral("exception: %1 (%2)\n")
                    .arg(exception.type, exception.mechanism.value_or(QString()));
    if (!event.message.isEmpty())
        text += QStringLiteral("message: ") + event.message + u'\n';
    for (auto it = event.tags.cbegin(); it != event.tags.cend(); ++it) {
        // Checked again here because an event can bring tags of its own that did not pass through
        // configureScopeTags.
        if (!CrashReporter::isSecretKey(it.key()))
            text += it.key() + QStringLiteral(": ") + it.value() + u'\n';
    }
    return text;
}

} // namespace

// The main thread's heartbeat: every event it handles (an application-wide filter sees them all),
// and its waits in the event loop, which the watchdog need not watch.
class MainThreadBeat : public QObject
{
public:
    explicit MainThreadBeat(CrashReporter& reporter)
        : m_reporter(reporter)
    {
        QCoreApplication::instance()->installEventFilter(this);
        // This is the calling thread's dispatcher, so the object has to be made on the main
        // thread.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { m_reporter.m_mainWaiting = true; });
    }

    bool eventFilter(QObject*, QEvent*) override
    {
        // The beat comes before m_mainWaiting is cleared. In the other order the watchdog could
        // see an awake thread whose last beat predates a long idle wait, and report a hang.
        m_reporter.heartbeat(CrashReporter::Clock::now());
        if (m_reporter.m_mainWaiting.load(std::memory_order_relaxed)) {
            m_reporter.m_mainWaiting = false;
            // Announced, then read: the watchdog announces it parks, then reads the wait.
            if (m_reporter.m_watchdogParked) {
                // The lock is free only once the watchdog really sleeps, so the wake-up cannot
                // fall between its test and its sleep and be lost.
                std::lock_guard lock(m_reporter.m_watchLock);
                m_reporter.m_watchWake.notify_one();
            }
        }
        return false;
    }

private:
    CrashReporter& m_reporter;
};

CrashReporter& CrashReporter::shared()
{
    static CrashReporter reporter;
    return reporter;
}

CrashReporter::CrashReporter() = default;

CrashReporter::~CrashReporter()
{
    stop();
}

// Ignored while already started, new options included. The options are stored before the watchdog
// thread exists, since that thread reads them without a lock.
void CrashReporter::start(Options options)
{
    if (m_started)
        return;
    m_options = std::move(options);
    m_started = true;
    debugOutput = m_options.debug;
    QDir().mkpath(m_options.reportsFolder);
    crashPathReady = false;
    prepareSignalText();
    if (m_options.installSignalHandlers)
        installSignalHandlers();
    heartbeat(Clock::now());
    if (QCoreApplication::instance())
        m_beat = std::make_unique<MainThreadBeat>(*this);
    if (m_options.startWatchdog) {
        m_stopping = false;
        m_watchdog = std::thread([this] { watch(); });
    }
}

// The flag is set under m_watchLock so that the watchdog cannot miss the wake-up. The signal and
// terminate handlers stay installed.
void CrashReporter::stop()
{
    {
        std::lock_guard lock(m_watchLock);
        m_stopping = true;
    }
    m_watchWake.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    m_beat.reset();
    // Cleared after the filter is gone, as nothing else would reset it and a restarted watchdog
    // would park.
    m_mainWaiting = false;
    m_started = false;
}

// Beats do not wake this thread; it recomputes its deadline instead. With a 5 s time-out and a
// beat at 100 s it wakes at 105 s; if a beat came at 103 s, the check finds 2 s of silence and the
// next deadline is 108 s. Checks run with m_watchLock held, so stop waits for a report being
// written.
void CrashReporter::watch()
{
    pthread_setname_np(pthread_self(), "hang watch");
    const auto timeout = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(m_options.hangTimeoutSeconds));
    // Once a hang is reported, or past its moment, looked at again no more often than this.
    constexpr auto again = std::chrono::milliseconds(250);
    std::unique_lock lock(m_watchLock);
    while (!m_stopping) {
        if (m_mainWaiting) {
            m_watchdogParked = true;
            m_watchWake.wait(lock, [this] { return m_stopping || !m_mainWaiting; });
            m_watchdogParked = false;
            continue;
        }
        const Clock::time_point last {Clock::duration(m_lastHeartbeat.load())};
        const Clock::time_point due = std::max(last + timeout, Clock::now() + again);
        m_watchWake.wait_until(lock, due, [this] { return m_stopping.load(); });
        if (!m_stopping && !m_mainWaiting)
            checkForHang(Clock::now());
    }
}

// Matches anywhere in the key and in any case: "ui.AccessToken" is dropped, and so is "tokenizer".
bool CrashReporter::isSecretKey(const QString& key)
{
    for (const char* word : {"password", "passwd", "passphrase", "secret", "token"}) {
        if (key.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void CrashReporter::configureScopeTags(const QMap<QString, QString>& tags)
{
    CrashReporter& reporter = shared();
    QMap<QString, QString> kept;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        if (!isSecretKey(it.key()))
            kept.insert(it.key(), it.value());
    }
    reporter.m_scopeTags = kept;
    ++reporter.m_scopeConfigurations;
    {
        // The guard ends before prepareSignalText, which locks the same non-recursive mutex.
        std::lock_guard guard(reporter.m_lock);
        reporter.m_tags = kept;
    }
    reporter.prepareSignalText();
}

const QMap<QString, QString>& CrashReporter::scopeTags()
{
    return shared().m_scopeTags;
}

int CrashReporter::scopeConfigurations()
{
    return shared().m_scopeConfigurations;
}

QMap<QString, QString> CrashReporter::tags() const
{
    std::lock_guard guard(m_lock);
    return m_tags;
}

// Fills the buffer not in use and switches only after the terminator is set, so a handler that
// starts midway reads the finished older text. m_lock keeps two writers off the same buffer.
void CrashReporter::prepareSignalText()
{
    std::lock_guard guard(m_lock);
    QByteArray text = QByteArrayLiteral("version: ") + QCoreApplication::applicationVersion().toUtf8() + '\n';
    for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it)
        text += it.key().toUtf8() + ": " + it.value().toUtf8() + '\n';
    const int next = 1 - activeText.load();
    const size_t length = std::min<size_t>(static_cast<size_t>(text.size()), signalTextSize - 1);
    std::memcpy(signalTexts[next], text.constData(), length);
    signalTexts[next][length] = '\0';
    activeText = next;
    if (!m_options.reportsFolder.isEmpty() && !crashPathReady) {
        const QByteArray path = encodedFileName(m_options.reportsFolder
            + QStringLiteral("/crash-%1.txt").arg(QCoreApplication::applicationPid()));
        // A path of 4096 bytes or more leaves crashPathReady false, and then no crash file is
        // written.
        if (static_cast<size_t>(path.size()) < sizeof crashReportPath) {
            std::memcpy(crashReportPath, path.constData(), static_cast<size_t>(path.size()));
            crashReportPath[path.size()] = '\0';
            crashPathReady = true;
        }
    }
}

void CrashReporter::installSignalHandlers()
{
    // Crashes from a stack overflow need a stack of their own.
    static std::unique_ptr<char[]> alternateStack;
    if (!alternateStack) {
        // The handler, its local arrays and the backtrace all run on this stack, hence the lower
        // bound of 64 KiB.
        const size_t size = std::max<size_t>(SIGSTKSZ, 65536);
        alternateStack = std::make_unique<char[]>(size);
        stack_t stack {};
        stack.ss_sp = alternateStack.get();
        stack.ss_size = size;
        ::sigaltstack(&stack, nullptr);
    }
    // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);
    struct sigaction action
    {
    };
    action.sa_sigaction = onFatalSignal;
    // SA_RESETHAND restores the default action on entry, so the same fault inside the handler ends
    // the process instead of recursing.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : fatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
    std::set_terminate(onTerminate);
}

void CrashReporter::writeCrashReportForSignal(int signalNumber)
{
    if (!crashPathReady)
        return;
    const int fd = ::open(crashReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    writeText(fd, "Arvenzo Pro crash report\nexception: signal ");
    writeNumber(fd, signalNumber);
    writeText(fd, " (crash)\n");
    writeText(fd, signalTexts[activeText.load()]);
    writeText(fd, "backtrace:\n");
    void* frames[64];
    // The symbols go straight to the descriptor, because backtrace_symbols would allocate.
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    if (debugOutput) {
        writeText(STDERR_FILENO, "CrashReporter: crash report written to ");
        writeText(STDERR_FILENO, crashReportPath);
        writeText(STDERR_FILENO, "\n");
    }
}

void CrashReporter::heartbeat(Clock::time_point now)
{
    // Time first, then the flag: the reverse could let the watchdog pair the old time with a
    // cleared flag and report the same hang twice.
    m_lastHeartbeat = now.time_since_epoch().count();
    m_hangReported = false;
}

bool CrashReporter::checkForHang(Clock::time_point now)
{
    const Clock::rep last = m_lastHeartbeat.load();
    if (last == 0)
        return false;
    const auto silent = now - Clock::time_point(Clock::duration(last));
    if (std::chrono::duration<double>(silent).count() < m_options.hangTimeoutSeconds)
        return false;
    // Tested and set in one step, and before sending, so a hang the filter drops is not offered
    // again until a heartbeat clears the flag.
    if (m_hangReported.exchange(true))
        return false;
    ReportEvent event;
    event.exceptions << ReportEvent::Exception {QStringLiteral("App Hanging"), QStringLiteral("AppHang")};
    event.message = QStringLiteral("The main thread has not answered for %1 s.")
                        .arg(std::chrono::duration<double>(silent).count(), 0, 'f', 1);
    event.tags = tags();
    return send(event).has_value();
}

// Runs on the caller's thread. The filter sees the event before the current tags are merged in;
// where both have a key, the event's own value wins.
std::optional<QString> CrashReporter::send(const ReportEvent& event)
{
    if (m_options.beforeSend && !m_options.beforeSend(event))
        return std::nullopt;
    // Keeps apart the reports one process writes within the same second.
    static std::atomic<int> sequence {0};
    const bool isHang
        = !event.exceptions.isEmpty() && event.exceptions.first().mechanism == QLatin1String("AppHang");
    const QString path = m_options.reportsFolder
        + QStringLiteral("/%1-%2-%3-%4.txt")
              .arg(isHang ? QStringLiteral("hang") : QStringLiteral("exception"),
                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")))
              .arg(QCoreApplication::applicationPid())
              .arg(++sequence);
    ReportEvent withTags = event;
    const QMap<QString, QString> current = tags();
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (!withTags.tags.contains(it.key()))
            withTags.tags.insert(it.key(), it.value());
    }
    QFile file(path);
    // NewOnly fails on an existing name, so an earlier report is not overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::nullopt;
    file.write(eventText(withTags).toUtf8());
    file.close();
    if (m_options.debug)
        std::fprintf(stderr, "CrashReporter: report written to %s\n", qPrintable(path));
    return path;
}
