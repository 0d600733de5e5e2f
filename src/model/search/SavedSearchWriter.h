#pragma once

#include <QByteArray>
#include <QString>

// Saved searches: XML property lists in the saved-search format, kept in the application's data
// folder, where the sidebar's Saved Searches section lists them.

// "<data folder>/Saved Searches".
QString savedSearchFolder();

// `filePath` ending in ".savedSearch", the ending added when it lacks it: the sidebar lists only those.
QString withSavedSearchEnding(const QString& filePath);

// The file's contents for `query` over the whole computer, or over the folder at `folderPath`
// (`resolvedPath` being that path with links resolved).
QByteArray savedSearchData(
    const QString& query, bool wholeComputer, const QString& folderPath, const QString& resolvedPath);

// Writes the file whole or not at all; the reason when it could not be written, else empty.
QString writeSavedSearch(const QString& filePath, const QByteArray& contents);
