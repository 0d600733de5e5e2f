#pragma once

#include "platform/MediaDecoding.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// Bounded reads of media and image files, for slow disks and shares.

// How many media duration reads (FileItem::loadDuration) run at once, process-wide. A read stuck on
// a dead share holds one of them; loads beyond the bound wait in line until their deadline.
inline constexpr int concurrentDurationLoads = 4;

inline const QString imagePropertyPixelWidth = QStringLiteral("PixelWidth");
inline const QString imagePropertyPixelHeight = QStringLiteral("PixelHeight");

// A media file's container properties and tags, read like a duration (FileItem::loadDuration): off
// the caller's thread, sharing its bound, given up after `timeout` seconds. Blocks its thread.
std::optional<MediaProperties> loadMediaProperties(const QUrl& url, double timeout);

// An image's properties (PixelWidth, PixelHeight) read from the start of the file: chunks of 64 KiB
// doubling to 2 MiB, stopping as soon as the size is known and after 8 MiB at most. No value for
// anything that fails. Blocks its thread: not on the main thread.
std::optional<QVariantMap> readImagePropertiesIncrementally(const QUrl& url);
