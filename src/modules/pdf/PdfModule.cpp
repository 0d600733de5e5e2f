// PDF pages drawn with Poppler, loaded on first use.

#include "platform/LoadableModule.h"
#include "platform/PdfRendering.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace {

bool pdfCancelled(const QVariant& closure)
{
    const auto* cancelled = reinterpret_cast<const std::atomic_bool*>(closure.value<quintptr>());
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

class PopplerRenderer final : public PdfRenderer
{
public:
    PopplerRenderer()
    {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, {});
    }

    QImage firstPage(const QString& path, QSize bounds, const std::atomic_bool* cancelled) override
    {
        int count = 0;
        const QList<QImage> drawn = pages(path, bounds, 1, &count, cancelled);
        return drawn.isEmpty() ? QImage() : drawn.first();
    }

    QList<QImage> pages(const QString& path, QSize bounds, int maxPages, int* pageCount,
        const std::atomic_bool* cancelled) override
    {
        if (pageCount)
            *pageCount = 0;
        const QVariant closure = QVariant::fromValue(reinterpret_cast<quintptr>(cancelled));
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document || document->isLocked() || document->numPages() < 1 || pdfCancelled(closure))
            return {};
        if (pageCount)
            *pageCount = document->numPages();
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        QList<QImage> drawn;
        for (int index = 0; index < std::min(maxPages, document->numPages()); ++index) {
            const std::unique_ptr<Poppler::Page> page = document->page(index);
            if (!page)
                break;
            const QSizeF points = page->pageSizeF();
            if (points.width() <= 0 || points.height() <= 0)
                break;
            const QSize target = points.toSize().scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            const double dpi = 72.0 * target.width() / points.width();
            QImage image = page->renderToImage(
                dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, pdfCancelled, closure);
            if (pdfCancelled(closure) || image.isNull())
                break;
            drawn.append(std::move(image));
        }
        return drawn;
    }
};

PopplerRenderer renderer;

} // namespace

ARVENZO_MODULE_ENTRY(PdfRenderer, &renderer)
