/*
 * Maps file names to archive formats, and formats to their fixed texts and read-only flag. Every
 * name lookup ends in formatOfName, one template for UTF-16 text and raw bytes alike: it takes the
 * last extension, packs it into a number and switches on that, looking at the extension before it
 * only where a compound form is possible. The other direction reads one row of a constant table
 * indexed by the enum value. No state changes and no file is opened, so the calls may come in any
 * order.
 */
#include "model/archives/ArchiveFormat.h"

#include <array>
#include <string_view>
#include <type_traits>

namespace {

struct FormatInfo
{
    ArchiveFormat format;
    const char* rawValue;
    const char* fileExtension;
    const char* displayName;
    bool isReadOnly;
};

// Row order must match the order of the ArchiveFormat enumerators, because info() uses the enum
// value as the index. A new format needs its row at the same position and the array size raised; a
// size raised without a row would leave null texts at the end.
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
    // There is no bounds check: the value must be one of the enumerators.
    return formatTable[static_cast<size_t>(format)];
}

// The text after the last dot, as a URL's path extension: none for a name without a dot or one that
// only starts with a dot. A name's text or its bytes as the file system keeps them: in UTF-8 a dot
// is never part of another character.
template <class Char> std::basic_string_view<Char> pathExtension(std::basic_string_view<Char> name)
{
    const size_t dot = name.rfind(Char('.'));
    // A dot at the end counts as no extension too, so "a." gives none, as ".zip" does.
    if (dot == std::basic_string_view<Char>::npos || dot == 0 || dot == name.size() - 1)
        return {};
    return name.substr(dot + 1);
}

// Uses the same test as pathExtension, so a name without an extension comes back whole and one
// with an extension loses just that: "x.tar.gz" becomes "x.tar".
template <class Char> std::basic_string_view<Char> withoutExtension(std::basic_string_view<Char> name)
{
    const size_t dot = name.rfind(Char('.'));
    if (dot == std::basic_string_view<Char>::npos || dot == 0 || dot == name.size() - 1)
        return name;
    return name.substr(0, dot);
}

// An extension as a number: its letters in lower case, byte by byte, and its length; zero for none,
// or for one no archive has (longer than five letters, or other than ASCII). The sidebar and the
// listings ask for the format of every name of a folder, and every archive's extension is short
// ASCII text.
template <class Char> constexpr quint64 extensionCode(std::basic_string_view<Char> extension)
{
    // Five is the length of "gzip2"-sized names such as "bzip2", the longest extension the switch
    // knows, and five bytes fill exactly the 40 bits below the length.
    if (extension.empty() || extension.size() > 5)
        return 0;
    // The length sits above the letters, so a real extension never gives zero. "gz" becomes 2 <<
    // 40 | 'z' << 8 | 'g', that is 0x020000007a67.
    quint64 code = quint64(extension.size()) << 40;
    for (size_t i = 0; i < extension.size(); ++i) {
        // Plain char may be signed; without the cast a UTF-8 byte above 0x7f could turn negative
        // and slip past the next test.
        auto unit = std::make_unsigned_t<Char>(extension[i]);
        if (unit > 0x7f)
            return 0;
        if (unit >= 'A' && unit <= 'Z')
            unit = decltype(unit)(unit - 'A' + 'a');
        code |= quint64(unit) << (8 * i);
    }
    return code;
}

// Being constexpr, this lets the switch in formatOfName use extension texts as case labels; two
// labels with the same text would not compile.
constexpr quint64 extensionCode(const char* extension)
{
    return extensionCode(std::string_view(extension));
}

template <class Char> std::optional<ArchiveFormat> formatOfName(std::basic_string_view<Char> name)
{
    // Tests the extension before the last one: for "x.tar.gz" it compares "tar". For ".tar.gz"
    // what remains is ".tar", whose only dot comes first, so there is no inner extension and the
    // name counts as plain gz.
    const auto innerIs = [name](const char* expected) {
        return extensionCode(pathExtension(withoutExtension(name))) == extensionCode(expected);
    };
    const auto tarInner = [&innerIs] { return innerIs("tar"); };
    // Zero, the code for no usable extension, matches no label and falls to the default.
    switch (extensionCode(pathExtension(name))) {
    case extensionCode("zip"):
        return ArchiveFormat::zip;
    case extensionCode("7z"):
        return tarInner() ? ArchiveFormat::tar7z : ArchiveFormat::sevenZ;
    case extensionCode("xz"):
        return tarInner() ? ArchiveFormat::tarXz : ArchiveFormat::xz;
    // The short forms txz, tgz and tbz2 already imply the tar, so the inner extension is not
    // looked at.
    case extensionCode("txz"):
        return ArchiveFormat::tarXz;
    case extensionCode("tar"):
        return ArchiveFormat::tar;
    case extensionCode("rar"):
        return ArchiveFormat::rar;
    case extensionCode("gz"):
    case extensionCode("gzip"):
        return tarInner() ? ArchiveFormat::tarGz : ArchiveFormat::gz;
    case extensionCode("tgz"):
        return ArchiveFormat::tarGz;
    case extensionCode("bz2"):
    case extensionCode("bzip2"):
        return tarInner() ? ArchiveFormat::tarBz2 : ArchiveFormat::bz2;
    case extensionCode("tbz2"):
        return ArchiveFormat::tarBz2;
    case extensionCode("lz4"):
        return tarInner() ? ArchiveFormat::tarLz4 : ArchiveFormat::lz4;
    case extensionCode("zlib"):
    case extensionCode("z"):
        return tarInner() ? ArchiveFormat::tarZlib : ArchiveFormat::zlib;
    case extensionCode("iso"):
        return ArchiveFormat::iso;
    case extensionCode("001"):
        // A number alone says nothing about the format: "x.7z.001" is a volume, "x.001" is
        // nothing. Later parts such as "x.7z.002" are not recognised.
        if (innerIs("7z"))
            return ArchiveFormat::sevenZVolume;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

namespace ArchiveFormats {

std::optional<ArchiveFormat> fromFileName(QStringView name)
{
    return formatOfName(std::u16string_view(name.utf16(), size_t(name.size())));
}

std::optional<ArchiveFormat> fromEncodedFileName(QByteArrayView name)
{
    return formatOfName(std::string_view(name.data(), size_t(name.size())));
}

std::optional<ArchiveFormat> fromUrl(const QUrl& url)
{
    QString path = url.path();
    // A folder's URL may end in slashes, which would leave an empty last piece: "/a/b.zip/" is
    // read as "b.zip". The root "/" keeps its slash and yields an empty name, hence no format.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // Without a slash the index is -1, so the whole path is taken as the name.
    const qsizetype slash = path.lastIndexOf(u'/');
    return fromFileName(QStringView(path).mid(slash + 1));
}

std::optional<ArchiveFormat> fromRawValue(QStringView rawValue)
{
    for (const FormatInfo& entry : formatTable) {
        // The comparison is exact, case included: "tarXz" is found, "tarxz" is not. It accepts
        // just the texts that rawValue() returns, so changing one in the table makes values kept
        // elsewhere unreadable.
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

// The list is kept apart from the table's read-only flag, since rar, 7z volumes and iso are
// read-only yet hold named entries. A new single-stream format has to be added here as well, or
// the default reports false.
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
