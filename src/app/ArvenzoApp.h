#pragma once

#include "app/AppBus.h"
#include "app/AppFolders.h"
#include "app/AppRequests.h"
#include "platform/UpdateCheck.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class DispatchQueue;
class QWidget;
class TagSearch;
class Updater;

// The application: one process serves every window. The first start owns the bus name and takes
// requests (its own command line, later starts, other programs' "show in folder") through one
// handler; a later start hands its request over and ends. Launch prepares the working folders, the
// sidebar's roots, crash reporting and the shared state before the first window; quit asks while
// file operations run and removes only what the process made. Main thread.
class ArvenzoApp : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        First, // owns the bus name and serves requests
        Forwarded, // another process owns it
        Alone, // no session bus: runs on its own
    };

    struct Options
    {
        QString supportFolder; // empty: the application's data folder
        QString runtimeFolder; // empty: $XDG_RUNTIME_DIR, else the temporary directory
        bool startCrashReporter = true;
        bool buildSidebarRoots = true;
        // The update feed asked at launch; empty: no feed, so no check and nothing said.
        QUrl appcastURL = UpdateCheck::appcastURL();
    };

    explicit ArvenzoApp(QDBusConnection bus, Options options, QObject* parent = nullptr);
    explicit ArvenzoApp(QDBusConnection bus, QObject* parent = nullptr);
    ~ArvenzoApp() override;

    // The program: parses the command line, hands the request to a running instance or becomes it.
    static int run(int argc, char** argv);

    // Takes the bus name without queueing (two starts cannot both win), then our objects and, queued
    // behind any other owner, org.freedesktop.FileManager1.
    Role claimInstance();
    Role role() const { return m_role; }
    bool ownsFileManager() const { return m_ownsFileManager; }

    // Launch preparation, the command line's requests, then launch completion; what the first
    // window's frame does not need (the clipboard watcher, the window icon, the update check, the
    // search for tags, device discovery, settings mirroring) waits until that frame has been drawn,
    // or for the next turn when the start opens no window.
    void launch(const CommandLineRequests& commandLine);

    // The one handler of every request: items are tested off the interface thread, behind the
    // volume probe, and the windows open in request order. `reply` gets an empty error name on
    // success.
    void handleRequest(const AppRequest& request,
        std::function<void(const QString& errorName, const QString& message)> reply = {});

    // Quit: asks first while operation panels are open; answers whether the application quits.
    bool requestQuit();
    bool shouldTerminate();
    // The note shown after the last window closed while file operations still ran: the application
    // quits when they have ended, unless a window opens meanwhile. None otherwise.
    QWidget* quitWhenDoneNote() const { return m_quitNote; }

    const WorkingFolderPaths& workingFolderPaths() const { return m_folders; }
    // The one clipboard watcher every window observes: made once the first window shows, stopped at
    // quit.
    Updater* clipboardWatcher() const { return m_clipboardWatcher.get(); }
    // The search for tagged items the sidebar lists: started once the first window shows.
    TagSearch* tagSearch() const { return m_tagSearch; }
    bool deviceWatchStarted() const { return m_deviceWatchStarted; }

    // Opens one window for a target. Replaceable for tests of the request path alone.
    using WindowOpener = std::function<QWidget*(const WindowTarget& target)>;
    void setWindowOpener(WindowOpener opener) { m_opener = std::move(opener); }

signals:
    // A request's windows are open (or it failed); for tests and the start-up measurement.
    void requestHandled(const AppRequest& request, const QString& errorName);
    // The launch's update check found a version not proposed before and told the user.
    void updateProposed(const QString& version);
    void windowOpened(QWidget* window, const WindowTarget& target);

private:
    void prepareLaunch();
    void completeLaunch();
    // The rest of the launch, once: after the first window's first frame.
    void finishLaunch();
    void startBackgroundWork();
    // The walk for tags and the device watch, once the first window's folder is listed.
    void startWorkOnceListed();
    void loadImagePluginsOnceListed();
    void startUpdateCheck();
    void onLastWindowClosed();
    // Quits once no file operation runs and no window has opened since the last one closed.
    void quitWhenOperationsEnd();
    void cancelQuitWhenDone();
    void onAboutToQuit();
    void onFileManagerOwnerChanged(const QString& newOwner);
    QWidget* openWindow(const WindowTarget& target);
    void reportShown(QWidget* window, const WindowTarget& target);

    QDBusConnection m_bus;
    Options m_options;
    Role m_role = Role::Alone;
    bool m_ownsFileManager = false;
    bool m_launched = false;
    bool m_launchFinished = false;
    bool m_firstFrameWatched = false;
    bool m_reportedFirstWindow = false;
    // The walk for tags waits for the first window's folder to be listed, or for a while at most.
    bool m_firstListingPending = false;
    bool m_deviceWatchStarted = false;
    bool m_quitting = false;
    bool m_quitWhenDone = false;
    QPointer<QWidget> m_quitNote;
    WorkingFolderPaths m_folders;
    std::unique_ptr<DispatchQueue> m_requestQueue;
    std::unique_ptr<Updater> m_clipboardWatcher;
    // Follows the plain tags in use, which the sidebar's tags section lists.
    TagSearch* m_tagSearch = nullptr;
    WindowOpener m_opener;
    QObject* m_busService = nullptr;
    QObject* m_fileManagerService = nullptr;
};
