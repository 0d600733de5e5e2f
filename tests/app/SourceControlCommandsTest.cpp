/*
 * Fills real menus with SourceControlCommands::fillMenu and checks which items are enabled, what
 * triggering them does to the States they were built for, and which icons they carry. The first
 * two tests put a hand-made GitRepo and, where needed, a selection into the States before the menu
 * is filled. Separators are skipped, so an item is known only by its place among the remaining
 * actions: adding or moving one shifts both the columns of the table and the indexes that are
 * triggered.
 */
#include "app/SourceControlCommands.h"

#include "model/files/FileItem.h"
#include "model/prefs/States.h"
#include "model/tools/GitRepo.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

// The enabled state of the eight items, in menu order.
QList<bool> enabledItems(QMenu& menu)
{
    QList<bool> enabled;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            enabled << action->isEnabled();
    }
    return enabled;
}

GitRepoPtr repo(bool hasRemote, const QList<bool>& staged)
{
    auto r = std::make_shared<GitRepo>();
    r->hasRemote = hasRemote;
    // The last flag is the opposite of the staged one, so no file is half staged. {true, false}
    // gives file0 with only a staged change and file1 with only an unstaged one.
    for (qsizetype i = 0; i < staged.size(); ++i)
        r->statusByRelPath.insert(QStringLiteral("file%1").arg(i),
            GitItemStatus {GitFileStatus::modified, staged.at(i), !staged.at(i)});
    // Ignored files are no change to stage.
    r->statusByRelPath.insert(QStringLiteral("build"), GitItemStatus {GitFileStatus::ignored, false, false});
    return r;
}

} // namespace

TEST(SourceControlCommands, itemsFollowTheWorkTreeAndTheSelection)
{
    struct Case
    {
        const char* name;
        GitRepoPtr repo;
        bool selected;
        QList<bool> enabled; // commit, stage, unstage, stage all, unstage all, discard, pull, push
    };
    // Stage, unstage and discard follow the selection, while stage all and unstage all follow the
    // files: with all staged, stage is still on but stage all is off. Pull and push need a remote.
    const Case cases[] = {
        {"no work tree", nullptr, true, {false, false, false, false, false, false, false, false}},
        {"clean, no remote", repo(false, {}), false, {true, false, false, false, false, false, false, false}},
        {"changes, nothing selected", repo(true, {false, false}), false,
            {true, false, false, true, false, false, true, true}},
        {"all staged", repo(true, {true, true}), true, {true, true, true, false, true, true, true, true}},
        {"some staged", repo(false, {true, false}), true, {true, true, true, true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        States states;
        states.setGitRepo(c.repo);
        if (c.selected)
            states.setSelection({std::make_shared<FileItem>(QUrl::fromLocalFile("/nowhere/a.txt"))});
        QMenu menu;
        SourceControlCommands::fillMenu(menu, &states);
        EXPECT_EQ(enabledItems(menu), c.enabled) << c.name;
    }
    // Without a States the menu still gets its eight items. The parentheses ask for eight copies
    // of false; braces would be read as a list of elements.
    QMenu none;
    SourceControlCommands::fillMenu(none, nullptr);
    EXPECT_EQ(enabledItems(none), QList<bool>(8, false));
}

TEST(SourceControlCommands, anItemRaisesItsRequestOnTheWindowItWasBuiltFor)
{
    States states;
    states.setGitRepo(repo(true, {false}));
    states.setSelection({std::make_shared<FileItem>(QUrl::fromLocalFile("/nowhere/a.txt"))});
    QMenu menu;
    SourceControlCommands::fillMenu(menu, &states);
    QList<QAction*> items;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            items << action;
    }
    ASSERT_EQ(items.size(), 8);
    // Indexes 1 and 6 are stage and pull in the table's order. The repository has a remote and a
    // file is selected because a disabled action ignores trigger().
    items[1]->trigger();
    EXPECT_TRUE(states.gitStage());
    items[6]->trigger();
    EXPECT_TRUE(states.gitPull());
    EXPECT_FALSE(states.gitPush());
}

// No item borrows the folder picture that stands for an unknown symbol; Pull alone shares the
// Downloads arrow.
TEST(SourceControlCommands, eachItemHasAPictureOfItsOwn)
{
    QMenu menu;
    SourceControlCommands::fillMenu(menu, nullptr);
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        const QString name = action->icon().name();
        EXPECT_FALSE(name.isEmpty()) << action->text().toStdString();
        EXPECT_NE(name, QStringLiteral("folder")) << action->text().toStdString();
    }
}
