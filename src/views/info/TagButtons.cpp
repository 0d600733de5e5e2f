/*
 * Paints the tag capsules and sizes them to their text. The constructor fixes font, focus and size
 * policy, sizeHint() measures the title, and paintEvent() draws by kind, pointer and focus, with
 * the enter and leave events keeping m_hovered current. The spacing in sizeHint() and paintEvent()
 * has to change together.
 */
#include "views/info/TagButtons.h"

#include "views/common/ViewHelpers.h"
#include "views/info/InfoSection.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// The capsules' grey; its veil is the same grey at 5 %.
const QColor tagGrey = QColor::fromRgbF(0.45f, 0.45f, 0.45f);
constexpr int markSize = 8;
constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 2;

QFont capsuleFont()
{
    return infoFont(11);
}

// The round caps reach 0.9 beyond each line end. Callers therefore shrink the 8 wide mark by 1 on
// each side: 6 plus 1.8 gives 7.8, which stays inside the mark.
void drawPlus(QPainter& painter, const QRectF& box)
{
    QPen pen(Qt::white, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF c = box.center();
    const double r = box.width() / 2;
    painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
}

void drawCross(QPainter& painter, const QRectF& box)
{
    QPen pen(Qt::white, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
}

} // namespace

TagCapsule::TagCapsule(Kind kind, const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setText(title);
    setFont(capsuleFont());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Tab reaches it and Space presses it; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    // Assistive tools keep hearing the tag's name even while the close mark replaces the text.
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Hover and focus play no part here, so the capsule doesn't change size when the mark appears. A
// title 40 wide gives 40 + 12 = 52, and an Add capsule 8 + 4 more for the plus and its gap, 64.
QSize TagCapsule::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 2 * horizontalPadding;
    if (m_kind == Kind::Add)
        width += markSize + 4;
    return QSize(width, metrics.height() + 2 * verticalPadding);
}

void TagCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // A radius of half the height makes both ends half circles.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, tagGrey);
    QColor veil = tagGrey;
    veil.setAlphaF(0.05f);
    painter.fillPath(capsule, veil);

    QRectF textBox = box.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    if (m_kind == Kind::Add) {
        // The plus, then the name, 4 points apart; the plus sits half a point high.
        const QRectF plus(textBox.left(), box.center().y() - markSize / 2.0 - 0.5, markSize, markSize);
        drawPlus(painter, plus.adjusted(1, 1, -1, -1));
        textBox.setLeft(plus.right() + 4);
    }
    // Under the pointer or the keyboard a removable tag keeps its place but shows the close mark
    // instead.
    if (m_kind == Kind::Remove && (m_hovered || hasFocus())) {
        // The mark is placed from the right edge, 5 in from it, so it sits at the same spot for
        // short and long names.
        const QRectF mark(box.right() - 5 - markSize, box.center().y() - markSize / 2.0, markSize, markSize);
        drawCross(painter, mark.adjusted(1, 1, -1, -1));
    } else {
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    // Drawn last so that the frame lies above the capsule and its text.
    if (hasFocus())
        drawFocusFrame(painter, this, rect());
}

void TagCapsule::enterEvent(QEnterEvent* event)
{
    // The flag is set before the repaint is requested, since paintEvent() reads it to choose
    // between name and mark.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TagCapsule::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
