/*
 * Serves a tree of archive entries to a Qt item view, each index carrying a raw pointer to its
 * entry. setItems() takes the tree in, sorts its top level and rebuilds two tables, from entry to
 * parent and row and from path to entry, which parent(), itemAt() and indexOfPath() read. The
 * tables describe m_roots as sorted, so a change to its order must rebuild them within a model
 * reset or layout change. Keys given to setSortDescriptors() reach the window's options through a
 * queued signal before the sort; keys taken from the window sort at once.
 */
#include "views/archives/ArchiveDataSource.h"

#include "model/archives/EntryList.h"
#include "model/dirs/DirItem.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ByteCounts.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Ties a column to its sort in two vocabularies: `sorting` is what the window's options store,
// `key` is what archiveItemOrder() compares by. The title stays untranslated here.
struct ColumnSpec
{
    const char* id;
    const char* title;
    int width;
    FileSortType sorting;
    ArchiveSortKey key;
};

// Rows must stand in the order of the Column enum: columnTitle() and defaultWidth() index this
// table by column, and columnOfId() returns a position taken from it. QT_TRANSLATE_NOOP merely
// marks the titles for translation; its context has to be the class name so that tr() in
// columnTitle() finds them.
constexpr std::array<ColumnSpec, ArchiveDataSource::ColumnCount> columnSpecs {{
    {"fileName", QT_TRANSLATE_NOOP("ArchiveDataSource", "Name"), 240, FileSortType::Name,
        ArchiveSortKey::name},
    {"dateModified", QT_TRANSLATE_NOOP("ArchiveDataSource", "Date Modified"), 130, FileSortType::DateModified,
        ArchiveSortKey::dateModified},
    {"originalSize", QT_TRANSLATE_NOOP("ArchiveDataSource", "Original"), 80, FileSortType::OriginalSize,
        ArchiveSortKey::originalSize},
    {"compressedSize", QT_TRANSLATE_NOOP("ArchiveDataSource", "Compressed"), 80, FileSortType::CompressedSize,
        ArchiveSortKey::compressedSize},
    {"fileType", QT_TRANSLATE_NOOP("ArchiveDataSource", "Kind"), 120, FileSortType::Kind,
        ArchiveSortKey::kind},
}};

// Matches the prefixed id: "a_fileType" gives the fileType row, while a bare "fileType" or an
// unknown id gives null, which callers must check.
const ColumnSpec* specOfSortKey(const QString& key)
{
    for (const ColumnSpec& spec : columnSpecs) {
        if (key == QStringLiteral("a_") + QLatin1String(spec.id))
            return &spec;
    }
    return nullptr;
}

const QString dash = QStringLiteral("\u2013");

} // namespace

const QStringList& ArchiveDataSource::columnIds()
{
    static const QStringList ids = [] {
        QStringList list;
        for (const ColumnSpec& spec : columnSpecs)
            list << QLatin1String(spec.id);
        return list;
    }();
    return ids;
}

int ArchiveDataSource::columnOfId(const QString& id)
{
    // An unknown id gives -1, which sends objectValue() to its default case.
    return int(columnIds().indexOf(id));
}

QString ArchiveDataSource::columnTitle(int column)
{
    return column >= 0 && column < ColumnCount ? tr(columnSpecs[size_t(column)].title) : QString();
}

int ArchiveDataSource::defaultWidth(int column)
{
    // The widths are in points, as the texts' sizes are: a 12-point "Compressed" needs more pixels
    // on a 96 dpi screen than on a 72 dpi one.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A point is 1/72 inch: at 96 dpi the factor is 96 / 72 = 1.33, so the 80 points of
    // "Compressed" become lround(106.67) = 107 pixels. Below 72 dpi, or without a screen, the
    // factor stays 1. A column out of range counts as 100 points.
    const double pixelsPerPoint = screen ? std::max(1.0, screen->logicalDotsPerInchX() / 72.0) : 1.0;
    const int points = column >= 0 && column < ColumnCount ? columnSpecs[size_t(column)].width : 100;
    return int(std::lround(points * pixelsPerPoint));
}

QString ArchiveDataSource::sortKeyOf(int column)
{
    return column >= 0 && column < ColumnCount ? QStringLiteral("a_") + columnIds()[column] : QString();
}

ArchiveDataSource::ArchiveDataSource(States* global, QObject* parent)
    : QAbstractItemModel(parent)
    , m_global(global)
{
    // Never inside the view's own handling of the click.
    connect(this, &ArchiveDataSource::sortDescriptorsDidChange, this,
        &ArchiveDataSource::sortDescriptorsChanged, Qt::QueuedConnection);
}

void ArchiveDataSource::setItems(const ArchiveItemList& roots, bool sameTree)
{
    // A reset makes views drop their indexes, and with them selection and open rows, so it serves
    // trees that differ. Sorting comes before rebuildPlaces() because the tables record rows as
    // they stand after the sort.
    if (!sameTree) {
        beginResetModel();
        m_roots = roots;
        sortRoots();
        rebuildPlaces();
        endResetModel();
        return;
    }
    emit layoutAboutToBeChanged();
    // Persistent indexes hold pointers to the old entries, and the new list may bring other
    // objects for the same paths. Each index is therefore noted as path and column while m_places
    // still knows the old entries, and looked up again once the tables are rebuilt. A null path
    // marks an index without an entry, which becomes invalid.
    const QModelIndexList before = persistentIndexList();
    QList<QPair<QString, int>> places;
    places.reserve(before.size());
    for (const QModelIndex& index : before) {
        const MutableArchiveItemPtr item = itemAt(index);
        places.append({item ? item->path : QString(), index.column()});
    }
    m_roots = roots;
    sortRoots();
    rebuildPlaces();
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& [path, column] : std::as_const(places))
        after.append(path.isNull() ? QModelIndex() : indexOfPath(path, column));
    // The two lists pair up by position. This has to come before layoutChanged(), after which
    // views rely on their persistent indexes again.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void ArchiveDataSource::sortItems()
{
    setItems(m_roots, true);
}

void ArchiveDataSource::sortRoots()
{
    // Stable, so entries that compareItems() can't tell apart keep the order they came in.
    std::stable_sort(m_roots.begin(), m_roots.end(),
        [this](
            const MutableArchiveItemPtr& a, const MutableArchiveItemPtr& b) { return compareItems(*a, *b); });
}

void ArchiveDataSource::rebuildPlaces()
{
    m_places.clear();
    m_byPath.clear();
    enter(m_roots, nullptr);
}

// Walks the tree depth first, recording each entry's parent and its position in its own list;
// top-level entries get a null parent. Should two entries share a path, the one visited later
// holds it in m_byPath, while both keep their place in m_places.
void ArchiveDataSource::enter(const ArchiveItemList& items, const ArchiveItem* parent)
{
    for (int row = 0; row < items.size(); ++row) {
        const MutableArchiveItemPtr& item = items[row];
        m_places.insert(item.get(), Place {parent, row, item});
        m_byPath.insert(item->path, item.get());
        if (item->children)
            enter(*item->children, item.get());
    }
}

MutableArchiveItemPtr ArchiveDataSource::itemAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // The pointer serves as a lookup key and isn't dereferenced, so an index whose entry is no
    // longer in m_places gives null.
    return m_places.value(static_cast<const ArchiveItem*>(index.internalPointer())).item;
}

QModelIndex ArchiveDataSource::indexOfPath(const QString& path, int column) const
{
    const ArchiveItem* item = m_byPath.value(path);
    if (!item)
        return {};
    return createIndex(m_places.value(item).row, column, item);
}

ArchiveDataSource::CellValue ArchiveDataSource::objectValue(
    const ArchiveItem& item, const QString& columnId) const
{
    CellValue value;
    value.hidden = item.isHidden;
    switch (columnOfId(columnId)) {
    case NameColumn:
        value.text = item.fileName;
        value.icon = item.icon;
        break;
    case DateColumn:
        if (item.contentModificationDate) {
            const bool dateOnly = m_global && m_global->applied.dateOnly;
            Preferences& preferences = Preferences::shared();
            value.text = (dateOnly ? preferences.dateOnlyFormatter() : preferences.dateFormatter())
                             ->string(*item.contentModificationDate);
        } else {
            value.text = dash;
        }
        break;
    case OriginalColumn:
        value.text = formatByteCount(item.originalSize, false, false);
        // A folder's size is still formatted; the flag reaches the delegate's paint() as
        // HiddenRole and fades the text instead of blanking it.
        value.hidden = item.isDirectory || item.isHidden;
        break;
    case CompressedColumn:
        value.text = formatByteCount(item.compressedSize, false, false);
        value.hidden = item.isDirectory || item.isHidden;
        break;
    case KindColumn:
        value.text = item.fileType;
        break;
    default:
        value.text = dash;
        break;
    }
    return value;
}

// Until the queued sortDescriptorsChanged() runs, the pending flag keeps applySortDescriptors()
// from replacing these keys with the window's older options. Two changes in one turn queue two
// calls: the first already stores and sorts by the latest keys, the second repeats that.
void ArchiveDataSource::setSortDescriptors(const QList<ArchiveSortDescriptor>& descriptors)
{
    if (descriptors == m_sortDescriptors)
        return;
    m_sortDescriptors = descriptors;
    m_sortDescriptorsPending = true;
    emit sortDescriptorsDidChange();
}

void ArchiveDataSource::followWindowSortDescriptors(const QList<ArchiveSortDescriptor>& descriptors)
{
    // Equal keys return without sorting, so a change of foldersFirst or dateOnly alone takes
    // effect through sortItems() or setItems() instead.
    if (descriptors == m_sortDescriptors)
        return;
    m_sortDescriptors = descriptors;
    sortItems();
    emit sortedBySortDescriptors();
}

void ArchiveDataSource::sortDescriptorsChanged()
{
    m_sortDescriptorsPending = false;
    if (m_global && !m_sortDescriptors.isEmpty()) {
        const ArchiveSortDescriptor& first = m_sortDescriptors.first();
        // Keys no column stands for store only the direction.
        if (const ColumnSpec* spec = specOfSortKey(first.key))
            m_global->setSorting(spec->sorting);
        m_global->setSortOrder(first.ascending ? FileOrderType::Ascending : FileOrderType::Descending);
    }
    sortItems();
    emit sortedBySortDescriptors();
}

// Acts as the sort's less-than. The keys are tried in turn until archiveItemOrder() decides; an
// empty optional passes the pair on to the next key, and keys without a column are skipped. The
// folder and date options are read from the window at each call, so they must not change during a
// sort.
bool ArchiveDataSource::compareItems(const ArchiveItem& left, const ArchiveItem& right) const
{
    ArchiveSortOptions options;
    if (m_global) {
        options.foldersFirst = m_global->applied.foldersFirst;
        options.foldersLast = m_global->applied.foldersLast;
        options.dateOnly = m_global->applied.dateOnly;
    }
    for (const ArchiveSortDescriptor& descriptor : m_sortDescriptors) {
        const ColumnSpec* spec = specOfSortKey(descriptor.key);
        if (!spec)
            continue;
        options.key = spec->key;
        options.ascending = descriptor.ascending;
        if (const std::optional<bool> decision = archiveItemOrder(left, right, options))
            return *decision;
    }
    // Ties, and no keys at all: the names, without the folder rule.
    options.key = ArchiveSortKey::name;
    // Sorted by size descending, two files of equal size come in descending name order. If the
    // names tie as well, false for both argument orders says that neither goes first, as
    // std::stable_sort requires.
    options.ascending = m_sortDescriptors.isEmpty() || m_sortDescriptors.first().ascending;
    options.foldersFirst = false;
    options.foldersLast = false;
    return archiveItemOrder(left, right, options).value_or(false);
}

const ArchiveItemList* ArchiveDataSource::childrenOf(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return &m_roots;
    const ArchiveItem* item = static_cast<const ArchiveItem*>(parent.internalPointer());
    // A file, or a folder without a child list, gives null: rowCount() then reports 0 and index()
    // an invalid index. The pointer leads into the entry itself, so it is good no longer than that
    // entry.
    return item->isDirectory && item->children ? &*item->children : nullptr;
}

QModelIndex ArchiveDataSource::index(int row, int column, const QModelIndex& parent) const
{
    const ArchiveItemList* list = childrenOf(parent);
    if (!list || row < 0 || row >= list->size() || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column, list->at(row).get());
}

QModelIndex ArchiveDataSource::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const ArchiveItem* parent
        = m_places.value(static_cast<const ArchiveItem*>(child.internalPointer())).parent;
    if (!parent)
        return {};
    // The parent's row also comes from m_places. The index lies in NameColumn because rowCount()
    // gives children to that column alone, the convention for Qt tree models.
    return createIndex(m_places.value(parent).row, NameColumn, parent);
}

int ArchiveDataSource::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const ArchiveItemList* list = childrenOf(parent);
    return list ? int(list->size()) : 0;
}

int ArchiveDataSource::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

bool ArchiveDataSource::hasChildren(const QModelIndex& parent) const
{
    // Follows the row count, so an empty folder gets no expander.
    return rowCount(parent) > 0;
}

QVariant ArchiveDataSource::data(const QModelIndex& index, int role) const
{
    const MutableArchiveItemPtr item = itemAt(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return objectValue(*item, columnIds().value(index.column())).text;
    case Qt::EditRole:
        return index.column() == NameColumn ? QVariant(item->fileName) : QVariant();
    case Qt::DecorationRole:
        return index.column() == NameColumn ? QVariant(item->icon) : QVariant();
    case HiddenRole:
        return objectValue(*item, columnIds().value(index.column())).hidden;
    case Qt::ToolTipRole:
        return index.column() == NameColumn ? QVariant(item->path) : QVariant();
    case Qt::TextAlignmentRole:
        // Right in a left-to-right layout, left in a right-to-left one.
        return index.column() == DateColumn || index.column() == OriginalColumn
                || index.column() == CompressedColumn
            ? QVariant(int(Qt::AlignTrailing | Qt::AlignVCenter))
            : QVariant();
    default:
        return {};
    }
}

QVariant ArchiveDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return columnTitle(section);
}

Qt::ItemFlags ArchiveDataSource::flags(const QModelIndex& index) const
{
    // The invalid index stands for the top level, so a drop on the empty area below the rows is
    // accepted.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (const MutableArchiveItemPtr item = itemAt(index); item && item->isDirectory)
        flags |= Qt::ItemIsDropEnabled;
    if (index.column() == NameColumn && entriesCanBeRenamed())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ArchiveDataSource::entriesCanBeRenamed() const
{
    const DirItemPtr dir = m_global ? m_global->currDir() : nullptr;
    return dir && dir->isArchive && !dir->isReadOnlyArchive && !dir->isInTrash && !m_global->isSearching()
        && !m_global->isQuerying;
}

bool ArchiveDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const MutableArchiveItemPtr item = itemAt(index);
    const QString name = value.toString();
    // Editability is checked again because the window may have moved on while the editor was open.
    // The check also ensures that m_global exists for the rename below.
    if (!item || role != Qt::EditRole || index.column() != NameColumn || name.isEmpty()
        || name == item->fileName || !entriesCanBeRenamed())
        return false;
    // The archive is written anew off the interface thread; the row shows the new name once it is
    // listed again.
    FileOperation::create(m_global)->renameArchiveEntry(item->path, name, item->archiveUrl);
    // Nothing in the model has changed yet, so the edit is reported as not stored and no
    // dataChanged() is sent.
    return false;
}
