#pragma once

#include "model/dirs/DirItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class MenuState;
class States;
class UserDefaults;

// The navigation of one window or tab: its selected node (the window's current folder), its history
// and remembered locations, and the answers to the navigation requests the other views write into the
// window's `States` (append, replace, back, forward, up, a node to go to). It makes each node it goes
// to the window's current folder; the sidebar follows `selectionChanged` and selects the node's row.
// Main thread only.
class WindowNavigation : public QObject
{
    Q_OBJECT

public:
    explicit WindowNavigation(States* states, QObject* parent = nullptr);
    ~WindowNavigation() override;

    // The selected node: the window's location.
    DirItemPtr selection() const { return m_selection; }
    // Selects a node as a navigation does: the window's current folder follows, its history grows.
    // None puts the previous node back.
    void setSelection(const DirItemPtr& node);
    // A node the user chose in the sidebar: the window goes there as a navigation does.
    void selectionChosen(const DirItemPtr& node);

    // The menu-bar mirror asked to refresh after each move (optional).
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
    // none for a path that is not absolute.
    static DirItemPtr startNodeForPath(const QString& path);
    // The place a chain of node keys names (a tab's stored place), before the navigation walks to it:
    // the tree's node of its last key when there is one, else a node for that key's path; none
    // without a path, or while the windows start fresh.
    static DirItemPtr startNodeForChain(const QString& chain);
    // An "arvenzo" or "arvenzoreveal" URL: selects the folder, or the item's folder and hands the
    // item to the file view. Only absolute local paths are taken.
    void handleOpenURL(const QUrl& url);

    // The restore of the remembered location, run once when the window's sidebar first appears.
    void restoreOnAppear();

    // Shift held at launch: the windows do not restore their remembered locations.
    static bool restoreSuppressedAtLaunch();
    static void setRestoreSuppressedAtLaunch(bool value);

signals:
    // The node the window now shows, or the one put back: the sidebar selects its row.
    void selectionChanged(const DirItemPtr& node);
    void lastDirPathIdsChanged(const QString& chain);
    // A navigation request could not be carried out (its location is unreadable or gone).
    void navigationFailed(const QString& path);

private:
    // Reactions.
    void onSelectionChange(const DirItemPtr& node, const DirItemPtr& previous);
    void onAppendPath();
    void onReplacePath();
    void onNavigateToDirItem();
    void onNavigateHistory(bool back);
    void onNavigateUp();
    void onLastDirPathIdsChange(const QString& chain);

    // Restoring.
    void restoreChain(const QString& chain, bool clearDeferred);
    void restoreIds(const QString& chain);
    void selectPath(const QString& path, bool preferLongest, bool withAncestors, bool listTarget);
    void forceVisibleIfFiltered(const DirItemPtr& node, bool withAncestors);
    bool isFiltered(const DirItem& node) const;
    void requestMenuUpdate();
    quint64 nextRequest() { return ++m_request; }

    QPointer<States> m_states;
    QPointer<MenuState> m_menuState;
    UserDefaults* m_sceneStorage = nullptr;
    DirItemPtr m_selection;
    QString m_lastDirPathIds;
    QString m_tabTitle;
    qint64 m_tabColor = 0;
    std::optional<QString> m_deferredRestore;
    bool m_isRevealing = false;
    quint64 m_request = 0;
};
