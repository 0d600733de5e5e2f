#include "model/search/TagSearch.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/TagTables.h"
#include "model/files/FileItem.h"
#include "model/files/TagChanges.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/ExtendedAttributes.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

namespace {

class TagSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_token = NotificationCenter::defaultCenter().addObserver(
            fileLabelsChangedNotification, nullptr, [this](const Notification&) { ++m_posted; });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(m_token); }

    void tag(const QString& name, const QList<int>& colours, const QStringList& tags)
    {
        ExtendedAttributes::set(
            temp.write(name), userTagsAttributeName, userTagsAttributeData(colours, tags));
    }

    TempDir temp;
    int m_posted = 0;
    quint64 m_token = 0;
};

// The plain tags of the files below the folder, once each, in the sidebar's order; colour tags and
// attributes that hold no list give nothing; a file tagged later joins.
TEST_F(TagSearchTest, plainTagsInUseArePublishedSortedAndFollowed)
{
    tag("a.txt", {6}, {"Work"});
    tag("only-colours.txt", {2, 4}, {});
    tag("Docs/c.txt", {}, {"work", "Project 10", "*"});
    tag("Docs/d.txt", {}, {"Project 9", "Work", "say \"hi\""});
    // A colour tag with colour 0 is no plain tag; a dictionary is no tag list.
    ExtendedAttributes::set(temp.write("zero.txt"), userTagsAttributeName,
        *PropertyList::serialize(QVariantList {QStringLiteral("Zero\n0")}));
    ExtendedAttributes::set(
        temp.write("dict.txt"), userTagsAttributeName, *PropertyList::serialize(QVariantMap {{"Work", "x"}}));
    temp.write("plain.txt");

    TagSearch search;
    search.start(temp.path());
    ASSERT_TRUE(waitUntil([&] { return search.updater() > 0; }));
    const QStringList expected {"*", "Project 9", "Project 10", "say \"hi\"", "Work", "work"};
    EXPECT_EQ(TagSearch::sortedTagNames(search.result()), expected);
    EXPECT_EQ(TagTables::textTags(), expected);
    EXPECT_EQ(TagVocabulary::allTagNames(), expected);
    EXPECT_EQ(m_posted, 1);

    // A tag added afterwards is found by the live query (written again until seen: the folder's
    // watch may not be in place yet).
    EXPECT_TRUE(waitUntil(
        [&] {
            tag("Docs/new.txt", {}, {"Later"});
            return waitUntil(
                [&] { return search.result().contains("Later"); }, std::chrono::milliseconds(500));
        },
        std::chrono::seconds(20)));
    EXPECT_GE(m_posted, 2);
}

// A file that carries a tag is among the query's results already: a plain tag given to it later, or
// taken from it while others stay, changes no result, yet the list follows. The tag is written again
// until seen, so that the test does not depend on the moment the folder's watch is in place.
TEST_F(TagSearchTest, tagsChangedOnFilesAlreadyFoundAreReadAgain)
{
    tag("plain.txt", {}, {"First"});
    tag("coloured.txt", {2}, {});
    TagSearch search;
    search.start(temp.path());
    ASSERT_TRUE(waitUntil([&] { return search.updater() > 0; }));
    ASSERT_EQ(TagSearch::sortedTagNames(search.result()), QStringList {"First"});

    const auto retagUntil = [&](const QString& name, const QList<int>& colours, const QStringList& tags,
                                const QStringList& expected) {
        return waitUntil(
            [&] {
                tag(name, colours, tags);
                return waitUntil([&] { return TagSearch::sortedTagNames(search.result()) == expected; },
                    std::chrono::milliseconds(500));
            },
            std::chrono::seconds(20));
    };
    EXPECT_TRUE(retagUntil("plain.txt", {}, {"First", "Second"}, {"First", "Second"}));
    EXPECT_TRUE(retagUntil("coloured.txt", {2}, {"Zed"}, {"First", "Second", "Zed"}));
    EXPECT_TRUE(retagUntil("plain.txt", {}, {"Second"}, {"Second", "Zed"}));
    EXPECT_EQ(TagTables::textTags(), (QStringList {"Second", "Zed"}));
}

// Tags the application gives, as its tag menus and sheets do, join the list wherever the item lies,
// also outside the folders the query goes through, and leave it when taken away.
TEST_F(TagSearchTest, itemsTheApplicationTagsAnywhereAreFollowed)
{
    const QString searched = temp.mkdir("searched");
    const QUrl note = QUrl::fromLocalFile(temp.write("elsewhere/note.txt"));
    TagSearch search;
    search.start(searched);
    ASSERT_TRUE(waitUntil([&] { return search.updater() > 0; }));
    ASSERT_TRUE(search.result().isEmpty());

    States window(Preferences::shared());
    ASSERT_TRUE(FileItem::changeTextTag({TextTagChange {note, true}}, QStringLiteral("Errand"), window));
    EXPECT_TRUE(waitUntil([&] { return search.result().contains("Errand"); }));
    EXPECT_EQ(TagTables::textTags(), QStringList {"Errand"});

    // Undo takes it away through the same writer.
    window.undoManager.undo();
    EXPECT_TRUE(waitUntil([&] { return search.result().isEmpty(); }));
}

TEST_F(TagSearchTest, withNoTaggedFileTheListEmptiesAndTheChangeIsStillAnnounced)
{
    TagTables::textTags() = {"Stale"};
    temp.write("plain.txt");
    TagSearch search;
    search.start(temp.path());
    ASSERT_TRUE(waitUntil([&] { return search.updater() > 0; }));
    EXPECT_TRUE(search.result().isEmpty());
    EXPECT_TRUE(TagTables::textTags().isEmpty());
    EXPECT_EQ(m_posted, 1);
}

// Items tagged outside the searched folder in an earlier run are kept in a list the next run reads
// first; those gone or no longer tagged leave it.
TEST_F(TagSearchTest, itemsTaggedOutsideTheFolderInAnEarlierRunAreFoundAfterARestart)
{
    const QString searched = temp.mkdir("searched");
    const QString listPath = temp.filePath("data/tagged-items");
    tag("elsewhere/kept.txt", {}, {"Errand"});
    const QString untagged = temp.write("elsewhere/untagged.txt");
    const auto listOf = [](const QStringList& paths) {
        QByteArray bytes;
        for (const QString& path : paths)
            bytes += QUrl::fromLocalFile(path).toEncoded() + '\n';
        return bytes;
    };
    temp.write("data/tagged-items",
        listOf({temp.filePath("elsewhere/kept.txt"), temp.filePath("elsewhere/gone.txt"), untagged})
            + "not a url\n");
    {
        TagSearch search(nullptr, listPath);
        search.start(searched);
        ASSERT_TRUE(waitUntil([&] { return search.updater() > 0; }));
        EXPECT_EQ(search.result(), QSet<QString> {"Errand"}) << "the first list published has it";
        ASSERT_TRUE(waitUntil([&] { return TagSearch::readTaggedItemsList(listPath).size() == 1; }));
        EXPECT_EQ(
            TagSearch::readTaggedItemsList(listPath), QStringList {temp.filePath("elsewhere/kept.txt")});

        // What the application tags now outside the folder joins the list.
        States window(Preferences::shared());
        const QUrl note = QUrl::fromLocalFile(temp.write("other/note.txt"));
        ASSERT_TRUE(FileItem::changeTextTag({TextTagChange {note, true}}, QStringLiteral("Later"), window));
        ASSERT_TRUE(waitUntil([&] { return TagSearch::readTaggedItemsList(listPath).size() == 2; }));
    }
    // The next run.
    TagSearch again(nullptr, listPath);
    again.start(searched);
    ASSERT_TRUE(waitUntil([&] { return again.updater() > 0; }));
    EXPECT_EQ(again.result(), (QSet<QString> {"Errand", "Later"}));
    EXPECT_EQ(TagSearch::taggedItemsListPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/tagged-items");
}

} // namespace
