/*
 * Shows the entries selected inside an archive, as one detailed view or as a column of short
 * blocks. For a single entry, showState fills the text fields at once, and loadPreview extracts a
 * copy and makes the picture on a background queue, then returns to the main queue to store the
 * results. A cancel flag shared with the worker and a generation number kept by the view decide
 * whether a finished run may still change anything. For several entries, each showState drops the
 * old blocks and builds new ones from what the items already hold. Both views get their size and
 * date rows from ArchiveEntryFacts.
 */
#include "views/info/ArchiveEntryInfoViews.h"

#include "model/info/ArchiveEntryPreview.h"
#include "model/info/PreviewPictures.h"
#include "views/info/InfoSection.h"
#include "views/info/ItemPreview.h"
#include "views/info/TitledText.h"
#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ByteCounts.h"
#include "platform/DispatchQueue.h"
#include "platform/SystemError.h"
#include "platform/TextDirection.h"
#include "platform/ThemeIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The Ignored horizontal policy makes the layout disregard the width of the text, so a long file
// name wraps within the column instead of widening it.
QLabel* selectableLabel(QWidget* parent, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* countTitle(QWidget* parent)
{
    return selectableLabel(parent, infoFont(17));
}

// The fading takes the palette's own text colour and halves its alpha, so the note follows a light
// or dark theme where a fixed grey would not.
QLabel* tooManyLabel(QWidget* parent)
{
    auto* note = selectableLabel(parent, infoFont(11));
    note->setText(QCoreApplication::translate("SeveralItemsView", "Please select less files to see the selection details."));
    QPalette faded = note->palette();
    QColor text = faded.color(QPalette::WindowText);
    text.setAlphaF(0.5);
    faded.setColor(QPalette::WindowText, text);
    note->setPalette(faded);
    return note;
}

} // namespace

ArchiveEntryFacts::ArchiveEntryFacts(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
}

// Rebuilds the rows from nothing, so it can be called again for another entry or after the item's
// values changed. A directory gets no size rows, and a missing date gives no date row.
void ArchiveEntryFacts::showEntry(const ArchiveItem& entry)
{
    // takeAt hands the layout item to the caller but leaves the widget with its parent, so both
    // have to be deleted; without the first delete the old rows would stay on screen as stray
    // children.
    while (QLayoutItem* row = m_column->takeAt(0)) {
        delete row->widget();
        delete row;
    }
    if (!entry.isDirectory) {
        m_column->addWidget(new TitledText(tr("Original Size: "), formatByteCount(entry.originalSize, false, false), {}, this));
        m_column->addWidget(
            new TitledText(tr("Compressed Size: "), formatByteCount(entry.compressedSize, false, false), {}, this));
    }
    if (entry.contentModificationDate)
        m_column->addWidget(new TitledText(tr("Last modified: "),
            Preferences::shared().dateFormatter()->string(*entry.contentModificationDate), {}, this));
    // With no rows, as for a directory without a date, the widget hides itself and takes no room
    // in the column.
    setVisible(m_column->count() > 0);
}

// Reads the rows back from the layout, not from the entry, so the result is what is on screen.
// Layout items that hold no TitledText are skipped.
QList<std::pair<QString, QString>> ArchiveEntryFacts::rows() const
{
    QList<std::pair<QString, QString>> shown;
    for (int i = 0; i < m_column->count(); ++i) {
        if (auto* row = qobject_cast<TitledText*>(m_column->itemAt(i)->widget()))
            shown.append({row->title(), row->shownText()});
    }
    return shown;
}

SingleArchiveEntryInfoView::SingleArchiveEntryInfoView(QWidget* parent)
    : InfoContentView(parent)
    , m_icon(new QLabel(this))
    , m_name(selectableLabel(this, infoFont(15)))
    , m_kind(selectableLabel(this, infoFont(13)))
    , m_preview(new PreviewPictureLabel(this))
    , m_facts(new ArchiveEntryFacts(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon->setFixedSize(32, 32);
    header->addWidget(m_icon, 0, Qt::AlignTop);
    m_name->setContentsMargins(0, 3, 0, 0);
    header->addWidget(m_name, 1, Qt::AlignTop);
    column->addLayout(header);
    QPalette faded = m_kind->palette();
    QColor text = faded.color(QPalette::WindowText);
    text.setAlphaF(0.5);
    faded.setColor(QPalette::WindowText, text);
    m_kind->setPalette(faded);
    m_kind->setContentsMargins(0, 2, 0, 2);
    column->addWidget(m_kind);
    column->addSpacing(2);
    m_preview->setPicture({}, 300);
    column->addWidget(m_preview);
    column->addSpacing(4);
    column->addWidget(m_facts);
    column->addSpacing(8);
    column->addWidget(makeInfoDivider(this));
}

// A worker may still be running when the view goes. Raising its flag here asks it to stop, and the
// flag outlives the view because the worker shares its ownership.
SingleArchiveEntryInfoView::~SingleArchiveEntryInfoView()
{
    clearState();
}

// An empty selection or a null first entry returns early and leaves the fields and m_entry as they
// were.
void SingleArchiveEntryInfoView::showState(States& global)
{
    m_global = &global;
    const ArchiveItemPtr entry = global.archiveSelection().isEmpty() ? nullptr : global.archiveSelection().first();
    if (!entry)
        return;
    // Compares the entries by value, not by pointer, so a new object for an equal entry refreshes
    // the fields without extracting again. m_entry still moves to the new object, which showFields
    // then reads.
    const bool sameEntry = m_entry && *m_entry == *entry;
    m_entry = entry;
    showFields();
    if (!sameEntry)
        loadPreview();
}

// Stops work on two sides: the flag reaches a worker that is still extracting, and the raised
// generation makes a result already queued for the main thread drop itself. The fields keep their
// last text.
void SingleArchiveEntryInfoView::clearState()
{
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
    ++m_generation;
    m_entry.reset();
}

QString SingleArchiveEntryInfoView::nameText() const
{
    return m_name->text();
}

void SingleArchiveEntryInfoView::showFields()
{
    m_icon->setPixmap(m_entry->icon.pixmap(QSize(32, 32), devicePixelRatioF()));
    m_name->setText(directedText(m_entry->fileName, m_name->layoutDirection()));
    m_kind->setText(directedText(m_entry->fileType, m_kind->layoutDirection()));
    m_facts->showEntry(*m_entry);
}

// showState skips the preview for an equal entry, so a reload has to start it here. The check
// covers a view that has had no entry yet.
void SingleArchiveEntryInfoView::reloadState(States& global)
{
    showState(global);
    if (m_entry)
        loadPreview();
}

// Ends in one of three ways: a directory gets its theme icon at once, an entry without tmpDirUrl
// gets no picture, and any other entry starts a background run. The first two still cancel the
// previous run, so its late result can't replace what they set. Needs a non-null m_entry, which
// both callers check.
void SingleArchiveEntryInfoView::loadPreview()
{
    // The run before, for this entry or another, stops and stores nothing.
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
    // Each call takes a new number, so with runs 4 and 5 under way the result of run 4 finds 5 in
    // the view and is dropped.
    const quint64 generation = ++m_generation;
    const ArchiveItemPtr entry = m_entry;
    const double scale = PreviewPictures::displayScale();
    // The icon is requested in pixels, 256 times the display scale, so a scale of 2 asks for 512.
    // If the theme has none, an empty image is set.
    if (entry->isDirectory) {
        const QImage folder
            = ThemeIcons::image(ThemeIcons::namesForMimeType(QStringLiteral("inode/directory")), int(256 * scale))
                  .value_or(QImage());
        m_preview->setPicture(folder, 293);
        return;
    }
    if (!entry->tmpDirUrl) {
        m_preview->setPicture({}, 0);
        return;
    }
    // The subject and the password are taken here, on the calling thread. The worker uses these
    // copies and merely carries the entry along, so it doesn't read the shared item while the main
    // thread may be writing to it.
    const ArchiveEntryPreview::EntrySubject subject = ArchiveEntryPreview::EntrySubject::of(*entry);
    const std::optional<QString> password
        = m_global && !m_global->archivePasswordValue().isEmpty() ? std::optional(m_global->archivePasswordValue())
                                                                  : std::nullopt;
    // Each run gets its own flag. Reusing one would mean lowering it for the new run, and the old
    // worker could then miss that it was cancelled.
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> cancelled = m_cancelled;
    // The worker passes this pointer on without using it; it is tested on the main thread, where
    // the view is also destroyed, so the view can't vanish between the test and the use.
    QPointer<SingleArchiveEntryInfoView> self(this);
    DispatchQueue::global().async([self, subject, password, cancelled, scale, generation, entry] {
        std::optional<ArchiveEntryPreview::Extraction> extraction;
        QImage image;
        try {
            extraction = ArchiveEntryPreview::extract(subject, password, cancelled.get());
            if (!extraction->failed) {
                // Without a copy (a kind that is not previewed, or an entry no longer there) the
                // picture is the icon of the copy's kind.
                const QString path = extraction->copy.value_or(
                    ArchiveEntryPreview::copyPath(subject).value_or(subject.fileName));
                const PreviewSubject item = PreviewSubject::ofLocalFile(path);
                image = PreviewPictures::generatePreview(scale, item, cancelled.get());
            }
        } catch (const std::exception&) {
            // The archive cannot be opened or read, or the run was cancelled: no picture.
        }
        DispatchQueue::main().async([self, extraction, image, generation, entry, cancelled] {
            if (!self)
                return;
            // Counted before the check for superseded runs, so dropped runs count too. A run whose
            // view is gone returns above and isn't counted.
            ++self->m_runsFinished;
            // A superseded run changes nothing: neither the shared item nor the view.
            if (self->m_generation != generation || cancelled->load())
                return;
            self->m_cancelled.reset();
            // The facts are stored even if the extraction failed or gave no image, so sizes and
            // date can appear without a picture.
            if (extraction && extraction->facts) {
                // The item was made by the archive listing; the panel refreshes it on this thread.
                auto* shared = const_cast<ArchiveItem*>(entry.get());
                shared->contentModificationDate = extraction->facts->modificationDate;
                shared->originalSize = extraction->facts->uncompressedSize;
                shared->compressedSize = extraction->facts->compressedSize;
                // This compares pointers: the fields are redrawn only if the view still shows the
                // very object that was just updated.
                if (self->m_entry == entry)
                    self->showFields();
            }
            if (!extraction || extraction->failed || image.isNull()) {
                self->m_preview->setPicture({}, 0);
            } else {
                // Converts pixels to layout points before the height is worked out: 600 by 400
                // pixels at a ratio of 2 become 300 by 200. The lower bound of 1 keeps a smaller
                // ratio from enlarging the result.
                const QSizeF points = QSizeF(image.size()) / std::max(1.0, image.devicePixelRatio());
                self->m_preview->setPicture(image, PreviewPictures::previewHeight(points));
            }
            emit self->previewShown();
        });
    });
}

// Everything is filled in once, here; a changed item shows its new values when ArchiveEntriesView
// builds its blocks again. The entry must not be null.
MultiArchiveEntryInfoView::MultiArchiveEntryInfoView(const ArchiveItemPtr& entry, QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_facts(new ArchiveEntryFacts(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* name = selectableLabel(this, infoFont(13, true));
    name->setText(directedText(entry->fileName, name->layoutDirection()));
    name->setContentsMargins(0, 0, 0, 4);
    QLabel* kind = selectableLabel(this, infoFont(11, true));
    kind->setText(directedText(entry->fileType, kind->layoutDirection()));
    column->addWidget(name);
    column->addWidget(kind);
    m_facts->showEntry(*entry);
    column->addWidget(m_facts);
    column->addSpacing(5);
    column->addWidget(makeInfoDivider(this));
}

ArchiveEntriesView::ArchiveEntriesView(QWidget* parent)
    : InfoContentView(parent)
    , m_blockColumn(new QVBoxLayout)
    , m_title(countTitle(this))
    , m_tooMany(tooManyLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(makeInfoDivider(this));
    column->addWidget(m_tooMany);
    m_blockColumn->setSpacing(8);
    column->addLayout(m_blockColumn);
}

// Starts with clearState because blocks are appended below; without it a second call would add to
// the old ones. The count in the title is set before the limit is tested, so it is right even when
// no blocks follow.
void ArchiveEntriesView::showState(States& global)
{
    clearState();
    const QList<ArchiveItemPtr>& entries = global.archiveSelection();
    m_title->setText(QCoreApplication::translate("SeveralItemsView", "%n Items Selected", nullptr, int(entries.size())));
    // Twenty entries still give twenty blocks; with twenty-one there is just the note.
    const bool tooMany = entries.size() > 20;
    m_tooMany->setVisible(tooMany);
    if (tooMany)
        return;
    for (const ArchiveItemPtr& entry : entries) {
        auto* block = new MultiArchiveEntryInfoView(entry, this);
        m_blockColumn->addWidget(block);
        m_blocks.append(block);
    }
}

void ArchiveEntriesView::clearState()
{
    // Deleting a block also takes it out of m_blockColumn, as Qt layouts drop destroyed widgets.
    // The list has to be emptied afterwards, or blocks() would hand out dangling pointers.
    qDeleteAll(m_blocks);
    m_blocks.clear();
}
