#include "model/operations/TreeSelectionAfterRename.h"

#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/DirTreeView.h"
#include "model/utilities/PathHelpers.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Names that differ only in Unicode normalisation are the same name.
bool samePathText(const QString& first, const QString& second)
{
    return first.normalized(QString::NormalizationForm_C) == second.normalized(QString::NormalizationForm_C);
}

} // namespace

SidebarSelections::SidebarSelections()
{
    for (const auto& view : DirTree::shared().pruneOutlineViews()) {
        DirItemPtr node = view->selectedNode();
        if (node) {
            const QString path = urlPath(node->originalUrl).normalized(QString::NormalizationForm_C);
            m_selected.push_back({view, std::move(node), path});
        }
    }
}

void SidebarSelections::renamed(const QString& oldPath, const QString& newPath) const
{
    // The sidebars are asked first: a batch renames many items and few are a sidebar's selection, and
    // for those the disk need not be asked at all.
    if (m_selected.empty())
        return;
    const QString old = QDir::cleanPath(oldPath).normalized(QString::NormalizationForm_C);
    std::vector<const Selected*> selecting;
    for (const Selected& selected : m_selected) {
        if (selected.path == old)
            selecting.push_back(&selected);
    }
    if (selecting.empty())
        return;
    struct stat itself {};
    const QByteArray encoded = encodedFileName(newPath);
    const bool isDirectory = ::lstat(encoded.constData(), &itself) == 0 && S_ISDIR(itself.st_mode);
    const QString resolved = canonicalFilePath(newPath);
    const bool reachedThroughLink = !resolved.isEmpty() && resolved != QDir::cleanPath(newPath);
    if (!isDirectory && !reachedThroughLink)
        return;
    // A link's node is keyed by the link's URL, which ends in "/" when it leads to a folder.
    struct stat target {};
    const bool leadsToFolder = ::stat(encoded.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    for (const Selected* selected : selecting) {
        const DirItemPtr& node = selected->node;
        selected->view->pendingSelectionIdString = samePathText(node->path, urlPath(node->originalUrl))
            ? node->prefix + QDir::cleanPath(newPath)
            : hashPrefix(fileURL(QDir::cleanPath(newPath), leadsToFolder)) + node->path;
    }
}

void updateTreeSelectionAfterRename(const QString& oldPath, const QString& newPath)
{
    SidebarSelections().renamed(oldPath, newPath);
}
