/*
 * Draws colour circles and builds the pickers made of them: a row of small circles for tab
 * colours, and a swatch that opens a popup grid of palette colours. The painting functions in
 * `ColorCircles` are shared, so swatch and grid show a colour alike and a checked circle in either
 * picker gets the same ring. Each picker keeps the chosen number in `m_colorIndex`; a click on a
 * circle changes it and emits `colorIndexChanged`, while a call to `setColorIndex()` alone emits
 * nothing.
 */
#include "sheets/ColorPalettes.h"

#include "model/prefs/PaletteColors.h"
#include "platform/ThemeIcons.h"
#include "sheets/TabTitleView.h"

#include <QButtonGroup>
#include <QConicalGradient>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ColorCircles {

// The same colour, darker by 0.15 in value: 0.95 becomes 0.80, and 0.10 stops at 0, since a
// negative value would give an invalid colour. Greys report a hue of -1, replaced by 0; their
// saturation is 0, so no tint appears.
QColor outlineColor(const QColor& color)
{
    const QColor hsv = color.toHsv();
    return QColor::fromHsvF(hsv.hsvHueF() < 0 ? 0 : hsv.hsvHueF(), hsv.hsvSaturationF(),
        std::max(0.0f, hsv.valueF() - 0.15f), hsv.alphaF());
}

namespace {

QPen outlinePen(const QColor& color, qreal width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// The ring the chosen circle carries, in the theme colour.
void paintSelectionRing(QPainter& painter, const QRectF& cell)
{
    // The brush must be cleared: `SmallCircleButton` leaves its fill colour set, and the ellipse
    // would cover the circle just drawn. The inset of 0.75 is half the pen's width, which keeps
    // the whole stroke inside the cell.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(outlinePen(themeColor(), 1.5));
    painter.drawEllipse(cell.adjusted(0.75, 0.75, -0.75, -0.75));
}

} // namespace

void paintPaletteCircle(QPainter& painter, const QRectF& rect, int index)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Besides meaning no colour, this branch keeps numbers outside 1 to 17 away from the table
    // lookup below.
    if (index <= 0 || index > 17) {
        // "No colour": a ring of every hue.
        QConicalGradient rainbow(rect.center(), 90);
        // Seven stops, a sixth of the hue circle apart. The last wraps from 1.0 to 0, so the
        // gradient ends on the red it began with and shows no seam.
        for (int step = 0; step <= 6; ++step)
            rainbow.setColorAt(step / 6.0, QColor::fromHsvF(std::fmod(step / 6.0, 1.0), 0.85, 0.95));
        painter.setOpacity(0.8);
        QPainterPath ring;
        ring.addEllipse(rect);
        // The second ellipse cuts a hole, as a path's default odd-even rule leaves the doubly
        // enclosed part unfilled. At a width of 19 the inset is 4.18 and the hole 10.64 across.
        ring.addEllipse(rect.adjusted(
            rect.width() * 0.22, rect.height() * 0.22, -rect.width() * 0.22, -rect.height() * 0.22));
        painter.fillPath(ring, rainbow);
        painter.restore();
        return;
    }
    const PaletteColor& entry = themedPaletteColors()[size_t(index)];
    QPainterPath circle;
    circle.addEllipse(rect);
    // Upper left the dark form, lower right the light form: text colours show both.
    QPainterPath upperLeft;
    upperLeft.moveTo(rect.bottomLeft());
    upperLeft.lineTo(rect.topLeft());
    upperLeft.lineTo(rect.topRight());
    upperLeft.closeSubpath();
    // The light form fills the whole circle first and the dark form then covers the upper left
    // half. In the reverse order the dark half would vanish.
    painter.fillPath(circle, entry.resolved(false));
    painter.fillPath(circle.intersected(upperLeft), entry.resolved(true));
    painter.setPen(outlinePen(outlineColor(entry.current()), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

} // namespace ColorCircles

CircleButton::CircleButton(int index, QWidget* parent)
    : QAbstractButton(parent)
    , m_index(index)
{
    setCheckable(true);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
}

void CircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 2.5 + 19 + 2.5 makes up the fixed 24. The margin is room for the selection ring, which takes
    // the outer 1.5 and leaves a gap of 1.
    ColorCircles::paintPaletteCircle(painter, QRectF(2.5, 2.5, 19, 19), m_index);
    if (isChecked())
        ColorCircles::paintSelectionRing(painter, QRectF(rect()));
}

SmallCircleButton::SmallCircleButton(int number, QWidget* parent)
    : QAbstractButton(parent)
    , m_number(number)
{
    setCheckable(true);
    setFixedSize(19, 19);
    setCursor(Qt::PointingHandCursor);
}

void SmallCircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2.5, 2.5, 14, 14);
    // Numbers 1 to 7 are drawn as tab colours. Any other number gets the slashed circle: the
    // theme's icon if it has one, otherwise the lines drawn below.
    if (m_number >= 1 && m_number <= 7) {
        const QColor color = tabColorForIndex(m_number);
        painter.setBrush(color);
        painter.setPen(ColorCircles::outlinePen(ColorCircles::outlineColor(color), 1));
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        const QIcon slash = ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("circle.slash")));
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        if (!slash.isNull()) {
            slash.paint(&painter, circle.adjusted(-2, -2, 2, 2).toRect());
        } else {
            painter.setPen(QPen(secondary, 1.2));
            painter.drawEllipse(circle);
            // Pulling the corners in by 2 puts the ends at (4.5, 14.5) and (14.5, 4.5), about 7.07
            // from the centre. With a radius of 7, the slash just meets the circle.
            painter.drawLine(circle.bottomLeft() + QPointF(2, -2), circle.topRight() + QPointF(-2, 2));
        }
    }
    if (isChecked())
        ColorCircles::paintSelectionRing(painter, QRectF(rect()));
}

SmallColorPalette::SmallColorPalette(const QList<int>& order, int colorIndex, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
    , m_colorIndex(colorIndex)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_group->setExclusive(true);
    for (const int number : order) {
        // The number doubles as the button's id in the group, so a number repeated in `order` gets
        // one circle, at its first place.
        if (m_group->button(number))
            continue;
        auto* circle = new SmallCircleButton(number, this);
        m_group->addButton(circle, number);
        row->addWidget(circle, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    setColorIndex(colorIndex);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int number) {
        m_colorIndex = number;
        emit colorIndexChanged(number);
    });
}

void SmallColorPalette::setColorIndex(int number)
{
    m_colorIndex = number;
    if (QAbstractButton* circle = m_group->button(number)) {
        circle->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for a moment. This happens when `number` has no circle in the row: none is then
        // shown as chosen, though `m_colorIndex` still holds the number.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

QList<QAbstractButton*> SmallColorPalette::circles() const
{
    return m_group->buttons();
}

ColorPalette::ColorPalette(bool choosingTheme, int colorIndex, QWidget* parent)
    : QWidget(parent)
    , m_choosingTheme(choosingTheme)
    , m_colorIndex(colorIndex)
{
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
}

void ColorPalette::setColorIndex(int index)
{
    m_colorIndex = index;
    update();
    if (m_popup)
        fillPopup();
}

void ColorPalette::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ColorCircles::paintPaletteCircle(painter, QRectF(rect()), paletteIndex(m_colorIndex));
}

void ColorPalette::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        openPopup();
}

void ColorPalette::openPopup()
{
    if (!m_popup) {
        m_popup = new QWidget(this, Qt::Popup);
        // Closing destroys the popup, so the next press builds a new one. The tests of `m_popup`
        // depend on it becoming null at that point.
        m_popup->setAttribute(Qt::WA_DeleteOnClose);
        auto* grid = new QGridLayout(m_popup);
        grid->setContentsMargins(10, 10, 10, 10);
        grid->setSpacing(5);
    }
    fillPopup();
    m_popup->adjustSize();
    // Centred below the swatch with a gap of 4: for a popup 150 wide, x is 8 - 75 = -67 and y is
    // 16 + 4 = 20. `adjustSize()` has to come first, as the width is used here.
    m_popup->move(mapToGlobal(QPoint(width() / 2 - m_popup->width() / 2, height() + 4)));
    m_popup->show();
}

void ColorPalette::fillPopup()
{
    // The cast relies on `openPopup()` having given the popup a grid layout.
    auto* grid = static_cast<QGridLayout*>(m_popup->layout());
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int selected = paletteIndex(m_colorIndex);
    const auto place = [&](int index, int row, int column) {
        auto* circle = new CircleButton(index, m_popup);
        circle->setChecked(index == selected);
        circle->setToolTip(QString::number(index));
        connect(circle, &QAbstractButton::clicked, this, [this, index] {
            // The grid stays open; its ring follows the choice.
            setColorIndex(index);
            emit colorIndexChanged(index);
        });
        grid->addWidget(circle, row, column);
    };
    int row = 0;
    // Choosing a theme leaves out 0, 1 and 2. Otherwise they form a row of their own, 0 at the
    // left and 1 and 2 in the last two of the five columns, and the rest starts one row lower.
    if (!m_choosingTheme) {
        place(0, 0, 0);
        place(1, 0, 3);
        place(2, 0, 4);
        row = 1;
    }
    // Fifteen circles in three rows of five: index 9 gives 6 / 5 = 1 and 6 % 5 = 1, the second row
    // and second column of this block.
    for (int index = 3; index <= 17; ++index)
        place(index, row + (index - 3) / 5, (index - 3) % 5);
}
