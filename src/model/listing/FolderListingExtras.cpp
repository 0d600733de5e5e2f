#include "model/listing/FolderListing.h"

#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/info/MetadataAttributes.h"
#include "model/info/MetadataReaders.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/ThreadPriority.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <utility>

namespace {

// A large folder's tags are still being read when the user starts to scroll it: the readers take the
// threads' share below the interface thread's, on threads of their own, so that lowering them leaves
// the other background work as it is.
DispatchQueue& extrasQueue()
{
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo.listing-values"), DispatchQueue::Kind::Concurrent);
    return *queue;
}

// Which values the shown columns need besides the tags.
struct ExtrasNeeded
{
    bool tags = true;
    bool rating = false;
    bool comment = false;
    bool pixelSize = false;
    // The shown metadata columns.
    QSet<QString> metadataKeys;
};

// `shownView`: the view the window shows, whichever type is chosen; only the table has columns.
ExtrasNeeded extrasNeeded(
    const States& states, std::optional<FileViewType> shownView, const QList<FileSortType>& alreadyRead)
{
    ExtrasNeeded needed;
    needed.tags = !alreadyRead.contains(FileSortType::Tags);
    if (shownView != FileViewType::Table)
        return needed;
    const auto shown = [&](const char* id) {
        const auto found = states.applied.tableSettings.constFind(QLatin1String(id));
        return found != states.applied.tableSettings.constEnd() && !found->isHidden;
    };
    needed.rating = shown("rating") && !alreadyRead.contains(FileSortType::Rating);
    needed.comment = shown("finderComment") && !alreadyRead.contains(FileSortType::FinderComment);
    needed.pixelSize = shown("pixelSize") && !alreadyRead.contains(FileSortType::PixelSize);
    const QSet<QString>& known = allAttributeKeys();
    for (auto it = states.applied.tableSettings.cbegin(); it != states.applied.tableSettings.cend(); ++it) {
        if (!it->isHidden && known.contains(it.key()))
            needed.metadataKeys.insert(it.key());
    }
    return needed;
}

// The values read for one item, off the interface thread, from a record of its own: the listed
// record is only written on the interface thread.
struct ReadValues
{
    std::optional<DecodedTags> tags;
    std::optional<int> rating;
    std::optional<QString> comment;
    std::optional<std::pair<std::optional<qint64>, std::optional<qint64>>> pixelSize;
    std::optional<QVariantMap> metadata;

    bool isEmpty() const { return !tags && !rating && !comment && !pixelSize && !metadata; }
};

ReadValues readValues(const FileItem& listed, const ExtrasNeeded& needed)
{
    ReadValues values;
    if (needed.tags)
        values.tags = listed.loadTags();
    if (needed.rating || needed.comment) {
        FileItem probe(listed.url);
        probe.isSymlink = listed.isSymlink;
        probe.isOnIDevice = listed.isOnIDevice;
        if (needed.rating && probe.readStarRating())
            values.rating = probe.starRating;
        if (needed.comment && probe.readFinderComment())
            values.comment = probe.finderComment();
    }
    if (needed.pixelSize && listed.isImage) {
        // The size from the image's header.
        FileItem probe(listed.url);
        probe.isImage = true;
        probe.cloudState = listed.cloudState;
        if (probe.loadPixelSize())
            values.pixelSize = std::pair {probe.imPixelWidth, probe.imPixelHeight};
    }
    if (!needed.metadataKeys.isEmpty())
        values.metadata = MetadataReaders::readImageMetadata(listed, needed.metadataKeys);
    return values;
}

// Applies what was read; the values that changed. Interface thread.
FileValues applyValues(FileItem& item, const ReadValues& values, const ExtrasNeeded& needed)
{
    FileValues changed;
    if (values.tags && (values.tags->tags != item.tags() || values.tags->colorTags != item.colorTags())) {
        item.setTagValues(*values.tags);
        changed |= FileValue::Tags;
    }
    if (values.rating && *values.rating != item.starRating) {
        item.starRating = *values.rating;
        changed |= FileValue::Texts;
    }
    if (values.comment && *values.comment != item.finderComment()) {
        item.setFinderComment(*values.comment);
        changed |= FileValue::Texts;
    }
    if (values.pixelSize
        && (values.pixelSize->first != item.imPixelWidth || values.pixelSize->second != item.imPixelHeight)) {
        item.imPixelWidth = values.pixelSize->first;
        item.imPixelHeight = values.pixelSize->second;
        changed |= FileValue::Texts;
    }
    if (values.metadata && MetadataReaders::applyImageMetadata(item, needed.metadataKeys, *values.metadata))
        changed |= FileValue::Texts;
    return changed;
}

// The shared state of one loader: its items, the next one to take, and the redraw throttle (the
// throttle is only touched on the interface thread).
struct ExtrasRun
{
    QList<FileItemPtr> items;
    ExtrasNeeded needed;
    TaskHandle task;
    std::atomic<qsizetype> next {0};
    std::atomic<int> lanesLeft {0};
    // The values changed since the last redraw.
    FileValues dirty;
    std::chrono::steady_clock::time_point lastRedraw = std::chrono::steady_clock::now();
};

} // namespace

void FolderListing::startExtrasLoader(const QList<FileItemPtr>& items, int workers, const TaskHandle& task,
    const QList<FileSortType>& alreadyRead)
{
    if (items.isEmpty() || !m_states)
        return;
    const ExtrasNeeded needed = extrasNeeded(*m_states, m_shownView, alreadyRead);
    if (!(needed.tags || needed.rating || needed.comment || needed.pixelSize
            || !needed.metadataKeys.isEmpty()))
        return;
    auto run = std::make_shared<ExtrasRun>();
    run->items = items;
    run->needed = needed;
    run->task = task;
    const int lanes = std::max(1, std::min(workers, int(items.size())));
    run->lanesLeft = lanes;
    const QPointer<FolderListing> self(this);
    for (int lane = 0; lane < lanes; ++lane) {
        extrasQueue().async([run, self] {
            using namespace std::chrono_literals;
            ThreadPriority::lowerForBulkWork();
            for (qsizetype index = run->next++; index < run->items.size(); index = run->next++) {
                if (run->task.isCancelled())
                    break;
                const FileItemPtr item = run->items.at(index);
                ReadValues values = readValues(*item, run->needed);
                if (values.isEmpty())
                    continue;
                DispatchQueue::main().async([run, self, item, values = std::move(values)] {
                    if (run->task.isCancelled())
                        return;
                    const FileValues changed = applyValues(*item, values, run->needed);
                    if (!changed)
                        return;
                    run->dirty |= changed;
                    // At most one redraw every half second while values keep arriving.
                    if (self && std::chrono::steady_clock::now() - run->lastRedraw >= 500ms) {
                        const FileValues dirty = std::exchange(run->dirty, {});
                        run->lastRedraw = std::chrono::steady_clock::now();
                        self->resortByArrivedValues();
                        self->redraw(dirty);
                    }
                });
            }
            // The last lane to end makes the last redraw, after the values it queued.
            if (--run->lanesLeft == 0) {
                DispatchQueue::main().async([run, self] {
                    const FileValues dirty = std::exchange(run->dirty, {});
                    if (dirty && self && !run->task.isCancelled()) {
                        self->resortByArrivedValues();
                        self->redraw(dirty);
                    }
                });
            }
        });
    }
}

void FolderListing::onTableSettingsChanged()
{
    if (!m_states || !m_states->tableSettingsChanged())
        return;
    m_states->setTableSettingsChanged(false);
    if (m_shownView != FileViewType::Table || !m_enumerationTask)
        return;
    // The tags were read after the listing; the new columns' values are what is missing.
    startExtrasLoader(m_fileList->data, 1, *m_enumerationTask, {FileSortType::Tags});
}
