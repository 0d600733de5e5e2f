#include "app/ArvenzoApp.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DirectoryReadAhead.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "views/network/MountCredentialsDialog.h"

#include "app/AppAppearance.h"
#include "app/AppMenus.h"
#include "app/AppWindows.h"
#include "app/ChangeMonitorStatus.h"
#include "app/DesktopMenuBar.h"
#include "app/HelpCommands.h"
#include "app/MeasurementProbes.h"
#include "app/ThemedStyles.h"
#include "app/WindowClosing.h"
#include "model/devices/DeviceTemporaryCopies.h"
#include "model/devices/IDeviceManager.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/LinkTargetProbes.h"
#include "model/dirs/SystemHelpers.h"
#include "model/dirs/WindowNavigation.h"
#include "model/operations/FavoriteLinks.h"
#include "model/operations/ProgressCenter.h"
#include "model/operations/Updater.h"
#include "model/prefs/DateFormatter.h"
#include "model/prefs/OperationSounds.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/PreferencesSync.h"
#include "model/prefs/SettingsCarryOver.h"
#include "model/prefs/States.h"
#include "model/search/TagSearch.h"
#include "model/tools/GitRepo.h"
#include "model/utilities/HangFilter.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/AppIdentity.h"
#include "platform/CrashReporter.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FontConfiguration.h"
#include "platform/InterfaceTurns.h"
#include "platform/LaunchModifiers.h"
#include "platform/MemoryAllocator.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "platform/UpdateCheck.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsWindow.h"
#include "views/common/ModelAlerts.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/CustomActionsScriptingTab.h"
#include "views/operations/ProgressPanels.h"
#include "views/operations/TrashAlerts.h"
#include "views/pathbar/PathComponents.h"
#include "views/quicklook/MediaPlayerModule.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <thread>

namespace {

constexpr std::chrono::milliseconds firstRowsToPluginLoad {500};

// Behind the paints asked for so far: the rows they draw decode no picture while the loader is locked.
void loadImagePluginsBehindPaints()
{
    DispatchQueue::main().asyncBehindPaints([] { ThemeIcons::loadImagePluginsInBackground(); });
}

// Menus being shown, for the hang filter; and Shift+Ctrl+K, which opens the network browser of
// the active window.
class AppEventWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (qobject_cast<QMenu*>(watched))
                menuTrackingSet().insert(watched);
            break;
        case QEvent::Hide:
        case QEvent::Destroy:
            if (qobject_cast<QMenu*>(watched))
                menuTrackingSet().remove(watched);
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isNetworkShortcut(*key) && keyWindowStates()) {
                if (event->type() == QEvent::KeyPress)
                    keyWindowStates()->setShowNetwork(true);
                event->accept();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    static bool isNetworkShortcut(const QKeyEvent& key)
    {
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        return key.key() == Qt::Key_K && modifiers == (Qt::ShiftModifier | Qt::ControlModifier);
    }
};

// Calls `done` on the turn after `window` first painted: its frame is on the screen by then.
class FirstPaintWatcher : public QObject
{
public:
    FirstPaintWatcher(QWidget* window, QObject* context, std::function<void()> done)
        : QObject(window)
        , m_context(context)
        , m_done(std::move(done))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_done) {
            watched->removeEventFilter(this);
            if (m_context)
                QTimer::singleShot(0, m_context, std::exchange(m_done, {}));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_done;
};

QString monotonicNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return QString::number(static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

void updateBackingScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    thumbnailBackingScale().setValue(screen ? screen->devicePixelRatio() : 2.0);
}

// The folder a start opens first is read while the application and its window are built. Only a
// path: a URL names its folder once resolved, and a reveal or a new window shows another. Read from
// the arguments as given, before Qt takes its own options out of them: then those give no folder.
void readFirstFolderAhead(const CommandLineRequests& commandLine)
{
    if (!commandLine.error.isEmpty() || commandLine.showHelp || commandLine.startedByBus
        || commandLine.requests.isEmpty())
        return;
    const AppRequest& first = commandLine.requests.first();
    if ((first.kind == AppRequest::Kind::Show || first.kind == AppRequest::Kind::Open)
        && !first.items.isEmpty() && first.items.first().startsWith(u'/'))
        readFolderAhead(QDir::cleanPath(first.items.first()));
}

} // namespace

ArvenzoApp::ArvenzoApp(QDBusConnection bus, Options options, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_options(std::move(options))
    , m_requestQueue(std::make_unique<DispatchQueue>(QStringLiteral("com.quenlith.arvenzo-pro.requests")))
{
    if (m_options.supportFolder.isEmpty())
        m_options.supportFolder = AppIdentity::dataDirectory();
    if (m_options.runtimeFolder.isEmpty())
        m_options.runtimeFolder = runtimeFolderForTemporaries();
    setQuitHandler([self = QPointer<ArvenzoApp>(this)] {
        if (self)
            self->requestQuit();
    });
}

ArvenzoApp::ArvenzoApp(QDBusConnection bus, QObject* parent)
    : ArvenzoApp(std::move(bus), Options {}, parent)
{ }

ArvenzoApp::~ArvenzoApp()
{
    if (m_ownsFileManager)
        setInProcessFileManager({});
    if (m_role == Role::First) {
        m_bus.unregisterObject(QLatin1String(AppBus::fileManagerPath));
        m_bus.unregisterObject(QLatin1String(AppBus::objectPath));
        if (QDBusConnectionInterface* bus = m_bus.interface()) {
            bus->unregisterService(QLatin1String(AppBus::fileManagerService));
            bus->unregisterService(QLatin1String(AppBus::serviceName));
        }
    }
    // Requests still being tested find the application gone and do nothing.
    m_requestQueue.reset();
    applicationQuitInProgress() = false;
}

int ArvenzoApp::run(int argc, char** argv)
{
    // Asked before any other thread starts, so that Qt takes this one for its main thread.
    QThread::currentThread();
    DirectoryReadAhead::takeHandedRead();
    chooseMediaBackEnd();
    MemoryAllocator::keepLargeBlocksApart();
    MemoryAllocator::shareHeapsAmongThreads();
    readFirstFolderAhead(parseCommandLine(commandLineArguments(argc, argv), workingFolder()));
    DirectoryReadAhead::dropHandedRead();
    // The buses are connected to while the application object is made, since each waits on a
    // server: the session bus for the instance's name, then the system bus, which the volumes'
    // watch asks for before the first window.
    const std::jthread connectingToBus([] {
        QDBusConnection::sessionBus();
        QDBusConnection::systemBus();
    });
    // So are the font configuration files, which the first window's text needs.
    const std::jthread readingFonts([] { FontConfiguration::load(); });
    // And the locale's date data, which the first rows' dates wait for while the window paints.
    const std::jthread readingDateForms([locale = QLocale().name()] { DateFormatter::warmUp(locale); });
    QApplication app(argc, argv);
    // Whether Shift is held is answered by the X server while the instance's name is claimed.
    LaunchModifiers::ask();
    // The menu bar shows Source Control once git answers: it runs while the window is built.
    findGitInBackground();
    QCoreApplication::setOrganizationName(QLatin1String(AppIdentity::organization));
    QCoreApplication::setApplicationName(QLatin1String(AppIdentity::applicationName));
    QCoreApplication::setApplicationVersion(AppIdentity::version());
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quenlith.arvenzo-pro"));
    // Developers' lines go to the log, not to the terminal the program was started from.
    writeDiagnosticsTo(AppIdentity::stateDirectory() + QStringLiteral("/diagnostics.log"));
    // The installed icon theme's copy first, so that a theme may draw its own. The resource lives in
    // a static library, whose initializer nothing else would pull in.
    Q_INIT_RESOURCE(icons);
    // The theme's folders are read while the rest of the start goes on; the first window's icons
    // need them.
    ThemeIcons::ensureIconTheme();
    ThemeIcons::readIconThemeInBackground();
    // Servers that want a name and password while a share mounts ask through our own dialog.
    installMountAskers();

    const CommandLineRequests commandLine
        = parseCommandLine(commandLineArguments(argc, argv), workingFolder());
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "arvenzo: %s\n", qPrintable(commandLine.error));
        return 2;
    }
    if (commandLine.showHelp) {
        std::fputs(qPrintable(commandLineHelp()), stdout);
        return 0;
    }

    // Asked ahead of the instance's name: its answer comes back with the name's, before any window
    // makes its menu bar.
    DesktopMenuBar::askBus(QDBusConnection::sessionBus());
    ArvenzoApp shell(QDBusConnection::sessionBus());
    // An instance that has just ended can still hold the name until the bus sees it gone: the start
    // then finds no one to take its requests, and claims the name again, for a while.
    constexpr int claims = 40;
    for (int claim = 1; shell.claimInstance() == Role::Forwarded; ++claim) {
        if (const std::optional<int> status
            = AppBus::forwardRequests(QDBusConnection::sessionBus(), commandLine.requests))
            return *status;
        if (claim == claims) {
            std::fputs("arvenzo: the running Arvenzo Pro ended as this start handed over to it\n", stderr);
            return 1;
        }
        QThread::msleep(50);
    }
    // Later starts tell by this lock that the name is ours and hand over without loading Qt; it goes
    // with the process.
    char lockFile[4096];
    const FileDescriptor instanceLock(
        shell.role() == Role::First && InstanceLock::lockPath(lockFile, sizeof lockFile)
            ? InstanceLock::take(lockFile)
            : -1);
    QApplication::setStyle(makeApplicationStyle());
    AppAppearance::install();
    installModelAlerts();
    // File operations show their progress panels and questions from the start.
    ProgressPanels::install();
    installTrashAlerts();
    reportLongInterfaceTurns();
    shell.launch(commandLine);
    return app.exec();
}

ArvenzoApp::Role ArvenzoApp::claimInstance()
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return m_role = Role::Alone;

    const AppRequestSink sink
        = [this](const AppRequest& request, auto reply) { handleRequest(request, reply); };
    // The objects come first, so a call that arrives the moment the name is ours finds them.
    auto* service = new AppBusService(sink, this);
    if (!m_bus.registerObject(QLatin1String(AppBus::objectPath), service, QDBusConnection::ExportAllSlots)) {
        delete service;
        return m_role = Role::Forwarded;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = m_bus.interface()->registerService(QLatin1String(AppBus::serviceName),
            QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(QLatin1String(AppBus::objectPath));
        delete service;
        // A bus that refuses the call altogether is no bus to share with: run alone.
        return m_role = reply.isValid() ? Role::Forwarded : Role::Alone;
    }
    m_busService = service;
    m_role = Role::First;

    auto* fileManager = new FileManager1Service(sink, this);
    if (!m_bus.registerObject(
            QLatin1String(AppBus::fileManagerPath), fileManager, QDBusConnection::ExportAllSlots)) {
        delete fileManager;
        return m_role;
    }
    m_fileManagerService = fileManager;
    auto* watcher = new QDBusServiceWatcher(
        QLatin1String(AppBus::fileManagerService), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) {
            onFileManagerOwnerChanged(newOwner);
        });
    // Queued behind whoever shows folders now; never taken from them.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> fileManagerReply
        = m_bus.interface()->registerService(QLatin1String(AppBus::fileManagerService),
            QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (fileManagerReply.isValid() && fileManagerReply.value() == QDBusConnectionInterface::ServiceRegistered)
        onFileManagerOwnerChanged(m_bus.baseService());
    return m_role;
}

void ArvenzoApp::onFileManagerOwnerChanged(const QString& newOwner)
{
    const bool owns = !newOwner.isEmpty() && newOwner == m_bus.baseService();
    if (owns == m_ownsFileManager)
        return;
    m_ownsFileManager = owns;
    if (!owns) {
        setInProcessFileManager({});
        return;
    }
    // Our own "show in folder" goes straight to the handler, never through the bus to ourselves.
    setInProcessFileManager(
        [self = QPointer<ArvenzoApp>(this)](const QString& method, const QList<QUrl>& urls) {
            if (!self)
                return;
            AppRequest request;
            request.kind = method == QLatin1String("ShowFolders") ? AppRequest::Kind::Open
                : method == QLatin1String("ShowItemProperties")   ? AppRequest::Kind::Properties
                                                                  : AppRequest::Kind::Reveal;
            for (const QUrl& url : urls)
                request.items << QString::fromUtf8(url.toEncoded());
            self->handleRequest(request);
        });
}

void ArvenzoApp::launch(const CommandLineRequests& commandLine)
{
    prepareLaunch();
    for (const AppRequest& request : commandLine.requests)
        handleRequest(request, [](const QString& errorName, const QString& message) {
            if (!errorName.isEmpty())
                std::fprintf(stderr, "arvenzo: %s\n", qPrintable(message));
        });
    completeLaunch();
    if (commandLine.requests.isEmpty())
        QTimer::singleShot(0, this, &ArvenzoApp::finishLaunch);
}

void ArvenzoApp::prepareLaunch()
{
    if (m_launched)
        return;
    m_launched = true;
    Preferences& preferences = Preferences::shared();

    // With Shift held the windows start fresh: the last window's locations are forgotten.
    if (LaunchModifiers::shiftHeld()) {
        WindowNavigation::setRestoreSuppressedAtLaunch(true);
        UserDefaults::standard().set(QStringLiteral("lastDirPathIds1"), QString());
    }
    preferences.oldHomePath = preferences.homePath();
    recordLaunchUptime(systemUptime());
    if (m_options.startCrashReporter) {
        CrashReporter::Options reporting;
        reporting.reportsFolder = AppIdentity::cacheDirectory() + QStringLiteral("/Reports");
        reporting.hangTimeoutSeconds = 5.0;
        reporting.beforeSend = [](const ReportEvent& event) { return appHangFilter(event); };
#ifdef NDEBUG
        reporting.debug = false;
#else
        reporting.debug = true;
#endif
        CrashReporter::shared().start(reporting);
    }
    if (qApp)
        qApp->installEventFilter(new AppEventWatcher(this));

    m_folders = prepareWorkingFolders(m_options.supportFolder, m_options.runtimeFolder);
    const auto url = [](const std::optional<QString>& path) {
        return path ? std::optional<QUrl>(localFileURL(*path)) : std::nullopt;
    };
    // The one record of the working folders; the sidebar reads its favourites and Trash from it.
    workingFolders().set(url(m_folders.privateTrash), url(m_folders.temporary), url(m_folders.favorites));
    // The menus offer "Remove from Favorites" from this reading, made before any menu opens.
    FavoriteLinks::shared().refresh();
    // Device items dragged to other programs are written out when the drop asks for them.
    Pasteboard::setPromiseWriter(writeDeviceItemsForDrop);

    if (m_options.buildSidebarRoots) {
        DirTree& tree = DirTree::shared();
        if (!tree.populated) {
            // Volumes are read on the tree's volume queue behind the probe and join in order.
            tree.addMountedVolumes();
            tree.addSectionRoots();
        }
        // Pinned shares come back in the background; the start does not wait for their servers.
        if (preferences.remountPinnedShares())
            tree.remountPinnedShares(true);
    }
    // Linux grants what the user's rights allow: the Trash section stays as set.
}

void ArvenzoApp::completeLaunch()
{
    Preferences& preferences = Preferences::shared();
    updateBackingScale();
    if (qApp) {
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, [] { updateBackingScale(); });
        if (QScreen* screen = QGuiApplication::primaryScreen())
            connect(screen, &QScreen::physicalDotsPerInchChanged, this, [] { updateBackingScale(); });
        QGuiApplication::setQuitOnLastWindowClosed(false);
        connect(qApp, &QGuiApplication::lastWindowClosed, this, &ArvenzoApp::onLastWindowClosed);
        connect(qApp, &QCoreApplication::aboutToQuit, this, &ArvenzoApp::onAboutToQuit);
    }
    // The sidebar's "Open Tree Settings..." stored the tab already; the window opens on it.
    if (qobject_cast<QApplication*>(qApp)) {
        NotificationCenter::defaultCenter().addObserver(openSettingsTreeTabNotification(), this,
            [](const Notification&) { QTimer::singleShot(0, [] { SettingsWindow::showWindow(1); }); });
        // "Edit Actions…" of the actions submenus opens the Scripting tab.
        setCustomActionsEditorOpener([](QWidget*) { SettingsWindow::showWindow(scriptingTabNumber); });
    }
    carryOverStoredSettings(preferences);
    registerOperationSounds();
    if (m_options.buildSidebarRoots)
        DirTree::shared().scanReconnectables();
    const QString running = AppIdentity::version();
    if (compareVersions(preferences.lastProposedUpdate(), running) < 0)
        preferences.setLastProposedUpdate(running);
}

void ArvenzoApp::finishLaunch()
{
    if (m_launchFinished || m_quitting)
        return;
    m_launchFinished = true;
    // The clipboard's first reading and the icon's pictures for the window system take a window's
    // first frame several milliseconds each; nothing on it needs them. Both ask for Qt's image
    // plugins, which would load on this thread while the frames after the first wait: they come once
    // the plugins are loaded off it.
    ThemeIcons::whenImagePluginsLoaded(this, [this] {
        if (m_quitting)
            return;
        if (qobject_cast<QGuiApplication*>(qApp))
            m_clipboardWatcher = std::make_unique<Updater>();
        // From the theme's folders read at start: Qt's own lookup of a name the theme lacks reads
        // every inherited theme's folders here, for several milliseconds.
        if (qobject_cast<QApplication*>(qApp))
            QApplication::setWindowIcon(ThemeIcons::icon(
                {QStringLiteral("com.quenlith.arvenzo-pro"), QStringLiteral(":/icons/arvenzo-pro.svg")}));
    });
    Preferences& preferences = Preferences::shared();
    if (!QFileInfo::exists(preferences.terminalAppPath()))
        preferences.setTerminalAppPath(Preferences::defaultTerminalAppPath());
    startBackgroundWork();
    startUpdateCheck();
}

void ArvenzoApp::startBackgroundWork()
{
    // The walk of the home folder for tags, device discovery, settings mirroring and the search
    // for 7-Zip each take a processor the first frame would otherwise share, and it shows none of
    // what they find: they start once it is on the screen. The load of the image plugins holds the
    // loader's lock that every new thread of the start and each picture decoded here would wait for:
    // it starts once the first window's rows are drawn. The walk and the device watch wait for the
    // first window's listing as well: a large folder's first rows would share the processors with them.
    startWorkOnceListed();
    loadImagePluginsOnceListed();
    // A listing that takes long gets its first rows before this.
    QTimer::singleShot(1000, this, [] { ThemeIcons::loadImagePluginsInBackground(); });
    PreferencesSync::startInBackground();
    CompressMenu::lookUpToolsInBackground();

    // Favourites that no longer exist leave the order; the tests run behind the volume probe, off
    // this thread, and the order is written back when they are done. Queued after the start's own
    // requests, which it would otherwise hold up.
    if (const std::optional<QList<QUrl>> order = Preferences::shared().favoritesOrder()) {
        m_requestQueue->async([order = *order] {
            QList<QUrl> kept;
            for (const QUrl& item : order) {
                if (!item.isLocalFile() || !volumeIsResponsive(localFilePath(item))
                    || !prunedFavoritesOrder({item}).isEmpty())
                    kept << item;
            }
            DispatchQueue::main().async([kept] {
                if (Preferences::shared().favoritesOrder()
                    && *Preferences::shared().favoritesOrder() != kept) {
                    Preferences::shared().setFavoritesOrder(kept);
                    DirTree::shared().refreshFavorites();
                }
            });
        });
    }
}

void ArvenzoApp::startWorkOnceListed()
{
    if (!m_launchFinished || m_firstListingPending)
        return;
    // The walk reads every folder below Home, a large one the first window still lists among them:
    // it waits for that listing's records, which the rows wait for.
    if (m_options.buildSidebarRoots && !m_tagSearch) {
        m_tagSearch = new TagSearch(this);
        m_tagSearch->start();
    }
    // Loading the device library, and the TLS library beneath it, takes a processor for 10 to 20 ms
    // that a large folder's first rows, still to come after the first frame, would wait for.
    if (!m_deviceWatchStarted) {
        m_deviceWatchStarted = true;
        IDeviceManager::shared().start();
    }
}

void ArvenzoApp::loadImagePluginsOnceListed()
{
    // Each picture the first rows decode here would wait for the loader's lock while the plugins load.
    if (!m_firstListingPending)
        loadImagePluginsBehindPaints();
}

void ArvenzoApp::startUpdateCheck()
{
    // Without a feed there is nothing to ask and nothing to tell; the user may also have switched
    // the check at start off.
    if (!Preferences::shared().checkForUpdatesAutomatically() || m_options.appcastURL.isEmpty()
        || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* check = new UpdateCheck(this);
    connect(check, &UpdateCheck::updateAvailable, this, [this, check](const AppcastRelease& release) {
        check->deleteLater();
        // Each newer version is proposed once; Check for Updates... tells it again when asked.
        Preferences& preferences = Preferences::shared();
        if (m_quitting || compareVersions(release.version, preferences.lastProposedUpdate()) <= 0)
            return;
        preferences.setLastProposedUpdate(release.version);
        HelpCommands::proposeUpdate(release, QApplication::activeWindow());
        emit updateProposed(release.version);
    });
    // Up to date or unreachable: a check nobody asked for says nothing.
    connect(check, &UpdateCheck::upToDate, check, &QObject::deleteLater);
    connect(check, &UpdateCheck::failed, check, &QObject::deleteLater);
    check->check(m_options.appcastURL, AppIdentity::version());
}

void ArvenzoApp::handleRequest(
    const AppRequest& request, std::function<void(const QString& errorName, const QString& message)> reply)
{
    m_requestQueue->async([self = QPointer<ArvenzoApp>(this), request, reply] {
        const ResolvedRequest resolved = resolveRequest(request);
        // The path bar of a window opening on a folder finds its levels built, here off the
        // interface thread; one set is kept, so only the first window's.
        for (const WindowTarget& target : resolved.targets) {
            if (!target.defaultFolder && !target.folder.isEmpty()) {
                preparePathComps(fileURL(target.folder, true));
                break;
            }
        }
        DispatchQueue::main().async([self, request, reply, resolved] {
            if (!self) {
                if (reply)
                    reply(
                        QLatin1String(AppErrors::notResponding), QObject::tr("The application is quitting."));
                return;
            }
            for (const WindowTarget& target : resolved.targets)
                self->openWindow(target);
            // A start whose request opened no window waits for none.
            if (self->m_launched && !self->m_launchFinished && !self->m_firstFrameWatched)
                self->finishLaunch();
            if (reply)
                reply(resolved.errorName, resolved.errorMessage);
            emit self->requestHandled(request, resolved.errorName);
        });
    });
}

QWidget* ArvenzoApp::openWindow(const WindowTarget& target)
{
    if (m_quitting)
        return nullptr;
    const bool firstWindow = !m_launchFinished && !m_firstFrameWatched;
    // The change monitor's watches come behind the first window's rows; a window shown as it is made
    // would otherwise start the monitor before the hold.
    if (firstWindow)
        ChangeMonitorStatus::shared().holdStart();
    QWidget* window = m_opener ? m_opener(target) : openAppWindow(target);
    if (!window) {
        if (firstWindow)
            ChangeMonitorStatus::shared().releaseStart();
        return nullptr;
    }
    if (firstWindow) {
        m_firstFrameWatched = true;
        const auto watchChanges = [] { ChangeMonitorStatus::shared().releaseStart(); };
        whenWindowShowsRows(window, target, watchChanges);
        // Rows slow to come hold the watches a second at most.
        QTimer::singleShot(1000, this, watchChanges);
        new FirstPaintWatcher(window, this, [this] { finishLaunch(); });
        // A window that never paints (closed at once) holds nothing up for long.
        QTimer::singleShot(2000, this, &ArvenzoApp::finishLaunch);
        m_firstListingPending = true;
        ThemeIcons::holdImagePluginLoad();
        // A listing still going half a second after its first rows is a large one, and its end is
        // when the user starts to scroll it: the plugins load before that end, not with it.
        whenWindowShowsRows(window, target, [self = QPointer<ArvenzoApp>(this)] {
            QTimer::singleShot(firstRowsToPluginLoad, self, [self] {
                if (self && self->m_launchFinished && self->m_firstListingPending)
                    loadImagePluginsBehindPaints();
            });
        });
        const auto listed = [self = QPointer<ArvenzoApp>(this)] {
            if (!self || !self->m_firstListingPending)
                return;
            self->m_firstListingPending = false;
            self->startWorkOnceListed();
            if (self->m_launchFinished)
                self->loadImagePluginsOnceListed();
        };
        whenWindowListed(window, target, [listed](const QString&, bool) { listed(); });
        // Nor does a listing that never ends, or a window closed before it.
        QTimer::singleShot(10000, this, listed);
    }
    window->raise();
    window->activateWindow();
    reportShown(window, target);
    emit windowOpened(window, target);
    return window;
}

void ArvenzoApp::reportShown(QWidget* window, const WindowTarget& target)
{
    // The start-up measurement reads when each window shows.
    if (!qEnvironmentVariableIsSet("ARVENZO_REPORT_WINDOWS"))
        return;
    // The first window's frame, its first rows painted, and what it does once it listed its folder.
    if (!m_launchFinished && !m_reportedFirstWindow) {
        m_reportedFirstWindow = true;
        new FirstPaintWatcher(window, this, [] { MeasurementProbes::reportNow("window-painted"); });
        whenWindowShowsRows(window, target, [] { MeasurementProbes::reportNow("window-rows"); });
        MeasurementProbes::holdPageDownOnceListed(window);
    }
    // The folder as its bytes, so a name that is not UTF-8 is told from its look-alike.
    whenWindowListed(window, target, [](const QString& folder, bool failed) {
        std::fprintf(stdout, "%s %s %s\n", failed ? "window-failed" : "window-shown",
            qPrintable(monotonicNow()), encodedFileName(folder).constData());
        std::fflush(stdout);
    });
}

bool ArvenzoApp::shouldTerminate()
{
    if (openProgressPanelCount() < 1)
        return true;
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setText(tr("There are ongoing file operations. Quitting now may damage your files."));
    alert.setInformativeText(tr("Are you sure you want to quit now?"));
    QPushButton* cancel = alert.addButton(tr("Cancel"), QMessageBox::RejectRole);
    QPushButton* quitNow = alert.addButton(tr("Quit Now"), QMessageBox::DestructiveRole);
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    {
        incrementModalAlertDepth();
        alert.exec();
        decrementModalAlertDepth();
    }
    return alert.clickedButton() == quitNow;
}

bool ArvenzoApp::requestQuit()
{
    if (!shouldTerminate())
        return false;
    m_quitting = true;
    // Windows that close on the way out keep their tabs for the next start.
    applicationQuitInProgress() = true;
    QCoreApplication::quit();
    return true;
}

void ArvenzoApp::onLastWindowClosed()
{
    returnUnpastedCutItemsAndTell(true);
    cleanTemporaryFolders(m_folders.temporary, temporaryItemURLs().items());
    if (!Preferences::shared().autoQuit() || m_quitWhenDone)
        return;
    if (ProgressCenter::shared().entries().isEmpty()) {
        requestQuit();
        return;
    }
    // A copy still runs: it ends first, and the user sees why the program is still there.
    m_quitWhenDone = true;
    auto* note = new QMessageBox(QMessageBox::Information, tr("Arvenzo"),
        tr("Arvenzo will quit when its file operations have ended."), QMessageBox::NoButton);
    note->setInformativeText(tr("Open a window to keep it running."));
    note->setAttribute(Qt::WA_DeleteOnClose);
    // Not a window whose closing counts as the last one closing.
    note->setAttribute(Qt::WA_QuitOnClose, false);
    note->setWindowModality(Qt::NonModal);
    QPushButton* ok = note->addButton(tr("OK"), QMessageBox::AcceptRole);
    QPushButton* quitNow = note->addButton(tr("Quit Now"), QMessageBox::DestructiveRole);
    note->setDefaultButton(ok);
    note->setEscapeButton(ok);
    // Asks as the Quit command does; a "Cancel" there leaves the quit for when the operations end.
    connect(quitNow, &QPushButton::clicked, this, [this] { requestQuit(); });
    m_quitNote = note;
    note->show();
    connect(&ProgressCenter::shared(), &ProgressCenter::entryRemoved, note,
        [this] { QTimer::singleShot(0, this, &ArvenzoApp::quitWhenOperationsEnd); });
    connect(this, &ArvenzoApp::windowOpened, note, [this] { cancelQuitWhenDone(); });
}

void ArvenzoApp::quitWhenOperationsEnd()
{
    if (!m_quitWhenDone || !ProgressCenter::shared().entries().isEmpty())
        return;
    m_quitWhenDone = false;
    if (m_quitNote)
        m_quitNote->close();
    // Nothing runs any more, so nothing to ask about.
    m_quitting = true;
    applicationQuitInProgress() = true;
    QCoreApplication::quit();
}

void ArvenzoApp::cancelQuitWhenDone()
{
    m_quitWhenDone = false;
    if (m_quitNote)
        m_quitNote->close();
}

void ArvenzoApp::onAboutToQuit()
{
    m_quitting = true;
    // No clipboard question while the application goes; cut items still waiting go back.
    m_clipboardWatcher.reset();
    returnUnpastedCutItemsAndTell(false);
    removeItemsAtQuit(m_folders.temporary, temporaryItemURLs().items());
    temporaryItemURLs().clear();
    CrashReporter::shared().stop();
}
