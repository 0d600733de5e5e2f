#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <optional>

// What the preview panel shows of one file or folder, read from the file system off the interface
// thread: a picture fitted to the panel, the start of a text, a PDF's first page and page sizes, what is
// needed to play a sound or film, and for everything else the facts a card shows (kind, size or item count,
// modification date).
struct PreviewContent
{
    enum class Kind { Image, Text, Pdf, Media, Info };

    Kind kind = Kind::Info;
    QString path;
    // The name shown to people: the file name, or the folder's name ("/" for the root).
    QString name;
    QString mimeType;
    // The kind in words ("PNG image", "Folder").
    QString kindDescription;
    // Theme icon names for the card, best first.
    QStringList iconNames;
    bool isDirectory = false;
    // Bytes of a file; none for a folder.
    std::optional<qint64> size;
    // Entries of a folder (hidden ones included); none for a file or an unreadable folder.
    std::optional<qint64> itemCount;
    QDateTime modified;

    // Image: fitted and upright. Its size as stored, turned as shown.
    QImage image;
    QSize pixelSize;

    // Text: the start of the file, and whether the file goes on after it.
    QString text;
    bool textTruncated = false;

    // PDF: the first page drawn, and the size in points of every page (the rest are drawn as they
    // come into view).
    QImage firstPage;
    QList<QSizeF> pageSizes;

    // Media: a film rather than a sound.
    bool isVideo = false;

    // Why nothing more than the card could be shown (a file that vanished or cannot be read).
    QString problem;
};

namespace PreviewLoading {

// The most of a text file that is read.
constexpr qint64 textLimit = 256 * 1024;

// How a file of `mimeType` is previewed (folders always by their card).
PreviewContent::Kind kindFor(const QString& mimeType, bool isDirectory);

// The start of a text file as text: a byte-order mark decides the encoding, else UTF-8, else (when
// the bytes are no valid UTF-8) Latin-1. A character cut by the end of a truncated read is dropped.
QString decodeText(const QByteArray& bytes);

// Reads what the panel shows of the item at `path`, pictures fitted to `bounds` pixels. Blocks on the
// file system and the decoders: never on the interface thread. Stops early once `cancelled` holds;
// the answer is then incomplete and is to be dropped.
PreviewContent load(const QString& path, QSize bounds, const std::atomic_bool* cancelled = nullptr);

} // namespace PreviewLoading
