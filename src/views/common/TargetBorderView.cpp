/*
 * Strokes one rectangle twice while the target flag is set, in the theme colour and then faintly
 * in the text colour.
 */
#include "views/common/TargetBorderView.h"

#include "model/prefs/PaletteColors.h"

#include <QPainter>

TargetBorderView::TargetBorderView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void TargetBorderView::setTarget(bool target)
{
    if (std::exchange(m_isTarget, target) != target)
        update();
}

void TargetBorderView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!m_isTarget)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 2 wide reaches 1 to either side of its line, so the inset of 1 keeps the whole stroke
    // inside the widget.
    const QRectF border = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor theme = themeColor();
    theme.setAlphaF(0.4f);
    painter.setPen(QPen(theme, 2));
    painter.drawRect(border);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.1f);
    painter.setPen(QPen(line, 2));
    painter.drawRect(border);
}
