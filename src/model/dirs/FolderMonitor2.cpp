#include "model/dirs/FolderMonitor2.h"

#include "model/dirs/MonitorPathIndex.h"
#include "model/dirs/SMBChangeWatches.h"

#include <algorithm>

FolderMonitor2::FolderMonitor2(QObject* parent)
    : QObject(parent)
{ }

FolderMonitor2::~FolderMonitor2()
{
    auto& registry = monitorRegistry();
    std::erase_if(registry, [this](const MonitorRegistration& entry) { return entry.identity == this; });
    MonitorPathIndex::shared().rebuild();
    scheduleCoalescedMainUpdate();
}

void FolderMonitor2::incrementFolderDidChange()
{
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
    monitorRegistry().push_back(MonitorRegistration {*url, this, this, owner});
    MonitorPathIndex::shared().rebuild();
    scheduleCoalescedMainUpdate();
}

void FolderMonitor2::unregister(bool all)
{
    auto& registry = monitorRegistry();
    if (all) {
        std::erase_if(registry, [this](const MonitorRegistration& entry) { return entry.identity == this; });
    } else {
        const auto first = std::find_if(registry.begin(), registry.end(),
            [this](const MonitorRegistration& entry) { return entry.monitor && entry.monitor == this; });
        if (first != registry.end())
            registry.erase(first);
    }
    MonitorPathIndex::shared().rebuild();
    scheduleCoalescedMainUpdate();
}

std::vector<MonitorRegistration>& monitorRegistry()
{
    static std::vector<MonitorRegistration> registry;
    return registry;
}

std::map<QString, QUrl>& treeNodeURLs()
{
    static std::map<QString, QUrl> urls;
    return urls;
}

void recordTreeNode(const QString& key, const QUrl& destinationUrl)
{
    auto& urls = treeNodeURLs();
    const auto found = urls.find(key);
    if (found != urls.end() && found->second == destinationUrl)
        return;
    urls[key] = destinationUrl;
    MonitorPathIndex::shared().addTreeDir(destinationUrl);
    scheduleCoalescedMainUpdate();
}
