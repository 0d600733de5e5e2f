/*
 * Opens the table's context menu on real rows and checks which favourites command it offers and
 * what running it does on disk. Each test selects rows, then favoritesItem opens the menu, reads
 * the item while the menu is up and can trigger it. The links live in a folder owned by the
 * fixture, while FavoriteLinks::shared() holds the list read from it. That list can lag behind the
 * disk, so the tests wait for its count before they open a menu that depends on it.
 */
#include "views/area/FilesViewFixture.h"

#include "support/OwnFavorites.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/ValidatingMenu.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

using namespace std::chrono_literals;

// The table's favourites item over a folder with two subfolders and a file, and a favourites folder
// of the test's own.
class TableFavoritesTest : public FilesViewFixture
{
protected:
    void SetUp() override
    {
        own = std::make_unique<OwnFavorites>();
        favorites = own->path;
        for (const char* name : {"Photos", "Projects"})
            temp.mkdir(QString::fromLatin1(name));
        temp.write(QStringLiteral("notes.txt"), "n");
        showFolder(temp.path());
        table()->setFocus();
        // The links must be loaded before a test starts, since the tests count them up from an
        // empty list.
        ASSERT_TRUE(OwnFavorites::loaded());
    }
    void TearDown() override
    {
        own.reset();
        FilesViewFixture::TearDown();
    }

    void selectRows(const QStringList& names)
    {
        // Each select call below adds a whole row to what is selected, so an earlier selection has
        // to go first.
        table()->clearSelection();
        for (const QString& name : names)
            table()->selectionModel()->select(
                model()->index(rowOf(name), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The favourites item of the context menu opened on the first of the selected rows; empty when
    // the menu has none.
    struct ShownItem
    {
        QString title;
        QString action;
        bool enabled = false;
    };
    // sendEvent blocks while the menu is open, so a timer set beforehand does the reading and
    // triggering. With trigger set, an enabled item runs after its title and action were copied,
    // so the result tells how the item stood before.
    ShownItem favoritesItem(const QString& onRow, bool trigger = false)
    {
        ShownItem shown;
        bool ran = false;
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<ValidatingMenu*>(QApplication::activePopupWidget());
            QAction* item = menu ? menu->findChild<QAction*>(QStringLiteral("addToFav")) : nullptr;
            ran = menu != nullptr;
            if (item) {
                shown = {item->text(),
                    Commands::name(ValidatingMenu::commandOf(item).value_or(Command::nothing)),
                    item->isEnabled()};
                // Kept for a look when ARVENZO_SHOT_DIR names a folder.
                if (const QString folder = qEnvironmentVariable("ARVENZO_SHOT_DIR"); !folder.isEmpty())
                    menu->grab().save(folder + QStringLiteral("/table-favorites-menu-") + shown.action
                        + QStringLiteral(".png"));
                if (trigger && item->isEnabled())
                    item->trigger();
            }
            // Asks for the popup again, as triggering may have closed the menu; closing what is
            // still open lets sendEvent return.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        const QPoint point = cellCenter(rowOf(onRow));
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, table()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(table()->viewport(), &event);
        // Fails when no ValidatingMenu came up, which an empty result alone could not tell from a
        // menu without the item.
        EXPECT_TRUE(ran);
        return shown;
    }

    QString entry(const char* name) const { return own->entry(QString::fromLatin1(name)); }

    std::unique_ptr<OwnFavorites> own;
    QString favorites;
};

TEST_F(TableFavoritesTest, theItemOffersWhatItWillDoForTheSelectedRows)
{
    QFile::link(temp.filePath(QStringLiteral("Projects")), entry("Projects"));
    // The link was made directly on disk, so the list has to be read again before the menu can
    // know Projects.
    FavoriteLinks::shared().refresh();
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 1; }));
    struct Case
    {
        QStringList rows;
        const char* title;
        const char* action;
        bool enabled;
    };
    // One selected folder that is not yet a favourite is enough for Add: Projects alone gives
    // Remove, Projects with Photos gives Add.
    const QList<Case> cases {
        {{"Photos"}, "Add to Favorites", "addToFav", true},
        {{"Projects"}, "Remove from Favorites", "removeFromFav", true},
        {{"Projects", "Photos"}, "Add to Favorites", "addToFav", true},
        // Offered for folders only: a file leaves the item out.
        {{"Photos", "notes.txt"}, "", "", false},
        {{"notes.txt"}, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.join(QStringLiteral(", ")).toStdString());
        selectRows(c.rows);
        const ShownItem shown = favoritesItem(c.rows.first());
        EXPECT_EQ(shown.title, QString::fromLatin1(c.title));
        EXPECT_EQ(shown.action, QString::fromLatin1(c.action));
        EXPECT_EQ(shown.enabled, c.enabled);
    }
}

TEST_F(TableFavoritesTest, addingTheSelectedFoldersLinksEachOnceAndRemovingTakesOnlyTheLinks)
{
    selectRows({QStringLiteral("Projects")});
    favoritesItem(QStringLiteral("Projects"), true);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(entry("Projects")).isSymLink(); }, 30s));
    EXPECT_EQ(QFileInfo(entry("Projects")).symLinkTarget(), temp.filePath(QStringLiteral("Projects")));

    // Projects is a favourite already: only Photos is added.
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 1; }));
    selectRows({QStringLiteral("Photos"), QStringLiteral("Projects")});
    favoritesItem(QStringLiteral("Photos"), true);
    ASSERT_TRUE(waitUntil([&] { return folderEntries(favorites).size() == 2; }, 30s));
    // The wait for two entries would pass before a surplus third one arrives; this pause gives it
    // time to show.
    spinEventLoop(100ms);
    EXPECT_EQ(folderEntries(favorites), (QStringList {"Photos", "Projects"}));

    // Both rows are still selected, and with both links in the list the same item now removes.
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 2; }));
    const ShownItem removal = favoritesItem(QStringLiteral("Photos"), true);
    EXPECT_EQ(removal.action, QStringLiteral("removeFromFav"));
    ASSERT_TRUE(waitUntil([&] { return folderEntries(favorites).isEmpty(); }, 30s));
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Photos"))).isDir());
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Projects"))).isDir());
    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Remove from Favorites"));
}
