#include "model/operations/ImageTransform.h"

#include "model/info/MetadataLibraries.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/MyError.h"
#include "model/operations/OperationErrors.h"
#include "platform/LoadableModule.h"
#include "platform/SmallFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <array>

ImageTransform imageTransformFromCode(int code)
{
    if (code >= 0 && code <= 2)
        return static_cast<ImageTransform>(code);
    return ImageTransform::rotateClockwise;
}

QString imageTransformUndoName(ImageTransform transform)
{
    const bool flip = transform == ImageTransform::flipHorizontal || transform == ImageTransform::flipVertical;
    return undoActionName(flip ? "Flip Image" : "Rotate Image");
}

QImage transformedImage(const QImage& image, ImageTransform transform)
{
    switch (transform) {
    case ImageTransform::flipHorizontal:
        return image.mirrored(true, false);
    case ImageTransform::flipVertical:
        return image.mirrored(false, true);
    case ImageTransform::rotateCounterclockwise:
        return image.transformed(QTransform().rotate(-90));
    case ImageTransform::rotateClockwise:
        break;
    }
    return image.transformed(QTransform().rotate(90));
}

std::optional<QByteArray> imageFormatForMimeType(const QString& mimeType)
{
    static const std::array<std::pair<const char*, const char*>, 6> formats {{
        {"image/jpeg", "jpeg"},
        {"image/jp2", "jp2"},
        {"image/gif", "gif"},
        {"image/tiff", "tiff"},
        {"image/png", "png"},
        {"image/bmp", "bmp"},
    }};
    for (const auto& [mime, format] : formats) {
        if (mimeType == QLatin1String(mime))
            return QByteArray(format);
    }
    return std::nullopt;
}

std::optional<int> estimatedJpegQuality(const QByteArray& jpeg)
{
    // The luminance table the common encoders scale by the quality, in zigzag order like the file.
    static const std::array<int, 64> standard {16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24,
        40, 26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51, 56, 55, 64, 72, 92, 78, 64, 68,
        87, 69, 55, 56, 80, 109, 81, 87, 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101,
        103, 99};
    const auto byteAt = [&jpeg](qsizetype i) { return int(uint8_t(jpeg.at(i))); };
    qsizetype at = 2;
    if (jpeg.size() < 4 || byteAt(0) != 0xFF || byteAt(1) != 0xD8)
        return std::nullopt;
    while (at + 4 <= jpeg.size() && byteAt(at) == 0xFF) {
        const int marker = byteAt(at + 1);
        const qsizetype length = (byteAt(at + 2) << 8) | byteAt(at + 3);
        if (marker == 0xDA || length < 2)
            break;
        if (marker == 0xDB) {
            qsizetype table = at + 4;
            const qsizetype end = std::min(at + 2 + length, jpeg.size());
            while (table < end) {
                const int precision = byteAt(table) >> 4;
                const int id = byteAt(table) & 0x0F;
                const qsizetype size = precision ? 128 : 64;
                if (table + 1 + size > end)
                    break;
                if (id == 0) {
                    long sum = 0;
                    long standardSum = 0;
                    for (int i = 0; i < 64; ++i) {
                        sum += precision ? (byteAt(table + 1 + 2 * i) << 8) | byteAt(table + 2 + 2 * i)
                                         : byteAt(table + 1 + i);
                        standardSum += standard[size_t(i)];
                    }
                    // The encoders' scale: 5000 / q below 50, else 200 - 2q (percent of the table).
                    const double scale = 100.0 * double(sum) / double(standardSum);
                    const double quality = scale <= 100.0 ? (200.0 - scale) / 2.0 : 5000.0 / scale;
                    return std::clamp(int(quality + 0.5), 1, 100);
                }
                table += 1 + size;
            }
        }
        at += 2 + length;
    }
    return std::nullopt;
}

namespace {

// Larger than any picture Qt decodes whole.
constexpr qint64 largestImageFile = qint64(1) << 30;

QString imageItemName(const QString& path)
{
    return QFileInfo(path).fileName();
}

MyError imageError(const char* text, const QString& path, const QString& detail = {})
{
    QString message = operationText(text).arg(imageItemName(path));
    if (!detail.isEmpty())
        message += QLatin1Char(' ') + detail;
    return MyError(message);
}

// The metadata of the source on the newly encoded image: EXIF, IPTC and XMP, upright, with the
// dimensions of the new image and without the EXIF thumbnail (it would show the old turn). Only for
// JPEG and PNG, whose metadata lives apart from the pixels. A source whose metadata cannot be read
// has none to keep; metadata that cannot be written fails the edit, as does a missing metadata
// module (the metadata would be lost unseen).
QByteArray withSourceMetadata(
    const QString& path, const QByteArray& original, const QByteArray& encoded, const QSize& size)
{
    QString problem = QCoreApplication::translate("ImageTransform", "The metadata module could not be loaded.");
    if (MetadataLibraries* libraries = loadedModule<MetadataLibraries>()) {
        problem.clear();
        QByteArray bytes = libraries->withSourceMetadata(original, encoded, size, problem);
        if (problem.isEmpty())
            return bytes;
    }
    throw imageError("“%1” was not changed because its metadata could not be kept.", path, problem);
}

} // namespace

QByteArray transformImageFile(const QString& path, const QString& mimeType, ImageTransform transform)
{
    const std::optional<QByteArray> format = imageFormatForMimeType(mimeType);
    if (!format || !QImageWriter::supportedImageFormats().contains(*format))
        throw imageError("“%1” can’t be rotated or flipped: images of this type can’t be written.", path,
            mimeType.isEmpty() ? QString() : QStringLiteral("(%1)").arg(mimeType));
    // By the path's own bytes: through QFile a name that is not UTF-8 would read a look-alike, whose
    // picture would then replace the file's.
    const SmallFileRead read = readSmallFile(path, largestImageFile);
    if (read.outcome != SmallFileRead::Outcome::Read)
        throw imageError("“%1” can’t be read.", path, read.error);
    const QByteArray original = read.bytes;
    QBuffer input;
    input.setData(original);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // What the user sees is what turns: the orientation tag is applied first and written as upright.
    reader.setAutoTransform(true);
    if (reader.imageCount() > 1)
        throw imageError("“%1” holds more than one image and can’t be rotated or flipped.", path);
    const QImage image = reader.read();
    if (image.isNull())
        throw imageError("“%1” can’t be read as an image.", path, reader.errorString());
    const QImage result = transformedImage(image, transform);

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, *format);
    if (*format == "jpeg")
        writer.setQuality(estimatedJpegQuality(original).value_or(80));
    if (!writer.write(result))
        throw imageError("“%1” could not be encoded.", path, writer.errorString());
    output.close();
    if (*format == "jpeg" || *format == "png")
        return withSourceMetadata(path, original, output.data(), result.size());
    return output.data();
}
