#pragma once

#include "model/archives/SomeArchive.h"
#include "platform/UniformType.h"

#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

// The low 32 bits of a stable hash in lower-case hexadecimal, as the temporary folders are named.
QString stableHashName(qint64 hash);
// `folder` with `relative` appended to its path.
QUrl appendedURL(const QUrl& folder, const QString& relative);

struct ArchiveItem;

// What the items of one kind share (their type, its description and icon), looked up once for a
// whole listing rather than once per entry. For one listing: one thread.
class ArchiveItemKinds
{
public:
    struct Kind
    {
        UniformType contentType;
        QString fileType;
        QIcon icon;
    };
    // The kind of an entry of that type and name.
    const Kind& of(ArchiveEntryType type, const QString& fileName);

private:
    // By entry type, and for files by the name's last dotted piece.
    QHash<std::pair<int, QString>, Kind> m_kinds;
};
// Items are shared: a window's selection holds them read-only.
using ArchiveItemPtr = std::shared_ptr<const ArchiveItem>;
using MutableArchiveItemPtr = std::shared_ptr<ArchiveItem>;
using ArchiveItemList = QList<MutableArchiveItemPtr>;

// One node of the tree an opened archive is shown as: an entry of the archive or a folder that
// entries lie under without an entry of its own. Made off the interface thread, then owned by it.
struct ArchiveItem
{
    // The item of one entry of the archive at `archiveUrl`.
    ArchiveItem(const QUrl& archiveUrl, const SomeArchiveEntry& entry);
    ArchiveItem(const QUrl& archiveUrl, const SomeArchiveEntry& entry, ArchiveItemKinds& kinds);
    // The item of a folder the archive lists no entry for.
    ArchiveItem(const QString& path, const QUrl& archiveUrl);
    // A copy without children.
    static MutableArchiveItemPtr copying(const ArchiveItem& other);

    // "/"-separated path inside the archive; cleaned by EntryList::buildTree.
    QString path;
    QUrl archiveUrl;
    // The archive's temporary folder; none until the tree is built or without a working folder.
    std::optional<QUrl> tmpDirUrl;
    QIcon icon;
    QString fileName;
    bool isDirectory = false;
    bool isHidden = false;
    QString fileType;
    UniformType contentType;
    std::optional<QDateTime> contentModificationDate;
    // Bytes; for a folder with children, the sums over them.
    qint64 originalSize = 0;
    qint64 compressedSize = 0;
    // In display order; none for a file, an empty folder, or a folder whose contents are all hidden.
    std::optional<ArchiveItemList> children;
    // Orders as the names do (NameCollation), made once so that sorting only compares bytes.
    QByteArray nameKey;

    // The path's stable hash in hexadecimal: the identity of the item.
    QString id() const;
    // Where a preview of the entry would be extracted: inside the archive's temporary folder, in a
    // folder named by `id`. None without a temporary folder.
    std::optional<QUrl> tmpFileUrl() const;
    bool operator==(const ArchiveItem& other) const { return path == other.path; }

private:
    ArchiveItem() = default;
    void takeEntry(const SomeArchiveEntry& entry, ArchiveItemKinds& kinds);
    void setKind(ArchiveEntryType type, ArchiveItemKinds& kinds);
};

// The items of the entries of the archive at `archiveUrl`, in their order, not yet a tree.
ArchiveItemList archiveItemsOf(const QUrl& archiveUrl, const QList<SomeArchiveEntry>& entries);

// An item with its path relative to the folder holding the item it was reached from.
using ArchiveItemWithPath = std::pair<MutableArchiveItemPtr, QString>;
// The item first, then each child followed by everything below it, depth first in display order; each
// with its path relative to the folder that holds `item`.
QList<ArchiveItemWithPath> archiveItemDescendants(const MutableArchiveItemPtr& item);
