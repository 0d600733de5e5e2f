#pragma once

#include "model/files/FileItem.h"

#include <QList>
#include <QString>

// The large folder the file-model benchmarks share: 100,000 entries, one in fifty a folder, the
// files of a dozen kinds, of sizes from empty to 3 GB (sparse) and modified over three years.
constexpr int largeFolderEntryCount = 100'000;

// The generated folder, made on first use and removed at exit.
const QString& largeFolder();

// The folder's items as a view's loading task builds them: one batched enumeration with statx, then
// a FileItem per entry.
QList<FileItemPtr> largeFolderItems();
