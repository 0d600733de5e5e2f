/*
 * Translates a drop plan into the accept or ignore answer that Qt expects from a drag or drop
 * event.
 */
#include "views/common/FileDrops.h"

#include <QDragMoveEvent>
#include <QDropEvent>

void answerFileDrag(QDragMoveEvent* event, const FileDropPlan& plan, bool entering)
{
    if (plan.kind == FileDropPlan::None) {
        if (entering && !pastedFileURLs(event->mimeData()).isEmpty()) {
            event->acceptProposedAction();
            // Has to follow acceptProposedAction, which itself sets the drop action to the
            // proposed one.
            event->setDropAction(Qt::IgnoreAction);
        } else {
            event->ignore();
        }
        return;
    }
    event->setDropAction(plan.action);
    event->accept();
}

void answerFileDrop(QDropEvent* event, States* states, const FileDropPlan& plan)
{
    if (!performFileDrop(states, plan)) {
        event->ignore();
        return;
    }
    event->setDropAction(plan.action);
    event->accept();
}
