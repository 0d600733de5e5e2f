#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class QPalette;

// The header of a group in the grid: the title, the number of its items beside it in a lighter
// colour (with the locale's digit grouping), on the header background with a one-pixel line along the
// bottom. Painted, not a widget: the grid pins it to the top of the view while its group shows.
class GroupSectionHeaderView
{
public:
    static void paint(QPainter& painter, const QRectF& rect, const QString& title, qsizetype count,
        const QPalette& palette, bool rightToLeft);
};
