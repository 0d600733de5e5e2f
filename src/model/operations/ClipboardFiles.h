#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

// What New File from Clipboard reads from the clipboard. Text always wins; after it come PNG, TIFF,
// PDF and RTF data, then the first type the clipboard offers. Each call looks at the clipboard afresh.
// Main thread; the `data` forms read the given contents instead.

// Whether the clipboard can become a file: it holds text, or a type with a file-name extension. A look
// at the offered types only.
bool canCreateFileFromClipboard();
bool canCreateFileFromClipboard(const QMimeData* data);

// The extension (without the dot) for the new file: for text, from the text itself; else the chosen
// type's extension. None when nothing can be saved.
std::optional<QString> pasteboardFileExtension();
std::optional<QString> pasteboardFileExtension(const QMimeData* data);

// The extension that suits a text: "json", "svg", "plist", "xml", "html", a script's ("py", "rb",
// "js", "pl", "sh") or "txt". Never empty.
QString sniffTextFileExtension(const QString& text);

// The bytes to write: the text as UTF-8, else the first data a preferred type gives, else the first
// data of any offered type.
std::optional<QByteArray> pasteboardFileData();
std::optional<QByteArray> pasteboardFileData(const QMimeData* data);

// The clipboard's image: from PNG or TIFF data, else any image the clipboard gives.
std::optional<QImage> pasteboardImage();
std::optional<QImage> pasteboardImage(const QMimeData* data);

// The image formats a clipboard image can be saved in, the default first: "png", "jpg", "jp2", "gif",
// "tiff" and "bmp".
QStringList clipboardImageFormatNames();

// The image in the named format (JPEG and JPEG 2000 at quality 0.8); empty when it cannot be encoded.
QByteArray encodeClipboardImage(const QImage& image, const QString& formatName);
