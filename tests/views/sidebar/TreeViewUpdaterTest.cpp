/*
 * Checks that the sidebar's rows follow folders made, renamed and removed on disk, and the switch
 * for hidden folders, by row insertions and removals. The tests build folders under temp, show the
 * sidebar and attach watch() to the model only then, so the counters leave out the rows of the
 * first listing. Selection and expansion are read from the outline afterwards, since a model that
 * rebuilt its rows would lose both.
 */
#include "SidebarFixture.h"

#include "views/sidebar/TreeViewUpdater.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {

// Row insertions and removals the outline was told about, by parent.
struct RowEvents
{
    int inserted = 0;
    int removed = 0;
    int resets = 0;
};

// The connections write into the caller's object by reference, so it must outlive context, whose
// destruction ends them; the tests declare the counters first for that reason. The returned value
// is a copy made at the call and does not count on.
RowEvents watch(QAbstractItemModel* model, QObject* context, RowEvents& events)
{
    // The range is inclusive: rows 1 to 2 arriving in one signal count as two, so the total does
    // not depend on how rows are grouped.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, context,
        [&events](const QModelIndex&, int first, int last) { events.inserted += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, context,
        [&events](const QModelIndex&, int first, int last) { events.removed += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::modelReset, context, [&events] { ++events.resets; });
    return events;
}

} // namespace

TEST_F(SidebarFixture, homeRowsFollowFoldersCreatedAndRemovedKeepingSelectionAndExpansion)
{
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        temp.mkdir(QString::fromLatin1(name));
    temp.mkdir(QStringLiteral("Beta/Inner"));
    showSidebar();
    const DirItemPtr home = homeNode();
    EXPECT_EQ(rowNames(rowOf(home)), (QStringList {"Alpha", "Beta", "Gamma"}));

    // Expand Beta and select its child as a user would.
    outline()->expand(rowOf(nodeAt(temp.filePath("Beta"))));
    ASSERT_TRUE(waitUntil([&] { return rowOf(nodeAt(temp.filePath("Beta/Inner"))).isValid(); }));
    const QModelIndex inner = rowOf(nodeAt(temp.filePath("Beta/Inner")));
    outline()->scrollTo(inner);
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, outline()->visualRect(inner).center());
    ASSERT_TRUE(waitUntil(
        [&] { return states->currDir() && states->currDir()->path == temp.filePath("Beta/Inner"); }));

    RowEvents events;
    QObject context;
    watch(model(), &context, events);
    // One removal and two insertions are made before the relisting, so row positions shift while
    // the changes are applied: Aardvark lands before the surviving Beta, and Delta between Beta
    // and Gamma.
    QDir(temp.filePath("Alpha")).removeRecursively();
    temp.mkdir(QStringLiteral("Delta"));
    temp.mkdir(QStringLiteral("Aardvark"));
    ASSERT_TRUE(relistUntil(home, {"Aardvark", "Beta", "Delta", "Gamma"}));
    EXPECT_EQ(events.inserted, 2);
    EXPECT_EQ(events.removed, 1);
    EXPECT_EQ(events.resets, 0);
    // Beta stayed: still expanded, its child still selected.
    EXPECT_TRUE(outline()->isExpanded(rowOf(nodeAt(temp.filePath("Beta")))));
    const QModelIndexList selected = outline()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model()->node(selected.first())->path, temp.filePath("Beta/Inner"));
}

TEST_F(SidebarFixture, hiddenFoldersFadeInAndOutWithTheWindowSwitch)
{
    temp.mkdir(QStringLiteral("Shown"));
    temp.mkdir(QStringLiteral(".secret"));
    temp.mkdir(QStringLiteral("Shown/.inner"));
    temp.mkdir(QStringLiteral("Shown/visible"));
    showSidebar();
    const DirItemPtr home = homeNode();
    outline()->expand(rowOf(nodeAt(temp.filePath("Shown"))));
    ASSERT_TRUE(waitUntil(
        [&] { return rowNames(rowOf(nodeAt(temp.filePath("Shown")))) == QStringList {"visible"}; }));
    EXPECT_EQ(rowNames(rowOf(home)), QStringList {"Shown"});

    RowEvents events;
    QObject context;
    watch(model(), &context, events);
    states->showHiddenDirs.setValue(true);
    ASSERT_TRUE(waitUntil([&] { return rowNames(rowOf(home)) == (QStringList {"Shown", ".secret"}); }));
    EXPECT_EQ(rowNames(rowOf(nodeAt(temp.filePath("Shown")))), (QStringList {"visible", ".inner"}));
    // The counter adds up over both parents: .secret under home and .inner under the expanded
    // Shown.
    EXPECT_EQ(events.inserted, 2);
    EXPECT_EQ(events.resets, 0);
    EXPECT_TRUE(outline()->isExpanded(rowOf(nodeAt(temp.filePath("Shown")))));

    states->showHiddenDirs.setValue(false);
    ASSERT_TRUE(waitUntil([&] { return rowNames(rowOf(home)) == QStringList {"Shown"}; }));
    EXPECT_EQ(events.removed, 2);
}

TEST_F(SidebarFixture, renamedFolderIsOneRemovalAndOneInsertionEvenInPlace)
{
    temp.mkdir(QStringLiteral("A"));
    temp.mkdir(QStringLiteral("M"));
    temp.mkdir(QStringLiteral("Z"));
    showSidebar();
    RowEvents events;
    QObject context;
    watch(model(), &context, events);
    ASSERT_TRUE(QDir(temp.path()).rename(QStringLiteral("M"), QStringLiteral("N")));
    ASSERT_TRUE(relistUntil(homeNode(), {"A", "N", "Z"}));
    // N takes M's place between A and Z, so the row count and the position end as they began; only
    // the two counters tell a replaced row from a relabelled one.
    EXPECT_EQ(events.removed, 1);
    EXPECT_EQ(events.inserted, 1);
}
