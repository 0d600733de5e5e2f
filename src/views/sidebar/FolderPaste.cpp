/*
 * Sorts the clipboard's files into one list of moves and one of copies, then starts at most one
 * file operation for each. The records of the cut are cleared only when there is something to
 * move.
 */
#include "views/sidebar/FolderPaste.h"

#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "operations/FileOperation.h"
#include "operations/PasteIntoFolder.h"
#include "platform/Pasteboard.h"
#include "views/TableView/TableCommands.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

void pasteClipboardIntoFolder(States* global, const QUrl& folder, bool moveAll)
{
    if (!global || !folder.isLocalFile())
        return;
    const QMimeData* data = Pasteboard::general().mimeData();
    const QList<QUrl> sources = pastedFileURLs(data);
    const bool plainCut = Pasteboard::isCut(data);
    QList<QPair<QUrl, QUrl>>& trashed = cutToTrashItems();
    const QString target = QDir::cleanPath(urlPath(folder));
    PairList moves;
    PairList copies;
    QList<QUrl> movedBack;
    for (const QUrl& source : sources) {
        const QString path = QDir::cleanPath(urlPath(source));
        // With target /a/b, the sources /a and /a/b are skipped, while /a/b/c goes on.
        if (isSameOrBelowPath(target, path))
            continue;
        // The second URL of a pair is the item's place in the Trash, which is what the clipboard
        // holds after such a cut.
        const bool fromTrash = std::any_of(trashed.cbegin(), trashed.cend(),
            [&](const QPair<QUrl, QUrl>& pair) { return pair.second == source; });
        const QPair<QUrl, QUrl> pair = pasteIntoFolder(source, folder);
        const Pair transfer {pair.first, pair.second};
        if (fromTrash) {
            moves.append(transfer);
            movedBack.append(source);
        } else if (plainCut || moveAll) {
            // Moving /a/x.txt into /a would change nothing, so it is left out. A copy into the
            // same folder is kept.
            if (QFileInfo(path).path() != target)
                moves.append(transfer);
        } else {
            copies.append(transfer);
        }
    }
    if (!moves.isEmpty()) {
        // The used pairs go before the move starts, so a later paste no longer takes these URLs
        // for items waiting in the Trash.
        trashed.removeIf([&](const QPair<QUrl, QUrl>& pair) { return movedBack.contains(pair.second); });
        FileOperation::create(global)->move(moves);
        // A move forced by `moveAll` alone leaves the clipboard as it was, so it can be pasted
        // again.
        if (plainCut) {
            cutItems().clear();
            Pasteboard::general().clear();
        }
    }
    if (!copies.isEmpty())
        FileOperation::create(global)->copy(copies);
}
