/*
 * Paints one group header straight onto the caller's painter: background, bottom line, title,
 * count. The count is measured first, because the title gets only the width left over and the
 * count then follows the shortened title.
 */
#include "views/grid/GroupSectionHeaderView.h"

#include "views/grid/CollectionItem.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPalette>

void GroupSectionHeaderView::paint(QPainter& painter, const QRectF& rect, const QString& title,
    qsizetype count, const QPalette& palette, bool rightToLeft)
{
    painter.save();
    painter.fillRect(rect.adjusted(0, 0, 0, -1), palette.color(QPalette::Window));
    // One device pixel, whatever the scale.
    const double pixel = 1.0 / std::max(painter.device()->devicePixelRatioF(), 1.0);
    // At a device pixel ratio of 2 the strip is 0.5 high and ends exactly at the bottom edge.
    painter.fillRect(
        QRectF(rect.left(), rect.bottom() - pixel, rect.width(), pixel), palette.color(QPalette::Mid));

    QFont titleFont = CollectionItem::nameFont();
    titleFont.setWeight(QFont::DemiBold);
    const QFont countFont = CollectionItem::nameFont();
    const QString countText = QLocale().toString(count);
    const QFontMetricsF titleMetrics(titleFont), countMetrics(countFont);
    const double margin = 16, gap = 8;
    const double countWidth = countMetrics.horizontalAdvance(countText);
    // A long title is cut at its end before the count is pushed past the margin.
    const double titleRoom = std::max(rect.width() - 2 * margin - gap - countWidth, 0.0);
    const QString shownTitle = titleMetrics.elidedText(title, Qt::ElideRight, titleRoom);
    const double titleWidth = titleMetrics.horizontalAdvance(shownTitle);
    // Centres the title's height on the rectangle: an ascent of 12 and a descent of 4 put the
    // baseline 4 below the middle. The count shares this baseline.
    const double baseline = rect.center().y() + (titleMetrics.ascent() - titleMetrics.descent()) / 2;
    const double titleX = rightToLeft ? rect.right() - margin - titleWidth : rect.left() + margin;
    // Mirrored in a right-to-left interface, where the count stands to the left of the title.
    const double countX = rightToLeft ? titleX - gap - countWidth : titleX + titleWidth + gap;

    QColor titleColor = palette.color(QPalette::Text);
    titleColor.setAlphaF(0.7);
    painter.setFont(titleFont);
    painter.setPen(titleColor);
    painter.drawText(QPointF(titleX, baseline), shownTitle);
    painter.setFont(countFont);
    painter.setPen(palette.color(QPalette::PlaceholderText));
    painter.drawText(QPointF(countX, baseline), countText);
    painter.restore();
}
