/*
 * Fills a widget's whole rectangle with one rounded, borderless plate. The colour is read from the
 * widget's palette at paint time, and the painter's state is restored so that callers can go on
 * drawing.
 */
#include "views/gallery/PalettePlate.h"

#include <QPainter>

void paintPalettePlate(QPainter& painter, const QWidget& widget, QPalette::ColorRole role, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(widget.palette().color(role));
    painter.drawRoundedRect(QRectF(widget.rect()), radius, radius);
    painter.restore();
}

PalettePlate::PalettePlate(double radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
{ }

void PalettePlate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPalettePlate(painter, *this, QPalette::Base, m_radius);
}
