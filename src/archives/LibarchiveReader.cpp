#include "archives/LibarchiveReader.h"

#include "platform/FileSystem.h"

#include <archive.h>

#include <vector>

void LibarchiveReadFree::operator()(archive* reader) const
{
    archive_read_free(reader);
}

LibarchiveReader newLibarchiveReader(bool bareStream, const std::optional<QString>& password)
{
    LibarchiveReader reader(archive_read_new());
    archive* a = reader.get();
    archive_read_support_filter_all(a);
    if (bareStream)
        archive_read_support_format_raw(a);
    else
        archive_read_support_format_all(a);
    if (password)
        archive_read_add_passphrase(a, password->toUtf8().constData());
    return reader;
}

int openLibarchiveFiles(archive* reader, const QStringList& paths)
{
    std::vector<QByteArray> names;
    for (const QString& path : paths)
        names.push_back(encodedFileName(path));
    std::vector<const char*> list;
    for (const QByteArray& name : names)
        list.push_back(name.constData());
    list.push_back(nullptr);
    return archive_read_open_filenames(reader, list.data(), 1 << 16);
}
