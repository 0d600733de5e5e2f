/*
 * Drives the sidebar's Favorites section over real folders and symbolic links, by context menu, by
 * routed command and by drag and drop. Three states matter here: the links on disk, the list in
 * FavoriteLinks and the rows built from DirTree. They need not change at the same moment, so a
 * test waits for the one that its next step reads. The fixture puts its own favourites folder in
 * place before the tree and the view are built, and the helpers turn short names into the path of
 * a folder or of its link.
 */
#include "SidebarFixture.h"

#include "support/OwnFavorites.h"
#include "views/menus/CommandRouter.h"
#include "views/sidebar/SidebarMenus.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

#include <memory>

using namespace std::chrono_literals;

// The Favorites section over a favourites folder of the test's own, beside a home folder with a few
// folders, in a shown sidebar.
class SidebarFavorites : public SidebarFixture
{
protected:
    void SetUp() override
    {
        SidebarFixture::SetUp();
        // The base set-up clears the favourites folder URL, so the test's own folder has to come
        // after it.
        own = std::make_unique<OwnFavorites>();
        favorites = own->path;
        // The home folder is filled before the sidebar shows, so its first listing finds these
        // entries and needs no refresh.
        for (const char* name : {"Projects", "Music"})
            temp.mkdir(QString::fromLatin1(name));
        temp.write(QStringLiteral("notes.txt"), "n");
        // The base set-up has already reset the tree, but before this favourites folder existed. A
        // fresh tree gets its section roots with the folder in place.
        DirTree::resetShared();
        DirTree::shared().addSectionRoots();
        showSidebar();
        // A fatal failure here makes gtest skip the test body; TearDown still runs.
        ASSERT_TRUE(OwnFavorites::loaded());
    }
    void TearDown() override
    {
        // Goes first, while the view, the states and the shared tree that the base tears down
        // still exist.
        own.reset();
        SidebarFixture::TearDown();
    }

    DirItemPtr favoritesRoot() const
    {
        // Section roots are found by a hash of their section prefix and path. Nodes under Home use
        // the prefix "home:", so a folder and its favourite are different nodes even when both
        // lead to the same place.
        return findDirItem(
            DirTree::shared().allData, stableUUIDForString(QStringLiteral("favorites:") + favorites));
    }
    // Gives the real folder or file, where entry() gives the link of that name in the favourites
    // folder.
    QString home(const char* name) const { return temp.filePath(QString::fromLatin1(name)); }
    QString entry(const char* name) const { return own->entry(QString::fromLatin1(name)); }

    // Opens the node's context menu, validated as it shows, and hands its favourites item to `use`.
    void withFavoritesItem(const DirItemPtr& node, const std::function<void(QAction*)>& use)
    {
        // A failed assertion leaves only this helper: `use` is not called, and the test goes on to
        // its own checks.
        ASSERT_TRUE(node);
        const std::unique_ptr<ValidatingMenu> menu = openNodeMenu(node);
        ASSERT_TRUE(menu);
        menu->validateItems();
        // Looked up by object name because the text switches between adding and removing.
        QAction* item = menu->findChild<QAction*>(QStringLiteral("addToFav"));
        ASSERT_TRUE(item);
        use(item);
        // Takes back the "menu is open" mark that openNodeMenu set on the outline.
        closeNodeMenu();
    }

    // Drags the URLs over the row and drops them there; the action of an accepted drop.
    std::optional<Qt::DropAction> dropOn(
        const QModelIndex& row, const QList<QUrl>& urls, Qt::DropActions offered)
    {
        // The three events keep only a pointer to this data, so it has to outlive them all.
        QMimeData data;
        data.setUrls(urls);
        // visualRect is in viewport coordinates, which is why the events go to the viewport and
        // not to the outline itself.
        const QPoint at = outline()->visualRect(row).center();
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline()->viewport(), &enter);
        QDragMoveEvent move(at, offered, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline()->viewport(), &move);
        // A refused move ends the drag as it would for a user: no drop is sent. A drop refused
        // later gives the same empty result.
        if (!move.isAccepted())
            return std::nullopt;
        QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline()->viewport(), &drop);
        return drop.isAccepted() ? std::optional<Qt::DropAction>(drop.dropAction()) : std::nullopt;
    }

    std::unique_ptr<OwnFavorites> own;
    QString favorites;
};

TEST_F(SidebarFavorites, addToFavoritesLinksTheFolderShowsItAndTurnsIntoRemove)
{
    const DirItemPtr projects = nodeAt(home("Projects"));
    // Collapsed at the start, so the expansion checked below comes from adding the favourite.
    ASSERT_FALSE(outline()->isExpanded(rowOf(favoritesRoot())));
    withFavoritesItem(projects, [](QAction* item) {
        EXPECT_EQ(item->text(), QStringLiteral("Add to Favorites"));
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
    });
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(entry("Projects")).isSymLink(); }, 30s));
    EXPECT_EQ(QFileInfo(entry("Projects")).symLinkTarget(), home("Projects"));
    // The section opens on its new favourite.
    ASSERT_TRUE(waitUntil([&] { return rowNames(rowOf(favoritesRoot())) == QStringList {"Projects"}; }));
    EXPECT_TRUE(outline()->isExpanded(rowOf(favoritesRoot())));
    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Add to Favorites"));

    // Now the same folder offers its removal, and that takes only the link.
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 1; }));
    keepShot(*view, QStringLiteral("sidebar-favorite-added"));
    withFavoritesItem(nodeAt(home("Projects")), [](QAction* item) {
        EXPECT_EQ(item->text(), QStringLiteral("Remove from Favorites"));
        EXPECT_TRUE(item->isEnabled());
        // The picture needs the menu widget; if the item's parent is no widget, only the picture
        // is left out.
        if (QWidget* menu = qobject_cast<QWidget*>(item->parent()))
            keepShot(*menu, QStringLiteral("sidebar-favorite-menu"));
        item->trigger();
    });
    ASSERT_TRUE(waitUntil([&] { return folderEntries(favorites).isEmpty(); }, 30s));
    EXPECT_TRUE(QFileInfo(home("Projects")).isDir());
    ASSERT_TRUE(waitUntil([&] { return rowNames(rowOf(favoritesRoot())).isEmpty(); }));

    // Undo brings the favourite back.
    states->undoManager.undo();
    // One undo takes back the newest step, the removal, and leaves the earlier adding in force.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(entry("Projects")).isSymLink(); }, 30s));
}

TEST_F(SidebarFavorites, aFavouriteRemovesItsOwnEntryOnly)
{
    // The section's first listing is over: the next one sees the new entries.
    ASSERT_TRUE(waitUntil([&] { return favoritesRoot()->populated && !favoritesRoot()->isPopulating(); }));
    // QFile::link takes the existing target first and the new link's path second.
    QFile::link(home("Music"), entry("Music"));
    QFile::link(home("Music"), entry("Tunes"));
    // The links were made directly on disk, so the tree's rows and the link list are each told to
    // read the folder again.
    DirTree::shared().refreshFavorites();
    FavoriteLinks::shared().refresh();
    outline()->expand(rowOf(favoritesRoot()));
    // Two entries that lead to one folder show as one row.
    ASSERT_TRUE(waitUntil([&] { return rowNames(rowOf(favoritesRoot())).size() == 1; }));
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 2; }));
    const DirItemPtr node = outline()->nodeAt(model()->index(0, 0, rowOf(favoritesRoot())));
    ASSERT_TRUE(node);
    // This local hides the fixture member of the same name; entry() still uses the member.
    const QString own = urlPath(node->originalUrl);
    // Either link may stand for the shared row. If the row is "Music", removing it must leave
    // "Tunes", and the other way round.
    ASSERT_TRUE(own == entry("Music") || own == entry("Tunes")) << own.toStdString();
    const QString other = own == entry("Music") ? QStringLiteral("Tunes") : QStringLiteral("Music");

    withFavoritesItem(node, [](QAction* item) {
        EXPECT_EQ(item->text(), QStringLiteral("Remove from Favorites"));
        item->trigger();
    });
    ASSERT_TRUE(waitUntil([&] { return folderEntries(favorites) == QStringList {other}; }, 30s));
    EXPECT_TRUE(QFileInfo(home("Music")).isDir());
}

TEST_F(SidebarFavorites, theFileMenuCommandReachesTheFocusedSidebar)
{
    const QModelIndex row = rowOf(nodeAt(home("Music")));
    outline()->setFocus();
    outline()->setCurrentIndex(row);
    // The selection reaches the window's folder with a delay, so the command waits until that
    // folder is Music.
    ASSERT_TRUE(waitUntil(
        [&] { return states->currDir() && urlPath(states->currDir()->destinationUrl) == home("Music"); }));
    CommandResponder* target = CommandRouter::targetForAction(Command::addToFav, outline());
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->commandForm(Command::addToFav));
    EXPECT_EQ(target->commandForm(Command::addToFav)->command, Command::addToFav);
    EXPECT_TRUE(CommandRouter::sendAction(Command::addToFav, {}, outline()));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(entry("Music")).isSymLink(); }, 30s));
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 1; }));
    // The same responder now answers with the opposite command. Its form follows the known links,
    // hence the wait for one link just before.
    EXPECT_EQ(target->commandForm(Command::addToFav)->command, Command::removeFromFav);
    EXPECT_TRUE(CommandRouter::validate(Command::removeFromFav, outline()));
}

TEST_F(SidebarFavorites, foldersDroppedOnTheSectionBecomeFavouritesAndStayWhereTheyAre)
{
    const QModelIndex root = rowOf(favoritesRoot());
    struct Case
    {
        const char* what;
        QStringList items;
        Qt::DropActions offered;
        std::optional<Qt::DropAction> result;
    };
    // The order counts: the last case drags the Music link that the case before it creates.
    // Entries are plain paths, so the list can name that link before it exists.
    const QList<Case> cases {
        {"a file", {home("notes.txt")}, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, std::nullopt},
        {"a folder and a file", {home("Music"), home("notes.txt")}, Qt::CopyAction | Qt::LinkAction,
            std::nullopt},
        // A source that can only give its items away is never told they moved.
        {"a folder from a source that only moves", {home("Music")}, Qt::MoveAction, std::nullopt},
        {"a folder offered for copying", {home("Projects")}, Qt::CopyAction | Qt::MoveAction, Qt::CopyAction},
        {"a folder offered as a link", {home("Music")}, Qt::CopyAction | Qt::LinkAction, Qt::LinkAction},
        {"a favourite itself", {entry("Music")}, Qt::LinkAction, std::nullopt},
    };
    QStringList expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QUrl> urls;
        for (const QString& path : c.items)
            urls.append(QUrl::fromLocalFile(path));
        // Compares the whole optional, so a refusal and a wrong action both fail.
        EXPECT_EQ(dropOn(root, urls, c.offered), c.result);
        if (c.result) {
            expected.append(QFileInfo(c.items.first()).fileName());
            // Kept sorted to match the folder's listing: Projects is added first and Music second,
            // yet the list becomes Music, Projects.
            expected.sort();
            ASSERT_TRUE(waitUntil([&] { return folderEntries(favorites) == expected; }, 30s));
        }
    }
    // Refused drops have nothing to wait for. This pause gives a link made by mistake time to
    // appear before the folder is compared.
    spinEventLoop(100ms);
    EXPECT_EQ(folderEntries(favorites), (QStringList {"Music", "Projects"}));
    for (const char* name : {"Music", "Projects"}) {
        EXPECT_TRUE(QFileInfo(entry(name)).isSymLink()) << name;
        EXPECT_TRUE(QFileInfo(home(name)).isDir()) << name;
    }
    EXPECT_TRUE(QFileInfo::exists(home("notes.txt")));
    // Dropped again, a folder is no favourite twice.
    EXPECT_TRUE(dropOn(root, {QUrl::fromLocalFile(home("Projects"))}, Qt::LinkAction));
    // The repeated drop is accepted but must add no entry, which only a pause followed by a
    // comparison can show.
    spinEventLoop(300ms);
    EXPECT_EQ(folderEntries(favorites), (QStringList {"Music", "Projects"}));
}
