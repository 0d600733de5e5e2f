#include "views/sidebar/SidebarMenus.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/Localization.h"
#include "views/menus/CompressMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QSet>

namespace {

enum class EntryKind { Command, Separator, Submenu };

struct FolderTreeEntry
{
    const char* id;
    EntryKind kind;
    bool (*shown)(const SidebarMenuContext&);
    bool alternateByDefault = false;
    bool hiddenByDefault = false;
};

bool notRootNotFav(const SidebarMenuContext& c)
{
    return !c.isRootLevel && !c.isFavEntry;
}

bool creatable(const SidebarMenuContext& c)
{
    return !c.isSearchNode && !c.isUnmounted && !c.isInTrash && (c.isOnIDevice || !c.isArchiveNode);
}

bool trashable(const SidebarMenuContext& c)
{
    return (c.isSearchNode && !c.isRootLevel) || (c.isOnIDevice && !c.isUnmounted && !c.isRootLevel)
        || (c.isNormal() && notRootNotFav(c));
}

bool cuttable(const SidebarMenuContext& c)
{
    return (c.isSearchNode && !c.isRootLevel) || (c.isInTrash && !c.isSearchNode && !c.isRootLevel)
        || (c.isOnIDevice && !c.isUnmounted && !c.isRootLevel) || (c.isNormal() && notRootNotFav(c));
}

bool pastable(const SidebarMenuContext& c)
{
    return c.isClipboardValid && !c.isSearchNode && !c.isUnmounted && !c.isInTrash
        && (c.isOnIDevice || !c.isReadOnlyArchive);
}

bool linkPastable(const SidebarMenuContext& c)
{
    return c.isClipboardValid && !c.hasCutBuffer && c.isNormal() && !c.isArchiveNode && !c.isReadOnlyArchive;
}

bool always(const SidebarMenuContext&)
{
    return true;
}

// The registry's folder-tree entries, in its order.
const std::vector<FolderTreeEntry>& folderTreeEntries()
{
    static const std::vector<FolderTreeEntry> entries = {
        {"emptyTrash", EntryKind::Command,
            [](const SidebarMenuContext& c) {
                // The Trash's own node; folders inside it share its kind.
                return c.isInTrash && c.isRootLevel && c.nodeType == QLatin1String("trash") && !c.isSearchNode
                    && !c.isUnmounted;
            }},
        {"sep.root.1", EntryKind::Separator, always},
        {"sep.root.2", EntryKind::Separator, always},
        {"newDir", EntryKind::Command, creatable},
        {"newFile", EntryKind::Submenu, creatable},
        {"sep.root.3", EntryKind::Separator, always},
        {"connect", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isUnmounted && !c.isSearchNode; }},
        {"pin", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isNormal() && c.sharePin == 2; }},
        {"unpin", EntryKind::Command,
            [](const SidebarMenuContext& c) {
                return (c.isUnmounted && !c.isSearchNode) || (c.isNormal() && c.sharePin == 1);
            }},
        {"hideShare", EntryKind::Command,
            [](const SidebarMenuContext& c) {
                return (c.isUnmounted && !c.isSearchNode) || (c.isNormal() && c.sharePin != 0);
            }},
        {"sep.root.4", EntryKind::Separator, always},
        {"openWith", EntryKind::Submenu,
            [](const SidebarMenuContext& c) {
                return !c.isUnmounted && !c.isOnIDevice && (c.isSearchNode || c.isInTrash || c.isNormal());
            }},
        {"openNewWin", EntryKind::Command,
            [](const SidebarMenuContext& c) { return !c.isUnmounted && !c.isFullScreen; }},
        {"openNewTab", EntryKind::Command, [](const SidebarMenuContext& c) { return !c.isUnmounted; }},
        {"revealOriginal", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isNormal() && c.isSymlinkNode; }},
        {"sep.root.5", EntryKind::Separator, always},
        {"trash", EntryKind::Command, trashable},
        {"rm", EntryKind::Command,
            [](const SidebarMenuContext& c) {
                return trashable(c) || (c.isInTrash && !c.isSearchNode && !c.isRootLevel);
            },
            true},
        {"putBack", EntryKind::Command,
            [](const SidebarMenuContext& c) {
                return c.canPutBack && c.isInTrash && !c.isRootLevel && !c.isSearchNode;
            }},
        {"eject", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isNormal() && c.isVolume && c.isEjectable; }},
        {"sep.root.6", EntryKind::Separator, [](const SidebarMenuContext& c) { return !c.isSearchNode; }},
        {"rename", EntryKind::Command,
            [](const SidebarMenuContext& c) {
                return (c.isSearchNode && !c.isRootLevel)
                    || (c.isOnIDevice && !c.isUnmounted && !c.isRootLevel)
                    || (c.isNormal() && !c.singleIsDocumentContainer
                        && (!c.isRootLevel || c.isRenamableVolume));
            }},
        {"sep.root.7", EntryKind::Separator, [](const SidebarMenuContext&) { return false; }},
        {"duplicate", EntryKind::Command,
            [](const SidebarMenuContext& c) {
                return (c.isOnIDevice && !c.isUnmounted && !c.isRootLevel)
                    || (c.isNormal() && notRootNotFav(c) && !c.isArchiveNode);
            }},
        {"compress", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isNormal() && notRootNotFav(c) && !c.isArchiveNode; }},
        {"compressTo", EntryKind::Submenu,
            [](const SidebarMenuContext& c) { return c.isNormal() && notRootNotFav(c) && !c.isArchiveNode; }},
        {"unarchive", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isNormal() && c.isArchiveNode && notRootNotFav(c); }},
        {"sep.root.8", EntryKind::Separator, always},
        {"cut", EntryKind::Command, cuttable},
        {"copy", EntryKind::Command, cuttable},
        {"copyAsPath", EntryKind::Command,
            [](const SidebarMenuContext& c) { return cuttable(c) && !c.isOnIDevice; }, true},
        {"paste", EntryKind::Command, pastable},
        {"moveItemHere", EntryKind::Command, pastable, true},
        {"pasteAsLinks", EntryKind::Command, linkPastable},
        {"pasteAsLinksAlt", EntryKind::Command, linkPastable, true},
        {"sep.root.9", EntryKind::Separator, always},
        {"share", EntryKind::Submenu, [](const SidebarMenuContext& c) { return c.isNormal(); }},
        {"sep.root.10", EntryKind::Separator, always},
        {"addToFav", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isNormal() && !c.isArchiveNode; }},
        {"makeDefault", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isNormal() && !c.isArchiveNode; }},
        {"makeHome", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isNormal() && !c.isArchiveNode && !c.isFavEntry; },
            true},
        {"sep.root.11", EntryKind::Separator, always},
        {"tagRow", EntryKind::Command,
            [](const SidebarMenuContext& c) {
                return (c.isSearchNode && !c.isRootLevel)
                    || (!c.isSearchNode && !c.isUnmounted && !c.isInTrash && !c.isOnIDevice);
            }},
        {"textTags", EntryKind::Submenu, [](const SidebarMenuContext& c) { return c.isNormal(); }},
        {"sep.root.12", EntryKind::Separator, always},
        {"revealInFinder", EntryKind::Command, [](const SidebarMenuContext& c) { return c.isNormal(); },
            false, true},
        {"terminal", EntryKind::Command,
            [](const SidebarMenuContext& c) { return c.isNormal() && !c.isArchiveNode; }},
        {"sep.root.13", EntryKind::Separator, always},
        {"sep.root.14", EntryKind::Separator, always},
    };
    return entries;
}

const FolderTreeEntry* folderTreeEntry(const QString& id)
{
    for (const FolderTreeEntry& entry : folderTreeEntries()) {
        if (id == QLatin1String(entry.id))
            return &entry;
    }
    return nullptr;
}

QString menuText(const char* key)
{
    return localizedString(key, QString::fromUtf8(key));
}

} // namespace

SidebarMenuContext SidebarMenuContext::of(
    const DirItem& node, bool isRootLevel, bool isFavEntry, bool symlinkNode)
{
    SidebarMenuContext c;
    c.anyInCloudStorage = node.destinationUrl.toString().contains(QLatin1String("/Library/CloudStorage/"));
    c.singleIsDocumentContainer = node.isDocumentContainer;
    c.isOnIDevice = node.isIDevice();
    c.nodeType = node.nodeType;
    c.isRootLevel = isRootLevel;
    c.isFavEntry = isFavEntry;
    c.isSearchNode = node.isSearchNode;
    c.isUnmounted = node.isUnmounted;
    c.isInTrash = node.isInTrash;
    c.isArchiveNode = node.isArchive;
    c.isReadOnlyArchive = node.isReadOnlyArchive;
    c.isSymlinkNode = symlinkNode;
    c.isVolume = node.isVolume;
    c.isEjectable = !node.isEjecting && (node.isEjectable || node.isExternal);
    c.isRenamableVolume = node.canRename();
    return c;
}

QList<MenuOrderItem> completeFolderTreeOrder(const QList<MenuOrderItem>& order)
{
    QList<MenuOrderItem> complete;
    QSet<QString> seen;
    for (const MenuOrderItem& item : order) {
        if ((folderTreeEntry(item.id) || item.id.startsWith(QLatin1String("sep.custom.")))
            && !seen.contains(item.id)) {
            complete << item;
            seen.insert(item.id);
        }
    }
    for (const FolderTreeEntry& entry : folderTreeEntries()) {
        const QString id = QString::fromLatin1(entry.id);
        if (seen.contains(id))
            continue;
        MenuOrderItem item;
        item.id = id;
        item.alternate = entry.alternateByDefault;
        item.hidden = entry.hiddenByDefault;
        complete << item;
    }
    return complete;
}

QStringList folderTreeMenuIds(const SidebarMenuContext& context, const QList<MenuOrderItem>& order,
    const std::function<bool(const QString& id)>& available)
{
    QStringList ids;
    bool lastTookAlternate = false;
    for (const MenuOrderItem& item : completeFolderTreeOrder(order)) {
        if (item.hidden)
            continue;
        const FolderTreeEntry* entry = folderTreeEntry(item.id);
        if (!entry) {
            ids << QStringLiteral("-");
            continue;
        }
        if (!entry->shown(context)
            || (available && entry->kind != EntryKind::Separator && !available(item.id)))
            continue;
        if (entry->kind == EntryKind::Separator) {
            ids << QStringLiteral("-");
            continue;
        }
        // An alternate stands in for the item before it, never for a separator or nothing.
        if (item.alternate && entry->kind == EntryKind::Command && !ids.isEmpty()
            && ids.constLast() != QLatin1String("-") && !ids.constLast().startsWith(QLatin1String("alt:"))
            && !lastTookAlternate) {
            ids << QStringLiteral("alt:") + item.id;
            lastTookAlternate = true;
            continue;
        }
        ids << item.id;
        lastTookAlternate = false;
    }
    // Leading, trailing and doubled separators go.
    QStringList cleaned;
    for (const QString& id : ids) {
        if (id == QLatin1String("-") && (cleaned.isEmpty() || cleaned.constLast() == QLatin1String("-")))
            continue;
        cleaned << id;
    }
    while (!cleaned.isEmpty() && cleaned.constLast() == QLatin1String("-"))
        cleaned.removeLast();
    return cleaned;
}

std::optional<Command> folderTreeEntryAction(const QString& id)
{
    if (id == QLatin1String("connect"))
        return Command::mount;
    // Aliases are not offered on this desktop: the link entry makes symbolic links and its
    // alternate is left out of the menus.
    if (id == QLatin1String("pasteAsLinks"))
        return Command::pasteAsSymlinks;
    if (id == QLatin1String("pasteAsLinksAlt"))
        return Command::pasteAsAliases;
    // The other entries are named after their command, without the argument mark ("copy" sends "copy:").
    if (const std::optional<Command> command = Commands::named(id))
        return command;
    return Commands::named(id + QLatin1Char(':'));
}

QString folderTreeEntryTitle(const QString& id, const SidebarMenuContext& c)
{
    const bool link = c.isSymlinkNode && !c.isOnIDevice;
    const QString symlink = menuText(" Symlink");
    if (id == QLatin1String("emptyTrash"))
        return localizedString("Empty Trash", QStringLiteral("Empty Trash"), "Standalone");
    if (id == QLatin1String("newDir"))
        return menuText("New Folder Inside...");
    if (id == QLatin1String("newFile"))
        return menuText("New File Inside");
    if (id == QLatin1String("connect"))
        return menuText("Connect...");
    if (id == QLatin1String("pin"))
        return menuText("Pin");
    if (id == QLatin1String("unpin"))
        return menuText("Unpin");
    if (id == QLatin1String("hideShare"))
        return menuText("Hide");
    if (id == QLatin1String("openWith"))
        return menuText("Open With");
    if (id == QLatin1String("openNewWin"))
        return menuText("Open in New Window");
    if (id == QLatin1String("openNewTab"))
        return menuText("Open in New Tab");
    if (id == QLatin1String("revealOriginal"))
        return menuText("Reveal Original");
    if (id == QLatin1String("trash")) {
        if (c.isOnIDevice)
            return menuText("Move to Private Trash");
        return link ? menuText("Move") + symlink + menuText(" to Trash") : menuText("Move to Trash");
    }
    if (id == QLatin1String("rm"))
        return link ? menuText("Delete") + symlink + menuText(" Permanently") : menuText("Delete Permanently");
    if (id == QLatin1String("putBack"))
        return menuText("Put Back");
    if (id == QLatin1String("eject"))
        return menuText("Eject");
    if (id == QLatin1String("rename"))
        return menuText("Rename");
    if (id == QLatin1String("duplicate"))
        return c.isNormal() && c.isSymlinkNode ? menuText("Duplicate") + symlink : menuText("Duplicate");
    if (id == QLatin1String("compress"))
        return CompressMenu::compressTitle();
    if (id == QLatin1String("compressTo"))
        return menuText("Compress to");
    if (id == QLatin1String("unarchive"))
        return menuText("Extract");
    if (id == QLatin1String("cut")) {
        if (c.isOnIDevice)
            return menuText("Cut");
        const Preferences& preferences = Preferences::shared();
        const bool viaTrash = c.isNormal() && preferences.cutViaTrash()
            && (!preferences.internalCutForCS() || !c.anyInCloudStorage);
        return menuText("Cut") + (link ? symlink : QString())
            + (viaTrash ? menuText(" via Trash") : QString());
    }
    if (id == QLatin1String("copy"))
        return link ? menuText("Copy") + symlink : menuText("Copy");
    if (id == QLatin1String("copyAsPath"))
        return menuText("Copy as Path");
    if (id == QLatin1String("paste"))
        return menuText("Paste");
    if (id == QLatin1String("moveItemHere"))
        return menuText("Move Item Here");
    if (id == QLatin1String("pasteAsLinks") || id == QLatin1String("pasteAsLinksAlt"))
        return folderTreeEntryAction(id) == Command::pasteAsSymlinks ? menuText("Paste as Symlinks")
                                                                     : menuText("Paste as Aliases");
    if (id == QLatin1String("share"))
        return menuText("Share");
    if (id == QLatin1String("addToFav"))
        return menuText("Add to Favorites");
    if (id == QLatin1String("makeDefault"))
        return menuText("Make Default Folder");
    if (id == QLatin1String("makeHome"))
        return menuText("Make Home Folder");
    if (id == QLatin1String("tagRow"))
        return menuText("Tags: ");
    if (id == QLatin1String("textTags"))
        return menuText("Text Tags & Ratings");
    if (id == QLatin1String("revealInFinder"))
        return menuText("Show in File Manager");
    if (id == QLatin1String("terminal"))
        return menuText("Open Terminal at Folder");
    return id;
}

bool validateSidebarAction(std::optional<Command> action, int tag, const SidebarValidationFacts& f)
{
    static const QList<Command> sectionActions {Command::toggleTreeItem, Command::toggleArchives,
        Command::togglePackages, Command::toggleHiddenDirs, Command::openTreeSettings};
    if (!f.hasNode)
        return action && sectionActions.contains(*action);

    const bool ratingTag = tag >= 10 && tag <= 15;
    if (f.isInTrash) {
        static const QList<Command> refused {Command::trash, Command::rename, Command::duplicate,
            Command::compress, Command::compressTo, Command::pwdCompressTo, Command::unarchive,
            Command::paste, Command::moveItemHere, Command::pasteAsAliases, Command::pasteAsSymlinks,
            Command::addToFav, Command::removeFromFav, Command::makeDefault, Command::makeHome,
            Command::newDir, Command::newFile, Command::newClipboardFile, Command::newDoc, Command::terminal};
        if ((action && refused.contains(*action)) || tag == 1 || tag == 3 || tag == 4 || tag == 5 || tag == 6
            || tag == 7 || ratingTag)
            return false;
    }
    if (f.isConnectedDevice) {
        static const QList<Command> refused {Command::compress, Command::compressTo, Command::pwdCompressTo,
            Command::unarchive, Command::pasteAsAliases, Command::pasteAsSymlinks, Command::addToFav,
            Command::removeFromFav, Command::makeDefault, Command::makeHome, Command::newDoc,
            Command::terminal, Command::copyAsPath, Command::eject, Command::newTextTag, Command::setRating};
        static const QList<Command> belowRoot {
            Command::trash, Command::rm, Command::rename, Command::duplicate, Command::cut, Command::copy};
        if ((action && refused.contains(*action)) || (tag >= 1 && tag <= 6) || ratingTag)
            return false;
        if (action && belowRoot.contains(*action))
            return f.level != 0;
    }
    if (tag == 1 && !action)
        return !f.isCategory && !f.isNonEnumerable;
    if (f.isCategory || f.isNonEnumerable)
        return false;
    if (tag == 3)
        return false; // no sharing services on this desktop
    if (tag == 4 || tag == 7)
        return !f.isSearchNode;
    if ((tag == 5 || ratingTag) && f.isSearchNode)
        return false;

    const bool belowRootNotFav = f.level != 0 && !f.isFavorite;
    if (action == Command::addToFav || action == Command::removeFromFav)
        return f.hasFavoritesFolder && f.level != 0 && !f.isArchive && !f.isSearchNode;
    if (action == Command::deselAll)
        return false;
    if (action == Command::openNewWin)
        return f.hasKeyWindow && !f.isFullScreen;
    if (action == Command::copyAsPath || action == Command::copy || action == Command::cut)
        return belowRootNotFav;
    if (action == Command::rm || action == Command::trash)
        return belowRootNotFav && !f.isEditing;
    if (action == Command::paste || action == Command::moveItemHere)
        return !f.isReadOnlyArchive && !f.isSearchNode && f.filesOnPasteboard;
    if (action == Command::pasteAsAliases || action == Command::pasteAsSymlinks)
        return !f.isArchive && !f.isSearchNode && !f.cutPending && f.filesOnPasteboard;
    if (action == Command::newClipboardFile)
        return !f.isSearchNode && f.clipboardCanBecomeFile;
    if (action == Command::rename)
        return f.level == 0 ? f.canRename : !f.isDocumentContainer;
    if (action == Command::duplicate)
        return belowRootNotFav && !f.isSearchNode;
    if (action == Command::pwdCompressTo || action == Command::compress || action == Command::compressTo
        || tag == 6)
        return belowRootNotFav && !f.isArchive && !f.isSearchNode;
    if (action == Command::unarchive)
        return belowRootNotFav && f.isArchive;
    if (action == Command::eject)
        return f.isVolume && !f.isEjecting && f.isEjectable;
    const bool share = f.nodeType == QLatin1String("nd") || f.nodeType == QLatin1String("remote");
    if (action == Command::pin || action == Command::hideShare || action == Command::unpin)
        return f.level == 0 && share;
    if (action == Command::mount)
        return f.level == 0 && share && f.isUnmounted;
    return true;
}

SidebarMenu::SidebarMenu(QWidget* parent)
    : QMenu(parent)
{
    connect(this, &QMenu::aboutToShow, this, &SidebarMenu::validate);
}

void SidebarMenu::addAlternate(QAction* primary, QAction* alternate)
{
    alternate->setVisible(false);
    m_alternates.append(qMakePair(QPointer<QAction>(primary), QPointer<QAction>(alternate)));
}

void SidebarMenu::validate()
{
    validateMenu(this);
}

void SidebarMenu::validateMenu(QMenu* menu)
{
    if (!m_validator)
        return;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        action->setEnabled(m_validator(action));
        if (QMenu* sub = action->menu())
            validateMenu(sub);
    }
}

void SidebarMenu::showAlternates(bool shown)
{
    for (const auto& [primary, alternate] : m_alternates) {
        if (!primary || !alternate)
            continue;
        primary->setVisible(!shown);
        alternate->setVisible(shown);
    }
}

void SidebarMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        showAlternates(true);
    QMenu::keyPressEvent(event);
}

void SidebarMenu::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        showAlternates(false);
    QMenu::keyReleaseEvent(event);
}

// A round swatch of a label colour; a ring around it while the label is on.
QIcon labelSwatch(const QColor& color, int side)
{
    QIcon icon;
    for (const bool on : {false, true}) {
        QPixmap image(side * 2, side * 2);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const QRectF circle(2.5, 2.5, side - 5, side - 5);
        painter.drawEllipse(circle);
        if (on) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QApplication::palette().color(QPalette::WindowText), 1.5));
            painter.drawEllipse(circle.adjusted(-1.5, -1.5, 1.5, 1.5));
            painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = circle.center();
            const double r = circle.width() / 4;
            painter.drawPolyline(
                QPolygonF {c + QPointF(-r, 0), c + QPointF(-r / 3, r * 0.7), c + QPointF(r, -r * 0.6)});
        }
        painter.end();
        icon.addPixmap(image, QIcon::Normal, on ? QIcon::On : QIcon::Off);
    }
    return icon;
}
