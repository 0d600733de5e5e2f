#pragma once

#include "platform/UniformType.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// Content-aware folder thumbnails: the folder's icon with pictures of some of its newest files on
// it, and the record of which files (in which version) such a picture shows.
struct FileResourceValues;

namespace FolderThumbnails {

enum class Style { Grid, Stack, None };

// A candidate child.
struct Child
{
    QUrl url;
    UniformType contentType;
    // The content modification date, else the creation date, else the distant past.
    QDateTime modificationDate;
    QString fingerprint;
};

// Where one child picture goes: a frame in points with y growing upwards, and a turn around the
// picture's centre in radians (positive: counter-clockwise).
struct Placement
{
    QRectF frame;
    double rotation = 0.0;
};

struct ChildThumbnail
{
    QImage image;
    QString path;
    QString fingerprint;
};

// From the setting `folderThumbnails`: 2 grid, 3 stack, anything else none. Any thread.
Style style();

// The folder picture and its record; both none when no child picture could be made. `size` in
// points. Off the main thread: it reads the folder and waits for the child pictures (at most 3 s).
std::pair<std::optional<QImage>, std::optional<QMap<QString, QString>>> makeFolderThumbnail(
    const QUrl& folder, const QImage& baseIcon, QSizeF size, bool stacked);

// The folder's candidates, newest first, at most `limit`: not hidden, not folders, with a type.
// Any thread; reads the folder.
QList<Child> selectChildren(const QUrl& folder, int limit);
// Up to four content pictures of the newest children, each asked for within 1 s and all within
// 3 s. Off the main thread.
QList<ChildThumbnail> childThumbnails(const QUrl& folder, double pointSize);

// The picture cut to its opaque part with a small margin.
QImage trimTransparentMargins(const QImage& image);
QList<Placement> gridPlacements(int count, const QRectF& content);
QList<Placement> stackPlacements(int count, const QRectF& content);
// The base icon with the pictures drawn on it, at `size` points times the backing scale; none when
// it cannot be drawn. Any thread.
std::optional<QImage> compose(const QImage& baseIcon, const QList<QImage>& images, bool stacked, QSizeF size);
// The picture at `size` points times the thumbnail backing scale. Any thread.
QImage rasterize(const QImage& image, QSizeF size);

// The attribute of a folder picture's cache file that holds the record: a binary property list,
// a dictionary from each drawn child's path to its fingerprint.
inline const QString sourcesAttributeName = QStringLiteral("com.quenlith.arvenzo.thumbnail-sources");

// The attribute value of a record; none when it cannot be serialised.
std::optional<QByteArray> encodeSources(const QMap<QString, QString>& sources);
// The record of an attribute value in any property-list encoding; none unless its root is a
// dictionary of texts to texts.
std::optional<QMap<QString, QString>> decodeSources(const QByteArray& value);

// The record on a cache file; none when the attribute is missing or unreadable. Any thread.
std::optional<QMap<QString, QString>> readSources(const QString& path);
// Writes the record on a cache file; failures are ignored. Any thread.
void writeSources(const QMap<QString, QString>& sources, const QString& path);
// Whether every recorded child still has its recorded fingerprint (an empty record is current).
// Any thread; reads the disk.
bool sourcesAreCurrent(const QMap<QString, QString>& sources);

// The fingerprint of a file from its values ("g" and the Base64 of its generation identifier, or
// "m<bits of the modification time>s<size>" when it has none, as on Linux).
QString fingerprintOfValues(const FileResourceValues& values);
// The same for the file at `path`; none when it cannot be read. Any thread.
std::optional<QString> fingerprintOfFile(const QString& path);

} // namespace FolderThumbnails
