/*
 * Carries out paste, move, link, drop and favourites commands through the path control and checks
 * what happens to real files. The operations run in the background, so a test starts one, waits
 * for its result on disk, and often for ProgressCenter's list to empty, before it compares
 * anything. The pasteboard, the cut items and the progress list are shared by the whole process,
 * and TearDown brings them back to empty. Menus are reached through signals of the control, which
 * a spy must be watching before the menu opens.
 */
#include "PathBarFixture.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "model/operations/ProgressCenter.h"
#include "platform/Pasteboard.h"
#include "support/OwnFavorites.h"
#include "views/sidebar/SidebarMenus.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>

#include <algorithm>

using namespace std::chrono_literals;

// The path bar's paste and drops, carried out by the file operations on real folders.
class PathBarOperations : public PathBarFixture
{
protected:
    void TearDown() override
    {
        // Waits for running operations first, so that none is still working when its window and
        // folders are removed.
        EXPECT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
        spinEventLoop(50ms);
        // A file left on the pasteboard or marked as cut would change which menu items the next
        // test sees.
        Pasteboard::general().clear();
        cutItems().clear();
        // The override replaces the fixture's own clean-up, so it has to be called here, and last,
        // since it destroys the window.
        PathBarFixture::TearDown();
    }

    // Drags the URLs over the control to `at` and drops them there; the action of an accepted drop.
    std::optional<Qt::DropAction> dropOn(const QPoint& at, const QList<QUrl>& urls,
        Qt::KeyboardModifiers keys, Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction)
    {
        // Plays the three events of a drag in Qt's order: enter, move, drop. The events hold only
        // a pointer to this data, so it must outlive all of them. The offered actions default to
        // move and copy; a test that expects a link has to add the link action itself.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(control(), &enter);
        QDragMoveEvent move(at, offered, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(control(), &move);
        // A refused move ends the drag without a drop event. The highlight must be gone too, or
        // the bar would still mark a target that takes nothing.
        if (!move.isAccepted()) {
            EXPECT_TRUE(std::none_of(control()->cell().components().begin(), control()->cell().components().end(),
                [](const auto& cell) { return cell->highlighted; }));
            return std::nullopt;
        }
        QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(control(), &drop);
        // The action is the one the control settled on, which can differ from what the caller
        // offered.
        return drop.isAccepted() ? std::optional<Qt::DropAction>(drop.dropAction()) : std::nullopt;
    }

    // Waits until `arrived` is there and every operation has ended; gives its contents.
    QByteArray arrivedContents(const QString& arrived)
    {
        // The file can show up before it is completely written, so its contents are read only
        // after the second wait, when no operation is left.
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(arrived); }, 30s));
        EXPECT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
        QFile file(arrived);
        // The marker text tells a file that could not be opened from one that is there but empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Holds sources outside the tree the bar shows, so a source never starts out in its target
    // folder.
    TempDir elsewhere;
};

TEST_F(PathBarOperations, theMenuOffersPasteWithMoveItemHereAsItsAlternateButNotOnArchives)
{
    temp.mkdir(QStringLiteral("ann/Documents"));
    // Writing the inner file makes Backups.zip a folder on disk, so it can become the current
    // folder, while its component must still be treated as an archive.
    temp.write(QStringLiteral("ann/Backups.zip/inner"), "x");
    const QString source = elsewhere.write(QStringLiteral("report.txt"), "report");
    Pasteboard::general().writeURLs({QUrl::fromLocalFile(source)});
    goTo(temp.filePath(QStringLiteral("ann/Documents")));
    showBar();
    QSignalSpy shown(control(), &MyPathControl::contextMenuShown);
    control()->showContextMenu(titlePoint(QStringLiteral("ann")));
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    // Taking the emission out of the spy brings its count back to 0, so the same wait for 1 works
    // for the next menu. The cast gives null for any other kind of menu, which the next line
    // catches.
    auto* menu = qobject_cast<SidebarMenu*>(shown.takeFirst().first().value<QMenu*>());
    ASSERT_TRUE(menu);
    const QStringList titles = menuTitles(menu);
    const qsizetype paste = titles.indexOf(QStringLiteral("Paste"));
    ASSERT_GE(paste, 0) << titles.join(u'|').toStdString();
    // The alternate directly follows the item it replaces. Both are in the menu from the start,
    // and showAlternates only swaps which one is visible.
    QAction* moveHere = menu->actions().at(paste + 1);
    EXPECT_EQ(moveHere->text(), QStringLiteral("Move Item Here"));
    EXPECT_FALSE(moveHere->isVisible());
    menu->showAlternates(true);
    EXPECT_TRUE(moveHere->isVisible());
    EXPECT_FALSE(menu->actions().at(paste)->isVisible());
    menu->close();

    // An archive component takes no paste.
    goTo(temp.filePath(QStringLiteral("ann/Backups.zip")));
    waitForRow();
    control()->showContextMenu(titlePoint(QStringLiteral("Backups.zip")));
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    menu = qobject_cast<SidebarMenu*>(shown.takeFirst().first().value<QMenu*>());
    // The title list includes hidden actions, so this proves that the item was never added, not
    // merely that it is hidden.
    EXPECT_FALSE(menuTitles(menu).contains(QStringLiteral("Paste")));
    EXPECT_FALSE(menuTitles(menu).contains(QStringLiteral("Move Item Here")));
    menu->close();
}

TEST_F(PathBarOperations, pasteCopiesMovesACutAndMoveItemHereMovesIntoTheTarget)
{
    struct Case
    {
        bool cut;
        bool moveAll;
        bool sourceStays;
    };
    // In order: a plain paste keeps the source, pasting a cut removes it, and Move Item Here
    // removes it even though nothing was cut.
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    temp.mkdir(QStringLiteral("A/B"));
    goTo(temp.filePath(QStringLiteral("A/B")));
    showBar();
    int number = 0;
    for (const Case& c : cases) {
        // The trace takes the number before it is raised, so a failure on item1 is reported under
        // 0.
        SCOPED_TRACE(number);
        const QString name = QStringLiteral("item%1").arg(++number);
        // The source is a folder with one file in it, so the operation has to carry contents
        // along: item1 must arrive as A/item1/file.txt.
        const QString source = elsewhere.write(name + QStringLiteral("/file.txt"), name.toUtf8());
        // The target's own folder on the clipboard is never pasted into itself.
        Pasteboard::general().writeURLs(
            {QUrl::fromLocalFile(elsewhere.filePath(name)), QUrl::fromLocalFile(temp.filePath(QStringLiteral("A")))},
            c.cut);
        // Sets the target directly, where a user would choose it by opening a component's menu.
        control()->setTargetUrl(QUrl::fromLocalFile(temp.filePath(QStringLiteral("A"))));
        if (c.moveAll)
            control()->moveItemHere();
        else
            control()->paste();
        const QString arrived = temp.filePath(QStringLiteral("A/") + name + QStringLiteral("/file.txt"));
        EXPECT_EQ(arrivedContents(arrived), name.toUtf8());
        EXPECT_EQ(QFileInfo::exists(source), c.sourceStays);
        // The pasteboard also held A itself. It has to be skipped without stopping the other item,
        // whose arrival was checked above.
        EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("A/A"))));
        // Only a pasted cut empties the pasteboard. After Move Item Here the URLs are still there,
        // although the source has moved away.
        EXPECT_EQ(Pasteboard::general().fileURLs().isEmpty(), c.cut);
    }
}

TEST_F(PathBarOperations, dropsOnAComponentMoveOrCopyWithCtrlAndNeverIntoTheDraggedFolder)
{
    temp.mkdir(QStringLiteral("A 2/B"));
    // Named so that its path is the beginning of the path of "A 2"; the last part of the test
    // depends on that.
    temp.mkdir(QStringLiteral("A"));
    goTo(temp.filePath(QStringLiteral("A 2/B")));
    showBar();
    struct Case
    {
        Qt::KeyboardModifiers keys;
        Qt::DropAction action;
        bool sourceStays;
    };
    const Case cases[] = {{Qt::NoModifier, Qt::MoveAction, false}, {Qt::ControlModifier, Qt::CopyAction, true}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.keys));
        // A new name for each round, so the file that arrived in the first round cannot satisfy
        // the wait in the second.
        const QString name = QStringLiteral("dropped%1.txt").arg(++number);
        const QString source = temp.write(QStringLiteral("src/") + name, name.toUtf8());
        // A refused drop comes back empty, which also differs from the expected action, so one
        // comparison covers both.
        EXPECT_EQ(dropOn(titlePoint(QStringLiteral("A 2")), {QUrl::fromLocalFile(source)}, c.keys), c.action);
        const QString arrived = temp.filePath(QStringLiteral("A 2/") + name);
        EXPECT_EQ(arrivedContents(arrived), name.toUtf8());
        EXPECT_EQ(QFileInfo::exists(source), c.sourceStays);
    }
    // The dragged folder onto its own component or one inside it: refused, nothing highlighted.
    const QUrl shown = QUrl::fromLocalFile(temp.filePath(QStringLiteral("A 2")));
    // Accepting either drop would put the folder inside itself. The target is first the folder's
    // own component and then B, which lies in it.
    EXPECT_EQ(dropOn(titlePoint(QStringLiteral("A 2")), {shown}, Qt::NoModifier), std::nullopt);
    EXPECT_EQ(dropOn(titlePoint(QStringLiteral("B")), {shown}, Qt::NoModifier), std::nullopt);
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("A 2/B"))).isDir());
    // A folder whose name begins the target's is not the target's container.
    const QString prefix = temp.filePath(QStringLiteral("A"));
    EXPECT_EQ(dropOn(titlePoint(QStringLiteral("A 2")), {QUrl::fromLocalFile(prefix)}, Qt::NoModifier),
        Qt::MoveAction);
    // The path of A is the start of the text of "A 2", but not a parent folder of it. A comparison
    // of the bare text without a slash after the name would refuse this drop, so the move must go
    // through and leave nothing behind.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(temp.filePath(QStringLiteral("A 2/A"))).isDir(); }, 30s));
    EXPECT_FALSE(QFileInfo::exists(prefix));
}

TEST_F(PathBarOperations, linksArePastedInTheKindTheSettingNamesAndLinkDropsMakeThem)
{
    temp.mkdir(QStringLiteral("A/B"));
    const QString source = elsewhere.write(QStringLiteral("report.txt"), "report");
    goTo(temp.filePath(QStringLiteral("A/B")));
    showBar();
    // This copy stays on the pasteboard for the whole test: the menus below are opened over it,
    // and pasteAsSymlinks links it near the end.
    Pasteboard::general().writeURLs({QUrl::fromLocalFile(source)});
    QSignalSpy shown(control(), &MyPathControl::contextMenuShown);
    // Uses EXPECT because an ASSERT needs a function without a return value. If no menu came, the
    // takeFirst after it would fail on an empty list.
    const auto openMenu = [&] {
        control()->showContextMenu(titlePoint(QStringLiteral("A")));
        EXPECT_TRUE(waitUntil([&] { return shown.count() == 1; }));
        // The menu deletes itself when closed.
        return QPointer<SidebarMenu>(qobject_cast<SidebarMenu*>(shown.takeFirst().first().value<QMenu*>()));
    };
    // Aliases are not offered on this desktop, whatever the "linking" setting says.
    for (const qint64 linking : {2, 1}) {
        SCOPED_TRACE(linking);
        Preferences::shared().setLinking(linking);
        const QPointer<SidebarMenu> menu = openMenu();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menuTitles(menu.data()).contains(QStringLiteral("Paste as Symlinks")));
        // Turns on the alternates before looking, so that an item shown only in that state would
        // be noticed as well.
        menu->showAlternates(true);
        EXPECT_FALSE(menuTitles(menu.data()).contains(QStringLiteral("Paste as Aliases")))
            << menuTitles(menu.data()).join(u'|').toStdString();
        menu->close();
    }
    Preferences::shared().setLinking(2);
    // While a Cut waits no link is offered.
    cutItems() = {QUrl::fromLocalFile(source)};
    {
        const QPointer<SidebarMenu> menu = openMenu();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menuTitles(menu.data()).contains(QStringLiteral("Paste")));
        EXPECT_FALSE(menuTitles(menu.data()).contains(QStringLiteral("Paste as Symlinks")));
        menu->close();
    }
    // Ends the cut before the link is made, since links are not offered while one is waiting.
    cutItems().clear();

    control()->setTargetUrl(QUrl::fromLocalFile(temp.filePath(QStringLiteral("A"))));
    control()->pasteAsSymlinks();
    const QString link = temp.filePath(QStringLiteral("A/report.txt"));
    // Tests for a link and not just for a file, because an ordinary copy under the same name would
    // also exist.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(link).isSymLink(); }, 30s));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), source);

    // Ctrl+Shift over a component links the dragged file there.
    EXPECT_EQ(dropOn(titlePoint(QStringLiteral("B")), {QUrl::fromLocalFile(source)},
                  Qt::ControlModifier | Qt::ShiftModifier, Qt::MoveAction | Qt::CopyAction | Qt::LinkAction),
        Qt::LinkAction);
    // The drop on B goes one level deeper than the paste into A, so the two links of the same name
    // do not collide.
    const QString dropped = temp.filePath(QStringLiteral("A/B/report.txt"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(dropped).isSymLink(); }, 30s));
    EXPECT_EQ(QFileInfo(dropped).symLinkTarget(), source);
}

// A component's menu adds its folder to the favourites, and once it is one, removes only the link.
TEST_F(PathBarOperations, theMenuAddsTheFolderToFavouritesAndRemovesItAgain)
{
    // Must live until the end of the test, as both the adding and the removing work on the
    // favourites it provides.
    OwnFavorites favorites;
    ASSERT_TRUE(OwnFavorites::loaded());
    temp.mkdir(QStringLiteral("A/B"));
    goTo(temp.filePath(QStringLiteral("A/B")));
    showBar();
    QSignalSpy shown(control(), &MyPathControl::contextMenuShown);
    // Opens the menu of component A and chooses its favourites item, which must read `title`.
    const auto choose = [&](const QString& id, const QString& title) {
        // This lambda returns nothing, so ASSERT is allowed, but a failure leaves only the lambda
        // and the test goes on after it.
        control()->showContextMenu(titlePoint(QStringLiteral("A")));
        ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
        QPointer<QMenu> menu = shown.takeFirst().first().value<QMenu*>();
        ASSERT_TRUE(menu);
        // Finds the action by its object name, so a wrong title shows up as its own failure and
        // not as a missing item.
        QAction* item = menu->findChild<QAction*>(id);
        ASSERT_TRUE(item) << menuTitles(menu.data()).join(u'|').toStdString();
        EXPECT_EQ(item->text(), title);
        item->trigger();
        // Triggering may already have closed and deleted the menu; the QPointer is then null and
        // there is nothing left to close.
        if (menu)
            menu->close();
    };
    // Only the path where the link is to appear; nothing exists there yet.
    const QString link = favorites.entry(QStringLiteral("A"));
    choose(QStringLiteral("addToFav"), QStringLiteral("Add to Favorites"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(link).isSymLink(); }, 30s));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), temp.filePath(QStringLiteral("A")));

    // The link on disk is not enough: the list of favourites has to take it in as well before the
    // menu offers to remove it. A size of exactly 1 also means that the list began empty.
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 1; }));
    choose(QStringLiteral("removeFromFav"), QStringLiteral("Remove from Favorites"));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo(link).isSymLink(); }, 30s));
    // B is still in place, so the removal deleted the link and did not follow it into the real
    // folder.
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("A/B"))).isDir());
}
