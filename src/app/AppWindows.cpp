/*
 * Opens a browser window for a target and reports when its folder is listed or its first rows are
 * there. openAppWindow only starts the navigation; the two waiting functions take the window and
 * the same target afterwards and connect to its current tab. Their callbacks run at most once,
 * whichever signal comes first, through state shared between the connected lambdas.
 */
#include "app/AppWindows.h"

#include "app/BrowserWindow.h"
#include "app/ContentView.h"
#include "app/WindowGroup.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/WindowNavigation.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "views/area/FilesView.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

// Opens the window's info panel once it has reached `folder`: set earlier, the option would be
// taken as the window's default instead of the folder's.
void showInfoOnArrival(States* states, const QString& folder)
{
    // The lambda has to end a connection that exists only after the lambda was made, so both share
    // the handle through a pointer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    const auto arrive = [states, folder, connection] {
        const DirItemPtr& dir = states->currDir();
        if (!dir || dir->path != folder)
            return;
        QObject::disconnect(*connection);
        if (!states->applied.showFileInfo)
            states->setShowFileInfo(true);
    };
    *connection = QObject::connect(states, &States::currDirChanged, states, arrive);
    // If the folder is already current, no further signal may come for it, so the test also runs
    // once now. It must follow the connecting, as it disconnects on success.
    arrive();
}

} // namespace

QWidget* openAppWindow(const WindowTarget& target)
{
    WindowGroup* group = WindowGroup::shared();
    if (!group)
        group = new WindowGroup(qApp);
    BrowserWindow* window = group->newWindow({}, target.defaultFolder ? QString() : target.folder);
    if (!target.defaultFolder && !target.folder.isEmpty()) {
        ContentView* content = window->currentContent();
        if (!target.selection.isEmpty()) {
            QList<QUrl> urls;
            // absoluteFilePath leaves an absolute item as it is and puts a relative one under the
            // folder: with "/a", both "/a/x" and "x" give "/a/x".
            for (const QString& item : target.selection)
                urls << localFileURL(QDir(target.folder).absoluteFilePath(item));
            content->states()->pendingSelectURLs = urls;
        }
        // The arrival test compares path texts, so the folder is cleaned first: "/a/b/" would not
        // equal "/a/b".
        if (target.showInfo)
            showInfoOnArrival(content->states(), QDir::cleanPath(target.folder));
    }
    return window;
}

void whenWindowListed(
    QWidget* window, const WindowTarget& target, std::function<void(const QString& folder, bool failed)> done)
{
    auto* browser = qobject_cast<BrowserWindow*>(window);
    ContentView* content = browser ? browser->currentContent() : nullptr;
    auto* files = content ? qobject_cast<FilesView*>(content->fileArea()) : nullptr;
    if (!files) {
        // Answers on a later turn, so the caller has returned from this function before done runs.
        QTimer::singleShot(0, window, [done] { done(QString(), true); });
        return;
    }
    // The connections go with the first answer; the shared flag keeps a second one from running.
    auto answered = std::make_shared<bool>(false);
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    const auto finish = [answered, connections, done](const QString& folder, bool failed) {
        // Disconnecting does not take back a timer that listed has already queued, so the flag is
        // needed as well.
        if (*answered)
            return;
        *answered = true;
        for (const QMetaObject::Connection& connection : *connections)
            QObject::disconnect(connection);
        done(folder, failed);
    };
    // Empty for the default folder, whose path is not known here; listed then accepts whichever
    // folder is current.
    const QString wanted = target.defaultFolder ? QString() : QDir::cleanPath(target.folder);
    QPointer<ContentView> tab(content);
    const auto listed = [tab, files, wanted, finish] {
        const DirItemPtr current = tab ? tab->states()->currDir() : nullptr;
        // A listing that is still running or belongs to another folder is passed over, and the
        // connections stay for the next loadFinished.
        if (!current || files->isLoading() || (!wanted.isEmpty() && current->path != wanted))
            return;
        // One more turn, so the rows are laid out and painted.
        const QString shown = current->path;
        // The path was copied before the wait, so the answer names the folder that was listed even
        // if the tab moves on meanwhile.
        QTimer::singleShot(0, files, [finish, shown] { finish(shown, false); });
    };
    *connections << QObject::connect(files, &FilesView::loadFinished, files, listed);
    *connections << QObject::connect(content->navigation(), &WindowNavigation::navigationFailed, content,
        [finish](const QString& path) { finish(path, true); });
    // A small folder may be listed before its window shows.
    if (files->listing()->listedLocation())
        listed();
}

void whenWindowShowsRows(QWidget* window, const WindowTarget& target, std::function<void()> done)
{
    // Both routes below, the first rows and the finished listing, share this one callback. The
    // first to call finish takes it out and leaves an empty function, so the second finds nothing
    // to run.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto pending = std::make_shared<std::function<void()>>(std::move(done));
    const auto finish = [connection, pending] {
        QObject::disconnect(*connection);
        if (std::function<void()> work = std::exchange(*pending, {}))
            DispatchQueue::main().asyncBehindPaints(std::move(work));
    };
    auto* browser = qobject_cast<BrowserWindow*>(window);
    if (ContentView* content = browser ? browser->currentContent() : nullptr) {
        // The count so far is set with a growing folder's first rows.
        States* states = content->states();
        *connection = QObject::connect(states, &States::itemCountChanged, states, [states, finish] {
            if (states->itemCountSoFar() > 0)
                finish();
        });
    }
    // Also ends the wait for an empty folder, whose count never rises above 0, and for a failed
    // one: both arguments are ignored.
    whenWindowListed(window, target, [finish](const QString&, bool) { finish(); });
}
