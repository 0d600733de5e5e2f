#pragma once

class MenuState;
class QWidget;
class ValidatingMenu;

// The View and Go menus of a browser window's menu bar. Their items act on the key window
// (`keyWindowStates`) at the moment they run and read their titles, check marks and enabled states
// from the menu-bar mirror; while no window is key they show no items. Main thread.
namespace WindowMenus {

// View as Icons, List, Table, Gallery; Group Folders First and Last; the Sorting and Grouping menus.
void addViewOptions(ValidatingMenu& view, MenuState& menuState);
// Show or hide the window's bars, what the sidebar lists and the view's options; folder sizes, live
// text and Remember View Options.
void addVisibilityToggles(ValidatingMenu& view, MenuState& menuState);
// Back, Forward, Enclosing Folder, Recent Folders, Go to Folder, Mount and Remount.
ValidatingMenu* makeGoMenu(QWidget* parent);

} // namespace WindowMenus
