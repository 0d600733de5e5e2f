/*
 * Stacks the archive outline, an empty state and a loading indicator on one area without a layout.
 * `resizeEvent` gives them their places, and `updateLayers` picks which of the two layers shows
 * whenever the entries or the window's item count change.
 */
#include "views/area/FilesArchiveView.h"

#include "model/archives/EntryList.h"
#include "views/archives/ArchiveOutlineView.h"
#include "views/archives/ArchiveView.h"
#include "model/prefs/States.h"
#include "views/common/FilesEmptyState.h"
#include "views/common/LoadingIndicator.h"

#include <QHeaderView>
#include <QTreeView>

FilesArchiveView::FilesArchiveView(States* states, EntryList* list, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_list(list)
    , m_controller(new ArchiveView(states, list, this))
    , m_emptyState(new FilesEmptyState(states, QStringLiteral("doc.zipper"), this))
    , m_loading(new LoadingIndicator(this))
{
    setFocusProxy(m_controller);
    if (list)
        connect(list, &EntryList::changed, this, &FilesArchiveView::updateLayers);
    if (states)
        connect(states, &States::itemCountChanged, this, &FilesArchiveView::updateLayers);
    // The signals report only later changes, so the state at construction needs a pass of its own.
    updateLayers();
}

void FilesArchiveView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_controller->setGeometry(rect());
    // The layers leave the column headers free.
    const QRect below = rect().adjusted(0, m_controller->outline()->header()->height(), 0, 0);
    m_emptyState->setGeometry(below);
    m_loading->setGeometry(below);
}

void FilesArchiveView::updateLayers()
{
    // Loading wins over empty: with no entries and a count of -1 only the indicator shows, while
    // with no entries and a count of 0 only the empty state does. A missing list counts as empty.
    const bool loading = m_states && m_states->itemCount() == -1;
    const bool empty = !m_list || m_list->filtered.isEmpty();
    m_emptyState->setVisible(empty && !loading);
    m_loading->setVisible(loading);
    m_emptyState->raise();
    m_loading->raise();
}
