#include "views/grid/FilesGrid.h"

#include "model/files/FileList.h"
#include "model/prefs/States.h"
#include "views/grid/MyCollectionView.h"
#include "views/common/TargetBorderView.h"
#include "views/common/FilesEmptyState.h"
#include "views/common/LoadingIndicator.h"

#include <QTimer>

FilesGrid::FilesGrid(
    States* states, const std::shared_ptr<FileList>& list, FileRowModel* rows, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_list(list)
    , m_view(new MyCollectionView(states, rows, this))
    , m_emptyState(new FilesEmptyState(states, QStringLiteral("folder"), this))
    , m_loading(new LoadingIndicator(this))
    , m_border(new TargetBorderView(this))
{
    m_view->setBorderOverlay(m_border);
    setFocusProxy(m_view);
    if (list)
        connect(list.get(), &FileList::filteredChanged, this, &FilesGrid::updateLayers);
    if (states)
        connect(states, &States::itemCountChanged, this, &FilesGrid::updateLayers);
    updateLayers();
    // One reload soon after creation applies the spacing, the selection and the place from the start.
    QTimer::singleShot(0, this, &FilesGrid::increaseUpdater);
}

void FilesGrid::increaseUpdater()
{
    m_lastUpdaterValue = ++m_updater;
    m_view->reload();
}

void FilesGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    m_emptyState->setGeometry(rect());
    m_loading->setGeometry(rect());
    m_border->setGeometry(rect());
    m_border->raise();
}

void FilesGrid::updateLayers()
{
    const bool empty = !m_list || m_list->count() == 0;
    // Items shown while the rest is read are not covered.
    const bool loading = m_states && m_states->itemCount() == -1 && empty;
    m_emptyState->setVisible(empty && !loading);
    m_loading->setVisible(loading);
    m_emptyState->raise();
    m_loading->raise();
    m_border->raise();
}
