#pragma once

#include <QList>
#include <QUrl>

#include <optional>

// Keeping the user's order of the favourites in step with what happens to them. Main thread.

// Position of the first stored entry with the URL's path; none when the order is absent or lacks it.
std::optional<qsizetype> favoritesOrderIndex(const QUrl& url);
// The whole stored order after the user dragged the visible favourites into `visible`'s order: entries
// that are not shown stay behind the visible one they followed.
QList<QUrl> rebuildFavoritesOrder(const QList<QUrl>& visible);
// A favourite renamed inside the favourites folder keeps its place under its new name.
void followRenamedFavorite(const QUrl& oldUrl, const QUrl& newUrl);
// A new favourite goes to the end of a stored order that does not hold it yet; without a stored
// order nothing is written (the favourites are then sorted by name).
void appendToFavoritesOrder(const QUrl& url);
// A removed favourite leaves the stored order (its first entry).
void removeFromFavoritesOrder(const QUrl& url);
