#pragma once

#include "app/InterfaceContext.h"
#include "model/commands/CommandDispatch.h"
#include "model/commands/Responders.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/prefs/FolderViewOptions.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

class ContentSheets;
class ContextToolbar;
class DirsView;
class FolderStatusLine;
class InfoView;
class MainToolbar;
class MenuState;
class MonitorFailureBanner;
class ShelfFlap;
class ShelfPanel;
class QFrame;
class QKeyEvent;
class QSplitter;
class QVBoxLayout;
class States;
class StatusView;
class TabWindow;
class TintedBackground;
class UserDefaults;
class WindowGroup;
class WindowNavigation;

// One tab of a browser window (what the macOS original calls a window of a tab group): its own
// `States`, sidebar, detail column and toolbar, and the handlers that tie them to the menu bar while
// it is the key tab. Main thread only.
class ContentView : public QWidget, public MainMenuResponder
{
    Q_OBJECT

public:
    // `sceneIdentifier` names the tab's scene storage ("tabTitle", "tabColor", "lastDirPathIds").
    // A tab at `folder` from its first frame, or at the default folder.
    ContentView(WindowGroup& group, const QString& sceneIdentifier, const QString& folder = {},
        QWidget* parent = nullptr);
    ~ContentView() override;

    States* states() const { return m_states; }
    DirsView* dirsView() const { return m_dirsView; }
    // The tab's location, its history and the answers to its navigation requests.
    WindowNavigation* navigation() const { return m_navigation; }
    // Gives the keyboard to the file list (a new window or tab, a folder chosen in the sidebar).
    void focusFileList();
    // The widgets Tab moves between, in the order they stand on screen: the toolbar's items with the
    // search field, the sidebar, the path bar, the file view, the info panel's fields and buttons,
    // the shelf's tab and panel, the status bar's toggles (the path bar after them when it lies along
    // the bottom); only those shown that take the keyboard.
    QList<QWidget*> focusParts() const;
    MainToolbar* toolbar() const { return m_toolbar; }
    QSplitter* splitter() const { return m_splitter; }
    QWidget* fileArea() const { return m_fileArea; }
    ShelfPanel* shelfPanel() const { return m_shelfPanel; }
    ShelfFlap* shelfFlap() const { return m_shelfFlap; }
    // The info panel at the right of the files, made the first time it is asked for; shown while the
    // window's options say so.
    InfoView* infoView();
    // The path bar: at the top of the detail column or along the bottom, as the settings place it.
    StatusView* pathBar() const { return m_pathBar; }
    FolderStatusLine* statusLine() const { return m_statusLine; }
    MonitorFailureBanner* monitorBanner() const { return m_banner; }
    const QString& sceneIdentifier() const { return m_sceneIdentifier; }
    UserDefaults& sceneStorage() const;

    // The tab's text: its folder's name.
    QString folderName() const;
    // The tab's custom title and colour index, kept in its scene storage.
    QString tabTitle() const;
    qint64 tabColor() const;
    void setTabTitle(const QString& title);
    void setTabColor(qint64 color);
    // Where the tab is, with its title and colour, as a saved tab or a new tab's starting place.
    TabSpec tabSpec() const;

    // Whether this tab is the current tab of the active window; set by its window.
    bool isKeyWindow() const { return m_isKeyWindow; }
    void setIsKeyWindow(bool key);
    // The number of tabs of the window the tab belongs to, for the interface context.
    void setTabCount(int count);
    // The window that holds the tab, through which it reaches its sibling tabs; none while it moves
    // between windows.
    void setTabWindow(TabWindow* window) { m_tabWindow = window; }
    TabWindow* tabWindow() const { return m_tabWindow; }
    InterfaceContext interfaceContext() const;

    // The tab goes away for good (closed): the key-window pointer is given up and the scene storage
    // discarded unless `keepScene` (a tab moving to another window keeps it).
    void disappear(bool keepScene);
    // Whether the tab has gone away for good (or its window is closing it).
    bool hasDisappeared() const { return m_shouldDestroy; }

    // Menu commands that act on this tab.
    bool respondsToAction(Command action) const override;
    bool validateAction(Command action) const override;
    void performAction(Command action, const QVariant& argument) override;
    // The commands it answers itself.
    static QList<Command> handledCommands();

signals:
    void folderNameChanged();
    void tabAppearanceChanged();
    // The duplicate items of the toolbar: the window opens a tab or window at `spec`.
    void duplicateTabRequested(const TabSpec& spec);
    void duplicateWindowRequested(const TabSpec& spec);
    // The path bar and the sidebar ask for a place in a new window or a new tab of this window:
    // a URL (none: where new tabs open) or a sidebar node.
    void openUrlRequested(const std::optional<QUrl>& url, bool asTab);
    void openNodeRequested(const DirItemPtr& node, bool asTab);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static const CommandDispatch<ContentView, const QVariant&>& commandTable();
    // What the menu mirror and the sort memory compare on each change of the window state.
    struct Observed
    {
        FolderViewOptions applied;
        bool showSidebar = true;
        bool showPathBar = true;
        bool showStatusBar = true;
        bool showActionToolbar = true;
        bool goToFolder = false;
        bool folderRemembered = false;
        bool isSearching = false;
    };
    Observed observe() const;

    // The constructor's steps, taken in this order: the file area, made before them, is listed while
    // they build the rest, and each step uses what the ones before it made.
    // The sidebar column with the navigation and, for a folder handed over, its first request.
    void buildSidebar(const DirItemPtr& start);
    // The path bar, banner, operation stripes, action bar, files with the info panel, shelf and status bar.
    void buildDetailColumn();
    // The action bar stays still until the first folder and its git status have come.
    void holdContextToolbarForFirstFolder();
    void placeColumns();
    // New windows, tabs, ejections and the keyboard asked for by the path bar, sidebar and file views.
    void connectOpenRequests();
    void buildToolbar();
    // The window state's changes, sheets, folder memory and the group's refresh.
    void connectStates();
    // The change monitor's banner, the settings, the scene storage and the sidebar's width.
    void connectWindowParts();
    // The Delete key, the shelf key and the history gestures, ahead of the views.
    void monitorInput();
    // A control that goes while it has the keyboard hands it to the files.
    void followVanishingFocus();

    void appear();
    void onStatesChanged();
    void onRememberSwitch(bool on);
    void resyncFolderRemembered();
    void syncSidebarFromSplitter();
    void applyBars();
    void applySidebar();
    void applyMonitorFailure();
    // The forward arrow with Ctrl alone: the file view's selection goes on the shelf, which shows.
    bool sendSelectionToShelf(const QKeyEvent& event);
    void applyShelf();
    void applyInfoPanel();
    void handOverIfKey();
    void requestMenuRefresh();

    WindowGroup* m_group;
    QPointer<MenuState> m_menuState;
    QString m_sceneIdentifier;
    States* m_states;
    DirsView* m_dirsView = nullptr;
    WindowNavigation* m_navigation = nullptr;
    QSplitter* m_splitter = nullptr;
    TintedBackground* m_sidebarColumn = nullptr;
    TintedBackground* m_detailColumn = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QVBoxLayout* m_outerLayout = nullptr;
    StatusView* m_pathBar = nullptr;
    QFrame* m_topDivider = nullptr;
    QFrame* m_bottomDivider = nullptr;
    MonitorFailureBanner* m_banner = nullptr;
    QWidget* m_fileArea = nullptr;
    ShelfPanel* m_shelfPanel = nullptr;
    ShelfFlap* m_shelfFlap = nullptr;
    InfoView* m_infoView = nullptr;
    QSplitter* m_filesAndInfo = nullptr;
    FolderStatusLine* m_statusLine = nullptr;
    ContextToolbar* m_contextToolbar = nullptr;
    QFrame* m_contextToolbarDivider = nullptr;
    MainToolbar* m_toolbar = nullptr;
    ContentSheets* m_sheets = nullptr;

    Observed m_observed;
    std::optional<FileSortType> m_prevSorting;
    std::optional<FileOrderType> m_prevSortOrder;
    bool m_isKeyWindow = false;
    bool m_isVisible = false;
    bool m_appeared = false;
    bool m_shouldDestroy = false;
    bool m_bannerHidden = false;
    int m_tabCount = 1;
    TabWindow* m_tabWindow = nullptr;
    int m_sidebarWidth = 245;
    QString m_lastFolderName;
};
