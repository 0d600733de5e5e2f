#pragma once

class QWindow;

// Whether the display server has given its input focus to `window`, asked of the server itself. On
// X the server's focus-in for a window shown and activated comes after the window's first exposure,
// so Qt tells of it only once that exposure is painted; the server's own answer comes before. False
// on other platforms and for a window with no platform window yet. GUI thread; waits for the server.
bool displayFocusIsOn(const QWindow* window);
