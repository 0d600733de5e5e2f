/*
 * Checks how an archive format is told from a file name, and the fixed facts kept for a format,
 * such as its raw value and whether it is read-only. One table of names drives the first test:
 * each row goes through the URL lookup and, unless it ends in a slash, the encoded-name lookup, so
 * the two must agree. The second test asks about formats directly. No file is created or opened,
 * and the tests share no state.
 */
#include "model/archives/ArchiveFormat.h"

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    const char* name;
    // std::nullopt means the name must give no format, as "a.tbz" does although "a.tbz2" is a
    // tarBz2.
    std::optional<ArchiveFormat> format;
};

TEST(ArchiveFormat, recognisesFormatsFromTheNameAlone)
{
    // A compound ending with a format of its own wins over its last part: "a.tar.gz" is tarGz, but
    // "a.tarball.gz" only gz, as "tar" must be a whole component. ".zip" has nothing before its
    // dot and gives no format.
    const NameCase cases[] = {
        {"Photos.ZIP", ArchiveFormat::zip},
        {"a.tar.zip", ArchiveFormat::zip},
        {"a.tar.rar", ArchiveFormat::rar},
        {"a.tar.tar", ArchiveFormat::tar},
        {"a.tar.gz", ArchiveFormat::tarGz},
        {"a.tgz", ArchiveFormat::tarGz},
        {"A.TGZ", ArchiveFormat::tarGz},
        {"a.tar.gzip", ArchiveFormat::tarGz},
        {"a.gz", ArchiveFormat::gz},
        {"a.gzip", ArchiveFormat::gz},
        {"a.tar.bz2", ArchiveFormat::tarBz2},
        {"a.tbz2", ArchiveFormat::tarBz2},
        {"a.tar.bzip2", ArchiveFormat::tarBz2},
        {"a.tbz", std::nullopt},
        {"a.tar.xz", ArchiveFormat::tarXz},
        {"a.txz", ArchiveFormat::tarXz},
        {"a.tar.7z", ArchiveFormat::tar7z},
        {"a.7z", ArchiveFormat::sevenZ},
        {"a.tar.lz4", ArchiveFormat::tarLz4},
        {"a.tlz4", std::nullopt},
        {"a.Z", ArchiveFormat::zlib},
        {"a.zlib", ArchiveFormat::zlib},
        {"a.tar.Z", ArchiveFormat::tarZlib},
        {"backup.7z.001", ArchiveFormat::sevenZVolume},
        {"backup.7z.002", std::nullopt},
        {"backup.001", std::nullopt},
        {"backup.zip.001", std::nullopt},
        {"README", std::nullopt},
        {".zip", std::nullopt},
        {"folder.zip/", ArchiveFormat::zip},
        {"debian-12.ISO", ArchiveFormat::iso},
        {"disc.iso", ArchiveFormat::iso},
        {"A.TAR.GZ", ArchiveFormat::tarGz},
        {"a.TaR.Bzip2", ArchiveFormat::tarBz2},
        {"a.zipx", std::nullopt},
        {"a.tarball.gz", ArchiveFormat::gz},
        // Letters that only look like or lower to the ASCII ones name no archive.
        {"a.\xef\xbd\x9aip", std::nullopt},
        {"a.z\xc4\xb0p", std::nullopt},
    };
    for (const NameCase& c : cases) {
        // Nothing is created at this path, so the answer has to come from the name; the slash of
        // "folder.zip/" stays in the URL.
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/x/") + QString::fromUtf8(c.name));
        EXPECT_EQ(ArchiveFormats::fromUrl(url), c.format) << c.name;
        // A name as the file system keeps it tells the same, undecoded.
        if (!QByteArrayView(c.name).endsWith('/'))
            EXPECT_EQ(ArchiveFormats::fromEncodedFileName(c.name), c.format) << c.name;
    }
    // Bytes that are not UTF-8 around the extension leave it as it is.
    EXPECT_EQ(ArchiveFormats::fromEncodedFileName("caf\xe9.tar.gz"), ArchiveFormat::tarGz);
    // Here the stray byte stands inside the extension, which then matches nothing.
    EXPECT_EQ(ArchiveFormats::fromEncodedFileName("a.z\xe9p"), std::nullopt);
}

TEST(ArchiveFormat, rawValuesAndReadOnlyFormats)
{
    // Raw values differ from the enumerators' names and, unlike file names, are matched by case.
    EXPECT_EQ(ArchiveFormats::fromRawValue(u"7z"), ArchiveFormat::sevenZ);
    EXPECT_EQ(ArchiveFormats::fromRawValue(u"sevenZ"), std::nullopt);
    EXPECT_EQ(ArchiveFormats::fromRawValue(u"ZIP"), std::nullopt);
    EXPECT_EQ(ArchiveFormats::rawValue(ArchiveFormat::tarGz), u"tarGz");
    EXPECT_FALSE(ArchiveFormats::isReadOnly(ArchiveFormat::tarGz));
    EXPECT_TRUE(ArchiveFormats::isReadOnly(ArchiveFormat::gz));
    EXPECT_FALSE(ArchiveFormats::isReadOnly(ArchiveFormat::tar7z));
    EXPECT_FALSE(ArchiveFormats::isReadOnly(ArchiveFormat::sevenZ));
    // The same container can differ: a whole 7z is writable, a volume of one is not.
    EXPECT_TRUE(ArchiveFormats::isReadOnly(ArchiveFormat::sevenZVolume));
    // A disk image is read, never written.
    EXPECT_TRUE(ArchiveFormats::isReadOnly(ArchiveFormat::iso));
    // Extensions carry no leading dot.
    EXPECT_EQ(ArchiveFormats::fileExtension(ArchiveFormat::sevenZVolume), u"7z.001");
    EXPECT_EQ(ArchiveFormats::displayName(ArchiveFormat::tarXz), u"(.TAR).XZ");
}

} // namespace
