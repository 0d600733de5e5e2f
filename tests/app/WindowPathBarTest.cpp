/*
 * Checks where the path bar lies, how folders open in new tabs and windows from the path bar, the
 * sidebar and the file views, and how the typed location takes and returns the keyboard. The tests
 * create folders under temp and move there with goTo or by typing. Tabs and windows are counted
 * right after a request, while the folder they show loads later and is polled through currDir(). A
 * new tab is expected directly after the one that asked, and a new window last in
 * group->windows().
 */
#include "WindowFixture.h"

#include "platform/FileSystem.h"
#include "views/common/FileViewController.h"
#include "views/grid/MyCollectionView.h"
#include "views/list/FilesList.h"
#include "views/pathbar/MyPathCell.h"
#include "views/pathbar/MyPathControl.h"
#include "views/pathbar/PathBarTextField.h"
#include "views/pathbar/PathController.h"
#include "views/pathbar/StatusView.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/table/MyTableView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>

#include <sys/stat.h>

namespace {

// One combination of the settings that decide about the bar, with the place it should take.
struct PathBarPlace
{
    qint64 position;
    bool showPathBar;
    bool goToFolder;
    enum { hidden, top, bottom } expected;
};

// The bar's rectangle in the tab's coordinates.
QRect rectInTab(const ContentView* content, const QWidget* widget)
{
    // The bar, the files and the sidebar need not share a parent, so their own geometry() values
    // could not be compared. mapTo requires content to be an ancestor of widget.
    return QRect(widget->mapTo(content, QPoint(0, 0)), widget->size());
}

// A window of 1000 by 640, active, on the folder "Documents".
class PathBarWindow : public WindowFixture
{
protected:
    // Returns null when the folder is not reached, so callers assert the result before they use
    // it.
    ContentView* openOnDocuments()
    {
        temp.mkdir(QStringLiteral("Documents"));
        BrowserWindow* window = openWindow();
        window->resize(1000, 640);
        activate(window);
        ContentView* content = window->currentContent();
        return goTo(content->states(), QStringLiteral("Documents")) ? content : nullptr;
    }
};

TEST_F(PathBarWindow, thePathBarHeadsTheDetailColumnOrSpansTheTabAlongTheBottom)
{
    ContentView* content = openOnDocuments();
    ASSERT_TRUE(content);
    States* states = content->states();

    // The position picks the edge, 1 for the top and 2 for the bottom, and either showPathBar or a
    // request to go to a folder makes the bar appear. Positions 0 and 3 name no edge, so the bar
    // stays hidden although it is switched on.
    const PathBarPlace places[] = {
        {1, true, false, PathBarPlace::top},
        {2, true, false, PathBarPlace::bottom},
        {1, false, false, PathBarPlace::hidden},
        {2, false, true, PathBarPlace::bottom},
        {1, false, true, PathBarPlace::top},
        {0, true, false, PathBarPlace::hidden},
        {3, true, false, PathBarPlace::hidden},
    };
    for (const PathBarPlace& place : places) {
        SCOPED_TRACE(testing::Message() << "position " << place.position << " shown " << place.showPathBar
                                        << " go to folder " << place.goToFolder);
        // Typing in the bar ends when it moves or hides (the field lets go of the request when it
        // loses the focus), so each row asks for the typed path afresh once that has happened.
        states->setGoToFolder(false);
        spinEventLoop(std::chrono::milliseconds(50));
        Preferences::shared().setPathBarPosition(place.position);
        states->showPathBar.setValue(place.showPathBar);
        spinEventLoop(std::chrono::milliseconds(50));
        // Asked for only after the position and visibility have settled, as their change would end
        // the typing again.
        states->setGoToFolder(place.goToFolder);
        spinEventLoop(std::chrono::milliseconds(30));
        StatusView* bar = content->pathBar();
        // Stops the test on a mismatch, because the geometry checks below mean nothing for a bar
        // in the wrong state.
        ASSERT_EQ(bar->isVisible(), place.expected != PathBarPlace::hidden);
        if (place.expected == PathBarPlace::hidden)
            continue;
        const QRect barRect = rectInTab(content, bar);
        const QRect files = rectInTab(content, content->fileArea());
        const QRect sidebar = rectInTab(content, content->dirsView());
        EXPECT_EQ(barRect.height(), PathController::barHeight);
        if (place.expected == PathBarPlace::top) {
            EXPECT_LE(barRect.bottom(), files.top());
            EXPECT_EQ(barRect.left(), files.left());
            // The top bar belongs to the files' column and begins beyond the sidebar, whereas the
            // bottom one lies under both and is as wide as the tab.
            EXPECT_GT(barRect.left(), sidebar.right());
        } else {
            EXPECT_GT(barRect.top(), files.bottom());
            EXPECT_GT(barRect.top(), sidebar.bottom());
            EXPECT_EQ(barRect.width(), content->width());
        }
    }
    // Ends the typing left over from the rows, so that the bar shows its path components and not
    // the text field.
    states->setGoToFolder(false);

    // The interactive bar shows the tab's folder.
    Preferences::shared().setPathBarPosition(2);
    states->showPathBar.setValue(true);
    MyPathControl* control = content->pathBar()->pathBar()->pathControl();
    ASSERT_TRUE(waitUntil([&] {
        const MyPathComponentCell* last = control->cell().lastComponent();
        return last && last->title() == QStringLiteral("Documents");
    }));
}

// The path bar's menu and the sidebar's node menu open places in a new tab right after their own
// tab, or in a new window.
TEST_F(WindowFixture, thePathBarAndTheSidebarOpenFoldersInNewTabsAndWindows)
{
    temp.mkdir(QStringLiteral("Work/Reports"));
    temp.mkdir(QStringLiteral("Music"));
    BrowserWindow* window = openWindow();
    window->resize(1000, 640);
    activate(window);
    // A second tab tells "right after its own tab" from "at the end": asked from tab 0, the new
    // tab must get index 1 and not 2.
    window->addTab();
    ASSERT_TRUE(waitUntil([&] { return statesOf(window, 1)->currDir() != nullptr; }));
    window->setCurrentIndex(0);
    ContentView* content = window->currentContent();
    ASSERT_TRUE(goTo(content->states(), QStringLiteral("Work/Reports")));
    MyPathControl* control = content->pathBar()->pathBar()->pathControl();
    // The menu helper looks components up by title, so the bar must have caught up with the new
    // folder first.
    ASSERT_TRUE(waitUntil([&] {
        const MyPathComponentCell* last = control->cell().lastComponent();
        return last && last->title() == QStringLiteral("Reports");
    }));

    QSignalSpy shown(control, &MyPathControl::contextMenuShown);
    // Opens the context menu on the named component and triggers the named item. A failed
    // assertion in here leaves only the lambda, so the callers check the tab or window count
    // themselves.
    const auto chooseFromBarMenu = [&](const QString& component, const QString& item) {
        // Stays empty when no component has that title or the component is not drawn, which the
        // assertion after the loop catches.
        QRectF rect;
        for (const auto& cell : control->cell().components()) {
            if (cell->title() == component)
                rect = control->cell().drawnRects().value(cell.get());
        }
        ASSERT_FALSE(rect.isEmpty());
        // A point within the component, a third of the way along it: a left edge of 30 and a width
        // of 60 give x = 50.
        const QPoint at(qRound(rect.left() + rect.width() / 3), qRound(rect.center().y()));
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &click);
        ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
        // Taking the entry out empties the spy, so the next call can again wait for a count of
        // exactly 1.
        auto* menu = shown.takeFirst().first().value<QMenu*>();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == item)
                chosen = action;
        }
        ASSERT_TRUE(chosen);
        // The menu is closed before the item is triggered, so no popup is open while the new tab
        // or window appears. The action must outlive that close.
        menu->close();
        chosen->trigger();
    };

    chooseFromBarMenu(QStringLiteral("Work"), QStringLiteral("Open in New Tab"));
    ASSERT_EQ(window->tabCount(), 3);
    // The new tab is also the current one; the tab that was at 1 has moved to 2.
    EXPECT_EQ(window->currentIndex(), 1);
    EXPECT_TRUE(waitUntil([&] {
        const DirItemPtr dir = statesOf(window, 1)->currDir();
        return dir && dir->path == temp.filePath(QStringLiteral("Work"));
    }));

    // Back to the first tab, since control belongs to its path bar.
    window->setCurrentIndex(0);
    chooseFromBarMenu(QStringLiteral("Work"), QStringLiteral("Open in New Window"));
    ASSERT_EQ(group->windows().size(), 2);
    BrowserWindow* second = group->windows().last();
    ASSERT_EQ(second->tabCount(), 1);
    EXPECT_TRUE(waitUntil([&] {
        const DirItemPtr dir = statesOf(second)->currDir();
        return dir && dir->path == temp.filePath(QStringLiteral("Work"));
    }));
    // A new window leaves the tabs of the first one as they were.
    EXPECT_EQ(window->tabCount(), 3);

    // The sidebar's node: the folder a tab shows, opened elsewhere by its place in the tree.
    ASSERT_TRUE(goTo(statesOf(window, 2), QStringLiteral("Music")));
    window->setCurrentIndex(2);
    MyOutlineView* outline = window->contentAt(2)->dirsView()->outlineView();
    // performAction works on affectedItem, so setting it stands in for opening the menu on that
    // node.
    outline->affectedItem = statesOf(window, 2)->currDir();
    outline->performAction(Command::openNewTab);
    ASSERT_EQ(window->tabCount(), 4);
    EXPECT_EQ(window->currentIndex(), 3);
    EXPECT_TRUE(waitUntil([&] {
        const DirItemPtr dir = statesOf(window, 3)->currDir();
        return dir && dir->path == temp.filePath(QStringLiteral("Music"));
    }));

    // Set afresh from tab 2, so the second action does not depend on what the first one left
    // behind.
    outline->affectedItem = statesOf(window, 2)->currDir();
    outline->performAction(Command::openNewWin);
    ASSERT_EQ(group->windows().size(), 3);
    EXPECT_TRUE(waitUntil([&] {
        const DirItemPtr dir = statesOf(group->windows().last())->currDir();
        return dir && dir->path == temp.filePath(QStringLiteral("Music"));
    }));
}

} // namespace

TEST_F(WindowFixture, theTableOpensFoldersInNewTabsAndWindows)
{
    temp.mkdir(QStringLiteral("Music"));
    BrowserWindow* window = openWindow();
    activate(window);
    auto* table = window->currentContent()->findChild<MyTableView*>();
    ASSERT_TRUE(table);
    // A folder row's URL, with its closing slash.
    const QUrl music = QUrl::fromLocalFile(temp.filePath(QStringLiteral("Music")) + QLatin1Char('/'));

    // The signal is emitted directly, so this checks the way from the controller to the window and
    // not the click or menu that leads to it.
    emit table->inputController->openInNewTabRequested(music);
    ASSERT_EQ(window->tabCount(), 2);
    EXPECT_TRUE(waitUntil([&] {
        const DirItemPtr dir = statesOf(window, 1)->currDir();
        return dir && dir->path == temp.filePath(QStringLiteral("Music"));
    }));

    emit table->inputController->openInNewWindowRequested(music);
    ASSERT_EQ(group->windows().size(), 2);
    EXPECT_TRUE(waitUntil([&] {
        const DirItemPtr dir = statesOf(group->windows().last())->currDir();
        return dir && dir->path == temp.filePath(QStringLiteral("Music"));
    }));

    // A folder whose name is not UTF-8 takes a tab of its own too, its name kept byte for byte.
    const QByteArray raw = encodedFileName(temp.path()) + "/caf\xe9";
    // The byte E9 begins a longer UTF-8 sequence that never comes, so the folder is made from the
    // raw bytes with the system call.
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    // The decoded form is what currDir() must report in the end, so a byte lost on the way through
    // the URL would show as a different path.
    const QString odd = decodedFileName(raw);
    emit table->inputController->openInNewTabRequested(localFileURL(odd + QLatin1Char('/')));
    ASSERT_EQ(window->tabCount(), 3);
    EXPECT_TRUE(waitUntil([&] {
        // A new tab opens right after the one asked from.
        const DirItemPtr dir = statesOf(window, 1)->currDir();
        return dir && dir->path == odd;
    }));
}

// The list and the icon grid are built when the window first shows them; their folders still open
// in new tabs and windows as the table's do.
TEST_F(WindowFixture, aViewBuiltOnItsFirstShowingOpensFoldersInNewTabsAndWindows)
{
    temp.mkdir(QStringLiteral("Music"));
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    // The view type is kept in the shared settings: later tests expect the table.
    const auto restore = qScopeGuard([&] { states->setViewType(FileViewType::Table); });
    const QUrl music = QUrl::fromLocalFile(temp.filePath(QStringLiteral("Music")) + QLatin1Char('/'));
    // Fixed to the tab that asks, so the lookups below do not pick up a view in one of the tabs
    // opened later.
    QWidget* content = window->currentContent();
    // The host is a lookup and not a pointer, because the view does not exist until its type is
    // first shown.
    const struct {
        FileViewType type;
        std::function<FileView*()> host;
    } cases[] {
        {FileViewType::List, [&] { return content->findChild<FilesList*>(); }},
        {FileViewType::Icons, [&] { return content->findChild<MyCollectionView*>(); }},
    };
    for (const auto& step : cases) {
        const FileViewType type = step.type;
        const std::function<FileView*()>& host = step.host;
        SCOPED_TRACE(int(type));
        // Makes sure that the view really is built late; one that already existed would not test
        // the late connection.
        ASSERT_FALSE(host());
        states->setViewType(type);
        ASSERT_TRUE(waitUntil([&] { return host() != nullptr; }));
        // Tabs and windows pile up over the passes, so the counts are relative: tabs go from 1 to
        // 2 in the first pass and from 2 to 3 in the second.
        const int tabs = window->tabCount();
        emit host()->inputController->openInNewTabRequested(music);
        ASSERT_EQ(window->tabCount(), tabs + 1);
        const int windows = int(group->windows().size());
        emit host()->inputController->openInNewWindowRequested(music);
        ASSERT_EQ(group->windows().size(), windows + 1);
        // The window just opened may have taken the activation, so the first one gets it back
        // before the next view is shown.
        activate(window);
    }
}

// Typing a location (Ctrl+L), then Return or Escape, hands the keyboard back to the file view: Down
// moves in the files there, it opens no folder of the sidebar.
TEST_F(PathBarWindow, aTypedLocationHandsTheKeyboardBackToTheFileView)
{
    // Two files, so that the last one, which End selects, differs from the first.
    temp.write(QStringLiteral("Music/a.txt"), "a");
    temp.write(QStringLiteral("Music/b.txt"), "b");
    ContentView* content = openOnDocuments();
    ASSERT_TRUE(content);
    QWidget* window = content->window();
    States* states = content->states();
    PathBarTextField* field = content->pathBar()->pathBar()->textField();
    const QString music = temp.filePath(QStringLiteral("Music"));
    // The order matters: Return goes from Documents to Music, and Escape then starts in Music and
    // has to stay there. That is why both passes expect the same folder.
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "Return" : "Escape");
        QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->hasFocus(); }));
        if (accepted) {
            field->selectAll();
            QTest::keyClicks(field, music);
            // The typed path is judged some time after the last key, so Return waits until it
            // counts as valid.
            ASSERT_TRUE(waitUntil([&] { return field->hasValidInput() == true; }));
        }
        QTest::keyClick(field, accepted ? Qt::Key_Return : Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !field->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] {
            const DirItemPtr dir = states->currDir();
            return dir && dir->path == music;
        }));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_TRUE(focused == content->fileArea() || content->fileArea()->isAncestorOf(focused))
            << focused->metaObject()->className();
        auto* table = content->findChild<MyTableView*>();
        ASSERT_TRUE(table);
        EXPECT_EQ(focused, table);
        // The rows arrive after the folder does; on an empty table the keys below would have
        // nothing to select.
        ASSERT_TRUE(waitUntil([&] { return table->model() && table->model()->rowCount() == 2; }));
        EXPECT_FALSE(content->dirsView()->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Down);
        QTest::keyClick(focused, Qt::Key_End);
        // End selects the folder's last file; the window stays in the folder.
        EXPECT_TRUE(waitUntil([&] {
            const QList<FileItemPtr> selected = states->selection();
            return selected.size() == 1 && selected.first()->fullFileName == QStringLiteral("b.txt");
        }));
        // Had the keys gone to the sidebar, they could have moved to another folder.
        EXPECT_EQ(states->currDir()->path, music);
    }
}

// Ctrl+L and F6 open the location with the current path selected, so that typing replaces it.
TEST_F(PathBarWindow, theLocationOpensWithItsPathSelectedFromCtrlLAndF6)
{
    temp.mkdir(QStringLiteral("Music"));
    ContentView* content = openOnDocuments();
    ASSERT_TRUE(content);
    QWidget* window = content->window();
    PathBarTextField* field = content->pathBar()->pathBar()->textField();
    const QString music = temp.filePath(QStringLiteral("Music"));
    // Both keys go through the same steps; F6 takes no modifier.
    for (const auto& [key, modifiers] : {std::pair(Qt::Key_L, Qt::ControlModifier), std::pair(Qt::Key_F6, Qt::NoModifier)}) {
        SCOPED_TRACE(key);
        QTest::keyClick(window, key, modifiers);
        ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->hasFocus(); }));
        // With an empty field the comparison below would hold without any selection.
        EXPECT_FALSE(field->text().isEmpty());
        EXPECT_EQ(field->selectedText(), field->text());
        // Typed without selecting anything first: the field ends up with this path alone only if
        // the selection was replaced.
        QTest::keyClicks(field, music);
        EXPECT_EQ(field->text(), music);
        // Closes the field, so that the next key has to open it anew.
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !field->isVisible(); }));
    }
}
