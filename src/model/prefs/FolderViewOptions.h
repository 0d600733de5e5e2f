#pragma once

#include "model/prefs/ColumnSettings.h"
#include "model/prefs/FileGroupType.h"
#include "model/prefs/ViewEnums.h"
#include "platform/FileSystem.h"

#include <QString>
#include <QUrl>

#include <optional>

// The view options in force for one folder: how it is shown, sorted and grouped, what extra
// information is visible, and the table's column layout.
struct FolderViewOptions
{
    QUrl dirURL = localFileURL(QStringLiteral("/"));
    bool isArchive = false;
    bool isRemote = false;
    FileViewType view = FileViewType::Table;
    FileSortType sorting = FileSortType::Name;
    FileOrderType sortOrder = FileOrderType::Ascending;
    bool foldersFirst = true;
    bool foldersLast = false;
    bool dateOnly = false;
    FileGroupType grouping = FileGroupType::None;
    bool showHiddenFiles = false;
    bool showThumbnails = false;
    bool showSupplement = false;
    bool showFileInfo = false;
    bool calcFolderSizes = false;
    std::optional<QString> volumeID;
    bool mixesVolumes = false;
    ColumnSettingsMap tableSettings;
    std::optional<QString> metadataSortKey;

    friend bool operator==(const FolderViewOptions&, const FolderViewOptions&) = default;

    // The signature of how the folder is sorted (sort key and order, folders first or last, metadata
    // sort key, dates by day). Seeded once per process: compare within one run, never store.
    qint64 sortingHash() const;
};
