// Copies of archive entries for the Quick Look panel and for drags out of the outline.

#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveFormat.h"
#include "model/archives/SomeArchive.h"
#include "model/dirs/DirItem.h"
#include "model/operations/ArchiveEntriesMimeData.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "platform/Diagnostics.h"
#include "platform/FileSystem.h"
#include "views/archives/ArchiveDataSource.h"
#include "views/archives/ArchiveOutlineView.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace {

// Previews read the archive where it lies; a few at a time, whatever the user asks for.
QThreadPool& previewPool()
{
    // The pool is created on first use and never destroyed, because the destructor of QThreadPool
    // waits for running tasks and would hold up the program's exit.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

// The path of an entry's temporary copy, used as its key in the three preview sets; empty when the
// entry has no such location. The trailing slash is dropped so that one entry has one key.
QString previewKey(const ArchiveItem& item)
{
    const std::optional<QUrl> location = item.tmpFileUrl();
    return location ? localFilePath(location->adjusted(QUrl::StripTrailingSlash)) : QString();
}

} // namespace

void ArchiveDataSource::setOutlineView(ArchiveOutlineView* outline)
{
    m_outlineView = outline;
}

// Built anew from the selection at each call. The count and the indexes given to the panel both
// come from this list, so they agree as long as the selection stays the same.
QList<MutableArchiveItemPtr> ArchiveDataSource::previewItems() const
{
    QList<MutableArchiveItemPtr> items;
    if (!m_outlineView)
        return items;
    for (const MutableArchiveItemPtr& item : m_outlineView->selectedArchiveItems()) {
        if (item->tmpDirUrl)
            items.append(item);
    }
    return items;
}

int ArchiveDataSource::numberOfPreviewItems(PreviewPanel*) const
{
    return int(previewItems().size());
}

QUrl ArchiveDataSource::previewItemAt(PreviewPanel*, int index) const
{
    const QList<MutableArchiveItemPtr> items = previewItems();
    if (index < 0 || index >= items.size())
        return {};
    const MutableArchiveItemPtr& item = items[index];
    const QString key = previewKey(*item);
    // The key itself becomes the URL, so the extraction has to write its copy to exactly that
    // path.
    if (m_extractedPreviews.contains(key))
        return localFileURL(key);
    // Returns an empty URL for now. When the copy is finished, previewsChanged tells listeners to
    // ask again.
    extractPreview(item);
    return {};
}

bool ArchiveDataSource::isPreviewReady(const ArchiveItem& item) const
{
    // An empty key is never put into the set, so an entry without a temporary location is never
    // ready.
    return m_extractedPreviews.contains(previewKey(item));
}

void ArchiveDataSource::clearPreviews()
{
    m_extractedPreviews.clear();
    m_failedPreviews.clear();
    m_extractingPreviews.clear();
    // Extractions already running are not stopped. They carry the old number, and their results
    // are dropped when they arrive.
    ++m_previewGeneration;
}

void ArchiveDataSource::extractPreview(const MutableArchiveItemPtr& item) const
{
    const QString key = previewKey(*item);
    // The panel may ask for the same entry many times, but only one extraction starts. A failed
    // entry is not tried again until clearPreviews empties the sets.
    if (key.isEmpty() || m_extractingPreviews.contains(key) || m_failedPreviews.contains(key)
        || m_extractedPreviews.contains(key))
        return;
    m_extractingPreviews.insert(key);
    const std::optional<QString> password = m_global && !m_global->archivePasswordValue().isEmpty()
        ? std::optional<QString>(m_global->archivePasswordValue())
        : std::nullopt;
    const QPointer<ArchiveDataSource> self(const_cast<ArchiveDataSource*>(this));
    const quint64 generation = m_previewGeneration;
    // The worker gets its own copies of the values it needs and never touches the shared item.
    previewPool().start([self, key, generation, password, archive = item->archiveUrl, path = item->path,
                            name = item->fileName] {
        QString failure;
        // The copy goes into the folder part of the key: for a key /tmp/a/b.txt that is /tmp/a.
        const bool made
            = extractEntryCopy(archive, path, name, QFileInfo(key).path(), password, &failure).has_value();
        // The queued call runs in this object's thread, so the sets and the generation are used
        // only there and need no lock.
        QMetaObject::invokeMethod(
            self,
            [self, key, generation, made, failure] {
                // A copy asked for before the entries were replaced is thrown away.
                if (!self || generation != self->m_previewGeneration)
                    return;
                // A damaged entry is said once; the panel then shows what it shows for no copy.
                if (!failure.isEmpty())
                    showErrorText(failure);
                // The key leaves the running set and enters exactly one of the other two, before
                // the signal makes listeners look it up.
                self->m_extractingPreviews.remove(key);
                (made ? self->m_extractedPreviews : self->m_failedPreviews).insert(key);
                emit self->previewsChanged();
            },
            Qt::QueuedConnection);
    });
}

QStringList ArchiveDataSource::mimeTypes() const
{
    return {QString::fromLatin1(ArchiveEntriesMimeData::entriesType)};
}

QMimeData* ArchiveDataSource::mimeData(const QModelIndexList& indexes) const
{
    QStringList paths;
    QList<MutableArchiveItemPtr> items;
    for (const QModelIndex& index : indexes) {
        const MutableArchiveItemPtr item = itemAt(index);
        // A selected row arrives with one index per column, so only the name column counts. Two
        // rows of five cells give ten indexes but two entries.
        if (item && index.column() == NameColumn && !paths.contains(item->path)) {
            paths.append(item->path);
            items.append(item);
        }
    }
    // Without entries there is nothing to drag, and items.first() below would have no element.
    // Callers must expect null.
    if (items.isEmpty())
        return nullptr;
    const std::optional<QString> password = m_global && !m_global->archivePasswordValue().isEmpty()
        ? std::optional<QString>(m_global->archivePasswordValue())
        : std::nullopt;
    // The first entry's archive stands for all of them, since a model lists a single archive. The
    // caller owns the result.
    auto* data = new ArchiveEntriesMimeData(items.first()->archiveUrl, items, password, this);
    const DirItemPtr dir = m_global ? m_global->currDir() : nullptr;
    // Without a current folder this is false, just as for a read-only archive or one in the Trash.
    data->setMayLeaveArchive(dir && !dir->isReadOnlyArchive && !dir->isInTrash);
    return data;
}
