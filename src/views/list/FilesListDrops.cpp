/*
 * Mirrors a drop plan in the view, repainting or signalling only on a change, and passes drag
 * starts to the controller.
 */
#include "views/list/FilesList.h"

#include "model/listing/FileRowModel.h"
#include "views/common/FileViewController.h"

#include <QDragMoveEvent>
#include <QDropEvent>

void FilesList::showDropTarget(const FileDropPlan& plan)
{
    const std::optional<int> row = plan.isOnItem() ? m_rows->rowForItem(*plan.item) : std::nullopt;
    // exchange() stores the new row and returns the old one for comparison.
    if (std::exchange(m_dropRow, row) != row)
        viewport()->update();
    const bool target = plan.kind == FileDropPlan::ShownFolder;
    if (std::exchange(m_isTarget, target) != target)
        emit targetChanged(target);
}

void FilesList::startDrag(Qt::DropActions supportedActions)
{
    inputController->startDrag(supportedActions);
}
