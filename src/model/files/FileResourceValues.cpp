#include "model/files/FileResourceValues.h"

#include "platform/FileSystem.h"
#include "platform/KeyFile.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

namespace {

bool isApplicationFile(const QString& prefix, const QString& name, const FileAttributes& attributes)
{
    if (!attributes.isRegularFile())
        return false;
    if (name.endsWith(QLatin1String(".AppImage"), Qt::CaseInsensitive))
        return (attributes.mode & 0111) != 0;
    if (!name.endsWith(QLatin1String(".desktop")))
        return false;
    SmallFileLimits limits;
    limits.maxSize = 16 * 1024;
    limits.prefixOnly = true;
    const SmallFileRead file = readSmallFile(prefix + name, limits);
    return file.outcome == SmallFileRead::Outcome::Read && isApplicationDesktopEntry(file.bytes);
}

} // namespace

bool isApplicationDesktopEntry(const QByteArray& contents)
{
    // The [Desktop Entry] group comes first; its type says whether this starts an application.
    const std::optional<KeyFile> file = KeyFile::fromData(contents);
    const QString group = QStringLiteral("Desktop Entry");
    return file && file->startGroup() == group && file->string(group, QStringLiteral("Type")) == QLatin1String("Application");
}

QByteArray fileFingerprint(const std::optional<QDateTime>& modified, qint64 size)
{
    // Seconds since 1 January 2001 as a double, written as its IEEE-754 bit pattern.
    constexpr qint64 referenceDateMs = 978307200000;
    quint64 bits = 0;
    if (modified) {
        const double interval = double(modified->toMSecsSinceEpoch() - referenceDateMs) / 1000.0;
        std::memcpy(&bits, &interval, sizeof bits);
    }
    return "m" + QByteArray::number(bits) + "s" + QByteArray::number(size);
}

QSet<QString> hiddenNamesOfFolder(const QString& folderPath)
{
    // Anyone can leave a ".hidden" in a folder: a FIFO, a link to a device or a huge file there must
    // not hold up the listing.
    SmallFileLimits limits;
    limits.maxSize = 1024 * 1024;
    limits.prefixOnly = true;
    const SmallFileRead file = readSmallFile(folderPath + QStringLiteral("/.hidden"), limits);
    if (file.outcome != SmallFileRead::Outcome::Read)
        return {};
    QSet<QString> names;
    for (QByteArray line : file.bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            names.insert(decodedFileName(line));
    }
    return names;
}

FileResourceValues fileResourceValues(
    const QString& prefix, const QString& name, const FileAttributes& attributes, bool listedInHiddenFile)
{
    FileResourceValues values;
    const bool isLink = attributes.isSymbolicLink();
    const bool isDirectory = attributes.isDirectory();
    values.isDirectory = isDirectory;
    values.isSymbolicLink = isLink;
    values.isAliasFile = false;
    values.isPackage = false;
    values.isHidden = name.startsWith(u'.') || listedInHiddenFile;
    values.isApplication = !isLink && isApplicationFile(prefix, name, attributes);

    UniformType type;
    if (isLink)
        type = UniformType::symbolicLink();
    else if (isDirectory)
        type = attributes.isMountRoot() ? UniformType::volume() : UniformType::folder();
    else if (attributes.isRegularFile()) {
        type = UniformType::forFileName(name);
        if (type == UniformType::data() && (attributes.mode & 0111))
            type = UniformType::unixExecutable();
    } else {
        type = UniformType::forPath(prefix + name);
    }
    values.contentType = type;
    // Otherwise the content type's own description, which the record takes from the type: a copy
    // here would count one more user of a text that every worker's records share.
    if (*values.isApplication)
        values.localizedTypeDescription = QCoreApplication::translate("FileItem", "Application");

    if (!isDirectory)
        values.totalFileSize = qint64(attributes.size);
    const auto utc = [](FileTime time) {
        return ItemDate::utc(
            std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    };
    if (attributes.created)
        values.creationDate = utc(*attributes.created);
    values.contentModificationDate = utc(attributes.modified);
    values.attributeModificationDate = utc(attributes.changed);
    values.contentAccessDate = utc(attributes.accessed);
    // Finding out costs a call per item; the readers that care look themselves.
    values.mayHaveExtendedAttributes = true;
    // Linux file systems give no generation identifier: the thumbnail keys and folder-picture records
    // then use the modification-and-size form.
    values.fileIdentifier = attributes.inode;
    return values;
}

FileResourceValues readFileResourceValues(const QString& path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    const FileAttributes attributes = statAttributes(clean, false);
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString name = clean.mid(slash + 1);
    const QString folder = slash > 0 ? clean.left(slash) : QStringLiteral("/");
    const bool listed = !name.isEmpty() && hiddenNamesOfFolder(folder).contains(name);
    return fileResourceValues(clean.left(slash + 1), name, attributes, listed);
}
