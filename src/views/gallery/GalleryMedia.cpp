/*
 * Asks the loaded decoder module for a film's properties and turns them into a display aspect.
 * loadAspect does this on the global queue and reports on the main queue, where the QPointer guard
 * is tested right before the callback runs.
 */
#include "views/gallery/GalleryMedia.h"

#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/MediaDecoding.h"
#include "views/gallery/GalleryGeometry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

namespace GalleryMedia {

double aspectOf(const QString& path)
{
    MediaDecoder* decoder = loadedModule<MediaDecoder>();
    if (!decoder)
        return 16.0 / 9.0;
    QElapsedTimer clock;
    clock.start();
    // A file that does not answer within a few seconds keeps the wide frame.
    const auto properties
        = decoder->properties(encodedFileName(path), [&clock] { return clock.elapsed() > 5000; });
    // Sound files without a video codec end here too and get the same 16/9 as a file that gave no
    // properties.
    if (!properties || properties->videoCodec.isEmpty())
        return 16.0 / 9.0;
    return GalleryGeometry::videoAspect(
        properties->width, properties->height, properties->sampleAspect, properties->rotation);
}

void loadAspect(const QString& path, QObject* context, std::function<void(double)> done)
{
    const QPointer<QObject> guard(context);
    DispatchQueue::global().async([path, guard, done = std::move(done)] {
        const double aspect = aspectOf(path);
        DispatchQueue::main().async([aspect, guard, done] {
            if (guard)
                done(aspect);
        });
    });
}

} // namespace GalleryMedia
