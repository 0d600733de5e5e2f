/*
 * Sets up the sources of copy benchmarks, brings them into the page cache, clears targets, and
 * runs a copy through the engine or an outside command. Both ways of copying block until the work
 * has ended.
 */
#include "CopyFixtures.h"

#include "model/operations/FileOperation.h"
#include "platform/FileRoutines.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

void writePatternFile(const QString& path, qint64 size)
{
    // An existing file is kept whatever its size, so a new size needs a new path or a clearItem
    // first.
    if (QFile::exists(path))
        return;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        for (int i = 0; i < block.size(); i += 4096)
            block[i] = char(written / 4096 + i);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
}

namespace {

void warmFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The data is thrown away; the loop ends at the end of the file or on a read error.
    while (file.read(block.data(), block.size()) > 0) { }
}

} // namespace

void warmCache(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return warmFile(path);
    QDirIterator files(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        warmFile(files.next());
}

void clearItem(const QString& path)
{
    // exists() follows links and is false for a dangling one, which the second test catches.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        FileRoutines::removeTree(path);
}

void engineCopy(const QUrl& source, const QUrl& destination)
{
    auto operation = FileOperation::create(nullptr);
    QEventLoop loop;
    // Connected before the copy starts, as only this signal ends the loop.
    QObject::connect(operation.get(), &FileOperation::finished, &loop, &QEventLoop::quit);
    operation->copy({{source, destination}});
    loop.exec();
}

void runCommand(const QStringList& command)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    process.waitForFinished(-1);
}
