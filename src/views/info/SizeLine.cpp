/*
 * Runs the size sum and the buttons for the item shown in the info panel. showItem() stores the
 * item, moves the buttons into the kind line's row the first time it can, and starts a sum for a
 * new item that needs one; updateControls() then decides from the item and the view's gotSize flag
 * which buttons appear. The handle of the latest sum is kept so that a change of item, clearItem()
 * or the destructor can cancel it.
 */
#include "views/info/SizeLine.h"

#include "model/dirs/DirItem.h"
#include "model/files/CloudState.h"
#include "model/info/PanelSizes.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"
#include "views/info/ItemHeader.h"
#include "views/info/SingleFileInfoView.h"

#include <QHBoxLayout>
#include <QToolButton>

// A volume found for the URL settles the matter by the list alone, whatever the window's setting.
// So a folder on a listed volume is summed even with calcFolderSizes off, while one without a
// volume ID needs calcFolderSizes on and no applied volume.
bool sizeIsAutomatic(const FileItem& item, bool calcFolderSizes,
    const std::optional<QString>& appliedVolumeID, const QStringList& calcFolderSizesVolumes)
{
    if (const std::optional<QString> volume = volumeIDForURL(item.url))
        return calcFolderSizesVolumes.contains(*volume);
    return calcFolderSizes && !appliedVolumeID;
}

namespace {

// A button that reads as text in the line until the pointer or the keyboard comes to it: a raised
// tool button, which every style marks when it has the keyboard (a flat push button has no mark).
QToolButton* sizeLineButton(const QString& title, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setFont(infoFont(11));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SizeLine::SizeLine(QWidget* parent)
    : InfoSection(parent)
    , m_calculate(sizeLineButton(tr("Calculate Size"), this))
    , m_open(sizeLineButton(tr("Open"), this))
    , m_cloud(new QToolButton(this))
{
    m_cloud->setAutoRaise(true);
    m_calculate->hide();
    m_open->hide();
    m_cloud->hide();
    // The controls live in the kind line's row; this section itself takes no room.
    setFixedHeight(0);
    // The flag is set before updateControls() reads it, so the button disappears within the same
    // click. Setting it also queues a refresh of all sections, which comes back to showItem() with
    // the same record and starts no second sum.
    connect(m_calculate, &QToolButton::clicked, this, [this] {
        if (m_item.view)
            m_item.view->setGotSize(true);
        calculateSize();
        updateControls();
    });
    connect(m_open, &QToolButton::clicked, this, [this] {
        if (m_item.file)
            m_item.file->open();
    });
    connect(m_cloud, &QToolButton::clicked, this, [this] {
        if (!m_item.file || !m_item.global)
            return;
        FileOperation::create(m_item.global)->downloadNow({m_item.file->url});
        m_item.global->setSelectionNeedsUpdate(true);
    });
}

SizeLine::~SizeLine()
{
    if (m_enumerationTask)
        m_enumerationTask->cancel();
}

// Needs m_item.view, which is known only once an item is shown, so this can't happen in the
// constructor. If the kind line isn't found, m_placed stays false and the next showItem() tries
// again. Adding the buttons to the row's layout also gives them a new parent.
void SizeLine::placeInKindLine()
{
    if (m_placed || !m_item.view)
        return;
    KindLine* kindLine = m_item.view->section<KindLine>();
    if (!kindLine)
        return;
    m_placed = true;
    kindLine->row()->addStretch(0);
    for (QWidget* control :
        {static_cast<QWidget*>(m_calculate), static_cast<QWidget*>(m_open), static_cast<QWidget*>(m_cloud)})
        kindLine->row()->addWidget(control, 0, Qt::AlignVCenter);
}

void SizeLine::showItem(const InfoItem& item, bool sameItem)
{
    // Must be worked out before m_item is overwritten. A fresh record of the same item arrives
    // with sameItem true but another pointer, and counts as new because the old sum belongs to the
    // old record. A plain refresh brings the same pointer and leaves a running sum alone.
    const bool newItem = !sameItem || !m_item.file || m_item.file != item.file;
    m_item = item;
    placeInKindLine();
    if (!item.file) {
        clearItem();
        return;
    }
    if (newItem) {
        if (m_enumerationTask)
            m_enumerationTask->cancel();
        m_enumerationTask.reset();
        const FileItem& file = *item.file;
        const bool automatic = file.isDirectory && item.global
            && sizeIsAutomatic(file, item.global->applied.calcFolderSizes, item.global->applied.volumeID,
                Preferences::shared().calcFolderSizesVolumes());
        // Apps and packages are summed whatever the folder size settings say.
        if (file.isApp || file.isPackage || automatic) {
            if (item.view)
                item.view->setGotSize(true);
            calculateSize();
        }
    }
    updateControls();
}

void SizeLine::clearItem()
{
    if (m_enumerationTask)
        m_enumerationTask->cancel();
    m_enumerationTask.reset();
    m_item = {};
    updateControls();
}

void SizeLine::calculateSize()
{
    // A size of -1 means unknown; any other value is kept and not summed again.
    if (!m_item.file || m_item.file->fileSize() != -1)
        return;
    // A walk still running for this item is left to finish: whichever ends stores its own sum.
    const TaskHandle task;
    // The handle is stored only when a sum was started, otherwise the earlier one stays in place.
    if (PanelSizes::calculateSize(m_item.file, task))
        m_enumerationTask = task;
}

void SizeLine::reloadItem(const InfoItem& item)
{
    m_item = item;
    const FileItemPtr file = m_item.file;
    if (!file)
        return;
    // The cloud state is worked out again first because updateControls() below picks the cloud
    // button's enabled state and tooltip from it.
    const auto cloud = file->computeCloudState();
    file->cloudState = cloud.first;
    file->cloudStateActualized = cloud.second;
    // A folder whose size is not summed on its own offers "Calculate Size" again.
    if (m_item.view)
        m_item.view->setGotSize(false);
    file->loadDetails();
    emit previewReloadRequested();
    updateControls();
}

void SizeLine::updateControls()
{
    const FileItem* file = m_item.file.get();
    if (!file) {
        m_calculate->hide();
        m_open->hide();
        m_cloud->hide();
        return;
    }
    const bool gotSize = m_item.view && m_item.view->gotSize();
    const bool automatic = file->isDirectory && m_item.global
        && sizeIsAutomatic(*file, m_item.global->applied.calcFolderSizes, m_item.global->applied.volumeID,
            Preferences::shared().calcFolderSizesVolumes());
    // The item count is loaded in the background, so the button stays hidden until a count of at
    // least 1 arrives and a refresh leads back here. A folder with 12 items that isn't summed
    // automatically shows it; an empty one doesn't.
    m_calculate->setVisible(
        file->isDirectory && !automatic && !gotSize && file->itemCount && *file->itemCount >= 1);
    m_open->setVisible(!m_item.currFolder && !file->isDirectory && !file->isSymlink && !file->isAlias);

    const auto state = file->stateText();
    m_cloud->setVisible(state.has_value());
    if (state) {
        m_cloud->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(state->first)));
        // Only these two states leave something to download; in the others the button is disabled
        // and just shows the status.
        const bool downloadable
            = file->cloudState == CloudState::NotDownloaded || file->cloudState == CloudState::Stale;
        m_cloud->setEnabled(downloadable);
        m_cloud->setToolTip(downloadable ? state->second + tr("\nClick to download") : state->second);
    }
}
