#include "views/common/FirstPictures.h"

#include "platform/ThemeIcons.h"
#include "support/TestUtils.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Paints one theme icon as a file view paints its rows, noting whether each paint was to be covered.
class IconRow : public QWidget
{
public:
    IconRow(QIcon icon, int side)
        : m_icon(std::move(icon))
        , m_side(side)
    {
        resize(side * 2, side * 2);
    }

    FirstPictures pictures {this};
    QList<bool> covered;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const quint64 mark = pictures.mark();
        m_icon.paint(&painter, QRect(0, 0, m_side, m_side));
        covered.append(pictures.hides(mark, true));
    }

private:
    QIcon m_icon;
    int m_side;
};

struct Case
{
    const char* name;
    // The picture at this size was drawn before the rows come.
    bool decodedBefore;
    // The rows are a new location's.
    bool expected;
    // What the first paint and the last one do.
    bool firstCovered;
};

class FirstPicturesCases : public testing::TestWithParam<Case>
{
};

// The first rows of a location wait for pictures still being decoded, and show once they are; rows
// whose pictures are ready, and later paints, are never held back.
TEST_P(FirstPicturesCases, coverOnlyFirstRowsDrawnWithStandIns)
{
    ThemeIcons::ensureIconTheme();
    // A size no other test draws, so that the picture is decoded afresh.
    static int side = 70;
    side += 3;
    const QIcon icon = ThemeIcons::icon(ThemeIcons::namesForMimeType(QStringLiteral("inode/directory")));
    if (GetParam().decodedBefore) {
        IconRow warm(icon, side);
        warm.show();
        ASSERT_TRUE(waitUntil([&] {
            const quint64 before = ThemeIcons::standInsDrawn();
            warm.repaint();
            return !warm.covered.isEmpty() && ThemeIcons::standInsDrawn() == before;
        }));
    }
    IconRow row(icon, side);
    if (GetParam().expected)
        row.pictures.expect();
    row.show();
    ASSERT_TRUE(waitUntil([&] { return !row.covered.isEmpty(); }));
    EXPECT_EQ(row.covered.first(), GetParam().firstCovered);
    // Once the picture is there, the rows show with it.
    ASSERT_TRUE(waitUntil([&] {
        const quint64 before = ThemeIcons::standInsDrawn();
        row.repaint();
        return ThemeIcons::standInsDrawn() == before;
    }));
    EXPECT_FALSE(row.covered.last());
}

const Case cases[] = {
    {"NewLocationWithPicturesBeingDecoded", false, true, true},
    {"NewLocationWithPicturesReady", true, true, false},
    {"LaterPaintsOfTheSameLocation", false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, FirstPicturesCases, testing::ValuesIn(cases),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
