/*
 * Lists a folder by a bulk read or, when that gives nothing, by a plain enumeration turned into
 * the same entry records. One loop then filters both kinds of result, asking the file system again
 * only for entries whose type is unknown.
 */
#include "model/dirs/FolderChoices.h"

#include "model/archives/ArchiveFormat.h"
#include "model/files/FileResourceValues.h"
#include "model/utilities/BulkDirectoryEntries.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QSet>

namespace {

constexpr int entryTypeDirectory = 4;
constexpr int entryTypeUnknown = 0;
constexpr int entryTypeLink = 10;

} // namespace

std::optional<std::vector<FolderChoice>> listFolderChoices(const QString& path)
{
    // Asked before the first read, so that a volume that does not answer ends the call here.
    if (path.isEmpty() || !volumeIsResponsive(path))
        return std::nullopt;
    std::optional<std::vector<BulkDirectoryEntry>> entries = bulkDirectoryEntries(path);
    if (!entries) {
        // By the names' own bytes, so that a folder whose name is not UTF-8 leads to itself.
        try {
            DirectoryEnumerator folder(path);
            entries.emplace();
            for (const DirectoryEntry& entry : folder.readAll()) {
                // Stands for whatever is none of the three types above; such an entry is offered
                // only if its name is an archive's.
                int type = 8;
                if (entry.type == DirectoryEntryType::SymbolicLink)
                    type = entryTypeLink;
                else if (entry.type == DirectoryEntryType::Directory)
                    type = entryTypeDirectory;
                else if (entry.type == DirectoryEntryType::Unknown)
                    type = entryTypeUnknown;
                entries->push_back({entry.fileName(), type, 0});
            }
        } catch (const SystemError&) {
            return std::nullopt;
        }
    }
    const QSet<QString> hidden = hiddenNamesOfFolder(path);
    // The root already ends in a slash: "/" and "usr" give "/usr", while "/home" and "ann" give
    // "/home/ann".
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    std::vector<FolderChoice> choices;
    for (const BulkDirectoryEntry& entry : *entries) {
        if (entry.name.startsWith(QLatin1Char('.')) || hidden.contains(entry.name))
            continue;
        int type = entry.type;
        if (type == entryTypeUnknown) {
            try {
                type = statAttributes(prefix + entry.name, false).isDirectory() ? entryTypeDirectory : 8;
            } catch (...) {
                // An entry that cannot be queried, for instance because it was deleted since the
                // read, is dropped alone; the rest are still listed.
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
