#include "app/DesktopMenuBar.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <optional>

namespace {

enum class Answer { NotAsked, Waiting, Yes, No };

struct Question
{
    Answer answer = Answer::NotAsked;
    std::optional<QDBusPendingCall> call;
};

Question& question()
{
    static Question shared;
    return shared;
}

void takeAnswer(const QDBusPendingCall& call)
{
    Question& asked = question();
    if (asked.answer != Answer::Waiting)
        return;
    const QDBusPendingReply<bool> reply(call);
    asked.answer = reply.isValid() && reply.value() ? Answer::Yes : Answer::No;
    asked.call.reset();
    if (asked.answer != Answer::Yes)
        return;
    // Bars made from now on are the desktop's; those made while waiting move there.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, false);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            DesktopMenuBar::handToDesktop(*window);
    }
}

} // namespace

namespace DesktopMenuBar {

void askBus(const QDBusConnection& bus)
{
    Question& asked = question();
    if (asked.answer != Answer::NotAsked)
        return;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
    if (!bus.isConnected()) {
        asked.answer = Answer::No;
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    ask << QStringLiteral("com.canonical.AppMenu.Registrar");
    asked.answer = Answer::Waiting;
    asked.call = bus.asyncCall(ask);
    auto* watcher = new QDBusPendingCallWatcher(*asked.call, qApp);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* finished) {
            takeAnswer(*finished);
            finished->deleteLater();
        });
}

void takeAnswerIfCome()
{
    // The reply is taken in by the bus's own thread: it may be here before the event loop runs.
    Question& asked = question();
    if (asked.call && asked.call->isFinished())
        takeAnswer(*asked.call);
}

bool handToDesktop(QMainWindow& window)
{
    auto* inWindow = qobject_cast<QMenuBar*>(window.menuWidget());
    if (!inWindow || inWindow->isNativeMenuBar())
        return false;
    auto* bar = new QMenuBar(&window);
    if (!bar->isNativeMenuBar()) {
        delete bar;
        return false;
    }
    // The menus and items go over as they are: what holds them (validation, git's answer) keeps
    // working on them.
    for (QAction* action : inWindow->actions()) {
        if (QMenu* menu = action->menu(); menu && menu->parent() == inWindow)
            menu->setParent(bar, menu->windowFlags());
        if (action->parent() == inWindow)
            action->setParent(bar);
        bar->addAction(action);
    }
    for (const QByteArray& name : inWindow->dynamicPropertyNames())
        bar->setProperty(name.constData(), inWindow->property(name.constData()));
    // Deletes the bar in the window.
    window.setMenuBar(bar);
    return true;
}

} // namespace DesktopMenuBar
