#include "views/quicklook/PdfPagesView.h"

#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/PdfRendering.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <atomic>
#include <cmath>

namespace {

// Pages are drawn one after the other: a document is read by one thread at a time anyway, and a
// quick scroll through many pages must not occupy every processor.
DispatchQueue& pdfPageQueue()
{
    static DispatchQueue* queue = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo.pdf-pages"));
    return *queue;
}

void closeDocument(const QString& path)
{
    // After the drawings still queued for it.
    pdfPageQueue().async([path] {
        if (PdfRenderer* renderer = loadedModule<PdfRenderer>())
            renderer->close(encodedFileName(path));
    });
}

// Pages this far beyond those in view keep their drawing.
constexpr int keptAround = 2;

} // namespace

// What the drawing thread shares with the view: whether the document is still shown, and which
// pages are in view (a page scrolled away before its turn is not drawn).
struct PdfPagesView::Work
{
    std::atomic_bool cancelled = false;
    std::atomic_int first = 0;
    std::atomic_int last = -1;
};

PdfPagesView::PdfPagesView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("pdfPages"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
}

PdfPagesView::~PdfPagesView()
{
    if (m_work)
        m_work->cancelled = true;
    if (!m_path.isEmpty())
        closeDocument(m_path);
}

void PdfPagesView::letGo(const QString& path)
{
    closeDocument(path);
}

void PdfPagesView::setDocument(const QString& path, const QList<QSizeF>& pageSizes, const QImage& firstPage)
{
    clear();
    m_path = path;
    m_pageSizes = pageSizes;
    m_work = std::make_shared<Work>();
    if (!firstPage.isNull() && !pageSizes.isEmpty())
        m_drawn.insert(0, firstPage);
    m_layoutWidth = -1;
    relayout();
    verticalScrollBar()->setValue(0);
    notePage();
    requestPages();
    viewport()->update();
}

void PdfPagesView::clear()
{
    if (m_work)
        m_work->cancelled = true;
    if (!m_path.isEmpty())
        closeDocument(m_path);
    m_work.reset();
    m_path.clear();
    m_pageSizes.clear();
    m_tops.clear();
    m_drawn.clear();
    m_pending.clear();
    m_height = 0;
    m_currentPage = 0;
    verticalScrollBar()->setRange(0, 0);
    viewport()->update();
}

void PdfPagesView::relayout()
{
    const int width = viewport()->width();
    if (width != m_layoutWidth) {
        m_layoutWidth = width;
        m_tops.clear();
        int y = margin;
        const int room = std::max(1, width - 2 * margin);
        for (const QSizeF& points : m_pageSizes) {
            m_tops.append(y);
            y += int(std::lround(room * points.height() / points.width())) + margin;
        }
        m_height = m_pageSizes.isEmpty() ? 0 : y;
    }
    // The steps follow the height too: a view laid out before it had one would not scroll.
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, m_height - height));
    bar->setPageStep(std::max(1, height));
    bar->setSingleStep(std::max(20, height / 10));
}

QRect PdfPagesView::pageRect(int index) const
{
    if (index < 0 || index >= m_tops.size())
        return {};
    const int room = std::max(1, m_layoutWidth - 2 * margin);
    const QSizeF points = m_pageSizes[index];
    return {margin, m_tops[index], room, int(std::lround(room * points.height() / points.width()))};
}

std::pair<int, int> PdfPagesView::visiblePages() const
{
    if (m_tops.isEmpty())
        return {0, -1};
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // The last page whose top lies above the view's top, then on while pages start within it.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), top);
    const int first = std::max(0, int(it - m_tops.begin()) - 1);
    int last = first;
    while (last + 1 < m_tops.size() && m_tops[last + 1] < bottom)
        ++last;
    return {first, last};
}

int PdfPagesView::currentPage() const
{
    return m_currentPage;
}

void PdfPagesView::notePage()
{
    const auto [first, last] = visiblePages();
    int best = 0;
    int bestShown = -1;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    for (int index = first; index <= last; ++index) {
        const QRect page = pageRect(index);
        const int shown = std::min(bottom, page.bottom()) - std::max(top, page.top());
        if (shown > bestShown) {
            bestShown = shown;
            best = index;
        }
    }
    if (best != m_currentPage) {
        m_currentPage = best;
        emit currentPageChanged(best);
    }
}

void PdfPagesView::scrollToPage(int index)
{
    if (viewport()->width() != m_layoutWidth)
        relayout();
    const QRect page = pageRect(std::clamp(index, 0, std::max(0, pageCount() - 1)));
    if (page.isValid())
        verticalScrollBar()->setValue(page.top() - margin);
}

QSize PdfPagesView::wantedPixels(int index) const
{
    return (QSizeF(pageRect(index).size()) * devicePixelRatioF()).toSize();
}

void PdfPagesView::requestPages()
{
    if (!m_work || m_pageSizes.isEmpty())
        return;
    const auto [first, shownLast] = visiblePages();
    // The page after those in view is drawn ahead, so that scrolling on finds it ready.
    const int last = std::min(shownLast + 1, pageCount() - 1);
    m_work->first = first;
    m_work->last = last;
    for (auto it = m_drawn.begin(); it != m_drawn.end();) {
        if (it.key() < first - keptAround || it.key() > last + keptAround)
            it = m_drawn.erase(it);
        else
            ++it;
    }
    for (int index = first; index <= last; ++index) {
        const QSize wanted = wantedPixels(index);
        if (wanted.isEmpty())
            continue;
        // A drawing within a few pixels of the width shown is kept; a resize draws afresh.
        const QImage& drawn = m_drawn.value(index);
        if (!drawn.isNull() && std::abs(drawn.width() - wanted.width()) <= 2)
            continue;
        if (m_pending.value(index, -1) == wanted.width())
            continue;
        m_pending.insert(index, wanted.width());
        QPointer<PdfPagesView> self(this);
        pdfPageQueue().async([self, work = m_work, path = m_path, index, wanted] {
            QImage image;
            const bool inView = index >= work->first && index <= work->last;
            if (inView && !work->cancelled)
                if (PdfRenderer* renderer = loadedModule<PdfRenderer>())
                    image = renderer->page(encodedFileName(path), index, wanted, &work->cancelled);
            DispatchQueue::main().async([self, work, index, wanted, image] {
                // A drawing for a document no longer shown, or for a width since changed, is dropped.
                if (!self || self->m_work != work || self->m_pending.value(index, -1) != wanted.width())
                    return;
                self->m_pending.remove(index);
                if (image.isNull()) {
                    // Skipped because it left the view, or unreadable: asked again when it returns.
                    return;
                }
                QImage shown = image;
                shown.setDevicePixelRatio(self->devicePixelRatioF());
                self->m_drawn.insert(index, shown);
                self->viewport()->update();
                emit self->pageDrawn(index);
            });
        });
    }
}

void PdfPagesView::paintEvent(QPaintEvent* event)
{
    if (viewport()->width() != m_layoutWidth)
        relayout();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Window).darker(104));
    const auto [first, last] = visiblePages();
    const int top = verticalScrollBar()->value();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int index = first; index <= last; ++index) {
        const QRect page = pageRect(index).translated(0, -top);
        if (!page.intersects(event->rect()))
            continue;
        const QImage& drawn = m_drawn.value(index);
        if (drawn.isNull())
            painter.fillRect(page, Qt::white);
        else
            painter.drawImage(page, drawn);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(page.adjusted(0, 0, -1, -1));
    }
}

void PdfPagesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The same place of the page at the top stays there as the pages grow or shrink.
    const int page = m_currentPage;
    const QRect before = pageRect(page);
    const double into
        = before.height() > 0 ? double(verticalScrollBar()->value() - before.top()) / before.height() : 0.0;
    relayout();
    const QRect after = pageRect(page);
    if (after.isValid())
        verticalScrollBar()->setValue(after.top() + int(std::lround(into * after.height())));
    notePage();
    requestPages();
}

void PdfPagesView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    viewport()->update();
    notePage();
    requestPages();
}
