/*
 * Generates one big folder per process and turns its entries into file items. The first call of
 * largeFolder fills the folder through direct system calls, and later calls return the same path.
 * largeFolderItems reads the folder afresh on each call, so a benchmark that alters the folder
 * changes what the next call sees.
 */
#include "LargeFolder.h"

#include "BenchFolders.h"

#include "model/files/FileResourceValues.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

const QString& largeFolder()
{
    static const QString path = [] {
        const QString dir = benchFolder(QStringLiteral("large-folder-bench"));
        const char* extensions[] = {
            ".txt", ".jpg", ".pdf", ".mp3", ".png", ".tar.gz", ".cpp", "", ".mp4", ".json", ".blend", ".psd"};
        constexpr qint64 threeYears = 3LL * 365 * 24 * 3600;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The fixed seed repeats the same sizes and ages in each run; the dates themselves move,
        // as ages count back from now.
        std::mt19937_64 random(42);
        const QByteArray prefix = QFile::encodeName(dir) + "/";
        for (int i = 0; i < largeFolderEntryCount; ++i) {
            // 7919 shares no factor with 100,000, so each number below that comes up exactly once
            // and names never collide. Entry 3 gives 23757 and, with extension 3, "file23757.mp3".
            const QByteArray stem
                = prefix + (i % 10 == 0 ? "Report " : "file") + QByteArray::number(i * 7919 % 100'000);
            const timespec modified {time_t(now - qint64(random() % threeYears)), 0};
            const timespec times[2] {modified, modified};
            // Multiples of 50 are multiples of 10 too, so all the folders are named "Report ...".
            if (i % 50 == 0) {
                if (::mkdir(stem.constData(), 0755) == 0)
                    ::utimensat(AT_FDCWD, stem.constData(), times, AT_SYMLINK_NOFOLLOW);
                continue;
            }
            const QByteArray name = stem + extensions[i % std::size(extensions)];
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                continue;
            // Mostly small files, some large ones; large sizes are holes and take no disk space.
            const off_t size = i % 7 == 0 ? off_t(random() % 3'000'000'000ULL) : off_t(random() % 200'000);
            (void)!::ftruncate(fd, size);
            ::futimens(fd, times);
            ::close(fd);
        }
        return dir;
    }();
    return path;
}

QList<FileItemPtr> largeFolderItems()
{
    const QString& folder = largeFolder();
    DirectoryEnumerator enumerator(folder, DirectoryEnumerator::Option::StatEntries);
    // Read once for the whole folder, then only looked up for each entry.
    const QSet<QString> hidden = hiddenNamesOfFolder(folder);
    FileItem::Options options;
    options.settings = FileItemSettings {};
    QList<FileItemPtr> items;
    items.reserve(largeFolderEntryCount);
    const QString prefix = folder + u'/';
    for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
        for (const DirectoryEntry& entry : batch) {
            if (!entry.attributes)
                continue;
            const QString name = entry.fileName();
            const QString path = prefix + name;
            const FileResourceValues values
                = fileResourceValues(prefix, name, *entry.attributes, hidden.contains(name));
            // `values` lives for this pass only, so the pointer must be set anew before each item
            // is made.
            options.resourceValues = &values;
            items.append(FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options));
        }
    }
    return items;
}
