/*
 * Chooses the icon name and tint index a tree node shows, and paints the small bullet used as a
 * badge. The icon comes from a fixed chain of tests on the node's own fields, where the first
 * match wins, so the order of the tests is the rule. The tint is not stored in the nodes: it is
 * read from the section settings at the top of the parent chain, and lower nodes get it by asking
 * upwards. Both answers consult the preferences on each call and cache nothing, so a changed
 * setting shows at the next drawing.
 */
#include "model/dirs/DirItem.h"

#include "model/dirs/DirTree.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

namespace {

// Folder names with icons of their own.
const QHash<QString, QString>& wellKnownFolderIcons()
{
    // Built once and returned by reference, which lets iconName compare an iterator from one call
    // with the end() of another. Keys match exactly, including case.
    static const QHash<QString, QString> table = {
        {QStringLiteral("Applications"), QStringLiteral("apps")},
        {QStringLiteral("Desktop"), QStringLiteral("menubar.dock.rectangle")},
        {QStringLiteral("Developer"), QStringLiteral("hammer")},
        {QStringLiteral("Documents"), QStringLiteral("doc.on.doc")},
        {QStringLiteral("Downloads"), QStringLiteral("arrow.down.circle")},
        {QStringLiteral("Library"), QStringLiteral("building.columns.fill")},
        {QStringLiteral("Movies"), QStringLiteral("film")},
        {QStringLiteral("Music"), QStringLiteral("music.note.list")},
        {QStringLiteral("Pictures"), QStringLiteral("photo")},
        {QStringLiteral("DCIM"), QStringLiteral("photo")},
        {QStringLiteral("Public"), QStringLiteral("figure.walk.diamond")},
        {QStringLiteral("Sites"), QStringLiteral("safari")},
        {QStringLiteral("System"), QStringLiteral("folder-os")},
        {QStringLiteral("UA"), QStringLiteral("tryzub")},
        {QStringLiteral("uk-UA"), QStringLiteral("tryzub")},
        {QStringLiteral("Ukraine"), QStringLiteral("tryzub")},
        {QString::fromUtf8("Україна"), QStringLiteral("tryzub")},
        {QStringLiteral("Utilities"), QStringLiteral("wrench.and.screwdriver")},
        {QStringLiteral("Users"), QStringLiteral("person.crop.circle")},
    };
    return table;
}

// The tint the user gave a sidebar section; 0 for a section without one.
qint64 sectionColorIndex(const QString& sectionId)
{
    for (const TreeOrderItem2& section : Preferences::shared().treeOrder()) {
        if (section.id == sectionId)
            return section.colorIndex;
    }
    return 0;
}

} // namespace

QString DirItem::iconName() const
{
    // A custom icon that is not marked as customized is returned whatever the preference says. A
    // customized one with the preference off falls through to the tests below, as if the node had
    // none.
    if (customIcon) {
        // An icon of the item's own shows only where the desktop draws folder icons of their own.
        if (!isIconCustomized || Preferences::shared().showFolderIcon())
            return *customIcon;
    }
    if (isApp || isPackage)
        return QStringLiteral("shippingbox");
    if (isArchive)
        return QStringLiteral("doc.zipper");
    if (isTagNode)
        return QStringLiteral("circle.fill");
    if (isTextTagNode)
        return QStringLiteral("t.circle");
    // The empty name means no icon; without this test a rating would go on to the folder fallback.
    if (isRatingNode)
        return QString();
    if (isSearchNode)
        return QStringLiteral("folder.badge.gear");
    if (isVolume)
        return isExternal ? QStringLiteral("externaldrive") : QStringLiteral("internaldrive");
    if (isDocumentContainer)
        return QStringLiteral("suitcase");
    if (path == urlPath(DirTree::shared().userDir))
        return QStringLiteral("house");
    // Looks up originalName rather than name, so a folder shown under another name still finds its
    // icon.
    const auto known = wellKnownFolderIcons().find(originalName);
    if (known != wellKnownFolderIcons().end())
        return *known;
    if (name) {
        // These nodes are known only by their displayed name, so each key is translated in the
        // DirTree context before it is compared.
        static const std::pair<const char*, const char*> sections[] = {{"Favorites", "star"},
            {"Home", "house"}, {"iCloud Drive", "icloud"}, {"Cloud Storage", "globe.americas"}};
        for (const auto& [key, icon] : sections) {
            if (*name == QCoreApplication::translate("DirTree", key))
                return QString::fromLatin1(icon);
        }
    }
    return QStringLiteral("folder");
}

qint64 DirItem::colorIndex() const
{
    // A node whose parent is gone counts as top level here, because the weak pointer then yields
    // null.
    const DirItemPtr up = parentNode();
    if (!up)
        return sectionColorIndex(nodeType);
    // Climbs one level per call until a node without a parent answers. With inheritance on, a
    // folder two levels below a section of colour 4 gets 4; with it off, it gets 0 and only the
    // section keeps 4.
    if (Preferences::shared().foldersInheritColor())
        return up->colorIndex();
    return 0;
}

bool drawBulletBadge(QPainter& painter, const QRectF& bounds, qreal size)
{
    QFont font = painter.font();
    font.setBold(true);
    // Qt wants a point size above zero, hence the floor: size 16 gives 12.8 points, size 0 gives
    // 1.
    font.setPointSizeF(std::max<qreal>(0.8 * size, 1.0));
    const QString bullet(QChar(0x2022));
    const QFontMetricsF metrics(font);
    const QSizeF text(metrics.horizontalAdvance(bullet), metrics.height());
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Half of the spare room goes on each side: a bullet 6 wide in bounds 20 wide starts 7 from
    // the left edge.
    painter.drawText(QRectF(bounds.x() + (bounds.width() - text.width()) / 2,
                         bounds.y() + (bounds.height() - text.height()) / 2, text.width(), text.height()),
        Qt::AlignCenter, bullet);
    painter.restore();
    return true;
}
