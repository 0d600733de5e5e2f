#pragma once

#include <QString>

#include <optional>
#include <vector>

// An entry of a folder that the path bar offers to go into: a folder (packages included) or an
// archive, by its name.
struct FolderChoice
{
    QString name;
    bool isFolder = false;
};

// The visible folders and archives of a local folder, in the file system's order. None when the
// folder cannot be read, or its volume does not answer within the probe's limit. Hidden entries (dot
// names and those of the folder's ".hidden" file) are left out; links count by their names only. Not on the
// GUI thread.
std::optional<std::vector<FolderChoice>> listFolderChoices(const QString& path);
