#pragma once

#include "model/commands/Responders.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class MenuState;
class MyOutlineView;
class States;
class TreeViewController;
class WindowNavigation;

// The sidebar of one window or tab: the outline of the shared tree, whose selected row follows the
// window's `WindowNavigation` (a row the user picks is handed to it), the switches that filter it, and
// the menu-bar commands it answers for the chosen folder. Main thread only.
class DirsView : public QWidget, public ContextMenuResponder
{
    Q_OBJECT

public:
    DirsView(States* states, WindowNavigation* navigation, QWidget* parent = nullptr);
    ~DirsView() override;

    TreeViewController* controller() const { return m_controller; }
    MyOutlineView* outlineView() const;

    // The menu-bar mirror the switches are copied to (optional).
    void setMenuState(MenuState* menuState);

    // The menu-bar commands the focused sidebar answers for the selected node: Add to and Remove from
    // Favorites, Copy, Copy as Path, Cut and Paste (Select All does not apply to one chosen folder).
    bool respondsToAction(Command action) const override;
    bool validateAction(Command action) const override;
    std::optional<CommandForm> commandForm(Command action) const override;
    void performAction(Command action, const QVariant& argument) override;

    // Shows these entries of the favourites folder in the Favorites section (opened, scrolled to) as
    // soon as the section lists them; a later request replaces one not yet shown.
    void revealFavorites(const QStringList& linkPaths);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onStatesChanged();
    void onSettingChanged(const QString& key);
    void showPendingFavorites();

    QPointer<States> m_states;
    QPointer<MenuState> m_menuState;
    QPointer<WindowNavigation> m_navigation;
    TreeViewController* m_controller;
    bool m_restored = false;
    bool m_lastShowHiddenDirs = false;
    bool m_lastShowPackages = false;
    bool m_lastShowArchives = false;
    QStringList m_pendingFavorites;
};
