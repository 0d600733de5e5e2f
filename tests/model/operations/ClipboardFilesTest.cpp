/*
 * Checks how clipboard contents become a file: which extension they get, which bytes are saved,
 * and whether an image can be taken from them or encoded in a chosen format. The contents are
 * built by hand in QMimeData objects, so the system clipboard takes no part. Images with known
 * pixels go through the encoder and are then decoded again. For GIF and JPEG 2000 the decoding is
 * done by helpers here, directly on giflib and OpenJPEG, and the result is compared with the
 * source pixel by pixel.
 */
#include "model/operations/ClipboardFiles.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMimeData>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstring>

namespace {

// Writes the image through an in-memory buffer. A format without a writer plugin would leave the
// array empty, since the result of write() is not looked at here.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QImage smallImage()
{
    // Width and height differ, so a swap of the two would show up in the size checks.
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

TEST(ClipboardFiles, textIsNamedByWhatItHolds)
{
    // The near misses matter as much as the hits. A bare number is valid JSON but stays txt, an
    // svg element counts only after an XML declaration, two spaces in the doctype defeat the html
    // match, and a #! line counts after blank lines but not after other text.
    const struct
    {
        const char* text;
        const char* extension;
    } cases[] = {
        {" \n\t ", "txt"},
        {"Dear Ada,\nthanks.", "txt"},
        {"\n  [1, 2, {\"a\": null}]  \n", "json"},
        {"{not json}", "txt"},
        {"42", "txt"},
        {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "svg"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "txt"},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"x\"><dict/>", "plist"},
        {"<?xml version=\"1.0\"?><note/>", "xml"},
        {"<!DOCTYPE HTML><p>hi", "html"},
        {"<HTML><body/></HTML>", "html"},
        {"<!doctype  html>", "txt"},
        {"\n\n#!/usr/bin/env python3\nprint(1)", "py"},
        {"#!/usr/bin/perl\n# not python? python!", "py"},
        {"#!/usr/bin/env node\n", "js"},
        {"#!/usr/bin/ruby", "rb"},
        {"#!/bin/sh\necho", "sh"},
        {"echo\n#!/bin/sh", "txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sniffTextFileExtension(QString::fromUtf8(c.text)), QLatin1String(c.extension)) << c.text;
}

TEST(ClipboardFiles, textWinsOverDataAndTheImageIsStillFound)
{
    // Text and image are offered together: name and bytes must both come from the text, or a file
    // called sh would hold PNG data.
    QMimeData both;
    both.setText(QStringLiteral("#!/bin/sh\n"));
    both.setData(QStringLiteral("image/png"), encoded(smallImage(), "png"));
    EXPECT_TRUE(canCreateFileFromClipboard(&both));
    EXPECT_EQ(pasteboardFileExtension(&both), QStringLiteral("sh"));
    EXPECT_EQ(pasteboardFileData(&both), QByteArray("#!/bin/sh\n"));
    // An ASSERT, since the next line dereferences the optional and must not run when it is empty.
    ASSERT_TRUE(pasteboardImage(&both));
    EXPECT_EQ(pasteboardImage(&both)->size(), QSize(5, 4));
}

TEST(ClipboardFiles, dataIsNamedByItsTypeAndUnknownTypesCannotBeSaved)
{
    // With no formats at all, each query has to report nothing; a null pointer is accepted by the
    // first query as well.
    QMimeData empty;
    EXPECT_FALSE(canCreateFileFromClipboard(&empty));
    EXPECT_FALSE(pasteboardFileExtension(&empty));
    EXPECT_FALSE(pasteboardFileData(&empty));
    EXPECT_FALSE(pasteboardImage(&empty));
    EXPECT_FALSE(canCreateFileFromClipboard(nullptr));

    QMimeData tiff;
    const QByteArray tiffBytes = encoded(smallImage(), "tiff");
    tiff.setData(QStringLiteral("image/tiff"), tiffBytes);
    EXPECT_TRUE(canCreateFileFromClipboard(&tiff));
    EXPECT_EQ(pasteboardFileExtension(&tiff), QStringLiteral("tiff"));
    // The offered bytes are saved as they are, without being decoded and encoded again.
    EXPECT_EQ(pasteboardFileData(&tiff), tiffBytes);
    ASSERT_TRUE(pasteboardImage(&tiff));

    // PDF is preferred over a type offered before it.
    QMimeData pdf;
    pdf.setData(QStringLiteral("application/zip"), "PK");
    pdf.setData(QStringLiteral("application/pdf"), "%PDF-1.4");
    EXPECT_EQ(pasteboardFileExtension(&pdf), QStringLiteral("pdf"));
    EXPECT_EQ(pasteboardFileData(&pdf), QByteArray("%PDF-1.4"));
    // A PDF can be saved as a file but does not count as an image.
    EXPECT_FALSE(pasteboardImage(&pdf));

    QMimeData unknown;
    unknown.setData(QStringLiteral("application/x-arvenzo-nothing-known"), "bytes");
    EXPECT_FALSE(canCreateFileFromClipboard(&unknown));
    EXPECT_FALSE(pasteboardFileExtension(&unknown));
    // The bytes are there; only their name is unknown.
    EXPECT_EQ(pasteboardFileData(&unknown), QByteArray("bytes"));

    // An image held as an object, as another Qt program puts it.
    QMimeData object;
    object.setImageData(smallImage());
    EXPECT_TRUE(canCreateFileFromClipboard(&object));
    ASSERT_TRUE(pasteboardImage(&object));
}

// Reads GIF and JPEG 2000 bytes back with giflib and OpenJPEG themselves, to RGBA pixels.
int readGifBytes(GifFileType* gif, GifByteType* data, int length)
{
    // UserData is the first argument given to DGifOpen, here the QBuffer. Returning fewer bytes
    // than asked for is how giflib learns that the data has ended.
    auto* source = static_cast<QBuffer*>(gif->UserData);
    return int(source->read(reinterpret_cast<char*>(data), length));
}

// The bytes are taken by value because QBuffer needs a pointer to an array it may modify. A null
// image is returned when the data cannot be opened, cannot be read, or holds more or less than one
// frame.
QImage decodeGif(QByteArray bytes)
{
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    int error = 0;
    GifFileType* gif = DGifOpen(&source, readGifBytes, &error);
    if (!gif)
        return {};
    QImage image;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
        const SavedImage& frame = gif->SavedImages[0];
        // A frame's own colour table takes precedence over the one shared by the whole GIF.
        const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock control {};
        // Without a graphics control extension the call below leaves this value alone. It is -1,
        // which no palette index from 0 to 255 can equal, so the picture then comes out opaque.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &control);
        image = QImage(frame.ImageDesc.Width, frame.ImageDesc.Height, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The raster is one index per pixel, row after row: in a 40 pixel wide frame, x =
                // 3, y = 2 is entry 83.
                const int index = frame.RasterBits[y * image.width() + x];
                const GifColorType c = map->Colors[index];
                image.setPixel(x, y, index == control.TransparentColor ? 0 : qRgb(c.Red, c.Green, c.Blue));
            }
        }
    }
    // Frame and colour tables belong to the handle, so it is closed only after the pixels have
    // been copied out.
    DGifCloseFile(gif, &error);
    return image;
}

// The read position of the OpenJPEG callbacks. They get it as a bare pointer, so it has to outlive
// the stream.
struct ReadStream
{
    QByteArray bytes;
    qint64 position = 0;
};

QImage decodeJpeg2000(const QByteArray& bytes)
{
    ReadStream memory {bytes, 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_user_data_length(stream, OPJ_UINT64(bytes.size()));
    opj_stream_set_read_function(stream, [](void* data, OPJ_SIZE_T length, void* user) -> OPJ_SIZE_T {
        auto* m = static_cast<ReadStream*>(user);
        // Reads are cut to what is left: with 100 bytes, position 90 and a request for 64, the
        // first call gives 10 and the next one returns -1, OpenJPEG's mark for the end. A skip or
        // seek beyond the end also lands there, because the difference is then negative.
        const qint64 n = std::min<qint64>(qint64(length), m->bytes.size() - m->position);
        if (n <= 0)
            return OPJ_SIZE_T(-1);
        std::memcpy(data, m->bytes.constData() + m->position, size_t(n));
        m->position += n;
        return OPJ_SIZE_T(n);
    });
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T length, void* user) -> OPJ_OFF_T {
        static_cast<ReadStream*>(user)->position += length;
        return length;
    });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T position, void* user) -> OPJ_BOOL {
        static_cast<ReadStream*>(user)->position = position;
        return OPJ_TRUE;
    });
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_setup_decoder(codec, &parameters);
    // Filled in by opj_read_header. It stays null if the header cannot be read, hence the test
    // before it is destroyed.
    opj_image_t* decoded = nullptr;
    QImage image;
    // The order is fixed by the library: header, pixel data, then the end of the codestream. The
    // component count is read last, when the earlier calls have succeeded and the pointer is
    // valid.
    if (opj_read_header(stream, codec, &decoded) && opj_decode(codec, stream, decoded)
        && opj_end_decompress(codec, stream) && decoded->numcomps >= 3) {
        const int width = int(decoded->comps[0].w);
        image = QImage(width, int(decoded->comps[0].h), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < width; ++x) {
                const int i = y * width + x;
                // A fourth component is taken as alpha; with three, each pixel is opaque.
                const int alpha = decoded->numcomps == 4 ? decoded->comps[3].data[i] : 255;
                image.setPixel(x, y,
                    qRgba(decoded->comps[0].data[i], decoded->comps[1].data[i], decoded->comps[2].data[i],
                        alpha));
            }
        }
    }
    if (decoded)
        opj_image_destroy(decoded);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return image;
}

// Two colours and, when asked, a transparent stripe: every pixel is known.
QImage patternImage(bool withTransparency)
{
    QImage image(40, 24, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    // Columns 0 to 19 keep the fill colour and 20 to 39 get the second one. The stripe, if asked
    // for, is row 0 across both halves.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() / 2; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(240, 200, 20));
    }
    if (withTransparency) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, 0, 0);
    }
    return image;
}

// Gives the worst deviation of any channel, alpha included: (30, 120, 200) against (33, 118, 200)
// yields 3. The second image must be at least as large as the first, so callers compare sizes
// beforehand.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Colour under full transparency cannot be seen and may differ after encoding. If just
            // one of the two is transparent, the alpha difference still counts.
            if (qAlpha(p) == 0 && qAlpha(q) == 0)
                continue;
            for (int d :
                {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                largest = std::max(largest, std::abs(d));
        }
    }
    return largest;
}

TEST(ClipboardFiles, imagesAreWrittenInEveryOfferedFormat)
{
    const QStringList names = clipboardImageFormatNames();
    // The comparison covers the order of the names too, not just their presence.
    EXPECT_EQ(names, QStringList({"png", "jpg", "jp2", "gif", "tiff", "bmp"}));
    for (const QString& name : names) {
        const QByteArray bytes = encodeClipboardImage(smallImage(), name);
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        // Qt may have no JPEG 2000 reader installed, so that format is read back through OpenJPEG
        // in the next test.
        if (name != QLatin1String("jp2"))
            EXPECT_EQ(QImage::fromData(bytes).size(), QSize(5, 4)) << name.toStdString();
    }
    // An unknown format name and a null image both give an empty array.
    EXPECT_TRUE(encodeClipboardImage(smallImage(), QStringLiteral("svg")).isEmpty());
    EXPECT_TRUE(encodeClipboardImage(QImage(), QStringLiteral("png")).isEmpty());
}

TEST(ClipboardFiles, gifAndJpeg2000ReadBackAsTheImage)
{
    const struct
    {
        const char* format;
        bool transparency;
        int tolerance; // JPEG 2000 is written lossy, at quality 0.8
    } cases[] = {
        {"gif", false, 0},
        {"gif", true, 0},
        {"jp2", false, 8},
        {"jp2", true, 8},
    };
    for (const auto& c : cases) {
        const QImage image = patternImage(c.transparency);
        const QByteArray bytes = encodeClipboardImage(image, QLatin1String(c.format));
        const QImage back
            = QLatin1String(c.format) == QLatin1String("gif") ? decodeGif(bytes) : decodeJpeg2000(bytes);
        // A failed decode gives a null image of size 0 x 0, which stops the test here before
        // pixels are read.
        ASSERT_EQ(back.size(), image.size()) << c.format << c.transparency;
        EXPECT_LE(largestChannelDifference(image, back), c.tolerance) << c.format << c.transparency;
        // Looks at both ends of row 0, one in each colour half. Alpha must be exact here, whereas
        // the tolerance of 8 would let 247 pass for 255.
        for (int x : {0, image.width() - 1})
            EXPECT_EQ(qAlpha(back.pixel(x, 0)), c.transparency ? 0 : 255) << c.format;
    }
    // The JP2 box signature, so other programs take it for a JPEG 2000 file.
    EXPECT_TRUE(encodeClipboardImage(smallImage(), QStringLiteral("jp2"))
                    .startsWith(QByteArray::fromHex("0000000c6a5020200d0a870a")));
}

} // namespace
