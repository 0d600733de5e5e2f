#include "model/archives/ArchiveFormat.h"

#include <array>

namespace {

struct FormatInfo
{
    ArchiveFormat format;
    const char* rawValue;
    const char* fileExtension;
    const char* displayName;
    bool isReadOnly;
};

constexpr std::array<FormatInfo, 17> formatTable {{
    {ArchiveFormat::zip, "zip", "zip", ".ZIP", false},
    {ArchiveFormat::sevenZ, "7z", "7z", ".7Z", false},
    {ArchiveFormat::xz, "xz", "xz", "XZ", true},
    {ArchiveFormat::tar, "tar", "tar", ".TAR", false},
    {ArchiveFormat::tarXz, "tarXz", "tar.xz", "(.TAR).XZ", false},
    {ArchiveFormat::tar7z, "tar7z", "tar.7z", "TAR.7Z", false},
    {ArchiveFormat::rar, "rar", "rar", "RAR", true},
    {ArchiveFormat::sevenZVolume, "sevenZVolume", "7z.001", "7Z.001", true},
    {ArchiveFormat::gz, "gz", "gz", "GZ", true},
    {ArchiveFormat::bz2, "bz2", "bz2", "BZ2", true},
    {ArchiveFormat::lz4, "lz4", "lz4", "LZ4", true},
    {ArchiveFormat::zlib, "zlib", "zlib", "ZLIB", true},
    {ArchiveFormat::tarGz, "tarGz", "tar.gz", "(.TAR).GZ", false},
    {ArchiveFormat::tarBz2, "tarBz2", "tar.bz2", "(.TAR).BZ2", false},
    {ArchiveFormat::tarLz4, "tarLz4", "tar.lz4", "(.TAR).LZ4", false},
    {ArchiveFormat::tarZlib, "tarZlib", "tar.zlib", "(.TAR).ZLIB", false},
    {ArchiveFormat::iso, "iso", "iso", "ISO", true},
}};

const FormatInfo& info(ArchiveFormat format)
{
    return formatTable[static_cast<size_t>(format)];
}

// The text after the last dot, as a URL's path extension: none for a name without a dot or one that
// only starts with a dot.
QStringView pathExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QStringView withoutExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

} // namespace

namespace ArchiveFormats {

std::optional<ArchiveFormat> fromFileName(QStringView name)
{
    const QString ext = pathExtension(name).toString().toLower();
    if (ext.isEmpty())
        return std::nullopt;
    const QString inner = pathExtension(withoutExtension(name)).toString().toLower();
    const bool tarInner = inner == u"tar";
    if (ext == u"zip")
        return ArchiveFormat::zip;
    if (ext == u"7z")
        return tarInner ? ArchiveFormat::tar7z : ArchiveFormat::sevenZ;
    if (ext == u"xz")
        return tarInner ? ArchiveFormat::tarXz : ArchiveFormat::xz;
    if (ext == u"txz")
        return ArchiveFormat::tarXz;
    if (ext == u"tar")
        return ArchiveFormat::tar;
    if (ext == u"rar")
        return ArchiveFormat::rar;
    if (ext == u"gz" || ext == u"gzip")
        return tarInner ? ArchiveFormat::tarGz : ArchiveFormat::gz;
    if (ext == u"tgz")
        return ArchiveFormat::tarGz;
    if (ext == u"bz2" || ext == u"bzip2")
        return tarInner ? ArchiveFormat::tarBz2 : ArchiveFormat::bz2;
    if (ext == u"tbz2")
        return ArchiveFormat::tarBz2;
    if (ext == u"lz4")
        return tarInner ? ArchiveFormat::tarLz4 : ArchiveFormat::lz4;
    if (ext == u"zlib" || ext == u"z")
        return tarInner ? ArchiveFormat::tarZlib : ArchiveFormat::zlib;
    if (ext == u"iso")
        return ArchiveFormat::iso;
    if (ext == u"001" && inner == u"7z")
        return ArchiveFormat::sevenZVolume;
    return std::nullopt;
}

std::optional<ArchiveFormat> fromUrl(const QUrl& url)
{
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    return fromFileName(QStringView(path).mid(slash + 1));
}

std::optional<ArchiveFormat> fromRawValue(QStringView rawValue)
{
    for (const FormatInfo& entry : formatTable) {
        if (rawValue == QLatin1String(entry.rawValue))
            return entry.format;
    }
    return std::nullopt;
}

QString rawValue(ArchiveFormat format)
{
    return QString::fromLatin1(info(format).rawValue);
}

QString fileExtension(ArchiveFormat format)
{
    return QString::fromLatin1(info(format).fileExtension);
}

QString displayName(ArchiveFormat format)
{
    return QString::fromLatin1(info(format).displayName);
}

bool isReadOnly(ArchiveFormat format)
{
    return info(format).isReadOnly;
}

bool isBareStream(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::gz:
    case ArchiveFormat::bz2:
    case ArchiveFormat::xz:
    case ArchiveFormat::lz4:
    case ArchiveFormat::zlib:
        return true;
    default:
        return false;
    }
}

} // namespace ArchiveFormats
