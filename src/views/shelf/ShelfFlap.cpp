#include "views/shelf/ShelfFlap.h"

#include "model/prefs/PaletteColors.h"
#include "model/shelf/ShelfStore.h"
#include "platform/Pasteboard.h"
#include "views/common/ViewHelpers.h"
#include "views/shelf/FlapShape.h"
#include "views/shelf/ShelfTableView.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

// Link when the source allows it, else copy, else what it offers.
Qt::DropAction flapDropAction(const QDropEvent& event)
{
    const Qt::DropActions offered = event.possibleActions();
    if (offered.testFlag(Qt::LinkAction))
        return Qt::LinkAction;
    if (offered.testFlag(Qt::CopyAction))
        return Qt::CopyAction;
    return event.proposedAction();
}

// The shadow the open panel casts on the files beside it: black at 0.18 fading out over 6 px.
class PanelShadow : public QWidget
{
public:
    static constexpr int width = 6;

    explicit PanelShadow(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(width);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        QLinearGradient fade(rightToLeft ? rect().topLeft() : rect().topRight(),
            rightToLeft ? rect().topRight() : rect().topLeft());
        fade.setColorAt(0, QColor(0, 0, 0, 46));
        fade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), fade);
    }
};

// The shadow the tab casts on the files: black at 0.18 blurred over 6 px, 2 px toward the files. It
// lies under the tab rather than being a graphics effect of it: the first paint of such an effect
// has Qt send the pending size of every widget of the window, hidden ones and menus included.
class FlapShadow : public QWidget
{
public:
    static constexpr int margin = 8;

    explicit FlapShadow(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // Around `flap`, under it, shown with it.
    void follow(QWidget& flap)
    {
        setGeometry(flap.geometry().adjusted(-margin, -margin, margin, margin));
        setVisible(!flap.isHidden());
        stackUnder(&flap);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool mirrored = layoutDirection() == Qt::RightToLeft;
        const qreal ratio = devicePixelRatioF();
        if (m_picture.isNull() || m_mirrored != mirrored || m_picture.devicePixelRatio() != ratio) {
            m_picture = picture(size(), mirrored, ratio);
            m_mirrored = mirrored;
        }
        QPainter(this).drawImage(0, 0, m_picture);
    }

private:
    // Drawn once by the same effect in a scene of its own, the tab's outline left clear.
    static QImage picture(const QSize& size, bool mirrored, qreal ratio)
    {
        const QRectF tab = QRectF(QPointF(0, 0), size).adjusted(margin, margin, -margin, -margin);
        const QPainterPath outline = FlapShape {.mirrored = mirrored}.outline(tab);
        QGraphicsScene scene(QRectF(QPointF(0, 0), size));
        auto* item = scene.addPath(outline, Qt::NoPen, QBrush(Qt::black));
        auto* effect = new QGraphicsDropShadowEffect;
        effect->setColor(QColor(0, 0, 0, 46));
        effect->setBlurRadius(6);
        effect->setOffset(mirrored ? 2 : -2, 0);
        item->setGraphicsEffect(effect);
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), size), scene.sceneRect());
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(outline, Qt::transparent);
        return image;
    }

    QImage m_picture;
    bool m_mirrored = false;
};

} // namespace

ShelfFlap::ShelfFlap(ShelfStore& store, QWidget* area, QWidget* panel)
    : QWidget(area->parentWidget())
    , m_store(store)
    , m_area(area)
    , m_panel(panel)
    , m_slide(new QVariantAnimation(this))
    , m_shadow(new PanelShadow(area->parentWidget()))
    , m_castShadow(new FlapShadow(area->parentWidget()))
{
    setObjectName(QStringLiteral("ShelfFlap"));
    setAccessibleName(tr("Shelf"));
    setFixedSize(flapWidth, flapHeight);
    setAcceptDrops(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // Tab reaches it and Space or Return opens or closes the panel; a click leaves the keyboard where
    // it was.
    setFocusPolicy(Qt::TabFocus);
    m_springLoad.setSingleShot(true);
    m_springLoad.setInterval(springLoadDelay);
    connect(&m_springLoad, &QTimer::timeout, this, [this] {
        if (m_targeted && !m_open) {
            setOpen(true);
            m_springLoaded = true;
        }
    });
    m_collapse.setSingleShot(true);
    m_collapse.setInterval(collapseDelay);
    connect(&m_collapse, &QTimer::timeout, this, [this] {
        if (m_springLoaded) {
            m_springLoaded = false;
            setOpen(false);
        }
    });
    m_slide->setDuration(slideDuration);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        place();
    });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        place();
        emit slideFinished();
    });
    m_shadow->hide();
    area->installEventFilter(this);
    if (panel) {
        // Over the files, not beside them: the files keep their width.
        panel->setParent(area->parentWidget());
        panel->hide();
        panel->installEventFilter(this);
        // Drags inside the list reach its viewport, not the panel.
        if (auto* table = panel->findChild<QAbstractItemView*>())
            table->viewport()->installEventFilter(this);
    }
    updateToolTip();
    place();
    raise();
}

void ShelfFlap::toggle()
{
    m_springLoaded = false;
    setOpen(!m_open);
}

void ShelfFlap::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    updateToolTip();
    update();
    emit openChanged(open);
    // From where it is: a click during a slide turns it back.
    m_slide->stop();
    const double target = open ? 1 : 0;
    if (!m_shelfShown || !isVisible()) {
        m_shown = target;
        place();
        emit slideFinished();
        return;
    }
    m_slide->setStartValue(m_shown);
    m_slide->setEndValue(target);
    m_slide->setDuration(int(slideDuration * std::abs(target - m_shown)));
    m_slide->start();
}

bool ShelfFlap::isSliding() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

int ShelfFlap::panelShownWidth() const
{
    return int(std::lround(m_shown * panelWidth));
}

void ShelfFlap::setShelfShown(bool shown)
{
    m_shelfShown = shown;
    if (!shown) {
        // Hidden mid-slide, it comes back where the slide was going.
        m_slide->stop();
        m_shown = m_open ? 1 : 0;
    }
    setVisible(shown);
    place();
}

void ShelfFlap::setTargeted(bool targeted)
{
    m_springLoad.stop();
    if (targeted && !m_open)
        m_springLoad.start();
    if (targeted != m_targeted) {
        m_targeted = targeted;
        update();
    }
    rescheduleCollapse();
}

void ShelfFlap::setDragOverList(bool inside)
{
    m_dragOverList = inside;
    rescheduleCollapse();
}

void ShelfFlap::rescheduleCollapse()
{
    m_collapse.stop();
    if (m_targeted || m_dragOverList || !m_springLoaded)
        return;
    m_collapse.start();
}

void ShelfFlap::updateToolTip()
{
    setToolTip(m_open ? tr("Hide the Shelf") : tr("Show the Shelf"));
}

void ShelfFlap::updateHover()
{
    // Only the active window's tab follows the pointer.
    const bool hovered
        = isVisible() && window()->isActiveWindow() && rect().contains(mapFromGlobal(QCursor::pos()));
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void ShelfFlap::place()
{
    if (!m_area)
        return;
    const QRect area = m_area->geometry();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int shown = m_shelfShown ? panelShownWidth() : 0;
    // The edge the tab hangs on: the area's while closed, the panel's leading side while it shows.
    const int edge = rightToLeft ? area.left() + shown : area.right() + 1 - shown;
    if (m_panel) {
        m_panel->setGeometry(rightToLeft ? edge - panelWidth : edge, area.top(), panelWidth, area.height());
        // Shown from the start of its slide in to the end of its slide out.
        m_panel->setVisible(m_shelfShown && (shown > 0 || m_open));
        if (m_panel->isVisible())
            m_panel->raise();
    }
    m_shadow->setGeometry(
        rightToLeft ? edge : edge - PanelShadow::width, area.top(), PanelShadow::width, area.height());
    m_shadow->setVisible(shown > 0);
    if (shown > 0)
        m_shadow->raise();
    move(rightToLeft ? edge : edge - flapWidth, area.top() + (area.height() - flapHeight) / 2);
    raise();
    static_cast<FlapShadow*>(m_castShadow)->follow(*this);
}

bool ShelfFlap::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        // The area's own size places the tab at once, so that a window's first frame draws it on its
        // edge; the rest waits for the layout to settle.
        if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        else if (watched == m_area || watched == m_panel)
            QTimer::singleShot(0, this, &ShelfFlap::place);
        break;
    case QEvent::DragEnter:
        if (watched != m_area)
            setDragOverList(true);
        break;
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (watched != m_area)
            setDragOverList(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ShelfFlap::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        updateHover();
    QWidget::changeEvent(event);
}

void ShelfFlap::paintEvent(QPaintEvent*)
{
    // Drawn once for each look and then copied: the tab lies over the files, and every page of rows
    // drawn beneath it draws it again. Its antialiased outline, drawn each time, is filled on Qt's
    // painting threads while this one waits.
    const qreal ratio = devicePixelRatioF();
    const Look look {size(), ratio, layoutDirection() == Qt::RightToLeft, m_open, m_targeted, m_hovered,
        hasFocus(), palette().cacheKey(), themeColor().rgba()};
    if (m_drawnLook != look || m_picture.isNull()) {
        m_picture = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        drawLook(painter);
        m_drawnLook = look;
    }
    QPainter(this).drawImage(QPointF(0, 0), m_picture);
}

void ShelfFlap::drawLook(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const FlapShape shape {.mirrored = mirrored};
    const QRectF bounds = rect();
    const QPainterPath outline = shape.outline(bounds);
    const QColor theme = themeColor();
    painter.fillPath(outline, palette().color(QPalette::Window));
    QColor tint = theme;
    tint.setAlphaF(0.03f);
    painter.fillPath(outline, tint);
    if (m_targeted) {
        tint.setAlphaF(0.75f);
        painter.fillPath(outline, tint);
    }
    QColor hairline = palette().color(QPalette::WindowText);
    hairline.setAlphaF(0.12f);
    QPen border(hairline, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.strokePath(shape.insetBy(0.25).outline(bounds), border);

    // The chevron points the way the panel goes.
    QColor symbol = palette().color(QPalette::PlaceholderText);
    if (m_targeted)
        symbol = palette().color(QPalette::HighlightedText);
    else if (m_hovered)
        symbol = theme;
    const bool pointsRight = m_open != mirrored;
    const double direction = pointsRight ? 1 : -1;
    const QPointF centre = bounds.center() + QPointF(mirrored ? -1.5 : 1.5, 0);
    QPainterPath chevron;
    chevron.moveTo(centre + QPointF(-2.5 * direction, -5));
    chevron.lineTo(centre + QPointF(2.5 * direction, 0));
    chevron.lineTo(centre + QPointF(-2.5 * direction, 5));
    painter.strokePath(chevron, QPen(symbol, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (hasFocus())
        drawFocusFrame(painter, this, rect().adjusted(2, 2, -2, -2));
}

void ShelfFlap::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        toggle();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShelfFlap::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void ShelfFlap::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void ShelfFlap::mousePressEvent(QMouseEvent* event)
{
    // Taken here: only the release counts, and only inside the tab.
    event->accept();
}

void ShelfFlap::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

void ShelfFlap::mouseMoveEvent(QMouseEvent* event)
{
    updateHover();
    QWidget::mouseMoveEvent(event);
}

void ShelfFlap::enterEvent(QEnterEvent* event)
{
    updateHover();
    QWidget::enterEvent(event);
}

void ShelfFlap::leaveEvent(QEvent* event)
{
    if (m_hovered) {
        m_hovered = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void ShelfFlap::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(makeHideShelfMenu(this));
    menu->exec(event->globalPos());
}

void ShelfFlap::dragEnterEvent(QDragEnterEvent* event)
{
    if (Pasteboard::itemURLs(event->mimeData()).isEmpty())
        return;
    event->setDropAction(flapDropAction(*event));
    event->accept();
    setTargeted(true);
}

void ShelfFlap::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(flapDropAction(*event));
    event->accept();
}

void ShelfFlap::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ShelfFlap::dropEvent(QDropEvent* event)
{
    setTargeted(false);
    const QList<QUrl> urls = Pasteboard::itemURLs(event->mimeData());
    if (urls.isEmpty())
        return;
    // Items already shelved are left where they are.
    m_store.add(urls);
    event->setDropAction(flapDropAction(*event));
    event->accept();
}
