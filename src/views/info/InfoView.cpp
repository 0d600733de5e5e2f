/*
 * Shows the view that fits the window's selection, search or folder, above a summary of the
 * volume. Signals from the window's state queue a reload, which picks the content kind, clears the
 * view being replaced and hands the new one its item. The folder's own item and the volume figures
 * are read on a background queue and stored on the main one, where a generation number drops
 * outdated items and a flag keeps volume queries from overlapping. Work follows visibility: hiding
 * the panel clears the views and stops the timer, and showing it starts over from the current
 * folder.
 */
#include "views/info/InfoView.h"

#include "model/devices/AfcClient.h"
#include "model/devices/IDeviceManager.h"
#include "views/info/InfoContentViews.h"
#include "views/info/InfoSection.h"
#include "views/info/ItemHeader.h"
#include "views/info/SingleFileInfoView.h"
#include "views/info/TitledText.h"
#include "model/dirs/DirItem.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ByteCounts.h"
#include "platform/DispatchQueue.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The first volume question of the run leaves out the space the system could free.
bool firstVolumeQueryDone = false;

QString panelText(const char* source)
{
    return QCoreApplication::translate("InfoView", source);
}

// The item of the window's folder, read off the main thread: a device folder from its file service,
// a local one from the file system. Null when a device folder cannot be read.
FileItemPtr readFolderItem(const QUrl& url, const FileItemSettings& settings)
{
    if (url.scheme() == QLatin1String("idevice")) {
        const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(url);
        if (!device || !device->afc)
            return nullptr;
        try {
            // An address without a path stands for the device's root folder.
            const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
            return FileItem::fromDeviceAttributes(device->afc->fileInfo(path), url, {}, settings);
        } catch (const std::exception&) {
            // The null item travels on to m_currDirItem, so chooseInfoContent then has no folder
            // to offer.
            return nullptr;
        }
    }
    FileItem::Options options;
    options.extras
        = {FileSortType::FinderComment, FileSortType::Rating, FileSortType::PixelSize, FileSortType::Tags};
    options.settings = settings;
    return FileItem::fromLocalUrl(url, options);
}

} // namespace

// The order of the checks sets the priority. Inside an archive only the archive selection counts;
// elsewhere a selection beats a running search, so two selected search results give Several and
// the Search view comes back when they are deselected.
InfoContent chooseInfoContent(const States& global, bool hasCurrDirItem)
{
    const DirItemPtr& dir = global.currDir();
    if (dir && dir->isArchive) {
        const qsizetype m = global.archiveSelection().size();
        if (m >= 2)
            return InfoContent::ArchiveEntries;
        if (m == 1)
            return InfoContent::ArchiveEntry;
        // A search inside an archive leaves the panel empty; it does not lead to the Search view.
        if (!hasCurrDirItem || global.isSearching() || global.isQuerying)
            return InfoContent::Nothing;
        return InfoContent::CurrentFolder;
    }
    const qsizetype n = global.selection().size();
    if (n >= 2)
        return InfoContent::Several;
    if (n == 1)
        return InfoContent::Single;
    if (global.isSearching() || global.isQuerying || global.isSpotlightSearching()
        || (dir && dir->isSearchNode))
        return InfoContent::Search;
    return hasCurrDirItem ? InfoContent::CurrentFolder : InfoContent::Nothing;
}

InfoView::InfoView(States* global, QWidget* parent)
    : QScrollArea(parent)
    , m_global(global)
    , m_body(new QWidget(this))
    , m_column(new QVBoxLayout(m_body))
    , m_single(new SingleFileInfoView(global, false, m_body))
    , m_folder(new SingleFileInfoView(global, true, m_body))
    , m_summary(new QWidget(m_body))
    , m_volumeTitle(new QLabel(m_summary))
    , m_usage(new QProgressBar(m_summary))
    , m_total(new TitledText(panelText("Total volume capacity: "), {}, {}, m_summary))
    , m_occupied(new TitledText(panelText("Space occupied on volume: "), {}, {}, m_summary))
    , m_free(new TitledText(panelText("Free space on volume: "), {}, {}, m_summary))
{
    setObjectName(QStringLiteral("InfoView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedWidth(panelWidth);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(8);
    m_column->addWidget(m_single);
    m_column->addWidget(m_folder);
    m_single->hide();
    m_folder->hide();
    // The volume summary sits at the bottom of the visible panel when the content is shorter.
    m_column->addStretch(1);
    auto* summary = new QVBoxLayout(m_summary);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(6);
    summary->addWidget(makeInfoDivider(m_summary));
    m_volumeTitle->setFont(infoFont(13));
    m_volumeTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_volumeTitle->setWordWrap(true);
    summary->addWidget(m_volumeTitle);
    // Counts in thousandths of the capacity, finer than whole percents.
    m_usage->setRange(0, 1000);
    m_usage->setTextVisible(false);
    m_usage->setMaximumHeight(8);
    summary->addWidget(m_usage);
    summary->addWidget(m_total);
    summary->addWidget(m_occupied);
    summary->addWidget(m_free);
    m_column->addWidget(m_summary);
    setWidget(m_body);
    // Fills the summary from the still default m_volume until the first query answers. It writes
    // to the labels and the bar, so they must exist by now.
    showVolume();
    applyScroller();
    // setContentView places each view after m_folder in the column, so m_folder has to be in the
    // layout first.
    installContentViews(*this);

    for (SingleFileInfoView* view : {m_single, m_folder}) {
        connect(
            view->section<ItemHeader>(), &ItemHeader::ejectRequested, this, &InfoView::ejectVolumeRequested);
    }
    if (m_global) {
        for (auto signal : {&States::selectionChanged, &States::archiveSelectionChanged,
                 &States::isSearchingChanged, &States::isSpotlightSearchingChanged})
            connect(m_global, signal, this, &InfoView::scheduleReload);
        // The view kind (the gallery shows no stacked previews) and the query flag are plain fields.
        connect(m_global, &States::changed, this, &InfoView::scheduleReload);
        connect(m_global, &States::currDirChanged, this, &InfoView::onCurrDirChanged);
        // Whoever changed the selected items' attributes asks the panel to read them again.
        connect(m_global, &States::selectionNeedsUpdateChanged, this, [this] {
            if (!m_global || !m_global->selectionNeedsUpdate())
                return;
            // The request is taken off before it is served. Should this raise the signal again,
            // the check above ends the nested call.
            m_global->setSelectionNeedsUpdate(false);
            if (isVisible()) {
                // Settles m_content first, so that the second, deeper reload below goes to the
                // view that is now on screen.
                reload();
                if (m_content == InfoContent::Single)
                    m_single->reload();
                else if (m_content == InfoContent::CurrentFolder)
                    m_folder->reload();
                else if (InfoContentView* view = m_views.value(m_content))
                    view->reloadState(*m_global);
            }
        });
    }
    // Only sets the pace: onCurrDirChanged starts the timer outside archives and stops it inside
    // them.
    m_timer.setInterval(5000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_global && m_global->currDir() && !m_global->currDir()->isArchive)
            updateVolumeInfo(m_global->currDir());
    });
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String("shelfEnabled"))
            applyScroller();
    });
}

InfoView::~InfoView() = default;

void InfoView::applyScroller()
{
    // With the shelf on the scroller always shows and the content takes the width beside it.
    setVerticalScrollBarPolicy(
        Preferences::shared().shelfEnabled() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

// Takes ownership of the view by parenting it to the body and replaces the one held for the same
// kind; null just removes that one. The old view is deleted later, from the event loop, so code of
// its own that is still running can finish.
void InfoView::setContentView(InfoContent content, InfoContentView* view)
{
    if (InfoContentView* old = m_views.take(content))
        old->deleteLater();
    if (!view)
        return;
    view->setParent(m_body);
    // Stays hidden until a reload finds that its kind is the current content.
    view->hide();
    // Above the stretch that keeps the volume summary at the bottom.
    m_column->insertWidget(m_column->indexOf(m_folder) + 1, view);
    m_views.insert(content, view);
    scheduleReload();
}

void InfoView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Changes of folder were ignored while the panel was hidden, so this catches up. As hideEvent
    // forgot m_shownDir, the folder's item is read again even if the window never left it.
    onCurrDirChanged();
}

void InfoView::hideEvent(QHideEvent* event)
{
    QScrollArea::hideEvent(event);
    m_timer.stop();
    m_single->clear();
    m_folder->clear();
    for (InfoContentView* view : std::as_const(m_views))
        view->clearState();
    // With no content on record, the next reload does not clear a view a second time.
    m_content = InfoContent::Nothing;
    m_shownDir.reset();
}

void InfoView::onCurrDirChanged()
{
    if (!isVisible() || !m_global)
        return;
    const DirItemPtr dir = m_global->currDir();
    // The same folder with its item at hand needs no new read. If the item is missing, because the
    // read failed or is still running, the code goes on and reads again.
    if (dir == m_shownDir && m_currDirItem) {
        scheduleReload();
        return;
    }
    m_shownDir = dir;
    if (!dir)
        return;
    const bool archive = dir->isArchive;
    // Inside an archive the item of the folder shown before stays until the new one comes.
    if (!archive) {
        // Without this the panel would show the previous folder under the new location; until the
        // read ends, chooseInfoContent is told that there is no folder item.
        m_currDirItem.reset();
        updateVolumeInfo(dir);
        m_timer.start();
    } else {
        m_timer.stop();
    }
    // Going from folder A to B quickly may give A number 1 and B number 2. If A's read ends last,
    // its 1 no longer matches and B's item stays.
    const quint64 generation = ++m_currDirGeneration;
    // Address and settings are copied out here, so the background task needs neither the folder
    // object nor the panel; self is tested only back on the main queue.
    const QUrl url = dir->destinationUrl;
    const FileItemSettings settings = FileItemSettings::current();
    QPointer<InfoView> self(this);
    DispatchQueue::global().async([self, generation, url, settings] {
        FileItemPtr item = readFolderItem(url, settings);
        DispatchQueue::main().async([self, generation, item] {
            // A later folder's item wins; an earlier read that ends late is dropped.
            if (!self || generation != self->m_currDirGeneration)
                return;
            self->m_currDirItem = item;
            self->reload();
        });
    });
    // Lets a selection or search appear at once, without waiting for the folder's read.
    scheduleReload();
}

void InfoView::updateVolumeInfo(const std::shared_ptr<DirItem>& dir)
{
    // One query at a time per panel: a slow volume does not pile up tasks with every tick. A call
    // that comes meanwhile is dropped, and a later tick asks for the folder current by then.
    if (m_volumeInfoInFlight || !dir)
        return;
    const QUrl url = dir->destinationUrl;
    // Read before it is set, and shared by all panels, so a single call in the whole run passes
    // false.
    const bool useImportantUsage = firstVolumeQueryDone;
    firstVolumeQueryDone = true;
    m_volumeInfoInFlight = true;
    QPointer<InfoView> self(this);
    DispatchQueue::global().async([self, url, useImportantUsage] {
        const VolumeInfo info = deviceVolumeInfo(url, useImportantUsage);
        DispatchQueue::main().async([self, info] {
            if (!self)
                return;
            self->m_volume = info;
            self->m_volumeInfoInFlight = false;
            self->showVolume();
        });
    });
}

void InfoView::showVolume()
{
    // The label reads the text as rich text because of the bold tags, so the name is escaped; a
    // volume called "a<b" would otherwise lose part of its name.
    m_volumeTitle->setText(panelText("Volume: ") + QStringLiteral("<b>") + m_volume.name.toHtmlEscaped()
        + QStringLiteral("</b>"));
    const double capacity = m_volume.totalCapacity;
    m_total->setText(formatByteCount(qint64(capacity), false, false));
    // Unknown and zero free space are treated alike: the bar, the occupied and the free line
    // disappear, while name and capacity stay.
    const bool hasFree = m_volume.freeSpace && *m_volume.freeSpace != 0;
    m_usage->setVisible(hasFree);
    m_occupied->setVisible(hasFree);
    m_free->setVisible(hasFree);
    if (!hasFree)
        return;
    const double free = *m_volume.freeSpace;
    // With a capacity of 500 and 125 free, the bar stands at 375 / 500 * 1000 = 750 and the free
    // line says 25 percent, with two decimals in the user's locale. A capacity of 0 gives 0 in
    // both places instead of a division by zero.
    m_usage->setValue(capacity > 0 ? int((capacity - free) / capacity * 1000) : 0);
    m_occupied->setText(formatByteCount(qint64(capacity - free), false, false));
    const QString percent = QLocale().toString(capacity > 0 ? free / capacity * 100 : 0, 'f', 2);
    m_free->setText(formatByteCount(qint64(free), false, false), QStringLiteral("(%1%) ").arg(percent));
}

// Merges the signals of one event loop turn: a new selection may raise several, yet the panel is
// rebuilt once. If reload is called directly in between, it lowers the flag and the waiting call
// does nothing.
void InfoView::scheduleReload()
{
    if (m_reloadQueued || !isVisible())
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_reloadQueued)
            reload();
    });
}

void InfoView::reload()
{
    m_reloadQueued = false;
    if (!m_global || !isVisible())
        return;
    States& global = *m_global;
    const InfoContent content = chooseInfoContent(global, m_currDirItem != nullptr);
    const DirItemPtr dir = global.currDir();
    // Compares with the content still on screen, so this has to come before m_content is
    // overwritten. The outgoing view stops its work here; a view that stays is not cleared and can
    // keep its state.
    if (content != m_content) {
        if (m_content == InfoContent::Single)
            m_single->clear();
        else if (m_content == InfoContent::CurrentFolder)
            m_folder->clear();
        else if (InfoContentView* old = m_views.value(m_content))
            old->clearState();
    }
    m_content = content;
    m_single->setVisible(content == InfoContent::Single);
    m_folder->setVisible(content == InfoContent::CurrentFolder);
    // A kind without a registered view simply leaves all of these hidden.
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it)
        it.value()->setVisible(it.key() == content);
    // Single means exactly one selected item, so first() has something to return; CurrentFolder is
    // likewise chosen only when m_currDirItem is set.
    if (content == InfoContent::Single)
        m_single->setFile(global.selection().first());
    else if (content == InfoContent::CurrentFolder)
        m_folder->setFile(m_currDirItem);
    else if (InfoContentView* view = m_views.value(content))
        view->showState(global);
    // No volume summary inside archives or for places that are no folder of a volume.
    m_summary->setVisible(dir && !dir->isArchive && !dir->isNonEnumerable);
    // Sent after each completed reload, even when the content kind stayed the same.
    emit contentShown();
}
