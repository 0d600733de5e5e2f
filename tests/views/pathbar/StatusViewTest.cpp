/*
 * Drives a status view in a real window and checks which of its three forms it takes: the
 * interactive path control, the path as a string, or the search form. Each test first goes to a
 * folder made in the temporary directory, then shows the view with showStatus(). The tests then
 * change the shared preferences or the navigation states and read the result back from the view.
 * The preferences are one shared object, so tests that depend on the path bar setting set it
 * themselves.
 */
#include "PathBarFixture.h"

#include "views/pathbar/StatusView.h"

#include <QClipboard>
#include <QMimeData>

class StatusViewTest : public PathBarFixture
{
protected:
    // Returns void because the ASSERT_ macros need it. The view is built on the fixture's states,
    // so goTo() comes first in each test.
    void showStatus(int width = 600)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        status = new StatusView(states.get(), window.get());
        layout->addWidget(status);
        // The stretch takes the spare height of the 120-pixel window, so the view keeps its own
        // height.
        layout->addStretch();
        window->resize(width, 120);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        bar = status->pathBar();
    }
    // Owned by window as its child, so it is valid only as long as that window.
    StatusView* status = nullptr;
};

TEST_F(StatusViewTest, theFormFollowsTheSettingTheSearchAndTheTypedPathRequest)
{
    temp.mkdir(QStringLiteral("Folder"));
    goTo(temp.filePath(QStringLiteral("Folder")));
    showStatus();
    struct Case
    {
        qint64 pathBar;
        bool searching;
        bool querying;
        bool goToFolder;
        StatusView::Form form;
    };
    // A typed path request wins over a search, and a search wins over the setting: the last row
    // has setting 1 and a search, yet the request makes it interactive. Either searching or
    // querying is enough for the search form.
    const Case cases[] = {
        {2, false, false, false, StatusView::Form::interactive},
        {1, false, false, false, StatusView::Form::pathString},
        {1, false, false, true, StatusView::Form::interactive},
        {2, true, false, false, StatusView::Form::search},
        {1, false, true, false, StatusView::Form::search},
        {1, true, false, true, StatusView::Form::interactive},
    };
    for (const Case& test : cases) {
        Preferences::shared().setPathBar(test.pathBar);
        states->isQuerying = test.querying;
        states->setIsSearching(test.searching);
        states->setGoToFolder(test.goToFolder);
        EXPECT_EQ(status->form(), test.form)
            << test.pathBar << test.searching << test.querying << test.goToFolder;
        // The request is withdrawn and the event loop run, so that neither the request nor pending
        // events carry over into the next row.
        states->setGoToFolder(false);
        spinEventLoop(std::chrono::milliseconds(30));
    }
}

TEST_F(StatusViewTest, aClickOnThePathStringOpensTheTypedPathAndItsEndBringsTheStringBack)
{
    temp.mkdir(QStringLiteral("Folder"));
    goTo(temp.filePath(QStringLiteral("Folder")));
    Preferences::shared().setPathBar(1);
    showStatus();
    ASSERT_EQ(status->form(), StatusView::Form::pathString);
    QTest::mouseClick(status->pathStringView(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    EXPECT_TRUE(states->goToFolder());
    EXPECT_EQ(status->form(), StatusView::Form::interactive);
    // Escape has to reach a field that is already being edited, and editing may begin only after
    // events are handled.
    ASSERT_TRUE(waitUntil([&] { return status->pathBar()->textField()->isEditing(); }));
    QTest::keyClick(status->pathBar()->textField(), Qt::Key_Escape);
    EXPECT_EQ(status->form(), StatusView::Form::pathString);
}

TEST_F(StatusViewTest, itsMenuCopiesThePathMovesTheBarAndSwitchesForms)
{
    temp.mkdir(QStringLiteral("Folder"));
    goTo(temp.filePath(QStringLiteral("Folder")));
    Preferences::shared().setPathBar(1);
    showStatus();
    // Position 1 is the top, so there the menu offers the move to the bottom.
    for (const qint64 position : {2, 1}) {
        Preferences::shared().setPathBarPosition(position);
        std::unique_ptr<QMenu> menu(status->statusViewMenu(nullptr));
        EXPECT_EQ(menuTitles(menu.get()),
            (QStringList {"Copy Path", "Go to Folder", "-", position == 1 ? "Move to Bottom" : "Move to Top",
                "Show as Interactive Path Control", "Hide Path Bar"}));
    }
    // A known text first, so a copy that does nothing cannot pass on an earlier clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    status->copyCurrentPath();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text(), temp.filePath(QStringLiteral("Folder")));
    status->setPathBarPosition(1);
    EXPECT_EQ(Preferences::shared().pathBarPosition(), 1);
    status->showInteractivePathControl();
    EXPECT_TRUE(waitUntil([&] { return status->form() == StatusView::Form::interactive; }));
}

TEST_F(StatusViewTest, aLongPathKeepsItsEndVisible)
{
    // Thirty nested levels and the last folder make 267 characters, far too many for 400 pixels,
    // so the start must give way to an ellipsis.
    QString relative;
    for (int i = 0; i < 30; ++i)
        relative += QStringLiteral("Level %1/").arg(i);
    relative += QStringLiteral("The End");
    temp.mkdir(relative);
    goTo(temp.filePath(relative));
    Preferences::shared().setPathBar(1);
    showStatus(400);
    EXPECT_EQ(status->height(), PathController::barHeight);
    const QString shown = status->shownPathString();
    EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/The End"))) << shown.toStdString();
}

TEST_F(StatusViewTest, theSearchFormShowsTheSearchedFoldersName)
{
    temp.mkdir(QStringLiteral("Searched"));
    goTo(temp.filePath(QStringLiteral("Searched")));
    showStatus();
    states->setIsSearching(true);
    ASSERT_EQ(status->form(), StatusView::Form::search);
    EXPECT_EQ(status->shownSearchText(), QStringLiteral("Searched"));
}
