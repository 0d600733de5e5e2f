#pragma once

#include <QList>
#include <QObject>

class QAbstractItemView;
class QKeyEvent;

// While an arrow key is held in a file view, the window is not told of every item the selection
// passes (the info panel and the previews would load each); after the key's release the selection
// model tells it of the one the user stopped on, once it has rested. Main thread.
class SelectionSettle : public QObject
{
    Q_OBJECT

public:
    // `keys` are the arrows that move the selection in this view.
    SelectionSettle(QAbstractItemView* view, QList<int> keys);

    // From the view's key handlers; a key repeat is neither a new press nor a release.
    void keyPressed(const QKeyEvent& event);
    void keyReleased(const QKeyEvent& event);
    // A key released in another widget never comes back: the view lost the focus.
    void focusLost();
    bool isArrowDown() const { return m_arrowDown; }

private:
    void release();

    QAbstractItemView* m_view;
    QList<int> m_keys;
    bool m_arrowDown = false;
};
