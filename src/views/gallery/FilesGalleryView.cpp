#include "views/gallery/FilesGalleryView.h"

#include "model/dirs/DirItem.h"
#include "model/files/FileIcons.h"
#include "model/files/FileList.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"
#include "views/common/FileViewController.h"
#include "views/common/FilesEmptyState.h"
#include "views/common/LoadingIndicator.h"
#include "views/gallery/GalleryControlRow.h"
#include "views/gallery/GalleryGeometry.h"
#include "views/gallery/GalleryImages.h"
#include "views/gallery/GalleryPreview.h"
#include "views/gallery/GalleryStripe.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>

#include <utility>

namespace {

// The folders remembered per window; beyond this many the memory starts afresh.
constexpr qsizetype galleryRememberedFolders = 500;

bool isInGalleryFolder(const FileItem& item, const QUrl& folder)
{
    return item.url.toUrl().adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash)
        == folder.adjusted(QUrl::StripTrailingSlash);
}

// The strip's pane: the text background, a little translucent, with a divider along its top.
class GalleryStripPane : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor base = palette().color(QPalette::Base);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        base.setAlphaF(0.5);
        painter.fillRect(rect(), base);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(rect().topLeft(), rect().topRight());
    }
};

} // namespace

FilesGalleryView::FilesGalleryView(
    States* states, const std::shared_ptr<FileList>& list, FileRowModel* rows, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_list(list)
    , m_preview(new GalleryPreview(states, this))
    , m_controls(new GalleryControlRow(states, m_preview, this))
    , m_pane(new GalleryStripPane(this))
    , m_strip(new GalleryStripe(states, rows, m_pane))
    , m_emptyState(new FilesEmptyState(states, QStringLiteral("folder"), m_pane))
    , m_loading(new LoadingIndicator(m_pane))
{
    setObjectName(QStringLiteral("gallery"));
    // Made before its files area shows (a new window or tab), the gallery opens their first folder:
    // it chooses the first item as the rows come, not once the sidebar has found the folder in its
    // tree. Made later, it is a switch of view, which selects nothing.
    setSelectOnOpen(!parent || !parent->isVisible());
    // Most folders start with folders: the large picture the preview shows of one (read from a
    // 512-pixel bitmap by most themes) is read by a worker while the window is built and read.
    if (m_selectOnOpen)
        ThemeIcons::preparePicture(FileIcons::folderNames(), GalleryImages::iconSide, 1.0);
    setFocusProxy(m_strip);
    m_strip->setAttribute(Qt::WA_TranslucentBackground);
    connect(m_preview, &GalleryPreview::stateChanged, this, &FilesGalleryView::relayout);
    // The large preview has the context menu of what it shows, the strip's selection.
    connect(m_preview, &GalleryPreview::contextMenuRequested, this, [this](const QPoint& globalPoint) {
        if (m_strip->inputController)
            m_strip->inputController->showSelectionContextMenu(globalPoint);
    });
    m_strip->installEventFilter(this);
    if (list)
        connect(list.get(), &FileList::filteredChanged, this, &FilesGalleryView::updateLayers);
    connect(rows, &QAbstractItemModel::modelReset, this, &FilesGalleryView::selectAsRowsCome);
    connect(rows, &QAbstractItemModel::rowsInserted, this, &FilesGalleryView::selectAsRowsCome);
    if (states) {
        connect(states, &States::itemCountChanged, this, &FilesGalleryView::updateLayers);
        connect(states, &States::isKeyWindowChanged, this, &FilesGalleryView::updateLayers);
        connect(states, &States::changed, this, &FilesGalleryView::relayout);
        connect(states, &States::itemCountChanged, this, &FilesGalleryView::askToSelectOnOpen);
        connect(states, &States::currDirChanged, this, [this] {
            setSelectOnOpen(true);
            askToSelectOnOpen();
        });
        connect(states, &States::selectionChanged, this, &FilesGalleryView::rememberSelection);
    }
    updateLayers();
}

void FilesGalleryView::setWindowHost(FileView* table)
{
    m_strip->setWindowHost(table);
}

double FilesGalleryView::supplement() const
{
    return m_states
        ? GalleryGeometry::supplementHeight(m_states->applied.showSupplement, m_states->applied.isRemote)
        : 0;
}

QString FilesGalleryView::shownFolderKey() const
{
    const DirItemPtr& dir = m_states ? m_states->currDir() : DirItemPtr();
    return dir ? dir->destinationUrl.adjusted(QUrl::StripTrailingSlash).toString() : QString();
}

void FilesGalleryView::rememberSelection()
{
    const QList<FileItemPtr> selection = m_states->selection();
    const DirItemPtr& dir = m_states->currDir();
    // A selection of the folder left behind, or of a search, is not this folder's.
    if (selection.isEmpty() || !dir || !isInGalleryFolder(*selection.first(), dir->destinationUrl))
        return;
    setSelectOnOpen(false);
    if (m_lastSelected.size() >= galleryRememberedFolders)
        m_lastSelected.clear();
    const QModelIndex current = m_strip->selectionModel()->currentIndex();
    const FileItemPtr shown = current.isValid() ? m_strip->rows()->itemAtRow(current.row()) : nullptr;
    const int row = shown && shown->url == selection.first()->url ? current.row() : 0;
    m_lastSelected.insert(shownFolderKey(), {selection.first()->url.toUrl(), row});
}

void FilesGalleryView::setSelectOnOpen(bool waiting)
{
    m_selectOnOpen = waiting;
    m_preview->setShowsNoSelection(!waiting);
}

void FilesGalleryView::selectAsRowsCome()
{
    // Chosen with the rows, not by a posted call: a paint asked for earlier in the turn's batch of
    // posted events comes before any call posted now, and would show the rows once unchosen.
    selectOnOpen();
    askToSelectOnOpen();
}

void FilesGalleryView::askToSelectOnOpen()
{
    // A posted call, not a timer: what asked may come before the rows it speaks of (a count told
    // before the rows take it), and the rows' own arrival chooses as well (selectAsRowsCome).
    if (!m_selectOnOpen || std::exchange(m_selectAsked, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_selectAsked = false;
            selectOnOpen();
        },
        Qt::QueuedConnection);
}

void FilesGalleryView::selectOnOpen()
{
    if (!m_selectOnOpen || !m_states)
        return;
    if (m_states->applied.view != FileViewType::Gallery || m_states->isSearching()) {
        setSelectOnOpen(false);
        return;
    }
    // The rows still listed may be the folder left; a selection asked for (the folder come up
    // from) is made by the window's table.
    const DirItemPtr& dir = m_states->currDir();
    if (!isVisible() || !dir || m_states->pendingSelectURLs)
        return;
    const Remembered remembered = m_lastSelected.value(shownFolderKey());
    // Rows that come while the folder is still read are its first ones, in their final order: its
    // first item is chosen at once. An item remembered there waits for the whole listing.
    if (m_states->itemCount() < 0 && !remembered.url.isEmpty())
        return;
    if (const QList<FileItemPtr>& selection = m_states->selection(); !selection.isEmpty()) {
        // A choice made in this folder ends the wait (the folder told again, as the sidebar finds
        // it); one of the folder left does not.
        if (isInGalleryFolder(*selection.first(), dir->destinationUrl))
            setSelectOnOpen(false);
        return;
    }
    FileRowModel* rows = m_strip->rows();
    // A selection the view holds that the window has not heard of yet (the folder come back to,
    // selected as its rows came) is not undone either.
    for (const QModelIndex& selected : m_strip->selectionModel()->selectedRows()) {
        const FileItemPtr item = rows->itemAtRow(selected.row());
        if (item && isInGalleryFolder(*item, dir->destinationUrl))
            return;
    }
    const std::vector<int>& positions = m_strip->positions();
    if (positions.empty())
        return;
    const FileItemPtr first = rows->itemAtRow(positions.front());
    if (!first || !isInGalleryFolder(*first, dir->destinationUrl))
        return;
    setSelectOnOpen(false);
    // Looked for around its old row: the index of every row's URL would take a long turn for a
    // large folder whose rows still grow.
    const std::optional<int> row
        = remembered.url.isEmpty() ? std::nullopt : rows->rowForURL(remembered.url, remembered.row);
    const QModelIndex index = rows->index(row.value_or(positions.front()), 0);
    m_strip->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_strip->scrollTo(index);
    // The window hears of it now, not a turn later from the table: its preview shows the choice in
    // the frame of the rows.
    if (const FileItemPtr chosen = rows->itemAtRow(index.row()))
        m_states->setSelection({chosen});
}

bool FilesGalleryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_strip && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool page = key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown;
        if (page && m_preview->pdfPageCount() > 1 && !(key->modifiers() & ~Qt::KeypadModifier)) {
            m_preview->stepPdfPage(key->key() == Qt::Key_PageDown ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FilesGalleryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
    // Rows that came before the window showed are chosen from now, not a posted call later: the
    // window's first frame is painted before that call comes.
    selectOnOpen();
    askToSelectOnOpen();
}

void FilesGalleryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FilesGalleryView::relayout()
{
    const double e = supplement();
    const int paneHeight
        = int(std::ceil(GalleryGeometry::stripPaneHeight(Preferences::shared().fontSize(), e > 0)));
    const QRect area = rect();
    const int previewHeight = std::max(area.height() - paneHeight, 0);
    const QSizeF contentArea(area.size());
    QSizeF windowSize = GalleryGeometry::windowSizeFor(contentArea, e);
    // The picture stays above the strip and the controls floating over the preview's bottom edge.
    const int controlsHeight = m_controls->sizeHint().height();
    windowSize.setHeight(
        std::max(std::min(windowSize.height(), double(previewHeight - controlsHeight)), 0.0));
    m_preview->setGeometry(0, 0, area.width(), previewHeight);
    m_preview->setContentArea(contentArea, windowSize);
    m_pane->setGeometry(0, previewHeight, area.width(), paneHeight);
    m_strip->setGeometry(m_pane->rect().adjusted(0, 1, 0, 0));
    m_emptyState->setGeometry(m_pane->rect().adjusted(0, 0, 0, -15));
    const QSize spinner(32, 32);
    m_loading->setGeometry(QRect(m_pane->rect().center() - QPoint(16, 16), spinner));

    // The controls float over the preview's bottom edge for one picture (no film or sound), from
    // when it shows: before, they would tell a zoom the picture does not have.
    const GalleryPreview::Mode mode = m_preview->mode();
    const bool controls = mode == GalleryPreview::Mode::Single
        && !(m_preview->isLoading() && m_preview->originalImage().isNull());
    m_controls->setVisible(controls);
    if (controls) {
        m_controls->refresh();
        const int height = m_controls->sizeHint().height();
        m_controls->setGeometry(0, previewHeight - height, area.width(), height);
        m_controls->raise();
    }
}

void FilesGalleryView::updateLayers()
{
    const bool empty = !m_list || m_list->count() == 0;
    const bool loading = m_states && m_states->itemCount() == -1;
    m_emptyState->setVisible(empty && !loading && !(m_states && m_states->listingUnderWay()));
    m_loading->setVisible(loading && empty);
    m_emptyState->raise();
    m_loading->raise();
    // A window that is not the key window shows its strip faded.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_strip->graphicsEffect());
    const bool key = !m_states || m_states->isKeyWindow();
    if (key && effect) {
        m_strip->setGraphicsEffect(nullptr);
    } else if (!key && !effect) {
        effect = new QGraphicsOpacityEffect(m_strip);
        effect->setOpacity(0.65);
        m_strip->setGraphicsEffect(effect);
    }
}
