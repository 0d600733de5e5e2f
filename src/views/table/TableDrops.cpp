/*
 * Turns a drop plan into the table's highlight, one row or the table as a whole, and hands drags
 * that start here to the input controller.
 */
#include "views/table/MyTableView.h"

#include "views/common/FileViewController.h"
#include "views/table/TableDataSource.h"

#include <QDragMoveEvent>
#include <QDropEvent>

void MyTableView::showDropTarget(const FileDropPlan& plan)
{
    auto* source = qobject_cast<FileRowModel*>(model());
    setDropRow(plan.isOnItem() && source ? source->rowForItem(*plan.item) : std::nullopt);
    const bool target = plan.kind == FileDropPlan::ShownFolder;
    // The new state is stored before the comparison, so targetChanged fires on a change only.
    if (std::exchange(m_isTarget, target) != target)
        emit targetChanged(target);
}

void MyTableView::startDrag(Qt::DropActions supportedActions)
{
    inputController->startDrag(supportedActions);
}
