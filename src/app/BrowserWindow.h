#pragma once

#include "app/TabWindow.h"
#include "model/commands/CommandDispatch.h"
#include "model/commands/Responders.h"
#include "model/dirs/DirTree.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

class ContentView;
class States;
class MainToolbar;
class QStackedWidget;
class QTabBar;
class WindowGroup;

// A browser window: its tabs in a tab bar of its own over a stack of tab contents (the bar shows
// from two tabs on), the current tab's toolbar, and the menu bar acting on the current tab. The
// current tab of the active window is the key window. Main thread only.
class BrowserWindow : public QMainWindow, public MainMenuResponder, public TabWindow
{
    Q_OBJECT

public:
    explicit BrowserWindow(WindowGroup& group, QWidget* parent = nullptr);
    ~BrowserWindow() override;

    // A new tab after the current one (or at `index`), made current. With a spec it opens at the
    // spec's place with its title and colour.
    // A tab at `spec`'s place, else at `folder`, else at the default folder.
    ContentView* addTab(
        const std::optional<TabSpec>& spec = std::nullopt, int index = -1, const QString& folder = {});
    // One new tab for each description, in order; the first becomes current.
    void openTabs(const QList<TabSpec>& specs);
    // A tab taken from another window joins this one, made current.
    void insertExistingTab(ContentView* content, int index = -1);
    // Removes a tab without ending it (it moves to another window).
    ContentView* takeTab(int index);
    // Closes a tab; closing the last one closes the window, or quits when the windows are to be
    // restored and no other titled window is open.
    void closeTab(int index);
    // Close Window: closes the current tab, as closeTab does.
    void closeWindow();
    // Closes the window with its tabs; the caller has applied that rule.
    void closeNow();
    void moveTabToNewWindow(int index);
    // Opens a place in a new window, or in a new tab after the tab `from`: a sidebar node by its
    // chain of ids, a local or "arvenzo" URL as a folder handed over (none: where new tabs open).
    ContentView* openElsewhere(const DirItemPtr& node, bool asTab, const ContentView* from = nullptr);
    ContentView* openElsewhere(const std::optional<QUrl>& url, bool asTab, const ContentView* from = nullptr);

    int tabCount() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    ContentView* currentContent() const;
    ContentView* contentAt(int index) const;
    QTabBar* tabBar() const { return m_tabBar; }
    QWidget* tabAccessory(int index) const;

    // Every tab of the window, as a tab set saves them.
    QList<TabSpec> tabSpecs() const override;
    QList<QObject*> tabObjects() const override;

    bool respondsToAction(Command action) const override;
    bool validateAction(Command action) const override;
    void performAction(Command action, const QVariant& argument) override;
    // The commands it answers itself.
    static QList<Command> handledCommands();

protected:
    void changeEvent(QEvent* event) override;
    // Tab and Shift+Tab go from one part of the window to the next (sidebar, path bar, file list,
    // search field), never into the cells of a list.
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static const CommandDispatch<BrowserWindow, const QVariant&>& commandTable();
    void buildMenus();
    void attach(ContentView* content, int index);
    void onCurrentChanged(int index);
    void updateKeyWindow();
    void updateTab(ContentView* content);
    void updateTabBarVisibility();
    void showTabMenu(const QPoint& position);
    void storeWindowSize();
    // Sets a sheet flag of the current tab once the menu that asked has closed.
    void raiseSheetFlag(void (States::*setter)(bool));
    int indexOf(const ContentView* content) const;

    WindowGroup* m_group;
    QTabBar* m_tabBar;
    QStackedWidget* m_stack;
    QPointer<MainToolbar> m_shownToolbar;
    QTimer m_sizeTimer;
    bool m_isVisible = false;
    bool m_closing = false;
    // Our own close path has applied the quit-instead-of-closing rule already.
    bool m_closeDecided = false;
};
