/*
 * Checks that a renamed folder stays selected in the sidebars that had it selected, while the
 * others are left alone. Three sidebars, the fixture's own and two built here, show one shared
 * tree. A node's key includes its path, so a rename changes it, and the operation leaves the new
 * key as a pending selection in the affected controllers. The tests read those pending keys inside
 * the completion callback, before a reload can use them up, and one then checks the selection
 * after the reload.
 */
#include "SidebarFixture.h"

#include "model/operations/FileOperation.h"
#include "model/operations/ProgressCenter.h"
#include "platform/FileSystem.h"

#include <QFileInfo>

namespace {

// The window's sidebar and two more over the same tree, each showing the Home folder's rows.
class SidebarRename : public SidebarFixture
{
protected:
    void SetUp() override
    {
        SidebarFixture::SetUp();
        temp.mkdir(QStringLiteral("Projects"));
        temp.mkdir(QStringLiteral("Other"));
        temp.write(QStringLiteral("notes.txt"), "notes");
        showSidebar();
        for (auto& window : others) {
            // Each window gets its own state. Navigation and view keep to the order of what they
            // are built from, as both are handed plain pointers.
            window.states = std::make_unique<States>();
            window.navigation = std::make_unique<WindowNavigation>(window.states.get());
            window.view = std::make_unique<DirsView>(window.states.get(), window.navigation.get());
            window.view->resize(300, 600);
            window.view->show();
        }
        // A node can be selected in a sidebar once it has a row there, so this waits until
        // Projects is indexed in all three.
        ASSERT_TRUE(waitUntil([&] {
            const DirItemPtr projects = nodeAt(temp.filePath(QStringLiteral("Projects")));
            if (!projects || !rowOf(projects).isValid())
                return false;
            for (const auto& window : others)
                if (!window.view->controller()->dataSource()->indexOf(projects).isValid())
                    return false;
            return true;
        }));
    }
    void TearDown() override
    {
        // The view goes first because it was given plain pointers to the other two; the base class
        // then takes down what the windows share.
        for (auto& window : others) {
            window.view.reset();
            window.navigation.reset();
            window.states.reset();
        }
        SidebarFixture::TearDown();
    }

    // Renames through the operation and gives each sidebar's pending selection as the rename's end
    // left it, before any reload.
    std::vector<std::optional<QString>> renameAndReadPending(const QString& from, const QString& to)
    {
        // The order is the fixture's sidebar, others[0], others[1], and the expected lists in the
        // tests follow it.
        std::vector<std::optional<QString>> pending;
        bool done = false;
        FileOperation(states.get()).performRename(temp.filePath(from), temp.filePath(to), false, [&](bool renamed) {
            EXPECT_TRUE(renamed);
            pending.push_back(view->controller()->pendingSelectionIdString);
            for (const auto& window : others)
                pending.push_back(window.view->controller()->pendingSelectionIdString);
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return pending;
    }

    // Members are destroyed in reverse order, so the view also goes first when a window is
    // destroyed without TearDown().
    struct Window
    {
        std::unique_ptr<States> states;
        std::unique_ptr<WindowNavigation> navigation;
        std::unique_ptr<DirsView> view;
    };
    Window others[2];
};

} // namespace

TEST_F(SidebarRename, aRenamedFolderStaysSelectedInEverySidebarThatSelectedIt)
{
    const DirItemPtr projects = nodeAt(temp.filePath(QStringLiteral("Projects")));
    view->controller()->selectNode(projects);
    others[0].view->controller()->selectNode(projects);
    others[1].view->controller()->selectNode(nodeAt(temp.filePath(QStringLiteral("Other"))));
    // The third sidebar selected another folder and already waits for a selection of its own,
    // which the rename must not overwrite.
    others[1].view->controller()->pendingSelectionIdString = QStringLiteral("home:elsewhere");

    const QString renamedKey = QStringLiteral("home:") + temp.filePath(QStringLiteral("Plans"));
    const std::vector<std::optional<QString>> pending
        = renameAndReadPending(QStringLiteral("Projects"), QStringLiteral("Plans"));
    EXPECT_EQ(pending,
        (std::vector<std::optional<QString>> {renamedKey, renamedKey, QStringLiteral("home:elsewhere")}));

    // The reload after the rename selects the folder under its new name.
    EXPECT_TRUE(relistUntil(homeNode(), {QStringLiteral("Other"), QStringLiteral("Plans")}));
    // Compared by key, since the reload may bring a new node for the renamed folder.
    EXPECT_TRUE(waitUntil([&] {
        const DirItemPtr selected = view->controller()->selectedNode();
        return selected && selected->key() == renamedKey;
    }));
}

// A batch gathers the sidebars' selections once for all its items.
TEST_F(SidebarRename, foldersRenamedInOneBatchStaySelectedInTheSidebarsThatSelectedThem)
{
    // Two sidebars select different folders of the batch and the third selects nothing, so each
    // must get its own new key and the last none.
    view->controller()->selectNode(nodeAt(temp.filePath(QStringLiteral("Projects"))));
    others[0].view->controller()->selectNode(nodeAt(temp.filePath(QStringLiteral("Other"))));
    const auto at = [&](const char* name) { return localFileURL(temp.filePath(QLatin1String(name))); };
    std::vector<std::optional<QString>> pending;
    bool done = false;
    FileOperation::create(states.get())
        ->batchRename({{at("notes.txt"), at("notes 2.txt")}, {at("Projects"), at("Plans")},
                          {at("Other"), at("Others")}},
            [&] {
                pending.push_back(view->controller()->pendingSelectionIdString);
                for (const auto& window : others)
                    pending.push_back(window.view->controller()->pendingSelectionIdString);
                done = true;
            });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const QString home = QStringLiteral("home:");
    // Projects became Plans and Other became Others; the renamed file notes.txt leaves no trace in
    // the selections.
    EXPECT_EQ(pending,
        (std::vector<std::optional<QString>> {home + temp.filePath(QStringLiteral("Plans")),
            home + temp.filePath(QStringLiteral("Others")), std::nullopt}));
    // This fixture's TearDown() does not itself wait for operations, so the test does before its
    // folders go.
    EXPECT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }));
}

TEST_F(SidebarRename, renamingAFileOrAnotherFolderLeavesTheSelectionAlone)
{
    view->controller()->selectNode(nodeAt(temp.filePath(QStringLiteral("Projects"))));
    const std::vector<std::optional<QString>> none {std::nullopt, std::nullopt, std::nullopt};
    // The new name begins with that of the selected folder, yet a file's rename must not touch the
    // selection.
    EXPECT_EQ(renameAndReadPending(QStringLiteral("notes.txt"), QStringLiteral("Projects.txt")), none);
    EXPECT_EQ(renameAndReadPending(QStringLiteral("Other"), QStringLiteral("Others")), none);
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Others"))).isDir());
}

TEST_F(SidebarRename, aLinkedFolderKeepsItsPathAndTakesTheHashOfItsNewName)
{
    const QString target = temp.mkdir(QStringLiteral("Projects/Deep"));
    temp.symlink(target, QStringLiteral("Shortcut"));
    EXPECT_TRUE(relistUntil(homeNode(), {QStringLiteral("Other"), QStringLiteral("Projects"), QStringLiteral("Shortcut")}));
    // The link is looked up by its own name, because its path is not the place where it lies, as
    // the ASSERT_NE below confirms.
    DirItemPtr link;
    for (const DirItemPtr& child : *homeNode()->children)
        if (child->originalName == QLatin1String("Shortcut"))
            link = child;
    ASSERT_TRUE(link);
    ASSERT_NE(link->path, urlPath(link->originalUrl));
    view->controller()->selectNode(link);

    const std::vector<std::optional<QString>> pending
        = renameAndReadPending(QStringLiteral("Shortcut"), QStringLiteral("Link"));
    // The prefix comes from the link's new location, the rest from the unchanged path: for Link
    // that is hashPrefix of ".../Link" followed by link->path.
    const QString expected = hashPrefix(fileURL(temp.filePath(QStringLiteral("Link")), true)) + link->path;
    EXPECT_EQ(pending, (std::vector<std::optional<QString>> {expected, std::nullopt, std::nullopt}));
}
