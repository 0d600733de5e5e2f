// Any file opened as an archive and listed as the archive browser lists it: the first line of the
// input is the file's extension ("zip", "tar.gz", "7z", "rar", "xz"...), which picks the back end
// (libzip, libarchive, or libarchive's reading of one compressed stream), and the rest is the file.
// A name that gives no format is opened as a zip, as the application opens it.
#include "ArchiveTreeCheck.h"

#include "model/archives/SomeArchive.h"

#include <QCoreApplication>

namespace {

void checkBareStreamEntries(const QList<SomeArchiveEntry>& entries)
{
    fuzzCheck(entries.size() <= 1, "a compressed stream holds one file at most");
    for (const SomeArchiveEntry& entry : entries) {
        fuzzCheck(!entry.path.isEmpty() && !entry.path.contains(u'/') && entry.path != u"."
                && entry.path != u"..",
            "a compressed stream's file has a name of one piece");
        fuzzCheck(entry.type == ArchiveEntryType::file, "a compressed stream's file is a file");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The 7-Zip command reads what libarchive cannot; its process wants an application object.
    static int argc = 1;
    static char name[] = "fuzz_archive_files";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    const QByteArray input = fuzzBytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QByteArray extension = newline < 0 ? QByteArray() : input.left(std::min<qsizetype>(newline, 16));
    const QString path = fuzzFolder(QStringLiteral("archive")) + QStringLiteral("/fuzzed.")
        + fuzzFileName(extension, QStringLiteral("zip"));
    fuzzWriteFile(path, newline < 0 ? input : input.mid(newline + 1));
    const QUrl url = QUrl::fromLocalFile(path);
    try {
        SomeArchive archive(url, SomeArchive::AccessMode::read, std::nullopt, url);
        const QList<SomeArchiveEntry> entries = archive.entries();
        if (const std::shared_ptr<const LegacyNames> legacy = archive.legacyNames())
            fuzzCheck(!legacy->names.isEmpty(), "legacy names are there only when a name is not UTF-8");
        if (ArchiveFormats::isBareStream(*archive.format()))
            checkBareStreamEntries(entries);
        checkArchiveTree(entries);
    } catch (const std::exception&) {
        // A file that is no archive, or a damaged one, is refused with a message: nothing to check.
    }
    return 0;
}
