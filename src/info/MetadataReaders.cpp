#include "info/MetadataReaders.h"

#include "platform/DispatchQueue.h"

#include <QImageReader>
#include <QLocale>

namespace MetadataReaders {

void readImageMetadata(const FileItemPtr& item, const TaskHandle& task)
{
    const std::weak_ptr<FileItem> weak = item;
    const QString path = item->path();
    DispatchQueue::global().async([weak, path, task] {
        if (task.isCancelled())
            return;
        QImageReader reader(path);
        const QSize size = reader.size();
        QMap<QString, QString> strings;
        QVariantMap raw;
        if (size.width() > 0 && size.height() > 0) {
            strings.insert(QStringLiteral("kMDItemPixelWidth"), QLocale().toString(size.width()));
            strings.insert(QStringLiteral("kMDItemPixelHeight"), QLocale().toString(size.height()));
            raw.insert(QStringLiteral("kMDItemPixelWidth"), size.width());
            raw.insert(QStringLiteral("kMDItemPixelHeight"), size.height());
        }
        const QStringList keys = reader.textKeys();
        for (const QString& key : keys) {
            const QString text = reader.text(key).left(4096);
            strings.insert(key, text);
            raw.insert(key, text);
        }
        DispatchQueue::main().async([weak, task, size, strings, raw] {
            const FileItemPtr item = weak.lock();
            if (!item || task.isCancelled())
                return;
            if (size.width() > 0 && size.height() > 0) {
                item->imPixelWidth = size.width();
                item->imPixelHeight = size.height();
            }
            item->editRare().metadataRawValues = raw;
            item->setMetadataStrings(strings);
        });
    });
}

void readMediaProperties(const FileItemPtr& item)
{
    if (!(item->isAudio || item->isVideo) || item->isAwaitingDownload())
        return;
    const std::weak_ptr<FileItem> weak = item;
    const QUrl url = item->url;
    DispatchQueue::global().async([weak, url] {
        const std::optional<double> seconds = FileItem::loadDuration(url, 5.0);
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 1e12)
            return;
        DispatchQueue::main().async([weak, seconds] {
            const FileItemPtr item = weak.lock();
            if (!item)
                return;
            item->duration = std::chrono::milliseconds(qint64(std::llround(*seconds * 1000.0)));
            QMap<QString, QString> strings = item->metadataStrings();
            strings.insert(QStringLiteral("kMDItemDurationSeconds"), QLocale().toString(*seconds, 'f', 3));
            item->setMetadataStrings(strings);
        });
    });
}

} // namespace MetadataReaders
