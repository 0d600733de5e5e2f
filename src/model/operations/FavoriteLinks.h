#pragma once

#include "model/operations/Queue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class FolderMonitor2;
class OperationRun;
class States;

// The favourites are the entries of one folder, each a symbolic link to a folder. This file holds
// the reading of that folder, the rules that decide what Add to Favorites and Remove from
// Favorites do, and the commands the views send.

// Posted after Add to Favorites made links, about the window (`States`) that asked; its user info
// holds "links", the paths of the new entries.
inline constexpr char favoritesAddedNotification[] = "arvenzo-favorites-added";

// One entry of the favourites folder.
struct FavoriteLink
{
    // Where the entry leads, every link on the way resolved; the entry itself when it is no link;
    // the link's own text when its target is gone or its volume does not answer.
    QString resolvedPath;
    // The entry itself, inside the favourites folder.
    QString linkPath;

    friend bool operator==(const FavoriteLink&, const FavoriteLink&) = default;
};

// Lists the favourites folder and resolves each entry, in listing order. A folder that cannot be
// listed gives no entries. Blocking, bounded by the volume probe for each target: never on the
// interface thread.
QList<FavoriteLink> readFavoriteLinks(const QString& folder);

// An item a favourites command is asked to act on, as the asking view knows it.
struct FavoriteCandidate
{
    QString path;
    bool isDirectory = false;
};

// What the favourites item of a file view offers for the affected items: nothing (no items, a file
// among them, or no favourites folder), Add (some folder is no favourite yet) or Remove (each one is).
enum class FavoritesCommand { unavailable, add, remove };
FavoritesCommand favoritesCommandFor(
    const QList<FavoriteCandidate>& affected, const QList<FavoriteLink>& links, bool hasFavoritesFolder);

// The sidebar's rule for one node: the entries that lead to the node's folder or are the node's own
// location. Non-empty means the node already has a favourite.
QList<FavoriteLink> matchingFavoriteLinks(
    const QList<FavoriteLink>& links, const QString& destinationPath, const QString& originalPath);

// Whether `path` names the same place as one of `paths`, compared as cleaned paths.
bool containsSamePath(const QStringList& paths, const QString& path);

// The last reading of the favourites folder, for the menu validation, which must not read the disk.
// It is read again off the interface thread when asked, when the folder's monitor reports a change
// and after each favourites command; a newer reading supersedes an older one. Main thread.
class FavoriteLinks : public QObject
{
    Q_OBJECT

public:
    static FavoriteLinks& shared();

    // The entries as last read; the first call asks for a reading and answers none until it is done.
    const QList<FavoriteLink>& links();
    // Reads the folder again (the current `favoritesFolderURL`; none when it is not set).
    void refresh();
    // Whether a reading has completed since the folder was last set.
    bool isLoaded() const { return m_loaded; }

signals:
    // A reading completed and its entries differ from the ones before.
    void changed();

private:
    FavoriteLinks();
    ~FavoriteLinks() override;
    void watch(const std::optional<QString>& folder);

    QList<FavoriteLink> m_links;
    std::optional<QString> m_folder;
    std::unique_ptr<FolderMonitor2> m_monitor;
    quint64 m_generation = 0;
    bool m_loaded = false;
    bool m_requested = false;
};

// Add to Favorites for the items at `urls`: off the interface thread, each item that is a folder (a
// link that leads to one counts) and that no entry of the favourites folder leads to yet (compared
// with links resolved on both sides) is linked into the favourites folder by a new operation of
// `global`'s window. Files, vanished items, items on a volume that does not answer, folders already
// there and the favourites folder itself (or a folder in it) are left out; with none left nothing
// happens. Main thread.
void addFoldersToFavorites(States* global, const QList<QUrl>& urls);

// Remove from Favorites: off the interface thread, the entries of the favourites folder that are one
// of `ownEntries` are removed by a new operation of `global`'s window; when none is, the entries that
// lead to any of `urls`. Only the links go, never what they lead to. Main thread.
void removeFoldersFromFavorites(States* global, const QList<QUrl>& urls, const QList<QUrl>& ownEntries = {});

// Adds (with `adding`) or removes favourites: (target, link place in the favourites folder) pairs,
// as FileOperation::addToFavorites and removeFromFavorites say, off the interface thread; `run` is
// the operation's, which the work keeps alive and whose end it announces. Main thread.
void runFavoritesCommand(
    const std::shared_ptr<OperationRun>& run, const PairList& pairs, bool adding, bool removal);
