#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The application's working folders and what happens to them when the last window closes and at
// quit. Only what this process made is ever removed; the private Trash and Favorites never are.

struct WorkingFolderPaths
{
    std::optional<QString> privateTrash; // "Trash" in the support folder
    std::optional<QString> temporary; // a private folder of this run
    std::optional<QString> favorites; // "Favorites" in the support folder
};

// Makes the folders: "Trash" and "Favorites" in `supportFolder` (made too), kept when they already
// exist and are ours; a fresh private folder (0700) for this run in `runtimeFolder`. A folder that
// cannot be made, or that exists but is a link, another user's or open to others, is none.
WorkingFolderPaths prepareWorkingFolders(const QString& supportFolder, const QString& runtimeFolder);

// Where the per-run temporary folder goes: $XDG_RUNTIME_DIR, else the temporary directory.
QString runtimeFolderForTemporaries();

// Whether `path` is a real folder (no link) of this user that nobody else may enter (mode 0700).
bool isOwnPrivateFolder(const QString& path);

// When the last window closes: empties the run's temporary folder and removes the temporary items
// this process registered (`temporaryItemURLs`). Errors are ignored; links are never followed.
void cleanTemporaryFolders(const std::optional<QString>& temporaryFolder, const QList<QUrl>& temporaryItems);

// At quit: the same, then the run's temporary folder itself.
void removeItemsAtQuit(const std::optional<QString>& temporaryFolder, const QList<QUrl>& temporaryItems);

// The stored favourites order without the items that no longer exist (a link counts, not its
// target), in order.
QList<QUrl> prunedFavoritesOrder(const QList<QUrl>& order);
