/*
 * Keeps the table of monitor registrations and that of tree node URLs. Registering, unregistering
 * and recording a node each tell the shared path index and then schedule one coalesced update.
 * Change notices reach a monitor through its increment methods, which gather the entry names until
 * the owner takes them.
 */
#include "model/dirs/FolderMonitor2.h"

#include "model/dirs/MonitorPathIndex.h"
#include "model/dirs/MonitorServices.h"
#include "model/dirs/SMBChangeWatches.h"

#include <algorithm>

FolderMonitor2::FolderMonitor2(QObject* parent)
    : QObject(parent)
{ }

namespace {

// Removes the registrations `matches` selects (the first one only, when asked) and tells the path
// index about each.
template <typename Match> void removeRegistrations(Match matches, bool firstOnly)
{
    auto& registry = monitorRegistry();
    auto& index = MonitorPathIndex::shared();
    size_t removed = 0;
    if (firstOnly) {
        const auto first = std::find_if(registry.begin(), registry.end(), matches);
        if (first != registry.end()) {
            // The index is told first, since the URL is read from the registration about to be
            // erased.
            index.removeRegistration(first->url);
            registry.erase(first);
            removed = 1;
        }
    } else {
        // The test runs once for each entry, so the index loses exactly one registration per
        // erased one, even when several share a URL.
        removed = std::erase_if(registry, [&](const MonitorRegistration& entry) {
            if (!matches(entry))
                return false;
            index.removeRegistration(entry.url);
            return true;
        });
    }
    if (removed)
        scheduleCoalescedMainUpdate();
}

} // namespace

FolderMonitor2::~FolderMonitor2()
{
    removeRegistrations([this](const MonitorRegistration& entry) { return entry.identity == this; }, false);
}

void EntryChanges::add(const EntryChanges& other)
{
    if (unknown)
        return;
    // Names gathered so far are dropped, as a whole read covers them: {a} and {b} give {a, b}, but
    // an unknown notice leaves no names.
    if (other.unknown) {
        *this = whole();
        return;
    }
    names.unite(other.names);
}

void FolderMonitor2::incrementFolderDidChange(const EntryChanges& changes)
{
    // Stored before the signal, so that a directly connected slot already finds these changes when
    // it takes them.
    m_entryChanges.add(changes);
    emit folderDidChangeChanged(++m_folderDidChange);
}

void FolderMonitor2::incrementArchiveDidChange()
{
    emit archiveDidChangeChanged(++m_archiveDidChange);
}

void FolderMonitor2::noteFolderRemoved()
{
    folderRemoved = true;
    emit folderWasRemoved();
}

void FolderMonitor2::registerMonitor(QObject* owner)
{
    if (!url)
        return;
    // The URL is copied: changing `url` later does not move this registration. A second call adds
    // a second one.
    monitorRegistry().push_back(MonitorRegistration {*url, this, this, owner});
    MonitorPathIndex::shared().addRegistration(*url);
    scheduleCoalescedMainUpdate();
}

void FolderMonitor2::unregister(bool all)
{
    if (all)
        removeRegistrations(
            [this](const MonitorRegistration& entry) { return entry.identity == this; }, false);
    else
        removeRegistrations(
            [this](const MonitorRegistration& entry) { return entry.monitor && entry.monitor == this; },
            true);
}

bool FolderMonitor2::isRegistered() const
{
    const auto& registry = monitorRegistry();
    return std::any_of(registry.cbegin(), registry.cend(),
        [this](const MonitorRegistration& entry) { return entry.monitor == this; });
}

std::vector<MonitorRegistration>& monitorRegistry()
{
    static std::vector<MonitorRegistration> registry;
    return registry;
}

void TreeNodeURLs::set(const QString& key, const QUrl& url)
{
    const auto found = m_urls.find(key);
    if (found != m_urls.end()) {
        // The old location must be worked out before the URL is overwritten, or the key would stay
        // listed there.
        const QString old = locationKey(found->second);
        QStringList& keys = m_byLocation[old];
        keys.removeOne(key);
        // An emptied list is removed, because `hasLocation` tests only for the location's
        // presence.
        if (keys.isEmpty())
            m_byLocation.remove(old);
        found->second = url;
    } else {
        m_urls.emplace(key, url);
    }
    QStringList& keys = m_byLocation[locationKey(url)];
    // Inserted in sorted place: "b" into "a", "c" gives "a", "b", "c". The key cannot appear
    // twice, as its earlier place was cleared above.
    keys.insert(std::lower_bound(keys.begin(), keys.end(), key), key);
}

void TreeNodeURLs::clear()
{
    m_urls.clear();
    m_byLocation.clear();
}

TreeNodeURLs& treeNodeURLs()
{
    static TreeNodeURLs urls;
    return urls;
}

void recordTreeNode(const QString& key, const QUrl& destinationUrl)
{
    auto& urls = treeNodeURLs();
    const auto found = urls.find(key);
    // Redrawing an unchanged node ends here, without touching the index or scheduling an update.
    if (found != urls.end() && found->second == destinationUrl)
        return;
    urls.set(key, destinationUrl);
    MonitorPathIndex::shared().addTreeDir(destinationUrl);
    scheduleCoalescedMainUpdate();
}
