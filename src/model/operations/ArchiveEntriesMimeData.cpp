/*
 * Turns entries of an archive into files on disk and offers them as drag data. One routine
 * extracts a single entry into a given folder, a second calls it for a list inside a new folder
 * with a random name, and a third runs that on a worker queue and reports on the main thread. The
 * drag class writes nothing until file URLs are asked for, then keeps the list of copies for later
 * requests. Extraction failures are gathered as messages rather than thrown.
 */
#include "model/operations/ArchiveEntriesMimeData.h"

#include "model/archives/SomeArchive.h"
#include "model/operations/OperationErrors.h"
#include "model/prefs/ErrorReporting.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

std::optional<QString> extractEntryCopy(const QUrl& archive, const QString& entryPath, const QString& name,
    const QString& folder, const std::optional<QString>& password, QString* failure)
{
    const QString target = folder + u'/' + name;
    try {
        // An earlier copy goes without following any link in it or in its place: the folder is
        // ours, what an entry wrote below it is not.
        const FileDescriptor parent(
            ::open(encodedFileName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        // A folder that does not exist yet is no error: there is no earlier copy to remove, and
        // the invalid descriptor skips that step.
        if (!parent.isValid() && errno != ENOENT)
            throw SystemError::file(errno, folder, true);
        const FileRoutines::ItemAt copy {parent.get(), encodedFileName(name), target};
        struct stat info;
        // The check does not follow a link, so a dangling link in the copy's place is seen and
        // removed too.
        if (parent.isValid()
            && ::fstatat(copy.folder, copy.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            FileRoutines::removeTreeAt(copy);
        SomeArchive::extract(entryPath, archive, localFileURL(target), password);
    } catch (const std::exception& error) {
        writeDiagnostic(QStringLiteral("ArchiveDataSource: ") + entryPath + QStringLiteral(": ")
            + QString::fromUtf8(error.what()));
        if (failure)
            *failure = failureDescription(error);
        return std::nullopt;
    }
    return target;
}

QList<ArchiveEntryToCopy> entriesToCopy(const QList<MutableArchiveItemPtr>& items)
{
    QList<ArchiveEntryToCopy> entries;
    for (const MutableArchiveItemPtr& item : items)
        entries.append({item->path, item->fileName});
    return entries;
}

ArchiveEntryCopies extractEntryCopies(
    const QUrl& archive, const QList<ArchiveEntryToCopy>& items, const std::optional<QString>& password)
{
    ArchiveEntryCopies copies;
    const std::optional<QUrl> work = workingFolders().appWorkFolderURL();
    // A missing working folder gives an empty result with no failure message, like an empty list.
    if (!work || !archive.isLocalFile() || items.isEmpty())
        return copies;
    // A folder of its own for these copies, which nobody else writes into.
    const QString folder
        = QDir(localFilePath(*work)).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        return copies;
    // Set before the first entry is written, so the copies lie in a folder that other users cannot
    // open.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (qsizetype index = 0; index < items.size(); ++index) {
        const ArchiveEntryToCopy& item = items[index];
        // Two entries named a.txt become 0/a.txt and 1/a.txt. The number is the place in the
        // request, so a failed entry leaves a gap in the numbers and not in the list.
        const QString place = folder + u'/' + QString::number(index);
        QString failure;
        if (const std::optional<QString> copy
            = extractEntryCopy(archive, item.path, item.name, place, password, &failure))
            copies.files.append(localFileURL(*copy));
        else if (!failure.isEmpty())
            copies.failures.append(failure);
    }
    return copies;
}

void extractEntryCopiesLater(const QUrl& archive, const QList<ArchiveEntryToCopy>& entries,
    const std::optional<QString>& password, const QObject* context,
    std::function<void(const ArchiveEntryCopies& copies)> done)
{
    // A weak pointer: it turns null when the context is destroyed, and it is tested on the main
    // thread just before the call.
    QPointer<const QObject> guard(context);
    DispatchQueue::global().async([archive, own = entries, password, guard, done = std::move(done)] {
        const ArchiveEntryCopies copies = extractEntryCopies(archive, own, password);
        DispatchQueue::main().async([guard, copies, done] {
            if (guard && done)
                done(copies);
        });
    });
}

ArchiveEntriesMimeData::ArchiveEntriesMimeData(const QUrl& archive, const QList<MutableArchiveItemPtr>& items,
    std::optional<QString> password, const QObject* origin)
    : m_archive(archive)
    , m_items(items)
    , m_password(std::move(password))
    , m_origin(origin)
{ }

const ArchiveEntriesMimeData* ArchiveEntriesMimeData::of(const QMimeData* data)
{
    return qobject_cast<const ArchiveEntriesMimeData*>(data);
}

QStringList ArchiveEntriesMimeData::entryPaths() const
{
    QStringList paths;
    for (const MutableArchiveItemPtr& item : m_items)
        paths.append(item->path);
    return paths;
}

QList<ArchiveEntryPromise> ArchiveEntriesMimeData::promises() const
{
    QList<ArchiveEntryPromise> promises;
    for (const MutableArchiveItemPtr& item : m_items)
        promises.append({m_archive, item->path, item->fileName, m_password});
    return promises;
}

QStringList ArchiveEntriesMimeData::formats() const
{
    // Listed from constants, so looking at the formats during a drag extracts nothing.
    return {QString::fromLatin1(entriesType), QStringLiteral("text/uri-list")};
}

bool ArchiveEntriesMimeData::hasFormat(const QString& type) const
{
    return formats().contains(type);
}

QList<QUrl> ArchiveEntriesMimeData::writtenFiles() const
{
    // An empty list is stored as well, so a failed extraction is not tried again, and its messages
    // are not shown again, at the next request for the URLs.
    if (m_written)
        return *m_written;
    const ArchiveEntryCopies copies = extractEntryCopies(m_archive, entriesToCopy(m_items), m_password);
    for (const QString& failure : copies.failures)
        showErrorText(failure);
    m_written = copies.files;
    return *m_written;
}

QVariant ArchiveEntriesMimeData::retrieveData(const QString& type, QMetaType kind) const
{
    // The internal type carries just the entry paths, one per line, and triggers no extraction.
    if (type == QLatin1String(entriesType))
        return entryPaths().join(u'\n').toUtf8();
    if (type == u"text/uri-list") {
        QList<QVariant> urls;
        for (const QUrl& url : writtenFiles())
            urls.append(url);
        return urls;
    }
    return QMimeData::retrieveData(type, kind);
}
