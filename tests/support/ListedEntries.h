#pragma once

#include "model/archives/SomeArchive.h"
#include "platform/FileSystem.h"

#include <QString>
#include <QStringList>

#include <optional>

// The entry paths of an archive as the archive model lists them, sorted.
inline QStringList listedEntryPaths(
    const QString& archive, const std::optional<QString>& password = std::nullopt)
{
    SomeArchive opened(localFileURL(archive), ArchiveAccessMode::read, password, {});
    QStringList paths;
    for (const SomeArchiveEntry& entry : opened.entries())
        paths << entry.path;
    paths.sort();
    return paths;
}
