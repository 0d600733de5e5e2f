#include "views/operations/FloatingPanel.h"

#include <gtest/gtest.h>

TEST(FloatingPanelPlacement, aNewPanelGoesBelowTheLowestElseAboveTheHighestElseInTheMiddle)
{
    const QRect area(0, 0, 1000, 800);
    const QSize size(640, 75);
    struct Case
    {
        QList<QRect> others;
        std::optional<QPoint> place;
    };
    const QList<Case> cases {
        // Alone: centred.
        {{}, std::nullopt},
        // Below the lowest, touching it, left edges aligned.
        {{QRect(100, 300, 640, 75), QRect(120, 100, 640, 75)}, QPoint(100, 375)},
        // No room below: above the highest.
        {{QRect(100, 700, 640, 75), QRect(50, 400, 640, 75)}, QPoint(50, 325)},
        // On equal bottoms the first listed is the lowest.
        {{QRect(10, 200, 640, 75), QRect(30, 200, 640, 75)}, QPoint(10, 275)},
        // Room neither below nor above: centred.
        {{QRect(0, 30, 640, 760)}, std::nullopt},
    };
    for (const Case& each : cases)
        EXPECT_EQ(FloatingPanel::stackedPosition(each.others, size, area), each.place) << each.others.size();
}
