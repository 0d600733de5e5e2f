#include "SidebarFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The top-level rows of section headers, in order.
QModelIndexList sectionHeaderRows(TreeViewDataSource* model)
{
    QModelIndexList headers;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->node(index)->isCategory)
            headers << index;
    }
    return headers;
}

} // namespace

class SidebarKeys : public SidebarFixture
{
protected:
    // The sidebar with the folder selected and the keyboard focus.
    void showWithSelected(const QString& name)
    {
        // The star ratings are a section header with rows that can be selected.
        Preferences::shared().setShowRatings(true);
        DirTree::shared().addSectionRoots();
        showSidebar();
        outline()->activateWindow();
        outline()->setFocus();
        states->setAppendPath(temp.filePath(name));
        ASSERT_TRUE(waitUntil([&] { return states->currDir() && states->currDir()->path == temp.filePath(name); }));
    }
    DirItemPtr selectedNode() const
    {
        const QModelIndexList rows = outline()->selectionModel()->selectedRows();
        return rows.isEmpty() ? nullptr : model()->node(rows.first());
    }
};

TEST_F(SidebarKeys, spaceOpensAndClosesTheSelectedFolder)
{
    temp.mkdir(QStringLiteral("A/Inner"));
    temp.mkdir(QStringLiteral("Leaf"));
    showWithSelected(QStringLiteral("A"));
    const QModelIndex row = rowOf(nodeAt(temp.filePath(QStringLiteral("A"))));
    ASSERT_FALSE(outline()->isExpanded(row));
    QTest::keyClick(outline(), Qt::Key_Space);
    EXPECT_TRUE(outline()->isExpanded(row));
    ASSERT_TRUE(waitUntil([&] { return rowNames(row) == QStringList {QStringLiteral("Inner")}; }));
    QTest::keyClick(outline(), Qt::Key_Space);
    EXPECT_FALSE(outline()->isExpanded(row));
    // The window's folder is untouched by it.
    EXPECT_EQ(states->currDir()->path, temp.filePath(QStringLiteral("A")));
}

// Holding an arrow moves the selection without opening folders; the folder opens once the key is
// released and the selection rests.
TEST_F(SidebarKeys, arrowsOpenTheFolderOnlyAfterRelease)
{
    for (const char* name : {"A", "B", "C"})
        temp.mkdir(QString::fromLatin1(name));
    showWithSelected(QStringLiteral("A"));
    QTest::keyPress(outline(), Qt::Key_Down);
    QTest::keyPress(outline(), Qt::Key_Down);
    EXPECT_EQ(selectedNode()->path, temp.filePath(QStringLiteral("C")));
    EXPECT_TRUE(outline()->arrowPressed);
    spinEventLoop(std::chrono::milliseconds(400));
    EXPECT_EQ(states->currDir()->path, temp.filePath(QStringLiteral("A")));

    QTest::keyRelease(outline(), Qt::Key_Down);
    EXPECT_FALSE(outline()->arrowPressed);
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == temp.filePath(QStringLiteral("C")); }));
    // The folder it left is the way back.
    ASSERT_FALSE(states->navBack().isEmpty());
    EXPECT_EQ(states->navBack().constFirst()->path, temp.filePath(QStringLiteral("A")));
}

TEST_F(SidebarKeys, selectionChangedBeforeTheRestIsNotAnnouncedForTheOldRow)
{
    for (const char* name : {"A", "B", "C"})
        temp.mkdir(QString::fromLatin1(name));
    showWithSelected(QStringLiteral("A"));
    QTest::keyClick(outline(), Qt::Key_Down);
    // Within the rest period the user clicks another row.
    const DirItemPtr c = nodeAt(temp.filePath(QStringLiteral("C")));
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, outline()->visualRect(rowOf(c)).center());
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->key() == c->key(); }));
    spinEventLoop(std::chrono::milliseconds(400));
    EXPECT_EQ(states->currDir()->key(), c->key());
}

// Return hands the keyboard to the file view; Tab goes on along the window's parts (the path bar
// first), not straight to the files.
TEST_F(SidebarKeys, returnHandsTheFocusToTheFileViewAndTabGoesOn)
{
    temp.mkdir(QStringLiteral("A"));
    showWithSelected(QStringLiteral("A"));
    QSignalSpy focus(outline(), &MyOutlineView::fileViewFocusRequested);
    QTest::keyClick(outline(), Qt::Key_Tab);
    EXPECT_EQ(focus.size(), 0);
    QTest::keyClick(outline(), Qt::Key_Return);
    EXPECT_EQ(focus.size(), 1);
    // With the Return setting at another value, Return is the outline's own.
    Preferences::shared().setRetKey(0);
    QTest::keyClick(outline(), Qt::Key_Return);
    EXPECT_EQ(focus.size(), 1);
    Preferences::shared().storage().remove(QStringLiteral("return"));
}

TEST_F(SidebarKeys, ctrlArrowPutsTheFolderOnTheShelfAndShowsIt)
{
    temp.mkdir(QStringLiteral("A"));
    showWithSelected(QStringLiteral("A"));
    Preferences::shared().setShelfEnabled(false);
    QSignalSpy shelved(outline(), &MyOutlineView::shelfAddRequested);
    QTest::keyClick(outline(), Qt::Key_Right, Qt::ControlModifier);
    ASSERT_EQ(shelved.size(), 1);
    EXPECT_EQ(shelved.first().first().toUrl(), nodeAt(temp.filePath(QStringLiteral("A")))->originalUrl);
    EXPECT_TRUE(Preferences::shared().shelfEnabled());
    // The selection stays where it was.
    EXPECT_EQ(selectedNode()->path, temp.filePath(QStringLiteral("A")));
    Preferences::shared().storage().remove(QStringLiteral("shelfEnabled"));
}

TEST_F(SidebarKeys, altDigitTogglesTheNthSectionHeader)
{
    temp.mkdir(QStringLiteral("A"));
    showWithSelected(QStringLiteral("A"));
    const QModelIndexList headers = sectionHeaderRows(model());
    ASSERT_FALSE(headers.isEmpty());
    const QPersistentModelIndex first = headers.first();
    const bool before = outline()->isExpanded(first);
    QTest::keyClick(outline(), Qt::Key_1, Qt::AltModifier);
    EXPECT_NE(outline()->isExpanded(first), before);
    QTest::keyClick(outline(), Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(outline()->isExpanded(first), before);
    // More digits than headers: nothing changes.
    const QPersistentModelIndex selected = outline()->selectionModel()->selectedRows().first();
    QTest::keyClick(outline(), Qt::Key_9, Qt::AltModifier);
    EXPECT_EQ(outline()->isExpanded(first), before);
    EXPECT_EQ(QModelIndex(selected), outline()->selectionModel()->selectedRows().first());
}

TEST_F(SidebarKeys, altArrowsJumpBetweenSections)
{
    temp.mkdir(QStringLiteral("A"));
    showWithSelected(QStringLiteral("A"));
    // From a folder inside Home, Alt+Down lands on the next top-level row that can be selected, or on
    // the first selectable child of a header; Alt+Up comes back to Home.
    QTest::keyClick(outline(), Qt::Key_Down, Qt::AltModifier);
    const DirItemPtr landed = selectedNode();
    ASSERT_TRUE(landed);
    EXPECT_NE(landed->path, temp.filePath(QStringLiteral("A")));
    EXPECT_FALSE(landed->isCategory);
    const QModelIndex landedRow = rowOf(landed);
    if (landedRow.parent().isValid()) {
        EXPECT_TRUE(model()->node(landedRow.parent())->isCategory);
        EXPECT_TRUE(outline()->isExpanded(landedRow.parent()));
    }
    QTest::keyClick(outline(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(selectedNode());
    EXPECT_EQ(selectedNode()->key(), homeNode()->key());
}
