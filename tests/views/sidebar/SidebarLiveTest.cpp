#include "SidebarFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "platform/FileEventStream.h"

#include <QDir>

// The rows follow the disk without anyone asking: drawn nodes are watched through the shared
// monitor.
class SidebarLive : public SidebarFixture
{
protected:
    void SetUp() override
    {
        SidebarFixture::SetUp();
        DirMonitor2& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
        ASSERT_FALSE(monitor.start().has_value());
    }
    void TearDown() override
    {
        SidebarFixture::TearDown();
        DirMonitor2::destroySharedForTesting();
    }
};

TEST_F(SidebarLive, foldersMadeRenamedAndRemovedOnDiskChangeTheRows)
{
    temp.mkdir(QStringLiteral("Keep"));
    temp.mkdir(QStringLiteral("Old"));
    showSidebar();
    const QModelIndex home = rowOf(homeNode());
    outline()->expand(home);
    ASSERT_TRUE(waitUntil([&] { return rowNames(home) == QStringList({"Keep", "Old"}); }));
    // The watch follows the drawn node a moment later; a change before it is the next listing's.
    FileEventStream* stream = DirMonitor2::shared()->stream();
    ASSERT_TRUE(waitUntil([&] {
        stream->waitUntilApplied();
        return stream->watchedPaths().contains(temp.path());
    }));
    const QPersistentModelIndex keep = model()->index(0, 0, home);
    outline()->selectionModel()->setCurrentIndex(keep, QItemSelectionModel::ClearAndSelect);

    QDir folder(temp.path());
    ASSERT_TRUE(folder.mkdir(QStringLiteral("New")));
    EXPECT_TRUE(waitUntil([&] { return rowNames(home) == QStringList({"Keep", "New", "Old"}); }));
    ASSERT_TRUE(folder.rename(QStringLiteral("Old"), QStringLiteral("Renamed")));
    EXPECT_TRUE(waitUntil([&] { return rowNames(home) == QStringList({"Keep", "New", "Renamed"}); }));
    ASSERT_TRUE(folder.rmdir(QStringLiteral("New")));
    EXPECT_TRUE(waitUntil([&] { return rowNames(home) == QStringList({"Keep", "Renamed"}); }));
    // The selected row stayed selected throughout.
    EXPECT_TRUE(keep.isValid());
    EXPECT_TRUE(outline()->selectionModel()->isSelected(keep));
}
