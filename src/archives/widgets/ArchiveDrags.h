#pragma once

#include "archives/ArchiveItem.h"

#include <QMimeData>
#include <QUrl>

#include <functional>
#include <optional>

// Extracts one entry with everything below it to `folder`/`name`, replacing an earlier copy there;
// the path of the copy, or none when it could not be made. Entries never land outside the folder.
// Worker thread, or the interface thread when a drop asks for files.
std::optional<QString> extractEntryCopy(const QUrl& archive, const QString& entryPath, const QString& name,
    const QString& folder, const std::optional<QString>& password);

// Entries dragged out of an archive's outline. Nothing is extracted until a drop asks for files
// ("text/uri-list"): then each entry is written, once, into a fresh private folder in the
// application's working folder and offered by its URL. Inside the application the entries travel
// under a type of their own, so that the outline they came from refuses them. Main thread.
class ArchiveEntriesMimeData : public QMimeData
{
    Q_OBJECT

public:
    static constexpr const char* entriesType = "application/x-arvenzo-archive-entries";

    ArchiveEntriesMimeData(
        const QUrl& archive, const QList<MutableArchiveItemPtr>& items, std::optional<QString> password);

    const QUrl& archiveUrl() const { return m_archive; }
    const QList<MutableArchiveItemPtr>& items() const { return m_items; }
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
    mutable std::optional<QList<QUrl>> m_written;
};
