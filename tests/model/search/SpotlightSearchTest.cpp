/*
 * Runs searches over a small temporary home whose files carry tag and rating attributes, and
 * compares the paths found with those expected. A query starts from a location node through
 * startQueryForLocation or by a direct call such as tagQuery, and lists are compared once
 * gathering has ended. SetUp writes the files before it sets the scope, so a query begun in a test
 * meets the finished tree. Where files change under a live query, the test first waits for the
 * watches to be in place.
 */
#include "model/search/SpotlightSearch.h"
#include "model/dirs/DirItem.h"
#include "model/files/TagVocabulary.h"
#include "platform/ExtendedAttributes.h"
#include "platform/PropertyList.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>

#include <sys/time.h>

namespace {

void tag(const QString& path, const QList<int>& colours, const QStringList& names = {})
{
    ExtendedAttributes::set(path, userTagsAttributeName, userTagsAttributeData(colours, names));
}

void rate(const QString& path, qint64 stars)
{
    ExtendedAttributes::set(path, starRatingAttributeName, *PropertyList::serialize(QVariant(stars)));
}

void setModified(const QString& path, const QDateTime& when)
{
    const timeval times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    // utimes takes the access time first and the modification time second, both in whole seconds
    // here. A failed ASSERT leaves only this helper: the test is marked failed, but its caller
    // runs on.
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// Builds a node that stands for a query, not a folder on disk. A text tag needs its name passed as
// well as the prefix, because the name is kept in a field of its own.
DirItemPtr locationNode(const QString& prefix, const QString& tagName = {})
{
    DirItemPtr node = DirItem::create({.prefix = prefix});
    node->isNonEnumerable = true;
    if (!tagName.isEmpty()) {
        node->isTextTagNode = true;
        node->tagName = tagName;
    }
    return node;
}

// A home folder with tagged and rated files, some where a search must not look.
class SpotlightSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tag(temp.write("red.txt"), {6});
        // A colour tag named in another language, and one whose label digit is all that says red.
        tag(temp.write("rot.txt"), {}, {"Rot"});
        ExtendedAttributes::set(temp.write("custom.txt"), userTagsAttributeName,
            *PropertyList::serialize(QVariantList {QStringLiteral("Rouge vif\n6")}));
        tag(temp.write("green.txt"), {2}, {"Work"});
        tag(temp.mkdir("Projects"), {6});
        // Two colours on one file: it has to turn up under tag6 and under tag4.
        tag(temp.write("Projects/deep/red2.txt"), {6, 4});
        tag(temp.write("Projects/work.txt"), {}, {"Work", "Later"});
        // Differs from the other tag only in case, and the "Work" location must not list it.
        tag(temp.write("work-lower.txt"), {}, {"work"});
        // This file in a hidden folder, the hidden file and the link after it lead to red items,
        // yet no expected list names them. A search that entered hidden folders or followed links
        // would fail the tag6 case.
        tag(temp.write(".hidden/red3.txt"), {6});
        tag(temp.write(".red-dot.txt"), {6});
        temp.symlink(temp.filePath("red.txt"), "link-to-red.txt");
        temp.write("plain.txt");
        rate(temp.write("three.txt"), 3);
        rate(temp.write("Projects/three-too.txt"), 3);
        rate(temp.write("five.txt"), 5);
        search.setComputerScopes({temp.path()});
    }

    // Gives paths relative to the temporary folder, in the order the search holds them. The recent
    // files test depends on that order; the others that expect several items use sortedFound.
    QStringList found() const
    {
        QStringList names;
        const QString prefix = temp.path() + u'/';
        for (const QUrl& url : search.result())
            names << url.toLocalFile().remove(prefix);
        return names;
    }

    QStringList sortedFound() const
    {
        QStringList names = found();
        // QString compares by character code, so capitals come first: "Projects" (P is 80) stands
        // before "custom.txt" (c is 99). Expected lists must be written in that order.
        names.sort();
        return names;
    }

    // Call it after a query has started, since a search that is not gathering satisfies it at
    // once. False means that gathering was still going on when the wait gave up.
    bool waitForSearch() const
    {
        return waitUntil([&] { return !search.isGathering(); });
    }

    TempDir temp;
    SpotlightSearch search;
};

TEST_F(SpotlightSearchTest, eachLocationListsExactlyItsItems)
{
    ASSERT_TRUE(TempDir::supportsUserAttributes(temp.path()));
    const struct
    {
        DirItemPtr node;
        QStringList expected;
    } cases[] = {
        {locationNode("tag6:"), {"Projects", "Projects/deep/red2.txt", "custom.txt", "red.txt", "rot.txt"}},
        {locationNode("tag2:"), {"green.txt"}},
        {locationNode("tag4:"), {"Projects/deep/red2.txt"}},
        {locationNode("tag7:"), {}},
        {locationNode("rating3:"), {"Projects/three-too.txt", "three.txt"}},
        {locationNode("rating5:"), {"five.txt"}},
        {locationNode("tag-Work:", "Work"), {"Projects/work.txt", "green.txt"}},
        {locationNode("tag-Later:", "Later"), {"Projects/work.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node->key().toStdString());
        // Set up before the query starts, so that the signal sent by the start itself is counted.
        // For tag7, which finds nothing, two signals are enough; a case with items needs at least
        // one more.
        QSignalSpy updates(&search, &SpotlightSearch::updaterChanged);
        // One search object serves all the cases, so each start must also clear what the case
        // before it found.
        ASSERT_TRUE(startQueryForLocation(search, *c.node));
        EXPECT_TRUE(listsSearchResults(*c.node));
        ASSERT_TRUE(waitForSearch());
        EXPECT_EQ(sortedFound(), c.expected);
        // The start announces the emptied list and the end announces the last batch.
        EXPECT_GE(updates.count(), c.expected.isEmpty() ? 2 : 3);
    }
}

TEST_F(SpotlightSearchTest, aTagNameIsAValueEvenWithStarsQuotesAndBackslashes)
{
    ASSERT_TRUE(TempDir::supportsUserAttributes(temp.path()));
    tag(temp.write("Odd/star.txt"), {}, {"*"});
    tag(temp.write("Odd/quotes.txt"), {}, {"it's \"q\""});
    tag(temp.write("Odd/backslash.txt"), {}, {"a\\b*"});
    // Read as a pattern, "*" would match every tag, "Work" included. The last name is the
    // beginning of an existing tag, a\b*, and must find nothing, which rules out matching by
    // prefix.
    const struct
    {
        QString name;
        QStringList expected;
    } cases[] = {
        {"*", {"Odd/star.txt"}},
        {"it's \"q\"", {"Odd/quotes.txt"}},
        {"a\\b*", {"Odd/backslash.txt"}},
        {"a\\b", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        search.textTagQuery(c.name);
        ASSERT_TRUE(waitForSearch());
        EXPECT_EQ(sortedFound(), c.expected);
    }
}

TEST_F(SpotlightSearchTest, locationsWithoutAQueryStopTheRunningOne)
{
    ASSERT_TRUE(startQueryForLocation(search, *locationNode("tag6:")));
    // The first two numbers lie just past the highest ones that the location test accepts, tag7
    // and rating5. The next two prefixes have no number, and the last has a letter after its
    // digit.
    for (const QString& prefix : {QStringLiteral("rating6:"), QStringLiteral("tag8:"),
             QStringLiteral("tags:"), QStringLiteral("ratings:"), QStringLiteral("tag6x:")}) {
        SCOPED_TRACE(prefix.toStdString());
        const DirItemPtr node = locationNode(prefix);
        EXPECT_FALSE(listsSearchResults(*node));
        // On the first round this call has the tag6 query to stop. No wait stands between that
        // start and this stop, so the query has had no chance to finish in a wait.
        EXPECT_FALSE(startQueryForLocation(search, *node));
        EXPECT_FALSE(search.isGathering());
    }
    // Stopped before it could hand anything on: nothing arrives afterwards.
    const int updater = search.updater();
    ASSERT_TRUE(startQueryForLocation(search, *locationNode("rating5:")));
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(found(), QStringList {"five.txt"});
    EXPECT_GT(search.updater(), updater);
}

TEST_F(SpotlightSearchTest, aNewLocationReplacesTheResultsOfTheOneBefore)
{
    // Enough tagged files that the first query is still handing them on when the second starts.
    for (int folder = 0; folder < 40; ++folder)
        for (int file = 0; file < 40; ++file)
            tag(temp.write(QStringLiteral("many/%1/%2.txt").arg(folder).arg(file)), {6});
    search.tagQuery(6);
    // Waiting for a first red result makes sure that there is something to replace; the 1600 extra
    // files keep the query busy beyond that point.
    ASSERT_TRUE(waitUntil([&] { return !search.result().isEmpty(); }));
    search.ratingQuery(5);
    ASSERT_TRUE(waitForSearch());
    // Whatever the red query still found went nowhere.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(found(), QStringList {"five.txt"});
}

TEST_F(SpotlightSearchTest, foundItemsFollowChangesOfTheFiles)
{
    search.tagQuery(6);
    ASSERT_TRUE(waitForSearch());
    ASSERT_TRUE(search.isLive());
    // A change made before the watches are in place could go unnoticed, so this wait must come
    // before the first write.
    search.waitUntilWatching();
    const auto shows = [&](const QString& name) { return found().contains(name); };

    tag(temp.write("Projects/deep/new-red.txt"), {6});
    // The file stays and only its attribute goes, so the search has to notice attribute changes as
    // well as files created and removed.
    ExtendedAttributes::remove(temp.filePath("red.txt"), userTagsAttributeName);
    QFile::remove(temp.filePath("rot.txt"));
    ASSERT_TRUE(waitUntil([&] {
        return shows("Projects/deep/new-red.txt") && !shows("red.txt") && !shows("rot.txt");
    })) << found().join(u',').toStdString();

    // A folder moved in is searched through, and followed from then on.
    TempDir outside;
    tag(outside.write("Incoming/inner/x.txt"), {6});
    // The folder arrives whole in one rename, with no separate change for inner/x.txt. The file
    // can be found only by walking through the new folder.
    ASSERT_TRUE(QDir().rename(outside.filePath("Incoming"), temp.filePath("Incoming")));
    ASSERT_TRUE(waitUntil([&] { return shows("Incoming/inner/x.txt"); }));
    // The moved folders need watches of their own before y.txt is written into them.
    search.waitUntilWatching();
    tag(temp.write("Incoming/inner/y.txt"), {6});
    ASSERT_TRUE(waitUntil([&] { return shows("Incoming/inner/y.txt"); }));

    // What a removed folder held goes with it.
    ASSERT_TRUE(QDir(temp.filePath("Projects")).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return !shows("Projects/deep/red2.txt"); }));
    // By now red.txt has lost its tag, rot.txt is deleted, and the tagged Projects folder has gone
    // with both red files inside it. That leaves custom.txt and the two files moved or written
    // under Incoming.
    EXPECT_EQ(sortedFound(), (QStringList {"Incoming/inner/x.txt", "Incoming/inner/y.txt", "custom.txt"}));

    // A stopped search follows nothing.
    search.stopQuery();
    EXPECT_FALSE(search.isLive());
}

TEST_F(SpotlightSearchTest, recentFilesAreTheExistingOnesUsedAndChangedLately)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString newest = temp.write("newest.txt");
    const QString older = temp.write("Projects/older name.txt");
    const QString gone = temp.filePath("gone.txt");
    const QString longAgo = temp.write("used-long-ago.txt");
    const QString unchanged = temp.write("unchanged.txt");
    // The list will say that this file was changed ten seconds ago, but the file itself is 90 days
    // old. It must be left out, so the date on disk counts too.
    setModified(unchanged, now.addDays(-90));
    const auto entry = [](const QString& path, const QDateTime& modified, const QDateTime& visited) {
        // The three values go into one arg call, which replaces all the markers in a single pass.
        // With chained calls, the "%20" that encodes the space in "older name.txt" would be taken
        // for a marker itself. The modified date also gets a fraction of a second, while visited
        // has whole seconds.
        return QStringLiteral("  <bookmark href=\"%1\" added=\"%2\" modified=\"%2\" visited=\"%3\">\n"
                              "    <info/>\n  </bookmark>\n")
            .arg(QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()),
                modified.toString(Qt::ISODate).replace(QStringLiteral("Z"), QStringLiteral(".123456Z")),
                visited.toString(Qt::ISODate));
    };
    // One second before the epoch, written as 1969-12-31T23:59:59Z, stands for a file without a
    // visit. Such an entry must be judged by its modified date.
    const QDateTime never = QDateTime::fromSecsSinceEpoch(-1, Qt::UTC);
    QString xbel = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n");
    // Written ahead of the newer entry, so a result in plain file order would fail. Both were
    // modified two hours ago; the visit a minute ago puts newest.txt first.
    xbel += entry(older, now.addSecs(-7200), never);
    xbel += entry(newest, now.addSecs(-7200), now.addSecs(-60));
    xbel += entry(gone, now.addSecs(-30), now.addSecs(-30));
    xbel += entry(longAgo, now.addDays(-40), never);
    xbel += entry(unchanged, now.addSecs(-10), now.addSecs(-10));
    // Recent, but a web address and not a local file, so it must not be listed.
    xbel += QStringLiteral("  <bookmark href=\"https://example.org/page\" modified=\"%1\"/>\n")
                .arg(now.toString(Qt::ISODate));
    xbel += QStringLiteral("</xbel>\n");
    QFile file(recentlyUsedFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xbel.toUtf8());
    file.close();

    ASSERT_TRUE(startQueryForLocation(search, *locationNode("recent:")));
    ASSERT_TRUE(waitForSearch());
    // Compared unsorted because the order is part of the result: latest use first.
    EXPECT_EQ(found(), (QStringList {"newest.txt", "Projects/older name.txt"}));

    // The desktop rewrites its list by putting a new file in place: the search follows.
    search.waitUntilWatching();
    const QString rewritten = recentlyUsedFilePath() + QStringLiteral(".new");
    QFile next(rewritten);
    ASSERT_TRUE(next.open(QIODevice::WriteOnly));
    next.write(QStringLiteral("<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n%1</xbel>\n")
                   .arg(entry(unchanged, now, now) + entry(older, now, now))
                   .toUtf8());
    next.close();
    // QFile::rename refuses a target that exists, so the old list has to go first. For a moment
    // there is no list at all, and the search must get over that.
    ASSERT_TRUE(QFile::remove(recentlyUsedFilePath()));
    ASSERT_TRUE(QFile::rename(rewritten, recentlyUsedFilePath()));
    ASSERT_TRUE(waitUntil([&] { return found() == QStringList {"Projects/older name.txt"}; }))
        << found().join(u',').toStdString();
    QFile::remove(recentlyUsedFilePath());
}

} // namespace
