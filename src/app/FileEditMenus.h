#pragma once

class QWidget;
class ValidatingMenu;

// The File and Edit menus of a browser window. Their items send commands through the router, so
// the focused view (the table, the sidebar, a text field) or the window answers them; alternates
// show with Alt held and a few items are never shown but keep their keys.
namespace FileEditMenus {

ValidatingMenu* makeFileMenu(QWidget* parent);
ValidatingMenu* makeEditMenu(QWidget* parent);

} // namespace FileEditMenus
