/*
 * Holds the sidebar tree's settings in one process-wide record that getters copy from and setters
 * overwrite. `values()` builds that record at first use and nothing locks it; only the iCloud
 * container flag lives outside it, as an atomic. Setting the favourites order also calls a writer,
 * while the other setters only store. `ChildOrderSettings::current` copies two of the values, with
 * the favourites folder, into a snapshot for sorting.
 */
#include "model/dirs/TreeSettings.h"

#include "model/dirs/DirSupport.h"

#include <atomic>

namespace TreeSettings {

namespace {

struct Values
{
    QString homePath;
    bool showFavorites = true;
    bool showHome = true;
    bool showICloud = true;
    bool showCS = true;
    bool foldersInheritColor = false;
    bool showFolderIcon = true;
    bool hideAccessWarningForever = false;
    bool reorderFavorites = false;
    // Unset means that no order was stored, which differs from a stored empty list.
    std::optional<QList<QUrl>> favoritesOrder;
    // Each entry gives only an id, so its `colorIndex` stays 0.
    QList<Section> treeOrder = {{"favorites"}, {"home"}, {"hd"}, {"ed"}, {"nd"}, {"remote"}, {"icloud"},
        {"cs"}, {"recent"}, {"tags"}, {"ratings"}, {"searches"}, {"trash"}, {"idevice"}};
    std::function<void(const std::optional<QList<QUrl>>&)> favoritesOrderWriter;
};

Values& values()
{
    static Values stored;
    return stored;
}

// Nodes are made on background threads too.
std::atomic<bool> containersInICloudValue {true};

} // namespace

QString homePath()
{
    return values().homePath;
}
void setHomePath(const QString& value)
{
    values().homePath = value;
}
bool containersInICloud()
{
    return containersInICloudValue;
}
void setContainersInICloud(bool value)
{
    containersInICloudValue = value;
}
bool showFavorites()
{
    return values().showFavorites;
}
void setShowFavorites(bool value)
{
    values().showFavorites = value;
}
bool showHome()
{
    return values().showHome;
}
void setShowHome(bool value)
{
    values().showHome = value;
}
bool showICloud()
{
    return values().showICloud;
}
void setShowICloud(bool value)
{
    values().showICloud = value;
}
bool showCS()
{
    return values().showCS;
}
void setShowCS(bool value)
{
    values().showCS = value;
}
bool foldersInheritColor()
{
    return values().foldersInheritColor;
}
void setFoldersInheritColor(bool value)
{
    values().foldersInheritColor = value;
}
bool showFolderIcon()
{
    return values().showFolderIcon;
}
void setShowFolderIcon(bool value)
{
    values().showFolderIcon = value;
}
bool hideAccessWarningForever()
{
    return values().hideAccessWarningForever;
}
void setHideAccessWarningForever(bool value)
{
    values().hideAccessWarningForever = value;
}
bool reorderFavorites()
{
    return values().reorderFavorites;
}
void setReorderFavorites(bool value)
{
    values().reorderFavorites = value;
}
std::optional<QList<QUrl>> favoritesOrder()
{
    return values().favoritesOrder;
}

void setFavoritesOrder(const std::optional<QList<QUrl>>& order)
{
    values().favoritesOrder = order;
    // The order is stored first, so a writer that reads it back sees the new one. It is called on
    // each set, even with an unchanged order.
    if (values().favoritesOrderWriter)
        values().favoritesOrderWriter(order);
}

void setFavoritesOrderWriter(std::function<void(const std::optional<QList<QUrl>>&)> writer)
{
    values().favoritesOrderWriter = std::move(writer);
}

QList<Section> treeOrder()
{
    return values().treeOrder;
}
void setTreeOrder(const QList<Section>& order)
{
    values().treeOrder = order;
}

QStringList treeOrderIds()
{
    QStringList ids;
    for (const Section& section : values().treeOrder)
        ids << section.id;
    return ids;
}

qint64 sectionColorIndex(const QString& sectionId)
{
    for (const Section& section : values().treeOrder) {
        // With duplicate ids the first entry decides.
        if (section.id == sectionId)
            return section.colorIndex;
    }
    return 0;
}

void reset()
{
    // This also drops the favourites-order writer, which has to be set again before changes are
    // written back. The atomic is outside the record and needs its own line.
    values() = Values();
    containersInICloudValue = true;
}

} // namespace TreeSettings

ChildOrderSettings ChildOrderSettings::current()
{
    // The values go in by position, so they must follow the field order of the struct.
    return {favoritesFolderURL(), TreeSettings::reorderFavorites(), TreeSettings::favoritesOrder()};
}
