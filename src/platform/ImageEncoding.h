#pragma once

#include <QByteArray>
#include <QImage>

// Writers for the image formats Qt's image plugins read but cannot write. Any thread.

// The image as a GIF: at most 256 colours, taken exactly when the image has no more, else dithered
// to a colour cube; pixels less than half opaque become the one transparent colour. Empty on failure.
QByteArray encodeGif(const QImage& image);

// The image as a JPEG 2000 file (the JP2 box format), RGB or RGBA. `quality` from 0 to 1 sets the
// target signal-to-noise ratio of the one quality layer; 1 is lossless. Empty on failure.
QByteArray encodeJpeg2000(const QImage& image, float quality);
