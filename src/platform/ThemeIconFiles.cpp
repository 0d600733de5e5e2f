#include "platform/ThemeIconFiles.h"

#include "platform/FileSystem.h"
#include "platform/KeyFile.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ThemeIconFiles {

namespace {

struct Directory
{
    enum class Type { Fixed, Scalable, Threshold };
    Type type = Type::Threshold;
    int size = 0;
    int scale = 1;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
};

// A picture of a theme: the icon's name in `folder`, with the extension of its kind.
struct PictureFile
{
    int directory = 0;
    int folder = 0;
    bool vector = false;
};

struct Theme
{
    QList<Directory> directories;
    // The folders read, each a directory of the index under one of the theme's roots.
    QStringList folders;
    QStringList parents;
    // Each icon name's files, in the order of the directories. Their paths are put together only
    // for the file a lookup picks: a theme has thousands of pictures and its reading is waited for.
    QHash<QString, QList<PictureFile>> files;

    QString path(const QString& name, const PictureFile& file) const
    {
        return folders.at(file.folder) + u'/' + name
            + (file.vector ? QLatin1String(".svg") : QLatin1String(".png"));
    }
};

// A theme's index: a few kilobytes, hicolor's some tens with hundreds of folders, of which a
// theme's reading asks a few keys each. GLib reads it by the key-file rules every program of the
// desktop uses.
class ThemeIndex
{
public:
    explicit ThemeIndex(const QString& path)
    {
        const SmallFileRead file = readSmallFile(path, 4 * 1024 * 1024);
        if (file.outcome == SmallFileRead::Outcome::Read)
            m_file = KeyFile::fromData(file.bytes);
    }
    bool isValid() const { return m_file.has_value(); }
    // The key's value, spaces around it taken off; `fallback` where the group or the key is missing.
    QString value(const QString& group, const QString& key, const QString& fallback = {}) const
    {
        const std::optional<QString> found = m_file ? m_file->string(group, key) : std::nullopt;
        return found ? found->trimmed() : fallback;
    }

private:
    std::optional<KeyFile> m_file;
};

QStringList listOf(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(u',', Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    }
    return items;
}

// The PNG and SVG files of one folder of a theme, a PNG of a name before its SVG, as Qt takes them.
// A theme has hundreds of folders: they are read with the one `buffer` of the theme's reading (a
// buffer each would be taken from and handed back to a heap other threads share, hundreds of times),
// their entries' types taken from the listing; only links are followed, to see whether they lead to a
// file.
void addPictureFiles(Theme& theme, int directory, const QString& folder, std::vector<char>& buffer)
{
    const FileDescriptor fd(::open(encodedFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The index names folders that not every root of the theme has.
    if (!fd.isValid())
        return;
    const int folderNumber = int(theme.folders.size());
    theme.folders.append(folder);
    const auto isFile = [&fd](const DirectoryRecordReader::Record& record) {
        if (record.type == DT_REG)
            return true;
        if (record.type != DT_LNK && record.type != DT_UNKNOWN)
            return false;
        try {
            return statAttributesAt(fd.get(), QByteArray(record.name, qsizetype(record.nameLength)), true)
                .isRegularFile();
        } catch (const SystemError&) {
            return false;
        }
    };
    QList<QByteArray> svgs;
    for (;;) {
        const long length = ::syscall(SYS_getdents64, fd.get(), buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        DirectoryRecordReader reader(buffer.data(), size_t(length));
        DirectoryRecordReader::Record record;
        while (reader.next(record) == DirectoryRecordReader::Status::Record) {
            const QByteArrayView name(record.name, qsizetype(record.nameLength));
            // Hidden files are no icons.
            if (name.size() <= 4 || name.startsWith('.'))
                continue;
            const bool png = name.endsWith(".png");
            if ((png || name.endsWith(".svg")) && isFile(record)) {
                if (png)
                    theme.files[decodedFileName(name.first(name.size() - 4).toByteArray())].append(
                        {directory, folderNumber, false});
                else
                    svgs.append(name.toByteArray());
            }
        }
    }
    for (const QByteArray& name : std::as_const(svgs))
        theme.files[decodedFileName(name.first(name.size() - 4))].append({directory, folderNumber, true});
}

std::shared_ptr<const Theme> loadTheme(const QString& name, const Setup& setup)
{
    QStringList roots;
    for (const QString& path : setup.searchPaths) {
        const QString root = path + u'/' + name;
        if (QFileInfo(root).isDir())
            roots << root;
    }
    QString index;
    for (const QString& root : std::as_const(roots)) {
        if (QFileInfo::exists(root + QStringLiteral("/index.theme"))) {
            index = root + QStringLiteral("/index.theme");
            break;
        }
    }
    if (index.isEmpty())
        return nullptr;
    const ThemeIndex sections(index);
    const QString head = QStringLiteral("Icon Theme");
    auto theme = std::make_shared<Theme>();
    std::vector<char> buffer(64 * 1024);
    theme->parents = listOf(sections.value(head, QStringLiteral("Inherits")));
    QStringList folders = listOf(sections.value(head, QStringLiteral("Directories")));
    folders << listOf(sections.value(head, QStringLiteral("ScaledDirectories")));
    folders.removeDuplicates();
    for (const QString& folder : std::as_const(folders)) {
        Directory directory;
        directory.size = sections.value(folder, QStringLiteral("Size")).toInt();
        if (directory.size <= 0)
            continue;
        directory.scale
            = std::max(1, sections.value(folder, QStringLiteral("Scale"), QStringLiteral("1")).toInt());
        const QString type = sections.value(folder, QStringLiteral("Type"), QStringLiteral("Threshold"));
        if (type == u"Fixed")
            directory.type = Directory::Type::Fixed;
        else if (type == u"Scalable")
            directory.type = Directory::Type::Scalable;
        // Only the keys of its type are asked: hicolor's index has hundreds of folders.
        directory.minSize = directory.size;
        directory.maxSize = directory.size;
        if (directory.type == Directory::Type::Scalable) {
            directory.minSize
                = sections.value(folder, QStringLiteral("MinSize"), QString::number(directory.size)).toInt();
            directory.maxSize
                = sections.value(folder, QStringLiteral("MaxSize"), QString::number(directory.size)).toInt();
        } else if (directory.type == Directory::Type::Threshold) {
            directory.threshold
                = sections.value(folder, QStringLiteral("Threshold"), QStringLiteral("2")).toInt();
        }
        const int number = int(theme->directories.size());
        theme->directories.append(directory);
        // Each folder is read once, so that a lookup needs no file system call.
        for (const QString& root : std::as_const(roots))
            addPictureFiles(*theme, number, root + u'/' + folder, buffer);
    }
    if (theme->parents.isEmpty() && !setup.fallbackThemeName.isEmpty() && setup.fallbackThemeName != name)
        theme->parents << setup.fallbackThemeName;
    if (name != u"hicolor" && !theme->parents.contains(QStringLiteral("hicolor")))
        theme->parents << QStringLiteral("hicolor");
    return theme;
}

// The themes read or being read, by name and setup.
struct ThemeReadings
{
    using Reading = std::shared_future<std::shared_ptr<const Theme>>;
    std::mutex lock;
    QHash<QString, Reading> themes;

    static ThemeReadings& shared()
    {
        static ThemeReadings readings;
        return readings;
    }
    static QString key(const QString& name, const Setup& setup)
    {
        return name + u'\n' + setup.fallbackThemeName + u'\n' + setup.searchPaths.join(u'\n');
    }
};

// The theme when its reading is done; none while it is read or when it never was.
std::optional<std::shared_ptr<const Theme>> themeIfRead(const QString& name, const Setup& setup)
{
    ThemeReadings& readings = ThemeReadings::shared();
    const std::lock_guard guard(readings.lock);
    const auto found = readings.themes.constFind(ThemeReadings::key(name, setup));
    if (found == readings.themes.constEnd()
        || found->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    return found->get();
}

std::shared_ptr<const Theme> themeNamed(const QString& name, const Setup& setup)
{
    ThemeReadings& readings = ThemeReadings::shared();
    std::mutex& lock = readings.lock;
    auto& themes = readings.themes;
    using Reading = ThemeReadings::Reading;
    const QString key = ThemeReadings::key(name, setup);
    std::promise<std::shared_ptr<const Theme>> reading;
    std::optional<Reading> read;
    {
        const std::lock_guard guard(lock);
        const auto found = themes.constFind(key);
        if (found != themes.constEnd())
            read = *found;
        else
            themes.insert(key, reading.get_future().share());
    }
    // Waited for outside the lock, which a lookup of any other theme takes.
    if (read)
        return read->get();
    // Read outside the lock: the themes of one chain are read side by side, and a lookup of a theme
    // being read waits for that reading only.
    std::shared_ptr<const Theme> theme;
    try {
        theme = loadTheme(name, setup);
    } catch (...) {
        // Those waiting for it go on without the theme; a later lookup reads it again.
        {
            const std::lock_guard guard(lock);
            themes.remove(key);
        }
        reading.set_value(nullptr);
        throw;
    }
    reading.set_value(theme);
    return theme;
}

// The sizes an index gives are anyone's numbers: they are compared in 64 bits, where no product or
// sum of two of them overflows.
bool matchesSize(const Directory& dir, int size, int scale)
{
    if (dir.scale != scale)
        return false;
    const qint64 asked = size;
    switch (dir.type) {
    case Directory::Type::Fixed:
        return asked == dir.size;
    case Directory::Type::Scalable:
        return asked >= dir.minSize && asked <= dir.maxSize;
    case Directory::Type::Threshold:
        return asked >= qint64(dir.size) - dir.threshold && asked <= qint64(dir.size) + dir.threshold;
    }
    return false;
}

int sizeDistance(const Directory& dir, int size, int scale)
{
    const qint64 scaled = qint64(size) * scale;
    const qint64 dirScale = dir.scale;
    qint64 distance = INT_MAX;
    switch (dir.type) {
    case Directory::Type::Fixed:
        distance = std::abs(dir.size * dirScale - scaled);
        break;
    case Directory::Type::Scalable:
        distance = scaled < dir.minSize * dirScale ? dir.minSize * dirScale - scaled
            : scaled > dir.maxSize * dirScale      ? scaled - dir.maxSize * dirScale
                                                   : 0;
        break;
    case Directory::Type::Threshold: {
        const qint64 least = (qint64(dir.size) - dir.threshold) * dirScale;
        const qint64 most = (qint64(dir.size) + dir.threshold) * dirScale;
        distance = scaled < least ? least - scaled : scaled > most ? scaled - most : 0;
        break;
    }
    }
    return int(std::min<qint64>(distance, INT_MAX));
}

// The best of a theme's pictures of one name: one made for the size, else the closest.
const PictureFile* bestPicture(const Theme& theme, const QList<PictureFile>& files, int size, int scale)
{
    for (const PictureFile& file : files) {
        if (matchesSize(theme.directories.at(file.directory), size, scale))
            return &file;
    }
    int closest = INT_MAX;
    const PictureFile* best = nullptr;
    for (const PictureFile& file : files) {
        const int distance = sizeDistance(theme.directories.at(file.directory), size, scale);
        if (distance < closest) {
            closest = distance;
            best = &file;
        }
    }
    return best;
}

QString bestFile(
    const Theme& theme, const QString& name, const QList<PictureFile>& files, int size, int scale)
{
    const PictureFile* best = bestPicture(theme, files, size, scale);
    return best ? theme.path(name, *best) : QString();
}

// The name in the theme, else in its parents, depth first as Qt searches them.
QString findInTheme(const QString& themeName, const QString& name, int size, int scale, const Setup& setup,
    QSet<QString>& visited)
{
    if (themeName.isEmpty() || visited.contains(themeName))
        return {};
    visited.insert(themeName);
    const std::shared_ptr<const Theme> theme = themeNamed(themeName, setup);
    if (!theme)
        return {};
    const auto found = theme->files.constFind(name);
    if (found != theme->files.constEnd())
        return bestFile(*theme, name, *found, size, scale);
    for (const QString& parent : theme->parents) {
        QString file = findInTheme(parent, name, size, scale, setup, visited);
        if (!file.isEmpty())
            return file;
    }
    return {};
}

// The theme of a chain that has pictures of a name, and those pictures; no theme when none has.
struct ReadPictures
{
    std::shared_ptr<const Theme> theme;
    const QList<PictureFile>* files = nullptr;
};

// The theme or the first of its parents that has `name`, from the themes read alone; none when one
// of them is not read yet.
std::optional<ReadPictures> picturesInReadTheme(
    const QString& themeName, const QString& name, const Setup& setup, QSet<QString>& visited)
{
    if (themeName.isEmpty() || visited.contains(themeName))
        return ReadPictures {};
    visited.insert(themeName);
    const std::optional<std::shared_ptr<const Theme>> theme = themeIfRead(themeName, setup);
    if (!theme)
        return std::nullopt;
    if (!*theme)
        return ReadPictures {};
    const auto found = (*theme)->files.constFind(name);
    if (found != (*theme)->files.constEnd())
        return ReadPictures {*theme, &*found};
    for (const QString& parent : (*theme)->parents) {
        std::optional<ReadPictures> pictures = picturesInReadTheme(parent, name, setup, visited);
        if (!pictures || pictures->files)
            return pictures;
    }
    return ReadPictures {};
}

// The pictures a lookup of `name` takes, in the order find() searches, from the themes read alone.
std::optional<ReadPictures> picturesIfRead(const Setup& setup, const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1String(":/")))
        return std::nullopt;
    for (const QString& themeName : {setup.themeName, setup.fallbackThemeName}) {
        QString generic = name;
        while (!generic.isEmpty()) {
            QSet<QString> visited;
            std::optional<ReadPictures> pictures = picturesInReadTheme(themeName, generic, setup, visited);
            if (!pictures || pictures->files)
                return pictures;
            const qsizetype dash = generic.lastIndexOf(u'-');
            if (dash < 0)
                break;
            generic.truncate(dash);
        }
    }
    return ReadPictures {};
}

} // namespace

std::optional<bool> hasIfRead(const Setup& setup, const QString& name)
{
    const std::optional<ReadPictures> pictures = picturesIfRead(setup, name);
    if (!pictures)
        return std::nullopt;
    return pictures->files != nullptr;
}

std::optional<QSize> drawnSizeIfRead(const Setup& setup, const QString& name, const QSize& size)
{
    const std::optional<ReadPictures> pictures = picturesIfRead(setup, name);
    if (!pictures || !pictures->files)
        return std::nullopt;
    const int side = std::min(size.width(), size.height());
    const PictureFile* best = bestPicture(*pictures->theme, *pictures->files, side, 1);
    if (!best)
        return std::nullopt;
    // As Qt's loader: a vector folder's picture fills what is asked, a bitmap is not drawn larger
    // than its folder's size.
    const Directory& directory = pictures->theme->directories.at(best->directory);
    if (directory.type == Directory::Type::Scalable)
        return size;
    const int drawn = std::min(directory.size, side);
    return QSize(drawn, drawn);
}

Setup current()
{
    return {QIcon::themeName(), QIcon::fallbackThemeName(), QIcon::themeSearchPaths(),
        QIcon::fallbackSearchPaths()};
}

void preload(const Setup& setup, const std::function<void(std::function<void()>)>& run)
{
    // Every chain ends in hicolor, read beside the theme itself.
    QStringList first {setup.themeName, setup.fallbackThemeName, QStringLiteral("hicolor")};
    first.removeAll(QString());
    first.removeDuplicates();
    for (const QString& name : std::as_const(first)) {
        run([name, setup] {
            QSet<QString> visited;
            QStringList pending {name};
            try {
                while (!pending.isEmpty()) {
                    const QString next = pending.takeFirst();
                    if (next.isEmpty() || visited.contains(next))
                        continue;
                    visited.insert(next);
                    if (const std::shared_ptr<const Theme> theme = themeNamed(next, setup))
                        pending << theme->parents;
                }
            } catch (...) {
                // Read ahead only: the lookup that needs the theme meets the failure itself.
            }
        });
    }
}

QString find(const Setup& setup, const QStringList& names, int size, int scale)
{
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        if (name.startsWith(QLatin1String(":/"))) {
            if (QFile::exists(name))
                return name;
            continue;
        }
        // Like Qt: the theme and its parents, then the fallback theme, each also with the name's
        // more generic forms ("text-x-python", "text-x", "text").
        for (const QString& themeName : {setup.themeName, setup.fallbackThemeName}) {
            QString generic = name;
            while (!generic.isEmpty()) {
                QSet<QString> visited;
                QString file = findInTheme(themeName, generic, size, scale, setup, visited);
                if (!file.isEmpty())
                    return file;
                const qsizetype dash = generic.lastIndexOf(u'-');
                if (dash < 0)
                    break;
                generic.truncate(dash);
            }
        }
        // Then, as Qt does, a loose picture of the whole name.
        for (const QString& folder : setup.fallbackPaths) {
            for (const char* suffix : {".png", ".svg", ".xpm"}) {
                const QString file = folder + u'/' + name + QLatin1String(suffix);
                if (QFileInfo::exists(file))
                    return file;
            }
        }
    }
    return {};
}

namespace {

// Vector pictures are drawn to fill the size; bitmaps are only ever scaled down.
QSize drawnSize(QSize natural, int pixels, bool vector)
{
    QSize size = natural.isValid() && !natural.isEmpty() ? natural : QSize(pixels, pixels);
    if (vector || size.width() > pixels || size.height() > pixels)
        size.scale(pixels, pixels, Qt::KeepAspectRatio);
    return size;
}

// The last large bitmaps read, at their own size: a theme that has one large picture of a kind
// scales it to every size drawn, and a picture wanted at two sizes at once (a folder's in a preview
// and in the strip beside it) is then read once. Any thread.
struct KeptBitmap
{
    QString file;
    // A file written again is read again.
    QDateTime modified;
    qint64 bytes = 0;
    QImage image;
};

struct KeptBitmaps
{
    std::mutex lock;
    // Newest first.
    std::vector<KeptBitmap> images;
};

std::atomic<quint64> readCount {0};

KeptBitmaps& keptBitmaps()
{
    static KeptBitmaps kept;
    return kept;
}

// Smaller pictures are quick to read again; of the large ones, about two of 512 px are kept.
constexpr qsizetype keptFromPixels = 128 * 128;
constexpr qsizetype keptBytes = 2 * 512 * 512 * 4;

QImage keptBitmap(const QString& file)
{
    KeptBitmaps& kept = keptBitmaps();
    std::optional<KeptBitmap> found;
    {
        const std::lock_guard guard(kept.lock);
        const auto it = std::find_if(kept.images.begin(), kept.images.end(),
            [&](const KeptBitmap& entry) { return entry.file == file; });
        if (it == kept.images.end())
            return {};
        found = *it;
    }
    const QFileInfo info(file);
    return found->modified == info.lastModified() && found->bytes == info.size() ? found->image : QImage();
}

void keepBitmap(const QString& file, const QImage& image)
{
    if (qsizetype(image.width()) * image.height() < keptFromPixels)
        return;
    const QFileInfo info(file);
    KeptBitmaps& kept = keptBitmaps();
    const std::lock_guard guard(kept.lock);
    std::erase_if(kept.images, [&](const KeptBitmap& entry) { return entry.file == file; });
    kept.images.insert(kept.images.begin(), {file, info.lastModified(), info.size(), image});
    qsizetype bytes = 0;
    for (auto it = kept.images.begin(); it != kept.images.end(); ++it) {
        bytes += it->image.sizeInBytes();
        if (bytes > keptBytes && it != kept.images.begin()) {
            kept.images.erase(it, kept.images.end());
            break;
        }
    }
}

} // namespace

QImage decode(const QString& file, int pixels)
{
    if (file.isEmpty() || pixels < 1)
        return {};
    const bool vector = isVectorPicture(file);
    QImage image = vector ? QImage() : keptBitmap(file);
    QSize size = drawnSize(image.size(), pixels, false);
    if (image.isNull()) {
        QImageReader reader(file);
        // Qt reads PNG itself, but a reader left to find the format loads every image plugin first to
        // ask it, on the thread that draws the first window. A file that only bears the name is read
        // again the common way.
        const bool png = file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
        if (png) {
            reader.setFormat("png");
            reader.setAutoDetectImageFormat(false);
        }
        size = drawnSize(reader.size(), pixels, vector);
        // Bitmap readers scale before the alpha is premultiplied, which darkens the edges: they are
        // scaled here, as Qt scales its icons.
        if (vector)
            reader.setScaledSize(size);
        image = reader.read();
        ++readCount;
        if (image.isNull() && png) {
            QImageReader anyFormat(file);
            image = anyFormat.read();
            size = drawnSize(image.size(), pixels, false);
        }
        if (image.isNull())
            return {};
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        if (!vector)
            keepBitmap(file, image);
    }
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool isVectorPicture(const QString& file)
{
    return file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
        || file.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}

quint64 picturesRead()
{
    return readCount.load();
}

} // namespace ThemeIconFiles
