#include "views/area/FilesTableView.h"

#include "model/files/FileList.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/States.h"
#include "views/table/MyTableView.h"
#include "views/table/TableController.h"
#include "views/common/TargetBorderView.h"
#include "views/common/FilesEmptyState.h"
#include "views/common/LoadingIndicator.h"

#include <QHeaderView>

FilesTableView::FilesTableView(States* states, FileRowModel* rows, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_rows(rows)
    , m_controller(new TableController(states, rows, this))
    , m_emptyState(new FilesEmptyState(states, QStringLiteral("folder"), this))
    , m_loading(new LoadingIndicator(this))
    , m_border(new TargetBorderView(this))
{
    connect(m_controller->tableView(), &MyTableView::targetChanged, m_border, &TargetBorderView::setTarget);
    setFocusProxy(m_controller);
    connect(rows, &FileRowModel::rowsChanged, this, &FilesTableView::updateLayers);
    if (states)
        connect(states, &States::itemCountChanged, this, &FilesTableView::updateLayers);
    updateLayers();
}

void FilesTableView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_controller->setGeometry(rect());
    // The layers leave the column headers free.
    const int header = m_controller->tableView()->horizontalHeader()->height();
    const QRect below = rect().adjusted(0, header, 0, 0);
    m_emptyState->setGeometry(below);
    m_loading->setGeometry(below);
    m_border->setGeometry(rect());
    m_border->raise();
}

void FilesTableView::updateLayers()
{
    const bool empty = !m_rows || !m_rows->fileList() || m_rows->fileList()->count() == 0;
    // Rows shown while the rest is read are not covered.
    const bool loading = m_states && m_states->itemCount() == -1 && empty;
    m_emptyState->setVisible(empty && !loading);
    m_loading->setVisible(loading);
    m_emptyState->raise();
    m_loading->raise();
    m_border->raise();
}
