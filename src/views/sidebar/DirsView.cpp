/*
 * Builds the sidebar's controller and outline and carries signals between them, the window's
 * navigation, the switches in `States` and the shared preferences. A changed switch or preference
 * ends in a reload, a new layout or a repaint, depending on what it affects. Commands from the
 * menu bar are handed to the outline, which knows the folder they apply to. A request to reveal
 * favourites waits in `m_pendingFavorites` until the rows it names are in the model or the section
 * proves to be absent.
 */
#include "views/sidebar/DirsView.h"

#include "model/dirs/DirTree.h"
#include "model/dirs/WindowNavigation.h"
#include "model/operations/FavoriteLinks.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/StableHash.h"
#include "platform/NotificationCenter.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/TreeViewController.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QTimer>
#include <QVBoxLayout>

DirsView::DirsView(States* states, WindowNavigation* navigation, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_navigation(navigation)
    , m_controller(new TreeViewController(states, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_controller->outlineView());
    setMinimumWidth(200);

    // The row follows the window's location; a row the user picks moves the window there.
    if (navigation) {
        connect(
            navigation, &WindowNavigation::selectionChanged, m_controller, &TreeViewController::selectNode);
        connect(m_controller, &TreeViewController::selectionChanged, navigation,
            &WindowNavigation::selectionChosen);
    }
    if (states) {
        // The starting values are kept so that the first `changed` signal about some other state
        // compares equal in `onStatesChanged` and causes no reload.
        m_lastShowHiddenDirs = states->showHiddenDirs.value();
        m_lastShowPackages = states->showPackages.value();
        m_lastShowArchives = states->showArchives.value();
        connect(states, &States::changed, this, &DirsView::onStatesChanged);
    }
    connect(&Preferences::shared(), &Preferences::settingChanged, this, &DirsView::onSettingChanged);
    if (states) {
        NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(favoritesAddedNotification), this,
            [this](const Notification& note) {
                revealFavorites(note.userInfo.value(QStringLiteral("links")).toStringList());
            },
            states);
    }
    // New favourites show once the section lists them.
    connect(m_controller->dataSource(), &QAbstractItemModel::rowsInserted, this, [this] {
        // Runs for rows inserted anywhere in the tree, so the empty list is the quick way out. A
        // try that finds no matching row leaves the list filled, and the next insertion tries
        // again.
        if (!m_pendingFavorites.isEmpty())
            showPendingFavorites();
    });
}

DirsView::~DirsView() = default;

bool DirsView::respondsToAction(Command action) const
{
    // The Edit menu's commands that apply to the chosen folder, and File › Eject for the chosen
    // drive or share; the rest go on to the window.
    switch (action) {
    case Command::eject:
    case Command::addToFav:
    case Command::removeFromFav:
    case Command::copy:
    case Command::copyAsPath:
    case Command::cut:
    case Command::paste:
    case Command::moveItemHere:
        return true;
    default:
        return false;
    }
}

bool DirsView::validateAction(Command action) const
{
    return outlineView()->validateCommand(action);
}

std::optional<CommandForm> DirsView::commandForm(Command action) const
{
    if (action != Command::addToFav && action != Command::removeFromFav)
        return std::nullopt;
    outlineView()->validateCommand(action);
    // The form depends on the folder and not on which of the two commands was asked about: a
    // favourite gives Remove, anything else gives Add.
    const Command form = outlineView()->affectedNodeIsFavorite() ? Command::removeFromFav : Command::addToFav;
    return CommandForm {form, Commands::title(form), Commands::symbol(form)};
}

void DirsView::performAction(Command action, const QVariant& argument)
{
    Q_UNUSED(argument);
    outlineView()->performAction(action);
}

void DirsView::revealFavorites(const QStringList& linkPaths)
{
    m_pendingFavorites = linkPaths;
    // Tried at once because the section may list the links already; if it does not, no further
    // insertion might come to trigger it.
    showPendingFavorites();
}

void DirsView::showPendingFavorites()
{
    const std::optional<QUrl> folder = workingFolders().favoritesFolderURL();
    TreeViewDataSource* model = m_controller->dataSource();
    // The section's row is looked up by an id hashed from "favorites:" and the folder's path, so
    // this string has to stay equal to the key the tree builds for that row.
    const DirItemPtr root = folder ? findDirItem(DirTree::shared().allData,
                                stableUUIDForString(QStringLiteral("favorites:") + urlPath(*folder)))
                                   : nullptr;
    const QModelIndex rootIndex = root ? model->indexOf(root) : QModelIndex();
    // A hidden section has nothing to show.
    if (!rootIndex.isValid()) {
        m_pendingFavorites.clear();
        return;
    }
    MyOutlineView* outline = outlineView();
    // If expanding inserts rows at once, the `rowsInserted` handler runs this method again from
    // inside the call and may finish the request. The list is then empty and the loop below
    // matches nothing.
    if (!outline->isExpanded(rootIndex))
        outline->expand(rootIndex);
    // Looks at the section's direct children only. The first row that matches any of the paths
    // ends the whole request: with three links added, the topmost of them is scrolled to. Without
    // a match the request stays pending.
    for (int row = 0; row < model->rowCount(rootIndex); ++row) {
        const QModelIndex child = model->index(row, 0, rootIndex);
        const DirItemPtr node = outline->nodeAt(child);
        if (node && m_pendingFavorites.contains(urlPath(node->originalUrl))) {
            m_pendingFavorites.clear();
            outline->scrollTo(child);
            return;
        }
    }
}

void DirsView::setMenuState(MenuState* menuState)
{
    // Only the pointer is stored; the switches are copied to it at their next change, in
    // `onStatesChanged`.
    m_menuState = menuState;
}

MyOutlineView* DirsView::outlineView() const
{
    return m_controller->outlineView();
}

// The signal does not say which state changed, so the three switches are compared with their last
// known values before the tree is touched.
void DirsView::onStatesChanged()
{
    if (!m_states)
        return;
    const bool hidden = m_states->showHiddenDirs.value();
    const bool packages = m_states->showPackages.value();
    const bool archives = m_states->showArchives.value();
    if (hidden == m_lastShowHiddenDirs && packages == m_lastShowPackages && archives == m_lastShowArchives)
        return;
    // Stored before anything is told of the change, so a `changed` signal raised from the calls
    // below compares equal and returns.
    m_lastShowHiddenDirs = hidden;
    m_lastShowPackages = packages;
    m_lastShowArchives = archives;
    if (m_menuState) {
        m_menuState->setShowHiddenDirs(hidden);
        m_menuState->setShowPackages(packages);
        m_menuState->setShowArchives(archives);
    }
    m_controller->applySwitches();
}

void DirsView::onSettingChanged(const QString& key)
{
    // Every key that begins with "show" refreshes the tree unless it is excepted here, and that
    // includes keys added later. The three exceptions only alter how rows are drawn and are dealt
    // with by the list below.
    if (key.startsWith(QLatin1String("show")) && key != QLatin1String("showTreeHScroll")
        && key != QLatin1String("showIndentGuides") && key != QLatin1String("showFolderColor"))
        m_controller->refresh(true);
    else if (key == QLatin1String("fontSize") || key == QLatin1String("treeGap"))
        outlineView()->scheduleLayout();
    // Settings the rows are drawn with: shown at once, not at the next change of the tree.
    static const QStringList drawnWith {QStringLiteral("boldTreeNodes"), QStringLiteral("showTreeHScroll"),
        QStringLiteral("truncateFoldersAtEnd"), QStringLiteral("showIndentGuides"),
        QStringLiteral("showFolderColor"), QStringLiteral("foldersInheritColor"),
        QStringLiteral("themeColorIndex"), QStringLiteral("treeOrderByType2")};
    if (drawnWith.contains(key)) {
        outlineView()->scheduleLayout();
        // A change of colour leaves the row sizes as they are, so the repaint is asked for
        // separately from the layout.
        outlineView()->viewport()->update();
    }
}

void DirsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears. The flag limits the restoring to the
    // first, and is set before the call so that a nested show event cannot start it again.
    if (m_restored)
        return;
    m_restored = true;
    if (m_navigation)
        m_navigation->restoreOnAppear();
    // Waits for the next turn of the event loop, so the sections are expanded after the show event
    // and the call to `restoreOnAppear` have returned. The timer is dropped if the controller is
    // destroyed first.
    QTimer::singleShot(0, m_controller, [controller = QPointer<TreeViewController>(m_controller)] {
        if (controller)
            controller->expandInitialSections();
    });
}
