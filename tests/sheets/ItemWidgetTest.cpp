/*
 * Tests the widget that describes a file item in rows of text, and the comparison that sets two
 * such widgets side by side. Items are built by hand: most point at paths that do not exist and
 * get their facts from the test, while the counting test uses real folders and waits for the
 * result. The last test reads the drawn pixels of the chevron to learn which way it points.
 */
#include "sheets/ItemWidget.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>

#include <vector>

namespace {

// Three middle dots, the text a row shows in place of a value that is not known yet.
const QString dots = QStringLiteral("\u00B7\u00B7\u00B7");

// Sets just the address and the name. The other facts keep their initial state, which lets each
// test state exactly what the item knows.
FileItemPtr record(const QString& path)
{
    auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(path));
    item->fullFileName = QUrl::fromLocalFile(path).fileName();
    return item;
}

TEST(ItemWidget, RowsFollowWhatTheItemKnows)
{
    struct Case
    {
        const char* what;
        // Applied to the item before the widget is built from it, so the rows are right from the
        // start and need no later update.
        std::function<void(FileItem&)> setUp;
        bool directories;
        // The start of each row shown, in order.
        QStringList rows;
    };
    const QDateTime when(QDate(2024, 3, 1), QTime(9, 30));
    const QList<Case> cases {
        {"size not known yet", [](FileItem&) {}, false, {QStringLiteral("Size: <b>%1</b>").arg(dots)}},
        {"image without pixel size",
            [](FileItem& item) {
                // A size set to 0 is a known size and reads "0 bytes", unlike a size never set,
                // which shows the dots. The pixel size has no such difference: left unset, it
                // reads 0 by 0.
                item.isImage = true;
                item.setFileSize(0);
            },
            false,
            {QStringLiteral("Size: <b>0 bytes</b>"),
                QStringLiteral("Pixel size: <b>0\u2009\u00D7\u20090</b>")}},
        {"image with a large pixel size",
            [](FileItem& item) {
                // No file size is set here, so that row keeps its dots while the pixel size is
                // already shown, with a separator in the thousands.
                item.isImage = true;
                item.imPixelWidth = 12000;
                item.imPixelHeight = 800;
            },
            false,
            {QStringLiteral("Size: <b>%1</b>").arg(dots),
                QStringLiteral("Pixel size: <b>12,000\u2009\u00D7\u2009800</b>")}},
        {"a folder in the file sheet is not counted", [](FileItem& item) { item.isDirectory = true; }, false,
            {QStringLiteral("Size: <b>%1</b>").arg(dots)}},
        {"dates only when there", [when](FileItem& item) { item.contentModificationDate = when; }, false,
            {QStringLiteral("Size: <b>%1</b>").arg(dots), QStringLiteral("Modified: <b>")}},
    };
    for (const Case& c : cases) {
        FileItemPtr item = record(QStringLiteral("/nowhere/item.png"));
        c.setUp(*item);
        ItemWidget widget(item, c.directories);
        // Each row begins as expected (a date's own text is the settings' business).
        const QStringList rows = widget.rowTexts();
        // Has to stop the test on a mismatch, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_TRUE(rows[i].startsWith(c.rows[i])) << c.what << ": " << rows[i].toStdString();
        // These widgets are built with directories off and are never shown, so no count may exist,
        // not even for the item that is a folder.
        EXPECT_FALSE(widget.itemsInside()) << c.what;
    }
}

TEST(ItemWidget, CountsAFolderWhenShownAndWritesItsSizeBack)
{
    TempDir dir;
    dir.mkdir(QStringLiteral("tree/inner"));
    // The tree holds 1000 + 24 = 1024 bytes in three items: a.txt, the folder inner and b.txt
    // inside it. The outer folder itself is not counted.
    dir.write(QStringLiteral("tree/a.txt"), QByteArray(1000, 'a'));
    dir.write(QStringLiteral("tree/inner/b.txt"), QByteArray(24, 'b'));
    dir.mkdir(QStringLiteral("empty"));
    struct Case
    {
        QString folder;
        quint64 count;
        qint64 bytes;
    };
    for (const Case& c : {Case {QStringLiteral("tree"), 3, 1024}, Case {QStringLiteral("empty"), 0, 0}}) {
        FileItemPtr item = record(dir.filePath(c.folder));
        item->isDirectory = true;
        ItemWidget widget(item, true);
        // Read before show(), when counting has not begun and the row can hold nothing but the
        // dots.
        EXPECT_TRUE(widget.rowTexts().contains(QStringLiteral("Contains items: <b>%1</b>").arg(dots)));
        widget.show();
        // An empty folder ends with a count of 0, which differs from having no count, so the wait
        // tests for a value and not for a number above zero.
        ASSERT_TRUE(waitUntil([&] { return widget.itemsInside().has_value(); })) << c.folder.toStdString();
        EXPECT_EQ(*widget.itemsInside(), c.count);
        // The widget shares the item with the test, so the total it worked out can be read from
        // the item itself, marked as exact.
        EXPECT_EQ(item->fileSize(), c.bytes);
        EXPECT_FALSE(item->isSizeApproximate);
        EXPECT_TRUE(widget.rowTexts().contains(QStringLiteral("Contains items: <b>%1</b>").arg(c.count)));
        EXPECT_TRUE(waitUntil([&] { return widget.showsThumbnail(); }));
    }
}

TEST(ItemWidget, TheComparisonShowsBothItems)
{
    FileItemPtr existing = record(QStringLiteral("/nowhere/old.txt"));
    FileItemPtr incoming = record(QStringLiteral("/elsewhere/old.txt"));
    ConflictComparison comparison(existing, incoming, false);
    EXPECT_EQ(comparison.existingItem()->fileItem(), existing);
    EXPECT_EQ(comparison.incomingItem()->fileItem(), incoming);
    // The added 1 also accepts equal positions, since the comparison has not been shown and its
    // layout may not have placed the items yet.
    EXPECT_LT(comparison.existingItem()->geometry().x(), comparison.incomingItem()->geometry().x() + 1);
}

} // namespace

// The chevron between the two items points at the existing one, which the incoming item would
// replace, in either direction of the layout: its tip (the side where its ink is shortest) faces it.
TEST(ItemWidget, TheComparisonsChevronPointsAtTheExistingItemInEitherDirection)
{
    // The direction belongs to the whole application, so it is put back by a guard that also runs
    // when an ASSERT leaves the test early; otherwise later tests would run mirrored.
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        QApplication::setLayoutDirection(direction);
        ConflictComparison comparison(
            record(QStringLiteral("/nowhere/old.txt")), record(QStringLiteral("/elsewhere/old.txt")), false);
        // Sizing, showing and processing events gets the layout done, so the positions and the
        // picture read below are the final ones.
        comparison.resize(comparison.sizeHint());
        comparison.show();
        QCoreApplication::processEvents();
        QLabel* chevron = nullptr;
        // Limited to direct children, because the labels inside the two item widgets would be
        // found as well.
        for (QLabel* label : comparison.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            chevron = label;
        ASSERT_TRUE(chevron);
        const QImage image = chevron->grab().toImage();
        // The corner pixel serves as the background colour, so the chevron must not reach into
        // that corner.
        const QColor background = image.pixelColor(0, 0);
        // The height of the inked span of the first and of the last inked column.
        std::vector<int> spans;
        for (int x = 0; x < image.width(); ++x) {
            int top = -1, bottom = -1;
            for (int y = 0; y < image.height(); ++y) {
                // Lightness runs from 0 to 255, and a difference of more than 40 counts as ink;
                // fainter edge pixels are ignored.
                if (std::abs(image.pixelColor(x, y).lightness() - background.lightness()) > 40) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
            // Columns without ink are left out, so the margins around the chevron cannot pass for
            // its tip or its open end.
            if (top >= 0)
                spans.push_back(bottom - top + 1);
        }
        ASSERT_GT(spans.size(), 2u);
        // A span runs from the topmost to the lowest inked pixel, gap included. A chevron pointing
        // left might give 2 pixels in its first column and 12 in its last, and 2 < 12 means left.
        const bool pointsLeft = spans.front() < spans.back();
        const bool existingOnTheLeft = comparison.existingItem()->geometry().center().x()
            < comparison.incomingItem()->geometry().center().x();
        EXPECT_EQ(pointsLeft, existingOnTheLeft) << spans.front() << " " << spans.back();
    }
}
