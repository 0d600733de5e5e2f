/*
 * Draws the outline's cells and carries selection and sort order between the outline and its
 * window. Qt's base paint() and sizeHint() both go through initStyleOption(), so font and eliding
 * are settled there and measuring agrees with drawing. A selection change flows through
 * selectionDidChange() into selectedItems, the window's callback and the Quick Look panel;
 * restoreSelection() later reads selectedItems to mark the same entries in a new listing.
 * applySortDescriptors() goes the other way, from the window's options to the data source's first
 * key.
 */
#include "views/archives/ArchiveDelegate.h"

#include "model/archives/EntryList.h"
#include "views/archives/ArchiveDataSource.h"
#include "views/archives/ArchiveOutlineView.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/TextDirection.h"
#include "views/table/TableDelegate.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QSet>

ArchiveDelegate::ArchiveDelegate(States* global, SelectionChanged selectionChanged, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_global(global)
    , m_selectionChanged(std::move(selectionChanged))
{ }

int ArchiveDelegate::rowHeight()
{
    const Preferences& preferences = Preferences::shared();
    // The font preference is an offset on 12 points, as initStyleOption() shows, so 0 means
    // 12-point text. An offset of 1 with a gap of 4 gives 1.5 + 23 + 4 = 28.5, cut to 28.
    return int(preferences.fontSize() * 1.5 + 23.0 + preferences.tableGap());
}

void ArchiveDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call fills the option from the model, so it has to run before the changes below or
    // it would overwrite them.
    QStyledItemDelegate::initStyleOption(option, index);
    // An entry's name, date and size read in their own direction, not the outline's.
    option->text = directedText(option->text, option->direction);
    // The rows show the selection; a cell of its own would draw a focus frame inside it.
    option->state &= ~QStyle::State_HasFocus;
    const Preferences& preferences = Preferences::shared();
    option->textElideMode = index.column() == ArchiveDataSource::NameColumn && preferences.truncateAtEnd()
        ? Qt::ElideRight
        : Qt::ElideMiddle;
    option->font.setPointSizeF(preferences.fontSize() + 12.0);
    const auto* source = qobject_cast<const ArchiveDataSource*>(index.model());
    const MutableArchiveItemPtr item = source ? source->itemAt(index) : nullptr;
    // Entries changed after the archive was opened stand out.
    if (item && preferences.boldChanges() && item->contentModificationDate && m_global
        && *item->contentModificationDate > m_global->dateOpened)
        option->font.setBold(true);
    // The option's metrics still belong to the earlier font; left alone, resized or bold text
    // would be measured and elided by the wrong widths.
    option->fontMetrics = QFontMetrics(option->font);
}

void ArchiveDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    // The two fades multiply: a hidden entry in an inactive window is drawn at 0.4 times
    // inactiveOpacity.
    double opacity = index.data(ArchiveDataSource::HiddenRole).toBool() ? 0.4 : 1.0;
    if (m_global && !m_global->isKeyWindow())
        opacity *= TableDelegate::inactiveOpacity;
    painter->setOpacity(opacity);
    // data() aligns these columns to the trailing edge, where their text would run up to the next
    // column. Left to right, the cell's right edge moves in by 6; right to left, its left edge
    // does.
    QStyleOptionViewItem inset = option;
    // Sizes and dates keep a little room before the next column.
    if (index.column() == ArchiveDataSource::DateColumn || index.column() == ArchiveDataSource::OriginalColumn
        || index.column() == ArchiveDataSource::CompressedColumn)
        inset.rect.adjust(
            option.direction == Qt::RightToLeft ? 6 : 0, 0, option.direction == Qt::RightToLeft ? 0 : -6, 0);
    QStyledItemDelegate::paint(painter, inset, index);
    painter->restore();
}

QSize ArchiveDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight());
    return size;
}

void ArchiveDelegate::selectionDidChange(ArchiveOutlineView* outline)
{
    const QList<MutableArchiveItemPtr> items = outline->selectedArchiveItems();
    userDeselected = items.isEmpty();
    // While an arrow key is held, selectedItems and the window keep the earlier selection, so this
    // method has to run again after the release for the final row to be published.
    if (!outline->arrowPressed()) {
        const auto paths = [](const QList<MutableArchiveItemPtr>& list) {
            QStringList result;
            for (const MutableArchiveItemPtr& item : list)
                result.append(item->path);
            return result;
        };
        // An empty selection is published even if the last one was empty too. Otherwise paths are
        // compared in order: new objects for the same paths publish nothing, whereas [a, b] after
        // [b, a] counts as a change.
        if (items.isEmpty() || paths(items) != paths(selectedItems)) {
            selectedItems = items;
            if (m_selectionChanged)
                m_selectionChanged(QList<ArchiveItemPtr>(items.cbegin(), items.cend()));
        }
    }
    // The Quick Look panel follows the selection while this outline controls it.
    if (!PreviewPanel::sharedExists())
        return;
    PreviewPanel* panel = PreviewPanel::shared();
    if (!panel->isVisible() || panel->currentController() != outline)
        return;
    if (items.isEmpty()) {
        panel->close();
        return;
    }
    // If the panel stood at index 4 and two items remain, 4 >= 2 sends it back to 0 before it
    // reloads.
    if (ArchiveDataSource* source = outline->dataSource();
        source && panel->currentPreviewItemIndex() >= source->numberOfPreviewItems(panel))
        panel->setCurrentPreviewItemIndex(0);
    panel->reloadData();
}

void ArchiveDelegate::restoreSelection(ArchiveOutlineView* outline)
{
    ArchiveDataSource* source = outline->dataSource();
    if (!source || !outline->selectionModel() || outline->selectionModel()->hasSelection())
        return;
    // An empty tree forgets the remembered selection, whereas a tree that merely lacks those
    // entries keeps it, so a later listing that has them again can select them.
    if (source->items().isEmpty()) {
        selectedItems.clear();
        return;
    }
    QSet<QString> keys;
    for (const MutableArchiveItemPtr& item : std::as_const(selectedItems)) {
        if (archiveItemTreeContains(source->items(), *item))
            keys.insert(item->id());
    }
    if (keys.isEmpty())
        return;
    // Only rows that are drawn: entries inside closed folders stay unselected.
    QItemSelection selection;
    // indexBelow() steps through the rows as displayed, so folders must be reopened before this
    // call for the entries inside them to be selected.
    for (QModelIndex row = source->index(0, 0); row.isValid(); row = outline->indexBelow(row)) {
        const MutableArchiveItemPtr item = source->itemAt(row);
        if (item && keys.contains(item->id()))
            selection.select(row, row.siblingAtColumn(ArchiveDataSource::ColumnCount - 1));
    }
    // Blocked signals keep this from coming back as a user's change. The view doesn't hear of it
    // either, hence the explicit repaint.
    const QSignalBlocker blocker(outline->selectionModel());
    outline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    outline->viewport()->update();
}

void ArchiveDelegate::applySortDescriptors(ArchiveOutlineView* outline)
{
    ArchiveDataSource* source = outline->dataSource();
    // The user's new keys win over window options from before them.
    if (!source || !m_global || source->hasPendingSortDescriptors())
        return;
    int column = -1;
    switch (m_global->applied.sorting) {
    case FileSortType::Name:
        column = ArchiveDataSource::NameColumn;
        break;
    case FileSortType::Kind:
        column = ArchiveDataSource::KindColumn;
        break;
    case FileSortType::DateModified:
        column = ArchiveDataSource::DateColumn;
        break;
    case FileSortType::OriginalSize:
        column = ArchiveDataSource::OriginalColumn;
        break;
    case FileSortType::CompressedSize:
        column = ArchiveDataSource::CompressedColumn;
        break;
    default:
        // Sorts no column stands for leave the keys as they are.
        return;
    }
    const ArchiveSortDescriptor first {
        ArchiveDataSource::sortKeyOf(column), m_global->applied.sortOrder == FileOrderType::Ascending};
    // The window's key moves to the front and its older copy goes, so it occurs once. With the
    // keys size, name and a window now sorting by name, the result is name, size.
    QList<ArchiveSortDescriptor> descriptors = source->sortDescriptors();
    const auto same = std::find_if(descriptors.begin(), descriptors.end(),
        [&](const ArchiveSortDescriptor& descriptor) { return descriptor.key == first.key; });
    if (same != descriptors.end())
        descriptors.erase(same);
    descriptors.prepend(first);
    source->followWindowSortDescriptors(descriptors);
    // Also runs when the keys were already equal, so the header's arrow matches the window's
    // options in that case too.
    outline->header()->setSortIndicator(column, first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ArchiveDelegate::columnLayoutChanged(ArchiveOutlineView* outline)
{
    outline->saveColumnSettings();
}
