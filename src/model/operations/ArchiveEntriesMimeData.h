#pragma once

#include "model/archives/ArchiveItem.h"
#include "model/operations/ArchiveCreation.h"

#include <QMimeData>
#include <QUrl>

#include <functional>
#include <optional>

// Extracts one entry with everything below it to `folder`/`name`, replacing an earlier copy there;
// the path of the copy, or none when it could not be made (a damaged entry, one the archive no longer
// has), and then `failure` gets the message, naming the entry. Entries never land outside the folder.
// Worker thread, or the interface thread when a drop asks for files.
std::optional<QString> extractEntryCopy(const QUrl& archive, const QString& entryPath, const QString& name,
    const QString& folder, const std::optional<QString>& password, QString* failure = nullptr);

// Copies of entries, each written with everything below it into a fresh private folder of the
// application's working folder (each in a numbered folder of its own, so that equal names never
// meet); the copies made, in the order asked, and the failures of those that could not be. Worker
// thread, or the interface thread when a drop asks for files.
struct ArchiveEntryToCopy
{
    QString path;
    QString name;
};
QList<ArchiveEntryToCopy> entriesToCopy(const QList<MutableArchiveItemPtr>& items);
struct ArchiveEntryCopies
{
    QList<QUrl> files;
    QStringList failures;
};
ArchiveEntryCopies extractEntryCopies(
    const QUrl& archive, const QList<ArchiveEntryToCopy>& entries, const std::optional<QString>& password);
// The same on a worker; then `done` on the main thread, unless `context` is gone by then.
void extractEntryCopiesLater(const QUrl& archive, const QList<ArchiveEntryToCopy>& entries,
    const std::optional<QString>& password, const QObject* context,
    std::function<void(const ArchiveEntryCopies& copies)> done);

// Entries dragged out of an archive's outline. Nothing is extracted until a drop asks for files
// ("text/uri-list"): then each entry is written, once, into a fresh private folder in the
// application's working folder and offered by its URL. Inside the application the entries travel
// under a type of their own: the outline they came from refuses them, another archive's outline
// receives them as promises (extracted on its operation's worker), and the sidebar's Trash takes them
// out of their archive. Main thread.
class ArchiveEntriesMimeData : public QMimeData
{
    Q_OBJECT

public:
    static constexpr const char* entriesType = "application/x-arvenzo-archive-entries";

    // `origin`: what made the drag (the outline's data source), compared, never used.
    ArchiveEntriesMimeData(const QUrl& archive, const QList<MutableArchiveItemPtr>& items,
        std::optional<QString> password, const QObject* origin = nullptr);

    // The entries of a drag inside the application; none for any other data.
    static const ArchiveEntriesMimeData* of(const QMimeData* data);

    const QUrl& archiveUrl() const { return m_archive; }
    const QList<MutableArchiveItemPtr>& items() const { return m_items; }
    bool isFrom(const QObject* origin) const { return origin && origin == m_origin; }
    QStringList entryPaths() const;
    // The entries as promises for another archive to receive.
    QList<ArchiveEntryPromise> promises() const;
    // Whether the entries may leave their archive (it can be written and is not in the Trash).
    bool mayLeaveArchive() const { return m_mayLeaveArchive; }
    void setMayLeaveArchive(bool may) { m_mayLeaveArchive = may; }
    // A drop on the Trash took the entries: when the drag ends, they go out of the archive into the
    // Trash. Nothing is extracted for it.
    bool isTakenByTrash() const { return m_takenByTrash; }
    void setTakenByTrash() const { m_takenByTrash = true; }
    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;
    // The copies, written on the first call; empty when none could be made.
    QList<QUrl> writtenFiles() const;

protected:
    QVariant retrieveData(const QString& type, QMetaType kind) const override;

private:
    QUrl m_archive;
    QList<MutableArchiveItemPtr> m_items;
    std::optional<QString> m_password;
    const QObject* m_origin = nullptr;
    bool m_mayLeaveArchive = false;
    mutable bool m_takenByTrash = false;
    mutable std::optional<QList<QUrl>> m_written;
};
