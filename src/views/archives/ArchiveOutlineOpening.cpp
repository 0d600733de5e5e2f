// Opening and copying archive entries: copies are extracted off the interface thread, then handed to
// the desktop's applications or put on the clipboard as files that every file manager pastes.

#include "model/operations/ArchiveEntriesMimeData.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "views/archives/ArchiveOutlineView.h"
#include "views/menus/OpenWithMenu.h"

#include <exception>

namespace {

void reportFailures(const ArchiveEntryCopies& copies)
{
    for (const QString& failure : copies.failures)
        showErrorText(failure);
}

} // namespace

std::optional<QString> ArchiveOutlineView::entriesPassword() const
{
    if (!m_global || m_global->archivePasswordValue().isEmpty())
        return std::nullopt;
    return m_global->archivePasswordValue();
}

QList<MutableArchiveItemPtr> ArchiveOutlineView::pickedFileEntries() const
{
    // The picked entries themselves; folders open in the outline, not in an application.
    QList<MutableArchiveItemPtr> files;
    for (const auto& [item, relative] : affectedItems) {
        if (!relative.contains(u'/') && !item->isDirectory)
            files.append(item);
    }
    return files;
}

void ArchiveOutlineView::openEntries(
    const QList<MutableArchiveItemPtr>& entries, const std::optional<QUrl>& application, bool askToRemember)
{
    if (entries.isEmpty() || !archiveUrl().isLocalFile())
        return;
    extractEntryCopiesLater(archiveUrl(), entriesToCopy(entries), entriesPassword(), this,
        [application, askToRemember](const ArchiveEntryCopies& copies) {
            reportFailures(copies);
            if (copies.files.isEmpty())
                return;
            if (application) {
                openURLsWithApplication(copies.files, *application, askToRemember);
                return;
            }
            // Each copy with its own default application, as a double click in a folder opens it.
            DispatchQueue::global().async([files = copies.files] {
                for (const QUrl& file : files) {
                    try {
                        Workspace::openURL(file);
                    } catch (...) {
                        DispatchQueue::main().async([error = std::current_exception()] { showError(error); });
                    }
                }
            });
        });
}

void ArchiveOutlineView::copyEntries()
{
    QList<MutableArchiveItemPtr> entries;
    for (const auto& [item, relative] : affectedItems) {
        if (!relative.contains(u'/'))
            entries.append(item);
    }
    if (entries.isEmpty() || !archiveUrl().isLocalFile())
        return;
    extractEntryCopiesLater(
        archiveUrl(), entriesToCopy(entries), entriesPassword(), this, [](const ArchiveEntryCopies& copies) {
            reportFailures(copies);
            if (!copies.files.isEmpty())
                Pasteboard::general().writeURLs(copies.files);
        });
}

QMenu* ArchiveOutlineView::makeEntriesOpenWithMenu(QWidget* parent)
{
    const QList<MutableArchiveItemPtr> entries = pickedFileEntries();
    // The applications are found by the entries' names: the copies are made only once one is chosen.
    QList<QUrl> named;
    for (const MutableArchiveItemPtr& entry : entries)
        named.append(appendedURL(archiveUrl(), entry->path));
    QPointer<ArchiveOutlineView> self(this);
    return makeOpenWithMenu(named, parent, [self, entries](const QUrl& app, bool askToRemember) {
        if (self)
            self->openEntries(entries, app, askToRemember);
    });
}
