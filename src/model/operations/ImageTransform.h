#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

// The four edits of an image file, by the codes the image-editing buttons send.
enum class ImageTransform : uint8_t {
    flipHorizontal = 0,
    flipVertical = 1,
    rotateCounterclockwise = 2,
    rotateClockwise = 3,
};

// A button's code as a transform; codes beyond the four turn clockwise.
ImageTransform imageTransformFromCode(int code);

// "Flip Image" for the flips, "Rotate Image" for the turns, in the user's language.
QString imageTransformUndoName(ImageTransform transform);

// The image turned or mirrored; quarter turns and flips move pixels exactly.
QImage transformedImage(const QImage& image, ImageTransform transform);

// The image format an image of this MIME type is written back in: JPEG, JPEG 2000, GIF, TIFF, PNG or
// BMP; none for any other type.
std::optional<QByteArray> imageFormatForMimeType(const QString& mimeType);

// The quality (1 to 100) a JPEG was saved at, judged from its luminance quantization table; none
// when the bytes hold no such table.
std::optional<int> estimatedJpegQuality(const QByteArray& jpeg);

// The bytes of the image file at `path` turned or mirrored, in the format its MIME type names, as it
// is shown (its orientation tag applied, then written as upright), with its metadata and, for a JPEG,
// about the quality it had. Reads only; throws MyError with the reason when the image cannot be read,
// holds more than one image, or is of a type that cannot be written. Any thread.
QByteArray transformImageFile(const QString& path, const QString& mimeType, ImageTransform transform);
