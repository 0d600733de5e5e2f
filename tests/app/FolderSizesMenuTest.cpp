/*
 * Triggers the View menu's "Calculate All Folder Sizes" item in a live window and compares the
 * sizes the rows then list with a count the test makes on disk. The tree is written before the
 * window opens, the item is triggered between aboutToShow and aboutToHide, and the rows are polled
 * until three folders have a size. The count on disk walks those folders with nftw and adds up
 * allocated blocks, not file lengths.
 */
#include "WindowFixture.h"

#include "model/utilities/ByteCounts.h"
#include "views/table/TableDataSource.h"

#include <ftw.h>
#include <sys/stat.h>

namespace {

// nftw hands its callback no user pointer, so the running total lives out here and diskUsage()
// zeroes it before each walk.
quint64 menuTestBlocks = 0;
int addMenuTestBlocks(const char*, const struct stat* info, int, struct FTW*)
{
    // Folders and symbolic links add nothing. st_blocks counts units of 512 bytes, so a file that
    // takes three 4096-byte blocks has 24 of them and adds 12288.
    if (S_ISREG(info->st_mode))
        menuTestBlocks += quint64(info->st_blocks) * 512;
    // Any other value would stop the walk and become the result of nftw.
    return 0;
}
// The space the regular files of a tree take, as `du` counts it.
qint64 diskUsage(const QString& path)
{
    menuTestBlocks = 0;
    EXPECT_EQ(::nftw(QFile::encodeName(path).constData(), addMenuTestBlocks, 16, FTW_PHYS), 0);
    return qint64(menuTestBlocks);
}

} // namespace

TEST_F(WindowFixture, calculateAllFolderSizesFillsTheSizeColumnOfTheFoldersInView)
{
    temp.write(QStringLiteral("Projects/notes.txt"), QByteArray(12000, 'n'));
    temp.write(QStringLiteral("Projects/src/main.cpp"), QByteArray(50000, 'c'));
    temp.write(QStringLiteral("Music/song.ogg"), QByteArray(400000, 'm'));
    temp.mkdir(QStringLiteral("Empty"));
    temp.write(QStringLiteral("readme.txt"), QByteArray(700, 'r'));
    BrowserWindow* window = openWindow();
    activate(window);
    ASSERT_TRUE(waitUntil([&] { return keyWindowStates() == statesOf(window); }));
    window->resize(1000, 600);
    auto* rows = window->findChild<FileRowModel*>();
    ASSERT_TRUE(rows);
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() >= 4; }));

    QMenu* view = nullptr;
    for (QAction* action : window->menuBar()->actions()) {
        if (action->menu() && action->text().remove(QLatin1Char('&')) == u"View")
            view = action->menu();
    }
    ASSERT_TRUE(view);
    // Looked up again on each call, so no pointer is kept across an aboutToShow that may rebuild
    // the menu.
    const auto item = [&] {
        for (QAction* action : view->actions()) {
            if (action->text() == u"Calculate All Folder Sizes")
                return action;
        }
        return static_cast<QAction*>(nullptr);
    };
    emit view->aboutToShow();
    ASSERT_TRUE(item());
    ASSERT_TRUE(item()->isEnabled());
    EXPECT_FALSE(item()->isChecked());
    item()->trigger();
    emit view->aboutToHide();

    const auto sizeOf = [&](const QString& name) {
        for (const FileItemPtr& each : rows->items()) {
            if (each->fullFileName == name)
                return each->listedSize();
        }
        // Below zero, so the wait goes on for a folder that has no row yet.
        return qint64(-2);
    };
    ASSERT_TRUE(waitUntil([&] {
        return sizeOf(QStringLiteral("Projects")) >= 0 && sizeOf(QStringLiteral("Music")) >= 0
            && sizeOf(QStringLiteral("Empty")) >= 0;
    }));
    for (const char* name : {"Projects", "Music", "Empty"}) {
        const QString folder = QString::fromLatin1(name);
        EXPECT_EQ(sizeOf(folder), diskUsage(temp.filePath(folder))) << name;
    }
    EXPECT_TRUE(statesOf(window)->applied.calcFolderSizes);
    emit view->aboutToShow();
    EXPECT_TRUE(item()->isChecked());
    emit view->aboutToHide();
    spinEventLoop(std::chrono::milliseconds(50));
    keepScreenshot(window->grab().toImage(), QStringLiteral("window-all-folder-sizes"));
    Preferences::shared().storage().remove(QStringLiteral("calcFolderSizes"));
}
