#include "views/quicklook/PreviewPanel.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/Formatters.h"
#include "platform/DispatchQueue.h"
#include "platform/LoadableModule.h"
#include "platform/ThemeIcons.h"
#include "views/quicklook/MediaPlayerModule.h"
#include "views/quicklook/UniformWidthFont.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

QPointer<PreviewPanel>& sharedPanel()
{
    static QPointer<PreviewPanel> panel;
    return panel;
}

// The largest picture the panel asks for, in pixels: enough for a large window on a dense screen.
constexpr int previewPixelBound = 2400;

// A picture drawn as large as the page allows, never beyond its own size, centred.
class FittedImageView : public QWidget
{
public:
    explicit FittedImageView(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect area = rect().adjusted(12, 12, -12, -12);
        const double ratio = devicePixelRatioF();
        QSizeF shown = QSizeF(m_image.size()) / ratio;
        if (shown.width() > area.width() || shown.height() > area.height())
            shown.scale(area.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(QRectF(area).center());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The pages of a document one below the other, as wide as the view allows (never wider than drawn).
class PdfPagesView : public QWidget
{
public:
    explicit PdfPagesView(QWidget* parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setPages(const QList<QImage>& pages)
    {
        m_pages = pages;
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        int height = margin;
        for (const QImage& page : m_pages)
            height += pageSize(page, width).height() + margin;
        return height;
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        int y = margin;
        for (const QImage& page : m_pages) {
            const QSize size = pageSize(page, width());
            const QRect target(QPoint((width() - size.width()) / 2, y), size);
            painter.drawImage(target, page);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawRect(target.adjusted(0, 0, -1, -1));
            y += size.height() + margin;
        }
    }

private:
    static constexpr int margin = 12;

    QSize pageSize(const QImage& page, int width) const
    {
        const QSize drawn = (QSizeF(page.size()) / devicePixelRatioF()).toSize();
        const int room = std::max(1, width - 2 * margin);
        return drawn.width() <= room ? drawn : drawn.scaled(room, INT_MAX, Qt::KeepAspectRatio);
    }

    QList<QImage> m_pages;
};

QLabel* cardLine(QWidget* parent, double pointSizeFactor, bool bold)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointSizeFactor);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QString itemCountText(qint64 count)
{
    return PreviewPanel::tr("%Ln items", nullptr, int(count));
}

} // namespace

PreviewPanel* PreviewPanel::shared()
{
    QPointer<PreviewPanel>& panel = sharedPanel();
    if (!panel)
        panel = new PreviewPanel;
    return panel;
}

bool PreviewPanel::sharedExists()
{
    return !sharedPanel().isNull();
}

PreviewPanel::PreviewPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("previewPanel"));
    setWindowTitle(tr("Quick Look"));
    // The browser window behind keeps its menus while the panel is in front.
    setProperty("keepsKeyWindow", true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 240);
    resize(760, 560);
    buildPages();
    connect(qApp, &QApplication::focusChanged, this, &PreviewPanel::onFocusChanged);
}

PreviewPanel::~PreviewPanel()
{
    // A panel that goes while it has the focus hears of the focus leaving it half destroyed.
    disconnect(qApp, &QApplication::focusChanged, this, &PreviewPanel::onFocusChanged);
    if (m_cancel)
        m_cancel->store(true);
    endControl();
}

void PreviewPanel::buildPages()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    m_imagePage = new FittedImageView(m_stack);
    m_stack->addWidget(m_imagePage);

    // Keys belong to the panel, so nothing inside takes the focus.
    m_textPage = new QWidget(m_stack);
    auto* textLayout = new QVBoxLayout(m_textPage);
    textLayout->setContentsMargins(0, 0, 0, 0);
    m_text = new QPlainTextEdit(m_textPage);
    m_text->setReadOnly(true);
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(uniformWidthFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->document()->setDocumentMargin(10);
    textLayout->addWidget(m_text, 1);
    m_textNote = new QLabel(m_textPage);
    m_textNote->setContentsMargins(10, 4, 10, 4);
    textLayout->addWidget(m_textNote);
    m_stack->addWidget(m_textPage);

    m_pdfPage = new QWidget(m_stack);
    auto* pdfLayout = new QVBoxLayout(m_pdfPage);
    pdfLayout->setContentsMargins(0, 0, 0, 0);
    m_pdfScroll = new QScrollArea(m_pdfPage);
    m_pdfScroll->setFocusPolicy(Qt::NoFocus);
    m_pdfScroll->setFrameShape(QFrame::NoFrame);
    m_pdfScroll->setWidgetResizable(true);
    m_pdfScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pdfPages = new PdfPagesView(m_pdfScroll);
    m_pdfScroll->setWidget(m_pdfPages);
    pdfLayout->addWidget(m_pdfScroll, 1);
    m_pdfNote = new QLabel(m_pdfPage);
    m_pdfNote->setContentsMargins(10, 4, 10, 4);
    pdfLayout->addWidget(m_pdfNote);
    m_stack->addWidget(m_pdfPage);

    m_mediaPage = new QWidget(m_stack);
    m_mediaLayout = new QVBoxLayout(m_mediaPage);
    m_mediaLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_mediaPage);

    m_cardPage = new QWidget(m_stack);
    auto* card = new QVBoxLayout(m_cardPage);
    card->setContentsMargins(24, 24, 24, 24);
    card->setSpacing(6);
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

    // Several items: a bar to step through them.
    m_navigation = new QWidget(this);
    auto* bar = new QHBoxLayout(m_navigation);
    bar->setContentsMargins(8, 4, 8, 6);
    m_previous = new QToolButton(m_navigation);
    m_previous->setObjectName(QStringLiteral("previousItem"));
    m_previous->setIcon(ThemeIcons::icon({QStringLiteral("go-previous"), QStringLiteral("go-previous-symbolic")}));
    m_previous->setToolTip(tr("Previous Item"));
    m_previous->setFocusPolicy(Qt::NoFocus);
    m_next = new QToolButton(m_navigation);
    m_next->setObjectName(QStringLiteral("nextItem"));
    m_next->setIcon(ThemeIcons::icon({QStringLiteral("go-next"), QStringLiteral("go-next-symbolic")}));
    m_next->setToolTip(tr("Next Item"));
    m_next->setFocusPolicy(Qt::NoFocus);
    m_position = new QLabel(m_navigation);
    bar->addStretch(1);
    bar->addWidget(m_previous);
    bar->addWidget(m_position);
    bar->addWidget(m_next);
    bar->addStretch(1);
    layout->addWidget(m_navigation);
    m_navigation->hide();
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_count > 1)
            setCurrentPreviewItemIndex((m_index + m_count - 1) % m_count);
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_count > 1)
            setCurrentPreviewItemIndex((m_index + 1) % m_count);
    });
    m_stack->setCurrentWidget(m_cardPage);
}

PreviewPanelDataSource* PreviewPanel::dataSource() const
{
    return m_dataSourceObject ? m_dataSource : nullptr;
}

void PreviewPanel::setDataSource(PreviewPanelDataSource* source)
{
    m_dataSource = source;
    // Cleared with its object, so a view that goes away leaves no dangling source.
    m_dataSourceObject = dynamic_cast<QObject*>(source);
    if (!m_dataSourceObject)
        m_dataSource = nullptr;
}

PreviewPanelDelegate* PreviewPanel::delegate() const
{
    return m_delegateObject ? m_delegate : nullptr;
}

void PreviewPanel::setDelegate(PreviewPanelDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    if (!m_delegateObject)
        m_delegate = nullptr;
}

void PreviewPanel::updateController(QWidget* start)
{
    if (!start)
        start = m_lastOutsideFocus;
    if (!start) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() != this)
            start = focus;
    }
    for (QWidget* widget = start; widget && widget != this; widget = widget->parentWidget()) {
        auto* candidate = dynamic_cast<PreviewPanelController*>(widget);
        if (!candidate || !candidate->acceptsPreviewPanelControl(this))
            continue;
        if (m_controllerWidget == widget)
            return;
        endControl();
        m_controllerWidget = widget;
        m_controller = candidate;
        candidate->beginPreviewPanelControl(this);
        return;
    }
}

void PreviewPanel::endControl()
{
    QWidget* previous = m_controllerWidget;
    PreviewPanelController* controller = m_controller;
    m_controllerWidget = nullptr;
    m_controller = nullptr;
    if (previous && controller)
        controller->endPreviewPanelControl(this);
    setDataSource(nullptr);
    setDelegate(nullptr);
}

void PreviewPanel::onFocusChanged(QWidget*, QWidget* now)
{
    if (!now || now->window() == this)
        return;
    m_lastOutsideFocus = now;
    if (!isVisible())
        return;
    const QPointer<QWidget> before = m_controllerWidget;
    updateController(now);
    if (m_controllerWidget != before)
        reloadData();
}

void PreviewPanel::reloadData()
{
    PreviewPanelDataSource* source = dataSource();
    m_count = source ? std::max(0, source->numberOfPreviewItems(this)) : 0;
    // The item shown stays when it is still among the items.
    int index = -1;
    if (m_url.isValid() && source) {
        for (int i = 0; i < m_count; ++i) {
            if (source->previewItemAt(this, i) == m_url) {
                index = i;
                break;
            }
        }
    }
    if (index < 0)
        index = m_count == 0 ? 0 : std::clamp(m_index, 0, m_count - 1);
    m_index = index;
    updateNavigation();
    if (m_count == 0) {
        showNothing();
        return;
    }
    showItem(source->previewItemAt(this, m_index));
}

void PreviewPanel::setCurrentPreviewItemIndex(int index)
{
    PreviewPanelDataSource* source = dataSource();
    if (!source || index < 0 || index >= m_count)
        return;
    m_index = index;
    updateNavigation();
    showItem(source->previewItemAt(this, m_index));
}

void PreviewPanel::updateNavigation()
{
    m_navigation->setVisible(m_count > 1);
    m_position->setText(tr("%1 of %2").arg(m_index + 1).arg(m_count));
}

void PreviewPanel::showNothing()
{
    if (m_cancel)
        m_cancel->store(true);
    ++m_generation;
    m_url = QUrl();
    m_loading = false;
    delete m_player;
    m_shown = PreviewContent();
    setWindowTitle(tr("Quick Look"));
    m_cardIcon->clear();
    m_cardName->setText(tr("No Items Selected"));
    for (QLabel* line : {m_cardKind, m_cardSize, m_cardDate, m_cardProblem})
        line->clear();
    m_stack->setCurrentWidget(m_cardPage);
    emit contentShown();
}

void PreviewPanel::showItem(const QUrl& url)
{
    if (url == m_url && (m_loading || !m_shown.path.isEmpty()))
        return;
    if (m_cancel)
        m_cancel->store(true);
    const quint64 generation = ++m_generation;
    m_url = url;
    delete m_player;
    if (!url.isLocalFile()) {
        // An item with no file to show yet (a device file still being copied).
        m_loading = false;
        PreviewContent waiting;
        waiting.problem = tr("This item cannot be previewed.");
        present(waiting);
        return;
    }
    const QString path = url.toLocalFile();
    m_loading = true;
    // Until the read is done: the view's own icon of the item, with its name.
    PreviewContent early;
    early.path = path;
    early.name = QFileInfo(path).fileName();
    QPixmap icon;
    if (PreviewPanelDelegate* view = delegate())
        icon = view->transitionImage(this, url);
    showCard(early, icon);
    m_shown = PreviewContent();

    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    const QSize bounds(previewPixelBound, previewPixelBound);
    QPointer<PreviewPanel> self(this);
    DispatchQueue::global().async([self, path, bounds, cancel, generation] {
        PreviewContent content = PreviewLoading::load(path, bounds, cancel.get());
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, content = std::move(content)]() mutable {
                if (self && self->m_generation == generation) {
                    self->m_loading = false;
                    self->present(std::move(content));
                }
            },
            Qt::QueuedConnection);
    });
}

void PreviewPanel::showCard(const PreviewContent& content, const QPixmap& icon)
{
    setWindowTitle(content.name.isEmpty() ? tr("Quick Look") : content.name);
    const int side = 128;
    QPixmap shown = icon;
    if (shown.isNull() && !content.iconNames.isEmpty())
        shown = ThemeIcons::icon(content.iconNames).pixmap(QSize(side, side), devicePixelRatioF());
    if (!shown.isNull() && shown.deviceIndependentSize().width() < side)
        shown = shown.scaled(QSize(side, side) * shown.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_cardIcon->setPixmap(shown);
    m_cardName->setText(content.name);
    m_cardKind->setText(content.kindDescription);
    QString size;
    if (content.size)
        size = formatByteCount(*content.size, false, false);
    else if (content.itemCount)
        size = itemCountText(*content.itemCount);
    m_cardSize->setText(size);
    m_cardDate->setText(content.modified.isValid()
            ? tr("Modified %1").arg(Preferences::shared().dateFormatter()->string(content.modified))
            : QString());
    m_cardProblem->setText(content.problem);
    m_stack->setCurrentWidget(m_cardPage);
    m_cardPage->layout()->activate();
}

void PreviewPanel::present(PreviewContent content)
{
    m_shown = std::move(content);
    const PreviewContent& shown = m_shown;
    setWindowTitle(shown.name.isEmpty() ? tr("Quick Look") : shown.name);
    switch (shown.kind) {
    case PreviewContent::Kind::Image:
        static_cast<FittedImageView*>(m_imagePage)->setImage(shown.image);
        m_imagePage->setToolTip(tr("%1 × %2 pixels").arg(shown.pixelSize.width()).arg(shown.pixelSize.height()));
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
    case PreviewContent::Kind::Pdf: {
        static_cast<PdfPagesView*>(m_pdfPages)->setPages(shown.pages);
        m_pdfScroll->verticalScrollBar()->setValue(0);
        m_pdfNote->setText(shown.pageCount > shown.pages.size()
                ? tr("Showing the first %1 of %n pages.", nullptr, int(shown.pageCount))
                      .arg(shown.pages.size())
                : tr("%n pages", nullptr, int(shown.pageCount)));
        m_stack->setCurrentWidget(m_pdfPage);
        break;
    }
    case PreviewContent::Kind::Media: {
        auto* factory = loadedModule<MediaPlayerFactory>();
        if (!factory) {
            PreviewContent card = shown;
            card.problem = tr("Sounds and films cannot be played: the media player could not be loaded.");
            showCard(card, {});
            break;
        }
        m_player = factory->makePlayer(QUrl::fromLocalFile(shown.path), shown.isVideo, m_mediaPage);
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

void PreviewPanel::keyPressEvent(QKeyEvent* event)
{
    if (PreviewPanelDelegate* view = delegate(); view && view->handleEvent(this, event)) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!modifiers && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape)) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A closed panel reads nothing, plays nothing and is controlled by no view.
    if (m_cancel)
        m_cancel->store(true);
    ++m_generation;
    m_loading = false;
    delete m_player;
    m_url = QUrl();
    m_shown = PreviewContent();
    // The window of the view that had the panel takes the keys back.
    const QWidget* active = QApplication::activeWindow();
    if (m_controllerWidget && (!active || active == this))
        m_controllerWidget->activateWindow();
    endControl();
}

void showSharedQuickLookPanel(QWidget* from)
{
    PreviewPanel* panel = PreviewPanel::shared();
    if (!panel->isVisible()) {
        const QWidget* anchor = from ? from->window() : QApplication::activeWindow();
        QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = panel->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            panel->move(frame.topLeft());
        }
    }
    panel->updateController(from);
    panel->reloadData();
    panel->show();
    panel->raise();
    panel->activateWindow();
}
