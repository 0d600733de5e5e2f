/*
 * Acts as an event filter in two places: on the view, whose show and hide events add and remove
 * the second filter, and on the application, where input is caught. An application event passes
 * the tests on type and window in `eventFilter`, then the test on position in `handleWindowEvent`,
 * before the handler sees it.
 */
#include "views/common/EventMonitorView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWidget>
#include <QWindow>

EventMonitorView::EventMonitorView(QWidget* view, QSet<QEvent::Type> types, Handler handler)
    : QObject(view)
    , m_view(view)
    , m_types(std::move(types))
    , m_handler(std::move(handler))
{
    view->installEventFilter(this);
    reinstall();
}

EventMonitorView::~EventMonitorView()
{
    if (m_installed)
        qApp->removeEventFilter(this);
}

void EventMonitorView::reinstall()
{
    if (m_installed) {
        qApp->removeEventFilter(this);
        m_installed = false;
    }
    if (m_view && m_view->isVisible()) {
        qApp->installEventFilter(this);
        m_installed = true;
    }
}

bool EventMonitorView::eventFilter(QObject* watched, QEvent* event)
{
    // The view's own events only drive the installation and always travel on.
    if (watched == m_view) {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            reinstall();
        return false;
    }
    // Each input event reaches its window first, once; the widgets get it from there.
    if (!watched->isWindowType() || !m_types.contains(event->type()) || !m_view)
        return false;
    // Before the native window exists the handle is null and matches nothing.
    if (static_cast<QWindow*>(watched) != m_view->window()->windowHandle())
        return false;
    return handleWindowEvent(event);
}

bool EventMonitorView::handleWindowEvent(QEvent* event)
{
    if (!m_handler)
        return false;
    // Keys have no position, so they skip the rectangle test.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return m_handler(event);
    default:
        break;
    }
    QPointF position;
    if (auto* pointer = dynamic_cast<QSinglePointEvent*>(event))
        position = pointer->position();
    else
        return m_handler(event);
    // The position is relative to the window: for a view at (200, 50), a press at (250, 60)
    // becomes (50, 10) and is tested against the view's rectangle.
    const QPoint local = m_view->mapFrom(m_view->window(), position.toPoint());
    if (!m_view->rect().contains(local))
        return false;
    return m_handler(event);
}
