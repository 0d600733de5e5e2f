/*
 * Keeps one main window whose tab bar and widget stack run in parallel: position i in the bar and
 * position i in the stack stand for the same tab, and lookups rely on that. A tab enters through
 * attach, either fresh from addTab or handed in by insertExistingTab, and leaves through takeTab,
 * which undoes attach and passes the content to its caller. A change of current tab ends in
 * onCurrentChanged, which swaps the toolbar and title and passes on which tab is key. Commands go
 * to the window's own table first and then to the current tab. closeTab and closeEvent both ask
 * before closing, and m_closeDecided keeps one close from asking twice.
 */
#include "app/BrowserWindow.h"

#include "app/AppMenus.h"
#include "app/ContentView.h"
#include "app/DesktopMenuBar.h"
#include "app/FileEditMenus.h"
#include "app/MainToolbar.h"
#include "app/WindowClosing.h"
#include "app/WindowGroup.h"
#include "app/WindowMenus.h"
#include "model/commands/ShortcutTable.h"
#include "model/dirs/PathResolution.h"
#include "model/dirs/TreePaths.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/NameCollation.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/SceneStorage.h"
#include "platform/ThemeIcons.h"
#include "platform/UserDefaults.h"
#include "sheets/TabSetStore.h"
#include "sheets/TabTitleView.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/ValidatingMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What a tab shows at its trailing end: the custom title with its colour, and the close button.
class TabAccessory : public QWidget
{
public:
    // The children belong to this widget; the pointers are public so that attach can connect the
    // button and updateTab can fill in the title.
    explicit TabAccessory(QWidget* parent)
        : QWidget(parent)
        , title(new TabTitleView(this))
        , close(new QToolButton(this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(title);
        layout->addWidget(close);
        close->setAutoRaise(true);
        close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        close->setIconSize(QSize(10, 10));
        // The hint names the closeWindow shortcut because that command closes the current tab, as
        // the button does for its own.
        close->setToolTip(ShortcutTable::withShortcut(QObject::tr("Close Tab"), Command::closeWindow));
    }

    TabTitleView* title;
    QToolButton* close;
};

// Restores the tree's hand-over fields when a tab has taken its own, so a set or a duplicate being
// opened elsewhere keeps what it left there.
class PendingPlaceScope
{
public:
    // The initialisers save the four fields before the body overwrites them. They run in the order
    // of the member declarations, so m_tree has to stay declared first.
    explicit PendingPlaceScope(const TabSpec& spec)
        : m_tree(DirTree::shared())
        , m_dirIds(m_tree.pendingDirIds)
        , m_title(m_tree.pendingTabTitle)
        , m_color(m_tree.pendingTabColor)
        , m_set(m_tree.pendingTabSet)
    {
        // Empty ids become "no value" rather than an empty string; title and colour are handed
        // over as the spec has them.
        m_tree.pendingDirIds = spec.ids.isEmpty() ? std::nullopt : std::optional<QString>(spec.ids);
        m_tree.pendingTabTitle = spec.title;
        m_tree.pendingTabColor = spec.color;
        m_tree.pendingTabSet.clear();
    }
    // Puts the saved values back whether or not the tab took what was offered; anything written to
    // the four fields during the scope is lost.
    ~PendingPlaceScope()
    {
        m_tree.pendingDirIds = m_dirIds;
        m_tree.pendingTabTitle = m_title;
        m_tree.pendingTabColor = m_color;
        m_tree.pendingTabSet = m_set;
    }

private:
    DirTree& m_tree;
    std::optional<QString> m_dirIds;
    std::optional<QString> m_title;
    std::optional<qint64> m_color;
    std::vector<TabSpec> m_set;
};

} // namespace

// The window starts without tabs, and its bar stays hidden until a second one comes.
BrowserWindow::BrowserWindow(WindowGroup& group, QWidget* parent)
    : QMainWindow(parent)
    , m_group(&group)
    , m_tabBar(new QTabBar(this))
    , m_stack(new QStackedWidget(this))
{
    setWindowTitle(tr("Arvenzo"));
    setUnifiedTitleAndToolBarOnMac(true);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setExpanding(true);
    m_tabBar->setMovable(true);
    // Qt's own close buttons stay off because attach puts a TabAccessory in the same place.
    m_tabBar->setTabsClosable(false);
    m_tabBar->setElideMode(Qt::ElideMiddle);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tabBar->hide();
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack, 1);
    setCentralWidget(central);

    connect(m_tabBar, &QTabBar::currentChanged, this, &BrowserWindow::onCurrentChanged);
    // A drag moves only the bar's tab, so the stack follows here. With A B C and a move from 0 to
    // 2, removing A leaves B C and inserting at 2 gives B C A. Removal can change the stack's
    // current page, hence the last step, which takes it from the bar again.
    connect(m_tabBar, &QTabBar::tabMoved, this, [this](int from, int to) {
        QWidget* moved = m_stack->widget(from);
        m_stack->removeWidget(moved);
        m_stack->insertWidget(to, moved);
        m_stack->setCurrentIndex(m_tabBar->currentIndex());
    });
    connect(m_tabBar, &QTabBar::customContextMenuRequested, this, &BrowserWindow::showTabMenu);

    m_sizeTimer.setSingleShot(true);
    // Each resize starts the wait anew: events at 0, 100 and 300 ms lead to one write at 700 ms.
    m_sizeTimer.setInterval(400);
    connect(&m_sizeTimer, &QTimer::timeout, this, &BrowserWindow::storeWindowSize);

    Preferences& preferences = Preferences::shared();
    resize(static_cast<int>(preferences.windowWidth()), static_cast<int>(preferences.windowHeight()));
    buildMenus();
}

// The contents go here, while the window's members still exist for whatever they signal. m_closing
// comes first so that onCurrentChanged returns at once. The walk runs from the end because a
// deleted page leaves the stack and shifts those behind it. After a normal close, closeEvent has
// already called disappear on these tabs, so this is a second call.
BrowserWindow::~BrowserWindow()
{
    m_closing = true;
    for (int i = tabCount() - 1; i >= 0; --i) {
        ContentView* content = contentAt(i);
        content->disappear(true);
        delete content;
    }
}

// Counts the stack, not the bar: inside attach and takeTab the stack changes first, and the two
// differ by one for a moment.
int BrowserWindow::tabCount() const
{
    return m_stack->count();
}

// The bar decides which tab is current; the answer is -1 when it has none.
int BrowserWindow::currentIndex() const
{
    return m_tabBar->currentIndex();
}

// Goes through the bar, whose currentChanged signal then moves the stack. Choosing the tab that is
// already current emits nothing.
void BrowserWindow::setCurrentIndex(int index)
{
    m_tabBar->setCurrentIndex(index);
}

ContentView* BrowserWindow::currentContent() const
{
    return contentAt(currentIndex());
}

// Null for an index outside the stack, including the -1 that currentIndex gives for a window
// without tabs.
ContentView* BrowserWindow::contentAt(int index) const
{
    return qobject_cast<ContentView*>(m_stack->widget(index));
}

int BrowserWindow::indexOf(const ContentView* content) const
{
    for (int i = 0; i < tabCount(); ++i) {
        if (contentAt(i) == content)
            return i;
    }
    return -1;
}

QWidget* BrowserWindow::tabAccessory(int index) const
{
    return m_tabBar->tabButton(index, QTabBar::RightSide);
}

// With a spec, the place reaches the content twice, through its scene storage and through the
// tree's pending fields; `folder` then goes unused. A negative index means right after the current
// tab, or 0 in an empty window.
ContentView* BrowserWindow::addTab(const std::optional<TabSpec>& spec, int index, const QString& folder)
{
    const QString scene = SceneStorage::newIdentifier();
    if (spec) {
        // The new tab's own storage starts with the place, so it opens there even when it is first
        // shown later (a window not on screen yet).
        UserDefaults& storage = SceneStorage::storage(scene);
        // Written before the ContentView is constructed with the same scene identifier, so the
        // values are there from its start.
        storage.set(QStringLiteral("lastDirPathIds"), spec->ids);
        storage.set(QStringLiteral("tabTitle"), spec->title);
        storage.set(QStringLiteral("tabColor"), spec->color);
    }
    auto* content = new ContentView(*m_group, scene, spec ? QString() : folder);
    if (index < 0)
        index = tabCount() == 0 ? 0 : currentIndex() + 1;
    if (spec) {
        // The scope spans attach alone, since that is the call that shows the tab; the tree's
        // earlier values are back before addTab returns.
        const PendingPlaceScope pending(*spec);
        attach(content, index);
    } else {
        attach(content, index);
    }
    return content;
}

// Appends in list order. Each attach makes its tab current, so the last would end up in front
// without the final step. With two tabs open and three specs, the new ones land at 2, 3 and 4, and
// 2 is selected. An empty list changes nothing.
void BrowserWindow::openTabs(const QList<TabSpec>& specs)
{
    const int first = tabCount();
    for (const TabSpec& spec : specs)
        addTab(spec, tabCount());
    if (first < tabCount())
        setCurrentIndex(first);
}

// For content that takeTab released: it arrives with its scene and state, so no spec or storage is
// prepared.
void BrowserWindow::insertExistingTab(ContentView* content, int index)
{
    if (index < 0)
        index = tabCount() == 0 ? 0 : currentIndex() + 1;
    attach(content, index);
}

void BrowserWindow::attach(ContentView* content, int index)
{
    index = std::clamp(index, 0, tabCount());
    // The stack comes before the bar because inserting the first tab makes the bar emit
    // currentChanged, and its handler looks the content up in the stack. The stack also becomes
    // the content's parent.
    m_stack->insertWidget(index, content);
    content->setTabWindow(this);
    m_tabBar->insertTab(index, content->folderName());
    auto* accessory = new TabAccessory(m_tabBar);
    // The bar takes over the accessory and deletes it when the tab is removed, so takeTab does not
    // have to.
    m_tabBar->setTabButton(index, QTabBar::RightSide, accessory);
    // Captures the content rather than an index, since tabs can be dragged or closed in between;
    // the position is looked up at the click, and -1 means the tab has already left.
    connect(accessory->close, &QToolButton::clicked, this, [this, content] {
        const int at = indexOf(content);
        if (at >= 0)
            closeTab(at);
    });
    connect(content, &ContentView::folderNameChanged, this, [this, content] { updateTab(content); });
    connect(content, &ContentView::tabAppearanceChanged, this, [this, content] { updateTab(content); });
    connect(content, &ContentView::duplicateTabRequested, this,
        [this, content](const TabSpec& spec) { addTab(spec, indexOf(content) + 1); });
    connect(content, &ContentView::duplicateWindowRequested, this,
        [this](const TabSpec& spec) { m_group->newWindow({spec}); });
    connect(content, &ContentView::openUrlRequested, this,
        [this, content](const std::optional<QUrl>& url, bool asTab) { openElsewhere(url, asTab, content); });
    connect(content, &ContentView::openNodeRequested, this,
        [this, content](const DirItemPtr& node, bool asTab) { openElsewhere(node, asTab, content); });
    // The sender is the toolbar, not the content, which is why takeTab disconnects it separately.
    connect(content->toolbar(), &MainToolbar::customizeRequested, this,
        [this] { CommandRouter::sendAction(Command::customizeToolbar, {}, this); });
    updateTab(content);
    updateTabBarVisibility();
    // Showing the tab makes its sidebar take the place handed over.
    m_tabBar->setCurrentIndex(index);
    // Called directly as well, because the bar emits nothing when the index was current already,
    // as with a window's first tab. If the signal did come, the repeat finds the same toolbar in
    // place and leaves it there.
    onCurrentChanged(index);
}

// The returned content has no parent and belongs to the caller, who must insert it in a window or
// delete it. Null when the index has no tab.
ContentView* BrowserWindow::takeTab(int index)
{
    ContentView* content = contentAt(index);
    if (!content)
        return nullptr;
    content->setIsKeyWindow(false);
    content->setTabWindow(nullptr);
    // The connections made in attach would otherwise still act on this window after the content
    // has moved to another.
    disconnect(content, nullptr, this, nullptr);
    disconnect(content->toolbar(), nullptr, this, nullptr);
    // Forgetting the pointer matters: onCurrentChanged below would otherwise call removeToolBar
    // for a toolbar that has left, or may later be gone.
    if (m_shownToolbar == content->toolbar()) {
        removeToolBar(content->toolbar());
        m_shownToolbar = nullptr;
    }
    // addToolBar made the window the toolbar's parent; without this, the toolbar would be
    // destroyed with the window while its content lives on elsewhere.
    content->toolbar()->setParent(nullptr);
    // removeWidget leaves the stack as parent, so the parent is cleared separately. The bar's tab
    // goes afterwards, so that a currentChanged from removeTab meets a stack whose indexes already
    // match.
    m_stack->removeWidget(content);
    content->setParent(nullptr);
    m_tabBar->removeTab(index);
    updateTabBarVisibility();
    // The remaining tabs need the new count even when the current index stays the same. After the
    // last tab the index is -1, and the window ends up without a toolbar.
    onCurrentChanged(currentIndex());
    return content;
}

// The range test stands before contentAt in the condition. The question is asked while the tab is
// still in place, so a refusal leaves the window as it was.
void BrowserWindow::closeTab(int index)
{
    if (index < 0 || index >= tabCount() || !quitInsteadOfClosing({contentAt(index)}))
        return;
    ContentView* content = takeTab(index);
    if (!content)
        return;
    content->disappear(false);
    // Deletion waits for the event loop, so that any of the content's code still on the call stack
    // can finish.
    content->deleteLater();
    if (tabCount() == 0) {
        // closeTab has asked already; the flag keeps closeEvent from asking again for a window
        // that is now empty.
        m_closeDecided = true;
        close();
    }
}

void BrowserWindow::closeWindow()
{
    // Each tab is a window of its own to the user's commands: the current one closes, and the window
    // goes with its last tab.
    closeTab(currentIndex());
}

// Closes without the question. closeEvent uses the flag up, so it holds for one attempt only.
void BrowserWindow::closeNow()
{
    m_closeDecided = true;
    close();
}

void BrowserWindow::moveTabToNewWindow(int index)
{
    // A lone tab already has a window to itself.
    if (tabCount() < 2 || index < 0 || index >= tabCount())
        return;
    ContentView* content = takeTab(index);
    auto* window = new BrowserWindow(*m_group);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The content moves as it is instead of being rebuilt from a spec, so its running state goes
    // along.
    window->insertExistingTab(content);
    m_group->adoptWindow(window);
    window->show();
    window->activateWindow();
}

// Null in gives null out, which the URL overload relies on when it passes on the node it looked
// up.
ContentView* BrowserWindow::openElsewhere(const DirItemPtr& node, bool asTab, const ContentView* from)
{
    if (!node)
        return nullptr;
    TabSpec spec;
    spec.ids = encodeDirIdChain(idChainOf(node));
    if (asTab)
        return addTab(spec, from ? indexOf(from) + 1 : -1);
    BrowserWindow* window = m_group->newWindow({spec});
    return window->currentContent();
}

ContentView* BrowserWindow::openElsewhere(const std::optional<QUrl>& url, bool asTab, const ContentView* from)
{
    // Places the new tab right after the one that asked: from position 1 it goes to 2. Without a
    // source, -1 lets addTab choose the place after the current tab.
    const int after = from ? indexOf(from) + 1 : -1;
    const QString scheme = url ? url->scheme() : QString();
    // Other schemes are resolved to a node by host and path. A URL without a scheme goes on to the
    // path code below, and no URL at all gives an empty folder.
    if (url && !scheme.isEmpty() && scheme != QLatin1String("file") && scheme != QLatin1String("arvenzo")) {
        // A device folder has no local path: its node stands for it.
        return openElsewhere(dirItemForPathControl(url->host(), url->path()), asTab, from);
    }
    // A local path keeps the bytes of a name that is not UTF-8; decoding the URL's text would not.
    const QString folder = !url ? QString()
        : url->isLocalFile()    ? localFilePath(*url)
                                : decodedURLPath(*url);
    return asTab ? addTab(std::nullopt, after, folder) : m_group->newWindow({}, folder)->currentContent();
}

QList<TabSpec> BrowserWindow::tabSpecs() const
{
    QList<TabSpec> specs;
    for (int i = 0; i < tabCount(); ++i)
        specs << contentAt(i)->tabSpec();
    return specs;
}

QList<QObject*> BrowserWindow::tabObjects() const
{
    QList<QObject*> tabs;
    for (int i = 0; i < tabCount(); ++i)
        tabs << contentAt(i);
    return tabs;
}

// Runs from the bar's signal and also directly from attach and takeTab, so it has to stand being
// repeated for the same index.
void BrowserWindow::onCurrentChanged(int index)
{
    if (m_closing)
        return;
    if (index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
    ContentView* content = contentAt(index);
    MainToolbar* toolbar = content ? content->toolbar() : nullptr;
    // Comparing first avoids taking out and adding the same toolbar when only the number of tabs
    // changed.
    if (toolbar != m_shownToolbar) {
        if (m_shownToolbar)
            removeToolBar(m_shownToolbar);
        m_shownToolbar = toolbar;
        if (toolbar) {
            addToolBar(Qt::TopToolBarArea, toolbar);
            // removeToolBar hides a toolbar, so one that was shown before has to be made visible
            // again.
            toolbar->show();
        }
    }
    if (content)
        setWindowTitle(content->folderName());
    // Every tab is told, not just the current one, because adding or removing a tab changes the
    // count for all.
    for (int i = 0; i < tabCount(); ++i)
        contentAt(i)->setTabCount(tabCount());
    updateKeyWindow();
}

void BrowserWindow::updateKeyWindow()
{
    const bool active = isActiveWindow() && !m_closing;
    const int current = currentIndex();
    // The tab that stops being key first, then the one that becomes key.
    for (int i = 0; i < tabCount(); ++i) {
        // With tab 1 of three current in an active window, 0 and 2 are cleared here and 1 is set
        // below; in an inactive or closing window all three are cleared.
        if (i != current || !active)
            contentAt(i)->setIsKeyWindow(false);
    }
    if (active && current >= 0)
        contentAt(current)->setIsKeyWindow(true);
}

void BrowserWindow::updateTab(ContentView* content)
{
    const int index = indexOf(content);
    if (index < 0)
        return;
    const QString name = content->folderName();
    // TabAccessory has no Q_OBJECT macro, so qobject_cast cannot be used for it.
    if (auto* accessory = dynamic_cast<TabAccessory*>(tabAccessory(index))) {
        accessory->title->setTitle(content->tabTitle());
        accessory->title->setColor(tabColorForIndex(content->tabColor()));
        // Either a text or a colour is enough to show the title; with neither, just the close
        // button remains.
        accessory->title->setVisible(!content->tabTitle().isEmpty() || accessory->title->hasColor());
        accessory->adjustSize();
        // The bar owns this widget and each attach makes a new one, so the pointer is set again
        // here after a move to another window.
        content->states()->tabTitle = accessory->title;
    }
    // Setting the text lays the tab out again, with the accessory at its new size.
    m_tabBar->setTabText(index, name);
    m_tabBar->setTabToolTip(index, content->tabTitle().isEmpty() ? name : content->tabTitle());
    if (index == currentIndex())
        setWindowTitle(name);
}

void BrowserWindow::updateTabBarVisibility()
{
    m_tabBar->setVisible(tabCount() >= 2);
}

void BrowserWindow::showTabMenu(const QPoint& position)
{
    const int index = m_tabBar->tabAt(position);
    if (index < 0)
        return;
    QMenu menu(this);
    connect(menu.addAction(tr("Close Tab")), &QAction::triggered, this, [this, index] { closeTab(index); });
    connect(menu.addAction(tr("Duplicate Tab")), &QAction::triggered, this,
        [this, index] { addTab(contentAt(index)->tabSpec(), index + 1); });
    // The tab is made current first because customizeTab acts on the current tab, which need not
    // be the one clicked.
    connect(menu.addAction(tr("Customize This Tab...")), &QAction::triggered, this, [this, index] {
        setCurrentIndex(index);
        performAction(Command::customizeTab, {});
    });
    QAction* move = menu.addAction(tr("Move Tab to New Window"));
    move->setEnabled(tabCount() > 1);
    connect(move, &QAction::triggered, this, [this, index] { moveTabToNewWindow(index); });
    menu.exec(m_tabBar->mapToGlobal(position));
}

void BrowserWindow::buildMenus()
{
    MenuState* menuState = &m_group->menuState();
    DesktopMenuBar::takeAnswerIfCome();
    QMenuBar* bar = menuBar();

    bar->addMenu(FileEditMenus::makeFileMenu(bar));
    bar->addMenu(FileEditMenus::makeEditMenu(bar));

    auto* view = new ValidatingMenu(tr("&View"), bar);
    WindowMenus::addViewOptions(*view, *menuState);
    WindowMenus::addVisibilityToggles(*view, *menuState);
    view->addSeparator();
    view->addCommand(Command::customizeToolbar);
    bar->addMenu(view);

    ValidatingMenu* go = WindowMenus::makeGoMenu(bar);
    go->addSeparator();
    go->addCommand(Command::refresh);
    bar->addMenu(go);

    auto* windowMenu = new ValidatingMenu(tr("&Window"), bar);
    windowMenu->addCommand(Command::selectPreviousTab);
    windowMenu->addCommand(Command::selectNextTab);
    windowMenu->addSeparator();
    windowMenu->addCommand(Command::duplicateTab);
    windowMenu->addCommand(Command::moveTabToNewWindow);
    windowMenu->addSeparator();
    windowMenu->addCommand(Command::customizeTab)
        ->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("heart.rectangle"))));
    windowMenu->addCommand(Command::saveTabSet);
    auto* load = new ValidatingMenu(tr("Load Tab Set"), windowMenu);
    // Without saved sets there is nothing to load or manage: the item is a plain one, without a
    // submenu to open.
    QAction* nothingToLoad = windowMenu->addAction(tr("Load Tab Set"));
    nothingToLoad->setEnabled(false);
    // Of the two entries with the same text, one is visible at a time. The choice is made at each
    // opening, since sets can be saved or deleted while the window lives.
    connect(windowMenu, &QMenu::aboutToShow, load, [load, nothingToLoad] {
        const bool none = TabSetStore::shared().sets().isEmpty();
        nothingToLoad->setVisible(none);
        load->menuAction()->setVisible(!none);
        load->menuAction()->setEnabled(!none);
    });
    load->setContentBuilder([this](ValidatingMenu& m) {
        // A copy, so that sorting by name leaves the store's own order alone.
        QList<TabSet> sets = TabSetStore::shared().sets();
        std::sort(sets.begin(), sets.end(),
            [](const TabSet& a, const TabSet& b) { return NameCollation::compare(a.name, b.name) < 0; });
        for (const TabSet& set : sets) {
            const QUuid id = set.id;
            // The action keeps only the id and looks the set up again when chosen, so it opens the
            // tabs stored at that moment; a set deleted since, or one without tabs, opens nothing.
            connect(m.addAction(set.name), &QAction::triggered, this, [this, id] {
                for (const TabSet& candidate : TabSetStore::shared().sets()) {
                    if (candidate.id == id && !candidate.tabs.isEmpty())
                        m_group->newWindow(candidate.tabs);
                }
            });
        }
    });
    windowMenu->addMenu(load);
    windowMenu->addCommand(Command::manageTabSets);
    bar->addMenu(windowMenu);
    completeMenuBar(*bar);
}

// Asks in the same order as performAction: the window's own commands win over those of the tab.
bool BrowserWindow::respondsToAction(Command action) const
{
    if (commandTable().handles(action))
        return true;
    // Without a focused widget inside it, the window answers for its current tab.
    const ContentView* content = currentContent();
    return content && content->respondsToAction(action);
}

QList<Command> BrowserWindow::handledCommands()
{
    return commandTable().commands();
}

bool BrowserWindow::validateAction(Command action) const
{
    switch (action) {
    case Command::moveTabToNewWindow:
    case Command::selectNextTab:
    case Command::selectPreviousTab:
    case Command::customizeTab:
        // Next and previous need a second tab to go to, and a custom title has no place to show
        // while the bar is hidden, as it is with one tab.
        return tabCount() > 1;
    case Command::duplicateTab:
    case Command::saveTabSet:
        return currentContent() != nullptr;
    case Command::manageTabSets:
        return currentContent() != nullptr && !TabSetStore::shared().sets().isEmpty();
    case Command::newTab:
    case Command::closeWindow:
    case Command::customizeToolbar:
        return true;
    default:
        break;
    }
    const ContentView* content = currentContent();
    return content && content->validateAction(action);
}

void BrowserWindow::performAction(Command action, const QVariant& argument)
{
    if (commandTable().perform(*this, action, argument))
        return;
    if (ContentView* content = currentContent())
        content->performAction(action, argument);
}

// Built at the first call and shared by all windows, which is why each entry gets the window as an
// argument instead of capturing one.
const CommandDispatch<BrowserWindow, const QVariant&>& BrowserWindow::commandTable()
{
    using Argument = const QVariant&;
    static const CommandDispatch<BrowserWindow, Argument> table {
        {Command::newTab, [](BrowserWindow& window, Argument) { window.addTab(); }},
        {Command::closeWindow, [](BrowserWindow& window, Argument) { window.closeWindow(); }},
        {Command::duplicateTab,
            [](BrowserWindow& window, Argument) {
                if (ContentView* content = window.currentContent())
                    window.addTab(content->tabSpec(), window.currentIndex() + 1);
            }},
        {Command::moveTabToNewWindow,
            [](BrowserWindow& window, Argument) { window.moveTabToNewWindow(window.currentIndex()); }},
        {Command::selectNextTab,
            [](BrowserWindow& window, Argument) {
                // Wraps at the end: from 2 of three tabs, 3 % 3 gives 0.
                window.setCurrentIndex((window.currentIndex() + 1) % window.tabCount());
            }},
        {Command::selectPreviousTab,
            [](BrowserWindow& window, Argument) {
                // Adding the count first keeps the value from going negative, which % would not
                // wrap: from 0 of three, (0 + 3 - 1) % 3 gives 2.
                window.setCurrentIndex((window.currentIndex() + window.tabCount() - 1) % window.tabCount());
            }},
        {Command::customizeTab,
            [](BrowserWindow& window, Argument) { window.raiseSheetFlag(&States::setShowTabCustomization); }},
        {Command::saveTabSet,
            [](BrowserWindow& window, Argument) { window.raiseSheetFlag(&States::setShowSaveTabSet); }},
        {Command::manageTabSets,
            [](BrowserWindow& window, Argument) { window.raiseSheetFlag(&States::setShowManageTabSets); }},
        {Command::customizeToolbar,
            [](BrowserWindow& window, Argument) { window.m_group->customizeToolbar(&window); }},
    };
    return table;
}

// Moves the keyboard round a ring made of the current tab's parts and the tab bar. Without parts,
// Qt's own order applies.
bool BrowserWindow::focusNextPrevChild(bool next)
{
    // While the window goes, the focus finds its own way.
    ContentView* content = m_closing ? nullptr : currentContent();
    QList<QWidget*> parts = content ? content->focusParts() : QList<QWidget*>();
    // The tabs stand between the toolbar and the tab's own parts.
    if (content && m_tabBar->isVisible() && m_tabBar->isEnabled()) {
        // Counts the toolbar's parts at the head of the list, which must come first there: with
        // two of them, the tab bar goes in at 2.
        qsizetype after = 0;
        while (after < parts.size() && content->toolbar()->isAncestorOf(parts[after]))
            ++after;
        parts.insert(after, m_tabBar);
    }
    if (parts.isEmpty())
        return QMainWindow::focusNextPrevChild(next);
    const QWidget* focus = QApplication::focusWidget();
    qsizetype current = -1;
    for (qsizetype i = 0; i < parts.size() && current < 0; ++i) {
        if (focus && (focus == parts[i] || parts[i]->isAncestorOf(focus)))
            current = i;
    }
    const qsizetype count = parts.size();
    // Stepping back adds count - 1 to stay non-negative: with five parts, back from 0 gives 4.
    // When no part has the focus, Tab starts at the first and Shift+Tab at the last.
    qsizetype target = current < 0 ? (next ? 0 : count - 1) : (current + (next ? 1 : count - 1)) % count;
    // The keyboard in a part's frame (a click on the info panel's background) goes on from there.
    for (qsizetype i = 0; current < 0 && focus && i < count; ++i) {
        // Here the focus is on a widget that surrounds parts. If it holds parts 3 and 4 of five,
        // Tab goes to 3 and Shift+Tab to 2.
        if (focus->isAncestorOf(parts[i])) {
            target = next ? i : (i + count - 1) % count;
            break;
        }
    }
    QWidget* taker = parts[target];
    // The reason matters to the widget: a line edit, for instance, selects its text when reached
    // with Tab.
    taker->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A field of the info panel scrolled out of sight comes into view.
    for (QWidget* above = taker->parentWidget(); above; above = above->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(above);
            area && area->widget() && area->widget()->isAncestorOf(taker))
            area->ensureWidgetVisible(taker);
    }
    return true;
}

void BrowserWindow::raiseSheetFlag(void (States::*setter)(bool))
{
    // After the menu has closed, so the sheet takes the keyboard.
    QPointer<ContentView> content = currentContent();
    // The tab is fixed at the time of the command, so switching tabs meanwhile does not redirect
    // the sheet; if it is deleted before the timer fires, nothing happens.
    QTimer::singleShot(0, this, [content, setter] {
        if (content)
            (content->states()->*setter)(true);
    });
}

// Activation changes arrive both when the window gains and when it loses it, and the tab's key
// state follows either way.
void BrowserWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        updateKeyWindow();
}

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    // A window the user closes forgets its tabs; one that goes with the application keeps them for
    // the next start.
    const bool quitting = QCoreApplication::closingDown() || applicationQuitInProgress();
    // The close button, or the desktop closing the window: every tab goes, by the same rule.
    if (!std::exchange(m_closeDecided, false) && !quitting) {
        QList<QObject*> tabs;
        for (int i = 0; i < tabCount(); ++i)
            tabs.append(contentAt(i));
        // A refusal ignores the event, so the window and its tabs stay untouched.
        if (!quitInsteadOfClosing(tabs)) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // Only after the close is accepted, since a window that stays open must keep its tabs working.
    // When closeTab emptied the window, the loop has nothing to do.
    for (int i = 0; i < tabCount(); ++i)
        contentAt(i)->disappear(quitting);
    m_closing = true;
}

void BrowserWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Coalesced: one settings write after the resizing stops.
    if (m_isVisible)
        m_sizeTimer.start();
}

// The flag is set a turn later, so the resize events that come with showing the window are not
// stored as a size the user chose.
void BrowserWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_isVisible)
        QTimer::singleShot(0, this, [this] { m_isVisible = true; });
}

// width() and height() leave out the window frame, as does the resize call in the constructor, so
// the size does not grow from start to start.
void BrowserWindow::storeWindowSize()
{
    Preferences& preferences = Preferences::shared();
    preferences.setStoredWindowWidth(width());
    preferences.setStoredWindowHeight(height());
}
