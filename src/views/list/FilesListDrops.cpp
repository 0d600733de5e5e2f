#include "views/list/FilesList.h"

#include "model/listing/FileRowModel.h"
#include "views/common/ItemDrag.h"

#include <QDragMoveEvent>
#include <QDropEvent>

FileDropPlan FilesList::dropPlan(const QPoint& viewportPoint, const QMimeData* data, Qt::DropActions possible,
    Qt::KeyboardModifiers modifiers) const
{
    const QModelIndex index = indexAt(viewportPoint);
    return planFileDrop(
        m_states, index.isValid() ? m_rows->itemAtRow(index.row()) : nullptr, data, possible, modifiers);
}

void FilesList::showDropPlan(const FileDropPlan& plan)
{
    const std::optional<int> row = plan.isOnItem() ? m_rows->rowForItem(*plan.item) : std::nullopt;
    if (std::exchange(m_dropRow, row) != row)
        viewport()->update();
    const bool target = plan.kind == FileDropPlan::ShownFolder;
    if (std::exchange(m_isTarget, target) != target)
        emit targetChanged(target);
}

void FilesList::startDrag(Qt::DropActions supportedActions)
{
    startItemDrag(*this, supportedActions, defaultDropAction());
}

void FilesList::dragEnterEvent(QDragEnterEvent* event)
{
    const FileDropPlan plan = dropPlan(
        event->position().toPoint(), event->mimeData(), event->possibleActions(), event->modifiers());
    showDropPlan(plan);
    answerFileDrag(event, plan, true);
}

void FilesList::dragMoveEvent(QDragMoveEvent* event)
{
    const FileDropPlan plan = dropPlan(
        event->position().toPoint(), event->mimeData(), event->possibleActions(), event->modifiers());
    showDropPlan(plan);
    answerFileDrag(event, plan, false);
}

void FilesList::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropPlan({});
    event->accept();
}

void FilesList::dropEvent(QDropEvent* event)
{
    const FileDropPlan plan = dropPlan(
        event->position().toPoint(), event->mimeData(), event->possibleActions(), event->modifiers());
    showDropPlan({});
    answerFileDrop(event, m_states, plan);
}
