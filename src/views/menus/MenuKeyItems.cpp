/*
 * Switches the visibility of a menu's registered items as the menu opens, as Alt goes down or up,
 * and as the menu closes. Opening reads the keyboard once; from then on the event filter follows
 * the Alt key, and closing makes the items visible again so that their keys work. The object is a
 * child of the menu and is deleted with it.
 */
#include "views/menus/MenuKeyItems.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

MenuKeyItems::MenuKeyItems(QMenu& menu)
    : QObject(&menu)
{
    menu.installEventFilter(this);
    // Alt may already be down before the menu opens, and then no key press reaches the menu to
    // report it.
    connect(&menu, &QMenu::aboutToShow, this,
        [this] { showAlternates(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier)); });
    connect(&menu, &QMenu::aboutToHide, this, &MenuKeyItems::showAll);
}

void MenuKeyItems::addAlternate(QAction* primary, QAction* alternate)
{
    // The guarded pointers turn null when an action is deleted, so the loops below skip it and
    // still handle the other half of the pair.
    m_alternates.append(qMakePair(QPointer<QAction>(primary), QPointer<QAction>(alternate)));
}

void MenuKeyItems::addHidden(QAction* item)
{
    m_hidden.append(item);
}

void MenuKeyItems::showAlternates(bool altHeld)
{
    for (const auto& [primary, alternate] : std::as_const(m_alternates)) {
        if (primary)
            primary->setVisible(!altHeld);
        if (alternate)
            alternate->setVisible(altHeld);
    }
    for (const QPointer<QAction>& item : std::as_const(m_hidden)) {
        if (item)
            item->setVisible(false);
    }
}

void MenuKeyItems::showAll()
{
    for (const auto& [primary, alternate] : std::as_const(m_alternates)) {
        if (primary)
            primary->setVisible(true);
        if (alternate)
            alternate->setVisible(true);
    }
    for (const QPointer<QAction>& item : std::as_const(m_hidden)) {
        if (item)
            item->setVisible(true);
    }
}

bool MenuKeyItems::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && menu->isVisible()) {
            showAlternates(event->type() == QEvent::KeyPress);
            // Taken here: a menu closes on Alt where the style navigates menu bars with it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
