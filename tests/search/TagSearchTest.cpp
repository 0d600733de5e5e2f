#include "search/TagSearch.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/TagTables.h"
#include "model/files/TagVocabulary.h"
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

    // A tag added afterwards is found by the live query.
    tag("Docs/new.txt", {}, {"Later"});
    EXPECT_TRUE(waitUntil([&] { return search.result().contains("Later"); }, std::chrono::seconds(20)));
    EXPECT_GE(m_posted, 2);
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

} // namespace
