#include "app/ContentView.h"

#include "app/ChangeMonitorStatus.h"
#include "app/ContentParts.h"
#include "app/ContentSheets.h"
#include "app/MainToolbar.h"
#include "app/TabWindow.h"
#include "app/WindowGroup.h"
#include "app/WindowInput.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/TreePaths.h"
#include "model/dirs/WindowFolders.h"
#include "model/dirs/WindowNavigation.h"
#include "model/files/FileItem.h"
#include "model/files/MergedListings.h"
#include "model/network/GvfsFolders.h"
#include "model/operations/ClipboardFiles.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/shelf/ShelfStore.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/SceneStorage.h"
#include "platform/UserDefaults.h"
#include "views/common/EventMonitorView.h"
#include "views/info/InfoView.h"
#include "views/menus/ContextToolbar.h"
#include "views/menus/NewDocumentMenu.h"
#include "views/menus/SourceControlMenu.h"
#include "views/operations/OpProgressStripes.h"
#include "views/pathbar/PathBarTextField.h"
#include "views/pathbar/PathComponents.h"
#include "views/pathbar/PathController.h"
#include "views/pathbar/StatusView.h"
#include "views/shelf/ShelfFlap.h"
#include "views/shelf/ShelfPanel.h"
#include "views/sidebar/DirsView.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/TreeViewController.h"

#if __has_include("views/area/FilesView.h")
#include "views/area/FilesView.h"
#include "views/common/FileView.h"
#include "views/common/FileViewController.h"
#define ARVENZO_HAS_FILES_VIEW 1
#endif

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString tabTitleKey = QStringLiteral("tabTitle");
const QString tabColorKey = QStringLiteral("tabColor");

bool canCalcFolderSizes(const FolderViewOptions& applied)
{
    return !applied.mixesVolumes
        && !(applied.volumeID && applied.volumeID->startsWith(QLatin1String("unresolved:")));
}

// A request that asks the user first (commit, discard) is raised once the menu that chose it has
// closed; a tab closed meanwhile raises nothing.
void raiseAfterMenuCloses(States* states, void (States::*raise)(bool))
{
    DispatchQueue::main().async([target = QPointer<States>(states), raise] {
        if (target)
            (target.data()->*raise)(true);
    });
}

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

ContentView::ContentView(
    WindowGroup& group, const QString& sceneIdentifier, const QString& folder, QWidget* parent)
    : QWidget(parent)
    , m_group(&group)
    , m_menuState(&group.menuState())
    , m_sceneIdentifier(sceneIdentifier)
    , m_states(new States(this))
{
    // A folder asked for is listed from the start, while the sidebar finds its node. A tab made from
    // a description carries its place from the start too, so that its title, path and description
    // are its own before it is first shown; its listing waits for that.
    const DirItemPtr start = folder.isEmpty() ? nullptr : WindowNavigation::startNodeForPath(folder);
    const DirItemPtr ownPlace = start
        ? nullptr
        : WindowNavigation::startNodeForChain(sceneStorage().string(QStringLiteral("lastDirPathIds")));
    startAt(*m_states, start ? start : ownPlace);
    m_states->window = this;
#ifdef ARVENZO_HAS_FILES_VIEW
    // A tab that opens on a folder reads it while the rest of its window is built, the sidebar, the
    // bars and the file views included: made first, its first rows may be in the window's first
    // frame. It takes its place beside the info panel below.
    m_fileArea
        = new FilesView(m_states, this, start ? FilesView::Listing::AtOnce : FilesView::Listing::WhenShown);
#endif
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_outerLayout = layout;

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(true);
    m_splitter->setHandleWidth(1);
    layout->addWidget(m_splitter, 1);

    buildSidebar(start);
    buildDetailColumn();
    holdContextToolbarForFirstFolder();
    placeColumns();
    connectOpenRequests();
    buildToolbar();
    connectStates();
    connectWindowParts();
    monitorInput();
    followVanishingFocus();

    applyBars();
    applySidebar();
    applyShelf();
    applyInfoPanel();
}

void ContentView::buildSidebar(const DirItemPtr& start)
{
    m_sidebarColumn = new TintedBackground(0.055, m_splitter);
    auto* sidebarLayout = new QVBoxLayout(m_sidebarColumn);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    m_navigation = new WindowNavigation(m_states, this);
    m_navigation->setMenuState(m_menuState);
    m_navigation->setSceneStorage(&sceneStorage());
    m_dirsView = new DirsView(m_states, m_navigation, m_sidebarColumn);
    m_dirsView->setMenuState(m_menuState);
    sidebarLayout->addWidget(m_dirsView);
    if (start) {
        m_navigation->showHandedOverPath(start->path);
        // A folder no sidebar place leads to is reported, and the window goes to the default folder.
        connect(m_navigation, &WindowNavigation::navigationFailed, this, [this, start] {
            if (m_states->currDir() == start)
                setCurrentFolder(*m_states, homeOrRoot(m_states->preferences()));
        });
    }
    m_sidebarColumn->setMinimumWidth(245);
}

void ContentView::buildDetailColumn()
{
    m_detailColumn = new TintedBackground(0.055, m_splitter);
    m_detailLayout = new QVBoxLayout(m_detailColumn);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);
    // The path bar moves between the top of this column and the bottom of the tab (applyBars).
    m_pathBar = new StatusView(m_states, m_detailColumn);
    m_detailLayout->addWidget(m_pathBar);
    m_topDivider = makeDivider(m_detailColumn);
    m_detailLayout->addWidget(m_topDivider);
    m_banner = new MonitorFailureBanner(m_detailColumn);
    m_banner->hide();
    m_detailLayout->addWidget(m_banner);
    // Running operations of this window, when they are shown as stripes, directly above the files.
    m_detailLayout->addWidget(new OpProgressStripes(m_states, m_detailColumn));
    // The commands of the moment, over the files, with its divider beneath.
    m_contextToolbar = new ContextToolbar(m_states, m_detailColumn);
    m_detailLayout->addWidget(m_contextToolbar);
    m_contextToolbarDivider = makeDivider(m_detailColumn);
    m_detailLayout->addWidget(m_contextToolbarDivider);
#ifdef ARVENZO_HAS_FILES_VIEW
    // The files and, beside them, the info panel; the shelf lies over both at their trailing edge.
    auto* filesAndInfo = new QSplitter(Qt::Horizontal, m_detailColumn);
    filesAndInfo->setChildrenCollapsible(false);
    filesAndInfo->setHandleWidth(1);
    m_fileArea->setParent(filesAndInfo);
    filesAndInfo->addWidget(m_fileArea);
    // The info panel goes beside the files when it first shows (infoView): most windows never show it.
    m_filesAndInfo = filesAndInfo;
    filesAndInfo->setStretchFactor(0, 1);
    m_detailLayout->addWidget(filesAndInfo, 1);
    // The tab at the files' trailing edge slides this window's panel in and out; every window starts
    // with it closed.
    m_shelfPanel = new ShelfPanel(
        ShelfStore::shared(),
        [states = QPointer<States>(m_states)] { return states ? &states->undoManager : nullptr; },
        m_detailColumn);
    m_shelfFlap = new ShelfFlap(ShelfStore::shared(), filesAndInfo, m_shelfPanel);
    connect(m_dirsView->outlineView(), &MyOutlineView::shelfAddRequested, this,
        [](const QUrl& url) { ShelfStore::shared().add({url}); });
    m_statusLine = new FolderStatusLine(m_states, m_menuState, m_detailColumn);
    m_detailLayout->addWidget(m_statusLine);
    // "Hide Status Bar" and the View menu's item leave the bar out.
    const auto showStatusLine = [this] {
        if (m_states && m_statusLine)
            m_statusLine->setVisible(m_states->showStatusBar.value());
    };
    connect(m_states, &States::changed, m_statusLine, showStatusLine);
    showStatusLine();
#else
    m_detailLayout->addStretch(1);
#endif
}

void ContentView::holdContextToolbarForFirstFolder()
{
#ifdef ARVENZO_HAS_FILES_VIEW
    // The tab's first folder, with its git status, is part of the window appearing, not a change
    // to show as one: the bar is released a turn after both came, once the changes they made are
    // applied.
    m_contextToolbar->holdStill(true);
    auto* files = static_cast<FilesView*>(m_fileArea);
    const auto release = [bar = QPointer<ContextToolbar>(m_contextToolbar)] {
        QTimer::singleShot(0, bar, [bar] {
            if (bar)
                bar->holdStill(false);
        });
    };
    // Any listing that ends with no git status under way releases it: a folder left before its git
    // status came may never bring one.
    connect(files, &FilesView::loadFinished, m_contextToolbar, [files, release] {
        if (!files->isReadingGitStatus())
            release();
    });
    connect(files, &FilesView::gitStatusApplied, m_contextToolbar, release, Qt::SingleShotConnection);
    connect(m_navigation, &WindowNavigation::navigationFailed, m_contextToolbar, release,
        Qt::SingleShotConnection);
#endif
}

void ContentView::placeColumns()
{
    if (m_fileArea)
        m_fileArea->setMinimumHeight(140);
    m_splitter->addWidget(m_sidebarColumn);
    m_splitter->addWidget(m_detailColumn);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({m_sidebarWidth, 1000});

    m_bottomDivider = makeDivider(this);
    m_outerLayout->addWidget(m_bottomDivider);
}

void ContentView::connectOpenRequests()
{
    connect(m_pathBar, &StatusView::openInNewWindowRequested, this,
        [this](const QUrl& url) { emit openUrlRequested(url, false); });
    connect(m_pathBar, &StatusView::openInNewTabRequested, this,
        [this](const std::optional<QUrl>& url) { emit openUrlRequested(url, true); });
    connect(m_dirsView->outlineView(), &MyOutlineView::openInNewWindowRequested, this,
        [this](const DirItemPtr& node) { emit openNodeRequested(node, false); });
    connect(m_dirsView->outlineView(), &MyOutlineView::openInNewTabRequested, this,
        [this](const DirItemPtr& node) { emit openNodeRequested(node, true); });
    connect(
        m_dirsView->outlineView(), &MyOutlineView::fileViewFocusRequested, this, &ContentView::focusFileList);
    connect(m_pathBar->pathBar()->textField(), &PathBarTextField::keyboardReturned, this,
        &ContentView::focusFileList);
#ifdef ARVENZO_HAS_FILES_VIEW
    // Every file view asks the window for new windows, tabs and ejections through its controller,
    // also one whose view is built when it first shows.
    const auto connectControllers = [this](QWidget* host) {
        for (auto* controller : host->findChildren<FileViewController*>()) {
            connect(controller, &FileViewController::openInNewWindowRequested, this,
                [this](const QUrl& folder) { emit openUrlRequested(folder, false); });
            connect(controller, &FileViewController::openInNewTabRequested, this,
                [this](const QUrl& folder) { emit openUrlRequested(folder, true); });
            connect(controller, &FileViewController::ejectVolumeRequested, this,
                [this](const DirItemPtr& volume) { m_dirsView->controller()->ejectVolume(volume); });
        }
    };
    connectControllers(m_fileArea);
    connect(static_cast<FilesView*>(m_fileArea), &FilesView::hostAdded, this, connectControllers);
#endif
}

void ContentView::buildToolbar()
{
    m_toolbar = new MainToolbar(m_states, m_menuState);
    connect(m_toolbar, &MainToolbar::duplicateTabRequested, this,
        [this] { emit duplicateTabRequested(tabSpec()); });
    connect(m_toolbar, &MainToolbar::duplicateWindowRequested, this,
        [this] { emit duplicateWindowRequested(tabSpec()); });
}

void ContentView::connectStates()
{
    m_observed = observe();
    connect(m_states, &States::changed, this, &ContentView::onStatesChanged);
    m_sheets = new ContentSheets(*this, m_states);
    // A drive the user cannot read is kept out of the sidebar; the window in use says why (the one
    // used last while another program has the focus). Every tab asks the same window.
    connect(&DirTree::shared(), &DirTree::accessWarningRequested, this, [] {
        const QPointer<States> states = keyWindowStates() ? keyWindowStates() : lastKeyWindowStates();
        if (states)
            states->setShowAccessWarning(true);
    });
    connect(m_states, &States::currDirChanged, this, [this] {
        resyncFolderRemembered();
        const QString name = folderName();
        if (name != m_lastFolderName) {
            m_lastFolderName = name;
            emit folderNameChanged();
        }
    });
    connect(m_menuState, &MenuState::folderRememberedChanged, this, [this] {
        if (m_menuState)
            onRememberSwitch(m_menuState->folderRemembered());
    });
    connect(m_group, &WindowGroup::generalRefresh, this, &ContentView::resyncFolderRemembered);
}

void ContentView::connectWindowParts()
{
    connect(&ChangeMonitorStatus::shared(), &ChangeMonitorStatus::failureChanged, this, [this] {
        // A new failure shows again where the last one was hidden.
        m_bannerHidden = false;
        applyMonitorFailure();
    });
    connect(m_banner, &MonitorFailureBanner::hideClicked, this, [this] {
        m_bannerHidden = true;
        applyMonitorFailure();
    });
    connect(
        m_banner, &MonitorFailureBanner::retryClicked, this, [] { ChangeMonitorStatus::shared().retry(); });
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String("pathBarPosition"))
            applyBars();
        else if (key == QLatin1String("shelfEnabled"))
            applyShelf();
        else if (key == QLatin1String("themeColorIndex"))
            QWidget::update();
    });
    connect(&sceneStorage(), &UserDefaults::changed, this, [this](const QString& key) {
        // The tab's title and colour handlers: the window state follows and the tab is redrawn.
        if (key == tabTitleKey)
            m_states->tabTitleText = tabTitle();
        else if (key == tabColorKey)
            m_states->tabColorIndex = tabColor();
        else
            return;
        emit tabAppearanceChanged();
    });
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = m_splitter->sizes();
        if (!sizes.isEmpty() && sizes.first() > 0)
            m_sidebarWidth = sizes.first();
        if (!sizes.isEmpty())
            m_toolbar->setSidebarWidth(sizes.first());
    });
}

void ContentView::monitorInput()
{
    // The Delete key and the history gestures, ahead of the views.
    new EventMonitorView(this, {QEvent::KeyPress}, [this](QEvent* event) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        return sendSelectionToShelf(key) || handleDeleteKey(key, *m_states, Preferences::shared());
    });
    const auto navigate = [this](QEvent* event) {
        handleNavigationEvent(*event, *m_states);
        return false;
    };
    for (QWidget* column : {static_cast<QWidget*>(m_sidebarColumn), static_cast<QWidget*>(m_detailColumn)})
        new EventMonitorView(column, {QEvent::MouseButtonPress, QEvent::NativeGesture}, navigate);
}

void ContentView::followVanishingFocus()
{
    // A control that goes (hidden or disabled) while it has the keyboard hands it to the files: Qt
    // gives it to the next Tab stop, which past the info panel is the toolbar. A part that places the
    // keyboard itself once its control goes (a rename field closing) keeps its choice.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!old || !isAncestorOf(old) || (old->isVisible() && old->isEnabled()) || !isVisible()
            || (m_fileArea && (m_fileArea == old || m_fileArea->isAncestorOf(old))))
            return;
        QTimer::singleShot(0, this, [this, taken = QPointer<QWidget>(now), hadTaker = now != nullptr] {
            if (QApplication::focusWidget() != taken.data() || (hadTaker && !taken) || !isActiveWindow())
                return;
            if (taken && taken->window() != window())
                return;
            focusFileList();
        });
    });
}

InfoView* ContentView::infoView()
{
    if (m_infoView || !m_filesAndInfo)
        return m_infoView;
    // The info panel beside the files, at its fixed width, while the window's options show it.
    m_infoView = new InfoView(m_states, m_filesAndInfo);
    // Hidden before the splitter takes it: a splitter not yet shown keeps the sizes of the children it
    // showed, and the new window would open wide enough for a panel it does not show.
    m_infoView->hide();
    m_filesAndInfo->addWidget(m_infoView);
    connect(m_infoView, &InfoView::ejectVolumeRequested, this,
        [this](const DirItemPtr& volume) { m_dirsView->controller()->ejectVolume(volume); });
    m_filesAndInfo->setStretchFactor(1, 0);
    m_filesAndInfo->setSizes({1000, InfoView::panelWidth});
    return m_infoView;
}

void ContentView::applyInfoPanel()
{
    if (!m_filesAndInfo)
        return;
    const bool shown = m_states->applied.showFileInfo;
    if (shown || m_infoView)
        infoView()->setVisible(shown);
    // The files keep room for a few columns beside the panel.
    if (m_fileArea)
        m_fileArea->setMinimumWidth(shown ? 352 : 0);
}

void ContentView::applyShelf()
{
    if (m_shelfFlap)
        m_shelfFlap->setShelfShown(Preferences::shared().shelfEnabled());
}

bool ContentView::sendSelectionToShelf(const QKeyEvent& event)
{
    const int forward = layoutDirection() == Qt::RightToLeft ? Qt::Key_Left : Qt::Key_Right;
    const Qt::KeyboardModifiers held
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event.key() != forward || held != Qt::ControlModifier || !m_fileArea)
        return false;
    // Only a view of the files: the sidebar shelves its own node, and a name being edited keeps
    // its word moves. The file views shelve their own selection.
    QWidget* focus = QApplication::focusWidget();
    if (!qobject_cast<QAbstractItemView*>(focus) || !m_fileArea->isAncestorOf(focus)
        || dynamic_cast<FileView*>(focus))
        return false;
    FileView::shelveItems(m_states->selection());
    return true;
}

ContentView::~ContentView()
{
    if (!m_shouldDestroy)
        disappear(true);
    delete std::exchange(m_toolbar, nullptr);
}

UserDefaults& ContentView::sceneStorage() const
{
    return SceneStorage::storage(m_sceneIdentifier);
}

QString ContentView::folderName() const
{
    const DirItemPtr& dir = m_states->currDir();
    if (!dir)
        return QString();
    const QString path = dir->path;
    // The Trash is "Trash" however it was reached.
    if (!dir->isIDevice() && isUserTrashPath(path))
        return trashDisplayName();
    // A share is called as its sidebar item is, not by the folder gvfs gives it.
    if (!dir->isIDevice() && !dir->isArchive) {
        if (const std::optional<QString> share = gvfsShareDisplayName(path))
            return *share;
    }
    if (dir->name && !dir->name->isEmpty())
        return *dir->name;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString last = slash >= 0 ? path.mid(slash + 1) : path;
    return last.isEmpty() ? path : last;
}

QString ContentView::tabTitle() const
{
    return sceneStorage().string(tabTitleKey);
}

qint64 ContentView::tabColor() const
{
    return sceneStorage().integer(tabColorKey);
}

void ContentView::setTabTitle(const QString& title)
{
    sceneStorage().set(tabTitleKey, title);
}

void ContentView::setTabColor(qint64 color)
{
    sceneStorage().set(tabColorKey, color);
}

TabSpec ContentView::tabSpec() const
{
    TabSpec spec;
    if (const DirItemPtr& dir = m_states->currDir())
        spec.ids = encodeDirIdChain(idChainOf(dir));
    spec.title = tabTitle();
    spec.color = tabColor();
    return spec;
}

ContentView::Observed ContentView::observe() const
{
    Observed now;
    now.applied = m_states->applied;
    now.showSidebar = m_states->showSidebar.value();
    now.showPathBar = m_states->showPathBar.value();
    now.showStatusBar = m_states->showStatusBar.value();
    now.showActionToolbar = m_states->showActionToolbar.value();
    now.goToFolder = m_states->goToFolder();
    now.folderRemembered = m_states->folderRemembered();
    now.isSearching = m_states->isSearching();
    return now;
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        appear();
    }
}

void ContentView::appear()
{
    ChangeMonitorStatus::shared().ensureStarted();
    applyMonitorFailure();
    m_states->tabTitleText = tabTitle();
    m_states->tabColorIndex = tabColor();
    if (!keyWindowStates()) {
        keyWindowStates() = m_states;
        lastKeyWindowStates() = m_states;
        requestMenuRefresh();
    }
    QTimer::singleShot(0, this, [this] { m_isVisible = true; });
    // The Edit menu and its keys act on the files from the start, not on the sidebar. Asked now, the
    // keyboard goes to them as the window is first activated, which may be before its first frame;
    // asked again once the window's other showing is done.
    focusFileList();
    QTimer::singleShot(0, this, &ContentView::focusFileList);
    handOverInterfaceContext(interfaceContext());
    // The remember switch starts receiving with the mirror's current value.
    onRememberSwitch(m_menuState && m_menuState->folderRemembered());
}

void ContentView::disappear(bool keepScene)
{
    if (m_shouldDestroy)
        return;
    m_shouldDestroy = true;
    m_isKeyWindow = false;
    if (keyWindowStates() == m_states) {
        keyWindowStates() = nullptr;
        requestMenuRefresh();
    }
    if (!keepScene)
        SceneStorage::discard(m_sceneIdentifier);
}

void ContentView::setIsKeyWindow(bool key)
{
    if (m_shouldDestroy || key == m_isKeyWindow)
        return;
    m_isKeyWindow = key;
    m_states->setIsKeyWindow(key);
    if (key) {
        keyWindowStates() = m_states;
        lastKeyWindowStates() = m_states;
        handOverInterfaceContext(interfaceContext());
        m_states->refreshAppliedOptions();
        QTimer::singleShot(0, this, [this] {
            if (m_shouldDestroy || !m_menuState)
                return;
            syncSidebarFromSplitter();
            m_menuState->syncFromStates(*m_states);
        });
        return;
    }
    if (keyWindowStates() != m_states)
        return;
    // A window that keeps the key window (the preview) leaves the menus on this tab.
    if (QWidget* active = QApplication::activeWindow(); active && active->property("keepsKeyWindow").toBool())
        return;
    keyWindowStates() = nullptr;
    requestMenuRefresh();
}

void ContentView::requestMenuRefresh()
{
    // After the current handler, as a dispatch to the main queue would run it.
    if (m_menuState)
        QTimer::singleShot(0, m_menuState.data(), &MenuState::requestRefresh);
}

void ContentView::setTabCount(int count)
{
    if (count == m_tabCount)
        return;
    m_tabCount = count;
    handOverIfKey();
}

InterfaceContext ContentView::interfaceContext() const
{
    return interfaceContextOf(*m_states, Preferences::shared(), m_tabCount);
}

void ContentView::handOverIfKey()
{
    if (m_isKeyWindow && !m_shouldDestroy)
        handOverInterfaceContext(interfaceContext());
}

void ContentView::syncSidebarFromSplitter()
{
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.isEmpty() || !isVisible())
        return;
    const bool shown = sizes.first() != 0;
    if (m_states->showSidebar.value() != shown)
        m_states->showSidebar.setValue(shown);
}

void ContentView::onStatesChanged()
{
    if (m_shouldDestroy || !m_menuState)
        return;
    const Observed before = m_observed;
    const Observed now = observe();
    m_observed = now;
    const FolderViewOptions& was = before.applied;
    const FolderViewOptions& is = now.applied;
    MenuState& menu = *m_menuState;
    const bool key = m_isKeyWindow;

    if (is.sorting != was.sorting) {
        if (is.sorting == FileSortType::Folder) {
            m_prevSorting = was.sorting;
            m_prevSortOrder = was.sortOrder;
        } else {
            m_prevSorting.reset();
            m_prevSortOrder.reset();
        }
        if (key)
            menu.setSorting(is.sorting);
    }
    if (key && is.sortOrder != was.sortOrder)
        menu.setSortOrder(is.sortOrder);
    if (key && is.grouping != was.grouping)
        menu.setGrouping(is.grouping);
    if (now.showSidebar != before.showSidebar) {
        applySidebar();
        m_toolbar->updateWideToolbar(false, 0);
    }
    if (key && is.foldersFirst != was.foldersFirst)
        menu.setFoldersFirst(is.foldersFirst);
    if (key && is.foldersLast != was.foldersLast)
        menu.setFoldersLast(is.foldersLast);
    if (key && is.calcFolderSizes != was.calcFolderSizes)
        menu.setCalcFolderSizes(is.calcFolderSizes);
    if (key && is.volumeID.has_value() != was.volumeID.has_value())
        menu.setCalcFolderSizesPerVolume(is.volumeID.has_value());
    if (key && canCalcFolderSizes(is) != canCalcFolderSizes(was))
        menu.setCanCalcFolderSizes(canCalcFolderSizes(is));
    if (key && is.showHiddenFiles != was.showHiddenFiles)
        menu.setShowHiddenFiles(is.showHiddenFiles);
    const bool thumbnails = !is.isRemote && is.showThumbnails;
    if (key && thumbnails != (!was.isRemote && was.showThumbnails))
        menu.setShowThumbnails(thumbnails);
    const bool supplement = !is.isRemote && is.showSupplement;
    if (key && supplement != (!was.isRemote && was.showSupplement))
        menu.setShowSupplement(supplement);
    if (key && is.dateOnly != was.dateOnly)
        menu.setDateOnly(is.dateOnly);
    if (is.showFileInfo != was.showFileInfo) {
        applyInfoPanel();
        if (key)
            menu.setShowFileInfo(is.showFileInfo);
    }
    if (now.showActionToolbar != before.showActionToolbar) {
        applyBars();
        if (key)
            menu.setShowActionToolbar(now.showActionToolbar);
    }
    if (now.showPathBar != before.showPathBar || now.goToFolder != before.goToFolder) {
        applyBars();
        if (key && now.showPathBar != before.showPathBar)
            menu.setShowPathBar(now.showPathBar);
    }
    if (now.showStatusBar != before.showStatusBar) {
        applyBars();
        if (key)
            menu.setShowStatusBar(now.showStatusBar);
    }
    if (key && now.folderRemembered != before.folderRemembered) {
        menu.setFolderRemembered(now.folderRemembered);
        m_group->raiseGeneralRefresh();
    }
    if (is.view != was.view) {
        if (m_prevSorting && m_prevSortOrder) {
            const FileSortType sorting = *m_prevSorting;
            const FileOrderType order = *m_prevSortOrder;
            m_prevSorting.reset();
            m_prevSortOrder.reset();
            m_states->setSorting(sorting);
            m_states->setSortOrder(order);
        }
        if (key) {
            menu.setViewAsIcons(is.view == FileViewType::Icons);
            menu.setViewAsList(is.view == FileViewType::List);
            menu.setViewAsTable(is.view == FileViewType::Table);
            menu.setViewAsGallery(is.view == FileViewType::Gallery);
        }
        if (m_fileArea)
            m_fileArea->setMinimumHeight(is.view == FileViewType::Gallery ? 400 : 140);
    }
    if (now.isSearching != before.isSearching)
        requestMenuRefresh();
    handOverIfKey();
}

void ContentView::onRememberSwitch(bool on)
{
    if (m_shouldDestroy)
        return;
    if (m_isKeyWindow && on != m_states->folderRemembered()) {
        const DirItemPtr& dir = m_states->currDir();
        m_states->rememberCurrentFolder(on);
        if (on && dir)
            m_states->refreshAppliedOptions();
        return;
    }
    resyncFolderRemembered();
}

void ContentView::resyncFolderRemembered()
{
    const DirItemPtr& dir = m_states->currDir();
    const bool remembered = dir && m_states->preferences().folderSorting().contains(dir->destinationUrl);
    if (remembered != m_states->folderRemembered())
        m_states->setFolderRemembered(remembered);
}

void ContentView::applyBars()
{
    const qint64 position = Preferences::shared().pathBarPosition();
    const bool pathShown = m_states->showPathBar.value() || m_states->goToFolder();
    // At the top it heads the detail column; at the bottom it spans both columns, under a divider.
    if (position == 1 && m_pathBar->parentWidget() != m_detailColumn) {
        m_outerLayout->removeWidget(m_pathBar);
        m_detailLayout->insertWidget(0, m_pathBar);
    } else if (position == 2 && m_pathBar->parentWidget() != this) {
        m_detailLayout->removeWidget(m_pathBar);
        m_outerLayout->addWidget(m_pathBar);
    }
    const bool shown = pathShown && (position == 1 || position == 2);
    m_pathBar->setVisible(shown);
    m_topDivider->setVisible(shown && position == 1);
    m_bottomDivider->setVisible(shown && position == 2);
    if (m_statusLine)
        m_statusLine->setVisible(m_states->showStatusBar.value());
    const bool actionBar = m_states->showActionToolbar.value();
    m_contextToolbar->setVisible(actionBar);
    m_contextToolbarDivider->setVisible(actionBar);
}

void ContentView::applySidebar()
{
    const bool shown = m_states->showSidebar.value();
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() != 2)
        return;
    const int total = std::max(sizes[0] + sizes[1], 1);
    if (shown && sizes[0] == 0)
        m_splitter->setSizes({m_sidebarWidth, std::max(total - m_sidebarWidth, 1)});
    else if (!shown && sizes[0] != 0)
        m_splitter->setSizes({0, total});
    m_toolbar->setSidebarWidth(shown ? m_sidebarWidth : 0);
}

void ContentView::applyMonitorFailure()
{
    const std::optional<QString>& failure = ChangeMonitorStatus::shared().failure();
    if (failure)
        m_banner->setFailure(*failure);
    m_banner->setVisible(failure.has_value() && !m_bannerHidden);
}

void ContentView::focusFileList()
{
    if (m_fileArea && m_fileArea->isVisible())
        m_fileArea->setFocus(Qt::OtherFocusReason);
}

bool ContentView::respondsToAction(Command action) const
{
    return commandTable().handles(action);
}

QList<Command> ContentView::handledCommands()
{
    return commandTable().commands();
}

bool ContentView::validateAction(Command action) const
{
    const States& s = *m_states;
    const DirItemPtr& dir = s.currDir();
    // New items go into the shown folder when no view with a folder of its own takes the command.
    const bool takesNewItems
        = !s.isSearching() && !s.isQuerying && !(dir && (dir->isArchive || dir->isInTrash));
    if (isSourceControlCommand(action))
        return SourceControlFacts::of(m_states).allows(action);
    switch (action) {
    case Command::goBack:
        return !s.navBack().isEmpty();
    case Command::goForward:
        return !s.navFwd().isEmpty();
    case Command::goUp:
        return dir && dir->path != QLatin1String("/") && !dir->isCategory && !dir->isNonEnumerable
            && !dir->isSearchNode;
    case Command::refresh:
        return !s.isSearching();
    case Command::newFolder:
    case Command::newFile:
        return takesNewItems;
    case Command::newDoc:
        return takesNewItems && !(dir && dir->isIDevice());
    case Command::newClipboardFile:
        return takesNewItems && canCreateFileFromClipboard();
    case Command::rememberViewOptions:
        return !s.isSearching() && !(dir && dir->isArchive);
    case Command::find:
        return m_toolbar->searchField() != nullptr && m_toolbar->searchField()->isEnabled();
    case Command::undo:
        return s.undoManager.canUndo();
    case Command::redo:
        return s.undoManager.canRedo();
    default:
        return true;
    }
}

void ContentView::performAction(Command action, const QVariant& argument)
{
    commandTable().perform(*this, action, argument);
}

const CommandDispatch<ContentView, const QVariant&>& ContentView::commandTable()
{
    using Argument = const QVariant&;
    static const CommandDispatch<ContentView, Argument> table {
        {Command::goBack, [](ContentView& view, Argument) { view.m_states->setNavigateBack(true); }},
        {Command::goForward, [](ContentView& view, Argument) { view.m_states->setNavigateFwd(true); }},
        {Command::goUp, [](ContentView& view, Argument) { view.m_states->setNavigateUp(true); }},
        {Command::refresh, [](ContentView& view, Argument) { view.m_states->setRefreshFolder(true); }},
        {Command::newFolder, [](ContentView& view, Argument) { view.m_states->setNewFolder(true); }},
        {Command::newFile, [](ContentView& view, Argument) { view.m_states->setNewFile(true); }},
        {Command::newClipboardFile,
            [](ContentView& view, Argument) { view.m_states->setNewClipboardFile(true); }},
        {Command::newDoc,
            [](ContentView& view, Argument argument) {
                if (!argument.toString().isEmpty())
                    NewDocumentMenu::request(*view.m_states, nullptr, argument.toString());
            }},
        // The icon grid's sizes: every grid of the application shows the new size.
        {Command::setIconSize64, [](ContentView&, Argument) { Preferences::shared().setIconSize(0.0); }},
        {Command::setIconSize128, [](ContentView&, Argument) { Preferences::shared().setIconSize(64.0); }},
        {Command::setIconSize256, [](ContentView&, Argument) { Preferences::shared().setIconSize(192.0); }},
        {Command::toggleSidebar, [](ContentView& view, Argument) { view.m_toolbar->toggleSidebar(); }},
        {Command::togglePathBar,
            [](ContentView& view, Argument) {
                view.m_states->showPathBar.setValue(!view.m_states->showPathBar.value());
            }},
        {Command::toggleStatusBar,
            [](ContentView& view, Argument) {
                view.m_states->showStatusBar.setValue(!view.m_states->showStatusBar.value());
            }},
        {Command::rememberViewOptions,
            [](ContentView& view, Argument) {
                if (view.m_menuState)
                    view.m_menuState->setFolderRemembered(!view.m_states->folderRemembered());
            }},
        {Command::find, [](ContentView& view, Argument) { view.m_toolbar->focusSearchField(); }},
        {Command::mountShare, [](ContentView& view, Argument) { view.m_states->setShowNetwork(true); }},
        // The window's undo, whatever part has the keyboard (a text field answers first for its text).
        {Command::undo, [](ContentView& view, Argument) { view.m_states->undoManager.undo(); }},
        {Command::redo, [](ContentView& view, Argument) { view.m_states->undoManager.redo(); }},
        // The git commands are requests of the tab's state, carried out by its listing.
        {Command::gitCommit,
            [](ContentView& view, Argument) { raiseAfterMenuCloses(view.m_states, &States::setGitCommit); }},
        {Command::gitStage, [](ContentView& view, Argument) { view.m_states->setGitStage(true); }},
        {Command::gitUnstage, [](ContentView& view, Argument) { view.m_states->setGitUnstage(true); }},
        {Command::gitStageAll, [](ContentView& view, Argument) { view.m_states->setGitStageAll(true); }},
        {Command::gitUnstageAll, [](ContentView& view, Argument) { view.m_states->setGitUnstageAll(true); }},
        {Command::gitDiscard,
            [](ContentView& view, Argument) { raiseAfterMenuCloses(view.m_states, &States::setGitDiscard); }},
        {Command::gitPull, [](ContentView& view, Argument) { view.m_states->setGitPull(true); }},
        {Command::gitPush, [](ContentView& view, Argument) { view.m_states->setGitPush(true); }},
    };
    return table;
}
