/*
 * Draws a ring of fading spokes in the middle of the widget and turns it by a timer that runs only
 * between the show and hide events, so a hidden indicator causes no repaints.
 */
#include "views/common/LoadingIndicator.h"

#include <QPainter>
#include <QTimer>

LoadingIndicator::LoadingIndicator(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(50);
    // Twelve steps of 30 degrees make a full turn, so one takes about 600 ms.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void LoadingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.5);
    const int side = 32;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // Twelve spokes, the newest darkest.
    const QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = color;
        // Spoke 0 gets 0.15, spoke 1 right behind it 1.0, and the rest fade to about 0.23 at spoke
        // 11; the painter's opacity then halves them all.
        spoke.setAlphaF(float(0.15 + 0.85 * ((12 - i) % 12) / 11.0));
        painter.save();
        painter.translate(circle.center());
        painter.rotate(m_angle - i * 30);
        painter.setPen(QPen(spoke, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -side / 4.0), QPointF(0, -side / 2.0));
        painter.restore();
    }
}

void LoadingIndicator::showEvent(QShowEvent* event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void LoadingIndicator::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}
