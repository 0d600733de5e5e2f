/*
 * Drives the cloud badges of the table and the grid through download() and checks what it leaves
 * behind: a request to the drive, the item's new state, a redrawn badge and an undo entry. The new
 * badge is sized from the width of the image it replaces, so each test first sets a picture of
 * known width.
 */
#include "model/files/FileItem.h"
#include "model/files/ItemOpening.h"

#include "model/prefs/States.h"
#include "views/grid/CloudAttachmentCell.h"
#include "views/table/CloudButton.h"

#include "support/RecordingCloudDrive.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The pixel width is twice the points and the device pixel ratio is 2, so 37 points become 74
// pixels that still measure 37 in layout.
QImage pictureOfWidth(double points)
{
    QImage image(int(points * 2), 20, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::red);
    return image;
}

class ItemDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudDownloads::setShared(&drive);
        states.undoManager.setGroupsByEvent(false);
        file = FileItem::fromLocalUrl(QUrl::fromLocalFile(dir.write(QStringLiteral("cloud.txt"))));
        file->cloudState = CloudState::NotDownloaded;
    }
    // The drive is a member of the fixture, so the shared pointer must be cleared before it is
    // destroyed.
    void TearDown() override { CloudDownloads::setShared(nullptr); }

    RecordingCloudDrive drive;
    States states;
    TempDir dir;
    FileItemPtr file;
};

} // namespace

TEST_F(ItemDownload, theTableBadgeStartsTheDownloadAndKeepsItsSize)
{
    CloudButton button;
    button.global = &states;
    button.setImage(pictureOfWidth(37));
    button.download(*file);
    EXPECT_EQ(drive.requests, QList<QUrl> {file->url});
    EXPECT_EQ(file->cloudState, CloudState::Downloading);
    // (37 − 4) ÷ 1.45 = 22.76: point size 23, gap 4.
    ASSERT_FALSE(button.image().isNull());
    EXPECT_EQ(button.image(), file->statusBadgeImage(23, 4));
    // Size 22 is what cutting off the fraction of 22.76 would give.
    EXPECT_NE(button.image(), file->statusBadgeImage(22, 4));
    EXPECT_EQ(states.undoManager.undoActionName(), QStringLiteral("Download Now"));
}

TEST_F(ItemDownload, theGridBadgeUsesItsOwnGap)
{
    CloudAttachmentCell cell;
    cell.global = &states;
    cell.setImage(pictureOfWidth(35));
    cell.download(*file);
    EXPECT_EQ(file->cloudState, CloudState::Downloading);
    // (35 − 3) ÷ 1.45 = 22.07: point size 22, gap 3.
    EXPECT_EQ(cell.image(), file->statusBadgeImage(22, 3));
}

TEST_F(ItemDownload, readyItemsAndBadgesWithoutAWindowChangeNothing)
{
    CloudButton orphan;
    orphan.setImage(pictureOfWidth(37));
    const QImage before = orphan.image();
    orphan.download(*file);
    EXPECT_EQ(file->cloudState, CloudState::NotDownloaded);

    CloudButton button;
    button.global = &states;
    button.setImage(before);
    file->cloudState = CloudState::Current;
    button.download(*file);
    EXPECT_TRUE(file->download(nullptr, before, 4).isNull());
    EXPECT_EQ(file->cloudState, CloudState::Current);
    EXPECT_EQ(button.image(), before);
    EXPECT_TRUE(drive.requests.isEmpty());
    EXPECT_FALSE(states.undoManager.canUndo());
}
