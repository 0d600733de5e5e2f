#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>

// PDF pages drawn with Poppler (module "pdf"). Any thread. The documents whose pages are asked for
// one by one stay open (at most a few) until `close`, so that a view scrolling through one does not
// read it afresh for each page; the first page alone is read without keeping the file open. A path
// is the file's own bytes (encodedFileName): a name need not be UTF-8.
class PdfRenderer
{
public:
    static constexpr const char* moduleName = "pdf";
    static constexpr const char* interfaceName = "PdfRenderer 4";

    virtual ~PdfRenderer() = default;

    // The first page of the document at `path`, drawn to fit `bounds`; null for a locked, empty or
    // unreadable document, or once `cancelled` is set.
    virtual QImage firstPage(const QByteArray& path, QSize bounds, const std::atomic_bool* cancelled) = 0;

    // The size in points of every page of the document at `path`, in order; empty for a locked, empty
    // or unreadable document. A page without a usable size counts with the size of the one before.
    virtual QList<QSizeF> pageSizes(const QByteArray& path) = 0;

    // Page `index` (from 0) of the document at `path`, drawn to fit `bounds`; null for a page the
    // document does not have, a locked or unreadable document, or once `cancelled` is set.
    virtual QImage page(const QByteArray& path, int index, QSize bounds, const std::atomic_bool* cancelled) = 0;

    // Lets go of the document at `path` kept open by `pageSizes` and `page`: its file is closed (a
    // volume holding it can then be ejected).
    virtual void close(const QByteArray& path) = 0;
};
