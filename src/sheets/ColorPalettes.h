#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QPainter;

// The colour pickers: a swatch that opens a grid of the palette colours (`ColorPalette`), and a row
// of tag-colour circles (`SmallColorPalette`).
namespace ColorCircles {
// The outline of a circle: its own colour with the brightness lowered by 0.15.
QColor outlineColor(const QColor& color);
// Palette circle `index` (0 a rainbow ring, else the colour's dark form upper left, light form lower
// right) into `rect`.
void paintPaletteCircle(QPainter& painter, const QRectF& rect, int index);
} // namespace ColorCircles

// One circle of the palette grid: 19 points with 2.5 around, ringed while chosen.
class CircleButton : public QAbstractButton
{
    Q_OBJECT

public:
    CircleButton(int index, QWidget* parent = nullptr);
    int colorIndex() const { return m_index; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_index;
};

// One tag-colour circle: 14 points with 2.5 around; a number without a colour is a slashed circle.
class SmallCircleButton : public QAbstractButton
{
    Q_OBJECT

public:
    SmallCircleButton(int number, QWidget* parent = nullptr);
    int colorIndex() const { return m_number; }
    QSize sizeHint() const override { return {19, 19}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
};

// A row of tag-colour circles in the embedding view's order; a click chooses that number.
class SmallColorPalette : public QWidget
{
    Q_OBJECT

public:
    SmallColorPalette(const QList<int>& order, int colorIndex, QWidget* parent = nullptr);
    int colorIndex() const { return m_colorIndex; }
    void setColorIndex(int number);
    QList<QAbstractButton*> circles() const;

signals:
    void colorIndexChanged(int number);

private:
    QButtonGroup* m_group;
    int m_colorIndex;
};

// A 16-point swatch of the chosen palette colour; a click opens a popup grid of the palette, where a
// click chooses a colour and leaves the grid open. Choosing the theme leaves out the first row
// (no colour and the two text colours).
class ColorPalette : public QWidget
{
    Q_OBJECT

public:
    ColorPalette(bool choosingTheme, int colorIndex, QWidget* parent = nullptr);
    int colorIndex() const { return m_colorIndex; }
    void setColorIndex(int index);
    // The popup while it is open.
    QWidget* popup() const { return m_popup; }
    void openPopup();
    QSize sizeHint() const override { return {16, 16}; }

signals:
    void colorIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fillPopup();

    bool m_choosingTheme;
    int m_colorIndex;
    QPointer<QWidget> m_popup;
};
