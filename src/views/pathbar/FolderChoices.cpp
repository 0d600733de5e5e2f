/*
 * Lists the subfolders and recognised archives directly inside a folder, leaving out names that
 * start with a dot or that the folder marks as hidden. The bulk read is tried first and a QDir
 * listing replaces it when it gives nothing; both feed the same filter, and the order stays that
 * of the listing. An absent result means the folder could not be read, an empty one that it holds
 * nothing to offer.
 */
#include "views/pathbar/FolderChoices.h"

#include "model/archives/ArchiveFormat.h"
#include "model/files/FileResourceValues.h"
#include "model/utilities/BulkDirectoryEntries.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QSet>

namespace {

constexpr int entryTypeDirectory = 4;
constexpr int entryTypeUnknown = 0;
constexpr int entryTypeLink = 10;

} // namespace

std::optional<std::vector<FolderChoice>> listFolderChoices(const QString& path)
{
    if (path.isEmpty() || !volumeIsResponsive(path))
        return std::nullopt;
    std::optional<std::vector<BulkDirectoryEntry>> entries = bulkDirectoryEntries(path);
    if (!entries) {
        QDir folder(path);
        if (!folder.exists())
            return std::nullopt;
        entries.emplace();
        for (const QFileInfo& info :
            folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            // The link test comes first because QFileInfo::isDir follows links, so a link to a
            // folder would otherwise be listed as a folder.
            const int type = info.isSymLink() ? entryTypeLink : info.isDir() ? entryTypeDirectory : 8;
            entries->push_back({info.fileName(), type, 0});
        }
    }
    const QSet<QString> hidden = hiddenNamesOfFolder(path);
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    std::vector<FolderChoice> choices;
    for (const BulkDirectoryEntry& entry : *entries) {
        if (entry.name.startsWith(QLatin1Char('.')) || hidden.contains(entry.name))
            continue;
        int type = entry.type;
        // Some file systems do not report the type with the name, so such an entry is examined on
        // its own.
        if (type == entryTypeUnknown) {
            try {
                type = statAttributes(prefix + entry.name, false).isDirectory() ? entryTypeDirectory : 8;
            } catch (...) {
                // An entry that cannot be examined, such as one deleted since the listing, is left
                // out and the rest still come back.
                continue;
            }
        }
        if (type == entryTypeDirectory)
            choices.push_back({entry.name, true});
        else if (ArchiveFormats::fromFileName(entry.name))
            choices.push_back({entry.name, false});
    }
    return choices;
}
