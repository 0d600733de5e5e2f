/*
 * Turns the clipboard's contents into what a new file needs: an extension, the bytes, or a decoded
 * and re-encoded image. The overloads without an argument fetch the current clipboard data and
 * pass it to those taking a pointer, which treat null as nothing to save. Text is tested first
 * throughout the file questions; otherwise a fixed list of preferred types is searched before
 * whatever else is offered. The image functions stand apart from that order: one decodes a
 * picture, the other encodes it in a format picked by name.
 */
#include "model/operations/ClipboardFiles.h"

#include "platform/ImageEncoding.h"
#include "platform/Pasteboard.h"
#include "platform/UniformType.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonDocument>
#include <QMimeData>

namespace {

// The types after text, in the order they are preferred.
const QStringList& preferredTypes()
{
    static const QStringList types {QStringLiteral("image/png"), QStringLiteral("image/tiff"),
        QStringLiteral("application/pdf"), QStringLiteral("text/rtf"), QStringLiteral("application/rtf")};
    return types;
}

const QMimeData* clipboardData()
{
    return Pasteboard::general().mimeData();
}

// The type that decides the extension when there is no text: the first preferred type on offer, else
// the first type offered at all. An image Qt holds as an object counts as PNG.
std::optional<QString> chosenType(const QMimeData& data)
{
    const QStringList offered = data.formats();
    // The outer loop runs over the preferred list, so its order decides and not the clipboard's:
    // with text/rtf offered before image/png the answer is still image/png.
    for (const QString& type : preferredTypes()) {
        if (offered.contains(type))
            return type;
    }
    if (data.hasImage())
        return QStringLiteral("image/png");
    if (offered.isEmpty())
        return std::nullopt;
    return offered.first();
}

// Dynamic types and types without an extension give none, and that is what makes
// canCreateFileFromClipboard answer no for them.
std::optional<QString> extensionOfType(const QString& type)
{
    const std::optional<UniformType> uniform = UniformType::fromMimeType(type);
    if (!uniform || uniform->isDynamic() || uniform->preferredExtension().isEmpty())
        return std::nullopt;
    return uniform->preferredExtension();
}

bool isJsonContainer(const QString& trimmed)
{
    // The cheap look at the first and last character spares most texts a full parse. "{a}" passes
    // it but fails the parse below, so it stays plain text.
    const bool braces = trimmed.startsWith(u'{') && trimmed.endsWith(u'}');
    const bool brackets = trimmed.startsWith(u'[') && trimmed.endsWith(u']');
    if (!braces && !brackets)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && (document.isObject() || document.isArray());
}

} // namespace

bool canCreateFileFromClipboard()
{
    return canCreateFileFromClipboard(clipboardData());
}

bool canCreateFileFromClipboard(const QMimeData* data)
{
    if (!data)
        return false;
    // The text itself is not read here, so blank text also counts; sniffTextFileExtension then
    // answers "txt" for it.
    if (data->hasText())
        return true;
    const std::optional<QString> type = chosenType(*data);
    return type && extensionOfType(*type);
}

std::optional<QString> pasteboardFileExtension()
{
    return pasteboardFileExtension(clipboardData());
}

std::optional<QString> pasteboardFileExtension(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    if (data->hasText())
        return sniffTextFileExtension(data->text());
    const std::optional<QString> type = chosenType(*data);
    return type ? extensionOfType(*type) : std::nullopt;
}

QString sniffTextFileExtension(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("txt");
    if (isJsonContainer(trimmed))
        return QStringLiteral("json");
    // Lower-casing the text makes the tests below ignore case, so each literal they look for must
    // be written in lower case.
    const QString lower = trimmed.toLower();
    const auto has = [&](const char* part) { return lower.contains(QLatin1String(part)); };
    // The XML declaration is tested before HTML, so a page that starts with "<?xml" becomes "xml".
    // SVG and property lists are XML too and have to be picked out before the general answer.
    if (lower.startsWith(QLatin1String("<?xml"))) {
        if (has("<svg"))
            return QStringLiteral("svg");
        if (has("<plist") || has("<!doctype plist"))
            return QStringLiteral("plist");
        return QStringLiteral("xml");
    }
    if (lower.startsWith(QLatin1String("<!doctype html")) || lower.startsWith(QLatin1String("<html")))
        return QStringLiteral("html");
    // "#!/usr/bin/env python3" contains "python" and gives "py"; "#!/bin/zsh" matches none of the
    // names and ends as "sh".
    if (lower.startsWith(QLatin1String("#!"))) {
        if (has("python"))
            return QStringLiteral("py");
        if (has("ruby"))
            return QStringLiteral("rb");
        if (has("node"))
            return QStringLiteral("js");
        if (has("perl"))
            return QStringLiteral("pl");
        return QStringLiteral("sh");
    }
    return QStringLiteral("txt");
}

std::optional<QByteArray> pasteboardFileData()
{
    return pasteboardFileData(clipboardData());
}

std::optional<QByteArray> pasteboardFileData(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    if (data->hasText())
        return data->text().toUtf8();
    // The second pass goes over all offered types, including the preferred ones again. A type that
    // is announced but yields no bytes is passed over in both, so an empty PNG does not hide a
    // filled PDF.
    for (const QStringList& types : {preferredTypes(), data->formats()}) {
        for (const QString& type : types) {
            if (!data->hasFormat(type))
                continue;
            const QByteArray bytes = data->data(type);
            if (!bytes.isEmpty())
                return bytes;
        }
    }
    return std::nullopt;
}

std::optional<QImage> pasteboardImage()
{
    return pasteboardImage(clipboardData());
}

std::optional<QImage> pasteboardImage(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    for (const char* type : {"image/png", "image/tiff"}) {
        if (!data->hasFormat(QLatin1String(type)))
            continue;
        // Data that does not decode gives a null image, and the search goes on with TIFF and then
        // with the image object.
        const QImage image = QImage::fromData(data->data(QLatin1String(type)));
        if (!image.isNull())
            return image;
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return image;
    }
    return std::nullopt;
}

QStringList clipboardImageFormatNames()
{
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jp2"), QStringLiteral("gif"),
        QStringLiteral("tiff"), QStringLiteral("bmp")};
}

QByteArray encodeClipboardImage(const QImage& image, const QString& formatName)
{
    constexpr float quality = 0.8f;
    if (image.isNull() || !clipboardImageFormatNames().contains(formatName))
        return {};
    // Qt's image plugins read GIF and JPEG 2000 but cannot write them.
    if (formatName == QLatin1String("gif"))
        return encodeGif(image);
    if (formatName == QLatin1String("jp2"))
        return encodeJpeg2000(image, quality);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatName.toLatin1());
    // Qt takes quality from 0 to 100, so 0.8 becomes 80. The other formats keep the writer's
    // default.
    if (formatName == QLatin1String("jpg"))
        writer.setQuality(int(quality * 100));
    // A failed write may have left some bytes in the buffer; an empty result keeps them from being
    // saved as an image.
    if (!writer.write(image))
        return {};
    return bytes;
}
