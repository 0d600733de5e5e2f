/*
 * Measures, places, draws and hit-tests the components of a path row. Layout turns the cells'
 * measured widths into one rectangle per cell, and drawing, hit-testing and the chevron test all
 * read those rectangles, so layout has to run after the components change and before any of them
 * gives a result. The chevron pixmap and the scaled font are made here too, for the control to
 * pass in.
 */
#include "views/pathbar/MyPathCell.h"

#include "platform/TextDirection.h"

#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <tuple>

namespace {

// Drawing and pointIsOnChevron share these numbers, so the glyph and its click zone move together.
// Left to right, a rectangle ending at 100 has its zone from 87 to 95.
constexpr qreal chevronZoneWidth = 8;
constexpr qreal chevronInset = 5;
constexpr qreal chevronSlack = 3;

} // namespace

MyPathComponentCell::MyPathComponentCell(const QUrl& url, const QString& title, const QIcon& icon)
    : m_url(url)
    , m_title(title)
    , m_icon(icon)
{ }

QSizeF MyPathComponentCell::cellSize(const QFontMetricsF& metrics)
{
    // The first measurement is kept and later metrics are ignored, so a change of font needs new
    // cells.
    if (!m_cachedSize) {
        // Leading inset and icon, the title, the chevron's room, and 8 more to breathe.
        const qreal lead = m_icon.isNull() ? 5 : 5 + iconSize + 3;
        // With an icon and a title 50 wide this is 5 + 16 + 3 + 50 + 14 + 8 = 96.
        const qreal width = lead + metrics.horizontalAdvance(m_title) + 14 + 8;
        m_cachedSize = QSizeF(std::ceil(width), std::max(metrics.height(), iconSize) + 4);
    }
    return *m_cachedSize;
}

void MyPathComponentCell::draw(QPainter& painter, const QRectF& rect, const PathDrawStyle& style) const
{
    const bool rtl = style.rightToLeft;
    if (highlighted && style.highlightColor.alpha() > 0) {
        // The highlight covers icon and title, not the chevron: it leans away from the chevron's end.
        const QRectF fill = rect.adjusted(8.5, 3, -8.5, -3).translated(rtl ? 7.5 : -7.5, 0);
        QPainterPath path;
        path.addRoundedRect(fill, 6, 6);
        painter.fillPath(path, style.highlightColor);
    }

    const bool hasImage = !m_icon.isNull();
    qreal iconX = 0;
    qreal titleStart = 0;
    qreal titleEnd = 0;
    if (!rtl) {
        iconX = rect.left() + 5;
        titleStart = hasImage ? iconX + iconSize + 3 : iconX;
        // In a rectangle from 0 to 100 with an icon, the title runs from 24 to 84, which leaves it
        // clear of the chevron zone at 87.
        titleEnd = rect.right() - 8 - chevronZoneWidth - chevronInset + 5;
    } else {
        // Right to left the order is mirrored: the icon sits at the right edge, the title ends 3
        // before it, and the chevron takes the left end.
        titleEnd = rect.right() - 5;
        iconX = titleEnd - iconSize;
        if (hasImage)
            titleEnd = iconX - 3;
        titleStart = rect.left() + 8 + chevronZoneWidth + chevronInset - 5;
    }
    if (hasImage) {
        const QRectF iconRect(iconX, rect.center().y() - iconSize / 2, iconSize, iconSize);
        m_icon.paint(&painter, iconRect.toAlignedRect());
    }
    // A component narrowed to the bar may have no room for its title, and then only the icon and
    // the chevron are drawn.
    if (titleEnd > titleStart) {
        painter.setFont(style.font);
        painter.setPen(style.textColor);
        const QFontMetricsF metrics(style.font);
        // A folder's name reads in its own direction, whatever the bar's.
        const QString shown
            = metrics.elidedText(isolatedText(m_title), Qt::ElideMiddle, titleEnd - titleStart);
        const QRectF titleRect(titleStart, rect.top(), titleEnd - titleStart, rect.height());
        painter.drawText(
            titleRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, shown);
    }
    if ((!hasSubDirs || *hasSubDirs) && !style.chevron.isNull()) {
        const qreal zoneX = rtl ? rect.left() + chevronInset : rect.right() - chevronZoneWidth - chevronInset;
        const QPointF centre(zoneX + chevronZoneWidth / 2, rect.center().y());
        painter.drawPixmap(
            QRectF(centre.x() - 3, centre.y() - 5, 6, 10), style.chevron, style.chevron.rect());
    }
}

void MyPathCell::setComponents(std::vector<std::unique_ptr<MyPathComponentCell>> components)
{
    // The rectangles are keyed by cell address, so they must go together with the old cells. Until
    // the next layout nothing is drawn or hit.
    m_drawnRects.clear();
    m_components = std::move(components);
}

MyPathComponentCell* MyPathCell::lastComponent() const
{
    return m_components.empty() ? nullptr : m_components.back().get();
}

void MyPathCell::layout(
    const QRectF& frame, const QRectF& visibleRect, bool rightToLeft, const QFontMetricsF& metrics)
{
    m_drawnRects.clear();
    if (m_components.empty())
        return;
    // An empty visible rectangle, or one that misses the frame, counts as the whole frame being
    // visible.
    QRectF visible = frame;
    if (!visibleRect.isEmpty()) {
        visible = frame.intersected(visibleRect);
        if (visible.isEmpty())
            visible = frame;
    }
    std::vector<qreal> widths;
    widths.reserve(m_components.size());
    qreal total = 0;
    for (const auto& cell : m_components) {
        qreal width = cell->cellSize(metrics).width();
        if (cell.get() == m_components.back().get())
            width += lastComponentExtra;
        // The lower bound of 1 keeps a component from getting a zero or negative width in a
        // collapsed control.
        width = std::min(width, std::max<qreal>(visible.width(), 1));
        widths.push_back(width);
        total += width;
    }
    const bool fits = visible.width() >= total;
    qreal running = 0;
    // In a visible part from 0 to 200, widths 120 and 100 total 220 and do not fit: left to right
    // they start at -20 and 100, so the first loses 20 at the left. Right to left they start at
    // 100 and 0, and the first loses 20 at the right.
    for (size_t i = 0; i < m_components.size(); ++i) {
        qreal x = 0;
        if (!fits)
            x = rightToLeft ? total + visible.left() - running - widths[i]
                            : running + visible.right() - total;
        else
            x = rightToLeft ? frame.right() - running - widths[i] : frame.left() + running;
        m_drawnRects.insert(m_components[i].get(), QRectF(x, frame.top(), widths[i], frame.height()));
        running += widths[i];
    }
}

void MyPathCell::draw(QPainter& painter, const QRectF& visible, const PathDrawStyle& style) const
{
    painter.save();
    painter.setClipRect(visible);
    for (const auto& cell : m_components) {
        const auto rect = m_drawnRects.constFind(cell.get());
        if (rect != m_drawnRects.constEnd() && rect->intersects(visible))
            cell->draw(painter, *rect, style);
    }
    painter.restore();
}

MyPathComponentCell* MyPathCell::hitTest(const QPointF& point) const
{
    // Neighbours share an edge and QRectF::contains includes edges, so a point on the border goes
    // to the earlier component.
    for (const auto& cell : m_components) {
        const auto rect = m_drawnRects.constFind(cell.get());
        if (rect != m_drawnRects.constEnd() && rect->contains(point))
            return cell.get();
    }
    return nullptr;
}

bool MyPathCell::pointIsOnChevron(const MyPathComponentCell* cell, qreal x, bool rightToLeft) const
{
    const auto rect = m_drawnRects.constFind(cell);
    if (!cell || rect == m_drawnRects.constEnd())
        return false;
    if (cell->hasSubDirs && !*cell->hasSubDirs)
        return false;
    // For a rectangle ending at 100, left to right, x counts from 84 to 95. The slack widens the
    // zone on its left side only, in both directions.
    const qreal left
        = (rightToLeft ? rect->left() + chevronInset : rect->right() - chevronZoneWidth - chevronInset)
        - chevronSlack;
    return left <= x && x <= left + chevronZoneWidth + chevronSlack;
}

QPixmap chevronImage(const QColor& color, bool rightToLeft, qreal devicePixelRatio)
{
    // The scale is keyed in hundredths, so ratios that differ by less than that can share a
    // pixmap.
    static QMap<std::tuple<QRgb, bool, int>, QPixmap> cache;
    const auto key = std::make_tuple(color.rgba(), rightToLeft, qRound(devicePixelRatio * 100));
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // The size is in device pixels, rounded up so the glyph is not cut: at a ratio of 1.25 it is 8
    // by 13. Setting the ratio on the pixmap lets the painter below work in the 6 by 10 logical
    // box.
    QPixmap pixmap(QSize(qCeil(6 * devicePixelRatio), qCeil(10 * devicePixelRatio)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the cache.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal near = rightToLeft ? 5 : 1;
        const qreal far = rightToLeft ? 1 : 5;
        const QPointF points[] = {{near, 1}, {far, 5}, {near, 9}};
        painter.drawPolyline(points, 3);
    }
    cache.insert(key, pixmap);
    return pixmap;
}

QFont pathBarFont(const QFont& base, qreal points)
{
    // A 13-point base asked for 11 gives 11, a 26-point base gives 22. A font set in pixels
    // reports no point size and is scaled in pixels instead, never below 1.
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * points / 13.0);
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(base.pixelSize() * points / 13.0)));
    return font;
}
