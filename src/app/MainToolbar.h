#pragma once

#include <QHash>

#include <functional>
#include <QPointer>
#include <QStringList>
#include <QToolBar>

class MenuState;
class QButtonGroup;
class QLineEdit;
class QTimer;
class QToolButton;
class States;

// A tab's main toolbar: the items of the identifier list stored under "MainToolbar" (the default
// list where none is stored), each acting on the tab's own `States`. Items before the sidebar
// tracking separator sit over the sidebar column. The width rule decides whether the view picker
// shows its four choices side by side (`States.isWideToolbar`). Main thread.
class MainToolbar : public QToolBar
{
    Q_OBJECT

public:
    static const QString flexibleSpace;
    static const QString space;
    static const QString sidebarTrackingSeparator;
    static const QString settingsKey; // "MainToolbar"
    // How long typing in the search field pauses before its text is searched.
    static constexpr int typingPauseMs = 300;

    MainToolbar(States* states, MenuState* menuState, QWidget* parent = nullptr);
    ~MainToolbar() override;

    static QStringList defaultItemIdentifiers();
    static QStringList allowedItemIdentifiers();
    // The label of an item in the customisation dialog ("Toggle Sidebar"); empty for an unknown one.
    static QString itemLabel(const QString& identifier);
    // The stored list with unknown and repeated identifiers dropped (only spaces may repeat); the
    // default list when nothing usable is stored.
    static QStringList storedItemIdentifiers();
    static void storeItemIdentifiers(const QStringList& identifiers);

    // The identifiers shown now, in order.
    const QStringList& itemIdentifiers() const { return m_identifiers; }
    // Rebuilds the items from a new list (after customisation).
    void setItemIdentifiers(const QStringList& identifiers);
    // The widget of an item, or null when the toolbar does not show it.
    QWidget* itemWidget(const QString& identifier) const { return m_widgets.value(identifier); }
    QLineEdit* searchField() const { return m_searchField; }

    // The width rule: whether there is room for the wide view picker.
    void updateWideToolbar(bool allItems, int pendingUnits);
    // The width the region over the sidebar keeps (the sidebar's width, 0 while it is hidden).
    void setSidebarWidth(int width);

    void toggleSidebar();
    void focusSearchField();

signals:
    void duplicateTabRequested();
    void duplicateWindowRequested();
    // The toolbar's "Customize Toolbar..." entry.
    void customizeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void build();
    QWidget* makeItem(const QString& identifier, QWidget* parent);
    QToolButton* makeButton(const QString& identifier, const QString& symbol, const QString& tooltip,
        QWidget* parent, std::function<void()> action);
    QWidget* makeViewPicker(QWidget* parent);
    void rebuildViewPicker();
    void refreshItems();
    void onSearchReturn();
    void applySearchText(const QString& text);
    void onSearchTextChanged(const QString& text);
    void syncSearchField();

    QPointer<States> m_states;
    QPointer<MenuState> m_menuState;
    QStringList m_identifiers;
    QHash<QString, QWidget*> m_widgets;
    QWidget* m_sidebarRegion = nullptr;
    QWidget* m_viewHolder = nullptr;
    QButtonGroup* m_viewGroup = nullptr;
    QToolButton* m_viewMenuButton = nullptr;
    QLineEdit* m_searchField = nullptr;
    QPointer<QWidget> m_watchedWindow;
    int m_sidebarWidth = 245;
    bool m_pickerWide = true;
    bool m_syncQueued = false;
    QTimer* m_typingPause = nullptr;
};
