/*
 * Shows a file's metadata as rows of title and value, in two panel sections that follow one
 * scheme. showItem remembers the record, raises a generation number and hands the reading to a
 * background queue; the result comes back to the main queue and is written if the view still
 * exists and the number is unchanged. MetadataView takes sounds and films and redraws a flat list
 * through showValues, while MetadataView2 takes local files of other kinds too and builds folding
 * groups in setSections. Both empty their layout with clearLayout before filling it again.
 */
#include "views/info/MetadataViews.h"

#include "model/info/MediaMetadata.h"
#include "model/info/MetadataFormatting.h"
#include "model/info/MetadataSections.h"
#include "model/utilities/Formatters.h"
#include "platform/DispatchQueue.h"
#include "views/info/TitledText.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Deletes the widgets in a layout and leaves the layout itself ready for new rows. takeAt gives up
// ownership of the item, so the item and its widget are deleted separately; an item without a
// widget yields null, which delete accepts.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* old = layout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
}

} // namespace

MetadataView::MetadataView(QWidget* parent)
    : InfoSection(parent)
    , m_rows(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("mediaMetadataView"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    hide();
}

void MetadataView::clearItem()
{
    // A reading still under way carries the older number and so drops its result. Forgetting the
    // record as well lets the same item load again when it is shown next.
    ++m_generation;
    m_file.reset();
    hide();
}

void MetadataView::showItem(const InfoItem& item, bool sameItem)
{
    const bool media = item.file && (item.file->isAudio || item.file->isVideo)
        && !item.file->isAwaitingDownload() && !item.currFolder
        && (item.file->url.isLocalFile() || item.file->isOnIDevice);
    if (!media) {
        clearItem();
        return;
    }
    // The same record: nothing to read again (a changed file comes as a new record).
    if (sameItem && m_file.get() == item.file.get())
        return;
    m_file = item.file;
    show();
    load();
}

void MetadataView::load()
{
    // With A loading as number 5, selecting B makes the number 6; A's result then finds 5 against
    // 6 and is dropped, whichever reading ends first.
    const quint64 generation = ++m_generation;
    m_metadataStrings.clear();
    showValues();
    // The task gets a copy of the URL, not the member: m_file can be reset or replaced on the main
    // thread while the reading runs.
    const QUrl url = m_file->url;
    const QPointer<MetadataView> self = this;
    DispatchQueue::global().async([self, generation, url] {
        const std::optional<MediaMetadataValues> values = loadItemMediaMetadata(url);
        DispatchQueue::main().async([self, generation, values] {
            // Only the load of the item shown now writes; a device copy that failed writes nothing.
            if (!self || self->m_generation != generation || !values)
                return;
            // All three values are replaced together, empty optionals included: a file without a
            // duration or size clears the one left from the file before.
            self->m_metadataStrings = values->rows;
            self->m_duration = values->duration;
            self->m_size = values->size;
            self->showValues();
        });
    });
}

void MetadataView::showValues()
{
    clearLayout(m_rows);
    m_rows->addWidget(makeInfoDivider(this));
    if (m_duration) {
        auto* line = new TitledText(tr("Duration: "), formatPlayingTime(*m_duration), {}, this);
        line->setObjectName(QStringLiteral("duration"));
        m_rows->addWidget(line);
    }
    if (m_size) {
        if (const std::optional<QString> size = formatPixelSize(m_size->width(), m_size->height())) {
            auto* line = new TitledText(tr("Size in pixels: "), *size, {}, this);
            line->setObjectName(QStringLiteral("pixelSize"));
            m_rows->addWidget(line);
        }
    }
    // QMap iterates in key order, so the rows come out sorted by key, whatever order the tags were
    // read in.
    for (auto row = m_metadataStrings.cbegin(); row != m_metadataStrings.cend(); ++row) {
        auto* line = new TitledText(tr("%1: ").arg(row.key()), row.value(), {}, this);
        line->setObjectName(row.key());
        m_rows->addWidget(line);
    }
}

MetadataView2::MetadataView2(QWidget* parent)
    : InfoSection(parent)
    , m_groups(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("metadataSectionsView"));
    m_groups->setContentsMargins(0, 0, 0, 0);
    m_groups->setSpacing(2);
    hide();
}

void MetadataView2::clearItem()
{
    ++m_generation;
    m_file.reset();
    clearLayout(m_groups);
    hide();
}

void MetadataView2::showItem(const InfoItem& item, bool sameItem)
{
    if (!item.file || item.file->isAwaitingDownload() || !item.file->url.isLocalFile()) {
        clearItem();
        return;
    }
    // The same record: nothing to read again (a changed file comes as a new record).
    if (sameItem && m_file.get() == item.file.get())
        return;
    m_file = item.file;
    const quint64 generation = ++m_generation;
    // A newly shown file never shows the previous file's rows.
    clearLayout(m_groups);
    // Stays hidden until setSections has rows to show; a reading that fails leaves it so.
    hide();
    // The reader works on a separate record with the URL and the four kind flags, so the
    // background thread does not touch the shown item, which the main thread may be changing.
    const FileItemPtr probe = std::make_shared<FileItem>(m_file->url);
    probe->isDirectory = m_file->isDirectory;
    probe->isImage = m_file->isImage;
    probe->isAudio = m_file->isAudio;
    probe->isVideo = m_file->isVideo;
    const QPointer<MetadataView2> self = this;
    DispatchQueue::global().async([self, generation, probe] {
        const std::optional<MetadataSections> sections = readMetadataSections(*probe);
        DispatchQueue::main().async([self, generation, sections] {
            if (!self || self->m_generation != generation || !sections)
                return;
            self->setSections({{tr("More common metadata"), sections->common},
                {tr("More image metadata"), sections->image}, {tr("More audio metadata"), sections->audio},
                {tr("More video metadata"), sections->video}});
        });
    });
}

// Rebuilds the groups in the order given and skips those without rows. With 3 common rows, no
// image or audio rows and 2 video rows, the result is one divider and two groups; with no rows at
// all the section hides.
void MetadataView2::setSections(const QList<std::pair<QString, QMap<QString, QString>>>& sections)
{
    clearLayout(m_groups);
    bool any = false;
    for (const auto& [title, rows] : sections) {
        if (rows.isEmpty())
            continue;
        if (!any)
            m_groups->addWidget(makeInfoDivider(this));
        any = true;
        // A disclosure group, collapsed at first.
        auto* group = new QWidget(this);
        group->setObjectName(title);
        auto* column = new QVBoxLayout(group);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* toggle = new QToolButton(group);
        toggle->setObjectName(QStringLiteral("disclosure"));
        toggle->setText(title);
        toggle->setFont(infoFont(11));
        // A disclosure line, not a button: not checkable, so that no sunken frame shows while open,
        // and without a style sheet, which would keep the text colour of the appearance it was
        // polished in.
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(Qt::RightArrow);
        column->addWidget(toggle);
        auto* body = new QWidget(group);
        body->setObjectName(QStringLiteral("rows"));
        auto* lines = new QVBoxLayout(body);
        lines->setContentsMargins(12, 0, 0, 0);
        lines->setSpacing(4);
        for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
            auto* line = new TitledText(tr("%1: ").arg(row.key()), row.value(), {}, body);
            line->setObjectName(row.key());
            lines->addWidget(line);
        }
        body->hide();
        column->addWidget(body);
        // isHidden tells the body's own state, whereas isVisible would also be false whenever the
        // panel around it is hidden. The body is the connection's context, so the connection ends
        // when clearLayout deletes the group.
        connect(toggle, &QToolButton::clicked, body, [toggle, body] {
            const bool open = body->isHidden();
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            body->setVisible(open);
        });
        m_groups->addWidget(group);
    }
    setVisible(any);
}
