#pragma once

class QDBusConnection;
class QMainWindow;

// Whether the windows' menus show in the desktop's own menu bar, which a desktop offers through a
// com.canonical.AppMenu.Registrar on the session bus. Qt asks the bus, and waits, as the first menu
// bar is made; here the bus is asked without waiting: menu bars stay in their windows until the
// answer comes, and on a yes each window's menus move to the desktop's bar.
namespace DesktopMenuBar {

// Asks `bus` whether the desktop has the bar. Until it answers, and for good without a bus, the
// menu bars made are the windows' own.
void askBus(const QDBusConnection& bus);
// Takes an answer that has come by now, so that a window about to make its menu bar makes the right
// one from its first frame.
void takeAnswerIfCome();
// Moves `window`'s menus into a new bar the desktop shows; false (the menus left where they are) when
// the bar is there already or the desktop shows none.
bool handToDesktop(QMainWindow& window);

} // namespace DesktopMenuBar
