#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// The outline of the shelf's flap: a tab whose broad side stands against the window edge or the
// panel, with slanted edges leading to a shorter free side whose two corners are rounded. Mirrored,
// the broad side is on the left. An inset copy keeps a stroked border inside the outline.
struct FlapShape
{
    double radius = 8;
    double taper = 11.547005383792518;
    bool mirrored = false;
    double inset = 0;

    QPainterPath outline(const QRectF& rect) const;
    FlapShape insetBy(double amount) const;
};

// Appends a line from the current point toward `corner` and an arc of `radius` tangent to that line
// and to the line from `corner` to `toward`, ending on the latter (the arc-to-point of other drawing
// libraries). A straight line to `corner` when the three points are in one line or the radius is 0.
void addTangentArc(QPainterPath& path, const QPointF& corner, const QPointF& toward, double radius);
