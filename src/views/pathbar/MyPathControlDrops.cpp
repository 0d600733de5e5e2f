// Drops on the path bar's components: each component is the folder it names.

#include "platform/FileSystem.h"
#include "views/pathbar/MyPathControl.h"

#include "model/archives/ArchiveFormat.h"
#include "model/operations/FileOperation.h"
#include "model/operations/FolderPaste.h"
#include "model/operations/PasteIntoFolder.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <utility>

std::optional<Qt::DropAction> MyPathControl::dropActionAt(
    const QPointF& point, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers)
{
    // The component hit names the target folder. Archives and locations that are not local are
    // refused, and so is everything while m_draggedItems is empty, which it is until
    // dragEnterEvent fills it. Each refusal also clears the highlight, so no component stays
    // marked as a target it no longer is.
    const MyPathComponentCell* hit = m_cell.hitTest(point);
    if (!hit || !hit->url().isLocalFile() || ArchiveFormats::fromUrl(hit->url()) || m_draggedItems.empty()) {
        unhighlightAll();
        return std::nullopt;
    }
    // Cleaned, so that a trailing slash or a ".." cannot upset the path comparisons below.
    const QString target = QDir::cleanPath(urlPath(hit->url()));
    // One unfit item refuses the whole drag. With /a/b dragged, the components /a/b and /a/b/c
    // refuse, while /a passes this test.
    for (const SidebarDraggedItem& item : m_draggedItems) {
        // A folder never goes into itself or a folder inside it (whole path components, links resolved).
        if (isSameOrInsidePath(target, item.path) || isSameOrInsidePath(target, item.resolvedPath)) {
            unhighlightAll();
            return std::nullopt;
        }
    }
    const SidebarDropOperation operation = dropOperationFor(
        modifiers, allowed, m_draggedItems, dropFolderDevice(target), Preferences::shared().dropOperation());
    // A drag never deletes.
    if (operation != SidebarDropOperation::Copy && operation != SidebarDropOperation::Move
        && operation != SidebarDropOperation::Link) {
        unhighlightAll();
        return std::nullopt;
    }
    highlightOnly(hit);
    return operation == SidebarDropOperation::Copy ? Qt::CopyAction
        : operation == SidebarDropOperation::Link  ? Qt::LinkAction
                                                   : Qt::MoveAction;
}

void MyPathControl::dragEnterEvent(QDragEnterEvent* event)
{
    // The items are examined once here, because dropActionAt runs again on every move and reads
    // the stored list.
    m_draggedItems = examineDraggedURLs(event->mimeData()->urls());
    if (m_draggedItems.empty()) {
        event->ignore();
        return;
    }
    // Accepted so that moves over other components are seen; each move decides anew.
    event->acceptProposedAction();
}

void MyPathControl::dragMoveEvent(QDragMoveEvent* event)
{
    const std::optional<Qt::DropAction> action
        = dropActionAt(event->position(), event->possibleActions(), event->modifiers());
    if (!action) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
}

void MyPathControl::dragLeaveEvent(QDragLeaveEvent* event)
{
    unhighlightAll();
    m_draggedItems.clear();
    event->accept();
}

void MyPathControl::dropEvent(QDropEvent* event)
{
    // The action is worked out before the list is emptied below, since dropActionAt answers none
    // for an empty list.
    const std::optional<Qt::DropAction> action
        = dropActionAt(event->position(), event->possibleActions(), event->modifiers());
    const MyPathComponentCell* hit = m_cell.hitTest(event->position());
    unhighlightAll();
    // Takes the items and leaves the member empty, so that every way out of the drop ends the
    // drag's state.
    const std::vector<SidebarDraggedItem> items = std::exchange(m_draggedItems, {});
    if (!action || !hit || !m_global) {
        event->ignore();
        return;
    }
    const QUrl folder = hit->url();
    // Links go through the folder transfer and return here, so the pair list and its same-folder
    // test concern only copies and moves.
    if (*action == Qt::LinkAction) {
        QList<QUrl> urls;
        for (const SidebarDraggedItem& item : items)
            urls.append(localFileURL(item.path));
        transferIntoFolder(m_global, urls, folder, linkDropTransfer());
        event->setDropAction(*action);
        event->accept();
        return;
    }
    // Cleaned like the target in dropActionAt, because the comparison with parentPath is plain
    // string equality.
    const QString target = QDir::cleanPath(urlPath(folder));
    // Source and destination of each item. Moving /a/x and /b/y onto /b leaves one pair, for x; a
    // copy keeps both.
    PairList pairs;
    for (const SidebarDraggedItem& item : items) {
        // Moving an item to the folder it is in changes nothing.
        if (*action == Qt::MoveAction && item.parentPath == target)
            continue;
        const QUrl source = localFileURL(item.path);
        pairs.append(Pair {source, transferPairInto(source, folder).second});
    }
    // Reached when every item of a move already lies in the target. The drop is then refused and
    // no operation starts.
    if (pairs.isEmpty()) {
        event->ignore();
        return;
    }
    if (*action == Qt::CopyAction)
        FileOperation::create(m_global)->copy(pairs);
    else
        FileOperation::create(m_global)->move(pairs);
    event->setDropAction(*action);
    event->accept();
}
