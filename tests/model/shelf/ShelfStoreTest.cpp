/*
 * Runs a ShelfStore on files in temporary folders and compares the names it holds, in order, with
 * those expected. Most tests go through Shelf, whose add() waits for the store to be idle, so the
 * expectation that follows reads a settled list. Changes that reach the store from outside, such
 * as a renamed file or an unreadable store file, are awaited with waitUntil or a QSignalSpy. The
 * tests of saving start a second store on the same path, or look at what lies there once the store
 * is gone.
 */
#include "model/shelf/ShelfStore.h"

#include "platform/FileSystem.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cstdio>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Comparing this list checks membership and order at once. Only the last part of the path is kept,
// so a test that cares about the folder has to look at the URL too.
QStringList names(const ShelfStore& store)
{
    QStringList list;
    for (const ShelfEntryPtr& entry : store.entries())
        list << entry->url().fileName();
    return list;
}

// The order of the members matters: store is declared after dir and so is destroyed first, while
// its files still exist.
struct Shelf
{
    TempDir dir;
    std::unique_ptr<ShelfStore> store;

    explicit Shelf(const QString& storePath = {})
    {
        store = std::make_unique<ShelfStore>(
            ShelfStore::Options {.storePath = storePath, .latency = 50ms, .followVolumes = false});
    }
    // The URLs come back in the order of the names, so a test can address its files by index.
    QList<QUrl> files(const QStringList& names) const
    {
        QList<QUrl> urls;
        for (const QString& name : names)
            urls << localFileURL(dir.write(name, "x"));
        return urls;
    }
    void add(const QList<QUrl>& urls, std::optional<int> index = std::nullopt)
    {
        store->add(urls, index);
        store->waitUntilIdle();
    }
};

} // namespace

TEST(ShelfStore, addsOnlyWhatIsNotThereAndClampsTheIndex)
{
    Shelf shelf;
    const QList<QUrl> urls = shelf.files({"a", "b", "c", "d"});
    shelf.add({urls[0], urls[1]});
    // From a, b the list becomes c, a, b, as -5 counts as row 0; then 99 counts as the end and d
    // goes last.
    shelf.add({urls[2]}, -5);
    shelf.add({urls[3]}, 99);
    EXPECT_EQ(names(*shelf.store), (QStringList {"c", "a", "b", "d"}));
    // The spy is made after the first adds, so it counts only the signals of the next one, which
    // brings nothing new.
    QSignalSpy changed(shelf.store.get(), &ShelfStore::entriesChanged);
    shelf.add({urls[0], urls[3]});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(names(*shelf.store), (QStringList {"c", "a", "b", "d"}));
}

TEST(ShelfStore, movesEntriesBeforeARowOfTheListAsItStands)
{
    struct Case
    {
        std::vector<int> moved;
        int row;
        QStringList expected;
    };
    // The row counts in the list before anything is taken out. Moving a and b to row 3 puts them
    // before d, giving c a b d e; counted after their removal, row 3 would be the end. The last
    // case names e before a, yet they arrive as a, e: moved entries keep their order in the list.
    const Case cases[] = {
        {{0, 1}, 3, {"c", "a", "b", "d", "e"}},
        {{3}, 0, {"d", "a", "b", "c", "e"}},
        {{1, 3}, 99, {"a", "c", "e", "b", "d"}},
        {{4, 0}, 2, {"b", "a", "e", "c", "d"}},
    };
    for (const Case& c : cases) {
        Shelf shelf;
        shelf.add(shelf.files({"a", "b", "c", "d", "e"}));
        std::vector<ShelfEntryPtr> moved;
        for (int row : c.moved)
            moved.push_back(shelf.store->entries()[size_t(row)]);
        shelf.store->move(moved, c.row);
        EXPECT_EQ(names(*shelf.store), c.expected) << c.row;
    }
}

TEST(ShelfStore, aRemovalByUrlIsUndoneAndRedoneWithoutEnd)
{
    Shelf shelf;
    const QList<QUrl> urls = shelf.files({"a", "b", "c", "d"});
    shelf.add(urls);
    UndoManager undo;
    // A removal and its undo happen within one event here, so steps are not grouped by event.
    undo.setGroupsByEvent(false);
    // This URL is a neighbour of d that was never shelved. Removing nothing must leave no undo
    // step.
    shelf.store->remove({urls[3].resolved(QUrl("zzz"))}, &undo);
    EXPECT_FALSE(undo.canUndo());
    shelf.store->remove({urls[1], urls[3]}, &undo);
    EXPECT_EQ(names(*shelf.store), (QStringList {"a", "c"}));
    undo.undo();
    EXPECT_EQ(names(*shelf.store), (QStringList {"a", "b", "c", "d"}));
    undo.redo();
    EXPECT_EQ(names(*shelf.store), (QStringList {"a", "c"}));
    // One of them shelved again meanwhile: undo puts back only the other.
    shelf.add({urls[3]}, 0);
    // The list is d, a, c by now. Only b is missing, and it returns to row 1, where it was in a b
    // c d, hence d b a c.
    undo.undo();
    EXPECT_EQ(names(*shelf.store), (QStringList {"d", "b", "a", "c"}));
}

TEST(ShelfStore, followsRenamesAndMovesReportedByTheEventStream)
{
    Shelf shelf;
    const QList<QUrl> urls
        = {localFileURL(shelf.dir.write("one/a.txt", "x")), localFileURL(shelf.dir.write("two/b.txt", "x"))};
    shelf.add(urls);
    // The folders have to be watched before anything is renamed, or the change could go
    // unreported.
    shelf.store->watcher().waitUntilApplied();
    EXPECT_EQ(shelf.store->watcher().watched(),
        (QStringList {shelf.dir.filePath("one"), shelf.dir.filePath("two")}));
    const qint64 revision = shelf.store->revision();

    ASSERT_TRUE(QFile::rename(shelf.dir.filePath("one/a.txt"), shelf.dir.filePath("one/renamed.txt")));
    ASSERT_TRUE(QDir().rename(shelf.dir.filePath("two"), shelf.dir.filePath("three")));
    // The first rename is inside a watched folder, the second is of a watched folder itself. There
    // b.txt keeps its name, so its path has to be checked as well.
    ASSERT_TRUE(waitUntil(
        [&] {
            return names(*shelf.store) == QStringList {"renamed.txt", "b.txt"}
            && shelf.store->entries()[1]->url().path().contains("/three/");
        },
        5000ms));
    EXPECT_GT(shelf.store->revision(), revision);
    shelf.store->watcher().waitUntilApplied();
    EXPECT_EQ(shelf.store->watcher().watched(),
        (QStringList {shelf.dir.filePath("one"), shelf.dir.filePath("three")}));
}

TEST(ShelfStore, anItemFoundMissingTwiceLeavesWithAnUndoStep)
{
    Shelf shelf;
    const QList<QUrl> urls = shelf.files({"a", "b"});
    shelf.add(urls);
    UndoManager undo;
    undo.setGroupsByEvent(false);
    // No caller asks for this removal, so the undo manager is given to the store beforehand.
    shelf.store->removalUndoManager = &undo;
    QFile::remove(localFilePath(urls[0]));
    shelf.store->refresh();
    shelf.store->waitUntilIdle();
    // Missing once: still there, a confirming refresh on its way.
    EXPECT_EQ(names(*shelf.store), (QStringList {"a", "b"}));
    // The test calls refresh() only once; the second look comes from the store itself.
    ASSERT_TRUE(waitUntil([&] { return names(*shelf.store) == QStringList {"b"}; }, 3000ms));
    ASSERT_TRUE(undo.canUndo());
    // The file is still gone from the disk, yet undo puts its entry back.
    undo.undo();
    EXPECT_EQ(names(*shelf.store), (QStringList {"a", "b"}));
}

// An editor's safe save (a new file renamed over the old one) leaves the item on the shelf, with the
// new file's identity saved, past the refresh that would confirm it missing.
TEST(ShelfStore, anItemSavedTheSafeWayStays)
{
    Shelf shelf;
    const QList<QUrl> urls = shelf.files({"a", "b"});
    shelf.add(urls);
    const QString fresh = shelf.dir.write(".a.new", "saved");
    // QFile::rename refuses a target that exists, while the system call replaces it, as an
    // editor's save does.
    ASSERT_EQ(
        ::rename(encodedFileName(fresh).constData(), encodedFileName(localFilePath(urls[0])).constData()), 0);
    shelf.store->refresh();
    shelf.store->waitUntilIdle();
    ASSERT_EQ(shelf.store->entries().size(), 2);
    EXPECT_EQ(shelf.store->entries().front()->identity, readShelfIdentity(localFilePath(urls[0])));
    shelf.store->refresh();
    shelf.store->waitUntilIdle();
    EXPECT_EQ(names(*shelf.store), (QStringList {"a", "b"}));
}

TEST(ShelfStore, keepsItsItemsAcrossLaunchesAndSetsAnUnreadableFileAside)
{
    TempDir data;
    const QString storePath = data.filePath("shelf.json");
    QList<QUrl> urls;
    {
        Shelf shelf(storePath);
        urls = shelf.files({"a", "b"});
        shelf.add(urls);
        // Only the store goes; shelf keeps its folder and files. The rename then happens with no
        // store to see it, so the next one must find the file by more than its saved path.
        shelf.store.reset();
        // The next launch finds both, the first one renamed meanwhile.
        QFile::rename(localFilePath(urls[0]), localFilePath(urls[0]) + ".moved");
        Shelf again(storePath);
        again.store->waitUntilIdle();
        EXPECT_EQ(names(*again.store), (QStringList {"a.moved", "b"}));
        again.store.reset();
    }
    // The first text is not JSON at all; the second is valid JSON, but an array. Both count as
    // unreadable.
    for (const QByteArray& bytes : {QByteArray("{not json"), QByteArray("[1,2]")}) {
        QFile file(storePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ShelfStore store({.storePath = storePath, .followVolumes = false});
        // The spy can be attached only after construction, so the signal has to come later, from
        // the event loop.
        QSignalSpy unreadable(&store, &ShelfStore::storeFileUnreadable);
        ASSERT_TRUE(unreadable.wait(2000));
        const QString aside = unreadable.front().front().toString();
        EXPECT_TRUE(QFile::exists(aside));
        EXPECT_FALSE(QFile::exists(storePath));
        EXPECT_TRUE(store.entries().empty());
        QFile::remove(aside);
    }
}

// The store is read while the first window is made: a FIFO in its place is set aside with the same
// notice as an unreadable file, never waited on.
TEST(ShelfStore, aStoreFileThatIsAFifoIsSetAsideWithoutWaiting)
{
    TempDir data;
    const QString storePath = data.filePath("shelf.json");
    // Opening a FIFO to read blocks until a writer opens it. The text is well-formed JSON, so it
    // is the kind of file that gets it set aside.
    const FifoInPlace inPlace(storePath, R"({"entries": []})");
    ShelfStore store({.storePath = storePath, .followVolumes = false});
    QSignalSpy unreadable(&store, &ShelfStore::storeFileUnreadable);
    ASSERT_TRUE(unreadable.wait(2000));
    EXPECT_TRUE(pathExists(unreadable.front().front().toString()));
    EXPECT_FALSE(pathExists(storePath));
    EXPECT_TRUE(store.entries().empty());
}

// A store file that is a link to nothing is not written through: a save makes no file where the link
// points, and the link stays as it was.
TEST(ShelfStore, aSaveDoesNotCreateTheFileADanglingLinkNames)
{
    TempDir data;
    const QString target = data.filePath("elsewhere.json");
    const QString storePath = data.symlink(target, "shelf.json");
    {
        Shelf shelf(storePath);
        shelf.add(shelf.files({"a"}));
        shelf.store->waitUntilIdle();
        // Ending the store here puts a save made at its end before the checks as well.
        shelf.store.reset();
    }
    EXPECT_FALSE(pathExists(target));
    // A save that renames a new file into place would replace the link itself, which this would
    // show.
    EXPECT_EQ(readSymbolicLink(storePath), target);
}

TEST(ShelfStore, removeAfterUseIsKeptInTheSettings)
{
    // The settings outlive a store, so a value left behind would hide the default of true that is
    // expected first.
    UserDefaults::standard().remove(QStringLiteral("shelfRemoveAfterUse"));
    {
        Shelf shelf;
        EXPECT_TRUE(shelf.store->removeAfterUse());
        shelf.store->setRemoveAfterUse(false);
    }
    Shelf again;
    EXPECT_FALSE(again.store->removeAfterUse());
    UserDefaults::standard().remove(QStringLiteral("shelfRemoveAfterUse"));
}
