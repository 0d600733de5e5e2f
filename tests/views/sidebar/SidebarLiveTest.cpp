#include "SidebarFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "platform/FileEventStream.h"

#include <QDir>
#include <QSet>
#include <QTimer>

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

// A folder made at any moment around a drawn folder's first listing shows in the sidebar: when the
// row first shows (its listing queued), when the listing is applied, and on the turn after. The
// folder is watched before it is listed, so what the listing missed comes as a change.
TEST_F(SidebarLive, foldersMadeAroundAFoldersFirstListingShow)
{
    for (const int count : {3, 300}) {
        SCOPED_TRACE(count);
        const QString name = QStringLiteral("A%1").arg(count);
        const QString folderPath = temp.mkdir(name);
        QDir folder(folderPath);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(folder.mkdir(QStringLiteral("old-%1").arg(i, 4, 10, QLatin1Char('0'))));
    }
    QStringList made;
    const auto make = [&](const QString& parent, const QString& name) {
        if (QDir(temp.path() + u'/' + parent).mkdir(name))
            made << parent + u'/' + name;
    };
    showSidebar();
    const QPersistentModelIndex home = rowOf(homeNode());
    // Each folder's row shows, queueing its first listing: one folder is made before that, one while
    // it is read, one when it is applied and one on the turn after (polled on every turn).
    QSet<QString> reading, published;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const QString& name : {QStringLiteral("A3"), QStringLiteral("A300")}) {
            const DirItemPtr node = nodeAt(temp.path() + u'/' + name);
            if (node && node->isPopulating() && !reading.contains(name)) {
                reading.insert(name);
                make(name, QStringLiteral("new-while-read"));
            }
            if (node && node->populated && !published.contains(name)) {
                published.insert(name);
                make(name, QStringLiteral("new-at-publish"));
                QTimer::singleShot(0, [&, name] { make(name, QStringLiteral("new-after-publish")); });
            }
        }
    });
    poll.start();
    outline()->expand(home);
    // The rows are not drawn before the next turn: their listings are still to be queued.
    make(QStringLiteral("A3"), QStringLiteral("new-at-rows"));
    make(QStringLiteral("A300"), QStringLiteral("new-at-rows"));
    ASSERT_TRUE(waitUntil([&] { return published.size() == 2; }));
    // The turn after the last listing was applied.
    ASSERT_TRUE(waitUntil([&] { return made.filter(QStringLiteral("new-after-publish")).size() == 2; }));
    poll.stop();

    for (const QString& name : {QStringLiteral("A3"), QStringLiteral("A300")}) {
        SCOPED_TRACE(name.toStdString());
        const QModelIndex row = rowOf(nodeAt(temp.path() + u'/' + name));
        ASSERT_TRUE(row.isValid());
        outline()->expand(row);
        // A listing too quick to be seen between two turns had no folder made during it.
        QStringList expected;
        for (const QString& path : made) {
            if (path.startsWith(name + u'/'))
                expected << path.mid(name.size() + 1);
        }
        EXPECT_GE(expected.size(), 3);
        EXPECT_TRUE(waitUntil(
            [&] {
                const QStringList names = rowNames(rowOf(nodeAt(temp.path() + u'/' + name)));
                return std::all_of(expected.cbegin(), expected.cend(),
                    [&](const QString& made) { return names.contains(made); });
            },
            std::chrono::seconds(20)))
            << rowNames(rowOf(nodeAt(temp.path() + u'/' + name))).filter(QStringLiteral("new-")).join(u' ').toStdString();
    }
}
