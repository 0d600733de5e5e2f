#pragma once

#include <QSize>
#include <QByteArray>
#include <QString>
#include <QStringList>

// An empty folder `name` for a benchmark's generated files, under $ARVENZO_BENCH_TMP or else the
// current folder (a disk file system, where /tmp may be tmpfs). Whatever was left there by an
// earlier run is removed first; the folder and everything in it is removed when the program exits.
// A run that asks for a folder another running benchmark holds waits until that one ends.
QString benchFolder(const QString& name);

// The folder `path`, made, of `folders` folders "folder 0" on, each of `files` files "file 0.txt" on
// holding `contents`.
QString smallFileTree(const QString& path, int folders, int files, const QByteArray& contents);

// Runs `program` in `folder` with its output dropped; true when it ends normally with status 0.
bool runQuietly(const QString& folder, const QString& program, const QStringList& arguments);

// The size of the photos thumbnails are made of: about 4 megapixels, as most pictures in a person's
// folders are; the gallery's preview is measured on a camera's 3000 × 2000.
constexpr QSize thumbnailPhotoSize(2400, 1600);

// A camera-like photo of `size` (gradients, shapes and per-pixel sensor noise, JPEG at quality 90)
// for the picture `seed`: made once into the benchmarks' photo cache, which is kept between runs
// ($ARVENZO_BENCH_PHOTOS, or "bench-photo-cache" in the current folder), and read from there after.
QString cachedPhoto(int seed, QSize size = QSize(3000, 2000));

// A folder `name` (as benchFolder) of `count` photos of `size` named "IMG_00000.jpg" on: links to
// `distinct` cached photos in turn (copies where the cache is on another file system).
QString photoBenchFolder(const QString& name, int count, int distinct = 16, QSize size = thumbnailPhotoSize);
