/*
 * Keeps one window's sidebar outline in step with the shared directory tree. User selections
 * arrive through the selection model and are announced once per node, while selections made by
 * code run under the view's isUpdating flag and are announced explicitly where needed. Tree
 * changes follow one path: remember the selected node, hand the roots or one row to the updater,
 * then find the selection again or fall back to an ancestor. The last selected node is remembered
 * apart from the view, so it survives while its row is not shown. Ejecting and mounting are also
 * started here.
 */
#include "views/sidebar/TreeViewController.h"

#include "model/dirs/DirPopulation.h"
#include "model/dirs/DirTree.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/Localization.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/StableHash.h"
#include "model/network/NetworkMounter.h"
#include "platform/Volumes.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/TreeViewDataSource.h"
#include "views/sidebar/TreeViewDelegate.h"
#include "views/sidebar/TreeViewUpdater.h"

#include <QScrollBar>
#include <QTimer>

#include "model/utilities/MyError.h"

// The order matters: setModel creates the selection model, so its signal can be connected only
// afterwards. Registering with the tree comes last, because from then on the tree may call back
// into this object.
TreeViewController::TreeViewController(States* states, QWidget* host)
    : QObject(host)
    , m_global(states)
    , m_outlineView(new MyOutlineView(host))
    , m_dataSource(std::make_unique<TreeViewDataSource>(DirTree::shared().allData, states))
    , m_delegate(new TreeViewDelegate(states, this))
    , m_updater(std::make_unique<TreeViewUpdater>(Preferences::shared().makeCopy()))
{
    m_outlineView->global = states;
    m_outlineView->controller = this;
    m_outlineView->setModel(m_dataSource.get());
    m_outlineView->setItemDelegate(m_delegate);
    m_outlineView->inheritExpandedItemIds();
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TreeViewController::onCurrentChanged);
    connect(m_outlineView, &MyOutlineView::nodeExpanded, this, &TreeViewController::onExpanded);
    connect(m_delegate, &TreeViewDelegate::ejectClicked, this, &TreeViewController::ejectVolume);
    connect(m_delegate, &TreeViewDelegate::connectClicked, this, &TreeViewController::mountShare);
    DirTree::shared().addOutlineView(*this);
}

// The outline is a child of the host, which may have deleted it already; the QPointer is then null
// and the delete does nothing. The data source is a member and ends only after this body.
TreeViewController::~TreeViewController()
{
    // The outline goes first: it must not ask the model while the model ends.
    delete m_outlineView.data();
}

void TreeViewController::onCurrentChanged()
{
    // isUpdating marks changes made by code. While arrowPressed is set the announcement is left to
    // a later announceSelection call, so passing over rows does not open each one.
    if (m_outlineView->isUpdating || m_outlineView->arrowPressed)
        return;
    announceSelection();
}

void TreeViewController::announceSelection()
{
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    const DirItemPtr node = rows.isEmpty() ? nullptr : m_dataSource->node(rows.first());
    if (!node)
        return;
    // Comparing chain ids instead of pointers keeps a different DirItem object for the same place
    // from being announced again.
    if (m_selectedItem && m_selectedItem->chainId() == node->chainId())
        return;
    // Stored before the signal, so a slot that asks for selectedItem already gets the new node.
    m_selectedItem = node;
    emit selectionChanged(node);
}

void TreeViewController::onExpanded(const DirItemPtr& node)
{
    // Expanding shows the children: list them now when they never were.
    if (!node->populated && !node->isPopulating() && node->children && !node->isNonEnumerable
        && !node->isSearchNode && !node->isCategory)
        DirTree::shared().populateNode(DirTree::shared().allData, node->key(), false, true, false);
    // The remembered node may have had no row while its parent was closed. Once a row is expanded
    // and nothing else is selected, its selection is tried again, without scrolling.
    if (!m_outlineView->selectionModel()->hasSelection() && m_selectedItem)
        selectRow(m_selectedItem, false);
}

// Collects the ancestors from the nearest up, then opens them from the top down. For a node c
// below a/b the list is b, a and the order of expansion is a, b. It stops at the first ancestor
// that has no row.
void TreeViewController::expandAncestors(const DirItemPtr& node)
{
    std::vector<DirItemPtr> chain;
    for (DirItemPtr up = node->parentNode(); up; up = up->parentNode())
        chain.push_back(up);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const QModelIndex index = m_dataSource->indexOf(*it);
        if (!index.isValid())
            return;
        if (!m_outlineView->isExpanded(index))
            m_outlineView->expand(index);
    }
}

// Selects without an announcement and answers whether the node has a row. Without one the view's
// selection is cleared, but m_selectedItem is left alone.
bool TreeViewController::selectRow(const DirItemPtr& node, bool scroll)
{
    const bool wasUpdating = m_outlineView->isUpdating;
    m_outlineView->isUpdating = true;
    const QModelIndex index = m_dataSource->indexOf(node);
    if (index.isValid()) {
        m_outlineView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        if (scroll)
            m_outlineView->scrollTo(index);
    } else {
        m_outlineView->selectionModel()->clear();
    }
    // The former value is put back instead of false, because refresh and the reload methods call
    // this while they hold the flag themselves.
    m_outlineView->isUpdating = wasUpdating;
    return index.isValid();
}

void TreeViewController::selectNode(const DirItemPtr& node)
{
    if (!node)
        return;
    if (node->isCategory) {
        // A section header stands for the Home folder, or the root.
        DirItemPtr substitute;
        DirTree& tree = DirTree::shared();
        if (Preferences::shared().showHome())
            substitute = findDirItem(
                tree.allData, stableUUIDForString(QStringLiteral("home:") + urlPath(tree.homeDir)));
        if (!substitute)
            substitute = findDirItem(tree.allData, stableUUIDForString(QStringLiteral("/")));
        // The substitute is selected at once but announced from the event loop, after the caller
        // has finished. With this object as context, the timer call is dropped if the controller
        // is destroyed first.
        if (substitute) {
            selectNode(substitute);
            QTimer::singleShot(0, this, [this, substitute] { emit selectionChanged(substitute); });
        }
        return;
    }
    // Children are requested only for a node that can have them, has not been listed and is not
    // being listed now; otherwise each selection could start another listing.
    if (!node->populated && !node->isPopulating() && node->children && !node->isNonEnumerable
        && !node->isSearchNode)
        DirTree::shared().populateNode(DirTree::shared().allData, node->key(), false, true, true);
    if (Preferences::shared().autoExpandTree())
        expandAncestors(node);
    // The row change below is silent, so the node must be recorded here. It stays recorded even
    // when it has no row yet, which lets onExpanded select it later.
    m_selectedItem = node;
    selectRow(node, Preferences::shared().autoScrollTree());
}

void TreeViewController::expandInitialSections()
{
    if (m_expandedInitially)
        return;
    // Set before the sections are looked up, so a section missing from the tree at this first call
    // is not opened by a later one. Call this once the sections exist.
    m_expandedInitially = true;
    const Preferences& preferences = Preferences::shared();
    DirTree& tree = DirTree::shared();
    const QString home = urlPath(tree.homeDir);
    QStringList keys;
    if (const auto favorites = workingFolders().favoritesFolderURL();
        favorites && preferences.showFavorites() && preferences.expandFavorites())
        keys << QStringLiteral("favorites:") + urlPath(*favorites);
    if (preferences.expandTags())
        keys << QStringLiteral("tags:");
    if (preferences.expandRatings())
        keys << QStringLiteral("ratings:");
    if (preferences.expandSearches())
        keys << QStringLiteral("searches:");
    if (preferences.expandICloud())
        keys << QStringLiteral("icloud:") + home
                + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs");
    if (preferences.expandCS())
        keys << QStringLiteral("cs:") + home + QStringLiteral("/Library/CloudStorage");
    if (preferences.expandHome())
        keys << QStringLiteral("home:") + home;
    // The ids are hashes of the key strings, so the prefix and path must match the section's key
    // exactly, such as "home:" followed by the home path. Sections without a row are skipped.
    for (const QString& key : keys) {
        const DirItemPtr node = findDirItem(tree.allData, stableUUIDForString(key));
        const QModelIndex index = node ? m_dataSource->indexOf(node) : QModelIndex();
        if (index.isValid())
            m_outlineView->expand(index);
    }
}

void TreeViewController::applySwitches()
{
    if (!m_global)
        return;
    m_dataSource->showHiddenDir = m_global->showHiddenDirs.value();
    m_dataSource->showPackages = m_global->showPackages.value();
    m_dataSource->showZipDir = m_global->showArchives.value();
    // The data source must hold the new switches before the refresh, which works out the rows from
    // it.
    refresh(true);
}

// The updater is given only the data source, so the new roots have to be stored there before it
// runs.
void TreeViewController::applyRoots(const DirItemList& roots)
{
    std::vector<TreeViewItem> items;
    items.reserve(roots.size());
    for (const DirItemPtr& root : roots)
        items.push_back({root, {}});
    m_dataSource->setItems(std::move(items));
    m_updater->update(*m_dataSource);
}

// Callers take the key and chain id before the update and call this after it, still under
// isUpdating. A row still selected is left as it is, and one that lost its selection is selected
// again.
void TreeViewController::keepSelection(const std::optional<QString>& key, const QUuid& chainId)
{
    if (!key)
        return;
    const QModelIndex index = m_dataSource->indexOfChainId(chainId);
    if (index.isValid()) {
        if (!m_outlineView->selectionModel()->isSelected(index)) {
            m_selectedItem = m_dataSource->node(index);
            selectRow(m_selectedItem, false);
        }
        return;
    }
    // The node is still in the tree but has no row, for instance because a switch hides it.
    // Keeping it remembered avoids sending the window to another folder.
    if (m_selectedItem && findDirItem(DirTree::shared().allData, m_selectedItem->id()))
        return;
    expandPath(*key);
}

// Selection and scroll position are read before any row changes, since the update can disturb
// both. A refresh that is not incremental also reloads the whole outline with its expansion kept.
void TreeViewController::refresh(bool incremental)
{
    const DirItemPtr selected = selectedNode();
    const std::optional<QString> key = selected ? std::optional<QString>(selected->key()) : std::nullopt;
    const QUuid chainId = selected ? selected->chainId() : QUuid();
    const double position = scrollPosition();
    const bool wasUpdating = m_outlineView->isUpdating;
    m_outlineView->isUpdating = true;
    applyRoots(DirTree::shared().allData);
    if (!incremental)
        m_outlineView->reloadPreservingExpansion();
    m_outlineView->scheduleLayout();
    keepSelection(key, chainId);
    m_outlineView->isUpdating = wasUpdating;
    // The layout is only scheduled above, so the scroll bar's range may not be final yet; the
    // position is restored on a later turn of the event loop.
    QTimer::singleShot(0, this, [this, position] { restoreScroll(position); });
}

// Works like refresh, but on the roots it is given and without restoring the scroll position.
void TreeViewController::reloadKeepingSelection(const DirItemList& roots)
{
    const DirItemPtr selected = selectedNode();
    const std::optional<QString> key = selected ? std::optional<QString>(selected->key()) : std::nullopt;
    const QUuid chainId = selected ? selected->chainId() : QUuid();
    const bool wasUpdating = m_outlineView->isUpdating;
    m_outlineView->isUpdating = true;
    applyRoots(roots);
    m_outlineView->scheduleLayout();
    keepSelection(key, chainId);
    m_outlineView->isUpdating = wasUpdating;
}

void TreeViewController::reloadItem(const DirItemPtr& node, bool withChildren)
{
    const QModelIndex index = m_dataSource->indexOf(node);
    if (!index.isValid())
        return;
    // When only the row's look changed, as with the ejecting mark, the rows below it and the
    // selection need no work.
    if (!withChildren) {
        m_dataSource->rowChanged(index);
        return;
    }
    const DirItemPtr selected = selectedNode();
    const std::optional<QString> key = selected ? std::optional<QString>(selected->key()) : std::nullopt;
    const QUuid chainId = selected ? selected->chainId() : QUuid();
    const bool wasUpdating = m_outlineView->isUpdating;
    m_outlineView->isUpdating = true;
    m_updater->update(*m_dataSource, index);
    if (m_dataSource->rowCount(index) == 0)
        m_outlineView->scheduleLayout();
    // The remembered set can list the node as expanded while the view shows it closed, so it is
    // opened again once its rows are up to date.
    if (m_outlineView->expandedItemIdSet().contains(node->key()) && !m_outlineView->isExpanded(index))
        m_outlineView->expand(index);
    keepSelection(key, chainId);
    m_outlineView->isUpdating = wasUpdating;
}

void TreeViewController::updateDisclosure(const DirItemPtr& node)
{
    const QModelIndex index = m_dataSource->indexOf(node);
    if (!index.isValid())
        return;
    // The whole row: an index's own rect leaves out the indentation, where its disclosure is drawn.
    const QRect cell = m_outlineView->visualRect(index);
    m_outlineView->viewport()->update(QRect(0, cell.top(), m_outlineView->viewport()->width(), cell.height()));
}

// The node is ignored: the whole outline is reloaded.
void TreeViewController::reloadPreservingExpansion(const DirItemPtr&)
{
    m_outlineView->reloadPreservingExpansion();
}

bool TreeViewController::isItemExpanded(const DirItemPtr& node) const
{
    const QModelIndex index = m_dataSource->indexOf(node);
    return index.isValid() && m_outlineView->isExpanded(index);
}

const QSet<QString>& TreeViewController::expandedItemIds() const
{
    return m_outlineView->expandedItemIdSet();
}

// Falls back to the remembered node when no row is selected, so the result may have no row at all,
// or be null before the first selection.
DirItemPtr TreeViewController::selectedNode() const
{
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return m_dataSource->node(rows.first());
    return m_selectedItem;
}

double TreeViewController::scrollPosition() const
{
    return m_outlineView->verticalScrollBar()->value();
}

void TreeViewController::restoreScroll(double position)
{
    QScrollBar* bar = m_outlineView->verticalScrollBar();
    // The range may have shrunk since the position was saved: 900 with a maximum of 600 now gives
    // 600.
    const int target = std::clamp(int(position), bar->minimum(), bar->maximum());
    if (std::abs(target - bar->value()) > 0)
        bar->setValue(target);
}

bool TreeViewController::restoreSelection()
{
    if (!pendingSelectionIdString)
        return false;
    const DirItemPtr node
        = findDirItem(DirTree::shared().allData, stableUUIDForString(*pendingSelectionIdString));
    // The pending id is kept when the node is not in the tree yet, so a later call can try again.
    if (!node)
        return false;
    // Cleared before selecting and announcing, so a slot that leads back here does not restore the
    // same node twice.
    pendingSelectionIdString.reset();
    selectNode(node);
    emit selectionChanged(node);
    return true;
}

// Shortens the key at its last slash until a node is found. "home:/a/b" gives "home:/a", then
// "home:/", where it stops; "/a/b" gives "/a", then "/". A key without a slash, such as "tags:",
// ends after one lookup.
void TreeViewController::expandPath(const QString& key)
{
    // The node itself, else the nearest ancestor that is still in the tree.
    QString current = key;
    while (!current.isEmpty()) {
        const QString before = current;
        const DirItemPtr node = findDirItem(DirTree::shared().allData, stableUUIDForString(current));
        // An ancestor is a change of folder and is announced. The exact node below is only
        // selected again. The signal is sent directly, so it goes out even while isUpdating is
        // set.
        if (node && node->key() != key) {
            selectNode(node);
            emit selectionChanged(node);
            return;
        }
        if (node) {
            selectNode(node);
            return;
        }
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return;
        current = current.left(slash);
        if (current.endsWith(QLatin1Char(':')))
            current += QLatin1Char('/');
        else if (slash == 0)
            current = QStringLiteral("/");
        // A scheme's root ("trash:/") gives itself back: there is nothing above it.
        if (current == key || current == before)
            return;
    }
}

// Gives the destination of the window's current folder, which need not be the row selected in the
// outline.
std::optional<QUrl> TreeViewController::currentFolderURL() const
{
    if (!m_global || !m_global->currDir())
        return std::nullopt;
    return m_global->currDir()->destinationUrl;
}

void TreeViewController::replacePath(const QString& path)
{
    if (m_global)
        m_global->setReplacePath(path);
}

// Empties the selections held in the window's state; the outline's selected row stays.
void TreeViewController::clearSelection()
{
    if (!m_global)
        return;
    m_global->setSelection({});
    m_global->setArchiveSelection({});
}

// The request is stored before the path is set, so that code reacting to the new path already
// finds it. It stays until clearRequestedMount, and a node without a remount URL does nothing.
void TreeViewController::mountShare(const DirItemPtr& node)
{
    if (m_global && node->remountUrl) {
        m_requestedMount = node->remountUrl;
        m_global->didRequestMount = true;
        m_global->setReplacePath(node->path);
    }
}

void TreeViewController::ejectVolume(const DirItemPtr& node)
{
    // A second click during an eject is ignored. The mark is taken back only after the last
    // attempt fails, so the row can be ejected again.
    if (node->isEjecting)
        return;
    node->isEjecting = true;
    reloadItem(node, false);
    // Announced before the first attempt, so that users of the volume can let go of it during the
    // delay that follows.
    DirTree::shared().onVolumeWillUnmount(urlPath(node->destinationUrl));
    ejectAttempt(node, 2);
}

// Counts down from 2: the first try runs after 250 ms, and if it fails the second runs 750 ms
// later. Only a failure with attempts at 1 reaches the error message.
void TreeViewController::ejectAttempt(const DirItemPtr& node, int attempts)
{
    // A volume often frees itself a moment after the windows let go of it.
    QTimer::singleShot(attempts == 2 ? 250 : 750, this, [this, node, attempts] {
        // The timer is bound to this object, but the unmount or eject may end after it is gone, so
        // the callback checks a QPointer before using it.
        QPointer<TreeViewController> self(this);
        // An empty text means success. Both branches below report through this one callback, so
        // the unmount's optional error is turned into text first.
        const auto ended = [self, node, attempts](const QString& error) {
            if (error.isEmpty() || !self)
                return;
            if (attempts > 1) {
                self->ejectAttempt(node, attempts - 1);
                return;
            }
            node->isEjecting = false;
            self->reloadItem(node, false);
            showError(MyError(error));
        };
        // A share is unmounted as the desktop mounted it; UDisks knows only devices.
        if (node->nodeType == QLatin1String("nd") || node->nodeType == QLatin1String("remote")) {
            NetworkMounter::shared().unmount(node->destinationUrl,
                [ended](const std::optional<MyError>& error) { ended(error ? error->text() : QString()); });
            return;
        }
        Volumes::shared().eject(urlPath(node->destinationUrl), ended);
    });
}
