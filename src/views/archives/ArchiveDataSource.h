#pragma once

#include "model/archives/ArchiveItem.h"
#include "views/quicklook/PreviewPanel.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

class ArchiveOutlineView;
class QMimeData;
class States;

// One key of the outline's order: a column's key ("a_" and its identifier) and its direction.
struct ArchiveSortDescriptor
{
    QString key;
    bool ascending = true;

    friend bool operator==(const ArchiveSortDescriptor&, const ArchiveSortDescriptor&) = default;
};

// The rows of an archive's outline: the tree of `ArchiveItem`s, folders holding their children, in
// the columns Name, Date Modified, Original, Compressed and Kind. The top level follows the outline's
// sort keys (several, the first deciding first); the levels below keep the order the listing gave
// them. Main thread.
class ArchiveDataSource : public QAbstractItemModel, public PreviewPanelDataSource
{
    Q_OBJECT

public:
    enum Column { NameColumn, DateColumn, OriginalColumn, CompressedColumn, KindColumn, ColumnCount };
    enum Role {
        // The cell is drawn faded: a hidden entry, or a folder's size.
        HiddenRole = Qt::UserRole + 1,
    };

    // The identifiers of the columns, in their default order.
    static const QStringList& columnIds();
    static int columnOfId(const QString& id);
    static QString columnTitle(int column);
    // In pixels of the screen.
    static int defaultWidth(int column);
    // The sort key a click on the column's header stands for ("a_fileName").
    static QString sortKeyOf(int column);

    ArchiveDataSource(States* global, QObject* parent = nullptr);

    // Shows another tree. With `sameTree` (the same paths nested the same way) the rows are only
    // reordered, and selection and open folders stay with their entries; otherwise the rows are
    // replaced. The top level is sorted by the sort keys either way.
    void setItems(const ArchiveItemList& roots, bool sameTree);
    const ArchiveItemList& items() const { return m_roots; }
    MutableArchiveItemPtr itemAt(const QModelIndex& index) const;
    // The row of the item with `path` in `column`, or an invalid index.
    QModelIndex indexOfPath(const QString& path, int column = NameColumn) const;

    // What a cell shows.
    struct CellValue
    {
        QString text;
        QIcon icon;
        bool hidden = false;
    };
    CellValue objectValue(const ArchiveItem& item, const QString& columnId) const;

    // The outline's order, the first key deciding first.
    const QList<ArchiveSortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    // Takes new keys; on the next turn the window stores the first one and the top level is sorted.
    void setSortDescriptors(const QList<ArchiveSortDescriptor>& descriptors);
    // Takes keys made from the window's own options: sorts by them at once and stores nothing back,
    // so a later change of those options (the order after the key) is never undone by this one.
    void followWindowSortDescriptors(const QList<ArchiveSortDescriptor>& descriptors);
    // New keys the window has not stored yet: its options are older than the outline's keys.
    bool hasPendingSortDescriptors() const { return m_sortDescriptorsPending; }
    // Whether `left` goes before `right` by the sort keys (ties by name, in the first key's direction).
    bool compareItems(const ArchiveItem& left, const ArchiveItem& right) const;
    // Sorts the top level again, keeping selection and open folders with their entries.
    void sortItems();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A new name typed for an entry renames it in the archive.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Whether names can be edited: a writable archive, shown outside the Trash and any search.
    bool entriesCanBeRenamed() const;

    // The Quick Look panel's items: the selected entries, in row order, each as a copy extracted on
    // demand into the archive's temporary folder (a few at a time, reading the archive in place).
    void setOutlineView(ArchiveOutlineView* outline);
    QList<MutableArchiveItemPtr> previewItems() const;
    int numberOfPreviewItems(PreviewPanel* panel) const override;
    QUrl previewItemAt(PreviewPanel* panel, int index) const override;
    // Forgets the copies made: the next request extracts the entry again.
    void clearPreviews();
    bool isPreviewReady(const ArchiveItem& item) const;

    // Dragged entries: written out when the drop asks for files, into a private folder.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

signals:
    // A copy for the panel is ready or failed.
    void previewsChanged();
    // The sort keys changed (not yet applied).
    void sortDescriptorsDidChange();
    // The top level was sorted after new sort keys: the view shows the selection again.
    void sortedBySortDescriptors();

private:
    struct Place
    {
        const ArchiveItem* parent = nullptr;
        int row = 0;
        MutableArchiveItemPtr item;
    };
    const ArchiveItemList* childrenOf(const QModelIndex& parent) const;
    void enter(const ArchiveItemList& items, const ArchiveItem* parent);
    void rebuildPlaces();
    void sortRoots();
    // The window stores the first key and the top level is sorted.
    void sortDescriptorsChanged();

    QPointer<States> m_global;
    ArchiveItemList m_roots;
    QHash<const ArchiveItem*, Place> m_places;
    QHash<QString, const ArchiveItem*> m_byPath;
    QList<ArchiveSortDescriptor> m_sortDescriptors;
    bool m_sortDescriptorsPending = false;
    QPointer<ArchiveOutlineView> m_outlineView;
    // Preview copies by location: made, being made, failed; a clear raises the generation, so that
    // extractions still running then are thrown away.
    mutable QSet<QString> m_extractedPreviews;
    mutable QSet<QString> m_extractingPreviews;
    mutable QSet<QString> m_failedPreviews;
    quint64 m_previewGeneration = 0;
    void extractPreview(const MutableArchiveItemPtr& item) const;
};
