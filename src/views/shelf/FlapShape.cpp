/*
 * Builds the flap's closed path in the rectangle, shrunk by the inset: from the broad side's top,
 * round the two free corners, and back along the broad side. Each corner starts from the path's
 * current point, so the calls must keep their order.
 */
#include "views/shelf/FlapShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QPointF unit(const QPointF& vector)
{
    const double length = std::hypot(vector.x(), vector.y());
    return length > 0 ? vector / length : QPointF();
}

// Degrees as QPainterPath counts them: counter-clockwise on the screen, whose y grows downwards.
double screenAngle(const QPointF& centre, const QPointF& point)
{
    return std::atan2(-(point.y() - centre.y()), point.x() - centre.x()) * 180 / std::numbers::pi;
}

} // namespace

void addTangentArc(QPainterPath& path, const QPointF& corner, const QPointF& toward, double radius)
{
    const QPointF in = unit(path.currentPosition() - corner);
    const QPointF out = unit(toward - corner);
    // Rounding can push the dot product just past 1, where acos gives NaN.
    const double cosine = std::clamp(in.x() * out.x() + in.y() * out.y(), -1.0, 1.0);
    const double angle = std::acos(cosine);
    // At angle 0 the tangent below is zero; at 180 degrees the two directions cancel and leave no
    // bisector for the centre.
    if (radius <= 0 || in.isNull() || out.isNull() || angle < 1e-9 || std::numbers::pi - angle < 1e-9) {
        path.lineTo(corner);
        return;
    }
    // At a right angle with radius 8, the arc starts 8 from the corner and its centre lies about
    // 11.3 away.
    const double reach = radius / std::tan(angle / 2);
    const QPointF start = corner + in * reach;
    const QPointF end = corner + out * reach;
    const QPointF centre = corner + unit(in + out) * (radius / std::sin(angle / 2));
    path.lineTo(start);
    const double from = screenAngle(centre, start);
    double sweep = screenAngle(centre, end) - from;
    // The arc between the two tangent points is always the shorter one.
    while (sweep > 180)
        sweep -= 360;
    // From 170 to -170 degrees the difference is -340, which becomes 20.
    while (sweep < -180)
        sweep += 360;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), from, sweep);
}

QPainterPath FlapShape::outline(const QRectF& rect) const
{
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    const double inner = mirrored ? r.right() : r.left();
    const double outer = mirrored ? r.left() : r.right();
    // Leaves the free side at least two radii long while the height allows it: with the defaults,
    // height 30 gives 7, height 60 the full taper.
    const double t = std::min(std::max(r.height() / 2 - radius, 0.0), taper);
    QPainterPath path;
    path.moveTo(outer, r.top());
    addTangentArc(path, QPointF(inner, r.top() + t), QPointF(inner, r.bottom() - t), radius);
    addTangentArc(path, QPointF(inner, r.bottom() - t), QPointF(outer, r.bottom()), radius);
    path.lineTo(outer, r.bottom());
    path.closeSubpath();
    return path;
}

FlapShape FlapShape::insetBy(double amount) const
{
    FlapShape copy = *this;
    // Adds to an inset already set.
    copy.inset += amount;
    return copy;
}
