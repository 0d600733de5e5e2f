/*
 * Carries out a window's folder changes: requests read from the window state, opened URLs and
 * remembered locations lead to a new selection, and `onSelectionChange` carries it to the current
 * folder, the back and forward lists and the stored key chain. Tree walks and folder checks report
 * through callbacks, so each takes a number from `nextRequest`, and a callback whose number is no
 * longer `m_request` does nothing. `m_deferredRestore` plays the same part for a restore still
 * waiting for its volume. That wait runs on `restoreQueue`; its result is handled on the main
 * thread.
 */
#include "model/dirs/WindowNavigation.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/TreePaths.h"
#include "model/dirs/WindowFolders.h"
#include "model/files/MergedListings.h"
#include "model/network/GvfsFolders.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/MyError.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QTimer>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

bool restoreSuppressed = false;

const QString lastDirPathIdsKey = QStringLiteral("lastDirPathIds");
const QString lastDirPathIds1Key = QStringLiteral("lastDirPathIds1");

// An absolute local path without "." or ".." components or NUL characters; none for anything else.
std::optional<QString> cleanAbsolutePath(const QString& path)
{
    // Tested before cleaning, because `cleanPath` keeps a relative path relative. "/a/./b/../c/"
    // becomes "/a/c", without the trailing slash.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return std::nullopt;
    return QDir::cleanPath(path);
}

QString navigationParentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/a/b" gives "/a". For "/a" the slash is at 0 and cutting there would leave an empty string,
    // so "/" is returned.
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// Whether the folder at `path` can be reached: waits up to 30 s for a volume that is not mounted
// yet. False for a volume that does not answer. Blocking: a worker thread only.
bool restoreTargetReachable(const QString& path)
{
    if (!volumeIsResponsive(path))
        return false;
    const QByteArray encoded = encodedFileName(path);
    struct stat info;
    if (::stat(encoded.constData(), &info) == 0)
        return true;
    const std::optional<QString> root = volumeNameOfPath(path);
    if (errno != ENOENT || !root)
        return false;
    // The volume is not mounted yet (at login, say): wait for it a while.
    const auto start = std::chrono::steady_clock::now();
    // Tries every half second, about 60 times at most, and checks that the volume answers as soon
    // as the path exists. The steady clock keeps the limit right when the system time is changed.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (::stat(encoded.constData(), &info) == 0)
            return volumeIsResponsive(path);
    }
    writeDiagnostic(QStringLiteral("DirsView.restoreTargetResponds: gave up waiting for ")
        + QString::fromLocal8Bit(encoded));
    return false;
}

QString unreachablePathText(const QString& path)
{
    return QObject::tr("“%1” cannot be shown: no place in the sidebar leads to it.").arg(path);
}

DispatchQueue& restoreQueue()
{
    static DispatchQueue queue(
        QStringLiteral("com.quenlith.arvenzo.sidebar-restore"), DispatchQueue::Kind::Concurrent, 4);
    return queue;
}

} // namespace
bool WindowNavigation::restoreSuppressedAtLaunch()
{
    return restoreSuppressed;
}

void WindowNavigation::setRestoreSuppressedAtLaunch(bool value)
{
    restoreSuppressed = value;
}

WindowNavigation::WindowNavigation(States* states, QObject* parent)
    : QObject(parent)
    , m_states(states)
{
    if (!states)
        return;
    connect(states, &States::appendPathChanged, this, &WindowNavigation::onAppendPath);
    connect(states, &States::replacePathChanged, this, &WindowNavigation::onReplacePath);
    connect(states, &States::navigateToDirItemChanged, this, &WindowNavigation::onNavigateToDirItem);
    connect(states, &States::navigateBackChanged, this, [this] { onNavigateHistory(true); });
    connect(states, &States::navigateFwdChanged, this, [this] { onNavigateHistory(false); });
    connect(states, &States::navigateUpChanged, this, &WindowNavigation::onNavigateUp);
    connect(states, &States::isSpotlightSearchingChanged, this, [this] {
        if (m_states)
            m_states->isQuerying = m_states->isSpotlightSearching();
    });
}

WindowNavigation::~WindowNavigation() = default;

// Unlike `setSelection` this emits no `selectionChanged`, so a view that reports its own choice
// gets no echo. A null node is stored as it is and changes nothing else.
void WindowNavigation::selectionChosen(const DirItemPtr& node)
{
    const DirItemPtr previous = m_selection;
    m_selection = node;
    onSelectionChange(node, previous);
}

void WindowNavigation::setMenuState(MenuState* menuState)
{
    m_menuState = menuState;
}

void WindowNavigation::setSceneStorage(UserDefaults* storage)
{
    m_sceneStorage = storage;
    if (!storage)
        return;
    // Set directly, without `setLastDirPathIds`: loading must not emit a change or start a
    // restore, which is left to `restoreOnAppear`.
    m_lastDirPathIds = storage->string(lastDirPathIdsKey);
    m_tabTitle = storage->string(QStringLiteral("tabTitle"));
    m_tabColor = storage->integer(QStringLiteral("tabColor"));
}

void WindowNavigation::setLastDirPathIds(const QString& chain)
{
    if (chain == m_lastDirPathIds)
        return;
    m_lastDirPathIds = chain;
    if (m_sceneStorage)
        m_sceneStorage->set(lastDirPathIdsKey, chain);
    emit lastDirPathIdsChanged(chain);
    onLastDirPathIdsChange(chain);
}

QString WindowNavigation::tabTitle() const
{
    return m_tabTitle;
}

qint64 WindowNavigation::tabColor() const
{
    return m_tabColor;
}

void WindowNavigation::setSelection(const DirItemPtr& node)
{
    const DirItemPtr previous = m_selection;
    if (!node) {
        // The sidebar never stays without a selection once it had one.
        if (previous)
            emit selectionChanged(previous);
        return;
    }
    m_selection = node;
    emit selectionChanged(node);
    onSelectionChange(node, previous);
}

void WindowNavigation::onSelectionChange(const DirItemPtr& node, const DirItemPtr& previous)
{
    if (!m_states || !node)
        return;
    States& states = *m_states;
    // A new visit: with B current and back list [A], choosing C gives [B, A] and empties the
    // forward list. A step through the history sets `isNavigating` first and so leaves both lists
    // alone; the flag is used up by this one change. The first selection and a repeat of the same
    // node record nothing either.
    if (!states.isNavigating && previous && previous->id() != node->id()) {
        QList<DirItemPtr> back = states.navBack();
        // Has to be read before `setCurrentFolder` below replaces it.
        if (states.currDir())
            back.prepend(states.currDir());
        states.setNavBack(back);
        states.setNavFwd({});
    } else {
        states.isNavigating = false;
    }
    states.isQuerying = node->isNonEnumerable || node->isSearchNode;
    states.didRequestMount = false;
    setCurrentFolder(states, node);
    QTimer::singleShot(0, this, &WindowNavigation::requestMenuUpdate);

    // The start folder is shown while a remembered chain waits. Returning here keeps that chain in
    // both stores; without it the start folder would overwrite what is about to be restored.
    if (m_deferredRestore && !previous)
        return;
    // Another selection cancels a waiting restore: its callback finds the token gone.
    m_deferredRestore.reset();
    const QString chain = encodeDirIdChain(idChainOf(node));
    // The node is current by now, so `onLastDirPathIdsChange` sees a chain that ends in the
    // current key and starts no restore.
    setLastDirPathIds(chain);
    UserDefaults::standard().set(lastDirPathIds1Key, chain);
}

void WindowNavigation::requestMenuUpdate()
{
    if (m_menuState)
        m_menuState->requestRefresh();
}

bool WindowNavigation::isFiltered(const DirItem& node) const
{
    if (!m_states)
        return false;
    return (!m_states->showHiddenDirs.value() && node.isHidden)
        || (!m_states->showPackages.value() && (node.isApp || node.isPackage))
        || (!m_states->showArchives.value() && node.isArchive);
}

// Keeps a filtered node visible after it was asked for by path. The node and its loaded
// descendants are marked whether or not the filters hit them, ancestors only when filtered, and
// then the outline views are refreshed. Nothing is marked when the node itself passes the filters.
void WindowNavigation::forceVisibleIfFiltered(const DirItemPtr& node, bool withAncestors)
{
    if (!isFiltered(*node))
        return;
    std::function<void(const DirItemPtr&)> setRecursively = [&](const DirItemPtr& item) {
        if (item->children) {
            for (const DirItemPtr& child : *item->children)
                setRecursively(child);
        }
        item->forceVisible = true;
    };
    setRecursively(node);
    if (withAncestors) {
        for (DirItemPtr up = node->parentNode(); up; up = up->parentNode()) {
            if (isFiltered(*up))
                up->forceVisible = true;
        }
    }
    for (const auto& view : DirTree::shared().pruneOutlineViews())
        view->refresh(true);
}

// Selects the node for a local path: the Trash root directly, anything else through a section
// chosen by prefix and a walk along its key chain. A failure that no newer request has overtaken
// shows an error and emits `navigationFailed`. `preferLongest` goes to the choice of section,
// `withAncestors` to the filter override and `listTarget` to the walk.
void WindowNavigation::selectPath(
    const QString& path, bool preferLongest, bool withAncestors, bool listTarget)
{
    DirTree& tree = DirTree::shared();
    // The Trash's folder is the sidebar's Trash however its path was typed, not a hidden folder of
    // the home folder.
    if (standardizedPath(path) == userTrashPath()) {
        for (const DirItemPtr& root : tree.allData) {
            if (root->nodeType == QLatin1String("trash") && !root->parentNode()) {
                // No walk follows, but the new number still stops older walks from selecting their
                // node later.
                nextRequest();
                setSelection(root);
                return;
            }
        }
    }
    const std::optional<TreePathChoice> choice
        = chooseTreeSection(tree.allData, tree.prefixes, path, preferLongest);
    const quint64 request = nextRequest();
    // A share just mounted lies in the computer's folders too; its own item is on its way.
    const bool shareOnItsWay = choice && choice->prefix.isEmpty() && tree.pendingVolumeEvents() > 0
        && gvfsShareFolderOf(path).has_value();
    // Three cases wait here: no section holds the path, the section's first node is not in the
    // tree, or a share's own item is expected. The last one needs pending events, so it never
    // reaches the error below.
    if (!choice || !nodeForKey(choice->keys().constFirst()) || shareOnItsWay) {
        if (tree.pendingVolumeEvents() > 0) {
            // The section's volume may still be being read (at start, the system's disk joins after
            // its probe): the path is looked for again as each volume joins, so a slow volume read
            // after it does not hold it up.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(&tree, &DirTree::volumeEventDone, this,
                [this, once, request, path, preferLongest, withAncestors, listTarget] {
                    // One shot: the handle is shared because the lambda has to hold it before
                    // `connect` has returned it. The repeated call takes a new number and connects
                    // again if events are still pending.
                    disconnect(*once);
                    if (request == m_request)
                        selectPath(path, preferLongest, withAncestors, listTarget);
                });
            return;
        }
        showError(MyError(unreachablePathText(path)));
        emit navigationFailed(path);
        return;
    }
    const QString key = choice->key();
    walkKeyChain(this, choice->keys(), listTarget,
        [this, request, key, withAncestors, path](const KeyChainResult& result) {
            if (request != m_request)
                return;
            if (result.error) {
                showError(MyError(*result.error));
                emit navigationFailed(path);
                return;
            }
            const DirItemPtr node = nodeForKey(key);
            if (!node) {
                showError(MyError(unreachablePathText(path)));
                emit navigationFailed(path);
                return;
            }
            forceVisibleIfFiltered(node, withAncestors);
            setSelection(node);
        });
}

void WindowNavigation::onAppendPath()
{
    if (!m_states || m_states->appendPath().isEmpty())
        return;
    const std::optional<QString> path = cleanAbsolutePath(m_states->appendPath());
    // The request is cleared at once. If clearing it brings this handler back, the empty test
    // above ends that call.
    m_states->setAppendPath(QString());
    if (!path)
        return;
    const quint64 request = nextRequest();
    const DirItemPtr current = m_states->currDir();

    // The Trash shows its items under their own places: the child whose destination is the path.
    if (current && current->isInTrash) {
        // The walk lists the node itself, so that `children` is filled before the search. A path
        // that matches no child is looked for in the whole tree.
        walkKeyChain(this, {current->key()}, true, [this, request, current, path](const KeyChainResult&) {
            if (request != m_request || !current->children)
                return;
            for (const DirItemPtr& child : *current->children) {
                if (urlPath(child->destinationUrl) == *path) {
                    forceVisibleIfFiltered(child, false);
                    setSelection(child);
                    return;
                }
            }
            selectPath(*path, true, false, false);
        });
        return;
    }

    // Inside the current section: the node under the section's prefix, not the same folder elsewhere.
    if (current && !current->prefix.isEmpty()) {
        const QString base = current->path;
        // The added "/" keeps "/a/bc" from counting as inside "/a/b". An empty base lets any
        // absolute path through.
        if (base.isEmpty() || path->startsWith(base + QLatin1Char('/'))) {
            const QStringList pieces = path->mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // One key for each level down to the target: with prefix "p:", base "/a" and path
            // "/a/b/c" the chain is the current key, "p:/a/b" and "p:/a/b/c".
            QStringList keys {current->key()};
            QString grown = base;
            for (const QString& piece : pieces) {
                grown += QLatin1Char('/') + piece;
                keys << current->prefix + grown;
            }
            walkKeyChain(this, keys, false, [this, request, keys, path](const KeyChainResult& result) {
                if (request != m_request)
                    return;
                // A finished walk selects, an error is reported, and a walk that merely found no
                // further node falls back to the whole tree.
                if (result.complete) {
                    const DirItemPtr node = nodeForKey(keys.constLast());
                    forceVisibleIfFiltered(node, false);
                    setSelection(node);
                    return;
                }
                if (result.error) {
                    showError(MyError(*result.error));
                    emit navigationFailed(*path);
                    return;
                }
                selectPath(*path, true, false, false);
            });
            return;
        }
    }

    checkFolderReadable(this, *path, [this, request, path](const std::exception_ptr& error) {
        if (request != m_request)
            return;
        if (error) {
            showError(error);
            emit navigationFailed(*path);
            return;
        }
        selectPath(*path, true, false, false);
    });
}

void WindowNavigation::onReplacePath()
{
    if (!m_states || m_states->replacePath().isEmpty())
        return;
    const std::optional<QString> path = cleanAbsolutePath(m_states->replacePath());
    m_states->setReplacePath(QString());
    if (!path)
        return;
    const quint64 request = nextRequest();
    checkFolderReadable(this, *path, [this, request, path](const std::exception_ptr& error) {
        if (request != m_request)
            return;
        if (error) {
            // The location leaves the folder history.
            Preferences& preferences = Preferences::shared();
            QList<HistoryEntry> history = preferences.history();
            const qsizetype before = history.size();
            history.removeIf([&](const HistoryEntry& entry) { return entry.path == *path; });
            if (history.size() != before)
                preferences.setHistory(history);
            QTimer::singleShot(0, this, &WindowNavigation::requestMenuUpdate);
            showError(error);
            emit navigationFailed(*path);
            return;
        }
        selectPath(*path, false, true, false);
    });
}

void WindowNavigation::onNavigateToDirItem()
{
    if (!m_states || !m_states->navigateToDirItem())
        return;
    nextRequest();
    setSelection(m_states->navigateToDirItem());
    // Cleared in the next turn of the event loop, after the handling of the present signal has
    // ended. The state is tested again because it may be gone by then.
    QTimer::singleShot(0, this, [this] {
        if (m_states)
            m_states->setNavigateToDirItem(nullptr);
    });
}

// Goes along one list to the nearest entry still in the tree. With back [B, A], current C and
// forward [D], a step back to B leaves back [A] and forward [C, D]. The lists are worked on as
// copies and stored only once a node is found.
void WindowNavigation::onNavigateHistory(bool back)
{
    if (!m_states)
        return;
    States& states = *m_states;
    if (!(back ? states.navigateBack() : states.navigateFwd()))
        return;
    if (back)
        states.setNavigateBack(false);
    else
        states.setNavigateFwd(false);
    QList<DirItemPtr> source = back ? states.navBack() : states.navFwd();
    QList<DirItemPtr> target = back ? states.navFwd() : states.navBack();
    QList<DirItemPtr> skipped;
    while (!source.isEmpty()) {
        const DirItemPtr entry = source.takeFirst();
        // Looked up by id, because the tree may hold another node object for the same folder by
        // now.
        const DirItemPtr node = findDirItem(DirTree::shared().allData, entry->id());
        if (!node) {
            skipped << entry;
            continue;
        }
        // Must precede `setSelection`: `onSelectionChange` would otherwise record this step as a
        // new visit and empty the forward list.
        states.isNavigating = true;
        if (states.currDir())
            target.prepend(states.currDir());
        for (auto it = skipped.rbegin(); it != skipped.rend(); ++it)
            target.prepend(*it);
        if (back) {
            states.setNavBack(source);
            states.setNavFwd(target);
        } else {
            states.setNavFwd(source);
            states.setNavBack(target);
        }
        nextRequest();
        setSelection(node);
        return;
    }
    // Nothing could be reached: the lists stay as they were.
}

// Tries three parents in turn: the tree parent, the node for the shortened key, and the parent
// path looked up in the whole tree. An accepted request has its flag reset on each way out.
void WindowNavigation::onNavigateUp()
{
    if (!m_states || !m_states->navigateUp())
        return;
    States& states = *m_states;
    const DirItemPtr current = states.currDir();
    if (!current || current->path == QLatin1String("/")) {
        states.setNavigateUp(false);
        return;
    }
    const DirItemPtr parent = current->parentNode();
    const std::optional<QUrl> favorites = workingFolders().favoritesFolderURL();
    // A favourite has the favourites folder as its tree parent, which is not the folder above it
    // on disk; its key and path decide instead.
    if (parent && !(favorites && parent->destinationUrl == *favorites)) {
        nextRequest();
        setSelection(parent);
        states.setNavigateUp(false);
        return;
    }
    const QString key = current->key();
    // "p:/a/b" is cut to "p:/a", which stays in the section. A key without a slash is kept whole.
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const QString up = slash < 0 ? key : key.left(slash);
    states.setNavigateUp(false);
    if (const DirItemPtr node = nodeForKey(up)) {
        nextRequest();
        setSelection(node);
        return;
    }
    // "/a/b" gives "/a"; the minimum of 1 keeps the "/" of "/a", and an empty path ends as "/" in
    // the call below.
    const QString path
        = current->path.left(std::max<qsizetype>(current->path.lastIndexOf(QLatin1Char('/')), 1));
    selectPath(path.isEmpty() ? QStringLiteral("/") : path, false, false, false);
}

void WindowNavigation::onLastDirPathIdsChange(const QString& chain)
{
    if (chain.isEmpty() || (m_deferredRestore && *m_deferredRestore == chain) || !m_states)
        return;
    const DirItemPtr current = m_states->currDir();
    // While restoring is suppressed the chain goes back to that of the current folder. The nested
    // call finds both equal and stops.
    if (restoreSuppressed) {
        if (current) {
            const QString own = encodeDirIdChain(idChainOf(current));
            if (own != chain)
                setLastDirPathIds(own);
        }
        return;
    }
    const QStringList keys = decodeDirIdChain(chain);
    if (keys.isEmpty() || (current && keys.constLast() == current->key()))
        return;
    restoreChain(chain, false);
}

// Restores a chain once its target answers. The file system check and the wait run on the worker
// queue, the token test and the walk on the main thread. With `clearDeferred` the token goes
// before the walk starts; otherwise `restoreIds` drops it when the walk ends.
void WindowNavigation::restoreChain(const QString& chain, bool clearDeferred)
{
    QStringList keys = decodeDirIdChain(chain);
    keys.removeAll(QString());
    if (keys.isEmpty())
        return;
    const std::optional<QString> target = targetPathOfKey(keys.constLast());
    if (!target) {
        restoreIds(chain);
        return;
    }
    // The chain waits under this token; a newer restore or a navigation takes it over.
    m_deferredRestore = chain;
    // The window may close during the wait. The worker only passes this pointer along; it is
    // tested and used on the main thread.
    QPointer<WindowNavigation> self(this);
    const QString path = *target;
    restoreQueue().async([self, chain, path, clearDeferred] {
        const bool reachable = restoreTargetReachable(path);
        DispatchQueue::main().async([self, chain, reachable, clearDeferred] {
            if (!self || !self->m_deferredRestore || *self->m_deferredRestore != chain)
                return;
            if (!reachable) {
                // Kept as the window's location, not shown; nothing is reported.
                if (self->m_lastDirPathIds != chain)
                    self->m_lastDirPathIds = chain;
                return;
            }
            if (clearDeferred)
                self->m_deferredRestore.reset();
            self->restoreIds(chain);
        });
    });
}

void WindowNavigation::restoreIds(const QString& chain)
{
    QStringList keys = decodeDirIdChain(chain);
    keys.removeAll(QString());
    if (keys.isEmpty())
        return;
    const QString last = keys.constLast();
    const quint64 request = nextRequest();
    walkKeyChain(this, keys, false, [this, request, chain, last](const KeyChainResult& result) {
        if (request != m_request)
            return;
        if (m_deferredRestore && *m_deferredRestore == chain)
            m_deferredRestore.reset();
        // A walk error is not reported; an incomplete chain just goes on with its path.
        if (result.complete) {
            if (const DirItemPtr node = nodeForKey(last))
                setSelection(node);
            return;
        }
        // The chain's nodes are gone: the path of its target, shown where it is now.
        const QString rest = last.mid(last.lastIndexOf(QLatin1Char(':')) + 1);
        // "p:/a/b" leaves "/a/b", and a key without a colon is used whole. A rest that does not
        // start with "/" names no folder, and the selection stays.
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('#')) && rest.startsWith(QLatin1Char('/')))
            selectPath(rest, false, false, false);
    });
}

// Decides what a sidebar shows first, in this order: a folder handed over, a chain left in the
// tree for the next tab, the tab's own place, then the start folder with a remembered chain
// restored over it. The first three return before a start folder is chosen.
void WindowNavigation::restoreOnAppear()
{
    DirTree& tree = DirTree::shared();
    tree.rebuildInStoredOrder();
    // A folder handed over is what the tab shows: nothing else is selected first.
    if (m_isRevealing)
        return;

    if (tree.pendingDirIds && !tree.pendingDirIds->isEmpty()) {
        const QString pending = *tree.pendingDirIds;
        restoreChain(pending, false);
        if (tree.pendingTabColor) {
            m_tabColor = *tree.pendingTabColor;
            if (m_sceneStorage)
                m_sceneStorage->set(QStringLiteral("tabColor"), m_tabColor);
            tree.pendingTabColor.reset();
        }
        if (tree.pendingTabTitle) {
            m_tabTitle = *tree.pendingTabTitle;
            if (m_sceneStorage)
                m_sceneStorage->set(QStringLiteral("tabTitle"), m_tabTitle);
            tree.pendingTabTitle.reset();
        }
        // With chain 1 pending and [2, 3] in the set, this tab takes 1 and leaves 2 pending with
        // [3]. The next takes 2 and leaves 3 with an empty set; the last takes 3 and goes on to
        // the timer that clears it.
        if (!tree.pendingTabSet.empty()) {
            // The next tab of a saved set takes these when the window opens it.
            const TabSpec next = tree.pendingTabSet.front();
            tree.pendingTabSet.erase(tree.pendingTabSet.begin());
            tree.pendingDirIds = next.ids;
            tree.pendingTabTitle = next.title;
            tree.pendingTabColor = next.color;
            return;
        }
        // The chain stays readable for half a second and is then removed, unless another one has
        // replaced it.
        QTimer::singleShot(500, this, [pending] {
            DirTree& shared = DirTree::shared();
            if (shared.pendingDirIds && *shared.pendingDirIds == pending)
                shared.pendingDirIds.reset();
        });
        return;
    }

    // What was remembered, read before the start node is selected (which remembers itself).
    const QString stored = m_lastDirPathIds;
    const QString last1 = UserDefaults::standard().string(lastDirPathIds1Key);
    // A tab that began at its own place (one of a set, a duplicate) goes there without showing the
    // start folder first.
    const QStringList ownKeys = decodeDirIdChain(stored);
    if (!restoreSuppressed && !ownKeys.isEmpty() && m_states && m_states->currDir()
        && m_states->currDir()->key() == ownKeys.constLast()) {
        restoreChain(stored, false);
        return;
    }

    const Preferences& preferences = Preferences::shared();
    DirItemPtr start;
    if (!preferences.defaultPath().isEmpty()) {
        if (const std::optional<QString> path = cleanAbsolutePath(preferences.defaultPath()))
            selectPath(*path, false, false, false);
    } else {
        for (const DirItemPtr& root : tree.allData) {
            if (preferences.showHome() && root->nodeType == QLatin1String("home")) {
                start = root;
                break;
            }
        }
        if (!start)
            start = nodeForKey(QStringLiteral("/"));
        if (start) {
            const DirItemPtr previous = m_selection;
            // Done by hand instead of through `setSelection`, because the token must be set before
            // `onSelectionChange` runs: there it keeps the stored chain from being overwritten. It
            // is dropped right after, and `restoreChain` sets its own.
            m_selection = start;
            emit selectionChanged(start);
            m_deferredRestore = stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
            onSelectionChange(start, previous);
            m_deferredRestore.reset();
        }
    }
    const QString startKey = start ? start->key() : QString();

    if (restoreSuppressed) {
        setLastDirPathIds(QString());
        return;
    }
    const bool keepsWindows
        = UserDefaults::standard().boolValue(QStringLiteral("NSQuitAlwaysKeepsWindows"), false);
    if (keepsWindows && stored.isEmpty() && !last1.isEmpty()) {
        // The setter starts the restore through `onLastDirPathIdsChange`.
        setLastDirPathIds(last1);
        return;
    }
    const QStringList storedKeys = decodeDirIdChain(stored);
    if (!storedKeys.isEmpty() && storedKeys.constLast() != startKey) {
        // Assigned directly: the setter would emit a change and start a restore of its own beside
        // the next line.
        m_lastDirPathIds = stored;
        restoreChain(stored, false);
    }
    const QStringList lastKeys = decodeDirIdChain(last1);
    // Comes after the window's own chain: when this one names a path, its token replaces the one
    // still waiting from above.
    if (!keepsWindows && preferences.rememberLastDir() && !m_isRevealing && !lastKeys.isEmpty()
        && lastKeys.constLast() != startKey)
        restoreChain(last1, true);
}

void WindowNavigation::showHandedOverPath(const QString& path)
{
    // The folder asked for wins over the remembered one: a restore still waiting is dropped, and
    // none starts when the sidebar appears later.
    m_isRevealing = true;
    m_deferredRestore.reset();
    if (const std::optional<QString> clean = cleanAbsolutePath(path))
        selectPath(*clean, false, false, false);
}

DirItemPtr WindowNavigation::startNodeForPath(const QString& path)
{
    const std::optional<QString> clean = cleanAbsolutePath(path);
    if (!clean)
        return nullptr;
    // While the volumes are read the sections may not hold the path yet: it then lies under "/",
    // whose nodes have no prefix.
    const DirTree& tree = DirTree::shared();
    const std::optional<TreePathChoice> choice
        = chooseTreeSection(tree.allData, tree.prefixes, *clean, false);
    // A node outside the tree, given just a path and a prefix, lets the window have its folder
    // before the section is ready.
    DirItem::Init init;
    init.path = *clean;
    init.prefix = choice ? choice->prefix : QString();
    return DirItem::create(init);
}

DirItemPtr WindowNavigation::startNodeForChain(const QString& chain)
{
    QStringList keys = decodeDirIdChain(chain);
    keys.removeAll(QString());
    if (restoreSuppressed || keys.isEmpty())
        return nullptr;
    const QString& last = keys.constLast();
    if (const DirItemPtr node = nodeForKey(last))
        return node;
    const std::optional<QString> path = targetPathOfKey(last);
    if (!path)
        return nullptr;
    DirItem::Init init;
    init.path = *path;
    // The key ends in the path, so what precedes it is the prefix: "p:/a" without the 2 characters
    // of "/a" gives "p:".
    init.prefix = last.left(last.size() - path->size());
    return DirItem::create(init);
}

void WindowNavigation::handleOpenURL(const QUrl& url)
{
    // Set before the URL is tested, so that even a refused URL keeps `restoreOnAppear` from
    // selecting a folder.
    m_isRevealing = true;
    const QString scheme = url.scheme();
    if (!scheme.isEmpty() && scheme != QLatin1String("arvenzo") && scheme != QLatin1String("arvenzoreveal")
        && scheme != QLatin1String("file"))
        return;
    const QString raw = decodedURLPath(url);
    // "/#" asks for a new window only: nothing is selected or revealed.
    if (lastPathComponent(raw) == QLatin1String("#") || (url.hasFragment() && raw == QLatin1String("/")))
        return;
    const std::optional<QString> path = cleanAbsolutePath(raw);
    if (!path)
        return;
    const bool isArchive = ArchiveFormats::fromUrl(localFileURL(*path)).has_value();
    // "/a/b" shows "/a" with "/a/b" left to be selected; "/a/b/" and archives are opened as
    // folders. The trailing slash is read from `raw`, since cleaning removes it. The reveal scheme
    // shows the parent in either case.
    const bool reveal = scheme == QLatin1String("arvenzoreveal")
        || (!raw.endsWith(QLatin1Char('/')) && !isArchive && lastPathComponent(*path) != QLatin1String("#"));
    selectPath(reveal ? navigationParentPath(*path) : *path, false, false, false);
    if (reveal && m_states)
        m_states->pendingSelectURLs = QList<QUrl> {localFileURL(*path)};
}
