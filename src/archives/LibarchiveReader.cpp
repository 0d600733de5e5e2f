#include "archives/LibarchiveReader.h"

#include <archive.h>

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
