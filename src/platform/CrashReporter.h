#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Local crash and hang reports. Crashes (fatal signals) are written by a handler running on an
// alternate stack with async-signal-safe calls only; uncaught C++ exceptions by the terminate
// handler; a main thread that stops answering for the hang time-out by a watchdog thread. Reports
// are text files in the reports folder; nothing is uploaded.
struct ReportEvent
{
    struct Exception
    {
        QString type;
        std::optional<QString> mechanism; // "AppHang" for a hang
    };
    QList<Exception> exceptions;
    QMap<QString, QString> tags;
    QString message;
};

class CrashReporter
{
public:
    using Clock = std::chrono::steady_clock;
    // Answers whether the event is written (false drops it). Runs on the reporter's own thread.
    using BeforeSend = std::function<bool(const ReportEvent& event)>;

    struct Options
    {
        QString reportsFolder;
        double hangTimeoutSeconds = 5.0;
        BeforeSend beforeSend;
        bool debug = false; // the reporter's own diagnostics on standard error
        bool installSignalHandlers = true;
        bool startWatchdog = true;
    };

    static CrashReporter& shared();

    CrashReporter();
    ~CrashReporter();

    // Installs the handlers and starts the watchdog. With a Qt application every event the main
    // thread handles is its heartbeat, and while it waits in its event loop the watchdog sleeps, so
    // an idle program wakes for neither; without one the main thread calls `heartbeat` itself.
    void start(Options options);
    void stop();
    bool isStarted() const { return m_started; }

    // The current scope: the tags every report made from now on carries (the "ui." texts of the
    // window the user works in), replaced as a whole. Keys that name secrets (passwords) are never
    // kept. Main thread.
    static void configureScopeTags(const QMap<QString, QString>& tags);
    static const QMap<QString, QString>& scopeTags();
    // How often the tags were replaced; for tests.
    static int scopeConfigurations();
    // The tags as a report takes them. Any thread.
    QMap<QString, QString> tags() const;
    static bool isSecretKey(const QString& key);

    // The main thread answered at `now`.
    void heartbeat(Clock::time_point now);
    // The watchdog's check: a report when the main thread has not answered for the hang time-out;
    // one report per hang. Answers whether a hang report was written.
    bool checkForHang(Clock::time_point now);

    // Writes an event through the before-send filter; answers the report's path, or none when the
    // filter dropped it or it could not be written.
    std::optional<QString> send(const ReportEvent& event);

    // For the signal handler: the report text prepared ahead (tags), refreshed on every change.
    static void writeCrashReportForSignal(int signalNumber);

private:
    friend class MainThreadBeat;
    void prepareSignalText();
    void installSignalHandlers();
    void watch();

    Options m_options;
    bool m_started = false;
    mutable std::mutex m_lock;
    QMap<QString, QString> m_tags;
    QMap<QString, QString> m_scopeTags; // main thread
    int m_scopeConfigurations = 0;
    std::atomic<Clock::rep> m_lastHeartbeat {0};
    std::atomic<bool> m_hangReported {false};
    std::atomic<bool> m_stopping {false};
    std::thread m_watchdog;
    // The main thread waits in its event loop: nothing it does can hang until it handles an event.
    std::atomic<bool> m_mainWaiting {false};
    std::atomic<bool> m_watchdogParked {false};
    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    std::unique_ptr<class MainThreadBeat> m_beat;
};
