#pragma once

#include "model/commands/CommandDispatch.h"
#include "model/commands/Responders.h"
#include "model/dirs/DirTree.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class BrowserWindow;
class MenuState;

// The browser windows of the application and what they share: the one menu-bar mirror, the general
// refresh signal every window listens to, and the application's own commands (a new window). The
// application shell makes one at start; windows find it through `shared`. Main thread.
class WindowGroup : public QObject, public MainMenuResponder
{
    Q_OBJECT

public:
    explicit WindowGroup(QObject* parent = nullptr);
    ~WindowGroup() override;

    // The group made last and still alive; null before the first.
    static WindowGroup* shared();

    MenuState& menuState() const { return *m_menuState; }

    // A new window, shown, with one tab for each description (a fresh tab when the list is empty); the first
    // tab is the current one.
    // A window with `tabs`, or with one tab at `folder` (the default folder when empty).
    BrowserWindow* newWindow(const QList<TabSpec>& tabs = {}, const QString& folder = {});
    QList<BrowserWindow*> windows() const;
    // Takes a window made elsewhere (a tab moved out) into the group.
    void adoptWindow(BrowserWindow* window);
    // The customisation dialog of the main toolbar; the new item list applies to every tab.
    void customizeToolbar(QWidget* parent);

    // Asks every window to re-read what the general refresh covers (a folder's remembered options).
    void raiseGeneralRefresh() { emit generalRefresh(); }

    // The application's commands: "newWindow", "closeAllWindows".
    bool respondsToAction(Command action) const override;
    void performAction(Command action, const QVariant& argument) override;
    // The commands it answers itself.
    static QList<Command> handledCommands();

signals:
    void generalRefresh();
    void windowsChanged();

private:
    static const CommandDispatch<WindowGroup, const QVariant&>& commandTable();
    std::unique_ptr<MenuState> m_menuState;
    QList<QPointer<BrowserWindow>> m_windows;
};
