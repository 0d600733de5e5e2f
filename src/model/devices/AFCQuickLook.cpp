/*
 * Answers at once with what is known of a device file and starts a background copy when nothing
 * is. The device URL's encoded text is the key in all three containers, which are changed only on
 * the interface thread. When a copy ends, onCopyFinished makes the panel ask again, and prepare
 * then finds the outcome.
 */
#include "model/devices/AFCQuickLook.h"

#include "model/devices/DeviceTemporaryCopies.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QFileInfo>

AFCQuickLook& AFCQuickLook::shared()
{
    static AFCQuickLook quickLook;
    return quickLook;
}

std::optional<QUrl> AFCQuickLook::prepare(const QUrl& url)
{
    if (url.scheme() != QLatin1String("idevice"))
        return url;
    const QString key = url.toString(QUrl::FullyEncoded);
    // A copy that has vanished from disk does not count, so it is made anew.
    if (const auto found = m_temps.constFind(key); found != m_temps.constEnd() && QFileInfo::exists(*found))
        return localFileURL(*found);
    // One copy per item at a time. A failed item is not retried until cleanUp, or the panel's
    // repeated questions would start the copy over and over.
    if (m_inFlight.contains(key) || m_failed.contains(key))
        return std::nullopt;
    m_inFlight.insert(key);
    DispatchQueue::global().async([this, url, key] {
        QString copy;
        try {
            copy = prepareTmpFileFromAFC(url);
        } catch (const std::exception&) {
            // Shown as an item that cannot be previewed; nothing more to tell.
        }
        DispatchQueue::main().async([this, key, copy] {
            // The containers are updated before the callback, because the callback may lead
            // straight back into prepare.
            m_inFlight.remove(key);
            if (copy.isEmpty())
                m_failed.insert(key);
            else
                m_temps.insert(key, copy);
            if (onCopyFinished)
                onCopyFinished();
        });
    });
    return std::nullopt;
}

QUrl AFCQuickLook::localURL(const QUrl& shown) const
{
    if (!shown.isLocalFile())
        return shown;
    const QString path = localFilePath(shown);
    // Searches by value, as the map runs from device URL to path; a local file that is no copy is
    // returned unchanged.
    for (auto it = m_temps.constBegin(); it != m_temps.constEnd(); ++it)
        if (it.value() == path) {
            const QUrl device(it.key());
            return device.isValid() ? device : shown;
        }
    return shown;
}

void AFCQuickLook::cleanUp()
{
    for (const QString& copy : std::as_const(m_temps))
        removeTemporaryCopy(copy);
    m_temps.clear();
    m_failed.clear();
}
