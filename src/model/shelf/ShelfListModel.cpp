/*
 * Presents the shelf's entries as a flat Qt list and turns drops on it into store calls. The model
 * keeps its own copy of the store's entry pointers, because a view must be told of a row change
 * around the moment it happens, whereas the store signals afterwards. Edits therefore go one way:
 * a drop calls the store, the store signals, and the model replays the difference onto its copy.
 * Names shared by several rows are worked out on each change and kept, so that painting only looks
 * them up.
 */
#include "model/shelf/ShelfListModel.h"

#include "model/files/CloudState.h"
#include "model/files/FileIcons.h"
#include "model/files/FileItem.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "model/shelf/ShelfStore.h"
#include "model/listing/ViewThumbnails.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMimeData>
#include <QPixmap>
#include <QThread>

#include <mutex>

// Holds the store by reference, so the store must outlive the model. The rows start as a copy;
// later only follow changes them.
ShelfListModel::ShelfListModel(ShelfStore& store, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_rows(store.entries())
{
    recomputeConflicts();
    connect(&store, &ShelfStore::entriesChanged, this, &ShelfListModel::follow);
    connect(&store, &ShelfStore::revisionChanged, this, [this] {
        // Items renamed or moved in place may now share a name, or no longer.
        recomputeConflicts();
        // Sent even when the set of conflicts is unchanged, since a new path or state alters a
        // row's tooltip and badge too.
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    });
}

namespace {

QString lastComponent(const ShelfEntry& entry)
{
    return entry.url().adjusted(QUrl::StripTrailingSlash).fileName();
}

QString shownPath(const QUrl& url)
{
    return url.isLocalFile() ? localFilePath(url) : url.toDisplayString();
}

} // namespace

void ShelfListModel::recomputeConflicts()
{
    // Counts exact names: /a/x.txt and /b/x.txt bring x.txt to 2, which marks both rows, while a
    // single X.txt stays at 1.
    QHash<QString, int> counts;
    for (const ShelfEntryPtr& entry : m_rows)
        ++counts[lastComponent(*entry)];
    QSet<QString> names;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        if (count.value() > 1)
            names.insert(count.key());
    if (names == m_conflictingNames)
        return;
    // Assigned before the signal, because a view may read ConflictRole or BadgeRole back while
    // dataChanged is being delivered.
    m_conflictingNames = names;
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

bool ShelfListModel::isConflict(const ShelfEntry& entry) const
{
    return m_conflictingNames.contains(lastComponent(entry));
}

std::optional<ShelfBadge> ShelfListModel::stateBadge(ShelfEntry::State state, bool conflict, bool temporary)
{
    switch (state) {
    case ShelfEntry::State::trashed:
        return ShelfBadge {QStringLiteral("trash.circle"), ShelfBadge::Tint::text};
    case ShelfEntry::State::unreachable:
        return ShelfBadge {QStringLiteral("nosign"), ShelfBadge::Tint::text};
    case ShelfEntry::State::present:
        break;
    }
    if (conflict)
        return ShelfBadge {QStringLiteral("exclamationmark.triangle"), ShelfBadge::Tint::warning};
    if (temporary)
        return ShelfBadge {QStringLiteral("timer"), ShelfBadge::Tint::faintText};
    return std::nullopt;
}

// Replays the store's new order as removals, insertions and moves, so that the view keeps its
// selection and current row.
void ShelfListModel::follow()
{
    const std::vector<ShelfEntryPtr>& target = m_store.entries();
    // Runs from the last row up, so that erasing a row does not shift those still to be checked.
    // Entries are matched by pointer, so one that was renamed in place keeps its row.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (std::find(target.begin(), target.end(), m_rows[size_t(row)]) != target.end())
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    // At the start of each turn the rows above this one already equal the target. With [A, B, C]
    // and the target [C, A, B], row 0 moves C up from 2, and rows 1 and 2 then match without
    // another step.
    for (int row = 0; row < int(target.size()); ++row) {
        const ShelfEntryPtr& wanted = target[size_t(row)];
        if (row < int(m_rows.size()) && m_rows[size_t(row)] == wanted)
            continue;
        const auto found = std::find(m_rows.begin() + row, m_rows.end(), wanted);
        if (found == m_rows.end()) {
            beginInsertRows({}, row, row);
            m_rows.insert(m_rows.begin() + row, wanted);
            endInsertRows();
            continue;
        }
        // The search began at row, which did not match, so from is greater than row. The move thus
        // goes upwards, which beginMoveRows accepts, and the erase leaves the insertion point
        // where it was. The index is taken first because the erase invalidates found.
        const int from = int(found - m_rows.begin());
        beginMoveRows({}, from, from, {}, row);
        m_rows.erase(found);
        m_rows.insert(m_rows.begin() + row, wanted);
        endMoveRows();
    }
    // Runs on the finished list, as a removal can end a conflict and an insertion can start one.
    recomputeConflicts();
}

ShelfEntryPtr ShelfListModel::entryAt(int row) const
{
    // Any row out of range gives null, including the -1 of an invalid index; data and the drag and
    // drop code rely on this.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int ShelfListModel::rowOf(const ShelfEntryPtr& entry) const
{
    const auto found = std::find(m_rows.begin(), m_rows.end(), entry);
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

int ShelfListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ShelfListModel::data(const QModelIndex& index, int role) const
{
    const ShelfEntryPtr entry = entryAt(index.row());
    if (!entry || !entry->item)
        return {};
    const FileItem& item = *entry->item;
    switch (role) {
    case Qt::DisplayRole:
        return item.fullFileName.isEmpty() ? entry->url().fileName() : item.fullFileName;
    case Qt::DecorationRole:
        return rowIcon(*entry);
    case Qt::ToolTipRole: {
        const QString path = shownPath(entry->url());
        switch (entry->state) {
        case ShelfEntry::State::trashed:
            return tr("In the Trash: %1").arg(path);
        case ShelfEntry::State::unreachable:
            return tr("Missing: %1").arg(path);
        case ShelfEntry::State::present:
            break;
        }
        return isConflict(*entry)
            ? tr("%1\nAnother shelved item has this name; one of them will be renamed.").arg(path)
            : path;
    }
    case EntryStateRole:
        return int(entry->state);
    case TemporaryRole:
        return entry->isTemporary();
    case ConflictRole:
        return isConflict(*entry);
    case HiddenRole:
        return item.isHidden;
    case TagColorsRole:
        return QVariant::fromValue(item.colorTags());
    case BadgeRole: {
        const std::optional<ShelfBadge> badge
            = stateBadge(entry->state, isConflict(*entry), entry->isTemporary());
        return badge ? QVariant::fromValue(*badge) : QVariant();
    }
    default:
        return {};
    }
}

QIcon ShelfListModel::rowIcon(const ShelfEntry& entry) const
{
    // Claims and picture slots are the interface thread's.
    Q_ASSERT(QThread::currentThread() == thread());
    const FileItemPtr& item = entry.item;
    const QIcon icon = FileIcons::iconFor(*item);
    // An unreachable entry and a cloud item still to be downloaded keep the plain icon, and no
    // load is started for them.
    if (entry.state == ShelfEntry::State::unreachable || item->cloudState == CloudState::NotDownloaded
        || item->cloudState == CloudState::Downloading)
        return icon;
    if (item->isApp || item->isDirectory || item->isSymlink || item->isAlias)
        return icon;
    // The literal 16 here and in showRowIcon is the slot named rowIconSlot; the two must stay
    // equal, or a loaded picture would not be found.
    if (item->thumbnail(16))
        return QIcon(QPixmap::fromImage(*item->thumbnail(16)));
    {
        // The test and the insertion happen under one lock, so two requests cannot both claim the
        // slot. The lock is released before the load starts.
        const std::lock_guard guard(thumbnailClaimLock());
        // One load per item: a redraw, or a load that ended without a picture, starts none.
        if (item->thumbnailsClaimed.contains(rowIconSlot))
            return icon;
        item->thumbnailsClaimed.insert(rowIconSlot);
    }
    item->dropThumbnail(rowIconSlot);
    // The model may be gone when the callbacks run; the guarded pointer is then null, the first
    // answers false and the second does nothing.
    const QPointer<const ShelfListModel> self(this);
    ViewThumbnails::load(
        {item}, rowIconSlot, false, const_cast<ShelfListModel*>(this),
        [self](const FileItem& loading) { return self && self->rowOfItem(loading) >= 0; },
        [self](const FileItemPtr& loaded) {
            if (self)
                const_cast<ShelfListModel*>(self.data())->showRowIcon(loaded);
        });
    return icon;
}

int ShelfListModel::rowOfItem(const FileItem& item) const
{
    // Compares URLs and not pointers, because an entry can get a new item record while the load
    // for the old one is running.
    for (size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row]->item && m_rows[row]->item->url == item.url)
            return int(row);
    return -1;
}

void ShelfListModel::showRowIcon(const FileItemPtr& item)
{
    const int row = rowOfItem(*item);
    // Either the row left the shelf during the load or the load brought no picture; the row needs
    // no repaint.
    if (row < 0 || !item->thumbnail(16))
        return;
    // The entry may have been resolved anew meanwhile: its present record takes the picture.
    const FileItemPtr& shown = m_rows[size_t(row)]->item;
    if (shown != item && !shown->thumbnail(16))
        *shown->editThumbnail(16) = item->thumbnail(16);
    emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

Qt::ItemFlags ShelfListModel::flags(const QModelIndex& index) const
{
    // Only the root takes drops, so a drop goes between rows and not onto an entry;
    // canDropMimeData refuses a valid parent to match.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList ShelfListModel::mimeTypes() const
{
    return {QString::fromLatin1(Pasteboard::fileURLType), QString::fromLatin1(Pasteboard::deviceURLType),
        QString::fromLatin1(rowsType)};
}

QMimeData* ShelfListModel::mimeData(const QModelIndexList& indexes) const
{
    // Indexes can come in selection order and repeat a row, so each row is taken once and sorted;
    // the URLs then leave in shelf order.
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (!rows.contains(index.row()))
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<QUrl> urls;
    QByteArray rowList;
    // With process 812 and rows 0 and 2 dragged, the row text becomes 812:0 2. An unreachable
    // entry adds neither a URL nor a row.
    for (int row : rows)
        if (const ShelfEntryPtr entry = entryAt(row);
            entry && entry->state != ShelfEntry::State::unreachable) {
            urls << entry->url();
            rowList += QByteArray::number(row) + ' ';
        }
    // Qt's views start no drag when they get null here.
    if (urls.isEmpty())
        return nullptr;
    QMimeData* data = Pasteboard::makeDragData(urls);
    // Rows of this process only: another program's drop never reorders the shelf.
    data->setData(QString::fromLatin1(rowsType),
        QByteArray::number(QCoreApplication::applicationPid()) + ':' + rowList.trimmed());
    return data;
}

namespace {

// The rows a drag from this process's shelf carries; empty for other drags.
QList<int> draggedRows(const QMimeData* data)
{
    const QByteArray text = data->data(QString::fromLatin1(ShelfListModel::rowsType));
    const qsizetype colon = text.indexOf(':');
    // Data without this type is empty and has no colon. A prefix that is no number reads as 0,
    // which does not match the process either.
    if (colon < 0 || text.left(colon).toLongLong() != QCoreApplication::applicationPid())
        return {};
    QList<int> rows;
    for (const QByteArray& part : text.mid(colon + 1).split(' ')) {
        bool ok = false;
        const int row = part.toInt(&ok);
        if (ok)
            rows << row;
    }
    return rows;
}

} // namespace

bool ShelfListModel::canDropMimeData(
    const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const
{
    if (parent.isValid() || !data)
        return false;
    return !draggedRows(data).isEmpty() || !Pasteboard::itemURLs(data).isEmpty();
}

bool ShelfListModel::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Qt passes row -1 for a drop that is not between rows; it goes to the end, which with 4 rows
    // is 4.
    const int at = row < 0 ? int(m_rows.size()) : row;
    // Rows are tried before URLs: a drag from this list carries both, and add would skip the URLs
    // as already shelved, so nothing would move.
    if (const QList<int> rows = draggedRows(data); !rows.isEmpty()) {
        std::vector<ShelfEntryPtr> moved;
        for (int dragged : rows)
            if (const ShelfEntryPtr entry = entryAt(dragged))
                moved.push_back(entry);
        // The position still counts the dragged rows; the store corrects for that itself.
        m_store.move(moved, at);
        // The view must not remove the dragged rows itself.
        return false;
    }
    m_store.add(Pasteboard::itemURLs(data), at);
    return true;
}

Qt::DropActions ShelfListModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions ShelfListModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}
