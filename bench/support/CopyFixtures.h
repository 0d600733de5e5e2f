#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What the copy benchmarks share: their sources, their page cache state and their two sides (the
// engine, as the interface starts it, and the system's own tools).

// Writes a file of `size` bytes at `path` unless one is there, each 4 KiB page starting differently
// (so no file system shares its blocks).
void writePatternFile(const QString& path, qint64 size);

// Reads a file, or every file below a folder, through once, so each side of a comparison starts with
// its source in the page cache.
void warmCache(const QString& path);

// Removes the item at `path`, if any.
void clearItem(const QString& path);

// Runs one copy through the engine until it has finished.
void engineCopy(const QUrl& source, const QUrl& destination);

// Runs a program (its name first) until it exits.
void runCommand(const QStringList& command);
