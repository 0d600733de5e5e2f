#include "views/info/SingleFileInfoView.h"

#include "views/info/CustomFolderIcon.h"
#include "views/info/ExifView.h"
#include "views/info/FileTags.h"
#include "views/info/ImageEditing.h"
#include "views/info/ItemDetailsSections.h"
#include "views/info/ItemHeader.h"
#include "views/info/ItemPreview.h"
#include "views/info/MediaPlayers.h"
#include "views/info/MetadataViews.h"
#include "views/info/OpenWith.h"
#include "views/info/PermissionsView.h"
#include "views/info/SizeLine.h"
#include "views/info/TextEdit.h"
#include "model/prefs/States.h"

#include <QTimer>
#include <QVBoxLayout>

SingleFileInfoView::SingleFileInfoView(States* global, bool currFolder, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
    , m_currFolder(currFolder)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);

    // The sections, top to bottom.
    addSection(new ItemHeader(this));
    addSection(new InfoDividerSection(this));
    addSection(new ItemPathRow(this));
    addSection(new KindLine(this));
    auto* sizeLine = new SizeLine(this);
    addSection(sizeLine);
    // Media, text editor or preview: the first that applies.
    auto* player = new MediaPlayerSection(this);
    addSection(player);
    auto* editor = new TextEdit(this);
    addSection(editor);
    auto* preview = new ItemPreview(this);
    preview->setAlternatives({player, editor});
    addSection(preview);
    connect(sizeLine, &SizeLine::previewReloadRequested, preview, &ItemPreview::reloadPreviewImage);
    addSection(new ImageEditing(this));
    addSection(new CustomFolderIcon(this));
    // Details.
    addSection(new ItemDates(this));
    addSection(new ItemVersion(this));
    // Sections of local items only.
    addSection(new FileTags(this));
    addSection(new OpenWith(this));
    addSection(new PermissionsSection(this));
    // The photo summary, then the media and metadata sections.
    addSection(new ExifView(this));
    addSection(new MetadataView(this));
    addSection(new MetadataView2(this));

    if (m_global) {
        // The path row follows the search; the panel's reload request reaches the item too.
        for (auto signal : {&States::isSearchingChanged, &States::isSpotlightSearchingChanged})
            connect(m_global, signal, this, &SingleFileInfoView::scheduleRefresh);
    }
}

SingleFileInfoView::~SingleFileInfoView()
{
    if (m_file && m_observerToken)
        m_file->unsubscribe(m_observerToken);
}

InfoItem SingleFileInfoView::infoItem() const
{
    return InfoItem {m_file, m_global, m_currFolder, const_cast<SingleFileInfoView*>(this)};
}

void SingleFileInfoView::setFile(const FileItemPtr& file)
{
    if (file && m_file && file.get() == m_file.get()) {
        refresh();
        return;
    }
    const bool sameItem = file && m_file && *file == *m_file;
    if (m_file && m_observerToken)
        m_file->unsubscribe(m_observerToken);
    m_observerToken = 0;
    m_file = file;
    if (!m_file) {
        clear();
        return;
    }
    // Published changes are announced before they are made: read them on the next turn.
    m_observerToken = m_file->subscribe([this] { scheduleRefresh(); });
    if (!sameItem)
        m_gotSize = false;
    // Item count, image and media values: read in the background, announced when they come. A new
    // record of the same item (the file changed, a picture was turned) is read again too.
    m_file->loadDetails();
    showInSections(sameItem);
}

void SingleFileInfoView::refresh()
{
    m_refreshQueued = false;
    if (m_file)
        showInSections(true);
}

void SingleFileInfoView::reload()
{
    m_refreshQueued = false;
    if (!m_file)
        return;
    const InfoItem item = infoItem();
    for (InfoSection* section : m_sections)
        section->reloadItem(item);
    emit itemShown();
}

void SingleFileInfoView::clear()
{
    if (m_file && m_observerToken)
        m_file->unsubscribe(m_observerToken);
    m_observerToken = 0;
    m_file.reset();
    for (InfoSection* section : m_sections)
        section->clearItem();
}

void SingleFileInfoView::addSection(InfoSection* section)
{
    section->setParent(this);
    m_column->addWidget(section);
    m_sections << section;
    if (m_file)
        section->showItem(infoItem(), false);
}

void SingleFileInfoView::setGotSize(bool value)
{
    if (m_gotSize == value)
        return;
    m_gotSize = value;
    scheduleRefresh();
}

void SingleFileInfoView::showInSections(bool sameItem)
{
    const InfoItem item = infoItem();
    for (InfoSection* section : m_sections)
        section->showItem(item, sameItem);
    emit itemShown();
}

void SingleFileInfoView::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshQueued)
            refresh();
    });
}
