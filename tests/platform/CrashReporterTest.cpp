/*
 * Drives a crash reporter through real report files: every test gives it a temporary folder,
 * provokes a hang, an event or a crash, and reads back what was written there. Hangs are tested
 * twice, once with the live watchdog thread and a real event loop, and once by passing made-up
 * times to the check. Scope tags are set through static calls and outlive a single reporter, so
 * the test that sets them in this process clears them again before it ends.
 */
#include "platform/CrashReporter.h"

#include "support/TempDir.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

QStringList reportsIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A file that cannot be opened reads as an empty string, so a check that some text is absent means
// something only beside one that finds text.
QString readReport(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// With neither signal handlers nor a watchdog thread, a report comes only from a test's own calls;
// the hang time-out keeps its default.
CrashReporter::Options quietOptions(const QString& folder)
{
    CrashReporter::Options options;
    options.reportsFolder = folder;
    options.installSignalHandlers = false;
    options.startWatchdog = false;
    return options;
}

// How often the watchdog thread has slept and woken so far.
qint64 watchdogWakeups()
{
    for (const QString& task :
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // The kernel ends comm with a newline, hence the trimming before the comparison.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "hang watch")
            continue;
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The prefix is 24 characters long, so "voluntary_ctxt_switches:", a tab and 12 give
            // 12. The nonvoluntary line does not start with it and is passed over.
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(24).trimmed().toLongLong();
        }
    }
    // Tells a missing thread from one that has not slept yet, which would give 0.
    return -1;
}

void runEventLoopFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// A main thread waiting in its event loop is no hang, however long it waits, and the watchdog sleeps
// meanwhile; one event that runs past the time-out is reported.
TEST(CrashReporter, theWatchdogSleepsWhileTheMainThreadWaitsAndReportsAnEventThatRunsTooLong)
{
    TempDir dir;
    CrashReporter reporter;
    CrashReporter::Options options = quietOptions(dir.path());
    options.startWatchdog = true;
    options.hangTimeoutSeconds = 0.3;
    reporter.start(options);
    // Gives the new thread time to take its name and settle before its wakeups are first counted.
    runEventLoopFor(std::chrono::milliseconds(100));
    const qint64 before = watchdogWakeups();
    ASSERT_GE(before, 0);
    // Five time-outs long, so a watchdog that took waiting for a hang would have reported by the
    // end.
    runEventLoopFor(std::chrono::milliseconds(1500));
    // Woken by the events that end a wait, not by a clock (every 50 ms would be 30).
    EXPECT_LE(watchdogWakeups() - before, 6);
    EXPECT_TRUE(reportsIn(dir.path()).isEmpty());

    // Runs inside the loop started next and blocks it for ten time-outs. The 50 ms timer can end
    // that loop only after the sleep returns, so the report is looked for once the hang is over.
    QTimer::singleShot(0, [] { std::this_thread::sleep_for(std::chrono::seconds(3)); });
    runEventLoopFor(std::chrono::milliseconds(50));
    const QStringList reports = reportsIn(dir.path());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(readReport(dir.filePath(reports.first())).contains("AppHang"));
    reporter.stop();
}

TEST(CrashReporter, aMainThreadSilentForTheTimeOutIsReportedOncePerHang)
{
    TempDir dir;
    CrashReporter reporter;
    reporter.start(quietOptions(dir.path()));
    const auto t0 = CrashReporter::Clock::now();
    reporter.heartbeat(t0);
    // Counted from the heartbeat at t0, 4.9 s is still within the default time-out and 5.1 s is
    // past it; at 9 s the same hang has already been reported.
    EXPECT_FALSE(reporter.checkForHang(t0 + std::chrono::milliseconds(4900)));
    EXPECT_TRUE(reporter.checkForHang(t0 + std::chrono::milliseconds(5100)));
    EXPECT_FALSE(reporter.checkForHang(t0 + std::chrono::seconds(9)));
    ASSERT_EQ(reportsIn(dir.path()).size(), 1);
    EXPECT_TRUE(readReport(dir.filePath(reportsIn(dir.path()).first())).contains("AppHang"));

    // Once the main thread answered, the next hang is a new one.
    reporter.heartbeat(t0 + std::chrono::seconds(10));
    // Six seconds after the second heartbeat, not sixteen after the first.
    EXPECT_TRUE(reporter.checkForHang(t0 + std::chrono::seconds(16)));
    EXPECT_EQ(reportsIn(dir.path()).size(), 2);
    reporter.stop();
}

TEST(CrashReporter, theFilterDecidesWhatIsWritten)
{
    TempDir dir;
    CrashReporter reporter;
    CrashReporter::Options options = quietOptions(dir.path());
    options.beforeSend = [](const ReportEvent& event) { return event.message != QLatin1String("drop me"); };
    reporter.start(options);
    ReportEvent event;
    event.exceptions << ReportEvent::Exception {
        QStringLiteral("UncaughtException"), QStringLiteral("terminate")};
    event.message = QStringLiteral("drop me");
    // A filter that returns false leaves send without a value; otherwise it gives the path of the
    // written report.
    EXPECT_FALSE(reporter.send(event));
    event.message = QStringLiteral("keep me");
    const std::optional<QString> written = reporter.send(event);
    ASSERT_TRUE(written);
    EXPECT_TRUE(readReport(*written).contains("keep me"));
    reporter.stop();
}

TEST(CrashReporter, reportsCarryTheInterfaceTagsButNeverAPassword)
{
    TempDir dir;
    CrashReporter::Options options = quietOptions(dir.path());
    CrashReporter& reporter = CrashReporter::shared();
    reporter.start(options);
    // The count belongs to the whole process, so only its growth is compared; three tags set in
    // one call add one.
    const int before = CrashReporter::scopeConfigurations();
    CrashReporter::configureScopeTags(
        {{"ui.view", "Table"}, {"ui.archivePassword", "hunter2"}, {"ui.tabs", "2"}});
    EXPECT_EQ(CrashReporter::scopeConfigurations(), before + 1);
    EXPECT_EQ(CrashReporter::scopeTags().value("ui.view"), "Table");
    EXPECT_FALSE(CrashReporter::scopeTags().contains("ui.archivePassword"));

    ReportEvent event;
    event.exceptions << ReportEvent::Exception {
        QStringLiteral("UncaughtException"), QStringLiteral("terminate")};
    // A second way in: this tag comes with the event, not from the scope, and its value must be
    // missing from the report as well.
    event.tags.insert("password", "hunter2");
    const std::optional<QString> written = reporter.send(event);
    ASSERT_TRUE(written);
    const QString text = readReport(*written);
    EXPECT_TRUE(text.contains("ui.view: Table"));
    EXPECT_TRUE(text.contains("ui.tabs: 2"));
    EXPECT_FALSE(text.contains("hunter2"));
    CrashReporter::configureScopeTags({});
    reporter.stop();
}

// The statement runs in a child process that dies of the signal, so handlers and tags set there
// never reach this one; only the report file is left to examine.
TEST(CrashReporterDeathTest, aCrashIsWrittenByTheSignalHandler)
{
    TempDir dir;
    EXPECT_DEATH(
        {
            CrashReporter::Options options;
            options.reportsFolder = dir.path();
            options.startWatchdog = false;
            CrashReporter::shared().start(options);
            CrashReporter::configureScopeTags({{"ui.view", "Gallery"}});
            std::raise(SIGSEGV);
        },
        "");
    const QStringList reports = reportsIn(dir.path());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().startsWith("crash-"));
    const QString text = readReport(dir.filePath(reports.first()));
    EXPECT_TRUE(text.contains("signal 11"));
    EXPECT_TRUE(text.contains("ui.view: Gallery"));
    EXPECT_TRUE(text.contains("backtrace:"));
}
