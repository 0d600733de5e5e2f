#pragma once

#include "model/files/FileItem.h"

#include <QList>
#include <QUrl>
#include <Qt>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class States;

// What a drop onto a file view does, decided the same way in every view: onto a folder item, an
// application, an archive that takes entries, or the shown folder itself. Main thread.
struct FileDropPlan
{
    enum Kind { None, FolderItem, ShownFolder, Application, ArchiveItem };
    Kind kind = None;
    // The item dropped onto (none for the shown folder).
    FileItemPtr item;
    QUrl destination;
    QList<QUrl> sources;
    Qt::DropAction action = Qt::IgnoreAction;

    bool isOnItem() const { return kind == FolderItem || kind == Application || kind == ArchiveItem; }
};

// The plan for dropping `data` onto `item` (none: the view's empty space) in the window of `states`.
// Only local file URLs are taken; an item never goes into itself or below itself, and a move to where
// the items already are is no drop.
FileDropPlan planFileDrop(const States* states, const FileItemPtr& item, const QMimeData* data,
    Qt::DropActions possible, Qt::KeyboardModifiers modifiers);
// Hands the plan to the file operations (or opens the items with the application); false when it
// handed nothing over.
bool performFileDrop(States* states, const FileDropPlan& plan);

// The answer to a drag entering (`entering`) or moving over a file view: accepted with the plan's
// action, or refused. A drag of files that enters where it cannot land is still accepted, so that
// its moves over other items are seen.
void answerFileDrag(QDragMoveEvent* event, const FileDropPlan& plan, bool entering);
// Performs the drop and answers the event; a drop that hands nothing over is refused, so that the
// source keeps its items.
void answerFileDrop(QDropEvent* event, States* states, const FileDropPlan& plan);
