#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

class QAction;
class QMenu;

// Menu items whose keys work although the open menu shows them only with Alt held (alternates, in
// place of their primary item) or never (hidden items). A hidden Qt action takes no keys, so while
// the menu is closed every item stays visible; the open menu shows what the Alt key asks for.
class MenuKeyItems : public QObject
{
    Q_OBJECT

public:
    explicit MenuKeyItems(QMenu& menu);

    // `alternate` takes the place of `primary` while Alt is held.
    void addAlternate(QAction* primary, QAction* alternate);
    // `item` is never shown; its key works while the menu is closed.
    void addHidden(QAction* item);

    // Shows the open menu as it looks with Alt held or not.
    void showAlternates(bool altHeld);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAll();

    QList<QPair<QPointer<QAction>, QPointer<QAction>>> m_alternates;
    QList<QPointer<QAction>> m_hidden;
};
