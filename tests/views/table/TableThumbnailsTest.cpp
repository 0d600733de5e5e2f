#include "views/area/FilesViewFixture.h"

#include "model/files/FileItem.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace {

class TableThumbnailsTest : public FilesViewFixture
{
protected:
    // The thumbnails switched on here are not the next test's.
    void TearDown() override
    {
        FilesViewFixture::TearDown();
        Preferences::shared().storage().remove(QStringLiteral("showThumbnailsTable"));
    }
    // The colour at the middle of a name cell's picture.
    QColor nameCellColor(const QString& name) const
    {
        const QModelIndex cell
            = model()->index(rowOf(name), TableDataSource::columnOfId(QStringLiteral("fileName")));
        const QIcon icon = cell.data(Qt::DecorationRole).value<QIcon>();
        const QImage image = icon.pixmap(16, 16).toImage();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }
    FileItemPtr item(const QString& name) const { return model()->itemAtRow(rowOf(name)); }
    bool claimed(const QString& name) const
    {
        const std::lock_guard guard(thumbnailClaimLock());
        return item(name)->thumbnailsClaimed.contains(16);
    }
};

} // namespace

// With thumbnails on, a picture's name cell shows the picture itself, made in the background;
// folders and other views' options keep their icons, and switching thumbnails off brings the icon back.
TEST_F(TableThumbnailsTest, aPicturesNameCellShowsItsContentOnlyWhileThumbnailsAreOn)
{
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(temp.filePath(QStringLiteral("red.png"))));
    temp.mkdir(QStringLiteral("Folder"));
    showFolder(temp.path());

    // Off: the icon, and nothing is asked for.
    EXPECT_NE(nameCellColor(QStringLiteral("red.png")), QColor(Qt::red));
    EXPECT_FALSE(claimed(QStringLiteral("red.png")));

    states->setShowThumbnails(true);
    ASSERT_TRUE(states->applied.showThumbnails);
    nameCellColor(QStringLiteral("red.png"));
    nameCellColor(QStringLiteral("Folder"));
    EXPECT_TRUE(claimed(QStringLiteral("red.png")));
    EXPECT_FALSE(claimed(QStringLiteral("Folder")));
    ASSERT_TRUE(waitUntil([&] { return nameCellColor(QStringLiteral("red.png")) == QColor(Qt::red); }));
    EXPECT_TRUE(item(QStringLiteral("red.png"))->thumbnail(16));
    EXPECT_NE(nameCellColor(QStringLiteral("Folder")), QColor(Qt::red));

    states->setShowThumbnails(false);
    EXPECT_NE(nameCellColor(QStringLiteral("red.png")), QColor(Qt::red));
}

// Scrolled far away, a row's picture is let go once scrolling has stopped for a quarter of a second,
// while rows near the visible ones keep theirs; scrolled back, it comes from the cache again.
TEST_F(TableThumbnailsTest, picturesOfRowsFarFromViewAreLetGoAfterScrollingStops)
{
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    const int count = 120;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(red.save(temp.filePath(names.last())));
    }
    showFolder(temp.path());
    states->setShowThumbnails(true);
    ASSERT_TRUE(states->applied.showThumbnails);
    // The model's checker walks every cell of every row at each change: with a hundred pictures
    // arriving one by one, the waits below would go to it.
    tester.reset();
    // Every row's picture made and stored in the cache. A busy machine can bring the change notices of
    // the pictures just written after the listing, and a row whose item a reload replaced asks again,
    // as a painted row would.
    ASSERT_TRUE(waitUntil(
        [&] {
            bool all = true;
            for (const QString& name : std::as_const(names)) {
                const FileItemPtr shown = item(name);
                if (!(shown->thumbnail(16) && shown->isThumbnailCached(16, true))) {
                    nameCellColor(name);
                    all = false;
                }
            }
            return all;
        },
        std::chrono::seconds(30)));

    table()->scrollToBottom();
    ASSERT_TRUE(waitUntil([&] { return !item(names.first())->thumbnail(16); }, std::chrono::seconds(2)));
    EXPECT_TRUE(item(names.last())->thumbnail(16));
    const int visibleRows = table()->rowAt(table()->viewport()->height() - 1) - table()->rowAt(0) + 1;
    ASSERT_GT(visibleRows, 3);
    // The rows just above the visible ones keep theirs; the far ones went.
    EXPECT_TRUE(item(names[count - visibleRows - 2])->thumbnail(16));
    EXPECT_FALSE(item(names[count - 3 * visibleRows - 2])->thumbnail(16));

    table()->scrollToTop();
    ASSERT_TRUE(waitUntil([&] { return nameCellColor(names.first()) == QColor(Qt::red); }));
}
