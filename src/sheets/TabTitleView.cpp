/*
 * Shows a tab's title in a child label and paints the colour circle itself beside it. Both setters
 * store their value, lay the label out again and tell the parent layout that the size hint may
 * have changed. The size hint, the label's geometry and the circle all depend on the same gap and
 * diameter, so these have to change together. Right-to-left layouts mirror the label and the
 * circle.
 */
#include "sheets/TabTitleView.h"

#include "model/files/TagVocabulary.h"
#include "model/utilities/SharedObjects.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <cmath>

QColor tabColorForIndex(qint64 index)
{
    if (index < 1 || index > 7)
        return QColor(Qt::transparent);
    // The index is used without subtracting 1, so entry 0 of the table is never reached from here.
    return TagVocabulary::labelColors().value(static_cast<qsizetype>(index));
}

const QFont& TabTitleView::tabTitleFont()
{
    static const QFont font = [] {
        QFont f;
        f.setPointSizeF(11.0);
        f.setBold(true);
        return f;
    }();
    return font;
}

TabTitleView::TabTitleView(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    m_label->setFont(tabTitleFont());
    m_label->setForegroundRole(QPalette::ButtonText);
    // Without this the label could take a title such as "<b>x</b>" for rich text.
    m_label->setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TabTitleView::setColor(const QColor& color)
{
    // Stored first, because layoutLabel() and the size hint read it through hasColor(). The final
    // update() repaints the circle, which is not part of the label.
    m_color = color;
    layoutLabel();
    updateGeometry();
    update();
}

void TabTitleView::setTitle(const QString& title)
{
    // One line: a title holding line breaks shows them as spaces.
    QString single = title;
    // Each character is replaced separately, so a "\r\n" pair becomes two spaces.
    single.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_title = single;
    layoutLabel();
    updateGeometry();
}

double TabTitleView::labelTrailingInset() const
{
    return hasColor() ? edgeGap + circleDiameter : edgeGap;
}

QRectF TabTitleView::circleRect() const
{
    if (!hasColor())
        return {};
    const double h = height();
    const double left = rightToLeftLayout() ? 0.0 : width() - circleDiameter;
    return QRectF(left, (h - circleDiameter) * 0.5, circleDiameter, circleDiameter);
}

QSize TabTitleView::sizeHint() const
{
    const QFontMetricsF metrics(tabTitleFont());
    // The rounding here pairs with layoutLabel(). A text 50.2 wide on a coloured tab gives 51 +
    // 4.5 + 14 = 69.5, hence a width of 70; layoutLabel() then takes off 19 and leaves 51, enough
    // to show the text without an ellipsis.
    double width = std::ceil(metrics.horizontalAdvance(m_title)) + edgeGap;
    if (hasColor())
        width += circleDiameter;
    double height = metrics.capHeight() + metrics.leading() + std::abs(metrics.descent());
    if (hasColor())
        height = std::max(height, circleDiameter);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QSize TabTitleView::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // A long title may shrink to 30 with a colour (18 + 12) or 16 without one (4 + 12). A title
    // that needs less keeps its full width.
    return QSize(std::min(hint.width(), static_cast<int>(labelTrailingInset()) + 12), hint.height());
}

void TabTitleView::layoutLabel()
{
    const int inset = static_cast<int>(std::ceil(labelTrailingInset()));
    // A view narrower than the inset would otherwise give the label a negative width.
    const int available = std::max(width() - inset, 0);
    const QFontMetrics metrics(tabTitleFont());
    m_label->setText(metrics.elidedText(m_title, Qt::ElideRight, available));
    // In right-to-left layouts the circle is at x = 0, so the label starts after the inset.
    const int x = rightToLeftLayout() ? inset : 0;
    m_label->setGeometry(x, 0, available, height());
    m_label->setAlignment((rightToLeftLayout() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void TabTitleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The ellipsis depends on the width, so the text is cut afresh from the full m_title, which
    // lets it grow back when the view widens.
    layoutLabel();
}

void TabTitleView::paintEvent(QPaintEvent*)
{
    if (!hasColor())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(circleRect());
}
