/*
 * Tests the shelf's model, table and panel together on top of a real store and real temporary
 * files. Changes go into the store, by direct calls, a key press or a drop on the model, and the
 * tests then compare the row names the model gives. Adding files finishes later, so
 * waitUntilIdle() comes between an add and the first look at the rows; moves, removals and undo
 * steps are visible at once.
 */
#include "shelf/ShelfListModel.h"
#include "shelf/ShelfPanel.h"
#include "shelf/ShelfStore.h"
#include "shelf/ShelfTableView.h"

#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "support/TempDir.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QMimeData>
#include <QStackedLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The order of the members matters. The panel needs the store and the undo manager, and the
// references to the table and the model are taken from the panel, so each is built after what it
// uses and destroyed before it. The panel's callback also holds this object's address, so a
// ShelfWindow has to stay where it was made.
struct ShelfWindow
{
    TempDir dir;
    ShelfStore store {ShelfStore::Options {.latency = 50ms, .followVolumes = false}};
    UndoManager undo;
    ShelfPanel panel {store, [this] { return &undo; }};
    ShelfTableView& table = *panel.tableView();
    ShelfListModel& model = *table.shelfModel();
    // Watches the model during the whole test and aborts the program as soon as its signals and
    // its rows contradict each other.
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    ShelfWindow()
    {
        undo.setGroupsByEvent(false);
        panel.resize(300, 400);
    }
    // Writes one small file per name and returns the addresses in the order of the names, so that
    // urls[i] belongs to names[i].
    QList<QUrl> files(const QStringList& names)
    {
        QList<QUrl> urls;
        for (const QString& name : names)
            urls << localFileURL(dir.write(name, "x"));
        return urls;
    }
    QStringList rows() const
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.index(row).data().toString();
        return names;
    }
    QStringList selectedRows() const
    {
        QStringList names;
        for (const QModelIndex& index : table.selectionModel()->selectedRows())
            names << index.data().toString();
        // selectedRows() promises no order, so the names are sorted to compare reliably.
        names.sort();
        return names;
    }
};

} // namespace

TEST(ShelfView, rowsFollowTheStoreAndKeepTheirSelection)
{
    ShelfWindow w;
    const QList<QUrl> urls = w.files({"a", "b", "c", "d"});
    w.store.add(urls);
    w.store.waitUntilIdle();
    EXPECT_EQ(w.rows(), (QStringList {"a", "b", "c", "d"}));
    w.table.selectionModel()->select(w.model.index(2), QItemSelectionModel::Select);
    // Moving c to the front turns a b c d into c a b d. The next line reads the entries again, so
    // its index 2 now means b, and c a d remains. The selection has to travel with c from row 2 to
    // row 0.
    w.store.move({w.store.entries()[2]}, 0);
    w.store.remove({w.store.entries()[2]});
    EXPECT_EQ(w.rows(), (QStringList {"c", "a", "d"}));
    EXPECT_EQ(w.selectedRows(), QStringList {"c"});
}

TEST(ShelfView, deleteRemovesTheSelectedRowsWithAnUndoStep)
{
    ShelfWindow w;
    w.store.add(w.files({"a", "b", "c"}));
    w.store.waitUntilIdle();
    w.table.selectionModel()->select(w.model.index(0), QItemSelectionModel::Select);
    w.table.selectionModel()->select(w.model.index(2), QItemSelectionModel::Select);
    // The two selected rows have an unselected one between them, yet a single undo brings both
    // back to their old places.
    QTest::keyClick(&w.table, Qt::Key_Delete);
    EXPECT_EQ(w.rows(), QStringList {"b"});
    ASSERT_TRUE(w.undo.canUndo());
    w.undo.undo();
    EXPECT_EQ(w.rows(), (QStringList {"a", "b", "c"}));
}

TEST(ShelfView, dropsAddUrlsAtTheirRowAndRowsDraggedWithinTheShelfMove)
{
    ShelfWindow w;
    const QList<QUrl> urls = w.files({"a", "b", "c", "new"});
    w.store.add(urls.mid(0, 3));
    w.store.waitUntilIdle();

    // The caller owns the returned data, hence the unique_ptr. The drop before row 1 puts the new
    // file between a and b.
    std::unique_ptr<QMimeData> outside(Pasteboard::makeMimeData({urls[3]}, false));
    EXPECT_TRUE(w.model.dropMimeData(outside.get(), Qt::CopyAction, 1, 0, {}));
    w.store.waitUntilIdle();
    EXPECT_EQ(w.rows(), (QStringList {"a", "new", "b", "c"}));

    std::unique_ptr<QMimeData> dragged(w.model.mimeData({w.model.index(0), w.model.index(1)}));
    EXPECT_EQ(Pasteboard::fileURLs(dragged.get()), (QList<QUrl> {urls[0], urls[3]}));
    // The view leaves the rows to the store's move.
    EXPECT_FALSE(w.model.dropMimeData(dragged.get(), Qt::MoveAction, 4, 0, {}));
    // Row 4 is counted with the dragged rows still in place, so it means the end of a, new, b, c.
    // Taking out a and new and putting them there gives b, c, a, new, with their own order kept.
    EXPECT_EQ(w.rows(), (QStringList {"b", "c", "a", "new"}));

    // Another program's drag with the same rows list does not reorder: it brings nothing new.
    QMimeData foreign;
    // The data has the type of the shelf's own row lists but no file addresses, so there is
    // nothing to add either.
    foreign.setData(ShelfListModel::rowsType, "1:0 1");
    EXPECT_FALSE(w.model.canDropMimeData(&foreign, Qt::MoveAction, 0, 0, {}));
}

TEST(ShelfView, thePanelShowsWhatToDoWhenEmptyAndCountsItsItems)
{
    ShelfWindow w;
    w.panel.show();
    auto* stack = w.panel.findChild<QStackedLayout*>();
    ASSERT_TRUE(stack);
    EXPECT_NE(stack->currentWidget(), &w.table);
    w.store.add(w.files({"a", "b"}));
    w.store.waitUntilIdle();
    EXPECT_EQ(stack->currentWidget(), &w.table);
    // Hidden labels are skipped, since the page for the empty shelf stays a child of the panel
    // while the table is in front.
    QStringList texts;
    for (const QLabel* label : w.panel.findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains("2 items")) << texts.join('|').toStdString();
    w.store.setEntries({});
    EXPECT_NE(stack->currentWidget(), &w.table);
}

TEST(ShelfView, quickLookAndCopyAsPathTakeTheSelectedItemsThatCanBeReached)
{
    ShelfWindow w;
    const QList<QUrl> urls = w.files({"a.txt", "b.txt", "c.txt"});
    w.store.add(urls);
    w.store.waitUntilIdle();
    // The state is set directly on the shared entry of b, so its file still exists and just the
    // entry says otherwise.
    w.store.entries()[1]->state = ShelfEntry::State::unreachable;
    for (int row = 0; row < 3; ++row)
        w.table.selectionModel()->select(w.model.index(row), QItemSelectionModel::Select);
    // With b left out the previews are a and c, so index 1 gives c, the third file. Index 2 is
    // past the end and gives an empty address.
    EXPECT_EQ(w.table.numberOfPreviewItems(nullptr), 2);
    EXPECT_EQ(w.table.previewItemAt(nullptr, 1), urls[2]);
    EXPECT_EQ(w.table.previewItemAt(nullptr, 2), QUrl());

    // Copying the paths does not filter by state: b is included, and the lines follow the order of
    // the rows.
    w.table.copyPaths(w.table.affectedEntries());
    EXPECT_EQ(Pasteboard::general().text(),
        QStringList({localFilePath(urls[0]), localFilePath(urls[1]), localFilePath(urls[2])}).join('\n'));
}
