#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class MenuState;
class QObject;

// What the change monitoring needs of its neighbours: the sidebar tree, the window and menu state, and
// a few shared utilities. The tree and the application shell install the real ones when they are
// made; until then each service has a sound default (nothing to re-list, no owner to tell) so the
// monitoring works on its own. Main thread, except where a member says otherwise.
struct MonitorServices
{
    // DirTree.repopulateNode on the shared tree's roots with the node key and restore on.
    std::function<void(const QString& key)> repopulateNode;
    // DirItem.requestRepopulation: re-populates the node of the key when it is not forbidden, or marks
    // a populating node to populate again.
    std::function<void(const QString& key)> requestRepopulation;
    // The node keys of the tree's nodes whose destination is the device folder `url` (same host,
    // same normalised path).
    std::function<QStringList(const QUrl& url)> deviceNodeKeys;
    // The node keys expanded in the live sidebars, in sidebar order, each once.
    std::function<QStringList()> expandedItemIds;
    // The owner rule: when the window state `owner` shows its File Info panel, have it describe its
    // selection again.
    std::function<void(QObject* owner)> ownerRule;
    // The menu rule: refresh the menu bar's state now, or once the tracked menu closes.
    std::function<void()> menuRule;

    // Any thread. Whether a URL names an archive by its name.
    std::function<bool(const QUrl& url)> namesArchive;
    // Any thread; may block up to 2 s. Whether the volume holding `path` answers.
    std::function<bool(const QString& path)> volumeIsResponsive;
    // Any thread. Whether `path` is a Trash folder or directly inside one.
    std::function<bool(const QString& path)> trashFolderPathMatch;
    // The user's Trash folder, when there is one.
    std::function<std::optional<QString>()> userTrashPath;

    static MonitorServices& shared();
    // Puts back the defaults; for tests.
    static void reset();
};

// Where the application starts, on the interface thread: change notices then refresh the menus
// through `menuState` (the application's menu mirror, held weakly; at once, or after the open menu
// closes) and tell a window that shows item information that its selection needs describing again.
// Also makes the shared volume table here, so that its watch runs on this thread.
void installApplicationMonitorRules(MenuState* menuState);

// The normalised path of a URL: its path without one trailing "/" when it has two characters or more.
QString normalisedPath(const QUrl& url);
QString normalisedPath(const QString& path);
// The parent of a normalised path: up to its last "/", "/" for a top-level path, itself without "/".
QString parentOfNormalisedPath(const QString& path);
// The location of a URL as one string: scheme, host and normalised path.
QString locationKey(const QUrl& url);
// The location of the folder holding `url`; none for a root.
std::optional<QString> parentLocationKey(const QUrl& url);
// The URL with its last path component removed, as a folder URL ending in "/".
QUrl urlByDeletingLastPathComponent(const QUrl& url);
