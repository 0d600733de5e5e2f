#include "app/AppWindows.h"

#include "app/BrowserWindow.h"
#include "app/ContentView.h"
#include "app/WindowGroup.h"
#include "model/prefs/States.h"
#include "views/sidebar/DirsView.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>

QWidget* openAppWindow(const WindowTarget& target)
{
    WindowGroup* group = WindowGroup::shared();
    if (!group)
        group = new WindowGroup(qApp);
    BrowserWindow* window = group->newWindow();
    if (!target.defaultFolder && !target.folder.isEmpty()) {
        ContentView* content = window->currentContent();
        content->dirsView()->showHandedOverPath(target.folder);
        if (!target.selection.isEmpty()) {
            QList<QUrl> urls;
            for (const QString& item : target.selection)
                urls << QUrl::fromLocalFile(QDir(target.folder).absoluteFilePath(item));
            content->states()->pendingSelectURLs = urls;
        }
    }
    return window;
}

void whenWindowListed(QWidget* window, std::function<void()> done)
{
    QTimer::singleShot(0, window, std::move(done));
}
