#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The settings the sidebar tree reads, in one place, with their defaults. The application's settings
// object pushes its values here when it starts and after each change. Main thread, except
// `containersInICloud` (any thread) and `ChildOrderSettings` (a copy taken for one listing).
namespace TreeSettings {

// One sidebar section of the stored section order.
struct Section
{
    QString id;
    qint64 colorIndex = 0;
};

QString homePath();
void setHomePath(const QString& value);
bool containersInICloud();
void setContainersInICloud(bool value);
bool showFavorites();
void setShowFavorites(bool value);
bool showHome();
void setShowHome(bool value);
bool showICloud();
void setShowICloud(bool value);
bool showCS();
void setShowCS(bool value);
bool foldersInheritColor();
void setFoldersInheritColor(bool value);
bool showFolderIcon();
void setShowFolderIcon(bool value);
bool hideAccessWarningForever();
void setHideAccessWarningForever(bool value);
bool reorderFavorites();
void setReorderFavorites(bool value);
std::optional<QList<QUrl>> favoritesOrder();
// Stores the order and tells the settings object through the favourites-order writer, if one is set.
void setFavoritesOrder(const std::optional<QList<QUrl>>& order);
QList<Section> treeOrder();
void setTreeOrder(const QList<Section>& order);
// The section ids of the stored section order, in order.
QStringList treeOrderIds();
// The tint of a section; 0 when the section has no entry.
qint64 sectionColorIndex(const QString& sectionId);
// Where favourites-order changes made by the tree are written back.
void setFavoritesOrderWriter(std::function<void(const std::optional<QList<QUrl>>&)> writer);

// The defaults, for tests and a fresh start.
void reset();

} // namespace TreeSettings

// What the child order needs of the settings, read once per listing so that a comparator never asks
// the settings while it sorts. Any thread once made.
struct ChildOrderSettings
{
    std::optional<QUrl> favoritesFolder;
    bool reorderFavorites = false;
    std::optional<QList<QUrl>> favoritesOrder;

    // Main thread.
    static ChildOrderSettings current();
};
