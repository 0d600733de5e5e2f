/*
 * Holds the one table that ties each tab's stored number, untranslated title, icon and page maker
 * together; the settings window fills its list from it and finds pages by number.
 */
#include "model/prefs/PaletteColors.h"
#include "settings/ContextMenuTab.h"
#include "settings/FileViewsTab.h"
#include "settings/FolderTreeTab.h"
#include "settings/GeneralTab.h"
#include "settings/SettingsWindow.h"
#include "settings/SidebarTab.h"
#include "views/menus/CustomActionsScriptingTab.h"

#include <QApplication>

namespace {

// `index` must be a valid position in paletteColors(), as it is used unchanged.
QColor tabIconColor(int index)
{
    return paletteColors()[size_t(index)].current();
}

} // namespace

// Built at the first call and then kept, so the icon colours are those of that moment and pointers
// to its rows stay valid. The QApplication must exist by then, as its palette gives one of the
// colours.
const std::vector<SettingsTabSpec>& settingsTabs()
{
    // In list order; the numbers are what the remembered tab stores.
    static const std::vector<SettingsTabSpec> tabs {
        {0, QT_TRANSLATE_NOOP("Settings", "General"), false, "gear", tabIconColor(16), makeGeneralTab},
        {1, QT_TRANSLATE_NOOP("Settings", "Folder Tree"), false, "folder.tree",
            QApplication::palette().color(QPalette::Highlight), makeFolderTreeTab},
        {2, QT_TRANSLATE_NOOP("Settings", "File Views"), false, "tablecells", tabIconColor(14),
            makeFileViewsTab},
        {3, QT_TRANSLATE_NOOP("Settings", "Sidebar"), false, "sidebar.squares.leading", tabIconColor(6),
            makeSidebarTab},
        {5, QT_TRANSLATE_NOOP("Settings", "Context Menu"), false, "filemenu.and.selection", tabIconColor(13),
            makeContextMenuTab},
        {scriptingTabNumber, QT_TRANSLATE_NOOP("Standalone", "Scripting"), true, "terminal", tabIconColor(8),
            [](SettingsWindow& window) -> QWidget* { return new ScriptingSettingsTab(&window); }},
    };
    return tabs;
}
