#include "views/common/FileDrops.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/DropRules.h"
#include "model/operations/FileOperation.h"
#include "model/operations/FolderPaste.h"
#include "platform/DispatchQueue.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include <sys/stat.h>

namespace {

std::optional<dev_t> dropDevice(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

// An archive whose format this build can write takes dropped items as entries.
bool takesEntries(const QUrl& url)
{
    const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(url);
    return format && !ArchiveFormats::isReadOnly(*format) && canCreateArchive(*format);
}

} // namespace

FileDropPlan planFileDrop(const States* states, const FileItemPtr& item, const QMimeData* data,
    Qt::DropActions possible, Qt::KeyboardModifiers modifiers)
{
    FileDropPlan plan;
    if (!states || !states->currDir())
        return plan;
    plan.sources = pastedFileURLs(data);
    if (plan.sources.isEmpty())
        return plan;
    // An item that takes the items as they are: an application opens them, an archive copies them in.
    const auto copyOntoRow = [&](FileDropPlan::Kind kind) {
        plan.kind = kind;
        plan.item = item;
        plan.destination = item->url;
        plan.action = Qt::CopyAction;
        return plan;
    };
    if (item && item->isApp && item->url.isLocalFile()) {
        if (!isLaunchableApplication(item->path()))
            return plan;
        return copyOntoRow(FileDropPlan::Application);
    }
    if (item && !item->isDirectory && item->url.isLocalFile() && takesEntries(item->url)) {
        // Items go into an archive as copies, never the archive into itself.
        if (!(possible & Qt::CopyAction) || plan.sources.contains(item->url)
            || !commonParentURL(plan.sources))
            return plan;
        return copyOntoRow(FileDropPlan::ArchiveItem);
    }
    if (item && item->isDirectory && item->url.isLocalFile()) {
        plan.kind = FileDropPlan::FolderItem;
        plan.item = item;
        plan.destination = item->url;
    } else {
        const DirItemPtr& dir = states->currDir();
        // Search results and folders inside the Trash take no drops; non-local folders neither.
        if (states->isSearching() || states->isQuerying || dir->isInTrash || dir->isArchive
            || !dir->destinationUrl.isLocalFile())
            return plan;
        plan.kind = FileDropPlan::ShownFolder;
        plan.destination = dir->destinationUrl;
    }
    const QString destination = plan.destination.toLocalFile();
    bool acrossVolumes = false;
    const qint64 preference = Preferences::shared().dropOperation();
    if (preference == 2) {
        const std::optional<dev_t> target = dropDevice(destination);
        for (const QUrl& url : std::as_const(plan.sources)) {
            const std::optional<dev_t> from = dropDevice(QFileInfo(url.toLocalFile()).path());
            acrossVolumes = acrossVolumes || !from || !target || *from != *target;
        }
    }
    const std::optional<Qt::DropAction> action
        = tableDropAction(possible, modifiers, preference, acrossVolumes);
    if (!action) {
        plan.kind = FileDropPlan::None;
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
            plan.kind = FileDropPlan::None;
            return plan;
        }
        allHere = allHere && QDir::cleanPath(QFileInfo(path).path()) == QDir::cleanPath(destination);
    }
    // Moving items to where they already are changes nothing.
    if (allHere && plan.action == Qt::MoveAction)
        plan.kind = FileDropPlan::None;
    return plan;
}

bool performFileDrop(States* states, const FileDropPlan& plan)
{
    if (plan.kind == FileDropPlan::None || !states || plan.sources.isEmpty())
        return false;
    if (plan.kind == FileDropPlan::Application) {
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
    } else if (plan.kind == FileDropPlan::ArchiveItem) {
        FileOperation::create(states)->addEntriesToArchive(
            plan.sources, *commonParentURL(plan.sources), plan.destination, QString());
    } else {
        const FolderTransfer kind = plan.action == Qt::LinkAction ? linkDropTransfer()
            : plan.action == Qt::CopyAction                       ? FolderTransfer::Copy
                                                                  : FolderTransfer::Move;
        transferIntoFolder(states, plan.sources, plan.destination, kind);
    }
    return true;
}

void answerFileDrag(QDragMoveEvent* event, const FileDropPlan& plan, bool entering)
{
    if (plan.kind == FileDropPlan::None) {
        if (entering && !pastedFileURLs(event->mimeData()).isEmpty()) {
            event->acceptProposedAction();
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
