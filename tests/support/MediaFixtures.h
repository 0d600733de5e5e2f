#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPageSize>
#include <QString>

#include <functional>

class TempDir;
namespace Exiv2 {
class ExifData;
}

// A short MPEG-4 film of 320 × 240 solid red frames at 25 per second, written by the media library
// itself, with the container tags `tags` ("title", "artist"); its path, or empty when it could not be
// written.
QString writeVideo(
    const TempDir& dir, const QString& name, int frames, const QMap<QString, QString>& tags = {});

// A 64 × 48 JPEG written by Qt whose EXIF `fill` then writes through exiv2; its path.
QString writeJpeg(const TempDir& dir, const QString& name, const std::function<void(Exiv2::ExifData&)>& fill);

// A GPS position as cameras write it: unsigned degrees, minutes and seconds ("48/1 51/1 30/1") and
// their hemisphere letters.
void addGpsPosition(Exiv2::ExifData& exif, const char* latitude, const char* latitudeRef,
    const char* longitude, const char* longitudeRef);

// `seconds` of 8 kHz mono 16-bit silence in a WAV file without tags; its path.
QString writeSound(const TempDir& dir, const QString& name, int seconds = 1);

// A PDF written by Qt: one page for each colour, filled with it, with "Page N" across its top third;
// its path.
QString writePdf(const TempDir& dir, const QString& name, const QList<QColor>& pages,
    QPageSize::PageSizeId size = QPageSize::A5);
