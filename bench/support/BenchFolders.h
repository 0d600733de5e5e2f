#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// An empty folder `name` for a benchmark's generated files, under $ARVENZO_BENCH_TMP or else the
// current folder (a disk file system, where /tmp may be tmpfs). Whatever was left there by an
// earlier run is removed first; the folder and everything in it is removed when the program exits.
QString benchFolder(const QString& name);

// A folder `name` (as benchFolder) of `count` single-colour pictures of `size`, named
// "pic00000.<suffix>" on, the colour changing from one to the next; made on every core.
QString pictureBenchFolder(const QString& name, int count, QSize size, const QString& suffix);

// A folder `name` (as benchFolder) of `count` camera-sized JPEG photos (3000 × 2000, gradients and
// shapes), named "IMG_0000.jpg" on; made on every core. Answers their paths.
QStringList photoBenchFolder(const QString& name, int count);
