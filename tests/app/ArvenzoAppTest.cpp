#include "app/ArvenzoApp.h"

#include "PrivateXServer.h"
#include "SessionBus.h"
#include "app/AppRequests.h"
#include "app/AppWindows.h"
#include "app/BrowserWindow.h"
#include "app/ChangeMonitorStatus.h"
#include "app/ContentView.h"
#include "app/WindowClosing.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/SystemHelpers.h"
#include "model/dirs/WindowNavigation.h"
#include "model/files/FileList.h"
#include "model/listing/FolderListing.h"
#include "model/operations/FavoriteLinks.h"
#include "model/operations/FileOperation.h"
#include "model/operations/Updater.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/PreferencesSync.h"
#include "model/prefs/States.h"
#include "model/search/TagSearch.h"
#include "model/utilities/SharedObjects.h"
#include "platform/AppIdentity.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/Pasteboard.h"
#include "platform/Volumes.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/area/FilesView.h"

#include <QApplication>
#include <QChildEvent>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>

#include <sys/stat.h>

namespace {

class ArvenzoAppTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()); }

    void TearDown() override
    {
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
    }

    // With `sidebarRoots` launch reads the volumes and sections into the sidebar as a start does.
    std::unique_ptr<ArvenzoApp> makeApp(QDBusConnection connection, bool sidebarRoots = false)
    {
        ArvenzoApp::Options options;
        options.supportFolder = dir.filePath("support");
        options.runtimeFolder = dir.mkdir("runtime");
        options.startCrashReporter = false;
        options.buildSidebarRoots = sidebarRoots;
        options.appcastURL = appcast;
        auto app = std::make_unique<ArvenzoApp>(connection, options);
        QObject::connect(app.get(), &ArvenzoApp::windowOpened, app.get(),
            [this](QWidget* window, const WindowTarget& target) {
                windows << window;
                targets << target;
            });
        return app;
    }

    // The update feed launch asks; none unless a test writes one.
    QUrl appcast;

    // Calls a method of the running application from another connection and waits for its answer.
    QDBusMessage call(QDBusConnection from, const QString& service, const QString& path,
        const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCallWatcher watcher(from.asyncCall(message, 20000));
        waitUntil([&] { return watcher.isFinished(); }, std::chrono::seconds(20));
        return watcher.reply();
    }

    QDBusMessage callApp(QDBusConnection from, const QString& method, const QVariantList& arguments = {})
    {
        return call(from, AppBus::serviceName, AppBus::objectPath, AppBus::interfaceName, method, arguments);
    }

    SessionBus bus;
    TempDir dir;
    QList<QPointer<QWidget>> windows;
    QList<WindowTarget> targets;
};

} // namespace

TEST_F(ArvenzoAppTest, onlyTheFirstStartOwnsTheNameAndNoBusMeansAlone)
{
    auto first = makeApp(bus.connect());
    auto second = makeApp(bus.connect());
    EXPECT_EQ(first->claimInstance(), ArvenzoApp::Role::First);
    EXPECT_EQ(second->claimInstance(), ArvenzoApp::Role::Forwarded);
    auto alone = makeApp(QDBusConnection(QStringLiteral("not-connected")));
    EXPECT_EQ(alone->claimInstance(), ArvenzoApp::Role::Alone);

    // Once the first is gone, a start owns the name again.
    first.reset();
    auto third = makeApp(bus.connect());
    EXPECT_EQ(third->claimInstance(), ArvenzoApp::Role::First);
}

TEST_F(ArvenzoAppTest, busRequestsOpenWindowsOrAnswerWithAnError)
{
    auto app = makeApp(bus.connect());
    ASSERT_EQ(app->claimInstance(), ArvenzoApp::Role::First);
    const QString folder = dir.mkdir("Photos");
    const QString file = dir.write("Photos/beach.jpg", "x");
    QDBusConnection client = bus.connect();

    QDBusMessage reply = callApp(client, "Open", {QStringList {folder}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    reply = callApp(client, "Reveal", {QStringList {QUrl::fromLocalFile(file).toString()}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    reply = callApp(client, "NewWindow");
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[0].folder, folder);
    EXPECT_EQ(targets[1].folder, folder);
    EXPECT_EQ(targets[1].selection, QStringList {file});
    EXPECT_TRUE(targets[2].defaultFolder);
    for (const QPointer<QWidget>& window : windows)
        EXPECT_TRUE(window && window->isVisible());

    // Nothing that was not opened is reported done.
    reply = callApp(client, "Open", {QStringList {file}});
    EXPECT_EQ(reply.errorName().toStdString(), AppErrors::notFolderOrArchive);
    reply = callApp(client, "Open", {QStringList {"Photos"}});
    EXPECT_EQ(reply.errorName().toStdString(), AppErrors::invalidArgument);
    reply = callApp(client, "Reveal", {QStringList {dir.filePath("missing.txt")}});
    EXPECT_EQ(reply.errorName().toStdString(), AppErrors::notFound);
    EXPECT_EQ(targets.size(), 3);
}

TEST_F(ArvenzoAppTest, fileManagerQueuesBehindAnotherOwnerAndThenServesInProcess)
{
    QDBusConnection otherFileManager = bus.connect();
    ASSERT_TRUE(otherFileManager.interface()->registerService(AppBus::fileManagerService).isValid());
    auto app = makeApp(bus.connect());
    ASSERT_EQ(app->claimInstance(), ArvenzoApp::Role::First);
    EXPECT_FALSE(app->ownsFileManager());
    EXPECT_EQ(otherFileManager.interface()->serviceOwner(AppBus::fileManagerService).value(),
        otherFileManager.baseService());

    otherFileManager.interface()->unregisterService(AppBus::fileManagerService);
    ASSERT_TRUE(waitUntil([&] { return app->ownsFileManager(); }));

    const QString file = dir.write("Docs/report.pdf", "x");
    QDBusConnection client = bus.connect();
    const QDBusMessage reply
        = call(client, AppBus::fileManagerService, AppBus::fileManagerPath, "org.freedesktop.FileManager1",
            "ShowItems", {QStringList {QUrl::fromLocalFile(file).toString()}, QString()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0].selection, QStringList {file});
    EXPECT_FALSE(targets[0].showInfo);
    // Properties reveal the item with the info panel open.
    const QDBusMessage properties
        = call(client, AppBus::fileManagerService, AppBus::fileManagerPath, "org.freedesktop.FileManager1",
            "ShowItemProperties", {QStringList {QUrl::fromLocalFile(file).toString()}, QString()});
    EXPECT_EQ(properties.type(), QDBusMessage::ReplyMessage) << properties.errorMessage().toStdString();
    ASSERT_EQ(targets.size(), 2);
    EXPECT_EQ(targets[1].selection, QStringList {file});
    EXPECT_TRUE(targets[1].showInfo);

    // Our own "show in folder" reaches the handler without a bus call to ourselves.
    revealInFinder({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(waitUntil([&] { return targets.size() == 3; }));
    EXPECT_EQ(targets[2].folder, dir.filePath("Docs"));

    app.reset();
    revealInFinder({});
}

TEST_F(ArvenzoAppTest, quitAsksOnlyWhileOperationPanelsAreOpen)
{
    auto app = makeApp(bus.connect());
    EXPECT_TRUE(app->shouldTerminate());

    openProgressPanelCount() = 1;
    const auto answerWith = [](const QString& button) {
        QTimer::singleShot(50, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), "There are ongoing file operations. Quitting now may damage your files.");
            EXPECT_EQ(box->defaultButton()->text(), "Cancel");
            for (QAbstractButton* candidate : box->buttons()) {
                if (candidate->text() == button)
                    candidate->click();
            }
        });
    };
    answerWith("Cancel");
    EXPECT_FALSE(app->shouldTerminate());
    answerWith("Quit Now");
    EXPECT_TRUE(app->shouldTerminate());
    openProgressPanelCount() = 0;
}

TEST_F(ArvenzoAppTest, launchMakesTheOneClipboardWatcher)
{
    const auto privateTrash = workingFolders().privateTrashFolderURL();
    const auto appWork = workingFolders().appWorkFolderURL();
    const auto favorites = workingFolders().favoritesFolderURL();
    auto app = makeApp(bus.connect());
    EXPECT_EQ(app->clipboardWatcher(), nullptr);
    app->launch({});
    // With no window to wait for, on the next turn.
    ASSERT_TRUE(waitUntil([&] { return app->clipboardWatcher() != nullptr; }));
    Updater* watcher = app->clipboardWatcher();
    Pasteboard::general().writeURLs({QUrl::fromLocalFile(dir.write("copied.txt"))});
    EXPECT_TRUE(waitUntil([&] { return watcher->hasFileURL(); }));
    Pasteboard::general().writeText("text");
    EXPECT_TRUE(waitUntil([&] { return !watcher->hasFileURL(); }));
    Pasteboard::general().clear();
    app.reset();
    workingFolders().set(privateTrash, appWork, favorites);
}

// The first window's frame waits for none of what it does not show: the clipboard watcher and the
// window icon come once it has been drawn.
TEST_F(ArvenzoAppTest, theClipboardWatcherAndTheIconComeAfterTheFirstWindowsFrame)
{
    const auto privateTrash = workingFolders().privateTrashFolderURL();
    const auto appWork = workingFolders().appWorkFolderURL();
    const auto favorites = workingFolders().favoritesFolderURL();
    QApplication::setWindowIcon(QIcon());
    auto app = makeApp(bus.connect());
    bool watcherBeforeFrame = true;
    bool iconBeforeFrame = true;
    QObject::connect(app.get(), &ArvenzoApp::windowOpened, app.get(), [&] {
        watcherBeforeFrame = app->clipboardWatcher() != nullptr;
        iconBeforeFrame = !QApplication::windowIcon().isNull();
    });
    app->launch(parseCommandLine({QStringLiteral("arvenzo"), dir.mkdir("Start")}, dir.path()));
    ASSERT_TRUE(waitUntil([&] { return !windows.isEmpty(); }));
    EXPECT_FALSE(watcherBeforeFrame);
    EXPECT_FALSE(iconBeforeFrame);
    EXPECT_TRUE(waitUntil([&] { return app->clipboardWatcher() != nullptr; }));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // Our own picture where the theme has none.
    EXPECT_FALSE(QApplication::windowIcon().pixmap(32).isNull());
    app.reset();
    workingFolders().set(privateTrash, appWork, favorites);
}

// The favourites folder is read at launch, so the first menu already knows the favourites.
TEST_F(ArvenzoAppTest, launchReadsTheFavouritesFolder)
{
    const auto privateTrash = workingFolders().privateTrashFolderURL();
    const auto appWork = workingFolders().appWorkFolderURL();
    const auto favorites = workingFolders().favoritesFolderURL();
    const QString kept = dir.mkdir("Kept");
    dir.mkdir("support/Favorites");
    ASSERT_TRUE(QFile::link(kept, dir.filePath("support/Favorites/Kept")));
    QSignalSpy read(&FavoriteLinks::shared(), &FavoriteLinks::changed);
    auto app = makeApp(bus.connect());
    app->launch({});
    ASSERT_TRUE(waitUntil([&] { return read.count() > 0; }));
    ASSERT_EQ(FavoriteLinks::shared().links().size(), 1);
    EXPECT_EQ(FavoriteLinks::shared().links().first().linkPath, dir.filePath("support/Favorites/Kept"));
    app.reset();
    workingFolders().set(privateTrash, appWork, favorites);
    FavoriteLinks::shared().refresh();
}

TEST_F(ArvenzoAppTest, windowsGetQuitAndHelpInTheirMenuBar)
{
    auto app = makeApp(bus.connect());
    ASSERT_EQ(app->claimInstance(), ArvenzoApp::Role::First);
    app->handleRequest(AppRequest {});
    ASSERT_TRUE(waitUntil([&] { return !windows.isEmpty(); }));
    auto* window = qobject_cast<QMainWindow*>(windows.first().data());
    ASSERT_TRUE(window);
    QStringList menus;
    QMenu* file = nullptr;
    QMenu* help = nullptr;
    for (QAction* action : window->menuBar()->actions()) {
        const QString title = action->text().remove('&');
        menus << title;
        if (title == "File")
            file = action->menu();
        if (title == "Help")
            help = action->menu();
    }
    ASSERT_TRUE(file && help) << menus.join(", ").toStdString();
    EXPECT_EQ(menus.last(), "Help");
    EXPECT_EQ(file->actions().last()->text(), "Quit");
    EXPECT_EQ(file->actions().last()->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(help->actions().last()->text(), "Check for Updates...");
}

namespace {

// Calls `painted` at the first paint of the widget it watches.
class FirstPaintProbe : public QObject
{
public:
    FirstPaintProbe(QObject* parent, std::function<void()> painted)
        : QObject(parent)
        , m_painted(std::move(painted))
    { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_painted)
            std::exchange(m_painted, {})();
        return false;
    }

private:
    std::function<void()> m_painted;
};

// Calls `added` with each child an object gains, as it is added.
class ChildWatch : public QObject
{
public:
    ChildWatch(QObject* watched, std::function<void(QObject*)> added)
        : m_added(std::move(added))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            m_added(static_cast<QChildEvent*>(event)->child());
        return false;
    }

private:
    std::function<void(QObject*)> m_added;
};

// Starts over a home folder of the test's own; the folders asked for lie outside it, so only the
// system's disk in the sidebar leads to them.
class StartFolderTest : public ArvenzoAppTest
{
protected:
    void SetUp() override
    {
        ArvenzoAppTest::SetUp();
        Preferences::shared().setHomePath(dir.mkdir("home"));
        DirTree::resetShared();
    }

    void TearDown() override
    {
        ArvenzoAppTest::TearDown();
        spinEventLoop(std::chrono::milliseconds(30));
        DirTree::resetShared();
        Preferences::shared().storage().remove(QStringLiteral("homePath"));
        Volumes::setShared(nullptr);
        ownMountTable.reset();
    }

    static ContentView* tabOf(QWidget* window)
    {
        auto* browser = qobject_cast<BrowserWindow*>(window);
        return browser ? browser->currentContent() : nullptr;
    }

    // The folder the window lists and the one its sidebar selects.
    static std::pair<QString, QString> shownIn(QWidget* window)
    {
        ContentView* tab = tabOf(window);
        if (!tab || !tab->states()->currDir() || !tab->navigation()->selection())
            return {};
        return {tab->states()->currDir()->path, tab->navigation()->selection()->path};
    }

    bool waitForShown(int window, const QString& folder)
    {
        return waitUntil(
            [&] {
                return windows.size() > window && shownIn(windows[window]) == std::pair {folder, folder};
            },
            std::chrono::seconds(20));
    }

    // Every folder a window was at and every folder it listed, from the moment it opened.
    void recordFolders(QWidget* window)
    {
        ContentView* tab = tabOf(window);
        ASSERT_TRUE(tab && tab->states()->currDir());
        QStringList& seen = foldersSeen[window];
        seen << tab->states()->currDir()->path;
        States* states = tab->states();
        QObject::connect(states, &States::currDirChanged, window, [states, &seen] {
            if (states->currDir())
                seen << states->currDir()->path;
        });
        auto* files = qobject_cast<FilesView*>(tab->fileArea());
        ASSERT_TRUE(files);
        FolderListing* listing = files->listing();
        QObject::connect(listing, &FolderListing::loadFinished, window, [listing, &seen] {
            if (listing->listedLocation())
                seen << listing->listedLocation()->path;
        });
    }

    TempDir outside;
    std::unique_ptr<Volumes> ownMountTable;
    std::map<QWidget*, QStringList> foldersSeen;
};

} // namespace

TEST_F(StartFolderTest, foldersOutsideHomeOpenAtStartWhenHandedOverAndForOtherPrograms)
{
    const QString atStart = outside.mkdir("usr/share");
    const QString handedOver = outside.mkdir("srv/data/2026");
    const QString forAnotherProgram = outside.mkdir("opt/tool");
    outside.write("usr/share/readme.txt", "x");
    auto app = makeApp(bus.connect(), true);
    ASSERT_EQ(app->claimInstance(), ArvenzoApp::Role::First);
    ASSERT_TRUE(app->ownsFileManager());

    app->launch({});
    // Each window is at its folder from the moment it opens: no other folder is shown or read first.
    QObject::connect(
        app.get(), &ArvenzoApp::windowOpened, app.get(), [this](QWidget* window) { recordFolders(window); });
    // The first window asks for its folder while the volumes, the system's disk among them, are
    // still being read.
    ASSERT_GT(DirTree::shared().pendingVolumeEvents(), 0);
    windows << openAppWindow(WindowTarget {false, atStart, {}});
    recordFolders(windows[0]);
    ASSERT_TRUE(waitForShown(0, atStart)) << shownIn(windows.value(0)).first.toStdString();
    auto* files = qobject_cast<FilesView*>(tabOf(windows[0])->fileArea());
    ASSERT_TRUE(files);
    EXPECT_TRUE(waitUntil([&] { return files->fileList() && files->fileList()->count() == 1; }));

    QDBusConnection client = bus.connect();
    QDBusMessage reply = callApp(client, "Open", {QStringList {handedOver}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(waitForShown(1, handedOver)) << shownIn(windows.value(1)).first.toStdString();

    reply = call(client, AppBus::fileManagerService, AppBus::fileManagerPath, "org.freedesktop.FileManager1",
        "ShowFolders", {QStringList {QUrl::fromLocalFile(forAnotherProgram).toString()}, QString()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(waitForShown(2, forAnotherProgram)) << shownIn(windows.value(2)).first.toStdString();
    ASSERT_EQ(windows.size(), 3);
    const QStringList folders {atStart, handedOver, forAnotherProgram};
    for (int i = 0; i < 3; ++i) {
        const QStringList& seen = foldersSeen[windows[i]];
        EXPECT_EQ(seen.count(folders[i]), seen.size()) << seen.join(u' ').toStdString();
    }
}

TEST_F(StartFolderTest, aFolderNoSidebarPlaceLeadsToIsReportedNotSwappedForHome)
{
    // A mount table without the system's disk: nothing in the sidebar holds the folder.
    ownMountTable = std::make_unique<Volumes>(
        dir.write("mountinfo", "1 0 0:40 / /proc rw - proc proc rw\n"), std::chrono::hours(1));
    Volumes::setShared(ownMountTable.get());
    const QString folder = outside.mkdir("srv/data");
    auto app = makeApp(bus.connect(), true);
    CommandLineRequests commandLine;
    commandLine.requests << AppRequest {AppRequest::Kind::Open, {folder}};
    app->launch(commandLine);

    ASSERT_TRUE(waitUntil([&] { return !windows.isEmpty() && tabOf(windows[0]); }));
    States* states = tabOf(windows[0])->states();
    ASSERT_TRUE(waitUntil([&] { return states->showError(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(states->errorText.contains(folder)) << states->errorText.toStdString();
    EXPECT_NE(shownIn(windows[0]).first, folder);
}

// The walk of the home folder for tagged items and the watch for devices share no processor with
// the first window's frame or with the records of its folder: they start once that frame has been
// drawn and the folder listed, and the sidebar's tags and devices follow from them.
TEST_F(StartFolderTest, theSearchForTagsAndTheDeviceWatchStartOnceTheFirstWindowHasBeenDrawnAndListed)
{
    auto app = makeApp(bus.connect(), true);
    ASSERT_EQ(app->claimInstance(), ArvenzoApp::Role::First);
    bool searchingAtFirstPaint = true;
    bool watchingAtFirstPaint = true;
    bool painted = false;
    QPointer<QWidget> first;
    QObject::connect(app.get(), &ArvenzoApp::windowOpened, app.get(), [&](QWidget* window) {
        first = window;
        auto* watcher = new FirstPaintProbe(window, [&] {
            painted = true;
            searchingAtFirstPaint = app->tagSearch() != nullptr;
            watchingAtFirstPaint = app->deviceWatchStarted();
        });
        window->installEventFilter(watcher);
    });
    // Told as each child of the application is made (the search among them, before its own
    // constructor runs): whether the window was still listing its folder.
    QHash<QObject*, bool> listingWhenMade;
    ChildWatch watch(app.get(), [&](QObject* child) {
        ContentView* tab = first ? tabOf(first) : nullptr;
        auto* files = tab ? qobject_cast<FilesView*>(tab->fileArea()) : nullptr;
        listingWhenMade.insert(child, !files || files->isLoading());
    });
    // Looked at between the events: whether the watch ever ran beside the listing.
    bool watchingWhileListing = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        ContentView* tab = first ? tabOf(first) : nullptr;
        auto* files = tab ? qobject_cast<FilesView*>(tab->fileArea()) : nullptr;
        if (app->deviceWatchStarted() && (!files || files->isLoading()))
            watchingWhileListing = true;
    });
    look.start(0);
    const QString start = outside.mkdir("Start");
    for (int i = 0; i < 3000; ++i)
        QFile(start + QStringLiteral("/file %1").arg(i)).open(QIODevice::WriteOnly);
    app->launch(parseCommandLine({QStringLiteral("arvenzo"), start}, dir.path()));
    EXPECT_EQ(app->tagSearch(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return painted; }));
    EXPECT_FALSE(searchingAtFirstPaint);
    EXPECT_FALSE(watchingAtFirstPaint);
    ASSERT_TRUE(waitUntil([&] { return app->tagSearch() != nullptr; }));
    ASSERT_TRUE(listingWhenMade.contains(app->tagSearch()));
    EXPECT_FALSE(listingWhenMade.value(app->tagSearch()));
    EXPECT_TRUE(app->deviceWatchStarted());
    EXPECT_FALSE(watchingWhileListing);
}

// Watching a folder has the kernel walk the entries it holds of it with the folder locked, which
// the examination of its rows would wait for: the change monitor starts once the first window shows
// its rows, after its first frame, and only once.
TEST_F(StartFolderTest, theChangeMonitorStartsOnceTheFirstWindowShowsItsRows)
{
    ChangeMonitorStatus& status = ChangeMonitorStatus::shared();
    status.resetForTesting();
    const auto restore = qScopeGuard([&status] { status.resetForTesting(); });
    auto app = makeApp(bus.connect(), true);
    ASSERT_EQ(app->claimInstance(), ArvenzoApp::Role::First);
    QPointer<QWidget> first;
    bool painted = false;
    QObject::connect(app.get(), &ArvenzoApp::windowOpened, app.get(), [&](QWidget* window) {
        first = window;
        window->installEventFilter(new FirstPaintProbe(window, [&] { painted = true; }));
    });
    int starts = 0;
    bool paintedWhenStarted = false;
    bool rowsWhenStarted = false;
    status.setStarterForTesting([&]() -> std::optional<QString> {
        ++starts;
        paintedWhenStarted = painted;
        ContentView* tab = first ? tabOf(first) : nullptr;
        auto* files = tab ? qobject_cast<FilesView*>(tab->fileArea()) : nullptr;
        rowsWhenStarted = files && (tab->states()->itemCountSoFar() > 0 || !files->isLoading());
        return std::nullopt;
    });
    const QString start = outside.mkdir("Watched");
    for (int i = 0; i < 3000; ++i)
        QFile(start + QStringLiteral("/file %1").arg(i)).open(QIODevice::WriteOnly);
    app->launch(parseCommandLine({QStringLiteral("arvenzo"), start}, dir.path()));
    ASSERT_TRUE(waitUntil([&] { return starts > 0; }));
    EXPECT_TRUE(paintedWhenStarted);
    EXPECT_TRUE(rowsWhenStarted);
    // Neither the listing's end nor the second's fallback starts it again.
    spinEventLoop(std::chrono::milliseconds(1200));
    EXPECT_EQ(starts, 1);
}

// A restart does what the note under "Go to the last visited folder" says: one new window, on the
// folder visited last while the setting is on and on the default folder (here Home) while it is off;
// the windows of the last session, kept as the program quit, do not come back.
TEST_F(StartFolderTest, aRestartOpensOneNewWindowAtTheLastVisitedFolderOrTheDefaultOne)
{
    const QString home = Preferences::shared().homePath();
    const QString earlier = outside.mkdir("opt/tool");
    const QString visited = outside.mkdir("srv/projects");
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember);
        Preferences::shared().setRememberLastDir(remember);
        {
            auto app = makeApp(bus.connect(), true);
            ASSERT_EQ(app->claimInstance(), ArvenzoApp::Role::First);
            app->launch({});
            windows << openAppWindow(WindowTarget {false, earlier, {}});
            ASSERT_TRUE(waitForShown(0, earlier));
            windows << openAppWindow(WindowTarget {false, visited, {}});
            ASSERT_TRUE(waitForShown(1, visited));
            // Quit: the windows close with the program and keep what they showed.
            applicationQuitInProgress() = true;
            for (const QPointer<QWidget>& window : std::as_const(windows))
                if (window)
                    window->close();
            for (const QPointer<QWidget>& window : std::as_const(windows))
                delete window.data();
            windows.clear();
        }
        DirTree::resetShared();
        auto app = makeApp(bus.connect(), true);
        ASSERT_EQ(app->claimInstance(), ArvenzoApp::Role::First);
        app->launch(parseCommandLine({QStringLiteral("arvenzo")}, home));
        const QString expected = remember ? visited : home;
        EXPECT_TRUE(waitForShown(0, expected)) << shownIn(windows.value(0)).first.toStdString();
        EXPECT_EQ(windows.size(), 1);
        if (auto* browser = qobject_cast<BrowserWindow*>(windows.value(0)))
            EXPECT_EQ(browser->tabCount(), 1);
        for (const QPointer<QWidget>& window : std::as_const(windows))
            delete window.data();
        windows.clear();
        DirTree::resetShared();
    }
    Preferences::shared().storage().remove(QStringLiteral("rememberLastDir"));
}

#ifdef ARVENZO_BINARY

namespace {

// A real start of the application on the test's bus, with folders of the test's own.
class AppProcessTest : public ArvenzoAppTest
{
protected:
    QProcessEnvironment environment()
    {
        QProcessEnvironment env = bus.environment();
        env.insert("XDG_CONFIG_HOME", dir.mkdir("config"));
        env.insert("XDG_DATA_HOME", dir.mkdir("data"));
        env.insert("XDG_CACHE_HOME", dir.mkdir("cache"));
        env.insert("ARVENZO_REPORT_WINDOWS", "1");
        // The folders the tests open lie outside the home folder, as most folders do.
        env.insert("HOME", dir.mkdir("home"));
        const QString runtime = dir.mkdir("run");
        ::chmod(encodedFileName(runtime).constData(), 0700);
        env.insert("XDG_RUNTIME_DIR", runtime);
        return env;
    }

    // Runs a later start to its end; its exit code and what it wrote to standard error.
    std::pair<int, QString> runLaterStart(const QStringList& arguments, const QProcessEnvironment& env)
    {
        QProcess later;
        later.setProcessEnvironment(env);
        later.start(ARVENZO_BINARY, arguments);
        later.waitForFinished(30000);
        return {later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1,
            QString::fromUtf8(later.readAllStandardError())};
    }

    bool waitForShown(QProcess& process, QString& output, const QString& folder)
    {
        return waitUntil(
            [&] {
                output += QString::fromUtf8(process.readAllStandardOutput());
                return output.contains(QStringLiteral(" ") + folder + QStringLiteral("\n"));
            },
            std::chrono::seconds(20));
    }

    bool waitForName()
    {
        QDBusConnection watcher = bus.connect();
        return waitUntil(
            [&] { return watcher.interface()->isServiceRegistered(AppBus::serviceName).value(); },
            std::chrono::seconds(20));
    }
};

} // namespace

TEST_F(AppProcessTest, aLaterStartHandsItsFolderToTheRunningOneAndEnds)
{
    const QString first = dir.mkdir("First");
    const QString second = dir.mkdir("Second");
    QProcess running;
    running.setProcessEnvironment(environment());
    running.start(ARVENZO_BINARY, {first});
    QString output;
    ASSERT_TRUE(waitForShown(running, output, first)) << output.toStdString();

    auto [code, error] = runLaterStart({"--open", second}, environment());
    EXPECT_EQ(code, 0) << error.toStdString();
    EXPECT_TRUE(waitForShown(running, output, second)) << output.toStdString();

    std::tie(code, error) = runLaterStart({"--open", dir.filePath("missing")}, environment());
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(error.contains("missing")) << error.toStdString();

    // Relative paths are made absolute by the start that received them.
    QProcess relative;
    relative.setProcessEnvironment(environment());
    relative.setWorkingDirectory(dir.path());
    relative.start(ARVENZO_BINARY, {"--reveal", "Second"});
    relative.waitForFinished(30000);
    EXPECT_EQ(relative.exitCode(), 0) << relative.readAllStandardError().toStdString();
    EXPECT_TRUE(waitForShown(running, output, dir.path())) << output.toStdString();

    running.terminate();
    EXPECT_TRUE(running.waitForFinished(10000));
}

// Arguments and working folders are bytes: a folder whose name is not UTF-8 opens itself, never the
// look-alike beside it, from the first start's command line and when a later start hands it over.
TEST_F(AppProcessTest, aFolderWhoseNameIsNotUtf8OpensItselfAtStartAndWhenHandedOver)
{
    const QByteArray root = encodedFileName(dir.path());
    const QByteArray latin = root + "/dossier\xe9";
    const QByteArray lookAlike = root + "/dossier\xef\xbf\xbd";
    for (const QByteArray& folder : {latin, lookAlike, latin + "/inner"})
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0) << folder.constData();
    dir.write("dossier\uFFFD/only-in-the-look-alike", "x");
    // Through a shell, since QProcess would turn the bytes into text; $1 is a working folder and the
    // rest are the arguments, given as printf escapes.
    const auto start = [&](QProcess& process, const char* workingFolder, const char* argument) {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(dir.path());
        process.start("/bin/sh",
            {"-c", R"sh(cd "$(printf "$1")" && exec "$0" "$(printf "$2")")sh", ARVENZO_BINARY, workingFolder,
                argument});
    };
    QByteArray output;
    const auto shown = [&](QProcess& process, const QByteArray& folder) {
        return waitUntil(
            [&] {
                output += process.readAllStandardOutput();
                return output.contains(" " + folder + "\n");
            },
            std::chrono::seconds(20));
    };

    QProcess running;
    start(running, ".", "dossier\\351");
    ASSERT_TRUE(shown(running, latin)) << output.toStdString();
    EXPECT_FALSE(output.contains(lookAlike)) << output.toStdString();

    // A later start from inside the folder names a folder in it by a relative path.
    QProcess later;
    start(later, "dossier\\351", "inner");
    ASSERT_TRUE(later.waitForFinished(30000));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    EXPECT_TRUE(shown(running, latin + "/inner")) << output.toStdString();

    running.terminate();
    EXPECT_TRUE(running.waitForFinished(10000));
}

// The running instance holds the instance lock, by which a later start knows to hand over without
// asking the bus; a lock held with no instance on the bus, or left behind with no holder by one that
// ended, stops no start.
TEST_F(AppProcessTest, theRunningInstanceHoldsTheInstanceLockAndNoOtherLockStopsAStart)
{
    const QProcessEnvironment env = environment();
    char lock[4096];
    ASSERT_TRUE(InstanceLock::lockPath(encodedFileName(env.value("XDG_RUNTIME_DIR")).constData(),
        env.value("DBUS_SESSION_BUS_ADDRESS").toUtf8().constData(), lock, sizeof lock));
    const QString first = dir.mkdir("First");
    const QString second = dir.mkdir("Second");
    {
        FileDescriptor stray(InstanceLock::take(lock));
        ASSERT_TRUE(stray.isValid());
        QProcess start;
        start.setProcessEnvironment(env);
        start.start(ARVENZO_BINARY, {first});
        QString output;
        EXPECT_TRUE(waitForShown(start, output, first)) << output.toStdString();
        start.terminate();
        EXPECT_TRUE(start.waitForFinished(10000));
    }
    ASSERT_FALSE(InstanceLock::isHeld(lock));

    QProcess running;
    running.setProcessEnvironment(env);
    running.start(ARVENZO_BINARY, {first});
    QString output;
    ASSERT_TRUE(waitForShown(running, output, first)) << output.toStdString();
    EXPECT_TRUE(InstanceLock::isHeld(lock));
    const auto [code, error] = runLaterStart({"--open", second}, env);
    EXPECT_EQ(code, 0) << error.toStdString();
    EXPECT_TRUE(waitForShown(running, output, second)) << output.toStdString();

    running.terminate();
    EXPECT_TRUE(running.waitForFinished(10000));
    // A process the instance started a moment before it ended shares the lock's open file until its
    // own program replaces it: on a loaded machine that can outlast the instance by a little.
    EXPECT_TRUE(waitUntil([&] { return !InstanceLock::isHeld(lock); }, std::chrono::seconds(10)));
}

TEST_F(AppProcessTest, aLaterStartGivesUpOnARunningOneThatDoesNotAnswer)
{
    QProcess running;
    running.setProcessEnvironment(environment());
    running.start(ARVENZO_BINARY, {"--service"});
    ASSERT_TRUE(waitForName());
    ::kill(static_cast<pid_t>(running.processId()), SIGSTOP);

    QProcessEnvironment env = environment();
    env.insert("ARVENZO_BUS_TIMEOUT_MS", "1000");
    const auto [code, error] = runLaterStart({"--new-window"}, env);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(error.contains("did not answer")) << error.toStdString();

    ::kill(static_cast<pid_t>(running.processId()), SIGCONT);
    running.terminate();
    EXPECT_TRUE(running.waitForFinished(10000));
}

namespace {

// Holds the application's name and leaves the bus at the first call, without answering: an instance
// that ends just as a later start hands its request over.
class EndingInstance : public QDBusVirtualObject
{
public:
    explicit EndingInstance(QDBusConnection connection)
        : m_connection(std::move(connection))
    { }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.type() == QDBusMessage::MethodCallMessage && calls++ == 0)
            QTimer::singleShot(0, [this] { leave(); });
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    int calls = 0;

private:
    void leave()
    {
        // Qt closes the connection once nothing refers to it.
        const QString name = m_connection->name();
        m_connection.reset();
        QDBusConnection::disconnectFromBus(name);
    }

    std::optional<QDBusConnection> m_connection;
};

} // namespace

// A start that finds the name held by an instance that ends as it hands over is left with no one to
// take its folder: it claims the name again and opens the folder itself, whether the launcher sent it
// on as the instance (no instance lock held) or as a later start (a lock left held).
TEST_F(AppProcessTest, aStartWhoseRunningInstanceEndsAsItHandsOverOpensTheFolderItself)
{
    for (const bool lockHeld : {false, true}) {
        SCOPED_TRACE(lockHeld ? "a lock held" : "no lock");
        const QProcessEnvironment env = environment();
        const QString folder = dir.mkdir(lockHeld ? "Locked" : "Unlocked");
        char lock[4096];
        ASSERT_TRUE(InstanceLock::lockPath(encodedFileName(env.value("XDG_RUNTIME_DIR")).constData(),
            env.value("DBUS_SESSION_BUS_ADDRESS").toUtf8().constData(), lock, sizeof lock));
        const FileDescriptor stray(lockHeld ? InstanceLock::take(lock) : -1);
        ASSERT_EQ(stray.isValid(), lockHeld);

        QDBusConnection holder = bus.connect();
        // The bus lets the name of the case before go once it sees that instance gone.
        ASSERT_TRUE(waitUntil(
            [&] {
                return !holder.interface()->isServiceRegistered(QLatin1String(AppBus::serviceName)).value();
            },
            std::chrono::seconds(20)));
        EndingInstance ending(holder);
        ASSERT_TRUE(holder.registerVirtualObject(QLatin1String(AppBus::objectPath), &ending));
        ASSERT_EQ(holder.interface()->registerService(QLatin1String(AppBus::serviceName)).value(),
            QDBusConnectionInterface::ServiceRegistered);
        holder = QDBusConnection(QString());

        QProcess start;
        start.setProcessEnvironment(env);
        start.start(ARVENZO_BINARY, {folder});
        QString output;
        EXPECT_TRUE(waitForShown(start, output, folder))
            << output.toStdString() << start.readAllStandardError().toStdString();
        EXPECT_EQ(ending.calls, 1);
        start.terminate();
        EXPECT_TRUE(start.waitForFinished(10000));
    }
}

namespace {

// The desktop's side of a global menu: takes the windows that register their menus.
class MenuRegistrar : public QDBusVirtualObject
{
public:
    struct Registration
    {
        QString owner;
        QString path;
    };

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("RegisterWindow") && message.arguments().size() == 2) {
            windows[message.arguments().at(0).toUInt()]
                = {message.service(), message.arguments().at(1).value<QDBusObjectPath>().path()};
        } else if (message.member() == QLatin1String("UnregisterWindow") && message.arguments().size() == 1) {
            windows.remove(message.arguments().at(0).toUInt());
        }
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    QMap<uint, Registration> windows;
};

// The shown titles of the menus a window exported to the desktop's bar, mnemonics taken out.
QStringList exportedMenuTitles(const QDBusMessage& layoutReply)
{
    QStringList titles;
    if (layoutReply.type() != QDBusMessage::ReplyMessage || layoutReply.arguments().size() != 2)
        return titles;
    const QDBusArgument layout = layoutReply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        int itemId = 0;
        QVariantMap itemProperties;
        item.beginStructure();
        item >> itemId >> itemProperties;
        // Asked one level deep: the menus' own items are not in the reply.
        item.beginArray();
        item.endArray();
        item.endStructure();
        if (itemProperties.value(QStringLiteral("visible"), true).toBool())
            titles << itemProperties.value(QStringLiteral("label")).toString().remove(u'_');
    }
    layout.endArray();
    layout.endStructure();
    return titles;
}

} // namespace

// On a desktop with its own menu bar, the windows' menus show there: the first window's, made while
// the start waits for nobody, and a window a later start opens, made once the answer is known.
TEST_F(AppProcessTest, theWindowsMenusGoToTheDesktopsMenuBarWhereItHasOne)
{
    PrivateXServer server;
    // Xvfb is among the packages the set-up installs.
    ASSERT_FALSE(server.display().isEmpty()) << "no Xvfb could be started";
    QDBusConnection desktop = bus.connect();
    MenuRegistrar registrar;
    ASSERT_TRUE(
        desktop.registerVirtualObject(QStringLiteral("/com/canonical/AppMenu/Registrar"), &registrar));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("com.canonical.AppMenu.Registrar")));

    QProcessEnvironment env = environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", server.display());
    const QString first = dir.mkdir("First");
    QProcess running;
    running.setProcessEnvironment(env);
    running.start(ARVENZO_BINARY, {first});
    QString output;
    ASSERT_TRUE(waitForShown(running, output, first)) << output.toStdString();
    // The registrar here answers the windows' registration while the later start runs.
    QProcess later;
    later.setProcessEnvironment(env);
    later.start(ARVENZO_BINARY, {"--new-window"});
    EXPECT_TRUE(waitUntil([&] { return later.state() == QProcess::NotRunning; }));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();

    const QStringList expected {"File", "Edit", "View", "Go", "Window", "Help"};
    const auto titlesOf = [&](const MenuRegistrar::Registration& window) {
        QStringList titles = exportedMenuTitles(call(desktop, window.owner, window.path,
            QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"),
            {0, 1, QStringList {QStringLiteral("label"), QStringLiteral("visible")}}));
        titles.removeAll(QStringLiteral("Source Control"));
        return titles;
    };
    EXPECT_TRUE(waitUntil([&] {
        if (registrar.windows.size() != 2)
            return false;
        for (const MenuRegistrar::Registration& window : std::as_const(registrar.windows)) {
            if (titlesOf(window) != expected)
                return false;
        }
        return true;
    })) << registrar.windows.size()
        << " windows registered; first: "
        << (registrar.windows.isEmpty() ? QString() : titlesOf(registrar.windows.first()).join(u','))
               .toStdString();

    running.terminate();
    EXPECT_TRUE(running.waitForFinished(10000));
}

#endif

namespace {

// The update messages shown now.
QList<QMessageBox*> shownUpdateMessages()
{
    QList<QMessageBox*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            shown << box;
    }
    return shown;
}

QByteArray appcastOf(const QString& version)
{
    return QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><title>%1</title><sparkle:shortVersionString>%1</sparkle:shortVersionString></item>
</channel></rss>)")
        .arg(version)
        .toUtf8();
}

} // namespace

// Launch starts settings mirroring and asks the configured feed once; a newer version is told once,
// while the same version, an older one or no feed at all says nothing.
TEST_F(ArvenzoAppTest, launchStartsSettingsMirroringAndTheUpdateCheck)
{
    const auto privateTrash = workingFolders().privateTrashFolderURL();
    const auto appWork = workingFolders().appWorkFolderURL();
    const auto favorites = workingFolders().favoritesFolderURL();
    Preferences::shared().storage().remove(QStringLiteral("lastProposedUpdate"));
    const auto launched = [&](bool expectProposal) {
        auto app = makeApp(bus.connect());
        QSignalSpy proposed(app.get(), &ArvenzoApp::updateProposed);
        app->launch({});
        if (expectProposal)
            EXPECT_TRUE(waitUntil([&] { return proposed.count() == 1; }));
        else
            spinEventLoop(std::chrono::milliseconds(300));
        const QStringList versions = [&] {
            QStringList all;
            for (const QList<QVariant>& signal : std::as_const(proposed))
                all << signal.first().toString();
            return all;
        }();
        app.reset();
        return versions;
    };

    // No feed: nothing asked, nothing said.
    appcast = QUrl();
    EXPECT_TRUE(launched(false).isEmpty());
    EXPECT_TRUE(shownUpdateMessages().isEmpty());
    EXPECT_TRUE(waitUntil([] { return PreferencesSync::shared().didStart(); }));

    // An older or the running version: nothing said.
    appcast = QUrl::fromLocalFile(dir.write("old.xml", appcastOf(QStringLiteral("0.0.1"))));
    EXPECT_TRUE(launched(false).isEmpty());
    appcast = QUrl::fromLocalFile(dir.write("same.xml", appcastOf(AppIdentity::version())));
    EXPECT_TRUE(launched(false).isEmpty());
    EXPECT_TRUE(shownUpdateMessages().isEmpty());

    // A newer one is told, once.
    appcast = QUrl::fromLocalFile(dir.write("new.xml", appcastOf(QStringLiteral("999.1"))));
    EXPECT_EQ(launched(true), QStringList {QStringLiteral("999.1")});
    const QList<QMessageBox*> shown = shownUpdateMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first()->text().contains(QStringLiteral("999.1")));
    keepScreenshot(shown.first()->grab().toImage(), QStringLiteral("update-proposed"));
    EXPECT_EQ(Preferences::shared().lastProposedUpdate(), QStringLiteral("999.1"));
    shown.first()->close();
    EXPECT_TRUE(launched(false).isEmpty());
    EXPECT_TRUE(shownUpdateMessages().isEmpty());

    Preferences::shared().storage().remove(QStringLiteral("lastProposedUpdate"));
    workingFolders().set(privateTrash, appWork, favorites);
}

// Closing the last window quits the program, as programs do on the Linux desktop; while a file
// operation still runs it says so and quits once the operation has ended.
TEST_F(ArvenzoAppTest, closingTheLastWindowQuitsOnceNoFileOperationRuns)
{
    ASSERT_TRUE(Preferences::shared().autoQuit());
    const struct
    {
        const char* what;
        bool operationRuns;
    } cases[] = {{"nothing runs", false}, {"a copy runs", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = makeApp(bus.connect());
        app->launch({});
        auto* window = new QWidget;
        windows << window;
        window->show();
        States states;
        std::shared_ptr<FileOperation> operation;
        if (c.operationRuns) {
            operation = FileOperation::create(&states);
            operation->run(QStringLiteral("Copying"), std::nullopt);
        }
        bool noteShown = false;
        bool quitBeforeTheEnd = false;
        QSignalSpy quits(qApp, &QCoreApplication::aboutToQuit);
        QObject context;
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &context, [&] {
            if (!operation)
                return;
            // Once the application has heard of the closing, the operation ends.
            QTimer::singleShot(0, &context, [&] {
                noteShown = app->quitWhenDoneNote() && app->quitWhenDoneNote()->isVisible();
                quitBeforeTheEnd = quits.count() > 0;
                operation->closeProgressPanel();
            });
        });
        QTimer::singleShot(0, window, [window] { window->close(); });
        // Only a program that never quits meets this bound.
        bool hung = false;
        QTimer::singleShot(60000, &context, [&hung] {
            hung = true;
            QCoreApplication::exit(1);
        });
        const int status = QApplication::exec();
        EXPECT_FALSE(hung);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(quits.count(), 1);
        EXPECT_EQ(noteShown, c.operationRuns);
        EXPECT_FALSE(quitBeforeTheEnd);
        EXPECT_FALSE(app->quitWhenDoneNote());
        app.reset();
    }
}
