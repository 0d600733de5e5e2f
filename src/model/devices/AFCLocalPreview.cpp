/*
 * Copies a device file to local disk on a background queue and publishes the result on the main
 * queue. Each request has its own shared flag, which both stops the copy and identifies the
 * request: a result counts only while m_cancelled still holds that same flag.
 */
#include "model/devices/AFCLocalPreview.h"

#include "model/devices/DeviceTemporaryCopies.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QPointer>

AFCLocalPreview::AFCLocalPreview(QObject* parent)
    : QObject(parent)
{ }

AFCLocalPreview::~AFCLocalPreview()
{
    // A view that goes leaves no copy behind on disk.
    cancel();
    // Calls the free function directly, so no urlChanged goes out from an object being destroyed.
    if (m_url)
        ::removeTemporaryCopy(localFilePath(*m_url));
}

void AFCLocalPreview::prepare(const QUrl& item)
{
    removeTemporaryCopy();
    if (item.scheme() != QLatin1String("idevice"))
        return;
    // Shared with the background task, which may outlive this object and still has to read the
    // flag.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelled = cancelled;
    const QPointer<AFCLocalPreview> self(this);
    DispatchQueue::global().async([self, cancelled, url = item] {
        QString copy;
        try {
            copy = prepareTmpFileFromAFC(url, [cancelled] { return cancelled->load(); });
        } catch (const std::exception& error) {
            // A cancelled copy may end in an exception too; that is expected and not logged.
            if (!cancelled->load())
                writeDiagnostic(
                    QStringLiteral("AFCLocalPreview.prepare: ") + QString::fromUtf8(error.what()));
        }
        DispatchQueue::main().async([self, cancelled, copy] {
            // A copy for an item no longer shown is never published.
            if (!self || cancelled->load() || self->m_cancelled != cancelled) {
                if (!copy.isEmpty())
                    ::removeTemporaryCopy(copy);
                return;
            }
            // Reset before either signal, so that a slot asking isPreparing() gets false.
            self->m_cancelled.reset();
            if (copy.isEmpty()) {
                emit self->failed();
                return;
            }
            self->m_url = localFileURL(copy);
            emit self->urlChanged();
        });
    });
}

void AFCLocalPreview::cancel()
{
    // The flag is set before the pointer is dropped, since the running task sees only the flag.
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
}

void AFCLocalPreview::removeTemporaryCopy()
{
    cancel();
    if (!m_url)
        return;
    ::removeTemporaryCopy(localFilePath(*m_url));
    m_url.reset();
    emit urlChanged();
}
