/*
 * Decides whether a close request should become a quit, by comparing the windows about to close
 * with those that are open. Both lists must name tabs rather than the window holding them, since
 * the comparison is by object pointer.
 */
#include "app/WindowClosing.h"

#include "app/AppMenus.h"
#include "app/TabWindow.h"
#include "model/prefs/Preferences.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QWidget>

namespace {

bool isTitledWindow(const QWidget& widget)
{
    if (!widget.isWindow() || !(widget.isVisible() || widget.isMinimized()))
        return false;
    const Qt::WindowType type = widget.windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    if (widget.windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    // A dialog over another window is that window's sheet.
    return !(type == Qt::Dialog && widget.parentWidget());
}

} // namespace

QList<QObject*> openTitledWindows()
{
    QList<QObject*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!isTitledWindow(*widget))
            continue;
        // TabWindow is not a QObject, so qobject_cast can't find it; this casts across to the
        // widget's other base class.
        if (const auto* tabs = dynamic_cast<const TabWindow*>(widget)) {
            for (QObject* tab : tabs->tabObjects()) {
                if (!windows.contains(tab))
                    windows.append(tab);
            }
        } else if (!windows.contains(widget)) {
            windows.append(widget);
        }
    }
    return windows;
}

bool quitInsteadOfClosing(const QList<QObject*>& closing)
{
    Preferences& preferences = Preferences::shared();
    if (!preferences.autoQuit() || !preferences.restoreLastWindow())
        return true;
    if (!UserDefaults::standard().boolValue(QStringLiteral("NSQuitAlwaysKeepsWindows"), false))
        return true;
    const QList<QObject*> open = openTitledWindows();
    // Without this check the loop below would find nothing left open and ask for a quit.
    if (open.isEmpty())
        return true;
    // With A and B open, closing only A returns true at B; closing both reaches the quit request.
    for (QObject* window : open) {
        if (!closing.contains(window))
            return true;
    }
    requestApplicationQuit();
    return false;
}

bool& applicationQuitInProgress()
{
    static bool quitting = false;
    return quitting;
}
