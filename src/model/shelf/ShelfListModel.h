#pragma once

#include "model/shelf/ShelfEntry.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QSet>

#include <optional>

class ShelfStore;

// The state mark of a shelf row: a symbol in the warning colour or in the text colour (faint for
// the temporary mark).
struct ShelfBadge
{
    enum class Tint { warning, text, faintText };
    QString symbol;
    Tint tint = Tint::text;
    bool operator==(const ShelfBadge&) const = default;
};

// The shelf's rows over the store's entries, for the shelf's list. Rows are read on the interface
// thread only. Drags carry the items' URLs; drops bring URLs in at a row, and rows dragged within
// the list move there.
class ShelfListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        EntryStateRole = Qt::UserRole + 1,
        TemporaryRole,
        // Another shelved item has the same name.
        ConflictRole,
        HiddenRole,
        // QList<QColor>: the item's colour tags, in order.
        TagColorsRole,
        // ShelfBadge, or nothing when the row has no mark.
        BadgeRole,
    };
    static constexpr const char* rowsType = "application/x-arvenzo-shelf-rows";

    explicit ShelfListModel(ShelfStore& store, QObject* parent = nullptr);

    // A name conflict wins over the temporary mark; trashed and missing items always show theirs.
    static std::optional<ShelfBadge> stateBadge(ShelfEntry::State state, bool conflict, bool temporary);

    ShelfEntryPtr entryAt(int row) const;
    int rowOf(const ShelfEntryPtr& entry) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    // The size slot of the rows' pictures.
    static constexpr int rowIconSlot = 16;

private:
    void follow();
    // The row's icon: the item's picture once loaded; the first request for a file starts the load.
    QIcon rowIcon(const ShelfEntry& entry) const;
    // The first row showing the item (by URL); -1 for none.
    int rowOfItem(const FileItem& item) const;
    void showRowIcon(const FileItemPtr& item);
    // The names (last path components, compared exactly) that two or more rows share.
    void recomputeConflicts();
    bool isConflict(const ShelfEntry& entry) const;

    ShelfStore& m_store;
    std::vector<ShelfEntryPtr> m_rows;
    QSet<QString> m_conflictingNames;
};

Q_DECLARE_METATYPE(ShelfBadge)
