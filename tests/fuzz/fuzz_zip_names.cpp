// Entry names of zip archives, which need not be UTF-8: each line of the input is a name, written
// into a real zip archive and read back through libzip as the application reads zip archives, with
// the names that are not UTF-8 kept as their bytes.
#include "ArchiveTreeCheck.h"

#include "model/archives/SomeArchive.h"

#include <QFile>

#include <zip.h>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/names-")
        + QString::number(::getpid()) + QStringLiteral(".zip");
    // Each name costs a zip entry written and read: a few say as much as many.
    QList<QByteArray> names = fuzzFields(data, size, '\n').mid(0, 16);
    // libzip takes names as C strings.
    for (QByteArray& name : names)
        name.truncate(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    fuzzCheck(archive != nullptr, "a zip archive can be made");
    for (const QByteArray& name : names) {
        if (name.isEmpty())
            continue;
        zip_source_t* source = zip_source_buffer(archive, nullptr, 0, 0);
        if (zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE) < 0)
            zip_source_free(source);
        else
            zip_set_file_compression(
                archive, zip_uint64_t(zip_get_num_entries(archive, 0) - 1), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return 0;
    }
    if (!QFile::exists(path))
        return 0; // libzip writes no file for an archive without entries
    SomeArchive read(
        QUrl::fromLocalFile(path), SomeArchive::AccessMode::read, std::nullopt, QUrl::fromLocalFile(path));
    const QList<SomeArchiveEntry> entries = read.entries();
    if (const std::shared_ptr<const LegacyNames> legacy = read.legacyNames()) {
        fuzzCheck(!legacy->names.isEmpty(), "legacy names are there only when a name is not UTF-8");
        for (const QByteArray& raw : legacy->names)
            fuzzCheck(names.contains(raw), "a legacy name keeps the bytes the archive holds");
    }
    checkArchiveTree(entries);
    return 0;
}
