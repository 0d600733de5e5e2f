/*
 * Learns whether Shift is down in two steps: ask() sends the X server a pointer query without
 * waiting, and shiftHeld() later collects the answer. The two share one static Question, without a
 * lock. When no query is pending, shiftHeld() asks Qt instead.
 */
#include "platform/LaunchModifiers.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace LaunchModifiers {

namespace {

struct Question
{
    xcb_connection_t* connection = nullptr;
    std::optional<xcb_query_pointer_cookie_t> cookie;
};

Question& question()
{
    static Question asked;
    return asked;
}

} // namespace

void ask()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    // The keys' state is the server's, the same from any screen's root.
    question() = {connection, xcb_query_pointer(connection, screen->root)};
    // xcb buffers requests; unflushed, this one might not leave until the reply is awaited.
    xcb_flush(connection);
}

bool shiftHeld()
{
    Question& asked = question();
    if (asked.cookie) {
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(asked.connection, *asked.cookie, nullptr);
        // A cookie's reply can be fetched only once, so later calls take the Qt path below.
        asked.cookie.reset();
        const bool held = reply && (reply->mask & XCB_MOD_MASK_SHIFT);
        std::free(reply);
        return held;
    }
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace LaunchModifiers
