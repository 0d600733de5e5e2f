/*
 * Checks which source control commands are allowed, and how the menu that offers them is filled.
 * SourceControlFacts is worked out from a States object, that is from its repository and its
 * selection, and then answers for one command at a time. The tests build repositories in memory,
 * so no git work tree is needed. The menu tests fill a ValidatingMenu and compare its titles,
 * separators, commands and icons.
 */
#include "views/menus/SourceControlMenu.h"

#include "model/files/FileItem.h"
#include "model/prefs/States.h"
#include "model/tools/GitRepo.h"
#include "views/menus/ValidatingMenu.h"

#include <gtest/gtest.h>

namespace {

// What the eight commands allow for `states`, in menu order.
QList<bool> allowedCommands(const States* states)
{
    const SourceControlFacts facts = SourceControlFacts::of(states);
    QList<bool> allowed;
    for (const SourceControlItem& item : sourceControlItems())
        allowed << facts.allows(item.command);
    return allowed;
}

// Each entry of `staged` makes one modified file: true gives a change that is fully staged, false
// one that is not staged at all.
GitRepoPtr sourceControlRepo(bool hasRemote, const QList<bool>& staged)
{
    auto r = std::make_shared<GitRepo>();
    r->hasRemote = hasRemote;
    for (qsizetype i = 0; i < staged.size(); ++i)
        r->statusByRelPath.insert(QStringLiteral("file%1").arg(i),
            GitItemStatus {GitFileStatus::modified, staged.at(i), !staged.at(i)});
    // Ignored files are no change to stage.
    r->statusByRelPath.insert(QStringLiteral("build"), GitItemStatus {GitFileStatus::ignored, false, false});
    return r;
}

} // namespace

TEST(SourceControlMenu, itemsFollowTheWorkTreeAndTheSelection)
{
    struct Case
    {
        const char* name;
        GitRepoPtr repo;
        bool selected;
        QList<bool> enabled; // commit, stage, unstage, stage all, unstage all, discard, pull, push
    };
    // With one file staged and one not, both Stage All and Unstage All are allowed; with both
    // staged, Stage All is not. Pull and Push follow the remote alone, and the commands for single
    // files follow the selection. The clean repository still holds an ignored file, which must not
    // allow Stage All.
    const Case cases[] = {
        {"no work tree", nullptr, true, {false, false, false, false, false, false, false, false}},
        {"clean, no remote", sourceControlRepo(false, {}), false,
            {true, false, false, false, false, false, false, false}},
        {"changes, nothing selected", sourceControlRepo(true, {false, false}), false,
            {true, false, false, true, false, false, true, true}},
        {"all staged", sourceControlRepo(true, {true, true}), true,
            {true, true, true, false, true, true, true, true}},
        {"some staged", sourceControlRepo(false, {true, false}), true,
            {true, true, true, true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that no selection carries over from the one before.
        States states;
        states.setGitRepo(c.repo);
        if (c.selected)
            states.setSelection({std::make_shared<FileItem>(QUrl::fromLocalFile("/nowhere/a.txt"))});
        EXPECT_EQ(allowedCommands(&states), c.enabled) << c.name;
    }
    // Without any states all eight commands are refused.
    EXPECT_EQ(allowedCommands(nullptr), QList<bool>(8, false));
    // Other commands are no git command's to allow.
    States states;
    states.setGitRepo(sourceControlRepo(true, {false}));
    EXPECT_FALSE(SourceControlFacts::of(&states).allows(Command::copy));
    EXPECT_FALSE(isSourceControlCommand(Command::copy));
}

// The menus take the registry's titles, in menu order, with separators after Commit, Unstage All and
// Discard.
TEST(SourceControlMenu, itemsTakeTheRegistrysTitlesInMenuOrder)
{
    ValidatingMenu menu(QStringLiteral("Source Control"));
    fillSourceControlMenu(menu);
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts,
        (QStringList {"Commit Changes...", "-", "Stage Selected", "Unstage Selected", "Stage All",
            "Unstage All", "-", "Discard Changes...", "-", "Pull", "Push"}));
    // The titles alone do not show what an entry does, so the command behind each one is checked
    // too.
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            EXPECT_TRUE(isSourceControlCommand(*ValidatingMenu::commandOf(action)))
                << action->text().toStdString();
    }
}

// No item borrows the folder picture that stands for an unknown symbol; Pull alone shares the
// Downloads arrow.
TEST(SourceControlMenu, eachItemHasAPictureOfItsOwn)
{
    ValidatingMenu menu(QStringLiteral("Source Control"));
    fillSourceControlMenu(menu);
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        // QIcon::name() is empty for an icon that does not come from the theme, so the first check
        // also catches an entry without a picture.
        const QString name = action->icon().name();
        EXPECT_FALSE(name.isEmpty()) << action->text().toStdString();
        EXPECT_NE(name, QStringLiteral("folder")) << action->text().toStdString();
    }
}
