#include "FilesViewFixture.h"

#include "model/files/FileItem.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace {

class TableThumbnailsTest : public FilesViewFixture
{
protected:
    // The colour at the middle of a name cell's picture.
    QColor nameCellColor(const QString& name) const
    {
        const QModelIndex cell = model()->index(rowOf(name), TableDataSource::columnOfId(QStringLiteral("fileName")));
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
    EXPECT_TRUE(item(QStringLiteral("red.png"))->thumbnail16);
    EXPECT_NE(nameCellColor(QStringLiteral("Folder")), QColor(Qt::red));

    states->setShowThumbnails(false);
    EXPECT_NE(nameCellColor(QStringLiteral("red.png")), QColor(Qt::red));
}
