/*
 * Checks how the file table works out, shows, sorts, caches and cancels the sizes of folders. The
 * fixture swaps the table's size function for gatedWalk, which holds a walk at a shared SizeGate,
 * records it, then runs the real treeSizes. Tests close the gate to look at a state that would
 * otherwise pass quickly, then open it and compare the result with duSize, a separate count made
 * with nftw. An item carries two figures: fileSize() is the sum of bytes, -1 until known, and
 * listedSize() is the space on disk that the column shows.
 */
#include "views/area/FilesViewFixture.h"

#include "model/info/PanelSizes.h"
#include "model/utilities/AsyncSemaphore.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/ItemSizes.h"
#include "model/utilities/SharedObjects.h"
#include "platform/KeyValueCache.h"
#include "platform/SystemError.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/ValidatingMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QTimer>

#include <condition_variable>
#include <mutex>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What `du` adds up for a tree, without following links: the blocks of its regular files.
quint64 allocatedSum = 0;
// nftw hands its callback no user pointer, so the sum lives in a global. On Linux st_blocks counts
// units of 512 bytes whatever the block size of the file system: 8 blocks add 4096. Returning 0
// keeps the walk going.
int addRegularFileBlocks(const char*, const struct stat* info, int, struct FTW*)
{
    if (S_ISREG(info->st_mode))
        allocatedSum += quint64(info->st_blocks) * 512;
    return 0;
}
// Starts the shared sum from zero, so calls must not overlap. FTW_PHYS reports a link as itself,
// not its target, and 16 limits the directories nftw keeps open, not the depth it reaches.
quint64 duSize(const QString& path)
{
    allocatedSum = 0;
    EXPECT_EQ(::nftw(QFile::encodeName(path).constData(), addRegularFileBlocks, 16, FTW_PHYS), 0);
    return allocatedSum;
}

// Holds the walks at their start until it is opened, and counts them: which folders were walked and
// how many walked at once. Shared with the worker threads, which may outlive a test.
struct SizeGate
{
    // Guards the fields below; worker threads and the test thread both use them.
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    // Walks that have entered and not yet ended, those held at the gate included; peak is the
    // highest value this has had.
    int inside = 0;
    int peak = 0;
    QList<QUrl> entered;
    QSet<QString> failing;

    void setOpen(bool value)
    {
        {
            std::lock_guard guard(lock);
            open = value;
        }
        changed.notify_all();
    }
    int insideNow()
    {
        std::lock_guard guard(lock);
        return inside;
    }
    QList<QUrl> enteredNow()
    {
        std::lock_guard guard(lock);
        return entered;
    }
    int peakNow()
    {
        std::lock_guard guard(lock);
        return peak;
    }
};

// The returned function copies the shared_ptr, so a walk still running after the fixture is
// destroyed has a valid gate; a captured reference would dangle.
TableDataSource::FolderSizeFunction gatedWalk(const std::shared_ptr<SizeGate>& gate)
{
    return [gate](const QUrl& url, bool& approximate,
               const CancellationCheck& cancelled) -> std::optional<TreeSizes> {
        bool fails = false;
        {
            // A unique_lock, because wait gives the lock up while it sleeps: other walks can enter
            // and tests can read the counts meanwhile.
            std::unique_lock guard(gate->lock);
            gate->entered.append(url);
            gate->peak = std::max(gate->peak, ++gate->inside);
            // Waits for the gate alone and does not look at cancelled: a cancelled walk stays
            // inside until the gate opens.
            gate->changed.wait(guard, [&] { return gate->open; });
            // Read after the wait, so that a test can still change failing while the walk is held.
            fails = gate->failing.contains(url.fileName());
        }
        // Counts the walk out on each way of leaving, the throw included. It is declared after the
        // lock's block has ended, because its destructor takes the same mutex, which one thread
        // must not lock twice.
        struct Leave
        {
            SizeGate& gate;
            ~Leave()
            {
                std::lock_guard guard(gate.lock);
                --gate.inside;
            }
        } leave {*gate};
        if (fails)
            throw SystemError::file(EIO, url.toLocalFile(), false);
        // The real walk of the file system.
        return treeSizes(url, approximate, cancelled);
    };
}

} // namespace

class TableFolderSizesTest : public FilesViewFixture
{
protected:
    void TearDown() override
    {
        // Walks held at the gate end before the table goes.
        gate->setOpen(true);
        FilesViewFixture::TearDown();
        // The preferences are shared between tests, so the key is taken out again before another
        // test can read it.
        Preferences::shared().storage().remove(QStringLiteral("calcFolderSizes"));
    }

    // The gate goes in once the folder is shown; walks started from then on pass through it.
    void show()
    {
        showFolder(temp.path());
        columns()->setFolderSizeFunction(gatedWalk(gate));
        table()->setFocus();
    }

    // Null when no row has the name. selectNames uses the result unchecked, so the names given to
    // it must be shown.
    FileItemPtr item(const QString& name) const
    {
        const int row = rowOf(name);
        return row >= 0 ? model()->itemAtRow(row) : nullptr;
    }
    QString sizeText(const QString& name) const
    {
        const int column = TableDataSource::columnOfId(QStringLiteral("fileSize"));
        return model()->index(rowOf(name), column).data().toString();
    }
    // Rows that show at least one pixel count. With a viewport 300 high, a row 24 high is in at
    // -23 or 299, and out at -24 or 300.
    QList<int> laidOutRows() const
    {
        QList<int> rows;
        for (int row = 0; row < model()->rowCount(); ++row) {
            const int top = table()->rowViewportPosition(row);
            if (top + table()->rowHeight(row) > 0 && top < table()->viewport()->height())
                rows.append(row);
        }
        return rows;
    }
    // Covers running and waiting calculations alike, as a row has its task before it gets a
    // permit. Rows come in ascending order, so the result can be compared directly with
    // laidOutRows().
    QList<int> rowsWithCalculation() const
    {
        QList<int> rows;
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (model()->itemAtRow(row)->rare().enumerationTask)
                rows.append(row);
        }
        return rows;
    }
    void selectNames(const QStringList& names)
    {
        QList<QUrl> urls;
        for (const QString& name : names)
            urls.append(item(name)->url);
        ASSERT_TRUE(controller()->selectURLs(urls));
    }
    void pressEquals() { QTest::keyClick(table(), '='); }

    std::shared_ptr<SizeGate> gate = std::make_shared<SizeGate>();
    // Three middle dots, shown for a size that was asked for but is not known, which includes a
    // failed calculation.
    const QString placeholder = QStringLiteral("\u00B7\u00B7\u00B7");
};

TEST_F(TableFolderSizesTest, equalsCalculatesTheSelectedFoldersAsDuCountsThem)
{
    // Files of several sizes at several depths, hidden ones, a sparse file (its blocks count, not its
    // length) and a link to a large file elsewhere (not followed).
    temp.write(QStringLiteral("sizes/one.bin"), QByteArray(1000, 'x'));
    temp.write(QStringLiteral("sizes/.hidden"), QByteArray(5000, 'h'));
    temp.write(QStringLiteral("sizes/deep/er/three.bin"), QByteArray(70000, 'y'));
    temp.mkdir(QStringLiteral("sizes/deep/empty"));
    const QString sparse = temp.write(QStringLiteral("linked/sparse.img"), QByteArray(10, 's'));
    // Makes the file 10 MiB long without writing data: its length becomes 10485760 while its
    // blocks stay few.
    ASSERT_EQ(::truncate(QFile::encodeName(sparse).constData(), 10 * 1024 * 1024), 0);
    const QString outside = temp.write(QStringLiteral("big-outside.bin"), QByteArray(300000, 'b'));
    temp.symlink(outside, QStringLiteral("linked/to-big"));
    temp.mkdir(QStringLiteral("untouched"));
    temp.mkdir(QStringLiteral("nothing"));
    show();

    // Without folder sizes a folder's cell is empty; a file shows its length.
    EXPECT_EQ(sizeText(QStringLiteral("sizes")), QString());
    EXPECT_EQ(sizeText(QStringLiteral("big-outside.bin")), formatByteCount(300000, false, false));

    // Closed before the key press; with an open gate a walk could finish before the placeholder is
    // checked.
    gate->setOpen(false);
    selectNames({QStringLiteral("sizes"), QStringLiteral("linked"), QStringLiteral("nothing")});
    pressEquals();
    // Asked for, the sizes show the placeholder until they arrive; the other folder stays empty.
    for (const char* name : {"sizes", "linked", "nothing"})
        EXPECT_EQ(sizeText(QString::fromLatin1(name)), placeholder) << name;
    EXPECT_EQ(sizeText(QStringLiteral("untouched")), QString());
    keepScreenshot(table()->grab().toImage(), QStringLiteral("table-folder-sizes-calculating"));

    gate->setOpen(true);
    ASSERT_TRUE(waitUntil([&] {
        return item(QStringLiteral("sizes"))->fileSize() != -1
            && item(QStringLiteral("linked"))->fileSize() != -1
            && item(QStringLiteral("nothing"))->fileSize() != -1;
    }));
    for (const char* name : {"sizes", "linked", "nothing"}) {
        const QString folder = QString::fromLatin1(name);
        const quint64 expected = duSize(temp.filePath(folder));
        EXPECT_EQ(item(folder)->listedSize(), qint64(expected)) << name;
        EXPECT_FALSE(item(folder)->isSizeApproximate) << name;
        EXPECT_FALSE(item(folder)->rare().enumerationTask) << name;
        EXPECT_EQ(sizeText(folder), formatByteCount(qint64(expected), false, false)) << name;
    }
    // The lengths 1000 + 5000 + 70000 give the lower bound of 76000; partly filled blocks come on
    // top.
    EXPECT_GE(item(QStringLiteral("sizes"))->listedSize(), 76000);
    // Below 300000, neither the linked file nor the 10 MiB length of the sparse one can have been
    // counted.
    EXPECT_LT(item(QStringLiteral("linked"))->listedSize(), 300000);
    EXPECT_EQ(sizeText(QStringLiteral("untouched")), QString());
    EXPECT_EQ(item(QStringLiteral("untouched"))->fileSize(), -1);
    EXPECT_TRUE(model()->isConsistent());
    keepScreenshot(table()->grab().toImage(), QStringLiteral("table-folder-sizes"));
}

TEST_F(TableFolderSizesTest, withAllFolderSizesOnOnlyLaidOutRowsCalculateAndNeverMoreThanFourAtOnce)
{
    // Padding to three digits, as in folder007, keeps the order by name equal to the order by
    // number.
    for (int i = 0; i < 100; ++i)
        temp.write(
            QStringLiteral("folder%1/file.bin").arg(i, 3, 10, QLatin1Char('0')), QByteArray(100 + i, 'x'));
    show();
    ASSERT_TRUE(rowsWithCalculation().isEmpty());
    gate->setOpen(false);
    states->setCalcFolderSizes(true);

    // The rows on screen start; four walk, the others wait for a permit.
    const QList<int> shown = laidOutRows();
    // More than four rows must show, or none would wait; fewer than 100, or none would be off
    // screen.
    ASSERT_GT(shown.size(), 4);
    ASSERT_LT(shown.size(), 100);
    ASSERT_TRUE(waitUntil([&] { return rowsWithCalculation() == shown && gate->insideNow() == 4; }));
    // All four permits are out. With 12 rows on screen, 8 would wait.
    EXPECT_EQ(columns()->folderSizeSemaphore().count(), 0);
    EXPECT_EQ(columns()->folderSizeSemaphore().waiterCount(), shown.size() - 4);
    for (int row : shown)
        EXPECT_EQ(
            model()->index(row, TableDataSource::columnOfId(QStringLiteral("fileSize"))).data().toString(),
            placeholder);

    gate->setOpen(true);
    ASSERT_TRUE(waitUntil([&] { return rowsWithCalculation().isEmpty(); }));
    EXPECT_EQ(gate->peakNow(), 4);
    EXPECT_EQ(gate->enteredNow().size(), shown.size());
    for (int row = 0; row < model()->rowCount(); ++row) {
        const FileItemPtr folder = model()->itemAtRow(row);
        EXPECT_EQ(folder->fileSize() != -1, shown.contains(row)) << row;
        if (shown.contains(row))
            EXPECT_EQ(folder->listedSize(), qint64(duSize(folder->path()))) << row;
    }

    // Scrolling brings the last rows in, and they calculate too.
    table()->scrollToBottom();
    ASSERT_TRUE(waitUntil(
        [&] { return model()->itemAtRow(99)->fileSize() != -1 && rowsWithCalculation().isEmpty(); }));
    EXPECT_EQ(model()->itemAtRow(99)->listedSize(), qint64(duSize(model()->itemAtRow(99)->path())));
    EXPECT_LE(gate->peakNow(), 4);
    EXPECT_TRUE(waitUntil([&] { return columns()->folderSizeSemaphore().count() == 4; }));
}

TEST_F(TableFolderSizesTest, leavingTheFolderCancelsTheWaitingAndRunningCalculations)
{
    for (int i = 0; i < 10; ++i)
        temp.write(QStringLiteral("folder%1/file.bin").arg(i), QByteArray(4000, 'x'));
    // folder0 exists already from the loop; the call serves to get its path. The table thus moves
    // into one of the folders being calculated.
    const QString elsewhere = temp.mkdir(QStringLiteral("folder0"));
    show();
    gate->setOpen(false);
    table()->selectAll();
    const QList<FileItemPtr> before = table()->selectedItems();
    ASSERT_EQ(before.size(), 10);
    // An application's size would go to the cache: a cancelled one must not.
    before.first()->isApp = true;
    // The cache key is the path, a space and the version. This item was given no version here, so
    // the key ends in the space.
    const QString appKey = before.first()->path() + u' ';
    directorySizeCache().remove(appKey);
    pressEquals();
    ASSERT_TRUE(waitUntil([&] { return gate->insideNow() == 4; }));
    EXPECT_EQ(columns()->folderSizeSemaphore().waiterCount(), 6);

    navigate(elsewhere);
    ASSERT_TRUE(waitForLoad());
    // The tasks are gone from the items while the four walks are still held at the closed gate.
    for (const FileItemPtr& old : before)
        EXPECT_FALSE(old->rare().enumerationTask) << qPrintable(old->fileName);
    gate->setOpen(true);
    // The four walking stop at their next entry; the six waiting never walk.
    ASSERT_TRUE(
        waitUntil([&] { return gate->insideNow() == 0 && columns()->folderSizeSemaphore().count() == 4; }));
    // Lets events already pending on this thread run, so that a result delivered in spite of the
    // cancelling would show in the checks below.
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_EQ(gate->enteredNow().size(), 4);
    for (const FileItemPtr& old : before)
        EXPECT_EQ(old->fileSize(), -1) << qPrintable(old->fileName);
    EXPECT_FALSE(directorySizeCache().integer(appKey));
    EXPECT_FALSE(directorySizeCache().integer(appKey + QStringLiteral(".appr")));
    EXPECT_FALSE(directorySizeCache().integer(appKey + QStringLiteral(".bytes")));
}

TEST_F(TableFolderSizesTest, aSecondCalculateWhileOneRunsStartsNothingAndAKnownSizeOnlyShows)
{
    temp.write(QStringLiteral("a/file.bin"), QByteArray(9000, 'x'));
    show();
    gate->setOpen(false);
    selectNames({QStringLiteral("a")});
    pressEquals();
    ASSERT_TRUE(waitUntil([&] { return gate->insideNow() == 1; }));
    const FileItemPtr folder = item(QStringLiteral("a"));
    // A copy of the handle to compare with later: a restarted calculation would leave a different
    // one in the item.
    const std::optional<TaskHandle> first = folder->rare().enumerationTask;
    ASSERT_TRUE(first);

    // Again by key, by the command and by redraws: the same calculation goes on, alone.
    pressEquals();
    table()->performAction(Command::calculate, {});
    table()->viewport()->repaint();
    EXPECT_TRUE(folder->rare().enumerationTask == first);
    // One of the four permits is in use and nobody queues, so the repeated requests took none.
    EXPECT_EQ(columns()->folderSizeSemaphore().count(), 3);
    EXPECT_EQ(columns()->folderSizeSemaphore().waiterCount(), 0);

    gate->setOpen(true);
    ASSERT_TRUE(waitUntil([&] { return folder->fileSize() != -1; }));
    const qint64 size = folder->listedSize();
    EXPECT_EQ(size, qint64(duSize(folder->path())));
    pressEquals();
    table()->viewport()->repaint();
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_FALSE(folder->rare().enumerationTask);
    EXPECT_EQ(gate->enteredNow().size(), 1);
    // Known, the size shows also where nobody asks for folder sizes.
    folder->showSize = false;
    EXPECT_EQ(sizeText(QStringLiteral("a")), formatByteCount(size, false, false));
}

TEST_F(TableFolderSizesTest, anApplicationCalculatesWhenItsRowShowsAndItsSizeIsCached)
{
    temp.write(QStringLiteral("Tool/bin/tool"), QByteArray(20000, 't'));
    temp.write(QStringLiteral("Tool/share/data"), QByteArray(3000, 'd'));
    show();
    const FileItemPtr app = item(QStringLiteral("Tool"));
    // Neither the command nor the setting for all folders is used in this test; being an
    // application is what makes the painted row calculate.
    app->isApp = true;
    app->editRare().version = QStringLiteral("2.1");
    const QString key = app->path() + QStringLiteral(" 2.1");
    directorySizeCache().remove(key);
    table()->viewport()->update();
    ASSERT_TRUE(waitUntil([&] { return app->fileSize() != -1; }));
    const qint64 expected = qint64(duSize(app->path()));
    EXPECT_EQ(app->listedSize(), expected);
    // 20000 + 3000 bytes, while listedSize() above is the space of their blocks.
    EXPECT_EQ(app->fileSize(), 23000);
    // The bare key holds the space on disk, .appr whether that is approximate, 0 here, and .bytes
    // the sum of bytes.
    EXPECT_EQ(directorySizeCache().integer(key), expected);
    EXPECT_EQ(directorySizeCache().integer(key + QStringLiteral(".appr")), 0);
    EXPECT_EQ(directorySizeCache().integer(key + QStringLiteral(".bytes")), 23000);
    for (const char* suffix : {"", ".appr", ".bytes"})
        directorySizeCache().remove(key + QString::fromLatin1(suffix));
}

TEST_F(TableFolderSizesTest, sortedBySizeEachArrivalReordersTheRowsAndTheSelectionStays)
{
    temp.write(QStringLiteral("a-small/f"), QByteArray(100, 'x'));
    temp.write(QStringLiteral("b-large/f"), QByteArray(300000, 'x'));
    temp.write(QStringLiteral("c-medium/f"), QByteArray(40000, 'x'));
    // Only a hole: the most bytes, nothing on disk.
    const QString hole = temp.write(QStringLiteral("d-hole/f"), QByteArray());
    // 50 MiB long and without data: the row would come first if sorted by bytes and comes last by
    // disk use.
    ASSERT_EQ(::truncate(QFile::encodeName(hole).constData(), 50 * 1024 * 1024), 0);
    show();
    selectNames({QStringLiteral("a-small")});
    states->setSorting(FileSortType::Size);
    states->setSortOrder(FileOrderType::Descending);
    states->setCalcFolderSizes(true);
    // Sizes can arrive one at a time and each may move rows, so the test waits for the final
    // order.
    ASSERT_TRUE(waitUntil([&] {
        return rowNames()
            == QStringList {QStringLiteral("b-large"), QStringLiteral("c-medium"), QStringLiteral("a-small"),
                QStringLiteral("d-hole")};
    }));
    EXPECT_TRUE(model()->isConsistent());
    EXPECT_EQ(table()->selectedItems(), QList<FileItemPtr> {item(QStringLiteral("a-small"))});
}

TEST_F(TableFolderSizesTest, aFailedCalculationSaysSoAndOnlyTheCommandTriesAgain)
{
    temp.write(QStringLiteral("broken/f"), QByteArray(100, 'x'));
    show();
    {
        std::lock_guard guard(gate->lock);
        gate->failing.insert(QStringLiteral("broken"));
    }
    const FileItemPtr folder = item(QStringLiteral("broken"));
    selectNames({QStringLiteral("broken")});
    pressEquals();
    // Both halves are needed: a walk that has entered may still be running, and an empty task
    // alone would not show that a walk took place.
    ASSERT_TRUE(waitUntil([&] { return gate->enteredNow().size() == 1 && !folder->rare().enumerationTask; }));
    EXPECT_EQ(folder->fileSize(), -1);
    EXPECT_EQ(sizeText(QStringLiteral("broken")), placeholder);
    // Redraws do not walk a failing tree again and again.
    table()->viewport()->repaint();
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_EQ(gate->enteredNow().size(), 1);

    {
        std::lock_guard guard(gate->lock);
        gate->failing.clear();
    }
    pressEquals();
    ASSERT_TRUE(waitUntil([&] { return folder->fileSize() != -1; }));
    EXPECT_EQ(folder->listedSize(), qint64(duSize(folder->path())));
    EXPECT_EQ(gate->enteredNow().size(), 2);
}

TEST_F(TableFolderSizesTest, theContextMenuOffersTheCalculationForFoldersOnly)
{
    temp.write(QStringLiteral("folder/f"), QByteArray(2000, 'x'));
    temp.write(QStringLiteral("file.txt"), QByteArray(10, 'x'));
    show();
    // Opens the menu on the named row and returns the ids it shows. For folder it also triggers
    // the calculation, so that call starts the work that the end of the test waits for.
    const auto commandsAt = [&](const QString& name) {
        QStringList shown;
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<ValidatingMenu*>(QApplication::activePopupWidget())) {
                shown = shownMenuIds(*menu);
                if (name == u"folder") {
                    for (QAction* action : menu->actions()) {
                        if (action->objectName() == u"calculateSize") {
                            EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_Equal));
                            action->trigger();
                        }
                    }
                }
                // Ends the menu's event loop; without it sendEvent below would not return.
                menu->close();
            }
        });
        const QPoint point = cellCenter(rowOf(name));
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, table()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(table()->viewport(), &event);
        return shown;
    };
    EXPECT_FALSE(commandsAt(QStringLiteral("file.txt")).contains(QStringLiteral("calculateSize")));
    EXPECT_TRUE(commandsAt(QStringLiteral("folder")).contains(QStringLiteral("calculateSize")));
    const FileItemPtr folder = item(QStringLiteral("folder"));
    ASSERT_TRUE(waitUntil([&] { return folder->fileSize() != -1; }));
    EXPECT_TRUE(folder->showSize);
    EXPECT_EQ(folder->listedSize(), qint64(duSize(folder->path())));
}

TEST_F(TableFolderSizesTest, theColumnShowsTheDiskUseAndThePanelTheBytesBesideItWhicheverSumsFirst)
{
    // A sparse file holds far more bytes than it takes on disk.
    for (const char* name : {"table-first", "panel-first"}) {
        const QString folder = QString::fromLatin1(name);
        const QString sparse = temp.write(folder + QStringLiteral("/sparse.img"), QByteArray(10, 's'));
        ASSERT_EQ(::truncate(QFile::encodeName(sparse).constData(), 10 * 1024 * 1024), 0);
        temp.write(folder + QStringLiteral("/small.bin"), QByteArray(3000, 'x'));
    }
    show();
    // 10485760 + 3000 = 10488760 bytes in each folder.
    const qint64 bytes = 10 * 1024 * 1024 + 3000;
    for (const char* name : {"table-first", "panel-first"}) {
        SCOPED_TRACE(name);
        const QString folder = QString::fromLatin1(name);
        const qint64 disk = qint64(duSize(temp.filePath(folder)));
        // Makes sure the file system kept the hole: were the disk use near the bytes, the checks
        // below could not tell the two figures apart.
        ASSERT_LT(disk, bytes / 10);
        const FileItemPtr summed = item(folder);
        if (folder == u"table-first") {
            selectNames({folder});
            pressEquals();
            ASSERT_TRUE(waitUntil([&] { return summed->fileSize() != -1 && !summed->rare().enumerationTask; }));
            // Known, the panel takes the figures as they are.
            EXPECT_FALSE(PanelSizes::calculateSize(summed, TaskHandle(), {}));
        } else {
            // With the size known, calculateSize returned false above. Here it has to start a sum,
            // so it returns true and reports through the callback, which the test waits for.
            bool stored = false;
            ASSERT_TRUE(PanelSizes::calculateSize(summed, TaskHandle(), [&](bool done) { stored = done; }));
            ASSERT_TRUE(waitUntil([&] { return stored; }));
        }
        EXPECT_EQ(PanelSizes::sizeText(*summed, false),
            QStringLiteral("%1 (%2 on disk)")
                .arg(formatByteCount(bytes, false, false), formatByteCount(disk, false, false)));
        EXPECT_EQ(sizeText(folder), formatByteCount(disk, false, false));
    }
    // The panel's sum left nothing for the table to walk.
    selectNames({QStringLiteral("panel-first")});
    pressEquals();
    spinEventLoop(std::chrono::milliseconds(0));
    // Only table-first went through the gate. The panel sums without the table's size function,
    // and its result already answers the last key press.
    EXPECT_EQ(gate->enteredNow().size(), 1);
}
