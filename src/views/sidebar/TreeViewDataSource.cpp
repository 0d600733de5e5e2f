/*
 * Serves the sidebar outline its rows on demand: the first question about a parent builds its
 * `Row` objects from the tree's nodes, filtered by the section preferences and the window's
 * switches, and later questions get the same rows. A model index carries a pointer to its `Row`,
 * and a hash by chain identity leads from a node back to that pointer. Nodes can change without
 * the rows following; only the remove, insert and reset calls alter a reported list. Those calls
 * also mark row numbers as stale, to be put right when next asked for.
 */
#include "views/sidebar/TreeViewDataSource.h"

#include "views/sidebar/MyTextField2.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"

#include <QSize>

#include <climits>

// A row is owned by its parent's list through a unique_ptr, so its address holds when the list
// grows or shifts; indexes and the hash store that bare address. `children` without a value means
// nobody has asked yet, an empty list that the question was asked and nothing shows.
struct TreeViewDataSource::Row
{
    TreeViewItem item;
    Row* parentRow = nullptr;
    int row = 0;
    // The identity the row was registered under, kept apart from the item because `replaceNode`
    // can swap the node while `forget` must look up the same key.
    QUuid key;
    std::optional<std::vector<std::unique_ptr<Row>>> children;
    // Row numbers of the children from this position on are stale after an edit.
    int dirtyFrom = INT_MAX;
};

std::optional<std::vector<TreeViewItem>> TreeViewItem::childItems() const
{
    if (!value->children)
        return std::nullopt;
    std::vector<TreeViewItem> items;
    items.reserve(value->children->size());
    for (const DirItemPtr& child : *value->children)
        items.push_back({child, value});
    return items;
}

TreeViewDataSource::RootVisibility TreeViewDataSource::RootVisibility::current()
{
    return of(Preferences::shared().makeCopy());
}

TreeViewDataSource::RootVisibility TreeViewDataSource::RootVisibility::of(const PreferencesCopy& copy)
{
    RootVisibility v;
    v.favorites = copy.showFavorites;
    v.home = copy.showHome;
    v.ed = copy.showED;
    v.hd = copy.showHD;
    v.nd = copy.showND;
    v.remote = copy.showRemote;
    v.tags = copy.showTags;
    v.recents = copy.showRecents;
    v.icloud = copy.showICloud;
    v.cs = copy.showCS;
    v.ratings = copy.showRatings;
    v.searches = copy.showSearches;
    v.trash = copy.showTrash;
    v.idevices = copy.showIDevices;
    return v;
}

bool TreeViewDataSource::isRootShown(const DirItem& node, const RootVisibility& v)
{
    const QString& type = node.nodeType;
    const std::pair<const char*, bool> table[]
        = {{"favorites", v.favorites}, {"home", v.home}, {"ed", v.ed}, {"hd", v.hd}, {"nd", v.nd},
            {"remote", v.remote}, {"tags", v.tags}, {"recent", v.recents}, {"icloud", v.icloud}, {"cs", v.cs},
            {"ratings", v.ratings}, {"searches", v.searches}, {"trash", v.trash}, {"idevice", v.idevices}};
    for (const auto& [name, shown] : table) {
        if (type == QLatin1String(name))
            return shown;
    }
    // A kind the table does not name has no switch, so it shows.
    return true;
}

bool TreeViewDataSource::isChildShown(const DirItem& node, const ChildVisibility& v)
{
    // The order matters: this test stands before `forceVisible` and hides even a forced node,
    // while a forced node skips all the tests below, the two folder checks at the end included.
    if (v.hideResolved && node.destinationUrl != node.originalUrl)
        return false;
    if (node.forceVisible)
        return true;
    if (node.isForbidden)
        return false;
    if (!v.showHiddenDir && node.isHidden)
        return false;
    if (!v.showPackages && (node.isApp || node.isPackage))
        return false;
    if (!v.showZipDir && node.isArchive)
        return false;
    if (!v.showTextTags && node.isTextTagNode)
        return false;
    if (const std::optional<QUrl> trash = workingFolders().privateTrashFolderURL(); trash && *trash == node.destinationUrl)
        return false;
    if (const std::optional<QUrl> favorites = workingFolders().favoritesFolderURL();
        favorites && *favorites == node.destinationUrl)
        return false;
    return true;
}

namespace {

template <typename Rule>
std::vector<TreeViewItem> keepShown(const std::vector<TreeViewItem>& items, Rule&& shown)
{
    std::vector<TreeViewItem> kept;
    kept.reserve(items.size());
    for (const TreeViewItem& item : items) {
        if (shown(*item.value))
            kept.push_back(item);
    }
    return kept;
}

} // namespace

std::vector<TreeViewItem> TreeViewDataSource::filterRootItems(
    const std::vector<TreeViewItem>& items, const RootVisibility& visibility)
{
    return keepShown(items, [&](const DirItem& node) { return isRootShown(node, visibility); });
}

std::vector<TreeViewItem> TreeViewDataSource::filterChildItems(
    const std::vector<TreeViewItem>& items, const ChildVisibility& visibility)
{
    return keepShown(items, [&](const DirItem& node) { return isChildShown(node, visibility); });
}

TreeViewDataSource::TreeViewDataSource(const DirItemList& roots, States* states, QObject* parent)
    : QAbstractItemModel(parent)
    , global(states)
    , m_root(std::make_unique<Row>())
{
    // The switches are copied once; without states all three stay false.
    if (states) {
        showPackages = states->showPackages.value();
        showZipDir = states->showArchives.value();
        showHiddenDir = states->showHiddenDirs.value();
    }
    for (const DirItemPtr& root : roots)
        m_items.push_back({root, {}});
}

TreeViewDataSource::~TreeViewDataSource() = default;

TreeViewDataSource::ChildVisibility TreeViewDataSource::childVisibility(const DirItem& parentNode) const
{
    // Filled by position, so the order must follow the fields of `ChildVisibility`; they are all
    // bool, and a swap would go unnoticed. The first value limits `hideResolved` to children of a
    // node in the trash.
    return {
        parentNode.isInTrash, showHiddenDir, showPackages, showZipDir, Preferences::shared().showTextTags()};
}

std::vector<TreeViewItem> TreeViewDataSource::visibleChildren(const TreeViewItem& item) const
{
    const std::optional<std::vector<TreeViewItem>> children = item.childItems();
    if (!children)
        return {};
    return filterChildItems(*children, childVisibility(*item.value));
}

std::vector<TreeViewItem> TreeViewDataSource::visibleRoots() const
{
    return filterRootItems(m_items, RootVisibility::current());
}

TreeViewDataSource::Row* TreeViewDataSource::rowOf(const QModelIndex& index) const
{
    // An invalid index stands for the top level. Any other is cast unchecked, so it must come from
    // this model and its row must still exist.
    if (!index.isValid())
        return m_root.get();
    return static_cast<Row*>(index.internalPointer());
}

void TreeViewDataSource::remember(Row* row)
{
    row->key = row->item.id();
    if (!m_byChainId.contains(row->key))
        m_byChainId.insert(row->key, row);
}

// Drops the whole subtree from the hash. It must run before the rows are destroyed, since the hash
// holds bare pointers to them.
void TreeViewDataSource::forget(Row* row)
{
    if (row->children) {
        for (const auto& child : *row->children)
            forget(child.get());
    }
    const auto found = m_byChainId.find(row->key);
    // The pointer is compared because a second row with the same identity was never registered;
    // removing that one must leave the first row's entry alone.
    if (found != m_byChainId.end() && *found == row)
        m_byChainId.erase(found);
}

// Fills the list on first use although it is const, because `rowCount`, `index` and `hasChildren`
// are const in Qt's interface. Later calls return the same list even if the nodes or switches have
// changed since.
std::vector<std::unique_ptr<TreeViewDataSource::Row>>& TreeViewDataSource::reported(Row* row) const
{
    if (!row->children) {
        // The first question about these rows: they are reported as the tree has them now.
        const std::vector<TreeViewItem> shown
            = row == m_root.get() ? visibleRoots() : visibleChildren(row->item);
        std::vector<std::unique_ptr<Row>> rows;
        rows.reserve(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            auto made = std::make_unique<Row>();
            made->item = shown[i];
            made->parentRow = row;
            made->row = int(i);
            const_cast<TreeViewDataSource*>(this)->remember(made.get());
            rows.push_back(std::move(made));
        }
        row->children = std::move(rows);
    }
    return *row->children;
}

// Renumbers the siblings only when a stale number is asked for. Take five rows and remove two at
// position 1: the rest still carry 0, 3 and 4, and `dirtyFrom` is 1. Row 0 is below that and is
// answered at once; asking for the row marked 3 rewrites the tail to 1 and 2 and clears the mark.
int TreeViewDataSource::rowNumber(const Row* row) const
{
    Row* parent = row->parentRow;
    if (parent && row->row >= parent->dirtyFrom) {
        auto& siblings = *parent->children;
        for (size_t i = size_t(parent->dirtyFrom); i < siblings.size(); ++i)
            siblings[i]->row = int(i);
        parent->dirtyFrom = INT_MAX;
    }
    return row->row;
}

DirItemPtr TreeViewDataSource::node(const QModelIndex& index) const
{
    // Checked before `rowOf`, which would otherwise cast another model's pointer to a `Row`.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return rowOf(index)->item.value;
}

QModelIndex TreeViewDataSource::indexOf(const DirItemPtr& node) const
{
    return node ? indexOfChainId(node->chainId()) : QModelIndex();
}

// Finds only rows already reported: a node under a parent the outline never asked about gives an
// invalid index, and no rows are made for it.
QModelIndex TreeViewDataSource::indexOfChainId(const QUuid& chainId) const
{
    Row* row = m_byChainId.value(chainId);
    if (!row)
        return {};
    return createIndex(rowNumber(row), 0, row);
}

std::optional<std::vector<TreeViewItem>> TreeViewDataSource::reportedChildren(const QModelIndex& parent) const
{
    Row* row = rowOf(parent);
    if (!row->children)
        return std::nullopt;
    std::vector<TreeViewItem> items;
    items.reserve(row->children->size());
    for (const auto& child : *row->children)
        items.push_back(child->item);
    return items;
}

bool TreeViewDataSource::hasReportedChildren(const QModelIndex& parent) const
{
    return rowOf(parent)->children.has_value();
}

void TreeViewDataSource::removeReportedRows(const QModelIndex& parent, int first, int count)
{
    Row* row = rowOf(parent);
    auto& rows = reported(row);
    if (count <= 0 || first < 0 || size_t(first + count) > rows.size())
        return;
    // Qt takes the last row inclusively: three rows from 2 on are announced as 2 to 4. An empty or
    // out-of-range request has returned by now without any signal.
    beginRemoveRows(parent, first, first + count - 1);
    for (int i = first; i < first + count; ++i)
        forget(rows[size_t(i)].get());
    rows.erase(rows.begin() + first, rows.begin() + first + count);
    // Marked before `endRemoveRows`, because views may ask for row numbers while handling that
    // signal.
    row->dirtyFrom = std::min(row->dirtyFrom, first);
    endRemoveRows();
}

void TreeViewDataSource::insertReportedRows(
    const QModelIndex& parent, int first, const std::vector<TreeViewItem>& items)
{
    Row* row = rowOf(parent);
    auto& rows = reported(row);
    if (items.empty() || first < 0 || size_t(first) > rows.size())
        return;
    beginInsertRows(parent, first, first + int(items.size()) - 1);
    std::vector<std::unique_ptr<Row>> made;
    made.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        auto next = std::make_unique<Row>();
        next->item = items[i];
        next->parentRow = row;
        next->row = first + int(i);
        remember(next.get());
        made.push_back(std::move(next));
    }
    // Only the pointers move, so existing indexes keep pointing at their rows. Adding two rows at
    // the end of three gives 3 + 2 = 5, not less than the new size, and the numbering stays clean.
    rows.insert(
        rows.begin() + first, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    // The rows after the new ones still carry their former numbers, which are at least `first`.
    if (size_t(first) + items.size() < rows.size())
        row->dirtyFrom = std::min(row->dirtyFrom, first);
    endInsertRows();
}

void TreeViewDataSource::resetReportedChildren(const QModelIndex& parent)
{
    Row* row = rowOf(parent);
    if (row->children && !row->children->empty())
        removeReportedRows(parent, 0, int(row->children->size()));
    const std::vector<TreeViewItem> shown = row == m_root.get() ? visibleRoots() : visibleChildren(row->item);
    // A parent never asked about gets an empty list first. Otherwise `reported`, called inside
    // `insertReportedRows`, would fill it from the tree and each child would appear twice.
    if (!row->children) {
        row->children.emplace();
        row->dirtyFrom = INT_MAX;
    }
    insertReportedRows(parent, 0, shown);
}

// Sends no signal and leaves the registered key as it was, so the new node must have the same
// chain identity; `rowChanged` is what tells the views to redraw.
void TreeViewDataSource::replaceNode(const QModelIndex& index, const DirItemPtr& node)
{
    Row* row = rowOf(index);
    if (row == m_root.get() || row->item.value == node)
        return;
    row->item.value = node;
}

void TreeViewDataSource::rowChanged(const QModelIndex& index)
{
    if (index.isValid())
        emit dataChanged(index, index);
}

int TreeViewDataSource::rowHeight(const QModelIndex& index) const
{
    const Preferences& preferences = Preferences::shared();
    const Row* row = rowOf(index);
    if (row == m_root.get() || row->item.value->isEmpty)
        return 1;
    // With a font size of 3 and no gap this is 4.5 + 23 = 27.5, cut to 27; a top-level row after
    // the first gets 33. The delegate lowers its content to suit the extra 6.
    const double base = preferences.fontSize() * 1.5 + 23 + preferences.treeGap();
    const bool laterSection = row->parentRow == m_root.get() && rowNumber(row) != 0;
    return int(base + (laterSection ? 6 : 0));
}

QModelIndex TreeViewDataSource::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    auto& rows = reported(rowOf(parent));
    if (size_t(row) >= rows.size())
        return {};
    return createIndex(row, 0, rows[size_t(row)].get());
}

QModelIndex TreeViewDataSource::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    Row* row = rowOf(child);
    Row* up = row->parentRow;
    // Top-level rows hang from `m_root`, which the outline must not see: their parent is the
    // invalid index.
    if (!up || up == m_root.get())
        return {};
    return createIndex(rowNumber(up), 0, up);
}

int TreeViewDataSource::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(reported(rowOf(parent)).size());
}

int TreeViewDataSource::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TreeViewDataSource::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    Row* row = rowOf(parent);
    if (row->children && !row->children->empty())
        return true;
    if (row == m_root.get())
        return !reported(row).empty();
    // A node whose children are still to be listed offers its disclosure; a listed node only when
    // something of it shows.
    const std::optional<DirItemList>& children = row->item.value->children;
    if (!children)
        return false;
    if (children->empty())
        return true;
    // Filters afresh instead of calling `reported`, so that asking about a disclosure does not
    // create rows for a node nobody has opened.
    return !visibleChildren(row->item).empty();
}

QVariant TreeViewDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const DirItemPtr& node = rowOf(index)->item.value;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        // Tag names lose their first two characters here: "xxRed" shows as "Red", and a name of
        // two characters or fewer comes out empty.
        const QString name = node->name ? *node->name : node->description();
        return node->isTagNode || node->isTextTagNode ? name.mid(2) : name;
    }
    case Qt::SizeHintRole:
        return QSize(-1, rowHeight(index));
    default:
        return {};
    }
}

Qt::ItemFlags TreeViewDataSource::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const DirItemPtr& node = rowOf(index)->item.value;
    // The editable flag is wider than what can be renamed: the delegate's `createEditor` asks
    // `MyTextField2::canEdit` again and may still give no editor.
    Qt::ItemFlags result = Qt::ItemIsEnabled;
    if (!node->isCategory && !node->isUnmounted && !node->isEmpty)
        result |= Qt::ItemIsSelectable;
    // Editing starts only through the rename command: the outline has no edit triggers.
    if ((node->parentNode() && !node->isCategory && !node->isNonEnumerable) || MyTextField2::canEdit(*node))
        result |= Qt::ItemIsEditable;
    if (!node->isCategory && !node->isNonEnumerable && !node->isEmpty)
        result |= Qt::ItemIsDragEnabled;
    return result;
}
