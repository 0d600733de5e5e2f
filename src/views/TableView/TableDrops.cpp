/*
 * Decides what dropping files on the table would do, shows it while the drag moves, and carries it
 * out at the drop. dropPlan makes the whole decision from the point, the dragged data, the offered
 * actions and the modifiers, and changes nothing itself. The enter, move and drop handlers each
 * compute a new plan, so none is stored between events; showDropPlan keeps only the highlighted
 * row and the target flag. dropEvent then starts an application, adds entries to an archive or
 * transfers into a folder.
 */
#include "views/TableView/MyTableView.h"

#include "archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "operations/ArchiveCreation.h"
#include "operations/FileOperation.h"
#include "operations/FolderPaste.h"
#include "platform/DispatchQueue.h"
#include "platform/Workspace.h"
#include "views/TableView/TableDataSource.h"
#include "views/fileview/FileCommands.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// The device that holds the path, or nothing when stat fails. stat follows symbolic links, so a
// link reports the device of what it points to.
std::optional<dev_t> tableDropDevice(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

// An archive whose format this build can write takes dropped items as entries.
bool tableRowTakesEntries(const QUrl& url)
{
    const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(url);
    return format && !ArchiveFormats::isReadOnly(*format) && canCreateArchive(*format);
}

} // namespace

// Rows are tried in order: application, writable archive, folder; any other row, or a point on no
// row, stands for the shown folder. The early returns leave kind unset, so they rely on a
// default-built plan meaning no drop.
MyTableView::DropPlan MyTableView::dropPlan(const QPoint& viewportPoint, const QMimeData* data,
    Qt::DropActions possible, Qt::KeyboardModifiers modifiers) const
{
    DropPlan plan;
    if (!m_states || !m_states->currDir())
        return plan;
    plan.sources = pastedFileURLs(data);
    if (plan.sources.isEmpty())
        return plan;
    auto* source = qobject_cast<TableDataSource*>(model());
    const QModelIndex index = indexAt(viewportPoint);
    const FileItemPtr item = source && index.isValid() ? source->itemAtRow(index.row()) : nullptr;
    // A row that takes the items as they are: an application opens them, an archive copies them in.
    const auto copyOntoRow = [&](DropPlan::Kind kind) {
        plan.kind = kind;
        plan.row = index.row();
        plan.destination = item->url;
        plan.action = Qt::CopyAction;
        return plan;
    };
    if (item && item->isApp && item->url.isLocalFile()) {
        // An application that cannot be launched refuses the drop here; it does not fall through
        // to the folder case, even when it is a directory.
        if (!isLaunchableApplication(item->path()))
            return plan;
        return copyOntoRow(DropPlan::Application);
    }
    if (item && !item->isDirectory && item->url.isLocalFile() && tableRowTakesEntries(item->url)) {
        // Items go into an archive as copies, never the archive into itself.
        if (!(possible & Qt::CopyAction) || plan.sources.contains(item->url)
            || !commonParentURL(plan.sources))
            return plan;
        // dropEvent dereferences commonParentURL without testing it, which holds because sources
        // without a common parent were refused just above.
        return copyOntoRow(DropPlan::ArchiveRow);
    }
    if (item && item->isDirectory && item->url.isLocalFile()) {
        plan.kind = DropPlan::FolderRow;
        plan.row = index.row();
        plan.destination = item->url;
    } else {
        const DirItemPtr& dir = m_states->currDir();
        // Search results and folders inside the Trash take no drops; non-local folders neither.
        if (m_states->isSearching() || m_states->isQuerying || dir->isInTrash || dir->isArchive
            || !dir->destinationUrl.isLocalFile())
            return plan;
        plan.kind = DropPlan::ShownFolder;
        plan.destination = dir->destinationUrl;
    }
    const QString destination = plan.destination.toLocalFile();
    bool acrossVolumes = false;
    const qint64 preference = Preferences::shared().dropOperation();
    if (preference == 2) {
        const std::optional<dev_t> target = tableDropDevice(destination);
        for (const QUrl& url : std::as_const(plan.sources)) {
            // The parent folder is asked, not the item itself, since a symbolic link would report
            // its target's device.
            const std::optional<dev_t> from = tableDropDevice(QFileInfo(url.toLocalFile()).path());
            // One source is enough: with the destination on device 7 and sources on 7 and 5, the
            // result is true. A device that cannot be read counts as another volume.
            acrossVolumes = acrossVolumes || !from || !target || *from != *target;
        }
    }
    const std::optional<Qt::DropAction> action
        = tableDropAction(possible, modifiers, preference, acrossVolumes);
    // kind was already set above, so a refusal has to put it back to None.
    if (!action) {
        plan.kind = DropPlan::None;
        return plan;
    }
    plan.action = *action;
    // Links may be made anywhere; the rest is tested again with links resolved at the drop.
    if (plan.action == Qt::LinkAction)
        return plan;
    bool allHere = true;
    for (const QUrl& url : std::as_const(plan.sources)) {
        const QString path = url.toLocalFile();
        // A folder never goes into itself or below itself.
        if (isSameOrBelowPath(destination, path)) {
            plan.kind = DropPlan::None;
            return plan;
        }
        // Stays true only while each source already lies in the destination: /a/x and /a/y onto /a
        // give true, /a/x and /b/y onto /a give false, and a move then goes ahead with both.
        // cleanPath evens out spellings such as a trailing slash.
        allHere = allHere && QDir::cleanPath(QFileInfo(path).path()) == QDir::cleanPath(destination);
    }
    // Moving items to where they already are changes nothing.
    if (allHere && plan.action == Qt::MoveAction)
        plan.kind = DropPlan::None;
    return plan;
}

void MyTableView::showDropPlan(const DropPlan& plan)
{
    const bool onRow = plan.kind == DropPlan::FolderRow || plan.kind == DropPlan::Application
        || plan.kind == DropPlan::ArchiveRow;
    setDropRow(onRow ? plan.row : std::nullopt);
    const bool target = plan.kind == DropPlan::ShownFolder;
    // The signal goes out only when the flag changes, so repeated moves over the same folder emit
    // nothing.
    if (std::exchange(m_isTarget, target) != target)
        emit targetChanged(target);
}

void MyTableView::dragEnterEvent(QDragEnterEvent* event)
{
    const DropPlan plan = dropPlan(
        event->position().toPoint(), event->mimeData(), event->possibleActions(), event->modifiers());
    showDropPlan(plan);
    // Data without file URLs is refused at once; files over a spot that takes none are still
    // accepted, with IgnoreAction set below.
    if (plan.kind == DropPlan::None && pastedFileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Accepted so that moves over other rows are seen; each move decides anew.
    event->acceptProposedAction();
    if (plan.kind == DropPlan::None)
        event->setDropAction(Qt::IgnoreAction);
}

void MyTableView::dragMoveEvent(QDragMoveEvent* event)
{
    const DropPlan plan = dropPlan(
        event->position().toPoint(), event->mimeData(), event->possibleActions(), event->modifiers());
    showDropPlan(plan);
    if (plan.kind == DropPlan::None) {
        event->ignore();
        return;
    }
    event->setDropAction(plan.action);
    event->accept();
}

void MyTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropPlan({});
    event->accept();
}

void MyTableView::dropEvent(QDropEvent* event)
{
    // Planned anew from the drop's own position and modifiers, which may differ from those of the
    // last move.
    const DropPlan plan = dropPlan(
        event->position().toPoint(), event->mimeData(), event->possibleActions(), event->modifiers());
    showDropPlan({});
    if (plan.kind == DropPlan::None || !m_states) {
        event->ignore();
        return;
    }
    if (plan.kind == DropPlan::Application) {
        const QList<QUrl> urls = plan.sources;
        const QUrl application = plan.destination;
        // Starting the application reads its entry and starts a process: not on this thread.
        DispatchQueue::global().async([urls, application] {
            try {
                Workspace::openURLs(urls, application);
            } catch (const std::exception& error) {
                showError(error);
            }
        });
    } else if (plan.kind == DropPlan::ArchiveRow) {
        FileOperation::create(m_states)->addEntriesToArchive(
            plan.sources, *commonParentURL(plan.sources), plan.destination, QString());
    } else {
        const FolderTransfer kind = plan.action == Qt::LinkAction ? linkDropTransfer()
            : plan.action == Qt::CopyAction                       ? FolderTransfer::Copy
                                                                  : FolderTransfer::Move;
        transferIntoFolder(m_states, plan.sources, plan.destination, kind);
    }
    event->setDropAction(plan.action);
    event->accept();
}
