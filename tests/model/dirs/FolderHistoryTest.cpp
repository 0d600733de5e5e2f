/*
 * Records folders through recordFolderHistory and checks the order, naming, length and replacement
 * rules of the list that Preferences gives back. Each test works on a settings file in a temporary
 * directory of its own, so its history starts empty. The folders are really made on disk before
 * their nodes are created.
 */
#include "model/dirs/FolderHistory.h"

#include "model/dirs/DirItem.h"
#include "model/prefs/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

struct HistoryFixture : ::testing::Test
{
    // The order of these three matters: store takes its path from dir, and prefs reads and writes
    // through store.
    TempDir dir;
    UserDefaults store {dir.filePath(QStringLiteral("settings.plist"))};
    Preferences prefs {store};

    DirItemPtr folder(const QString& name, std::optional<QString> shownName = std::nullopt)
    {
        dir.mkdir(name);
        DirItem::Init init;
        init.path = dir.filePath(name);
        init.name = shownName;
        return DirItem::create(init);
    }
};

} // namespace

TEST_F(HistoryFixture, entriesAreNameAndNodeKeyMostRecentFirstWithoutRepeats)
{
    const auto a = folder(QStringLiteral("alpha"));
    const auto b = folder(QStringLiteral("beta"), QStringLiteral("Shown Beta"));
    recordFolderHistory(*a, false, prefs);
    recordFolderHistory(*b, false, prefs);
    recordFolderHistory(*a, false, prefs);
    // Recording alpha, beta, alpha leaves two entries, since the second alpha moves the first one
    // up. Without a shown name the entry takes the folder's own name.
    const QList<HistoryEntry> expected {
        {QStringLiteral("alpha"), a->key()}, {QStringLiteral("Shown Beta"), b->key()}};
    EXPECT_EQ(prefs.history(), expected);

    // What was stored is what a fresh read of the settings file gives.
    store.synchronize();
    UserDefaults reread(dir.filePath(QStringLiteral("settings.plist")));
    EXPECT_EQ(Preferences(reread).history(), expected);
}

TEST_F(HistoryFixture, keepsTheTenMostRecent)
{
    // Eleven folders, f0 to f10, are one more than the list holds, so f0 drops off the end and f1
    // becomes the last.
    for (int i = 0; i < 11; ++i)
        recordFolderHistory(*folder(QStringLiteral("f%1").arg(i)), false, prefs);
    const QList<HistoryEntry> history = prefs.history();
    ASSERT_EQ(history.size(), 10);
    EXPECT_EQ(history.front().name, QStringLiteral("f10"));
    EXPECT_EQ(history.back().name, QStringLiteral("f1"));
}

TEST_F(HistoryFixture, replaceTakesThePlaceOfTheMostRecentOnlyForANewFolder)
{
    const auto parent = folder(QStringLiteral("p"));
    const auto child = folder(QStringLiteral("p/c"));
    recordFolderHistory(*parent, true, prefs);
    ASSERT_EQ(prefs.history().size(), 1) << "replacing in an empty history adds";
    recordFolderHistory(*child, true, prefs);
    ASSERT_EQ(prefs.history().size(), 1);
    EXPECT_EQ(prefs.history().front().name, QStringLiteral("c"));
    // A folder already listed moves to the front and takes nothing else's place.
    recordFolderHistory(*parent, false, prefs);
    // The list is p, c at this point. Had c taken the place of the front entry, p would be gone
    // and the size would be 1.
    recordFolderHistory(*child, true, prefs);
    EXPECT_EQ(prefs.history().size(), 2);
    EXPECT_EQ(prefs.history().front().name, QStringLiteral("c"));
}
