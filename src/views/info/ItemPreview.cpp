/*
 * Shows a picture, a live document preview, the first lines of a text or a film player for the
 * item in the info panel. showItem picks among them, and slow reading runs on a background queue
 * whose results return to the main queue. Two counters guard those returns: m_generation for
 * pictures and texts, m_playerRun for the player, so a result that comes too late is dropped.
 * Files on a device are first copied, and onDeviceCopy continues when the copy arrives. clearItem
 * stops all of this and must run before another section takes over the item.
 */
#include "views/info/ItemPreview.h"

#include "model/devices/AFCLocalPreview.h"
#include "model/info/MediaMetadata.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/LoadableModule.h"
#include "platform/PreviewContent.h"
#include "platform/ThemeIcons.h"
#include "views/quicklook/MediaPlayerModule.h"
#include "views/quicklook/QLImage.h"
#include "views/quicklook/UniformWidthFont.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

PreviewPictureLabel::PreviewPictureLabel(QWidget* parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(1);
}

void PreviewPictureLabel::setPicture(const QImage& image, double height)
{
    m_image = image;
    m_height = height;
    applyHeight();
    update();
}

void PreviewPictureLabel::setPoster(bool poster)
{
    m_poster = poster;
    setCursor(poster ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void PreviewPictureLabel::applyHeight()
{
    // The height is given for 293 points of width: it follows the width the panel grants.
    const double width = std::max(1, this->width());
    // A picture given as 220 high becomes 220 * 340 / 293, about 255, in a label 340 wide. The
    // result depends on the width alone, so the resize that setFixedHeight causes leads to the
    // same height and stops there.
    setFixedHeight(std::max(0, int(std::lround(m_height * width / 293.0))));
}

void PreviewPictureLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    applyHeight();
    if (m_cover)
        m_cover->setGeometry(rect());
}

void PreviewPictureLabel::setCover(QWidget* cover)
{
    m_cover = cover;
    if (cover) {
        // Setting the parent also makes this label the owner of the cover, which ItemPreview
        // creates without one.
        cover->setParent(this);
        cover->setGeometry(rect());
    }
}

void PreviewPictureLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // A visible cover fills the whole label, so the picture, the play mark and the frame under it
    // are left out.
    if (m_cover && m_cover->isVisible())
        return;
    if (!m_image.isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretched to the frame, as the picture's height was made to keep its proportions.
        painter.drawImage(rect(), m_image);
    }
    // The painter above is gone at the end of its block; two painters may not be active on one
    // widget at once.
    QPainter painter(this);
    if (m_poster) {
        // The play mark is 72 across at most and shrinks with a small picture: a label of 200 by
        // 50 gets a circle of 50.
        const int side = std::min(72, std::min(width(), height()));
        const QRect circle(rect().center() - QPoint(side / 2, side / 2), QSize(side, side));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(circle.adjusted(-2, -2, 2, 2));
        painter.setBrush(QColor(255, 255, 255, 204));
        painter.drawEllipse(circle);
        const QPointF c = circle.center();
        // For a circle of 72 this is about 15.8. The triangle reaches 0.6 of it to the left and
        // all of it to the right, which makes it look centred by weight.
        const double r = side * 0.22;
        const QPointF triangle[3]
            = {{c.x() - r * 0.6, c.y() - r}, {c.x() - r * 0.6, c.y() + r}, {c.x() + r, c.y()}};
        painter.setBrush(QColor(0, 0, 0, 170));
        painter.drawPolygon(triangle, 3);
    }
    if (height() > 0) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, so
        // without the adjustment the right and bottom edges would fall outside the label.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PreviewPictureLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the picture before the release doesn't count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

ItemPreview::ItemPreview(QWidget* parent)
    : InfoSection(parent)
    , m_column(new QVBoxLayout(this))
    , m_picture(new PreviewPictureLabel(this))
    , m_quickLook(new QLImage)
    , m_text(new QPlainTextEdit(this))
    , m_afcPreview(new AFCLocalPreview(this))
{
    connect(m_afcPreview, &AFCLocalPreview::urlChanged, this, &ItemPreview::onDeviceCopy);
    // The live preview takes the picture's frame, at the height the item's thumbnail gives it.
    m_picture->setCover(m_quickLook);
    m_quickLook->hide();
    m_column->setContentsMargins(0, 2, 0, 4);
    m_column->setSpacing(8);
    m_column->addWidget(m_picture);
    m_text->setReadOnly(true);
    m_text->setTabChangesFocus(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(uniformWidthFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    // A page of the panel's width in the proportions of the pictures asked for.
    m_text->setFixedHeight(424);
    m_text->hide();
    m_column->addWidget(m_text);
    connect(m_picture, &PreviewPictureLabel::clicked, this, [this] {
        if (isPoster())
            startPlayer();
    });
    hide();
}

ItemPreview::~ItemPreview()
{
    // Tells a running load to give up early. Results already on their way find the QPointer empty
    // and do nothing.
    if (m_cancelled)
        m_cancelled->store(true);
}

void ItemPreview::setAlternatives(const QList<InfoSection*>& sections)
{
    m_alternatives.clear();
    for (InfoSection* section : sections)
        m_alternatives.append(section);
}

bool ItemPreview::applies(const FileItem& item, bool gallery)
{
    // In the gallery view only folders get a preview here.
    return !gallery || item.isDirectory;
}

bool ItemPreview::wantsQuickLook(FileItem& item)
{
    if ((!item.url.isLocalFile() && !item.isOnIDevice) || item.isDirectory || item.isAwaitingDownload()
        || !item.needsQLPreview())
        return false;
    // Office documents have no live renderer here: they keep their thumbnail or icon.
    const QString mimeType = item.contentType ? item.contentType->preferredMimeType() : QString();
    return PreviewLoading::kindFor(mimeType, false) != PreviewContent::Kind::Info;
}

void ItemPreview::reloadItem(const InfoItem& item)
{
    // With the same file pointer showItem returns early, so a playing film goes on and the picture
    // isn't loaded again. The flipped flag below makes the next setItem call differ from the last
    // although the URL is the same.
    showItem(item, true);
    // The window asked for the item again: the live preview reads its file once more.
    m_quickLookUpdate = !m_quickLookUpdate;
    if (const std::optional<QUrl> url = localUrl(); m_usesQuickLook && url)
        m_quickLook->setItem(*url, m_quickLookUpdate);
}

std::optional<QUrl> ItemPreview::localUrl() const
{
    if (!m_item.file)
        return std::nullopt;
    if (m_item.file->isOnIDevice)
        return m_afcPreview->url();
    return m_item.file->url.toUrl();
}

void ItemPreview::onDeviceCopy()
{
    const std::optional<QUrl> url = m_afcPreview->url();
    if (!url || !m_item.file || !m_item.file->isOnIDevice)
        return;
    if (m_usesQuickLook) {
        m_quickLook->setItem(*url, m_quickLookUpdate);
        m_quickLook->show();
    } else if (m_isVideo && m_playRequested) {
        // Reached only if the poster was clicked before the copy was there; otherwise the film
        // waits for a click.
        startPlayer();
    }
}

void ItemPreview::showItem(const InfoItem& item, bool sameItem)
{
    // Compared before m_item is overwritten. A new file object counts as a new item even when the
    // caller says it is the same.
    const bool newItem = !sameItem || m_item.file != item.file;
    m_item = item;
    const bool gallery = item.global && item.global->applied.view == FileViewType::Gallery;
    // A sound's player or a short text's editor, shown before it, takes the item.
    const bool taken = item.file && !item.file->isVideo
        && std::any_of(m_alternatives.begin(), m_alternatives.end(),
            [](const QPointer<InfoSection>& section) { return section && !section->isHidden(); });
    // The other sections must have handled this item already, as their being hidden or not decides
    // here. A film is exempt and stays with this section.
    if (!item.file || taken || !applies(*item.file, gallery)) {
        clearItem();
        // clearItem has just dropped the file from m_item, so the item is stored once more.
        m_item = item;
        hide();
        return;
    }
    show();
    if (!newItem)
        return;
    m_isVideo = item.file->isVideo;
    // Also cancels a player still being prepared for the previous item, by moving m_playerRun on.
    closePlayer();
    m_playRequested = false;
    m_picture->setPoster(m_isVideo);
    m_usesQuickLook = !m_isVideo && wantsQuickLook(*item.file);
    // A film or a live document on a device is read from a private copy; until it is there the
    // item shows its picture (a film its poster).
    if (item.file->isOnIDevice && (m_isVideo || m_usesQuickLook))
        m_afcPreview->prepare(item.file->url);
    else
        m_afcPreview->removeTemporaryCopy();
    const std::optional<QUrl> url = localUrl();
    if (m_usesQuickLook && url)
        m_quickLook->setItem(*url, m_quickLookUpdate);
    else
        m_quickLook->stop();
    // A device document without its copy keeps the cover hidden, so the picture beneath is painted
    // until onDeviceCopy shows the live preview.
    m_quickLook->setVisible(m_usesQuickLook && url);
    reloadPreviewImage();
}

void ItemPreview::clearItem()
{
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
    // The flag stops work still running; the new number rejects results that were finished and
    // queued before the flag was set.
    ++m_generation;
    closePlayer();
    // Nothing is read or played for an item no longer shown.
    m_quickLook->stop();
    m_quickLook->hide();
    m_usesQuickLook = false;
    m_playRequested = false;
    m_afcPreview->removeTemporaryCopy();
    m_item.file.reset();
}

void ItemPreview::reloadPreviewImage()
{
    if (!m_item.file)
        return;
    if (m_cancelled)
        m_cancelled->store(true);
    // Each load gets a flag of its own, since the previous one is shared with a worker that must
    // go on seeing it set.
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    const quint64 generation = ++m_generation;
    // Copied out on the main thread, so the worker doesn't touch m_item, which may change
    // meanwhile.
    const PreviewSubject subject = PreviewSubject::of(*m_item.file);
    const double scale = PreviewPictures::displayScale();
    QPointer<ItemPreview> self(this);
    const std::shared_ptr<std::atomic_bool> cancelled = m_cancelled;
    const bool text = m_item.file->isText() && m_item.file->url.isLocalFile()
        && !m_item.file->isAwaitingDownload() && !m_usesQuickLook;
    m_text->setVisible(false);
    m_picture->setVisible(!m_player);
    if (text) {
        // A text shows its first lines, read in the background as the preview panel reads them.
        DispatchQueue::global().async([self, path = subject.path, cancelled, generation] {
            // These proportions match the text box: 293 * 1188 / 820 is about 424, its fixed
            // height.
            const PreviewContent content = PreviewLoading::load(path, QSize(820, 1188), cancelled.get());
            DispatchQueue::main().async([self, content, generation] {
                if (!self || self->m_generation != generation)
                    return;
                self->m_text->setPlainText(
                    content.kind == PreviewContent::Kind::Text ? content.text : QString());
                self->m_text->setVisible(content.kind == PreviewContent::Kind::Text);
                self->m_picture->setVisible(content.kind != PreviewContent::Kind::Text);
                ++self->m_loadsFinished;
                emit self->previewShown();
            });
        });
        return;
    }
    DispatchQueue::global().async([self, subject, scale, cancelled, generation] {
        const PreviewPicture picture = PreviewPictures::loadPreviewImage(scale, subject, cancelled.get());
        DispatchQueue::main().async([self, picture, generation] {
            // A picture for an item no longer shown, or superseded by a newer load, is dropped.
            if (!self || self->m_generation != generation)
                return;
            const QSizeF points
                = QSizeF(picture.image.size()) / std::max(1.0, picture.image.devicePixelRatio());
            // The height is worked out in points: an image of 820 by 1188 pixels with a ratio of 2
            // counts as 410 by 594.
            self->m_picture->setPicture(picture.image, PreviewPictures::previewHeight(points));
            ++self->m_loadsFinished;
            emit self->previewShown();
        });
    });
}

void ItemPreview::startPlayer()
{
    if (!m_item.file || m_player)
        return;
    // A device film plays from its copy: a click before the copy is there plays it when it comes.
    const std::optional<QUrl> local = localUrl();
    if (!local) {
        m_playRequested = m_item.file->isOnIDevice;
        return;
    }
    if (!local->isLocalFile())
        return;
    // Of two quick clicks the first gets run 1 and the second run 2, so the first answer no longer
    // matches and just one player opens.
    const quint64 run = ++m_playerRun;
    const QUrl item = m_item.file->url;
    const QUrl url = *local;
    const QPointer<ItemPreview> self(this);
    DispatchQueue::global().async([self, run, item, url] {
        std::optional<double> ratio;
        try {
            ratio = videoAspectRatio(url);
        } catch (const std::exception&) {
            // An unreadable size gives the player its fallback proportions.
        }
        const double aspect = videoPlayerAspect(ratio);
        DispatchQueue::main().async([self, run, item, url, aspect] {
            // The item may have changed, gone or got its player while the file was being read; any
            // of these drops the answer.
            if (!self || self->m_playerRun != run || self->m_player || !self->m_item.file
                || self->m_item.file->url != item)
                return;
            self->openPlayer(url, aspect);
        });
    });
}

void ItemPreview::openPlayer(const QUrl& url, double aspect)
{
    auto* factory = loadedModule<MediaPlayerFactory>();
    // Without the player module the poster simply stays in place.
    if (!factory)
        return;
    m_player = factory->makePlayer(url, true, this);
    if (!m_player)
        return;
    if (auto* picture = m_player->findChild<QWidget*>(QStringLiteral("picture")))
        picture->setFixedHeight(int(std::lround(videoPlayerHeight(aspect))));
    m_picture->hide();
    m_column->addWidget(m_player);
    // The click on the poster asked for the film to play.
    factory->setPlaying(m_player, true);
}

void ItemPreview::closePlayer()
{
    // Raised even when no player is open, because one may still be on its way from startPlayer.
    ++m_playerRun;
    if (m_player) {
        // Deleting the widget takes it out of the column as well, and the picture hidden by
        // openPlayer gets its place back.
        delete m_player;
        m_player = nullptr;
    }
    m_picture->show();
}
