#include "model/files/FileList.h"
#include "model/files/ThumbnailStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <random>

namespace {

FileItemPtr item(const QString& name, bool hidden)
{
    auto record = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/tmp/list/") + name));
    record->isHidden = hidden;
    return record;
}

TEST(FileList, newListIsEmpty)
{
    FileList list;
    EXPECT_TRUE(list.data.isEmpty());
    EXPECT_TRUE(list.filtered().isEmpty());
    EXPECT_EQ(list.sortSignature, 0);
    EXPECT_FALSE(list.thumbnailOwner);
    EXPECT_TRUE(list.thumbnailNames.isEmpty());
}

TEST(FileList, collectItemsKeepsTheVisibleItemsInOrder)
{
    FileList list;
    list.data = {item("a", true), item("b", false), item("c", true), item("d", false)};
    list.collectItems();
    ASSERT_EQ(list.filtered().size(), 2);
    EXPECT_EQ(list.filtered()[0]->url.fileName(), QStringLiteral("b"));
    EXPECT_EQ(list.filtered()[1]->url.fileName(), QStringLiteral("d"));
    list.data = {item("x", true)};
    list.collectItems();
    EXPECT_TRUE(list.filtered().isEmpty());
    EXPECT_EQ(list.data.size(), 1);
}

TEST(FileList, thumbnailClaimsAreTakenOnceAndGivenBackWithTheOwner)
{
    ThumbnailStore store;
    {
        FileList list(&store);
        list.setThumbnailOwner(QStringLiteral("file:///a"));
        list.recordThumbnailName(QStringLiteral("n1"));
        list.recordThumbnailName(QStringLiteral("n1"));
        list.recordThumbnailName(QStringLiteral("n2"));
        EXPECT_EQ(store.referenceCount(QStringLiteral("n1")), 1);

        list.setThumbnailOwner(QStringLiteral("file:///a"));
        EXPECT_EQ(store.referenceCount(QStringLiteral("n1")), 1);

        list.setThumbnailOwner(QStringLiteral("search:1"));
        EXPECT_EQ(store.referenceCount(QStringLiteral("n1")), 0);
        EXPECT_TRUE(list.thumbnailNames.isEmpty());

        list.recordThumbnailName(QStringLiteral("n3"));
        FileList other(&store);
        other.recordThumbnailName(QStringLiteral("n3"));
        EXPECT_EQ(store.referenceCount(QStringLiteral("n3")), 2);
    }
    EXPECT_EQ(store.referenceCount(QStringLiteral("n3")), 0);
}

// A large folder's picture names come one by one as it is scrolled: the table that holds them is made
// for every item at once, not hashed again at each doubling on the interface thread.
TEST(FileList, thePictureNamesOfEveryItemFitWithoutGrowingTheirTable)
{
    ThumbnailStore store;
    FileList list(&store);
    QList<FileItemPtr> items;
    for (int i = 0; i < 5000; ++i)
        items << item(QStringLiteral("f%1").arg(i), false);
    list.setFiltered(items);
    list.recordThumbnailName(QStringLiteral("n0"));
    const qsizetype room = list.thumbnailNames.capacity();
    EXPECT_GE(room, items.size());
    for (int i = 1; i < items.size(); ++i)
        list.recordThumbnailName(QStringLiteral("n%1").arg(i));
    EXPECT_EQ(list.thumbnailNames.size(), items.size());
    EXPECT_EQ(list.thumbnailNames.capacity(), room);
    EXPECT_EQ(store.referenceCount(QStringLiteral("n4999")), 1);
}

// A view's copy of the rows, brought up to date by replaying a change as FileListChange describes.
QList<FileItemPtr> replayed(
    QList<FileItemPtr> rows, const FileListChange& change, const QList<FileItemPtr>& now)
{
    if (change.reset)
        return now;
    for (auto range = change.removed.crbegin(); range != change.removed.crend(); ++range)
        rows.remove(range->first, range->count);
    if (change.reordered) {
        EXPECT_EQ(change.sourceRows.size(), rows.size());
        QList<FileItemPtr> moved;
        for (const qsizetype source : change.sourceRows)
            moved.append(rows[source]);
        rows = moved;
    }
    for (const ItemRange& range : change.inserted) {
        for (qsizetype i = range.first; i <= range.last(); ++i)
            rows.insert(i, now[i]);
    }
    for (const ItemRange& range : change.changed) {
        for (qsizetype i = range.first; i <= range.last(); ++i) {
            EXPECT_EQ(rows[i]->url, now[i]->url);
            rows[i] = now[i];
        }
    }
    return rows;
}

QStringList followedNames(const QList<FileItemPtr>& items)
{
    QStringList names;
    for (const FileItemPtr& record : items)
        names << record->url.fileName();
    return names;
}

// Follows a list's notices on a copy of its rows, as a view does.
struct ListFollower
{
    explicit ListFollower(FileList& list)
    {
        QObject::connect(
            &list, &FileList::filteredChanged, &list, [this, &list](const FileListChange& change) {
                rows = replayed(rows, change, list.filtered());
                changes.append(change);
            });
    }
    QList<FileItemPtr> rows;
    QList<FileListChange> changes;
};

TEST(FileListChanges, eachKindOfChangeIsAnnouncedInTheFewestSteps)
{
    struct Case
    {
        const char* name;
        QStringList before;
        QStringList after;
        QList<ItemRange> removed;
        bool reordered;
        QList<ItemRange> inserted;
    };
    const Case cases[] = {
        {"insert in the middle", {"a", "c"}, {"a", "b", "c"}, {}, false, {{1, 1}}},
        {"remove a run", {"a", "b", "c", "d"}, {"a", "d"}, {{1, 2}}, false, {}},
        {"remove and insert", {"a", "b", "d"}, {"a", "c", "d", "e"}, {{1, 1}}, false, {{1, 1}, {3, 1}}},
        {"re-sort", {"a", "b", "c"}, {"c", "b", "a"}, {}, true, {}},
        {"from nothing", {}, {"a", "b"}, {}, false, {{0, 2}}},
        {"grow in many places", {"b", "d", "e"}, {"a", "b", "c", "d", "e", "f", "g"}, {}, false,
            {{0, 1}, {2, 1}, {5, 2}}},
        {"to nothing", {"a", "b"}, {}, {{0, 2}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileList list;
        QHash<QString, FileItemPtr> made;
        auto records = [&](const QStringList& names) {
            QList<FileItemPtr> out;
            for (const QString& name : names) {
                if (!made.contains(name))
                    made.insert(name, item(name, false));
                out << made.value(name);
            }
            return out;
        };
        list.setFiltered(records(c.before));
        ListFollower follower(list);
        follower.rows = list.filtered();
        list.setFiltered(records(c.after));
        ASSERT_EQ(follower.changes.size(), 1);
        const FileListChange& change = follower.changes.first();
        EXPECT_FALSE(change.reset);
        EXPECT_EQ(change.removed, c.removed);
        EXPECT_EQ(change.reordered, c.reordered);
        EXPECT_EQ(change.inserted, c.inserted);
        EXPECT_TRUE(change.changed.isEmpty());
        EXPECT_EQ(followedNames(follower.rows), c.after);
    }
}

TEST(FileListChanges, itemsReadAgainAreChangedRowsNotNewOnes)
{
    FileList list;
    list.setFiltered({item("a", false), item("b", false), item("c", false)});
    ListFollower follower(list);
    follower.rows = list.filtered();
    const QList<FileItemPtr> reread {
        item("a", false), list.filtered()[1], item("c", false), item("d", false)};
    list.setFiltered(reread);
    ASSERT_EQ(follower.changes.size(), 1);
    const FileListChange& change = follower.changes.first();
    EXPECT_TRUE(change.removed.isEmpty());
    EXPECT_EQ(change.inserted, (QList<ItemRange> {{3, 1}}));
    EXPECT_EQ(change.changed, (QList<ItemRange> {{0, 1}, {2, 1}}));
    EXPECT_EQ(follower.rows, reread);

    // The same list again announces nothing.
    list.setFiltered(reread);
    EXPECT_EQ(follower.changes.size(), 1);
}

// A change worked out ahead holds only for the very list shown: from a list of the same items in
// other data, or from another list, the list works the change out itself.
TEST(FileListChanges, aPreparedChangeHoldsOnlyFromTheListShown)
{
    const QList<FileItemPtr> shown {item("b", false), item("d", false)};
    const QList<FileItemPtr> grown {item("a", false), shown[0], item("c", false), shown[1]};
    const FileListChange grownChange = diffFileItemLists(shown, grown);
    ASSERT_EQ(grownChange.inserted, (QList<ItemRange> {{0, 1}, {2, 1}}));
    // A change no diff of these lists gives, so that whether it was taken shows.
    FileListChange marked = grownChange;
    marked.values = FileValue::Tags;

    struct Case
    {
        const char* name;
        QList<FileItemPtr> from;
        bool taken;
    };
    const Case cases[] = {
        {"the very list shown", shown, true},
        {"the same items in other data", QList<FileItemPtr>(shown.cbegin(), shown.cend()), false},
        {"another list", {shown[0]}, false},
        {"no list", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileList list;
        list.setFiltered(shown);
        ListFollower follower(list);
        follower.rows = list.filtered();
        const PreparedFileListChange prepared {c.from, marked};
        list.setFiltered(grown, &prepared);
        ASSERT_EQ(follower.changes.size(), 1);
        EXPECT_EQ(follower.changes.first().values, c.taken ? FileValues(FileValue::Tags) : allFileValues);
        EXPECT_EQ(follower.changes.first().inserted, grownChange.inserted);
        EXPECT_EQ(follower.rows, grown);
    }
}

TEST(FileListChanges, randomEditsReplayToThePresentList)
{
    std::mt19937 random(7);
    QList<FileItemPtr> pool;
    for (int i = 0; i < 60; ++i)
        pool << item(QStringLiteral("f%1").arg(i), false);
    FileList list;
    ListFollower follower(list);
    for (int round = 0; round < 300; ++round) {
        QList<FileItemPtr> next;
        for (const FileItemPtr& record : std::as_const(pool)) {
            if (random() % 3 == 0)
                continue;
            // Now and then the same file read again: another object with the same URL.
            next << (random() % 5 == 0 ? item(record->url.fileName(), false) : record);
        }
        if (round % 4 == 0)
            std::shuffle(next.begin(), next.end(), random);
        list.setFiltered(next);
        ASSERT_EQ(follower.rows, list.filtered()) << "round " << round;
    }
    list.resetFiltered({pool[0]});
    EXPECT_TRUE(follower.changes.last().reset);
    EXPECT_EQ(follower.rows, list.filtered());
}

TEST(FileListChanges, valueChangesNameTheRowsOfTheirItems)
{
    FileList list;
    const QList<FileItemPtr> items {item("a", false), item("b", false), item("c", false), item("d", false)};
    list.setFiltered(items);
    ListFollower follower(list);
    follower.rows = items;
    list.announceValuesChanged({items[3], items[1], item("elsewhere", false)});
    ASSERT_EQ(follower.changes.size(), 1);
    EXPECT_EQ(follower.changes.first().changed, (QList<ItemRange> {{1, 1}, {3, 1}}));
    list.announceAllValuesChanged();
    EXPECT_EQ(follower.changes.last().changed, (QList<ItemRange> {{0, 4}}));
}

TEST(FileListChanges, hiddenItemsComeAndGoWithTheSwitch)
{
    FileList list;
    list.data = {item(".a", true), item("b", false), item(".c", true), item("d", false)};
    list.updateFiltered(false);
    ListFollower follower(list);
    follower.rows = list.filtered();
    list.updateFiltered(true);
    EXPECT_EQ(follower.changes.last().inserted, (QList<ItemRange> {{0, 1}, {2, 1}}));
    EXPECT_EQ(followedNames(follower.rows), (QStringList {".a", "b", ".c", "d"}));
    list.updateFiltered(false);
    EXPECT_EQ(follower.changes.last().removed, (QList<ItemRange> {{0, 1}, {2, 1}}));
    EXPECT_EQ(followedNames(follower.rows), (QStringList {"b", "d"}));
}

} // namespace

// A selection's ranges come in any order and may overlap or touch; the views read them as runs.
TEST(FileListRanges, mergedRangesAreOrderedAndJoinedWhereTheyTouchOrOverlap)
{
    const struct
    {
        QList<ItemRange> ranges;
        QList<ItemRange> merged;
    } cases[] = {
        {{}, {}},
        {{{5, 2}}, {{5, 2}}},
        {{{5, 2}, {0, 2}}, {{0, 2}, {5, 2}}},
        {{{0, 2}, {2, 3}}, {{0, 5}}},
        {{{3, 4}, {0, 5}}, {{0, 7}}},
        {{{0, 10}, {2, 3}}, {{0, 10}}},
        {{{0, 2}, {3, 1}, {9, 0}}, {{0, 2}, {3, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergedRanges(c.ranges), c.merged);
}
