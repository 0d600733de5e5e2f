#pragma once

#include <QPalette>
#include <QWidget>

class QPainter;

// Draws a rounded plate of `role` from `widget`'s palette over `widget`, as it is now: drawn at each
// paint, it follows a change of appearance, where a style sheet keeps the colours it was given.
void paintPalettePlate(QPainter& painter, const QWidget& widget, QPalette::ColorRole role, double radius);

// A widget that is such a plate of the text background, under the controls laid out on it.
class PalettePlate : public QWidget
{
public:
    explicit PalettePlate(double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};
