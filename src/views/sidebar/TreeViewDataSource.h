#pragma once

#include "model/dirs/DirItem.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class States;
struct PreferencesCopy;

// One row of a sidebar outline: the node it shows. Two items stand for the same row when their
// nodes have the same chain identity, so a fresh wrapper of a node (or of a new node object with the
// same keys from the root down) finds that row.
struct TreeViewItem
{
    DirItemPtr value;
    std::weak_ptr<DirItem> parent;

    QUuid id() const { return value->chainId(); }
    bool operator==(const TreeViewItem& other) const { return id() == other.id(); }
    // The node's children, unfiltered; none when the node's children were never listed.
    std::optional<std::vector<TreeViewItem>> childItems() const;
};

// The sidebar's model of one window: the roots of the shared tree and the children of the nodes the
// outline has asked about, filtered by the window's switches and the section preferences.
//
// The model keeps, per shown parent, the rows it last reported. They change only through the
// updater (`TreeViewUpdater`), inside begin/end calls; the tree's nodes may change meanwhile without
// the outline seeing an inconsistent count. Main thread only.
class TreeViewDataSource : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Which root sections show, one flag per section kind.
    struct RootVisibility
    {
        bool favorites = true, home = true, ed = true, hd = true, nd = true, remote = true, tags = true,
             recents = true, icloud = true, cs = true, ratings = false, searches = false, trash = true,
             idevices = true;
        static RootVisibility current();
        static RootVisibility of(const PreferencesCopy& copy);
        friend bool operator==(const RootVisibility&, const RootVisibility&) = default;
    };
    // Which children show.
    struct ChildVisibility
    {
        bool hideResolved = false, showHiddenDir = false, showPackages = false, showZipDir = false,
             showTextTags = false;
        friend bool operator==(const ChildVisibility&, const ChildVisibility&) = default;
    };

    static bool isRootShown(const DirItem& node, const RootVisibility& visibility);
    static bool isChildShown(const DirItem& node, const ChildVisibility& visibility);
    static std::vector<TreeViewItem> filterRootItems(
        const std::vector<TreeViewItem>& items, const RootVisibility& visibility);
    static std::vector<TreeViewItem> filterChildItems(
        const std::vector<TreeViewItem>& items, const ChildVisibility& visibility);

    enum Role { NodeRole = Qt::UserRole + 1 };

    TreeViewDataSource(const DirItemList& roots, States* states, QObject* parent = nullptr);
    ~TreeViewDataSource() override;

    // The window's switches.
    bool showPackages = false;
    bool showZipDir = false;
    bool showHiddenDir = false;
    bool isDraggingFavorite = false;
    QPointer<States> global;

    // The root items as the controller last gave them, unfiltered.
    const std::vector<TreeViewItem>& items() const { return m_items; }
    void setItems(std::vector<TreeViewItem> items) { m_items = std::move(items); }

    ChildVisibility childVisibility(const DirItem& parentNode) const;
    // The children of a node that the window shows now.
    std::vector<TreeViewItem> visibleChildren(const TreeViewItem& item) const;
    std::vector<TreeViewItem> visibleRoots() const;

    // The node of a row; none for the invisible root.
    DirItemPtr node(const QModelIndex& index) const;
    // The row of the node at its place in the tree (by chain identity), when the model reports it.
    QModelIndex indexOf(const DirItemPtr& node) const;
    QModelIndex indexOfChainId(const QUuid& chainId) const;

    // The rows reported under a parent (an invalid index: the top level); none when the outline
    // never asked about that parent.
    std::optional<std::vector<TreeViewItem>> reportedChildren(const QModelIndex& parent) const;
    // Whether the rows of the parent were reported.
    bool hasReportedChildren(const QModelIndex& parent) const;

    // The edits the updater makes; each is one begin/end pair.
    void removeReportedRows(const QModelIndex& parent, int first, int count);
    void insertReportedRows(const QModelIndex& parent, int first, const std::vector<TreeViewItem>& items);
    // The rows of a parent given up and reported anew (a parent reload with its children).
    void resetReportedChildren(const QModelIndex& parent);
    // The row keeps its place; its node object may be a new one with the same identity.
    void replaceNode(const QModelIndex& index, const DirItemPtr& node);
    void rowChanged(const QModelIndex& index);

    // Row height in pixels (the preferences' sizes), for the delegate and the outline.
    int rowHeight(const QModelIndex& index) const;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row;
    Row* rowOf(const QModelIndex& index) const;
    // The children of a row as reported, made on the first question.
    std::vector<std::unique_ptr<Row>>& reported(Row* row) const;
    int rowNumber(const Row* row) const;
    void forget(Row* row);
    void remember(Row* row);

    std::vector<TreeViewItem> m_items;
    std::unique_ptr<Row> m_root;
    // Rows by chain identity; the first row of an identity wins.
    mutable QHash<QUuid, Row*> m_byChainId;
};
