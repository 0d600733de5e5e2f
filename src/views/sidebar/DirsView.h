#pragma once

#include "model/commands/Responders.h"
#include "model/dirs/DirItem.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class MenuState;
class MyOutlineView;
class States;
class TreeViewController;
class UserDefaults;

// The sidebar of one window or tab: the outline of the shared tree, the window's selected node (its
// current folder), its history and remembered locations, and the reactions to the navigation
// requests the other views write into the window's `States`. Main thread only.
class DirsView : public QWidget, public ContextMenuResponder
{
    Q_OBJECT

public:
    explicit DirsView(States* states, QWidget* parent = nullptr);
    ~DirsView() override;

    TreeViewController* controller() const { return m_controller; }
    MyOutlineView* outlineView() const;

    // The node selected in this sidebar: the window's location.
    DirItemPtr selection() const { return m_selection; }
    // Selects a node as a navigation does: the window's current folder follows, its history grows.
    // None puts the previous node back.
    void setSelection(const DirItemPtr& node);

    // The menu-bar mirror the switches are copied to (optional).
    void setMenuState(MenuState* menuState);
    // The per-tab store of "lastDirPathIds", "tabTitle" and "tabColor" (optional; without it they
    // live in memory only).
    void setSceneStorage(UserDefaults* storage);

    // The id chain of the window's current folder, as remembered for the next start.
    const QString& lastDirPathIds() const { return m_lastDirPathIds; }
    void setLastDirPathIds(const QString& chain);
    QString tabTitle() const;
    qint64 tabColor() const;

    // A folder handed to a new window or tab (the represented file name): shown once.
    void showHandedOverPath(const QString& path);
    // A node for a folder handed over, with the identity of the node the sidebar will find for it;
    // none for a path that is not absolute. Main thread.
    static DirItemPtr startNodeForPath(const QString& path);
    // The place a chain of node keys names (a tab's stored place), before the sidebar walks to it: the
    // tree's node of its last key when there is one, else a node for that key's path; none without a
    // path, or while the windows start fresh. Main thread.
    static DirItemPtr startNodeForChain(const QString& chain);
    // An "arvenzo" or "arvenzoreveal" URL: selects the folder, or the item's folder and hands the
    // item to the file view. Only absolute local paths are taken.
    void handleOpenURL(const QUrl& url);

    // The menu-bar commands the focused sidebar answers for the selected node: Add to and Remove from
    // Favorites, Copy, Copy as Path, Cut and Paste (Select All does not apply to one chosen folder).
    bool respondsToAction(Command action) const override;
    bool validateAction(Command action) const override;
    std::optional<CommandForm> commandForm(Command action) const override;
    void performAction(Command action, const QVariant& argument) override;

    // Shows these entries of the favourites folder in the Favorites section (opened, scrolled to) as
    // soon as the section lists them; a later request replaces one not yet shown.
    void revealFavorites(const QStringList& linkPaths);

    // Shift held at launch: the windows do not restore their remembered locations.
    static bool restoreSuppressedAtLaunch();
    static void setRestoreSuppressedAtLaunch(bool value);

signals:
    void lastDirPathIdsChanged(const QString& chain);
    // A navigation request could not be carried out (its location is unreadable or gone).
    void navigationFailed(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reactions.
    void onSelectionChange(const DirItemPtr& node, const DirItemPtr& previous);
    void onAppendPath();
    void onReplacePath();
    void onNavigateToDirItem();
    void onNavigateHistory(bool back);
    void onNavigateUp();
    void onLastDirPathIdsChange(const QString& chain);
    void onStatesChanged();
    void onSettingChanged(const QString& key);

    // Restoring.
    void restoreOnAppear();
    void restoreChain(const QString& chain, bool clearDeferred);
    void restoreIds(const QString& chain);
    void selectPath(const QString& path, bool preferLongest, bool withAncestors, bool listTarget);
    void forceVisibleIfFiltered(const DirItemPtr& node, bool withAncestors);
    bool isFiltered(const DirItem& node) const;
    void requestMenuUpdate();
    void showPendingFavorites();
    quint64 nextRequest() { return ++m_request; }

    QPointer<States> m_states;
    QPointer<MenuState> m_menuState;
    TreeViewController* m_controller;
    UserDefaults* m_sceneStorage = nullptr;
    DirItemPtr m_selection;
    QString m_lastDirPathIds;
    QString m_tabTitle;
    qint64 m_tabColor = 0;
    std::optional<QString> m_deferredRestore;
    bool m_isRevealing = false;
    bool m_restored = false;
    quint64 m_request = 0;
    bool m_lastShowHiddenDirs = false;
    bool m_lastShowPackages = false;
    bool m_lastShowArchives = false;
    QStringList m_pendingFavorites;
};
