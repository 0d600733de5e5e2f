/*
 * Searches a connected device by name with a stack of folders still to list, asking the device for
 * the attributes of each entry it considers. Matches gather in a list that goes to the callback on
 * the calling thread.
 */
#include "model/search/DeviceNameSearch.h"

#include "model/devices/AfcClient.h"
#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"

#include <QElapsedTimer>

#include <vector>

void walkDeviceNames(const QUrl& location, const QueryNode& query, const TaskHandle& task,
    const std::function<void(QList<DeviceNameMatch>)>& batch)
{
    // Holding the shared pointer keeps the device, and so the `afc` reference, alive during the
    // walk.
    const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(location);
    if (!device || !device->afc)
        return;
    AfcClient& afc = *device->afc;
    std::vector<QString> folders {location.path().isEmpty() ? QStringLiteral("/") : location.path()};
    QList<DeviceNameMatch> pending;
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    while (!folders.empty() && !task.isCancelled()) {
        const QString folder = folders.back();
        folders.pop_back();
        QStringList names;
        try {
            names = afc.contentsOfDirectory(folder);
        } catch (const AfcError&) {
            continue;
        }
        for (const QString& name : std::as_const(names)) {
            if (task.isCancelled())
                return;
            // Following "." or ".." would walk the same folders again without end.
            if (name == u"." || name == u".." || name.isEmpty())
                continue;
            const QString path = deviceChildPath(folder, name);
            AfcAttributes attributes;
            try {
                attributes = afc.fileInfo(path);
            } catch (const AfcError&) {
                continue;
            }
            // Comes before the name test, since a folder whose own name does not match may hold
            // entries that do.
            if (attributes.value(QStringLiteral("st_ifmt")) == u"S_IFDIR")
                folders.push_back(path);
            if (!nameMatches(query, name))
                continue;
            if (const std::optional<QUrl> url = deviceEntryURL(device->udid, path))
                pending.append({*url, std::move(attributes)});
            // With matches at 20 ms and 130 ms, both go out together at 130 ms.
            if (!pending.isEmpty() && sinceBatch.elapsed() >= deviceMatchInterval) {
                batch(std::exchange(pending, {}));
                sinceBatch.restart();
            }
        }
    }
    if (!pending.isEmpty() && !task.isCancelled())
        batch(std::move(pending));
}
