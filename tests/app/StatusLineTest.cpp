#include "app/ContentParts.h"

#include "model/dirs/DirItem.h"
#include "model/dirs/WindowFolders.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ByteCounts.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QToolButton>

namespace {

class StatusLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirItem::Init init;
        init.path = temp.path();
        startAt(states, DirItem::create(init));
    }
    void TearDown() override
    {
        for (const char* key : {"fileView", "showThumbnailsList", "showHiddenFiles1", "liveText"})
            Preferences::shared().storage().remove(QString::fromLatin1(key));
    }

    // The toggles shown, left to right.
    QStringList shownToggles(const FolderStatusLine& line) const
    {
        QStringList shown;
        for (const char* option : {"hidden", "thumbnails", "traits", "liveText", "dateOnly", "fileInfo"}) {
            if (line.toggle(QString::fromLatin1(option))->isVisibleTo(&line))
                shown << QString::fromLatin1(option);
        }
        return shown;
    }

    // The first column with ink in the right half of the line's picture, from its middle rightwards
    // or from its right edge leftwards: where the count starts or ends.
    static int inkColumn(FolderStatusLine& line, bool fromMiddle)
    {
        const QImage image = line.grab().toImage();
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        const int first = fromMiddle ? image.width() / 2 : image.width() - 1;
        const int step = fromMiddle ? 1 : -1;
        for (int x = first; x >= 0 && x < image.width(); x += step)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) != background)
                    return x;
        return -1;
    }

    TempDir temp;
    States states {Preferences::shared()};
    MenuState menu;
};

} // namespace

TEST_F(StatusLineTest, theCountReadsLoadingItemsOrTheSelectionWithItsSize)
{
    FolderStatusLine line(&states, &menu);
    struct Case
    {
        qint64 items, soFar, selected, size;
        QString text;
        bool underWay = false;
    };
    const QList<Case> cases {
        {-1, 0, 3, 10, QStringLiteral("Loading...")},
        // A large folder's rows as they grow.
        {-1, 12000, 0, 0, QLocale::system().toString(12000) + QStringLiteral(" items so far")},
        {12, 0, 0, 0, QStringLiteral("12 items")},
        // The count so far shows only while the whole count is unknown.
        {12, 7, 0, 0, QStringLiteral("12 items")},
        {1, 0, 0, 0, QStringLiteral("1 item")},
        {0, 0, 0, 0, QStringLiteral("0 items")},
        // No count yet while a folder opened afresh is read.
        {0, 0, 0, 0, QString(), true},
        {-1, 12000, 0, 0, QLocale::system().toString(12000) + QStringLiteral(" items so far"), true},
        {12, 0, 3, 4096, QStringLiteral("3 of 12 selected, ") + formatByteCount(4096, false, false)},
        {12, 0, 3, 0, QStringLiteral("3 of 12 selected")},
    };
    for (const Case& each : cases) {
        states.setItemCount(each.items);
        states.setItemCountSoFar(each.soFar);
        states.setListingUnderWay(each.underWay);
        states.setSelectedCount(each.selected);
        states.setSelectedSize(each.size);
        EXPECT_EQ(line.text(), each.text)
            << each.items << " " << each.soFar << " " << each.selected << " " << each.underWay;
    }
}

TEST_F(StatusLineTest, eachViewShowsItsTogglesAndAToggleChangesTheWindowAndTheMenus)
{
    FolderStatusLine line(&states, &menu);
    line.show();
    // The window publishes its options in force on the next turn of the event loop.
    const auto shownIn = [&](FileViewType view, const QStringList& expected) {
        states.setViewType(view);
        return waitUntil([&] { return shownToggles(line) == expected; });
    };
    EXPECT_TRUE(shownIn(FileViewType::List, {"hidden", "thumbnails", "fileInfo"}));
    EXPECT_TRUE(shownIn(FileViewType::Table, {"hidden", "thumbnails", "dateOnly", "fileInfo"}));
    EXPECT_TRUE(shownIn(FileViewType::Gallery, {"hidden", "thumbnails", "traits", "liveText", "fileInfo"}));
    EXPECT_TRUE(shownIn(FileViewType::Icons, {"hidden", "thumbnails", "traits", "fileInfo"}));

    ASSERT_TRUE(shownIn(FileViewType::List, {"hidden", "thumbnails", "fileInfo"}));
    const bool hidden = states.applied.showHiddenFiles;
    line.toggle(QStringLiteral("hidden"))->click();
    EXPECT_EQ(states.applied.showHiddenFiles, !hidden);
    EXPECT_EQ(menu.showHiddenFiles(), !hidden);
    EXPECT_EQ(line.toggle(QStringLiteral("hidden"))->isChecked(), !hidden);
    const bool thumbnails = states.applied.showThumbnails;
    line.toggle(QStringLiteral("thumbnails"))->click();
    EXPECT_EQ(states.applied.showThumbnails, !thumbnails);
    EXPECT_EQ(menu.showThumbnails(), !thumbnails);
    line.toggle(QStringLiteral("hidden"))->click();
    EXPECT_EQ(states.applied.showHiddenFiles, hidden);
}

// A count that becomes shorter is drawn where it ends, even in a frame painted before the line is
// laid out again: it does not show once at the old count's place and then jump.
TEST_F(StatusLineTest, aShorterCountEndsWhereTheLongerOneEnded)
{
    FolderStatusLine line(&states, &menu);
    line.resize(700, 30);
    line.show();
    // The rightmost column with ink in the line's picture: the count's end.
    const auto countEnd = [&] { return inkColumn(line, false); };
    states.setItemCount(-1);
    states.setItemCountSoFar(12000);
    ASSERT_TRUE(waitUntil([&] { return line.text().endsWith(QStringLiteral("items so far")); }));
    QCoreApplication::processEvents();
    ASSERT_GT(countEnd(), 0);
    states.setItemCount(100000);
    ASSERT_FALSE(line.text().endsWith(QStringLiteral("items so far")));
    // Painted before the posted relayout runs, as a frame can be.
    const int stale = countEnd();
    QCoreApplication::processEvents();
    const int settled = countEnd();
    EXPECT_EQ(stale, settled);
}

// A count that becomes longer is drawn whole in a frame painted before any posted relayout runs: it
// does not show once cut off at its start.
TEST_F(StatusLineTest, aLongerCountIsDrawnWholeAtOnce)
{
    FolderStatusLine line(&states, &menu);
    line.resize(700, 30);
    line.show();
    // The leftmost column with ink right of the toggles: the count's start.
    const auto countStart = [&] { return inkColumn(line, true); };
    states.setItemCount(5);
    ASSERT_TRUE(waitUntil([&] { return line.text() == QStringLiteral("5 items"); }));
    QCoreApplication::processEvents();
    states.setItemCount(-1);
    states.setItemCountSoFar(12000);
    ASSERT_TRUE(line.text().endsWith(QStringLiteral("items so far")));
    // Painted before the posted relayout runs, as a frame can be.
    const int stale = countStart();
    QCoreApplication::processEvents();
    const int settled = countStart();
    ASSERT_GT(settled, 0);
    EXPECT_EQ(stale, settled);
}
