#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>

// PDF pages drawn with Poppler (module "pdf").
class PdfRenderer
{
public:
    static constexpr const char* moduleName = "pdf";
    static constexpr const char* interfaceName = "PdfRenderer 2";

    virtual ~PdfRenderer() = default;

    // The first page of the document at `path`, drawn to fit `bounds`; null for a locked, empty or
    // unreadable document, or once `cancelled` is set.
    virtual QImage firstPage(const QString& path, QSize bounds, const std::atomic_bool* cancelled) = 0;

    // The first `maxPages` pages of the document at `path`, each drawn to fit `bounds`, and in
    // `pageCount` how many the document has (0 for a locked, empty or unreadable one). Stops early,
    // with what was drawn so far, once `cancelled` is set.
    virtual QList<QImage> pages(const QString& path, QSize bounds, int maxPages, int* pageCount,
        const std::atomic_bool* cancelled) = 0;
};
