#pragma once

#include "model/archives/ArchiveFormat.h"
#include "model/archives/LegacyNames.h"
#include "platform/FileSystem.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct archive;
struct archive_entry;

struct LibarchiveReadFree
{
    void operator()(archive* reader) const;
};
using LibarchiveReader = std::unique_ptr<archive, LibarchiveReadFree>;

// A libarchive reader for every format and filter it knows, or, for a bare compressed stream, for the
// one nameless file inside; with the password, when one is given. Any thread.
LibarchiveReader newLibarchiveReader(bool bareStream, const std::optional<QString>& password);

// Opens the reader over the files one after the other (the volumes of a set, joined); libarchive's
// status.
int openLibarchiveFiles(archive* reader, const QStringList& paths);

// Opens the reader over the archive file of that format: raw zlib data (which libarchive has no
// filter for) is inflated on the way; Unix compress data under a ".Z" name reaches libarchive's
// own filter as it is; the tar inside a tar.7z is read from the 7z as it is unpacked; the volumes of
// a 7z or RAR set given by its first volume are joined. A file that cannot be opened throws
// SystemError; a RAR archive with encrypted names or a later volume of a set throws MyError naming
// it; else libarchive's status. `opened`, when valid, is the file already opened for reading by the
// caller, then read instead of opening it again.
int openLibarchiveArchive(
    archive* reader, const QString& path, std::optional<ArchiveFormat> format, FileDescriptor opened = {});

// Why the reader failed, in words for the user: the system's text where the system refused (a read
// error, no memory), else "the archive is damaged."; libarchive's own words go to the diagnostics
// log under `context`. Any thread.
QString libarchiveFailureReason(archive* reader, const QString& context);

// Whether the file begins with a zlib stream: a ".Z" archive may be Unix compress data, which is read
// but never written back. Throws SystemError when the file cannot be read. Worker thread.
bool holdsZlibStream(const QString& path);

// The files an archive of that format is read from: the volumes of a multi-volume 7z or RAR archive
// given by its first, else the file alone. Reads the folder: worker thread.
QStringList archiveVolumePaths(const QString& path, std::optional<ArchiveFormat> format);

// An entry's name as the archive stores it: its bytes when they are not UTF-8 (a name in an old code
// page), else its UTF-8 form. Names libarchive could not convert either way are empty.
QByteArray libarchiveRawName(archive_entry* entry);
// Every stored name of the archive that is not UTF-8 and the code page they are read in; none when
// all are UTF-8 or the archive cannot be read. Reads every header: worker thread.
std::optional<LegacyNames> libarchiveLegacyNames(
    const QString& path, std::optional<ArchiveFormat> format, const std::optional<QString>& password);
// A stored name as UTF-8: as it is when it is UTF-8, else read in the archive's code page.
QByteArray decodedEntryName(const QByteArray& raw, const std::optional<LegacyNames>& legacy);

// Gives stored names (paths, link targets) in UTF-8 as the listing shows them: the code page of names
// that are not UTF-8 is found, by reading every header of the archive once more, when the first such
// name is met. For one run over one archive: worker thread.
class EntryNameDecoder
{
public:
    EntryNameDecoder(QString path, std::optional<ArchiveFormat> format, std::optional<QString> password)
        : m_path(std::move(path))
        , m_format(format)
        , m_password(std::move(password))
    { }
    // `raw` and `utf8` as libarchive gives them for one name (either may be null).
    QByteArray operator()(const char* raw, const char* utf8);

private:
    QString m_path;
    std::optional<ArchiveFormat> m_format;
    std::optional<QString> m_password;
    std::optional<std::optional<LegacyNames>> m_legacy;
};
