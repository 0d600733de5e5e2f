#include "views/files/FilesView.h"

#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "tools/Git.h"
#include "tools/GitRepo.h"

#include <QPointer>

namespace {

// Status reads wait on git and the disk; they never take the interface thread nor the threads that
// list folders. Kept for the life of the process.
DispatchQueue& gitOverlayQueue()
{
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo.git-status"), DispatchQueue::Kind::Concurrent, 2);
    return *queue;
}

// Removable and network volumes are not looked into: a status read walks the whole work tree.
bool gitOverlaySkipsVolumeOf(const QString& path)
{
    Volumes& volumes = Volumes::shared();
    if (volumes.isOnNetworkVolume(path))
        return true;
    const std::optional<MountEntry> mount = volumes.mountForPath(path);
    if (!mount || mount->mountPoint == u"/")
        return false;
    const std::optional<VolumeDeviceInfo> device = volumes.deviceInfo(mount->mountPoint);
    return device && device->removable;
}

} // namespace

void FilesView::startGitOverlay()
{
    if (!m_states || !m_listedDir)
        return;
    if (m_gitOverlayRunning) {
        m_gitOverlayAgain = true;
        return;
    }
    const DirItemPtr dir = m_listedDir;
    const QUrl location = dir->destinationUrl;
    if (!location.isLocalFile() || dir->isArchive || dir->isNonEnumerable || dir->isSearchNode
        || dir->isTextTagNode) {
        applyGitOverlay(dir, nullptr, {});
        return;
    }
    const QString folder = localFilePath(location);
    // The mount table is read from memory; no volume is asked.
    if (gitOverlaySkipsVolumeOf(folder)) {
        applyGitOverlay(dir, nullptr, {});
        return;
    }
    m_gitOverlayRunning = true;
    QPointer<FilesView> self(this);
    gitOverlayQueue().async([self, dir, folder] {
        std::shared_ptr<GitRepo> repo;
        QString prefix;
        if (gitAvailable()) {
            const std::optional<QString> root = gitTopLevel(folder);
            const std::optional<QString> inRoot = root ? gitFolderPrefix(folder) : std::nullopt;
            if (inRoot) {
                repo = loadGitRepo(*root);
                prefix = *inRoot;
            }
        }
        DispatchQueue::main().async([self, dir, repo, prefix] {
            if (!self)
                return;
            self->m_gitOverlayRunning = false;
            self->applyGitOverlay(dir, repo, prefix);
            if (std::exchange(self->m_gitOverlayAgain, false))
                self->startGitOverlay();
        });
    });
}

void FilesView::applyGitOverlay(
    const DirItemPtr& dir, const std::shared_ptr<GitRepo>& repo, const QString& prefix)
{
    // The window moved on meanwhile: the read that follows covers the new folder.
    if (!m_states || !m_listedDir || !(*m_listedDir == *dir) || !m_states->currDir()
        || !(*m_states->currDir() == *dir))
        return;
    m_states->setGitRepo(repo);
    m_gitStates.clear();
    bool changed = false;
    for (const FileItemPtr& item : std::as_const(m_fileList->data)) {
        std::optional<GitFileStatus> status;
        bool staged = false;
        if (repo) {
            const auto found = repo->statusByRelPath.constFind(prefix + item->fullFileName);
            if (found != repo->statusByRelPath.constEnd()) {
                status = found->status;
                // Drawn as staged once nothing of the change is left to stage.
                staged = found->staged && !found->unstaged;
                m_gitStates.insert(item->url, *found);
            }
        }
        if (item->gitStatus != status || item->gitStaged != staged) {
            item->gitStatus = status;
            item->gitStaged = staged;
            changed = true;
        }
    }
    if (changed)
        redraw();
}
