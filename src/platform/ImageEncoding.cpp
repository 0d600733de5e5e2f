/*
 * Turns a QImage into the bytes of a GIF or a JPEG 2000 (JP2) file, held in memory. Both encoders
 * give an empty QByteArray on failure, so an empty result is the one sign a caller has to check.
 * Each reaches its C library through a table of function pointers, and checks that the library is
 * loaded before its first call to it. The libraries write through callbacks: giflib appends to a
 * QByteArray, OpenJPEG works on a buffer it can move about in. Library objects are held in
 * unique_ptr with deleters of their own, so that an early return frees them.
 */
#include "platform/ImageEncoding.h"

#include "platform/Diagnostics.h"
#include "platform/SystemLibrary.h"

#include <gif_lib.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

// giflib and OpenJPEG are opened when an image is first written in their format, not at the start.
#define ARVENZO_GIFLIB_FUNCTIONS(X)                                                                          \
    X(EGifCloseFile)                                                                                         \
    X(EGifGCBToExtension)                                                                                    \
    X(EGifOpen)                                                                                              \
    X(EGifPutExtension)                                                                                      \
    X(EGifPutImageDesc)                                                                                      \
    X(EGifPutLine)                                                                                           \
    X(EGifPutScreenDesc)                                                                                     \
    X(EGifSetGifVersion)                                                                                     \
    X(GifErrorString)                                                                                        \
    X(GifFreeMapObject)                                                                                      \
    X(GifMakeMapObject)

// The table's pointers and their resolving are both expanded from one list, so neither can miss an
// entry. A function added to a list also needs its #define further down: without it, a call would
// name the library's own symbol and pass the table by.
#define ARVENZO_OPENJPEG_FUNCTIONS(X)                                                                        \
    X(opj_create_compress)                                                                                   \
    X(opj_destroy_codec)                                                                                     \
    X(opj_encode)                                                                                            \
    X(opj_end_compress)                                                                                      \
    X(opj_image_create)                                                                                      \
    X(opj_image_destroy)                                                                                     \
    X(opj_set_default_encoder_parameters)                                                                    \
    X(opj_set_error_handler)                                                                                 \
    X(opj_setup_encoder)                                                                                     \
    X(opj_start_compress)                                                                                    \
    X(opj_stream_create)                                                                                     \
    X(opj_stream_destroy)                                                                                    \
    X(opj_stream_set_seek_function)                                                                          \
    X(opj_stream_set_skip_function)                                                                          \
    X(opj_stream_set_user_data)                                                                              \
    X(opj_stream_set_write_function)

struct GiflibFunctions
{
    ARVENZO_GIFLIB_FUNCTIONS(ARVENZO_LIBRARY_FUNCTION_POINTER)
};

struct OpenjpegFunctions
{
    ARVENZO_OPENJPEG_FUNCTIONS(ARVENZO_LIBRARY_FUNCTION_POINTER)
};

// Overloaded on the type of the table, so that one name serves both libraries.
static void resolveAll(SystemLibrary& library, GiflibFunctions& functions)
{
    ARVENZO_GIFLIB_FUNCTIONS(ARVENZO_RESOLVE_LIBRARY_FUNCTION)
}

static void resolveAll(SystemLibrary& library, OpenjpegFunctions& functions)
{
    ARVENZO_OPENJPEG_FUNCTIONS(ARVENZO_RESOLVE_LIBRARY_FUNCTION)
}

// Never destroyed, as the libraries stay loaded.
static const LoadedLibrary<GiflibFunctions>& giflib()
{
    // Made once, at the first call, even when several threads come at once. The outcome is kept
    // for the life of the process, a failure to load included.
    static const auto* const loaded = new LoadedLibrary<GiflibFunctions>(ARVENZO_GIFLIB_SONAME);
    return *loaded;
}

static const LoadedLibrary<OpenjpegFunctions>& openjpeg()
{
    static const auto* const loaded = new LoadedLibrary<OpenjpegFunctions>(ARVENZO_OPENJPEG_SONAME);
    return *loaded;
}

// The calls below reach the libraries through the tables.
#define EGifCloseFile (giflib().functions.EGifCloseFile_)
#define EGifGCBToExtension (giflib().functions.EGifGCBToExtension_)
#define EGifOpen (giflib().functions.EGifOpen_)
#define EGifPutExtension (giflib().functions.EGifPutExtension_)
#define EGifPutImageDesc (giflib().functions.EGifPutImageDesc_)
#define EGifPutLine (giflib().functions.EGifPutLine_)
#define EGifPutScreenDesc (giflib().functions.EGifPutScreenDesc_)
#define EGifSetGifVersion (giflib().functions.EGifSetGifVersion_)
#define GifErrorString (giflib().functions.GifErrorString_)
#define GifFreeMapObject (giflib().functions.GifFreeMapObject_)
#define GifMakeMapObject (giflib().functions.GifMakeMapObject_)
#define opj_create_compress (openjpeg().functions.opj_create_compress_)
#define opj_destroy_codec (openjpeg().functions.opj_destroy_codec_)
#define opj_encode (openjpeg().functions.opj_encode_)
#define opj_end_compress (openjpeg().functions.opj_end_compress_)
#define opj_image_create (openjpeg().functions.opj_image_create_)
#define opj_image_destroy (openjpeg().functions.opj_image_destroy_)
#define opj_set_default_encoder_parameters (openjpeg().functions.opj_set_default_encoder_parameters_)
#define opj_set_error_handler (openjpeg().functions.opj_set_error_handler_)
#define opj_setup_encoder (openjpeg().functions.opj_setup_encoder_)
#define opj_start_compress (openjpeg().functions.opj_start_compress_)
#define opj_stream_create (openjpeg().functions.opj_stream_create_)
#define opj_stream_destroy (openjpeg().functions.opj_stream_destroy_)
#define opj_stream_set_seek_function (openjpeg().functions.opj_stream_set_seek_function_)
#define opj_stream_set_skip_function (openjpeg().functions.opj_stream_set_skip_function_)
#define opj_stream_set_user_data (openjpeg().functions.opj_stream_set_user_data_)
#define opj_stream_set_write_function (openjpeg().functions.opj_stream_set_write_function_)

namespace {

// giflib's write callback. UserData is the QByteArray given to EGifOpen, and giflib takes a count
// other than `length` as a failed write.
int appendGifBytes(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// The indexed image and the index of its transparent colour (-1 when it has none).
struct IndexedImage
{
    QImage image;
    int transparentIndex = -1;
};

// GIF has no partial transparency: a pixel is either a palette colour or the one transparent
// index. Alpha below 128 becomes transparent, 128 and above fully opaque. The palette is made
// first from the colours alone, then the transparent entry is added at its end, and last the clear
// pixels are pointed at it.
IndexedImage indexedImage(const QImage& source)
{
    // ARGB32 keeps colours unmultiplied by alpha and lets each pixel be read as a QRgb, whatever
    // format the source has.
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    // Without alpha, pixels of one colour but different opacity share a palette entry.
    QImage opaque = argb.convertToFormat(QImage::Format_RGB32);
    bool anyTransparent = false;
    if (source.hasAlphaChannel()) {
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                anyTransparent = anyTransparent || qAlpha(line[x]) < 128;
        }
    }
    IndexedImage result {opaque.convertToFormat(QImage::Format_Indexed8), -1};
    if (!anyTransparent)
        return result;
    // Indexes are one byte, so 256 entries is the limit. A palette of 40 colours gets the
    // transparent one at index 40 and grows to 41; a full one is cut to 255, and the transparent
    // index is 255.
    QList<QRgb> table = result.image.colorTable();
    if (table.size() >= 256) {
        // Room for the transparent colour: the nearest of the first 255.
        table.resize(255);
        // The pixels are matched anew to the shortened table, since some may have used the entry
        // that was dropped.
        result.image = opaque.convertToFormat(QImage::Format_Indexed8, table);
    }
    result.transparentIndex = int(table.size());
    table.append(qRgba(0, 0, 0, 0));
    result.image.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* indexes = result.image.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            // Replaces the index of the colour that the clear pixel had under its alpha.
            if (qAlpha(line[x]) < 128)
                indexes[x] = uchar(result.transparentIndex);
        }
    }
    return result;
}

// Closing writes the GIF's trailer and frees the handle. The error comes back in a variable
// because the handle can no longer be asked for it.
struct GifCloser
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        if (EGifCloseFile(gif, &error) == GIF_ERROR)
            writeDiagnostic(
                QStringLiteral("ImageEncoding.encodeGif: %1").arg(QString::fromUtf8(GifErrorString(error))));
    }
};

struct ColorMapFree
{
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// A growing buffer the JPEG 2000 writer can seek in: it goes back to fill in box lengths.
struct MemoryStream
{
    // The callbacks below keep `position` between 0 and the size of `bytes`: whatever moves it
    // past the end grows the buffer first.
    QByteArray bytes;
    qint64 position = 0;
};

// Overwrites what lies at the position and grows the buffer only for the part beyond its end. With
// 100 bytes held and the position at 4, a write of 4 bytes replaces bytes 4 to 7 and the size
// stays 100.
OPJ_SIZE_T writeStream(void* data, OPJ_SIZE_T length, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    const qint64 end = stream->position + qint64(length);
    if (end > stream->bytes.size())
        stream->bytes.resize(end);
    std::memcpy(stream->bytes.data() + stream->position, data, length);
    stream->position = end;
    return length;
}

// Moves relative to the position, backwards for a negative length. Bytes skipped past the end
// become zeros, so that no uninitialised gap is left in the file. OpenJPEG takes -1 as failure.
OPJ_OFF_T skipStream(OPJ_OFF_T length, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    if (stream->position + length < 0)
        return -1;
    stream->position += length;
    if (stream->position > stream->bytes.size())
        stream->bytes.resize(stream->position, '\0');
    return length;
}

// Moves to an absolute position, with the same zero filling; failure is OPJ_FALSE here, not -1.
OPJ_BOOL seekStream(OPJ_OFF_T position, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    if (position < 0)
        return OPJ_FALSE;
    stream->position = position;
    if (stream->position > stream->bytes.size())
        stream->bytes.resize(stream->position, '\0');
    return OPJ_TRUE;
}

// OpenJPEG ends its messages with a line break, hence the trimming.
void reportJpeg2000Error(const char* message, void*)
{
    writeDiagnostic(
        QStringLiteral("ImageEncoding.encodeJpeg2000: %1").arg(QString::fromUtf8(message).trimmed()));
}

struct CodecFree
{
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamFree
{
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct OpjImageFree
{
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

} // namespace

QByteArray encodeGif(const QImage& source)
{
    // GIF stores width and height in 16 bits each.
    if (source.isNull() || source.width() > 0xffff || source.height() > 0xffff)
        return {};
    if (!giflib().library.isLoaded()) {
        writeDiagnostic(QStringLiteral("ImageEncoding.encodeGif: ") + giflib().library.problem());
        return {};
    }
    const IndexedImage indexed = indexedImage(source);
    const QList<QRgb> table = indexed.image.colorTable();
    // GifMakeMapObject takes only powers of two: 41 colours give a map of 64, and the 23 entries
    // left over are filled with black below.
    int mapSize = 2;
    while (mapSize < table.size())
        mapSize *= 2;
    std::unique_ptr<ColorMapObject, ColorMapFree> map(GifMakeMapObject(mapSize, nullptr));
    if (!map)
        return {};
    for (int i = 0; i < mapSize; ++i) {
        const QRgb rgb = i < table.size() ? table[i] : qRgb(0, 0, 0);
        map->Colors[i]
            = GifColorType {GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)), GifByteType(qBlue(rgb))};
    }

    QByteArray bytes;
    // The handle lives in a block of its own: its closing adds the last bytes to `bytes`, which
    // must happen before `bytes` is returned.
    int error = 0;
    {
        std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, appendGifBytes, &error));
        if (!gif) {
            writeDiagnostic(
                QStringLiteral("ImageEncoding.encodeGif: %1").arg(QString::fromUtf8(GifErrorString(error))));
            return {};
        }
        const int width = indexed.image.width();
        const int height = indexed.image.height();
        const bool transparent = indexed.transparentIndex >= 0;
        // Goes before the screen descriptor, which writes the header with the version in it. The
        // transparent index needs an extension that only GIF89a has.
        EGifSetGifVersion(gif.get(), transparent);
        bool written = EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_OK;
        if (written && transparent) {
            // The graphics control extension applies to the image that follows it, so it is
            // written before the image descriptor.
            GraphicsControlBlock control {DISPOSAL_UNSPECIFIED, false, 0, indexed.transparentIndex};
            GifByteType extension[4];
            const size_t length = EGifGCBToExtension(&control, extension);
            written = EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
        }
        written = written && EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_OK;
        for (int y = 0; written && y < height; ++y) {
            written = EGifPutLine(gif.get(), const_cast<GifPixelType*>(indexed.image.constScanLine(y)), width)
                == GIF_OK;
        }
        if (!written) {
            // The error is read while the handle is still open; leaving the block closes it.
            writeDiagnostic(QStringLiteral("ImageEncoding.encodeGif: %1")
                                .arg(QString::fromUtf8(GifErrorString(gif->Error))));
            return {};
        }
    }
    return bytes;
}

QByteArray encodeJpeg2000(const QImage& source, float quality)
{
    if (source.isNull())
        return {};
    if (!openjpeg().library.isLoaded()) {
        writeDiagnostic(QStringLiteral("ImageEncoding.encodeJpeg2000: ") + openjpeg().library.problem());
        return {};
    }
    const bool alpha = source.hasAlphaChannel();
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    const int width = rgba.width();
    const int height = rgba.height();
    const int components = alpha ? 4 : 3;

    opj_image_cmptparm_t parameters[4];
    // Zeroing also leaves the samples unsigned and the components' offsets at 0.
    std::memset(parameters, 0, sizeof parameters);
    for (int c = 0; c < components; ++c) {
        parameters[c].dx = parameters[c].dy = 1;
        parameters[c].w = OPJ_UINT32(width);
        parameters[c].h = OPJ_UINT32(height);
        parameters[c].prec = 8;
    }
    std::unique_ptr<opj_image_t, OpjImageFree> image(
        opj_image_create(OPJ_UINT32(components), parameters, OPJ_CLRSPC_SRGB));
    if (!image)
        return {};
    // The image's own extent, which opj_image_create does not take from the components. Its origin
    // stays at 0.
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    // Marks the fourth component as opacity; otherwise it would be one more channel without a
    // meaning.
    if (alpha)
        image->comps[3].alpha = 1;
    for (int y = 0; y < height; ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            // From interleaved bytes to one plane per component. In an image 100 wide, the green
            // of pixel (2, 1) goes from byte 9 of its line to sample 102 of plane 1. Without alpha
            // the fourth byte is passed over.
            for (int c = 0; c < components; ++c)
                image->comps[c].data[y * width + x] = line[x * 4 + c];
        }
    }

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    // Each halving of the resolution needs a side of at least one sample.
    int resolutions = 1;
    // Counts the full size too: a shorter side of 5 gives 3 (5, 2, 1), a side of 1 gives 1, and
    // from 32 on the limit of 6 is reached.
    while (resolutions < 6 && (std::min(width, height) >> resolutions) >= 1)
        ++resolutions;
    settings.numresolution = resolutions;
    settings.tcp_numlayers = 1;
    // Below 1 the lossy wavelet is used with a target signal-to-noise ratio in decibels: 0.5 asks
    // for 40, and 0 or less for 30. From 1 on, a rate of 0 means no limit, and with the default
    // reversible wavelet the result is lossless.
    if (quality < 1.0f) {
        settings.irreversible = 1;
        settings.cp_fixed_quality = 1;
        settings.tcp_distoratio[0] = 30.0f + 20.0f * std::clamp(quality, 0.0f, 1.0f);
    } else {
        settings.cp_disto_alloc = 1;
        settings.tcp_rates[0] = 0;
    }
    // Decorrelates the first three components; alpha is coded as it is.
    settings.tcp_mct = 1;

    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec)
        return {};
    // Set before the encoder's setup, so that what the setup rejects is reported as well.
    opj_set_error_handler(codec.get(), reportJpeg2000Error, nullptr);
    if (!opj_setup_encoder(codec.get(), &settings, image.get()))
        return {};
    MemoryStream memory;
    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream)
        return {};
    // No function to free the user data is given: `memory` is a local, declared before the stream
    // so that it outlives it.
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_write_function(stream.get(), writeStream);
    opj_stream_set_skip_function(stream.get(), skipStream);
    opj_stream_set_seek_function(stream.get(), seekStream);
    // The three steps depend on this order, and the first to fail ends the encoding. The last also
    // goes back to fill in the length of the code stream, so the buffer is complete only after it.
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get())
        || !opj_end_compress(codec.get(), stream.get()))
        return {};
    return memory.bytes;
}
