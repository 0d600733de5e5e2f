// Entry names and sizes an archive lists: anyone can make an archive. One entry a line,
// "<kind> <size> <path>", the kind one of f (file), d (folder), a (application), p (package) and
// l (link).
#include "FuzzSupport.h"

#include "ArchiveTreeCheck.h"

namespace {

struct Line
{
    char kind = 'f';
    quint64 size = 0;
    QByteArray name;
};

Line parts(const QByteArray& line)
{
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (second < 0)
        return {'f', 0, line};
    return {line.at(0), line.mid(first + 1, second - first - 1).toULongLong(), line.mid(second + 1)};
}

SomeArchiveEntry entryOfLine(const QByteArray& line)
{
    const Line fields = parts(line);
    SomeArchiveEntry entry;
    switch (fields.kind) {
    case 'd':
        entry.type = ArchiveEntryType::directory;
        break;
    case 'a':
        entry.type = ArchiveEntryType::app;
        break;
    case 'p':
        entry.type = ArchiveEntryType::package;
        break;
    case 'l':
        entry.type = ArchiveEntryType::symlink;
        break;
    default:
        break;
    }
    entry.uncompressedSize = fields.size;
    entry.compressedSize = fields.size / 2;
    entry.path = QString::fromUtf8(fields.name);
    return entry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A few dozen entries show what thousands would, faster.
    const QList<QByteArray> lines = fuzzFields(data, size, '\n').mid(0, 64);
    QList<SomeArchiveEntry> entries;
    for (const QByteArray& line : lines)
        entries.append(entryOfLine(line));
    checkArchiveTree(entries);
    return 0;
}
