/*
 * Places the table and its layers by hand and keeps both in step with the rows. Size and show
 * events lead to `placeLayers`, while changes of the rows or of the window's item count lead to
 * `updateLayers`. The table's drop target goes straight to the border that marks it.
 */
#include "views/area/FilesTableView.h"

#include "model/files/FileList.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/States.h"
#include "views/table/MyTableView.h"
#include "views/table/TableController.h"
#include "views/common/TargetBorderView.h"

#include <QHeaderView>

FilesTableView::FilesTableView(States* states, FileRowModel* rows, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_rows(rows)
    , m_controller(new TableController(states, rows, this))
    , m_layers(states, QStringLiteral("folder"), this)
{
    connect(m_controller->tableView(), &MyTableView::targetChanged, m_layers.border(), &TargetBorderView::setTarget);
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
    placeLayers();
}

void FilesTableView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The table lays its header out as it shows, after the resize that came with the showing.
    placeLayers();
}

void FilesTableView::placeLayers()
{
    // The layers leave the column headers free.
    const int header = m_controller->tableView()->horizontalHeader()->height();
    // With a widget of 400 by 300 and a header 24 high, `below` starts at y 24 and is 276 high.
    // The full rectangle is passed along as well.
    const QRect below = rect().adjusted(0, header, 0, 0);
    m_layers.setGeometry(below, rect());
}

void FilesTableView::updateLayers()
{
    // Missing rows, rows without a list and a list of zero files all count as nothing listed.
    m_layers.update(!m_rows || !m_rows->fileList() || m_rows->fileList()->count() == 0);
}
