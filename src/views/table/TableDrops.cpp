#include "views/table/MyTableView.h"

#include "views/common/ItemDrag.h"
#include "views/table/TableDataSource.h"

#include <QDragMoveEvent>
#include <QDropEvent>

FileDropPlan MyTableView::dropPlan(const QPoint& viewportPoint, const QMimeData* data,
    Qt::DropActions possible, Qt::KeyboardModifiers modifiers) const
{
    auto* source = qobject_cast<FileRowModel*>(model());
    const QModelIndex index = indexAt(viewportPoint);
    const FileItemPtr item = source && index.isValid() ? source->itemAtRow(index.row()) : nullptr;
    return planFileDrop(m_states, item, data, possible, modifiers);
}

void MyTableView::showDropPlan(const FileDropPlan& plan)
{
    auto* source = qobject_cast<FileRowModel*>(model());
    setDropRow(plan.isOnItem() && source ? source->rowForItem(*plan.item) : std::nullopt);
    const bool target = plan.kind == FileDropPlan::ShownFolder;
    if (std::exchange(m_isTarget, target) != target)
        emit targetChanged(target);
}

void MyTableView::startDrag(Qt::DropActions supportedActions)
{
    startItemDrag(*this, supportedActions, defaultDropAction());
}

void MyTableView::dragEnterEvent(QDragEnterEvent* event)
{
    const FileDropPlan plan = dropPlan(
        event->position().toPoint(), event->mimeData(), event->possibleActions(), event->modifiers());
    showDropPlan(plan);
    answerFileDrag(event, plan, true);
}

void MyTableView::dragMoveEvent(QDragMoveEvent* event)
{
    const FileDropPlan plan = dropPlan(
        event->position().toPoint(), event->mimeData(), event->possibleActions(), event->modifiers());
    showDropPlan(plan);
    answerFileDrag(event, plan, false);
}

void MyTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropPlan({});
    event->accept();
}

void MyTableView::dropEvent(QDropEvent* event)
{
    const FileDropPlan plan = dropPlan(
        event->position().toPoint(), event->mimeData(), event->possibleActions(), event->modifiers());
    showDropPlan({});
    answerFileDrop(event, m_states, plan);
}
