// PDF pages drawn with Poppler, loaded on first use.

#include "platform/LoadableModule.h"
#include "platform/PdfRendering.h"

#include <poppler-qt6.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>

namespace {

bool pdfCancelled(const QVariant& closure)
{
    const auto* cancelled = reinterpret_cast<const std::atomic_bool*>(closure.value<quintptr>());
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// One open document. Poppler draws the pages of a document one at a time: `lock` is held while it
// is read.
struct OpenDocument
{
    QByteArray path;
    struct timespec modified {};
    qint64 size = 0;
    std::mutex lock;
    // Poppler reads the document from the file while it is open.
    QFile file;
    std::unique_ptr<Poppler::Document> document;
    QList<QSizeF> pageSizes;
};

class PopplerRenderer final : public PdfRenderer
{
public:
    PopplerRenderer()
    {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, {});
    }

    QImage firstPage(const QByteArray& path, QSize bounds, const std::atomic_bool* cancelled) override
    {
        // A thumbnail keeps nothing open.
        OpenDocument open;
        if (!openDocument(path, open))
            return {};
        return draw(open, 0, bounds, cancelled);
    }

    void close(const QByteArray& path) override
    {
        std::shared_ptr<OpenDocument> closing;
        const std::lock_guard guard(m_lock);
        for (auto it = m_open.begin(); it != m_open.end(); ++it) {
            if ((*it)->path == path) {
                // Closed once the lock is let go; a page being drawn keeps its own reference and
                // closes the file when done.
                closing = *it;
                m_open.erase(it);
                return;
            }
        }
    }

    QList<QSizeF> pageSizes(const QByteArray& path) override
    {
        const std::shared_ptr<OpenDocument> open = documentAt(path);
        return open ? open->pageSizes : QList<QSizeF>();
    }

    QImage page(const QByteArray& path, int index, QSize bounds, const std::atomic_bool* cancelled) override
    {
        if ((cancelled && cancelled->load()) || bounds.isEmpty())
            return {};
        const std::shared_ptr<OpenDocument> open = documentAt(path);
        if (!open)
            return {};
        return draw(*open, index, bounds, cancelled);
    }

private:
    static QImage draw(OpenDocument& open, int index, QSize bounds, const std::atomic_bool* cancelled)
    {
        const QVariant closure = QVariant::fromValue(reinterpret_cast<quintptr>(cancelled));
        if (index < 0 || index >= open.pageSizes.size() || bounds.isEmpty() || pdfCancelled(closure))
            return {};
        const std::lock_guard guard(open.lock);
        const std::unique_ptr<Poppler::Page> page = open.document->page(index);
        if (!page)
            return {};
        const QSizeF points = open.pageSizes[index];
        const QSize target = points.toSize()
                                 .expandedTo(QSize(1, 1))
                                 .scaled(bounds, Qt::KeepAspectRatio)
                                 .expandedTo(QSize(1, 1));
        const double dpi = 72.0 * target.width() / points.width();
        QImage image = page->renderToImage(
            dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, pdfCancelled, closure);
        if (pdfCancelled(closure))
            return {};
        return image;
    }

    // Opens the document at `path` into `open` with its page sizes; false when it cannot be read.
    static bool openDocument(const QByteArray& path, OpenDocument& open)
    {
        // Only a regular file, opened by its own bytes without waiting on a FIFO in its place.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
            || !open.file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        open.path = path;
        open.modified = status.st_mtim;
        open.size = status.st_size;
        open.document = Poppler::Document::load(&open.file);
        if (!open.document || open.document->isLocked() || open.document->numPages() < 1)
            return false;
        open.document->setRenderHint(Poppler::Document::Antialiasing);
        open.document->setRenderHint(Poppler::Document::TextAntialiasing);
        QSizeF last(595, 842);
        for (int index = 0; index < open.document->numPages(); ++index) {
            const std::unique_ptr<Poppler::Page> page = open.document->page(index);
            const QSizeF points = page ? page->pageSizeF() : QSizeF();
            if (points.width() > 0 && points.height() > 0)
                last = points;
            open.pageSizes.append(last);
        }
        return true;
    }

    // The document at `path`, opened again when the file changed since; null when it cannot be read.
    std::shared_ptr<OpenDocument> documentAt(const QByteArray& path)
    {
        struct stat status {};
        const bool found = ::stat(path.constData(), &status) == 0;
        {
            const std::lock_guard guard(m_lock);
            for (auto it = m_open.begin(); it != m_open.end(); ++it) {
                if ((*it)->path != path)
                    continue;
                if (found && (*it)->modified.tv_sec == status.st_mtim.tv_sec
                    && (*it)->modified.tv_nsec == status.st_mtim.tv_nsec && (*it)->size == status.st_size) {
                    // The most recently used comes first.
                    m_open.splice(m_open.begin(), m_open, it);
                    return m_open.front();
                }
                m_open.erase(it);
                break;
            }
        }
        auto open = std::make_shared<OpenDocument>();
        if (!openDocument(path, *open))
            return nullptr;
        const std::lock_guard guard(m_lock);
        m_open.push_front(open);
        // A few documents stay open: those shown in the previews.
        while (m_open.size() > keptDocuments)
            m_open.pop_back();
        return open;
    }

    static constexpr size_t keptDocuments = 4;
    std::mutex m_lock;
    std::list<std::shared_ptr<OpenDocument>> m_open;
};

PopplerRenderer renderer;

} // namespace

ARVENZO_MODULE_ENTRY(PdfRenderer, &renderer)
