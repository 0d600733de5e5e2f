// The headers read before an archive reaches its back end: a gzip file's stored name and time, a
// RAR archive's main header, and the numbering that finds the other volumes of a RAR or 7z set; gzip
// data is also unpacked, which checks the CRC-32 and length each member's trailer keeps. The first
// line of the input holds file names, separated by spaces: the first is the file that gets the
// rest of the input; the others are written empty beside it (the volumes that may follow it).
#include "FuzzSupport.h"

#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveHeaders.h"
#include "model/archives/LibarchiveReader.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

void checkGzipHeader(const QByteArray& bytes, const std::optional<GzipHeader>& header)
{
    const bool isGzip = bytes.size() >= 10 && bytes.startsWith(QByteArrayLiteral("\x1f\x8b\x08"));
    fuzzCheck(header.has_value() == isGzip, "a gzip header is read exactly from gzip data");
    if (!header || !header->name)
        return;
    const QString& name = *header->name;
    fuzzCheck(!name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/'),
        "a stored name becomes one file name");
    fuzzCheck(encodedFileName(name).size() <= 255, "a stored name fits a file name");
    for (const QChar c : name)
        fuzzCheck(c.unicode() >= 0x20 && c.unicode() != 0x7f, "a stored name has no control character");
}

void checkRarHeader(const QByteArray& bytes, const std::optional<RarMainHeader>& header)
{
    const bool rar4 = bytes.startsWith(QByteArrayLiteral("Rar!\x1a\x07\x00"));
    const bool rar5 = bytes.startsWith(QByteArrayLiteral("Rar!\x1a\x07\x01\x00"));
    fuzzCheck(header.has_value() == (rar4 || rar5), "a RAR header is read exactly from RAR data");
    if (!header)
        return;
    fuzzCheck(header->version == (rar4 ? 4 : 5), "the RAR version is the signature's");
    fuzzCheck(header->isVolume || header->isFirstVolume, "an archive of one part is its own first part");
}

void checkVolumes(const QString& path, const QStringList& volumes)
{
    fuzzCheck(!volumes.isEmpty() && volumes.first() == path, "a set starts with the file opened");
    fuzzCheck(QSet<QString>(volumes.begin(), volumes.end()).size() == volumes.size(),
        "no volume is read twice");
    const QString folder = QFileInfo(path).path();
    for (const QString& volume : volumes) {
        fuzzCheck(QFileInfo(volume).path() == folder, "the volumes lie beside the first");
        fuzzCheck(QFileInfo(volume).isFile(), "every volume is a file there");
    }
}

// A gzip file unpacks to its one file, whole, or to nothing under that file's name.
void checkGzipUnpacking(const QString& path)
{
    const QString into = fuzzFolder(QStringLiteral("unpacked"));
    bool unpacked = false;
    try {
        extractArchiveInto(path, into, QByteArrayLiteral("file"), std::nullopt, {});
        unpacked = true;
    } catch (const std::exception&) {
        // Damaged data, or a member that fails its trailer's checks, is refused.
    }
    const QStringList left = QDir(into).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (unpacked)
        fuzzCheck(left == QStringList {QStringLiteral("file")} && QFileInfo(into + QStringLiteral("/file")).isFile(),
            "a gzip file unpacks to its one file alone");
    else
        fuzzCheck(!left.contains(QStringLiteral("file")), "a refused gzip file leaves no file under its name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzzBytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QList<QByteArray> names = (newline < 0 ? QByteArray() : input.left(newline)).split(' ').mid(0, 8);
    const QByteArray bytes = newline < 0 ? input : input.mid(newline + 1);
    const QString folder = fuzzFolder(QStringLiteral("headers"));
    const QString path = folder + u'/' + fuzzFileName(names.first(), QStringLiteral("fuzzed.rar"));
    for (const QByteArray& name : names.mid(1))
        fuzzWriteFile(folder + u'/' + fuzzFileName(name, QStringLiteral("other")), QByteArray());
    fuzzWriteFile(path, bytes);

    checkGzipHeader(bytes, readGzipHeader(path));
    checkRarHeader(bytes, readRarMainHeader(path));
    const QString name = QFileInfo(path).fileName();
    checkVolumes(path, archiveVolumePaths(path, ArchiveFormats::fromFileName(name)));
    checkVolumes(path, rarVolumePaths(path));
    if (bytes.startsWith(QByteArrayLiteral("\x1f\x8b")))
        checkGzipUnpacking(path);
    return 0;
}
