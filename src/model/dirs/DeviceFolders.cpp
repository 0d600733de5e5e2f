/*
 * Finds the subfolders of a device folder through one walker that hands each directory to a
 * callback. Attributes are requested name by name, so a full listing costs a request per entry,
 * while the existence test stops at the first hit. Errors from these requests shorten the result
 * instead of reaching the caller.
 */
#include "model/dirs/DeviceFolders.h"

#include "model/utilities/NameCollation.h"

#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"
#include "model/utilities/PathHelpers.h"

#include <QCollator>

#include <algorithm>

namespace {

// Visits the subfolders until `visit` answers false.
template <typename Visit> void forEachDeviceSubfolder(const QUrl& url, Visit visit)
{
    // This shared pointer keeps the device and its file service alive during the walk, even if the
    // manager forgets the device meanwhile.
    const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(url);
    if (!device || !device->afc)
        return;
    const QString folder = devicePathOf(url);
    QStringList names;
    try {
        names = device->afc->contentsOfDirectory(folder);
    } catch (const std::exception&) {
        return;
    }
    for (const QString& name : names) {
        if (name == u"." || name == u"..")
            continue;
        const QString path = deviceChildPath(folder, name);
        try {
            if (device->afc->fileInfo(path).value(QStringLiteral("st_ifmt")) != u"S_IFDIR")
                continue;
        } catch (const std::exception&) {
            // One unreadable entry is skipped and the walk goes on.
            continue;
        }
        if (!visit(name, path))
            return;
    }
}

} // namespace

bool devicePathSuggestions(const QUrl& url)
{
    bool found = false;
    forEachDeviceSubfolder(url, [&](const QString&, const QString&) {
        found = true;
        return false;
    });
    return found;
}

QList<QPair<QString, QUrl>> deviceFolderListing(const QUrl& url)
{
    QList<QPair<QString, QUrl>> entries;
    forEachDeviceSubfolder(url, [&](const QString& name, const QString& path) {
        if (const std::optional<QUrl> child = deviceEntryURL(url.host(), path))
            entries.append({name, *child});
        return true;
    });
    // Sort keys are computed once per name and paired with the entry's index; the stable sort
    // keeps the device's order for equal keys.
    std::vector<std::pair<QByteArray, qsizetype>> keys;
    keys.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        keys.emplace_back(NameCollation::sortKey(entries[i].first), i);
    std::stable_sort(
        keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QPair<QString, QUrl>> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys)
        sorted.append(entries[key.second]);
    return sorted;
}
