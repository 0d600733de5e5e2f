/*
 * Answers a drop in one of two forms. The application's own type yields the entry paths joined by
 * newlines and touches no file; the URI list goes through writtenFiles, which extracts on the
 * calling thread and keeps its result in m_written, so repeated requests get the same copies.
 */
#include "archives/widgets/ArchiveDrags.h"

#include "model/utilities/SharedObjects.h"

#include <QDir>
#include <QUuid>

ArchiveEntriesMimeData::ArchiveEntriesMimeData(
    const QUrl& archive, const QList<MutableArchiveItemPtr>& items, std::optional<QString> password)
    : m_archive(archive)
    , m_items(items)
    , m_password(std::move(password))
{ }

QStringList ArchiveEntriesMimeData::formats() const
{
    return {QString::fromLatin1(entriesType), QStringLiteral("text/uri-list")};
}

bool ArchiveEntriesMimeData::hasFormat(const QString& type) const
{
    return formats().contains(type);
}

QList<QUrl> ArchiveEntriesMimeData::writtenFiles() const
{
    if (m_written)
        return *m_written;
    // An empty result is stored before anything can fail, so a failed attempt is remembered too
    // and not repeated by the next request.
    m_written = QList<QUrl>();
    const std::optional<QUrl> work = workingFolders().appWorkFolderURL();
    if (!work || !m_archive.isLocalFile())
        return *m_written;
    // A folder of its own for this drop, which nobody else writes into.
    const QString folder
        = QDir(work->toLocalFile()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        return *m_written;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (qsizetype index = 0; index < m_items.size(); ++index) {
        const MutableArchiveItemPtr& item = m_items[index];
        // Each entry in its own numbered folder, so that equal names never meet.
        const QString place = folder + u'/' + QString::number(index);
        // An entry that cannot be copied is passed over, so the list may be shorter than m_items
        // and positions in the two need not match.
        if (const std::optional<QString> copy
            = extractEntryCopy(m_archive, item->path, item->fileName, place, m_password))
            m_written->append(QUrl::fromLocalFile(*copy));
    }
    return *m_written;
}

QVariant ArchiveEntriesMimeData::retrieveData(const QString& type, QMetaType kind) const
{
    if (type == QLatin1String(entriesType)) {
        QStringList paths;
        for (const MutableArchiveItemPtr& item : m_items)
            paths.append(item->path);
        return paths.join(u'\n').toUtf8();
    }
    // A list of QUrl variants is the form that QMimeData::urls() understands.
    if (type == u"text/uri-list") {
        QList<QVariant> urls;
        for (const QUrl& url : writtenFiles())
            urls.append(url);
        return urls;
    }
    return QMimeData::retrieveData(type, kind);
}
