#include "views/grid/FilesGrid.h"

#include "model/files/FileIcons.h"
#include "model/files/FileList.h"
#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"
#include "views/common/TargetBorderView.h"
#include "views/grid/CollectionItem.h"
#include "views/grid/MyCollectionView.h"

#include <QTimer>

#include <cmath>

FilesGrid::FilesGrid(
    States* states, const std::shared_ptr<FileList>& list, FileRowModel* rows, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_list(list)
    , m_view(new MyCollectionView(states, rows, this))
    , m_layers(states, QStringLiteral("folder"), this)
{
    m_view->setBorderOverlay(m_layers.border());
    setFocusProxy(m_view);
    if (list)
        connect(list.get(), &FileList::filteredChanged, this, &FilesGrid::updateLayers);
    if (states)
        connect(states, &States::itemCountChanged, this, &FilesGrid::updateLayers);
    updateLayers();
    // Most folders start with folders: their picture at the icons' size, which most themes scale down
    // from a 512-pixel bitmap, is read by a worker while a new window or tab is built and read.
    if (!parent || !parent->isVisible())
        ThemeIcons::preparePicture(
            FileIcons::folderNames(), int(std::ceil(CollectionItem::iconSide())), devicePixelRatioF());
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
    m_layers.setGeometry(rect(), rect());
}

void FilesGrid::updateLayers()
{
    m_layers.update(!m_list || m_list->count() == 0);
}
