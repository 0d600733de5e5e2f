#include "views/gallery/FilesGalleryView.h"

#include "model/files/FileList.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/common/FilesEmptyState.h"
#include "views/common/LoadingIndicator.h"
#include "views/gallery/GalleryControlRow.h"
#include "views/gallery/GalleryGeometry.h"
#include "views/gallery/GalleryPreview.h"
#include "views/gallery/GalleryStripe.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace {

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
    setFocusProxy(m_strip);
    m_strip->setAttribute(Qt::WA_TranslucentBackground);
    connect(m_preview, &GalleryPreview::stateChanged, this, &FilesGalleryView::relayout);
    if (list)
        connect(list.get(), &FileList::filteredChanged, this, &FilesGalleryView::updateLayers);
    if (states) {
        connect(states, &States::itemCountChanged, this, &FilesGalleryView::updateLayers);
        connect(states, &States::isKeyWindowChanged, this, &FilesGalleryView::updateLayers);
        connect(states, &States::changed, this, &FilesGalleryView::relayout);
    }
    updateLayers();
}

void FilesGalleryView::setWindowHost(FileViewHost* table)
{
    m_strip->setWindowHost(table);
}

double FilesGalleryView::supplement() const
{
    return m_states
        ? GalleryGeometry::supplementHeight(m_states->applied.showSupplement, m_states->applied.isRemote)
        : 0;
}

void FilesGalleryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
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

    // The controls float over the preview's bottom edge for one picture (no film or sound).
    const GalleryPreview::Mode mode = m_preview->mode();
    const bool controls = mode == GalleryPreview::Mode::Single;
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
