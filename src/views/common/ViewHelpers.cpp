/*
 * Shared work of the views that concerns their widgets rather than their items' data: settling
 * scroll bars, finding a descendant widget, drawing focus frames, the opening animation and a
 * cheaper answer to changed rows. The functions keep no state between calls. The animation
 * outlasts its call, carried by an overlay widget that deletes itself at the end.
 */
#include "views/common/ViewHelpers.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QModelIndex>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVariantAnimation>

#include <utility>

void showOrHideScrollBarsNow(QAbstractScrollArea* area)
{
    if (!area->isVisible())
        return;
    const std::pair<QScrollBar*, Qt::ScrollBarPolicy> bars[] {
        {area->verticalScrollBar(), area->verticalScrollBarPolicy()},
        {area->horizontalScrollBar(), area->horizontalScrollBarPolicy()},
    };
    for (const auto& [bar, policy] : bars) {
        // A transient bar shows over the content, only while it scrolls.
        if (policy != Qt::ScrollBarAsNeeded
            || bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar))
            continue;
        // A range wider than nothing means that the content does not fit, so the bar is needed.
        // Only a bar whose visibility disagrees with that calls for a new layout.
        if ((bar->maximum() > bar->minimum()) != bar->isVisibleTo(area)) {
            // Qt's own slot for it, called on its later turn otherwise.
            QMetaObject::invokeMethod(area, "_q_showOrHideScrollBars", Qt::DirectConnection);
            // The slot lays out the area with both bars, so the other one needs no call of its
            // own.
            return;
        }
    }
}

QWidget* findSubview(const QWidget* view, const std::function<bool(QWidget*)>& matches)
{
    if (!view)
        return nullptr;
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        // A matching child is returned before its own descendants are searched, and those are
        // searched before its next sibling.
        if (matches(widget))
            return widget;
        if (QWidget* found = findSubview(widget, matches))
            return found;
    }
    return nullptr;
}

QWidget* findTabBarView(QWidget* view)
{
    return findSubview(view, [](QWidget* widget) {
        return QString::fromLatin1(widget->metaObject()->className()).contains(QLatin1String("TabBar"));
    });
}

namespace {

// Paints the opened item's icon over the window while it grows and fades.
class ZoomFadeOverlay : public QWidget
{
public:
    ZoomFadeOverlay(QWidget* window, const QImage& image, const QRectF& frame, double endScale)
        : QWidget(window)
        , m_image(image)
        , m_frame(frame)
        , m_endScale(endScale)
    {
        setObjectName(QStringLiteral("openZoomFade"));
        // The overlay covers the whole window, so without this it would swallow clicks for as long
        // as the animation runs.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        raise();
        show();
    }

    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(1.0 - m_progress);
        // The scale runs from 1 to the end scale as the opacity runs from 1 to 0: with an end
        // scale of 2, halfway through gives 1.5 times the size at half opacity.
        const double scale = 1.0 + (m_endScale - 1.0) * m_progress;
        // Fitted into the frame without distortion: a 200 by 100 image in a 50 by 50 frame starts
        // as 50 by 25. Centring the result on the frame makes it grow evenly to all sides.
        QSizeF fitted = QSizeF(m_image.size()).scaled(m_frame.size(), Qt::KeepAspectRatio);
        fitted *= scale;
        QRectF target(QPointF(), fitted);
        target.moveCenter(m_frame.center());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
    QRectF m_frame;
    double m_endScale;
    double m_progress = 0.0;
};

} // namespace

void playOpenZoomFade(const QImage& image, QWidget* view, double endScale)
{
    if (view)
        playOpenZoomFade(image, view, view->rect(), endScale);
}

void playOpenZoomFade(const QImage& image, QWidget* view, const QRect& frame, double endScale)
{
    if (!view || image.isNull())
        return;
    QWidget* window = view->window();
    if (!window || !view->isVisible())
        return;
    // The overlay shares the window's origin, so the frame has to be in window coordinates before
    // it is painted there.
    const QRectF inWindow(view->mapTo(window, frame.topLeft()), QSizeF(frame.size()));
    auto* overlay = new ZoomFadeOverlay(window, image, inWindow, endScale);
    // The window owns the overlay and the overlay owns the animation, so deleting the overlay at
    // the finish, or closing down the window earlier, takes the animation along.
    auto* animation = new QVariantAnimation(overlay);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, overlay,
        [overlay](const QVariant& value) { overlay->setProgress(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, overlay, &QObject::deleteLater);
    animation->start();
}

void drawFocusFrame(QPainter& painter, const QWidget* widget, const QRect& rect)
{
    QStyleOptionFocusRect option;
    option.initFrom(widget);
    option.rect = rect;
    // Drawn whenever asked: these frames show where the keyboard is, however it got there.
    option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    option.backgroundColor = widget->palette().color(widget->backgroundRole());
    // The style may change the pen, brush or hints; the caller goes on painting with its own.
    painter.save();
    widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
    painter.restore();
}

Qt::Alignment leadingAlignment(const QWidget& widget)
{
    // Without the absolute flag Qt would mirror left and right itself in a right-to-left layout,
    // undoing the choice made here.
    return Qt::AlignAbsolute | (widget.layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

void passChangedRows(QAbstractItemView& view, const QModelIndex& topLeft, const QModelIndex& bottomRight,
    bool editing, const std::function<void(const QModelIndex&, const QModelIndex&)>& pass)
{
    if (topLeft.row() == bottomRight.row()) {
        pass(topLeft, bottomRight);
        return;
    }
    const int edited = view.currentIndex().row();
    // With rows 10 to 500 changed and a rename open on row 42, `pass` gets row 42 alone, with the
    // columns of the change. Without a current item the row is -1, which lies below any valid
    // range.
    if (editing && edited >= topLeft.row() && edited <= bottomRight.row())
        pass(topLeft.siblingAtRow(edited), bottomRight.siblingAtRow(edited));
    view.viewport()->update();
    // What Qt's own reaction would have told a screen reader.
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent changed(&view, QAccessibleTableModelChangeEvent::DataChanged);
        changed.setFirstRow(topLeft.row());
        changed.setFirstColumn(topLeft.column());
        changed.setLastRow(bottomRight.row());
        changed.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&changed);
    }
}
