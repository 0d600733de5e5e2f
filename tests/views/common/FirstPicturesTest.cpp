#include "views/common/FirstPictures.h"

#include "platform/ThemeIcons.h"
#include "support/TestUtils.h"

#include <QPainter>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Paints one theme icon as a file view paints its rows (decoding the first rows' pictures itself when
// `decodesHere`), noting whether each paint was to be covered and whether it drew a stand-in.
class IconRow : public QWidget
{
public:
    IconRow(QIcon icon, int side, bool decodesHere)
        : m_icon(std::move(icon))
        , m_side(side)
        , m_decodesHere(decodesHere)
    {
        resize(side * 2, side * 2);
    }

    FirstPictures pictures {this};
    QList<bool> covered;
    QList<bool> drewStandIn;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_decodesHere) {
            const ThemeIcons::DecodingHere decoding = pictures.decodeHere();
            paintRow(painter);
        } else {
            paintRow(painter);
        }
    }

private:
    void paintRow(QPainter& painter)
    {
        const quint64 mark = pictures.mark();
        m_icon.paint(&painter, QRect(0, 0, m_side, m_side));
        drewStandIn.append(ThemeIcons::standInsDrawn() != mark);
        covered.append(pictures.hides(mark, true));
    }

    QIcon m_icon;
    int m_side;
    bool m_decodesHere;
};

struct Case
{
    const char* name;
    // The picture at this size was drawn before the rows come.
    bool decodedBefore;
    // The rows are a new location's.
    bool expected;
    // The paints of the rows decode a new location's pictures themselves, as the file views do.
    bool decodesHere;
    // What the first paint does: covered, and with a stand-in drawn.
    bool firstCovered;
    bool firstDrewStandIn;
};

class FirstPicturesCases : public testing::TestWithParam<Case>
{
};

// The first rows of a location show with their pictures in their first paint when it decodes them,
// else they wait for pictures still being decoded and show once they are; rows whose pictures are
// ready, and later paints, are never held back and decode nothing themselves.
TEST_P(FirstPicturesCases, coverOnlyFirstRowsDrawnWithStandIns)
{
    ThemeIcons::ensureIconTheme();
    // A size no other test draws, so that the picture is decoded afresh.
    static int side = 70;
    side += 3;
    const QIcon icon = ThemeIcons::icon(ThemeIcons::namesForMimeType(QStringLiteral("inode/directory")));
    if (GetParam().decodedBefore) {
        IconRow warm(icon, side, false);
        warm.show();
        ASSERT_TRUE(waitUntil([&] {
            const quint64 before = ThemeIcons::standInsDrawn();
            warm.repaint();
            return !warm.covered.isEmpty() && ThemeIcons::standInsDrawn() == before;
        }));
    }
    IconRow row(icon, side, GetParam().decodesHere);
    if (GetParam().expected)
        row.pictures.expect();
    row.show();
    ASSERT_TRUE(waitUntil([&] { return !row.covered.isEmpty(); }));
    EXPECT_EQ(row.covered.first(), GetParam().firstCovered);
    EXPECT_EQ(row.drewStandIn.first(), GetParam().firstDrewStandIn);
    // Once the picture is there, the rows show with it.
    ASSERT_TRUE(waitUntil([&] {
        const quint64 before = ThemeIcons::standInsDrawn();
        row.repaint();
        return ThemeIcons::standInsDrawn() == before;
    }));
    EXPECT_FALSE(row.covered.last());
}

const Case cases[] = {
    {"NewLocationDecodingItsPictures", false, true, true, false, false},
    {"NewLocationWithPicturesBeingDecoded", false, true, false, true, true},
    {"NewLocationWithPicturesReady", true, true, true, false, false},
    {"LaterPaintsOfTheSameLocation", false, false, true, false, true},
};

// Decoding here lasts for its budget only: a screen of many kinds of pictures leaves the rest to the
// workers behind stand-ins, as before.
TEST(FirstPictures, decodingHereEndsWithItsBudget)
{
    ThemeIcons::ensureIconTheme();
    const QIcon icon = ThemeIcons::icon(ThemeIcons::namesForMimeType(QStringLiteral("text/plain")));
    struct Painted : QWidget
    {
        std::function<void(QPainter&)> paint;
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            paint(painter);
        }
    } row;
    row.resize(400, 100);
    static int side = 90;
    QList<bool> standIns;
    row.paint = [&](QPainter& painter) {
        const ThemeIcons::DecodingHere decoding(true, std::chrono::milliseconds(0));
        side += 3;
        const quint64 before = ThemeIcons::standInsDrawn();
        icon.paint(&painter, QRect(0, 0, side, side));
        standIns.append(ThemeIcons::standInsDrawn() != before);
    };
    row.show();
    ASSERT_TRUE(waitUntil([&] { return !standIns.isEmpty(); }));
    EXPECT_TRUE(standIns.first());
}

INSTANTIATE_TEST_SUITE_P(Rows, FirstPicturesCases, testing::ValuesIn(cases),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
