/*
 * Sends the X server one focus request, waits for its reply and compares the window id in it with
 * the window's own.
 */
#include "platform/DisplayFocus.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

bool displayFocusIsOn(const QWindow* window)
{
    // winId() would create a missing platform window, so the handle is tested first.
    if (!window || !window->handle())
        return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return false;
    xcb_get_input_focus_reply_t* reply
        = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool focused = reply && reply->focus == static_cast<xcb_window_t>(window->winId());
    std::free(reply);
    return focused;
}
