/*
 * Reads one file on a background queue and shows the result on one of five stacked pages: picture,
 * text, PDF, player or card. `load` puts up a provisional card, hands the path to
 * `PreviewLoading::load` off the interface thread, and a queued call brings the content back to
 * `present`, which picks the page. Two things decide whether a result still counts: a cancel flag
 * shared with the reader, and a generation number compared on the interface thread. A PDF that was
 * read but will not be shown has to be let go explicitly, so each path that drops a result does
 * so.
 */
#include "views/quicklook/MyQLPreviewView.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/Formatters.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/ThemeIcons.h"
#include "views/quicklook/MediaPlayerModule.h"
#include "views/quicklook/PdfPagesView.h"
#include "views/quicklook/UniformWidthFont.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A picture drawn as large as the page allows, never beyond its own size, centred; an animated
// picture plays.
class FittedImageView : public QWidget
{
public:
    FittedImageView(QWidget* parent, int inset)
        : QWidget(parent)
        , m_inset(inset)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

    // With a path given, the file plays as a movie, and `image` is what remains when it cannot.
    // QMovie reports 0 frames when the format cannot tell the count, so only exactly 1 counts as a
    // still picture.
    void setImage(const QImage& image, const QString& animatedPath)
    {
        delete m_movie;
        m_movie = nullptr;
        m_image = image;
        if (!animatedPath.isEmpty()) {
            auto* movie = new QMovie(animatedPath, {}, this);
            if (movie->isValid() && movie->frameCount() != 1) {
                m_movie = movie;
                connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
                m_movie->start();
            } else {
                delete movie;
            }
        }
        update();
    }

    void stop()
    {
        delete m_movie;
        m_movie = nullptr;
        m_image = QImage();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage frame = m_movie ? m_movie->currentImage() : m_image;
        if (frame.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect area = rect().adjusted(m_inset, m_inset, -m_inset, -m_inset);
        // A still picture is shown one picture pixel to one screen pixel, a movie frame one pixel
        // to one logical unit. At a device ratio of 2, a still 800 pixels wide takes 400 units, a
        // GIF of that width 800.
        const double ratio = m_movie ? 1.0 : devicePixelRatioF();
        QSizeF shown = QSizeF(frame.size()) / ratio;
        // Only shrinks. In a 400 × 300 widget with an inset of 12 the area is 376 × 276, so a
        // picture of 752 × 276 units becomes 376 × 138, while one of 100 × 100 keeps its size.
        if (shown.width() > area.width() || shown.height() > area.height())
            shown.scale(area.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(QRectF(area).center());
        painter.drawImage(target, frame);
    }

private:
    int m_inset;
    QImage m_image;
    QMovie* m_movie = nullptr;
};

QLabel* cardLine(QWidget* parent, double pointSizeFactor, bool bold)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignHCenter);
    // A long file name wraps onto further lines instead of widening the view.
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointSizeFactor);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QLabel* noteLine(QWidget* parent, bool compact)
{
    auto* label = new QLabel(parent);
    label->setContentsMargins(compact ? 4 : 10, compact ? 2 : 4, compact ? 4 : 10, compact ? 2 : 4);
    if (compact) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
        label->setAlignment(Qt::AlignHCenter);
    }
    return label;
}

} // namespace

// The pages are built once and reused for every item; only the media player is made anew for each.
// The card is the current page until something is loaded.
MyQLPreviewView::MyQLPreviewView(QWidget* parent, Room room)
    : QWidget(parent)
    , m_room(room)
{
    setObjectName(QStringLiteral("quickLookView"));
    const bool compact = room == Room::Frame;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // Kept as a plain QWidget pointer because its class is local to this file. The static_casts in
    // `load`, `stop` and `present` rely on this page being a FittedImageView.
    m_imagePage = new FittedImageView(m_stack, compact ? 0 : 12);
    m_stack->addWidget(m_imagePage);

    // Keys belong to the window around, so nothing inside takes the focus.
    m_textPage = new QWidget(m_stack);
    auto* textLayout = new QVBoxLayout(m_textPage);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(0);
    m_text = new QPlainTextEdit(m_textPage);
    m_text->setReadOnly(true);
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(uniformWidthFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->document()->setDocumentMargin(compact ? 4 : 10);
    textLayout->addWidget(m_text, 1);
    m_textNote = noteLine(m_textPage, compact);
    textLayout->addWidget(m_textNote);
    m_stack->addWidget(m_textPage);

    m_pdfPage = new QWidget(m_stack);
    auto* pdfLayout = new QVBoxLayout(m_pdfPage);
    pdfLayout->setContentsMargins(0, 0, 0, 0);
    pdfLayout->setSpacing(0);
    m_pdfPages = new PdfPagesView(m_pdfPage);
    m_pdfPages->setFocusPolicy(Qt::NoFocus);
    pdfLayout->addWidget(m_pdfPages, 1);
    m_pdfNote = noteLine(m_pdfPage, compact);
    m_pdfNote->setObjectName(QStringLiteral("pageNote"));
    pdfLayout->addWidget(m_pdfNote);
    connect(m_pdfPages, &PdfPagesView::currentPageChanged, this, &MyQLPreviewView::updatePageNote);
    m_stack->addWidget(m_pdfPage);

    m_mediaPage = new QWidget(m_stack);
    m_mediaLayout = new QVBoxLayout(m_mediaPage);
    m_mediaLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_mediaPage);

    m_cardPage = new QWidget(m_stack);
    auto* card = new QVBoxLayout(m_cardPage);
    const int cardMargin = compact ? 8 : 24;
    card->setContentsMargins(cardMargin, cardMargin, cardMargin, cardMargin);
    card->setSpacing(6);
    // This stretch and the equal one after the last line keep the card centred in height.
    card->addStretch(1);
    m_cardIcon = new QLabel(m_cardPage);
    m_cardIcon->setObjectName(QStringLiteral("cardIcon"));
    m_cardIcon->setAlignment(Qt::AlignCenter);
    card->addWidget(m_cardIcon);
    card->addSpacing(10);
    m_cardName = cardLine(m_cardPage, 1.5, true);
    card->addWidget(m_cardName);
    m_cardKind = cardLine(m_cardPage, 1.0, false);
    card->addWidget(m_cardKind);
    m_cardSize = cardLine(m_cardPage, 1.0, false);
    card->addWidget(m_cardSize);
    m_cardDate = cardLine(m_cardPage, 1.0, false);
    card->addWidget(m_cardDate);
    m_cardProblem = cardLine(m_cardPage, 1.0, false);
    card->addWidget(m_cardProblem);
    card->addStretch(1);
    for (QLabel* secondary : {m_cardKind, m_cardSize, m_cardDate, m_cardProblem}) {
        QPalette colors = secondary->palette();
        colors.setColor(QPalette::WindowText, colors.color(QPalette::PlaceholderText));
        secondary->setPalette(colors);
    }
    m_stack->addWidget(m_cardPage);
    m_stack->setCurrentWidget(m_cardPage);
}

// Does not wait for a running read. The reader holds its own share of the flag, and its result
// finds the guarded pointer null and is dropped.
MyQLPreviewView::~MyQLPreviewView()
{
    if (m_cancel)
        m_cancel->store(true);
}

void MyQLPreviewView::setPreviewItem(const QUrl& url, const QPixmap& icon)
{
    // The card for an item without a local file has no path, so setting that same URL again does
    // load it again, for instance once its file has arrived.
    if (url == m_url && (m_loading || !m_shown.path.isEmpty()))
        return;
    load(url, icon);
}

void MyQLPreviewView::refreshPreviewItem()
{
    if (m_url.isValid())
        load(m_url, {});
}

void MyQLPreviewView::stop()
{
    if (m_cancel)
        m_cancel->store(true);
    // The flag only reaches a reader still at work. A result already queued for this thread is
    // turned away by the number: read under 5, it finds 6 here.
    ++m_generation;
    m_loading = false;
    delete m_player;
    static_cast<FittedImageView*>(m_imagePage)->stop();
    m_pdfPages->clear();
    m_url = QUrl();
    m_shown = PreviewContent();
}

void MyQLPreviewView::showNothing(const QString& message)
{
    stop();
    m_cardIcon->clear();
    m_cardName->setText(message);
    for (QLabel* line : {m_cardKind, m_cardSize, m_cardDate, m_cardProblem})
        line->clear();
    m_stack->setCurrentWidget(m_cardPage);
    emit contentShown();
}

void MyQLPreviewView::load(const QUrl& url, const QPixmap& icon)
{
    // The steps of `stop` are repeated here rather than called: `refreshPreviewItem` passes
    // `m_url` itself, and `stop` would empty it, and `url` with it.
    if (m_cancel)
        m_cancel->store(true);
    const quint64 generation = ++m_generation;
    m_url = url;
    delete m_player;
    static_cast<FittedImageView*>(m_imagePage)->stop();
    m_pdfPages->clear();
    ++m_readsStarted;
    if (!url.isLocalFile()) {
        // An item with no file to show yet (a device file still being copied).
        m_loading = false;
        PreviewContent waiting;
        waiting.problem = tr("This item cannot be previewed.");
        // Nothing is read, so contentShown is emitted before `load` returns.
        present(waiting);
        return;
    }
    const QString path = localFilePath(url);
    m_loading = true;
    // Until the read is done: the icon given (or the file's own), with its name.
    PreviewContent early;
    early.path = path;
    early.name = QFileInfo(path).fileName();
    showCard(early, icon);
    // Callers asking for the shown content during the read get an empty one, not the previous
    // item's.
    m_shown = PreviewContent();

    // A new flag for each read: reusing the old one would either revive the read just cancelled or
    // cancel this one from the start.
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    // The reader thread only carries this pointer along; it is tested on the interface thread,
    // where the view lives and is deleted.
    QPointer<MyQLPreviewView> self(this);
    DispatchQueue::global().async([self, path, bounds = m_pixelBound, cancel, generation] {
        PreviewContent content = PreviewLoading::load(path, bounds, cancel.get());
        const bool pdf = content.kind == PreviewContent::Kind::Pdf;
        if (cancel->load()) {
            // The result ends here, so no view will take the document over and close it later.
            if (pdf)
                PdfPagesView::letGo(path);
            return;
        }
        // The context is the application, not the view: with the view as context the call would be
        // discarded when the view is deleted, and a PDF just read would never be let go.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, pdf, content = std::move(content)]() mutable {
                if (self && self->m_generation == generation) {
                    self->m_loading = false;
                    self->present(std::move(content));
                } else if (pdf) {
                    PdfPagesView::letGo(content.path);
                }
            },
            Qt::QueuedConnection);
    });
}

void MyQLPreviewView::showCard(const PreviewContent& content, const QPixmap& icon)
{
    const int side = m_room == Room::Frame ? 96 : 128;
    QPixmap shown = icon;
    if (shown.isNull() && !content.iconNames.isEmpty())
        shown = ThemeIcons::icon(content.iconNames).pixmap(QSize(side, side), devicePixelRatioF());
    // Small icons are enlarged, larger ones left alone. `scaled` counts device pixels, hence the
    // factor: for a side of 128 and a ratio of 2 it asks for 256 pixels.
    if (!shown.isNull() && shown.deviceIndependentSize().width() < side)
        shown = shown.scaled(
            QSize(side, side) * shown.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_cardIcon->setPixmap(shown);
    m_cardName->setText(content.name);
    m_cardKind->setText(content.kindDescription);
    QString size;
    // A byte size wins over an item count; with neither, the line stays blank.
    if (content.size)
        size = formatByteCount(*content.size, false, false);
    else if (content.itemCount)
        size = tr("%Ln items", nullptr, int(*content.itemCount));
    m_cardSize->setText(size);
    m_cardDate->setText(content.modified.isValid()
            ? tr("Modified %1").arg(Preferences::shared().dateFormatter()->string(content.modified))
            : QString());
    m_cardProblem->setText(content.problem);
    m_stack->setCurrentWidget(m_cardPage);
    // Places the lines now instead of when the event loop next handles the layout request.
    m_cardPage->layout()->activate();
}

// `page` counts from 0: page 0 of 12 reads "Page 1 of 12".
void MyQLPreviewView::updatePageNote(int page)
{
    const int count = m_pdfPages->pageCount();
    m_pdfNote->setText(count > 1 ? tr("Page %1 of %2").arg(page + 1).arg(count) : tr("1 page"));
}

void MyQLPreviewView::present(PreviewContent content)
{
    // Stored before anything is shown, so that receivers of contentShown already find the new
    // content in `shownContent`.
    m_shown = std::move(content);
    const PreviewContent& shown = m_shown;
    switch (shown.kind) {
    case PreviewContent::Kind::Image:
        static_cast<FittedImageView*>(m_imagePage)
            ->setImage(shown.image, shown.mimeType == u"image/gif" ? shown.path : QString());
        m_imagePage->setToolTip(
            tr("%1 × %2 pixels").arg(shown.pixelSize.width()).arg(shown.pixelSize.height()));
        m_stack->setCurrentWidget(m_imagePage);
        break;
    case PreviewContent::Kind::Text:
        m_text->setPlainText(shown.text);
        m_textNote->setText(tr("Showing the first %1 of %2.")
                                .arg(formatByteCount(PreviewLoading::textLimit, false, false),
                                    formatByteCount(shown.size.value_or(0), false, false)));
        m_textNote->setVisible(shown.textTruncated);
        m_stack->setCurrentWidget(m_textPage);
        break;
    case PreviewContent::Kind::Pdf:
        // `setDocument` measures the pages by the width of its viewport, so the page is brought up
        // first.
        m_stack->setCurrentWidget(m_pdfPage);
        m_pdfPages->setDocument(shown.path, shown.pageSizes, shown.firstPage);
        // A new document starts at page 0 and currentPageChanged is emitted only on a change, so
        // the first note has to be written here.
        updatePageNote(0);
        break;
    case PreviewContent::Kind::Media: {
        auto* factory = loadedModule<MediaPlayerFactory>();
        if (!factory) {
            // The message goes into a copy: `m_shown` stays as read, and `shownKind` still answers
            // Media although the card is up and there is no player.
            PreviewContent card = shown;
            card.problem = tr("Sounds and films cannot be played: the media player could not be loaded.");
            showCard(card, {});
            break;
        }
        // `load` and `stop` delete the previous player, so the layout holds one at most.
        m_player = factory->makePlayer(localFileURL(shown.path), shown.isVideo, m_mediaPage);
        m_mediaLayout->addWidget(m_player, 1);
        m_stack->setCurrentWidget(m_mediaPage);
        break;
    }
    case PreviewContent::Kind::Info:
        showCard(shown, {});
        break;
    }
    emit contentShown();
}
