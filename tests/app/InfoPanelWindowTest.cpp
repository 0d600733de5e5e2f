/*
 * Opens the info panel in two ways, from the View menu and by a request to show an item's
 * properties, and checks what the panel then describes. The menu test reads the item's title,
 * which changes between Show and Hide, and follows the choice into a second folder. The request
 * test resolves a file address to a target and opens a window from it.
 */
#include "WindowFixture.h"

#include "app/AppRequests.h"
#include "app/AppWindows.h"
#include "views/info/InfoView.h"
#include "views/info/ItemHeader.h"
#include "views/info/SingleFileInfoView.h"

#include <QMenu>
#include <QMenuBar>
#include <QSplitter>

namespace {

// Finds an item of the View menu by its exact title, or returns null. text() returns a copy, so
// removing the mnemonic's ampersand leaves the menu's own title alone.
QAction* viewMenuItem(BrowserWindow* window, const QString& text)
{
    for (QAction* action : window->menuBar()->actions()) {
        QMenu* menu = action->menu();
        if (!menu || action->text().remove(QLatin1Char('&')) != QLatin1String("View"))
            continue;
        // Announced before the items are read, so that their titles fit the present state; no menu
        // pops up.
        emit menu->aboutToShow();
        for (QAction* item : menu->actions()) {
            if (item->text() == text)
                return item;
        }
    }
    return nullptr;
}

TEST_F(WindowFixture, theViewMenuShowsTheInfoPanelBesideTheFilesAndEachFolderKeepsItsChoice)
{
    temp.mkdir("Docs");
    temp.write("Docs/notes.txt", "hello");
    BrowserWindow* window = openWindow();
    activate(window);
    ASSERT_TRUE(waitUntil([&] { return keyWindowStates() == statesOf(window); }));
    ContentView* content = window->currentContent();
    // A window that does not show the panel has built none.
    EXPECT_TRUE(window->findChildren<InfoView*>().isEmpty());

    QAction* show = viewMenuItem(window, QStringLiteral("Show File Info"));
    ASSERT_TRUE(show);
    show->trigger();
    ASSERT_TRUE(waitUntil([&] { return !window->findChildren<InfoView*>().isEmpty(); }));
    InfoView* panel = content->infoView();
    // Exactly one panel may exist, the one the content view hands out.
    EXPECT_EQ(window->findChildren<InfoView*>(), QList<InfoView*> {panel});
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    // At the trailing edge of the files, at its own width, the files keeping room beside it.
    EXPECT_EQ(panel->width(), InfoView::panelWidth);
    // Both positions are mapped to the window, since each widget's own x counts from its parent.
    // The files must have at least 352 to the left of the panel.
    EXPECT_GE(panel->mapTo(window, QPoint()).x(), content->fileArea()->mapTo(window, QPoint()).x() + 352);
    EXPECT_TRUE(waitUntil([&] { return panel->content() == InfoContent::CurrentFolder; }));
    EXPECT_TRUE(viewMenuItem(window, QStringLiteral("Hide File Info")));

    // Remembered for the folder: another folder follows the window's default, the first keeps it.
    States* states = statesOf(window);
    // Decides what the next folder should show. If the choice was remembered for the first folder,
    // Docs falls back to the hidden default; if not, the panel stays open in Docs.
    const bool remembered = states->folderRemembered();
    ASSERT_TRUE(goTo(states, QStringLiteral("Docs")));
    EXPECT_EQ(panel->isVisible(), !remembered);
    // Flips whichever state Docs came up in: a hidden panel is shown when remembered is true, and
    // a visible one is hidden when it is false. The panel therefore ends up visible exactly when
    // remembered is true.
    viewMenuItem(window, remembered ? QStringLiteral("Show File Info") : QStringLiteral("Hide File Info"))
        ->trigger();
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() == remembered; }));
}

TEST_F(WindowFixture, showItemPropertiesOpensTheItemsFolderWithThePanelDescribingIt)
{
    const QString folder = temp.mkdir("Reports");
    const QString file = temp.write("Reports/q3.csv", "a,b\n");
    AppRequest request;
    request.kind = AppRequest::Kind::Properties;
    // Items travel in the request as URL strings, while the resolved selection holds plain paths.
    request.items = {QUrl::fromLocalFile(file).toString()};
    const ResolvedRequest resolved = resolveRequest(request);
    ASSERT_EQ(resolved.targets.size(), 1);
    EXPECT_TRUE(resolved.targets.first().showInfo);
    EXPECT_EQ(resolved.targets.first().selection, QStringList {file});

    auto* window = qobject_cast<BrowserWindow*>(openAppWindow(resolved.targets.first()));
    ASSERT_TRUE(window);
    InfoView* panel = window->currentContent()->infoView();
    // Opening lists the folder and selects the file over several turns of the event loop, so the
    // panel may describe something else before it gets to the single item.
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->content() == InfoContent::Single; }));
    EXPECT_EQ(panel->singleView()->section<ItemHeader>()->nameText(), QStringLiteral("q3.csv"));
    // The window shows the folder that holds the file; the file itself is only selected in it.
    EXPECT_EQ(statesOf(window)->currDir()->path, folder);
    window->close();
}

} // namespace
