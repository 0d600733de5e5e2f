#pragma once

#include "model/operations/DropRules.h"

class QDragMoveEvent;
class QDropEvent;
class States;

// The file views' answers to drag and drop events; what a drop does is planned by the drop rules
// (planFileDrop). Main thread.

// The answer to a drag entering (`entering`) or moving over a file view: accepted with the plan's
// action, or refused. A drag of files that enters where it cannot land is still accepted, so that
// its moves over other items are seen.
void answerFileDrag(QDragMoveEvent* event, const FileDropPlan& plan, bool entering);
// Performs the drop and answers the event; a drop that hands nothing over is refused, so that the
// source keeps its items.
void answerFileDrop(QDropEvent* event, States* states, const FileDropPlan& plan);
