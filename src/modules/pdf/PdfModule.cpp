// PDF pages drawn with Poppler, loaded on first use.

#include "platform/LoadableModule.h"
#include "platform/PdfRendering.h"

#include <poppler-qt6.h>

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
        const QVariant closure = QVariant::fromValue(reinterpret_cast<quintptr>(cancelled));
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document || document->isLocked() || document->numPages() < 1 || pdfCancelled(closure))
            return {};
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        const std::unique_ptr<Poppler::Page> page = document->page(0);
        if (!page)
            return {};
        const QSizeF points = page->pageSizeF();
        if (points.width() <= 0 || points.height() <= 0)
            return {};
        const QSize target = points.toSize().scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const double dpi = 72.0 * target.width() / points.width();
        QImage image = page->renderToImage(
            dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, pdfCancelled, closure);
        if (pdfCancelled(closure))
            return {};
        return image;
    }
};

PopplerRenderer renderer;

} // namespace

ARVENZO_MODULE_ENTRY(PdfRenderer, &renderer)
