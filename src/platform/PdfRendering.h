#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

// PDF pages drawn with Poppler (module "pdf").
class PdfRenderer
{
public:
    static constexpr const char* moduleName = "pdf";
    static constexpr const char* interfaceName = "PdfRenderer 1";

    virtual ~PdfRenderer() = default;

    // The first page of the document at `path`, drawn to fit `bounds`; null for a locked, empty or
    // unreadable document, or once `cancelled` is set.
    virtual QImage firstPage(const QString& path, QSize bounds, const std::atomic_bool* cancelled) = 0;
};
