/*
 * Keeps the user's stored order of favorites in step with what is shown, renamed, added or
 * removed. Paths are matched in Unicode form C, and edits copy the stored list, change the copy
 * and save it whole. While no order is stored, the functions that save do nothing.
 */
#include "model/dirs/FavoritesOrder.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

// Gives the first match, or nothing both when no order is stored and when the path is not in it.
// Normalizing makes an accented letter match whether it is one code point or a letter plus a
// combining mark.
std::optional<qsizetype> favoritesOrderIndex(const QUrl& url)
{
    const std::optional<QList<QUrl>>& order = Preferences::shared().favoritesOrder();
    if (!order)
        return std::nullopt;
    const QString path = urlPath(url).normalized(QString::NormalizationForm_C);
    for (qsizetype i = 0; i < order->size(); ++i) {
        if (urlPath(order->at(i)).normalized(QString::NormalizationForm_C) == path)
            return i;
    }
    return std::nullopt;
}

// Entries that are not visible keep their place behind the visible entry they followed. Stored A,
// h1, B, h2 with visible B, A gives B, h2, A, h1. The result is returned, not saved.
QList<QUrl> rebuildFavoritesOrder(const QList<QUrl>& visible)
{
    QSet<QString> shown;
    for (const QUrl& url : visible)
        shown.insert(urlPath(url).normalized(QString::NormalizationForm_C));
    QList<QUrl> unanchored;
    QHash<QString, QList<QUrl>> groups;
    std::optional<QString> anchor;
    for (const QUrl& entry : Preferences::shared().favoritesOrder().value_or(QList<QUrl>())) {
        const QString path = urlPath(entry).normalized(QString::NormalizationForm_C);
        if (shown.contains(path)) {
            anchor = path;
            continue;
        }
        if (anchor)
            groups[*anchor].append(entry);
        else
            unanchored.append(entry);
    }
    QList<QUrl> result = unanchored;
    for (const QUrl& url : visible) {
        result.append(fileURL(urlPath(url), true));
        result.append(groups.value(urlPath(url).normalized(QString::NormalizationForm_C)));
    }
    return result;
}

void followRenamedFavorite(const QUrl& oldUrl, const QUrl& newUrl)
{
    const std::optional<QUrl> folder = workingFolders().favoritesFolderURL();
    if (!folder)
        return;
    // Only direct children of the favorites folder count; a rename deeper down leaves the order
    // alone.
    if (QFileInfo(urlPath(oldUrl)).path() != urlPath(*folder))
        return;
    const std::optional<qsizetype> index = favoritesOrderIndex(oldUrl);
    if (!index)
        return;
    // An index exists only if an order is stored, so the optional holds a value here.
    QList<QUrl> order = *Preferences::shared().favoritesOrder();
    order[*index] = fileURL(urlPath(newUrl), true);
    Preferences::shared().setFavoritesOrder(order);
}

void appendToFavoritesOrder(const QUrl& url)
{
    const std::optional<QList<QUrl>> order = Preferences::shared().favoritesOrder();
    if (!order || favoritesOrderIndex(url))
        return;
    Preferences::shared().setFavoritesOrder(QList<QUrl>(*order) << url);
}

void removeFromFavoritesOrder(const QUrl& url)
{
    const std::optional<qsizetype> index = favoritesOrderIndex(url);
    if (!index)
        return;
    QList<QUrl> order = *Preferences::shared().favoritesOrder();
    order.removeAt(*index);
    Preferences::shared().setFavoritesOrder(order);
}
