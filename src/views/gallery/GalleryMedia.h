#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The shape a film is shown in, read from the file with libav off the interface thread.
namespace GalleryMedia {

// The display aspect of the first video stream of the file (its stored size, pixel shape and display
// rotation), within 0.75 to 4; 16/9 when the file has no picture or cannot be read. Any thread.
double aspectOf(const QString& path);
// `aspectOf` run off the interface thread; `done` runs on it while `context` lives.
void loadAspect(const QString& path, QObject* context, std::function<void(double)> done);

} // namespace GalleryMedia
