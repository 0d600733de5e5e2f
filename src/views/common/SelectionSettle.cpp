/*
 * Holds back the row selection model's delivery from an arrow's press until its release or the
 * view's loss of focus, whichever comes first.
 */
#include "views/common/SelectionSettle.h"

#include "model/listing/FileRowModel.h"

#include <QAbstractItemView>
#include <QKeyEvent>

SelectionSettle::SelectionSettle(QAbstractItemView* view, QList<int> keys)
    : QObject(view)
    , m_view(view)
    , m_keys(std::move(keys))
{ }

void SelectionSettle::keyPressed(const QKeyEvent& event)
{
    if (!m_keys.contains(event.key()))
        return;
    m_arrowDown = true;
    if (auto* selection = qobject_cast<FileRowSelectionModel*>(m_view->selectionModel()))
        selection->setDeliveryHeld(true);
}

void SelectionSettle::keyReleased(const QKeyEvent& event)
{
    // A held key also sends auto-repeat releases while it is still down; taking one for the real
    // release would end the hold early.
    if (m_arrowDown && m_keys.contains(event.key()) && !event.isAutoRepeat())
        release();
}

void SelectionSettle::focusLost()
{
    if (m_arrowDown)
        release();
}

void SelectionSettle::release()
{
    m_arrowDown = false;
    if (auto* selection = qobject_cast<FileRowSelectionModel*>(m_view->selectionModel()))
        selection->releaseHeldDelivery();
}
