/*
 * Shows the selection as one picture, a turning carousel, a film or sound player, or a stack of
 * blank pages with a count. onSelectionChanged picks the mode, raises m_generation and starts the
 * loads; results come back on the interface thread and are dropped when that number has moved on.
 * m_original holds the decoded pixels, m_displayed what is drawn, and m_imageSize the full size
 * from which the zoom and pan code derives the frame. m_offset is the pan on screen, while
 * m_savedOffset is the one a drag starts from.
 */
#include "views/gallery/GalleryPreview.h"

#include "model/devices/AFCLocalPreview.h"
#include "model/operations/FileOperation.h"
#include "model/operations/ImageTransform.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/NotificationCenter.h"
#include "platform/PdfRendering.h"
#include "platform/TextDirection.h"
#include "platform/ThemeIcons.h"
#include "views/common/EventMonitorView.h"
#include "views/gallery/GalleryMedia.h"
#include "views/gallery/LiveTextLayer.h"
#include "views/gallery/PalettePlate.h"
#include "views/quicklook/MediaPlayerModule.h"
#include "views/quicklook/PdfPagesView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Distance in pixels the pointer must travel from the press before it counts as a drag; a shorter
// movement changes neither pan nor carousel.
constexpr double previewDragThreshold = 10;
// More pixels than this are never decoded for zooming in: the rest is drawn enlarged.
constexpr qint64 previewZoomPixelBudget = 64'000'000;

// An item without a content type gives an empty string, which matches neither the film nor the
// sound test in modeFor and so ends up as a single picture.
QString previewMimeOf(const FileItem& item)
{
    return item.contentType ? item.contentType->preferredMimeType() : QString();
}

constexpr double plateRadius = 8;

// A step button: its arrow over a plate of the text background, lighter under the pointer; both
// drawn from the palette at each paint, so that they follow a change of appearance.
class PreviewStepButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool hovered = isEnabled() && underMouse();
        paintPalettePlate(painter, *this, hovered ? QPalette::Midlight : QPalette::Base, plateRadius);
        const QSize side = iconSize();
        // Centres the icon by hand: a 16 pixel icon in a button 36 pixels wide gets 10 pixels on
        // either side.
        const QRect target(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side);
        icon().paint(&painter, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
};

QToolButton* makePreviewStepButton(const char* symbol, const QStringList& names, QWidget* parent)
{
    auto* button = new PreviewStepButton(parent);
    button->setObjectName(QString::fromLatin1(symbol));
    button->setIcon(ThemeIcons::icon(names));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    // Hover tracking makes the button repaint when the pointer enters or leaves, which the
    // underMouse test in paintEvent depends on.
    button->setAttribute(Qt::WA_Hover);
    // A click on a step button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(36, 36);
    return button;
}

} // namespace

GalleryPreview::GalleryPreview(States* states, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_afcPreview(new AFCLocalPreview(this))
    , m_stepLeft(makePreviewStepButton(
          "chevron.backward", {QStringLiteral("go-previous-symbolic"), QStringLiteral("go-previous")}, this))
    , m_stepRight(makePreviewStepButton(
          "chevron.forward", {QStringLiteral("go-next-symbolic"), QStringLiteral("go-next")}, this))
{
    setObjectName(QStringLiteral("galleryPreview"));
    setMinimumSize(200, 120);
    m_offsetAnimation.setDuration(150);
    m_offsetAnimation.setEasingCurve(QEasingCurve::OutQuad);
    // Each tick of the pan animation moves the Live Text layer along with the picture, so the two
    // stay in register.
    connect(&m_offsetAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toSizeF();
        updateLiveText();
        update();
    });
    m_carouselAnimation.setDuration(250);
    m_carouselAnimation.setEasingCurve(QEasingCurve::InOutQuad);
    // The animation moves m_dragging, the position being drawn; m_snapped already holds the card
    // it will rest on.
    connect(&m_carouselAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_dragging = value.toDouble();
        update();
    });
    m_stepLeft->setToolTip(tr("Previous item"));
    m_stepRight->setToolTip(tr("Next item"));
    // The window's strip takes the step; another window's strip ignores it.
    connect(m_stepLeft, &QToolButton::clicked, this, [this] {
        NotificationCenter::defaultCenter().post(QStringLiteral("galleryStepLeft"), {}, m_states.data());
    });
    connect(m_stepRight, &QToolButton::clicked, this, [this] {
        NotificationCenter::defaultCenter().post(QStringLiteral("galleryStepRight"), {}, m_states.data());
    });
    // A device film or sound gets its player once its copy is there; until then the preview is
    // empty, and stays so when the device goes during the copy.
    connect(m_afcPreview, &AFCLocalPreview::urlChanged, this, [this] {
        // The mode and item are tested again because the copy may arrive after the selection has
        // changed, and the player test keeps a second player from being made for the same film.
        const bool media = m_mode == Mode::Video || m_mode == Mode::Audio;
        if (m_afcPreview->url() && media && m_item && m_item->isOnIDevice && !m_player)
            makePlayer(*m_afcPreview->url(), m_mode == Mode::Video);
    });
    m_liveText = new LiveTextLayer(this);
    m_liveText->hide();

    // A PDF of several pages pages through with the bar's buttons (and Page Up and Page Down).
    m_pageBar = new PalettePlate(plateRadius, this);
    m_pageBar->setObjectName(QStringLiteral("pdfPageBar"));
    m_pagePrevious = makePreviewStepButton(
        "chevron.up", {QStringLiteral("go-up-symbolic"), QStringLiteral("go-up")}, m_pageBar);
    m_pagePrevious->setObjectName(QStringLiteral("pdfPagePrevious"));
    m_pagePrevious->setToolTip(tr("Previous page"));
    m_pageNext = makePreviewStepButton(
        "chevron.down", {QStringLiteral("go-down-symbolic"), QStringLiteral("go-down")}, m_pageBar);
    m_pageNext->setObjectName(QStringLiteral("pdfPageNext"));
    m_pageNext->setToolTip(tr("Next page"));
    m_pageLabel = new QLabel(m_pageBar);
    m_pageLabel->setObjectName(QStringLiteral("pdfPageNumber"));
    auto* pageRow = new QHBoxLayout(m_pageBar);
    pageRow->setContentsMargins(6, 2, 6, 2);
    pageRow->setSpacing(6);
    pageRow->addWidget(m_pagePrevious);
    pageRow->addWidget(m_pageLabel);
    pageRow->addWidget(m_pageNext);
    m_pageBar->hide();
    connect(m_pagePrevious, &QToolButton::clicked, this, [this] { stepPdfPage(-1); });
    connect(m_pageNext, &QToolButton::clicked, this, [this] { stepPdfPage(1); });
    // The translation counts from the start of the pan, so it is added to m_savedOffset, which
    // stays put until panEnded refits it. Adding it to m_offset would count earlier movement
    // twice.
    connect(m_liveText, &LiveTextLayer::panChanged, this, [this](QSizeF translation) {
        m_offsetAnimation.stop();
        m_offset = m_savedOffset + translation;
        updateLiveText();
        update();
    });
    connect(m_liveText, &LiveTextLayer::panEnded, this, [this] { refitOffset(); });

    // The wheel over the preview zooms; the event goes on to its own target too.
    m_wheelMonitor
        = std::make_unique<EventMonitorView>(this, QSet<QEvent::Type> {QEvent::Wheel}, [this](QEvent* event) {
              auto* wheel = static_cast<QWheelEvent*>(event);
              // The position is taken as relative to the window and mapped to this widget, since
              // wheelZoom compares it with the preview's own rectangle.
              const QPointF local = mapFrom(window(), wheel->position().toPoint());
              wheelZoom(local, wheel->angleDelta().y());
              return false;
          });

    if (states) {
        connect(states, &States::selectionChanged, this, &GalleryPreview::onSelectionChanged);
        // A change of the Live Text setting arrives here too: updateLiveText reads the setting
        // again and shows or hides the layer, and the repaint draws the picture whenever the layer
        // is off.
        connect(states, &States::changed, this, [this] {
            updateLiveText();
            update();
        });
    }
    // Brings up a selection that existed before the preview did; without states it settles on the
    // empty mode.
    onSelectionChanged();
}

GalleryPreview::~GalleryPreview()
{
    dropPlayer();
    // A volume holding the shown PDF can then be ejected.
    if (!m_pdfPath.isEmpty())
        PdfPagesView::letGo(m_pdfPath);
}

// The measured zoom is renewed before the pan is refitted to the new area. The refit is not
// animated, so the picture follows a window resize directly instead of trailing behind it.
void GalleryPreview::setContentArea(QSizeF contentArea, QSizeF windowSize)
{
    if (contentArea == m_contentArea && windowSize == m_windowSize)
        return;
    m_contentArea = contentArea;
    m_windowSize = windowSize;
    updateActualZoom();
    refitOffset(false);
    layoutChildren();
    update();
}

// --- what is shown ------------------------------------------------------------------------------------

void GalleryPreview::onSelectionChanged()
{
    const QList<FileItemPtr> selection = m_states ? m_states->selection() : QList<FileItemPtr>();
    const int count = int(selection.size());
    // The mode is worked out into a local first because the mediaStays test below still needs the
    // old m_mode and m_item to compare with.
    const Mode mode = modeFor(selection);
    // A new selection: the transform's report and an unlocked zoom go.
    m_opInProgress = false;
    m_wasError = false;
    if (!m_zoom.lockZoom)
        m_zoom.zoom.reset();
    // From here on, picture, carousel, page and transform results started for the earlier
    // selection no longer match and are ignored when they arrive.
    ++m_generation;
    // Publishing the same film or sound again must not restart it. The isPreparing test covers a
    // device file whose copy is still on its way, when there is no player yet to recognise it by.
    const bool mediaStays = (mode == Mode::Video || mode == Mode::Audio) && m_mode == mode && m_item
        && !selection.isEmpty() && m_item->url == selection.first()->url
        && (m_player || m_afcPreview->isPreparing());
    m_mode = mode;
    // Comes before showMedia, because dropping the player also removes the device copy that
    // showMedia may be about to prepare anew.
    if (!mediaStays)
        dropPlayer();
    m_item = count >= 1 ? selection.first() : nullptr;
    // Needs the new mode, item and generation, so it follows all three assignments. It runs for
    // other kinds of item as well, to let go of the previous PDF and hide the page bar.
    loadPdfPages();
    switch (mode) {
    case Mode::Single:
        reloadSingle(true);
        break;
    case Mode::Carousel:
        loadCarousel();
        break;
    case Mode::Video:
    case Mode::Audio:
        // When the same media stays, the running player or the pending copy is left as it is.
        if (!mediaStays)
            showMedia(mode == Mode::Video);
        break;
    default:
        m_images.clear();
        break;
    }
    layoutChildren();
    updateLiveText();
    update();
    emit stateChanged();
}

// The flag matters to painting in the empty mode alone, so a repaint is asked for only there and
// only when the value really changed.
void GalleryPreview::setShowsNoSelection(bool shows)
{
    if (std::exchange(m_showsNoSelection, shows) != shows && m_mode == Mode::None)
        update();
}

// The number of items decides before their type does: two films make a carousel, ten items are
// still a carousel, and eleven give the count. The MIME type is looked at for a single item.
GalleryPreview::Mode GalleryPreview::modeFor(const QList<FileItemPtr>& selection)
{
    const qsizetype count = selection.size();
    if (count == 0)
        return Mode::None;
    if (count > 10)
        return Mode::TooMany;
    if (count > 1)
        return Mode::Carousel;
    // The film test comes first, then the sound test; anything else is a picture (or an icon).
    const QString mime = previewMimeOf(*selection.first());
    if (mime.startsWith(QLatin1String("video")))
        return Mode::Video;
    if (mime.startsWith(QLatin1String("audio")))
        return Mode::Audio;
    return Mode::Single;
}

QSize GalleryPreview::decodeBounds() const
{
    // What the preview shows at most when fitted, in device pixels.
    const double ratio = devicePixelRatioF();
    // The widget's own size stands in until setContentArea has given a usable window size.
    const QSizeF area = m_windowSize.isValid() && !m_windowSize.isEmpty() ? m_windowSize : QSizeF(size());
    // Rounded up so that the copy is not a pixel short: 1000 × 700.5 points at a ratio of 1.5 give
    // 1500 × 1051 pixels. The floor of 256 keeps a very small window from asking for a tiny
    // picture.
    return QSize(std::max(int(std::ceil(area.width() * ratio)), 256),
        std::max(int(std::ceil(area.height() * ratio)), 256));
}

// Loads the picture of m_item. With resetView the pan returns to the centre, as for a new
// selection; without it the pan is kept as far as it still fits, as after a transform of the file.
void GalleryPreview::reloadSingle(bool resetView)
{
    if (!m_item)
        return;
    const quint64 generation = m_generation;
    const FileItemPtr item = m_item;
    // Both the immediate and the loaded picture pass through here. The order matters: applyPicture
    // sets m_imageSize, the zoom is measured from that, the pan is refitted to the resulting size,
    // and then ensureResolution can tell whether the copy is large enough.
    const auto show = [this, resetView](const GalleryImages::Picture& picture) {
        m_loading = false;
        applyPicture(picture);
        if (resetView) {
            m_offset = m_savedOffset = QSizeF();
        }
        updateActualZoom();
        refitOffset(false);
        ensureResolution();
        updateLiveText();
        update();
        emit stateChanged();
    };
    // A folder's picture is its icon: shown with the selection, not a paint after it.
    if (const std::optional<GalleryImages::Picture> picture = GalleryImages::pictureWithoutReading(*item)) {
        show(*picture);
        return;
    }
    m_loading = true;
    GalleryImages::load(
        item, decodeBounds(), this, [this, generation, item, show](GalleryImages::Picture picture) {
            // Only the load of the selection still shown is applied.
            if (generation != m_generation || m_item != item)
                return;
            show(picture);
        });
}

// The zoom and frame use the full size, not that of the decoded copy: a 6000 × 4000 photo decoded
// to 1500 × 1000 still counts as 6000 × 4000. A picture without a valid full size counts at the
// size of its image.
void GalleryPreview::applyPicture(const GalleryImages::Picture& picture)
{
    m_original = picture.image;
    m_imageSize = picture.fullSize.isValid() ? QSizeF(picture.fullSize) : QSizeF(picture.image.size());
    m_isImageFile = picture.isImageFile;
    m_imageHasAlpha = GalleryImages::hasAlpha(m_original);
    // An opaque picture sets the background choice back, so the next picture with transparent
    // parts starts without one.
    if (!m_imageHasAlpha)
        m_background = BackgroundColor::transparent;
    updateDisplayed();
}

// Builds m_displayed from m_original, which is left untouched so that another background can be
// drawn from the same pixels later. It must run after a change of the picture, its alpha flag or
// the background.
void GalleryPreview::updateDisplayed()
{
    m_displayed = m_imageHasAlpha && m_background != BackgroundColor::transparent
        ? GalleryImages::imageOnBackground(m_original, m_background)
        : m_original;
}

void GalleryPreview::loadCarousel()
{
    const QList<FileItemPtr> selection = m_states ? m_states->selection() : QList<FileItemPtr>();
    m_images.clear();
    // Each entry starts with a null image, which paintCarousel draws as a grey plate. The index
    // doubles as the id that places the card.
    for (qsizetype i = 0; i < selection.size(); ++i)
        m_images.append(CarouselImage {QImage(), int(i), selection[i]->fileName});
    const quint64 generation = m_generation;
    const QSize bounds(1200, 1200);
    // One after the other, in selection order: titles at once, pictures as they come.
    auto loadFrom = std::make_shared<std::function<void(int)>>();
    *loadFrom = [this, generation, selection, bounds, weakLoad = std::weak_ptr(loadFrom)](int i) {
        // The end of the chain: the picture after the last one is never asked for.
        if (i >= selection.size())
            return;
        GalleryImages::load(
            selection[i], bounds, this, [this, generation, i, weakLoad](GalleryImages::Picture picture) {
                // Returning here also stops the chain, so an outdated selection loads no further
                // pictures.
                if (generation != m_generation || m_mode != Mode::Carousel)
                    return;
                if (i < m_images.size())
                    m_images[i].image = std::move(picture.image);
                update();
                // The function refers to itself weakly, since a shared pointer to itself would
                // keep it alive for good. Once m_carouselChain lets go, the lock fails and loading
                // ends.
                if (const auto next = weakLoad.lock())
                    (*next)(i + 1);
            });
    };
    // The chain lives until the next selection replaces it.
    m_carouselChain = loadFrom;
    (*loadFrom)(0);
}

// A local file gets its player at once. For a device file this merely starts the copy, and the
// urlChanged handler in the constructor makes the player.
void GalleryPreview::showMedia(bool video)
{
    if (!m_item)
        return;
    if (m_item->isOnIDevice) {
        // Played from a private copy: the player comes when the copy is there.
        m_afcPreview->prepare(m_item->url);
        return;
    }
    makePlayer(m_item->url, video);
}

void GalleryPreview::makePlayer(const QUrl& url, bool video)
{
    auto* factory = loadedModule<MediaPlayerFactory>();
    // Without the player module the preview stays empty; dropPlayer and layoutChildren both cope
    // with a null m_player.
    if (!factory)
        return;
    m_player = factory->makePlayer(url, video, this);
    m_player->setObjectName(video ? QStringLiteral("galleryVideo") : QStringLiteral("galleryAudio"));
    m_mediaUrl = url;
    m_player->show();
    // A 16/9 frame stands in until the film's own aspect has been read, so the player can be laid
    // out at once.
    m_videoAspect = 16.0 / 9.0;
    layoutChildren();
    if (video) {
        // Its own generation: a selection published again with the same film keeps the player.
        const quint64 generation = ++m_mediaGeneration;
        const FileItemPtr item = m_item;
        GalleryMedia::loadAspect(localFilePath(url), this, [this, generation, item](double aspect) {
            // A set-up that finishes after the film was replaced changes nothing.
            if (generation != m_mediaGeneration || !m_player || m_item != item)
                return;
            m_videoAspect = aspect;
            layoutChildren();
            update();
        });
    }
}

// Also called when there is no player, because a device copy may exist or be under way before one
// is made. When there is one, the raised m_mediaGeneration makes a pending aspect result for the
// old film fall away.
void GalleryPreview::dropPlayer()
{
    // The device copy goes with the media view.
    m_afcPreview->removeTemporaryCopy();
    m_mediaUrl.clear();
    if (!m_player)
        return;
    // Deleting the player stops it and lets its file go.
    ++m_mediaGeneration;
    m_player->hide();
    delete m_player;
    m_player = nullptr;
}

QSizeF GalleryPreview::playerFrame() const
{
    const double maxWidth = 0.9 * m_windowSize.width();
    // The smaller of window and preview height limits the player. A 1000 × 700 window with a
    // preview 600 high gives 900 × 540.
    const double maxHeight = 0.9 * std::min(m_windowSize.height(), double(height()));
    // Sound has no picture to follow, so its frame has a fixed upper size: 480 × 240 in a space of
    // 900 × 540.
    if (m_mode == Mode::Audio)
        return {std::min(maxWidth, 480.0), std::min(maxHeight, 240.0)};
    // The player's control bar sits under the picture.
    const double bar = 40;
    // The bar's height is taken off before the picture is fitted and added again afterwards, so
    // both together stay within the limit: of 540 pixels, 500 are left for the picture. The aspect
    // thus applies to the picture alone.
    const QSizeF picture
        = GalleryGeometry::videoFrame(maxWidth, std::max(maxHeight - bar, 0.0), m_videoAspect);
    return {picture.width(), picture.height() + bar};
}

// --- the pages of a PDF -------------------------------------------------------------------------------

void GalleryPreview::loadPdfPages()
{
    // Paging needs a file that can be opened by its path, so a PDF on a device shows just its
    // picture and gets no page bar.
    const bool pdf = m_mode == Mode::Single && m_item && !m_item->isOnIDevice && m_item->url.isLocalFile()
        && previewMimeOf(*m_item) == u"application/pdf";
    // An empty path means that no PDF is shown; the destructor and the checks below rely on this.
    const QString path = pdf ? m_item->path() : QString();
    if (!m_pdfPath.isEmpty() && m_pdfPath != path)
        PdfPagesView::letGo(m_pdfPath);
    m_pdfPath = path;
    // The old sizes and page number go before the new ones are read, so the bar of the previous
    // document does not linger over this one.
    m_pdfPageSizes.clear();
    m_pdfPage = 0;
    updatePageBar();
    if (path.isEmpty())
        return;
    // The first page comes as the document's picture; the page count is read meanwhile.
    const quint64 generation = m_generation;
    QPointer<GalleryPreview> self(this);
    DispatchQueue::global().async([self, path, generation] {
        PdfRenderer* renderer = loadedModule<PdfRenderer>();
        QList<QSizeF> sizes = renderer ? renderer->pageSizes(encodedFileName(path)) : QList<QSizeF>();
        DispatchQueue::main().async([self, path, generation, sizes = std::move(sizes)] {
            // Tested on the main queue, where the preview lives: it may be gone, or the selection
            // or document may have changed while the pages were being read.
            if (!self || self->m_generation != generation || self->m_pdfPath != path)
                return;
            self->m_pdfPageSizes = sizes;
            self->updatePageBar();
        });
    });
}

// Turns by delta pages and says whether a turn was started. The target is clamped first, so
// stepping back from the first page gives the page already shown and returns false, as does
// stepping on from the last. Raising m_generation makes quick steps supersede one another: just
// the page asked for last is applied.
bool GalleryPreview::stepPdfPage(int delta)
{
    const int page = std::clamp(m_pdfPage + delta, 0, std::max(pdfPageCount() - 1, 0));
    if (m_mode != Mode::Single || pdfPageCount() < 2 || page == m_pdfPage)
        return false;
    m_pdfPage = page;
    // A page asked for replaces whatever picture is still on its way.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // The bar shows the new number at once, while the old page stays in view until the new one is
    // rendered.
    updatePageBar();
    QPointer<GalleryPreview> self(this);
    DispatchQueue::global().async([self, path = m_pdfPath, page, bounds = decodeBounds(), generation] {
        PdfRenderer* renderer = loadedModule<PdfRenderer>();
        QImage image = renderer ? renderer->page(encodedFileName(path), page, bounds, nullptr) : QImage();
        DispatchQueue::main().async([self, image = std::move(image), generation] {
            if (!self || self->m_generation != generation)
                return;
            self->m_loading = false;
            // When rendering fails, the picture shown before stays. A page is marked as not being
            // an image file, so ensureResolution does not try to decode it again for zooming.
            if (!image.isNull())
                self->applyPicture({image, image.size(), false, std::nullopt});
            self->m_offset = self->m_savedOffset = QSizeF();
            self->updateActualZoom();
            self->refitOffset(false);
            self->updateLiveText();
            self->update();
            emit self->stateChanged();
        });
    });
    // Announces the loading state and the new page now; the finished page is announced separately.
    emit stateChanged();
    return true;
}

void GalleryPreview::updatePageBar()
{
    const int count = pdfPageCount();
    const bool shown = m_mode == Mode::Single && count > 1;
    m_pageBar->setVisible(shown);
    if (!shown)
        return;
    // m_pdfPage counts from 0 and the label from 1. Page 0 of 5 reads "Page 1 of 5", with the
    // previous button disabled and the next one enabled because 0 < 4.
    m_pageLabel->setText(tr("Page %1 of %2").arg(m_pdfPage + 1).arg(count));
    m_pagePrevious->setEnabled(m_pdfPage > 0);
    m_pageNext->setEnabled(m_pdfPage < count - 1);
    // The label's width changes with its text, so the bar is sized and centred again.
    layoutChildren();
}

// --- zoom and pan -------------------------------------------------------------------------------------

QRectF GalleryPreview::imageFrame() const
{
    // The pan shifts the centre: in an 800 × 600 preview, a picture drawn at 400 × 300 with an
    // offset of (50, -20) is centred on (450, 280) and starts at (250, 130).
    const QSizeF drawn = GalleryGeometry::drawnSize(m_imageSize, m_zoom, m_contentArea, m_windowSize);
    const QPointF center = QRectF(rect()).center() + QPointF(m_offset.width(), m_offset.height());
    return {center.x() - drawn.width() / 2, center.y() - drawn.height() / 2, drawn.width(), drawn.height()};
}

// Measures the zoom from the size actually drawn, so m_actualZoom is meaningful for a fitted
// picture too, when m_zoom.zoom holds no value.
void GalleryPreview::updateActualZoom()
{
    const QSizeF drawn = GalleryGeometry::drawnSize(m_imageSize, m_zoom, m_contentArea, m_windowSize);
    m_actualZoom = GalleryGeometry::measuredZoom(drawn, m_imageSize);
}

// Brings the pan back within what the drawn size and the areas allow. m_savedOffset takes the
// target at once, even while m_offset is still gliding towards it, so a drag begun during the
// animation starts from the resting place.
void GalleryPreview::refitOffset(bool animated)
{
    const QSizeF drawn = GalleryGeometry::drawnSize(m_imageSize, m_zoom, m_contentArea, m_windowSize);
    const QSizeF target = GalleryGeometry::refitOffset(m_offset, drawn, m_contentArea, m_windowSize);
    m_savedOffset = target;
    if (animated && isVisible())
        setOffsetAnimated(target);
    else {
        m_offsetAnimation.stop();
        m_offset = target;
    }
    updateLiveText();
    update();
}

void GalleryPreview::setOffsetAnimated(QSizeF target)
{
    // Stopped before m_offset is read as the start value, so a new glide begins where the last one
    // left the picture.
    m_offsetAnimation.stop();
    if (m_offset == target)
        return;
    m_offsetAnimation.setStartValue(m_offset);
    m_offsetAnimation.setEndValue(target);
    m_offsetAnimation.start();
}

// The first step from a fitted picture starts at the zoom seen on screen, not at 1. It also turns
// the fit into a set zoom, which stays until an unlocked selection change or the release of the
// lock clears it.
void GalleryPreview::zoomIn()
{
    m_zoom.zoom = GalleryGeometry::zoomInStep(m_zoom.zoom.value_or(m_actualZoom));
    m_actualZoom = *m_zoom.zoom;
    refitOffset();
    ensureResolution();
    emit stateChanged();
}

// Mirrors zoomIn, but without ensureResolution: a picture drawn smaller needs no more pixels than
// the copy already has.
void GalleryPreview::zoomOut()
{
    m_zoom.zoom = GalleryGeometry::zoomOutStep(m_zoom.zoom.value_or(m_actualZoom));
    m_actualZoom = *m_zoom.zoom;
    refitOffset();
    emit stateChanged();
}

// Writing the measured zoom into m_zoom.zoom turns a fitted size into a fixed one, which
// onSelectionChanged then leaves alone while the lock is on.
void GalleryPreview::setLockZoom(bool lock)
{
    if (m_zoom.lockZoom == lock)
        return;
    m_zoom.lockZoom = lock;
    // Locking keeps the zoom in force; releasing lets the picture fit again.
    if (lock)
        m_zoom.zoom = m_actualZoom;
    else
        m_zoom.zoom.reset();
    updateActualZoom();
    refitOffset();
    emit stateChanged();
}

// Returns whether the wheel was turned over a single picture, not whether the zoom changed: a
// delta that yields no new zoom still gives true.
bool GalleryPreview::wheelZoom(QPointF position, int verticalDelta)
{
    if (m_mode != Mode::Single || !rect().contains(position.toPoint()))
        return false;
    const std::optional<float> next = GalleryGeometry::wheelZoom(m_actualZoom, verticalDelta);
    if (!next)
        return true;
    m_zoom.zoom = *next;
    m_actualZoom = *next;
    // Not animated, because wheel events follow each other quickly and the picture should keep up
    // with them.
    refitOffset(false);
    ensureResolution();
    emit stateChanged();
    return true;
}

// Loads a larger copy of an image file when the drawn size asks for more pixels than m_original
// has. Icons, thumbnails and PDF pages are left out, as m_isImageFile is false for them.
void GalleryPreview::ensureResolution()
{
    if (!m_isImageFile || !m_item || m_original.isNull() || m_imageSize.isEmpty())
        return;
    const double ratio = devicePixelRatioF();
    const QSizeF drawn = GalleryGeometry::drawnSize(m_imageSize, m_zoom, m_contentArea, m_windowSize) * ratio;
    // A picture holds no more detail than its own pixels, so enlarging beyond its full size asks
    // for nothing further.
    QSizeF wanted = drawn.boundedTo(m_imageSize);
    const double pixels = wanted.width() * wanted.height();
    // Both sides shrink by the square root of the excess, which keeps their proportion: 12000 ×
    // 8000 is 96 million pixels, the factor is about 0.816, and about 9798 × 6532 is decoded.
    if (pixels > double(previewZoomPixelBudget))
        wanted *= std::sqrt(double(previewZoomPixelBudget) / pixels);
    // Five percent of slack spares a new decoding for small differences: a copy 1000 pixels wide
    // serves up to 1050.
    if (wanted.width() <= m_original.width() * 1.05 && wanted.height() <= m_original.height() * 1.05)
        return;
    const quint64 generation = m_generation;
    // A counter of its own lets a later zoom step replace an earlier one without cancelling the
    // other work tied to m_generation.
    const quint64 resolution = ++m_resolutionGeneration;
    const FileItemPtr item = m_item;
    const QString path = item->path();
    const QSize bounds = wanted.toSize();
    QPointer<GalleryPreview> self(this);
    // Decoded again, larger, off the interface thread; the smaller copy stays shown meanwhile.
    GalleryImages::load(
        item, bounds, this, [this, generation, resolution, item](GalleryImages::Picture picture) {
            // A load that falls back to an icon or thumbnail is refused here, so it cannot take
            // the place of the good copy already shown.
            if (generation != m_generation || resolution != m_resolutionGeneration || m_item != item
                || !picture.isImageFile)
                return;
            // Only the pixels are exchanged. m_imageSize, zoom and pan stay, so the picture
            // sharpens in place without moving.
            m_original = std::move(picture.image);
            updateDisplayed();
            updateLiveText();
            update();
        });
}

// --- background and transforms ------------------------------------------------------------------------

void GalleryPreview::setBackground(BackgroundColor color)
{
    if (m_background == color)
        return;
    m_background = color;
    // Recomposes from m_original, so switching from black to white leaves no trace of the first
    // colour.
    updateDisplayed();
    updateLiveText();
    update();
    emit stateChanged();
}

// Runs one transform at a time on the first selected item; further calls return until the result
// is in or a new selection clears the flag. The outcome is reported through m_wasError and
// stateChanged.
void GalleryPreview::transformSelectedImage(int code)
{
    if (m_opInProgress || !m_states || m_states->selection().isEmpty())
        return;
    const FileItemPtr item = m_states->selection().first();
    m_opInProgress = true;
    m_wasError = false;
    emit stateChanged();
    const quint64 generation = m_generation;
    QPointer<GalleryPreview> self(this);
    FileOperation::create(m_states)->rotateImage(
        *item, imageTransformFromCode(code), [self, generation, item](std::exception_ptr failure) {
            // A result that comes after a selection change belongs to another item, whose report
            // onSelectionChanged has already cleared.
            if (!self || generation != self->m_generation)
                return;
            self->m_opInProgress = false;
            self->m_wasError = bool(failure);
            // The preview shows the file as it is now.
            if (!failure && self->m_item == item)
                self->reloadSingle(false);
            emit self->stateChanged();
        });
}

// --- carousel -----------------------------------------------------------------------------------------

void GalleryPreview::dragCarousel(double translation)
{
    // A card still gliding to its rest would otherwise go on writing m_dragging against the
    // pointer.
    m_carouselAnimation.stop();
    // A hundred pixels turn the carousel by one card: from card 2, a drag of 150 pixels gives
    // position 3.5.
    m_dragging = m_snapped + translation / 100;
    update();
}

void GalleryPreview::endCarouselDrag(double predictedTranslation)
{
    const int count = int(m_images.size());
    // A drag over no pictures turns nothing.
    if (count == 0)
        return;
    // The rest is reckoned from m_snapped, where the drag began, and the predicted length;
    // m_dragging serves below as the start of the animation.
    const double rest = GalleryGeometry::carouselRest(m_snapped, predictedTranslation, count);
    m_snapped = rest;
    // The shortest way round to the resting card.
    const double from = m_dragging;
    // The remainder picks the nearer way round. With 5 cards, from 4.6 to card 0, the difference
    // of -4.6 becomes 0.4, so the carousel moves on to 5.0 instead of turning back past all the
    // others.
    const double to = from + std::remainder(rest - from, double(count));
    m_carouselAnimation.stop();
    m_carouselAnimation.setStartValue(from);
    m_carouselAnimation.setEndValue(to);
    // The end value can lie a whole turn away from the rest, like 5.0 and 0 above. Both show the
    // same arrangement, so putting m_dragging back to the rest is not visible and keeps the
    // position from growing turn after turn.
    connect(
        &m_carouselAnimation, &QVariantAnimation::finished, this,
        [this, rest] {
            m_dragging = rest;
            update();
        },
        Qt::SingleShotConnection);
    m_carouselAnimation.start();
}

// --- mouse --------------------------------------------------------------------------------------------

void GalleryPreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A set m_pressAt marks a left press in progress; the move and release handlers ignore events
    // without it.
    m_pressAt = event->position();
    m_dragActive = false;
    m_lastMove = event->position();
    m_lastMoveTime = QDateTime::currentMSecsSinceEpoch();
    m_velocity = 0;
    event->accept();
}

void GalleryPreview::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    const QPointF translation = event->position() - *m_pressAt;
    // The threshold applies until the drag begins, so moving back near the press point later does
    // not end it. A movement of (6, 8) is exactly 10 pixels and starts one.
    if (!m_dragActive && std::hypot(translation.x(), translation.y()) < previewDragThreshold)
        return;
    m_dragActive = true;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Pixels per millisecond between the last two moves. Two events in the same millisecond keep
    // the earlier speed, which avoids a division by zero.
    if (now > m_lastMoveTime)
        m_velocity = (event->position().x() - m_lastMove.x()) / double(now - m_lastMoveTime);
    m_lastMove = event->position();
    m_lastMoveTime = now;
    if (m_mode == Mode::Single) {
        m_offsetAnimation.stop();
        // Measured from the press, so rounding does not add up over many moves. The pan may run
        // past its limits here; the release brings it back.
        m_offset = m_savedOffset + QSizeF(translation.x(), translation.y());
        updateLiveText();
        update();
    } else if (m_mode == Mode::Carousel) {
        dragCarousel(translation.x());
    }
}

void GalleryPreview::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    emit contextMenuRequested(event->globalPos());
}

void GalleryPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    const QPointF translation = event->position() - *m_pressAt;
    // Kept before the press state is cleared, since the code below still has to tell a drag from a
    // click.
    const bool dragged = m_dragActive;
    m_pressAt.reset();
    m_dragActive = false;
    if (!dragged)
        return;
    if (m_mode == Mode::Single) {
        refitOffset();
    } else if (m_mode == Mode::Carousel) {
        // A flick carries on: about a fifth of a second at the speed it ended with.
        const double predicted = translation.x() + m_velocity * 200;
        // The velocity is in pixels per millisecond: a drag of 80 pixels ending at 0.5 counts as
        // 80 + 100 = 180.
        endCarouselDrag(predicted);
    }
}

// --- layout and painting ------------------------------------------------------------------------------

void GalleryPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void GalleryPreview::layoutChildren()
{
    // The arrows step from one item to the next, so they show for exactly one selected item and
    // not for a carousel.
    const bool stepping = m_mode != Mode::None && m_states && m_states->selection().size() == 1;
    m_stepLeft->setVisible(stepping);
    m_stepRight->setVisible(stepping);
    const int middle = height() / 2 - m_stepLeft->height() / 2;
    m_stepLeft->move(8, middle);
    m_stepRight->move(width() - m_stepRight->width() - 8, middle);
    // A player is created later than the buttons and would lie above them, so they are raised
    // again at each layout.
    m_stepLeft->raise();
    m_stepRight->raise();
    if (m_pageBar->isVisible()) {
        m_pageBar->adjustSize();
        m_pageBar->move((width() - m_pageBar->width()) / 2, 8);
        m_pageBar->raise();
    }
    if (m_player) {
        // Centred in the preview; toAlignedRect rounds outwards to whole pixels, so the player is
        // not made smaller than its computed frame.
        const QSizeF frame = playerFrame();
        const QRectF area(rect());
        m_player->setGeometry(QRectF(area.center().x() - frame.width() / 2,
            area.center().y() - frame.height() / 2, frame.width(), frame.height())
                                  .toAlignedRect());
    }
}

// Shows the layer for a single loaded picture while the setting is on and passes it the current
// picture and frame. It must be called after a change of picture, zoom or pan, because paintEvent
// leaves the picture to the layer while it is visible.
void GalleryPreview::updateLiveText()
{
    const bool on = m_states && m_states->liveText.value() && m_mode == Mode::Single && !m_original.isNull();
    m_liveText->setVisible(on);
    if (!on)
        return;
    m_liveText->setGeometry(rect());
    // The file's path goes along for image files alone; for an icon, a thumbnail or a PDF page the
    // layer gets an empty string.
    m_liveText->setPicture(
        m_item ? m_item->url.toUrl() : QUrl(), m_displayed, m_isImageFile ? m_item->path() : QString());
    m_liveText->setImageFrame(imageFrame());
    // The layer covers the whole preview, so the buttons and the page bar are raised after it;
    // otherwise they would be hidden beneath it.
    m_liveText->raise();
    m_stepLeft->raise();
    m_stepRight->raise();
    m_pageBar->raise();
}

void GalleryPreview::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int count = m_states ? int(m_states->selection().size()) : 0;
    switch (m_mode) {
    case Mode::None: {
        if (!m_showsNoSelection)
            break;
        QFont font = this->font();
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setOpacity(0.25);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect(), Qt::AlignCenter, tr("No selection"));
        break;
    }
    case Mode::Single: {
        // The Live Text layer draws the picture itself while it is on.
        if (m_displayed.isNull() || m_liveText->isVisible())
            break;
        const QRectF frame = imageFrame();
        // Only the part in view is drawn: a large zoom never paints the whole enlarged picture.
        const QRectF visible = frame.intersected(QRectF(rect()));
        if (visible.isEmpty())
            break;
        // Converts from frame to image pixels: with a copy 1500 wide in a frame of 6000 the factor
        // is 0.25, so a view starting 2000 pixels into the frame reads from column 500. The empty
        // test above rules out a frame of zero width.
        const double sx = m_displayed.width() / frame.width();
        const double sy = m_displayed.height() / frame.height();
        const QRectF source((visible.left() - frame.left()) * sx, (visible.top() - frame.top()) * sy,
            visible.width() * sx, visible.height() * sy);
        painter.drawImage(visible, m_displayed, source);
        break;
    }
    case Mode::Carousel:
        paintCarousel(painter);
        break;
    case Mode::TooMany:
        paintTooMany(painter, count);
        break;
    case Mode::Video:
    case Mode::Audio:
        if (m_player) {
            // A thin separator-coloured border around the player.
            painter.setPen(QPen(palette().color(QPalette::Mid), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(m_player->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5));
        }
        break;
    }
}

void GalleryPreview::paintCarousel(QPainter& painter)
{
    const int count = int(m_images.size());
    if (count == 0)
        return;
    struct Placed
    {
        const CarouselImage* image;
        GalleryGeometry::Card card;
    };
    QList<Placed> placed;
    // Keeps pointers to the entries instead of copies; m_images does not change while painting.
    for (const CarouselImage& image : m_images)
        placed.append({&image, GalleryGeometry::carouselCard(image.id, count, m_dragging)});
    // Back to front.
    std::sort(
        placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.card.z < b.card.z; });
    const QPointF center = QRectF(rect()).center();
    const QFontMetricsF metrics(font());
    for (const Placed& entry : placed) {
        const QImage& image = entry.image->image;
        // A picture still on its way takes up a square of 160 pixels.
        QSizeF size = image.isNull() ? QSizeF(160, 160) : QSizeF(image.size());
        const double maxWidth = std::min(size.width(), 0.7 * m_windowSize.width());
        const double maxHeight
            = std::min(size.height(), 0.8 * std::min(m_windowSize.height(), double(height()) - 40));
        // The maxima include the image's own size, so nothing is enlarged. A 1200 × 800 picture,
        // in a window of 1000 × 700 and a preview 540 high, may take 700 × 400 and becomes 600 ×
        // 400. The floor of 1 keeps the target positive in a tiny window.
        size.scale(QSizeF(std::max(maxWidth, 1.0), std::max(maxHeight, 1.0)), Qt::KeepAspectRatio);
        painter.save();
        // Moved first and scaled second, so the card shrinks about its own centre and its x stays
        // in preview pixels.
        painter.translate(center.x() + entry.card.x, center.y());
        painter.scale(entry.card.scale, entry.card.scale);
        painter.setOpacity(std::clamp(entry.card.opacity, 0.0, 1.0));
        // Picture, gap and title are centred together: with 400 pixels of picture and a 17 pixel
        // font the total is 423, so the picture starts 211.5 above the centre.
        const double total = size.height() + metrics.height() + 6;
        const QRectF frame(-size.width() / 2, -total / 2, size.width(), size.height());
        if (image.isNull()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette().color(QPalette::Mid));
            painter.drawRoundedRect(frame, 8, 8);
        } else {
            painter.drawImage(frame, image);
        }
        painter.setPen(palette().color(QPalette::Text));
        // At least 200 pixels wide, so that a narrow picture does not squeeze its title.
        const QRectF title(-std::max(size.width(), 200.0) / 2, frame.bottom() + 6,
            std::max(size.width(), 200.0), metrics.height());
        // Shortened in the middle, which keeps the beginning of the name and its extension
        // readable.
        painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine,
            metrics.elidedText(isolatedText(entry.image->title), Qt::ElideMiddle, title.width()));
        painter.restore();
    }
}

void GalleryPreview::paintTooMany(QPainter& painter, int count)
{
    const QPointF center = QRectF(rect()).center();
    // The pages are at most 220 × 176. The height also gives way to a low preview, less 40 pixels:
    // a height of 200 leaves 0.7 × 200 - 40 = 100.
    const double width = std::min(0.6 * m_windowSize.width(), 220.0);
    const double height
        = std::min(0.7 * std::min(m_windowSize.height(), double(this->height())) - 40, width * 0.8);
    // A stack of three blank pages.
    painter.save();
    // Drawn from the back page to the front one. Each page further back lies 10 pixels more to the
    // right and up and is more transparent: its alpha is 195 at the back, 225 in the middle and
    // 255 in front.
    for (int i = 2; i >= 0; --i) {
        const QRectF page(
            center.x() - width / 2 + i * 10, center.y() - height / 2 - 20 - i * 10, width, height);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.setBrush(QColor(255, 255, 255, 255 - i * 30));
        painter.drawRoundedRect(page, 10, 10);
    }
    QFont big = font();
    big.setPixelSize(48);
    big.setWeight(QFont::Thin);
    painter.setFont(big);
    painter.setPen(QColor(0, 0, 0, 128));
    // The same rectangle as the front page, so the number and the word are centred on it.
    const QRectF stack(center.x() - width / 2, center.y() - height / 2 - 20, width, height);
    // Cutting 22 pixels off the bottom lifts the number by 11; the word below loses 46 at the top
    // and drops by 23, which sets the two lines apart.
    painter.drawText(stack.adjusted(0, 0, 0, -22), Qt::AlignCenter, QString::number(count));
    QFont word = font();
    word.setPixelSize(18);
    word.setWeight(QFont::Light);
    painter.setFont(word);
    // The pages are white in any appearance, so their text is black instead of taking the
    // palette's colour. The note further down lies on the preview itself and does follow the
    // palette.
    painter.setPen(Qt::black);
    painter.drawText(stack.adjusted(0, 46, 0, 0), Qt::AlignCenter, tr("items"));
    QFont note = font();
    note.setPixelSize(12);
    painter.setFont(note);
    painter.setOpacity(0.5);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRectF(0, stack.bottom() + 8, this->width(), 20), Qt::AlignCenter,
        tr("Preview is available with up to 10 selected items."));
    painter.restore();
}
