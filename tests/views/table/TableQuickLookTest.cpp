#include "views/area/FilesViewFixture.h"

#include "model/prefs/FileGroupType.h"
#include "platform/DispatchQueue.h"
#include "views/menus/CommandRouter.h"
#include "views/quicklook/PreviewPanel.h"

#include <QKeyEvent>
#include <QToolButton>

namespace {

// The table of a folder of four text files with the Quick Look panel over it.
class TableQuickLookTest : public FilesViewFixture
{
protected:
    void SetUp() override
    {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            temp.write(QString::fromLatin1(name), QByteArray("text of ") + name);
        showFolder(temp.path());
        ASSERT_EQ(rowNames(), (QStringList {"a.txt", "b.txt", "c.txt", "d.txt"}));
        table()->setFocus();
        ASSERT_TRUE(waitUntil([&] { return table()->hasFocus(); }));
    }

    void TearDown() override
    {
        if (PreviewPanel::sharedExists())
            PreviewPanel::shared()->close();
        Preferences::shared().storage().remove(QStringLiteral("grouping"));
        FilesViewFixture::TearDown();
    }

    void select(const QStringList& names)
    {
        table()->clearSelection();
        for (const QString& name : names) {
            table()->selectionModel()->select(
                model()->index(rowOf(name), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    QStringList tableSelection() const
    {
        QStringList names;
        for (const FileItemPtr& item : table()->selectedItems())
            names << item->fullFileName;
        return names;
    }

    static PreviewPanel* panel() { return PreviewPanel::shared(); }

    // The panel's item is shown with its content read.
    bool panelShows(const QString& name) const
    {
        return waitUntil([&] {
            return panel()->isVisible() && !panel()->isLoading()
                && panel()->shownContent().path == temp.filePath(name);
        });
    }

    QUrl urlOf(const QString& name) const { return QUrl::fromLocalFile(temp.filePath(name)); }
};

// An arrow key while the panel is in front replaces the selection by the next or previous row,
// wrapping round at either end; the step starts after the last or before the first selected row.
TEST_F(TableQuickLookTest, arrowKeysInThePanelStepTheSelection)
{
    struct Case
    {
        QStringList selected;
        Qt::Key key;
        QStringList expected;
    };
    const Case cases[] = {
        {{"b.txt"}, Qt::Key_Right, {"c.txt"}},
        {{"b.txt"}, Qt::Key_Down, {"c.txt"}},
        {{"c.txt"}, Qt::Key_Left, {"b.txt"}},
        {{"c.txt"}, Qt::Key_Up, {"b.txt"}},
        {{"d.txt"}, Qt::Key_Right, {"a.txt"}},
        {{"d.txt"}, Qt::Key_Down, {"a.txt"}},
        {{"a.txt"}, Qt::Key_Left, {"d.txt"}},
        {{"a.txt"}, Qt::Key_Up, {"d.txt"}},
        {{"a.txt", "b.txt"}, Qt::Key_Down, {"c.txt"}},
        {{"b.txt", "c.txt"}, Qt::Key_Up, {"a.txt"}},
        {{"a.txt", "d.txt"}, Qt::Key_Down, {"a.txt"}},
    };
    select({"a.txt"});
    QTest::keyClick(table(), Qt::Key_Space);
    ASSERT_TRUE(panelShows("a.txt"));
    for (const Case& test : cases) {
        select(test.selected);
        QTest::keyClick(panel(), test.key);
        EXPECT_EQ(tableSelection(), test.expected)
            << test.selected.join(", ").toStdString() << " key " << test.key;
        EXPECT_TRUE(panel()->isVisible());
    }
}

// Other keys, and arrows with nothing selected, are left to the panel.
TEST_F(TableQuickLookTest, otherKeysAndAnEmptySelectionAreLeftToThePanel)
{
    struct Case
    {
        QStringList selected;
        Qt::Key key;
    };
    const Case cases[] = {
        {{"b.txt"}, Qt::Key_A},
        {{"b.txt"}, Qt::Key_Space},
        {{"b.txt"}, Qt::Key_Return},
        {{}, Qt::Key_Right},
        {{}, Qt::Key_Up},
    };
    for (const Case& test : cases) {
        select(test.selected);
        QKeyEvent press(QEvent::KeyPress, test.key, Qt::NoModifier);
        EXPECT_FALSE(table()->handleEvent(panel(), &press)) << test.key;
        EXPECT_EQ(tableSelection(), test.selected);
    }
    // A key release is never taken.
    select({"b.txt"});
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    EXPECT_FALSE(table()->handleEvent(panel(), &release));
    EXPECT_EQ(tableSelection(), QStringList {"b.txt"});
}

// Header rows of a grouped table hold no item: the step passes over them, also when it wraps.
TEST_F(TableQuickLookTest, theStepSkipsRowsWithoutAnItem)
{
    // Rows 0 and 3 are headers: 0 [h] 1 2 3 [h] 4 5.
    const auto holdsItem = [](int row) { return row != 0 && row != 3; };
    struct Case
    {
        bool forward;
        QList<int> selected;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {true, {2}, 4},
        {true, {5}, 1},
        {true, {1, 2}, 4},
        {false, {4}, 2},
        {false, {1}, 5},
        {false, {4, 5}, 2},
    };
    for (const Case& test : cases)
        EXPECT_EQ(MyTableView::previewStepRow(test.forward, test.selected, 6, holdsItem), test.expected)
            << test.forward << " " << test.selected.first();
    EXPECT_EQ(MyTableView::previewStepRow(true, {0}, 3, [](int) { return false; }), std::nullopt);
}

// In a table grouped by kind the arrow keys in the panel pass over the group headers, also when
// they wrap round.
TEST_F(TableQuickLookTest, arrowKeysInThePanelPassOverGroupHeaders)
{
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (const char* name : {"a.txt", "b.txt", "c.png", "d.png"})
        temp.write(QStringLiteral("grouped/") + QString::fromLatin1(name),
            QByteArray(name).endsWith("png") ? png : "text");
    navigate(temp.filePath(QStringLiteral("grouped")));
    ASSERT_TRUE(waitUntil([&] { return rowNames().size() == 4; }));
    ASSERT_TRUE(waitForLoad());
    states->setGrouping(FileGroupType::Kind);
    bool applied = false;
    DispatchQueue::main().async([&applied] { applied = true; });
    ASSERT_TRUE(waitUntil([&] { return applied; }));
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(model()->isGrouped());

    // Two groups of items, each below its header.
    QList<int> itemRows;
    QList<int> headerRows;
    for (int row = 0; row < model()->rowCount(); ++row)
        (model()->itemAtRow(row) ? itemRows : headerRows) << row;
    ASSERT_EQ(headerRows.size(), 2);
    ASSERT_EQ(headerRows.first(), 0);
    const int secondHeader = headerRows.last();
    const auto selectRow = [&](int row) {
        table()->clearSelection();
        table()->selectionModel()->select(
            model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    const auto selectedRow = [&] {
        const QList<ItemRange> ranges = table()->selectedRowRanges();
        return ranges.size() == 1 && ranges.first().count == 1 ? int(ranges.first().first) : -1;
    };
    struct Case
    {
        int selected;
        Qt::Key key;
        int expected;
    };
    const Case cases[] = {
        {secondHeader - 1, Qt::Key_Down, secondHeader + 1},
        {secondHeader + 1, Qt::Key_Up, secondHeader - 1},
        {itemRows.last(), Qt::Key_Right, 1},
        {1, Qt::Key_Left, itemRows.last()},
    };
    selectRow(1);
    QTest::keyClick(table(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return panel()->isVisible() && panel()->numberOfItems() == 1; }));
    for (const Case& test : cases) {
        selectRow(test.selected);
        QTest::keyClick(panel(), test.key);
        EXPECT_EQ(selectedRow(), test.expected) << "from " << test.selected << " key " << test.key;
    }
}

// Space brings the panel up over the selected item and keeps it up when pressed again in the
// table; in the panel, Space and Escape close it, which ends the table's control.
TEST_F(TableQuickLookTest, spaceOpensThePanelAndSpaceOrEscapeInThePanelClosesIt)
{
    for (const Qt::Key closing : {Qt::Key_Space, Qt::Key_Escape}) {
        select({"b.txt"});
        QTest::keyClick(table(), Qt::Key_Space);
        ASSERT_TRUE(panelShows("b.txt"));
        EXPECT_EQ(panel()->windowTitle(), QStringLiteral("b.txt"));
        EXPECT_EQ(panel()->shownKind(), PreviewContent::Kind::Text);
        EXPECT_EQ(panel()->shownContent().text, QStringLiteral("text of b.txt"));
        EXPECT_EQ(panel()->currentController(), table());
        EXPECT_EQ(table()->previewPanel(), panel());

        QTest::keyClick(table(), Qt::Key_Space);
        EXPECT_TRUE(panel()->isVisible());

        ASSERT_TRUE(QTest::qWaitForWindowActive(panel()));
        QTest::keyClick(panel(), closing);
        EXPECT_FALSE(panel()->isVisible());
        // The table's window has the keys again.
        EXPECT_TRUE(QTest::qWaitForWindowActive(table()->window()));
        EXPECT_EQ(panel()->currentController(), nullptr);
        EXPECT_EQ(panel()->dataSource(), nullptr);
        EXPECT_EQ(table()->previewPanel(), nullptr);
    }
}

// After an arrow key the panel shows the newly selected item; the "preview" command opens it too.
TEST_F(TableQuickLookTest, thePanelFollowsTheSelection)
{
    select({"a.txt"});
    ASSERT_TRUE(CommandRouter::validate(Command::preview, table()));
    ASSERT_TRUE(CommandRouter::sendAction(Command::preview, {}, table()));
    ASSERT_TRUE(panelShows("a.txt"));

    QTest::keyClick(panel(), Qt::Key_Down);
    EXPECT_TRUE(panelShows("b.txt"));
    EXPECT_EQ(panel()->windowTitle(), QStringLiteral("b.txt"));
    EXPECT_EQ(panel()->shownContent().text, QStringLiteral("text of b.txt"));

    QTest::keyClick(panel(), Qt::Key_Up);
    QTest::keyClick(panel(), Qt::Key_Up);
    EXPECT_TRUE(panelShows("d.txt"));

    // A click in the table moves the panel along as well.
    clickRow(rowOf("c.txt"));
    EXPECT_TRUE(panelShows("c.txt"));

    // Nothing selected: nothing to show, and the command is not offered.
    table()->clearSelection();
    EXPECT_TRUE(
        waitUntil([&] { return panel()->numberOfItems() == 0 && panel()->shownContent().path.isEmpty(); }));
    EXPECT_FALSE(CommandRouter::validate(Command::preview, table()));
}

// Several selected items are listed in row order; the panel's buttons step within them.
TEST_F(TableQuickLookTest, severalSelectedItemsAreSteppedThroughInRowOrder)
{
    select({"d.txt", "b.txt"});
    QTest::keyClick(table(), Qt::Key_Space);
    ASSERT_TRUE(panelShows("b.txt"));
    EXPECT_EQ(panel()->numberOfItems(), 2);
    EXPECT_EQ(columns()->previewItemAt(panel(), 0), urlOf("b.txt"));
    EXPECT_EQ(columns()->previewItemAt(panel(), 1), urlOf("d.txt"));
    EXPECT_EQ(columns()->previewItemAt(panel(), 2), QUrl());
    EXPECT_EQ(columns()->previewItemAt(panel(), -1), QUrl());

    auto* next = panel()->findChild<QToolButton*>(QStringLiteral("nextItem"));
    ASSERT_TRUE(next && next->isVisible());
    next->click();
    EXPECT_TRUE(panelShows("d.txt"));
    next->click();
    EXPECT_TRUE(panelShows("b.txt"));
    // Stepping inside the selection leaves the selection alone.
    EXPECT_EQ(tableSelection(), (QStringList {"b.txt", "d.txt"}));
}

// The icon of a row on screen is where the panel starts from; an item the table does not list has
// none.
TEST_F(TableQuickLookTest, theSourceFrameIsTheIconOfTheRow)
{
    const QRect frame = table()->previewSourceFrame(panel(), urlOf("c.txt"));
    ASSERT_FALSE(frame.isEmpty());
    const QRect cell = table()->visualRect(model()->index(rowOf("c.txt"), 0));
    const QRect cellOnScreen(table()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    EXPECT_TRUE(cellOnScreen.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_LE(frame.width(), table()->iconSize().width() + 2);
    // The row's own icon, whatever the theme has.
    QPixmap red(16, 16);
    red.fill(Qt::red);
    model()->itemAtRow(rowOf("c.txt"))->icon16 = QIcon(red);
    const QImage transition = table()->transitionImage(panel(), urlOf("c.txt")).toImage();
    ASSERT_FALSE(transition.isNull());
    EXPECT_EQ(transition.pixelColor(transition.width() / 2, transition.height() / 2), QColor(Qt::red));

    EXPECT_TRUE(table()->previewSourceFrame(panel(), urlOf("missing.txt")).isEmpty());
    EXPECT_TRUE(table()->transitionImage(panel(), urlOf("missing.txt")).isNull());
}

} // namespace
