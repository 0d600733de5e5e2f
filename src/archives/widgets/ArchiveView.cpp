/*
 * Shows the filtered entries of an EntryList as a tree and keeps it in step with the window's
 * States. Sorting, selection and key state come from there, while the expanded folders are
 * remembered here by path. Clicks travel to States through selectionToWindow and onHeaderClicked,
 * and changes come back through selectFromWindow and showSortIndicator. The commands take their
 * entries from the window's selection, not from the outline, and hand the work to FileOperation.
 * Without a States object there is no selection, so the commands do nothing.
 */
#include "archives/widgets/ArchiveView.h"

#include "archives/ArchiveFormat.h"
#include "archives/EntryList.h"
#include "archives/widgets/ArchiveOutlineModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "operations/FileOperation.h"
#include "platform/FileSystem.h"
#include "views/DeleteConfirmation.h"
#include "views/TableView/TableDelegate.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>

namespace {

// The sort key of each column, in column order.
constexpr std::array<FileSortType, ArchiveOutlineModel::ColumnCount> columnSortKeys {
    FileSortType::Name, FileSortType::DateModified, FileSortType::OriginalSize, FileSortType::Kind};

// Rows drawn dimmed while the window is not the key window, as the table's are.
class ArchiveRowDelegate : public QStyledItemDelegate
{
public:
    ArchiveRowDelegate(States* global, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_global(global)
    { }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The painter is shared by all cells, so the opacity has to be undone before the next one
        // is drawn.
        painter->save();
        if (m_global && !m_global->isKeyWindow())
            painter->setOpacity(TableDelegate::inactiveOpacity);
        QStyledItemDelegate::paint(painter, option, index);
        painter->restore();
    }

private:
    // Becomes null when the States object is destroyed; rows are then drawn at full opacity.
    QPointer<States> m_global;
};

} // namespace

ArchiveView::ArchiveView(States* global, EntryList* list, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
    , m_list(list)
    , m_model(new ArchiveOutlineModel(this))
    , m_outline(new QTreeView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outline);
    // Focus given to this widget goes to the outline, where the keys are handled.
    setFocusProxy(m_outline);

    m_outline->setModel(m_model);
    m_outline->setItemDelegate(new ArchiveRowDelegate(global, this));
    m_outline->setUniformRowHeights(true);
    m_outline->setIconSize(QSize(16, 16));
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_outline->setAlternatingRowColors(Preferences::shared().alternatingTableBackground());
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outline->setAllColumnsShowFocus(true);
    QHeaderView* header = m_outline->header();
    // The header is made clickable by hand and QTreeView's own sorting stays off, so a click
    // reaches onHeaderClicked and does not call sort() on the model.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(ArchiveOutlineModel::NameColumn, QHeaderView::Stretch);
    header->setMinimumSectionSize(60);
    const QFontMetrics metrics(font());
    // Column widths are measured on sample texts in the current font, plus 24 pixels of room.
    header->resizeSection(ArchiveOutlineModel::DateColumn,
        metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00 PM")) + 24);
    header->resizeSection(
        ArchiveOutlineModel::SizeColumn, metrics.horizontalAdvance(QStringLiteral("000.0 MB")) + 24);
    header->resizeSection(ArchiveOutlineModel::KindColumn,
        metrics.horizontalAdvance(QStringLiteral("Plain text document")) + 24);
    connect(header, &QHeaderView::sectionClicked, this, &ArchiveView::onHeaderClicked);
    // The selection model is created by setModel, so this connection has to come after that call.
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &ArchiveView::selectionToWindow);
    // A model reset makes the outline forget which folders are open without emitting collapsed, so
    // the paths kept here survive it and reload can open them again.
    connect(m_outline, &QTreeView::expanded, this,
        [this](const QModelIndex& index) { m_expanded.insert(m_model->itemAt(index)->path); });
    connect(m_outline, &QTreeView::collapsed, this,
        [this](const QModelIndex& index) { m_expanded.remove(m_model->itemAt(index)->path); });

    m_outline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outline, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        if (m_outline->indexAt(position).isValid() && !selectedEntryPaths().isEmpty()) {
            QMenu* menu = makeContextMenu();
            // popup returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_outline->viewport()->mapToGlobal(position));
        }
    });
    m_outline->installEventFilter(this);

    if (list)
        connect(list, &EntryList::changed, this, &ArchiveView::reload);
    if (global) {
        connect(global, &States::archiveSelectionChanged, this, &ArchiveView::selectFromWindow);
        connect(global, &States::changed, this, &ArchiveView::showSortIndicator);
        // The row delegate reads the key state while painting, so a change of it has to trigger a
        // repaint.
        connect(global, &States::isKeyWindowChanged, m_outline->viewport(), qOverload<>(&QWidget::update));
    }
    reload();
}

// Replaces the rows, then restores what the reset lost: open folders, sort arrow and selection.
// The rows come first because the later steps look up their indexes in the new tree.
void ArchiveView::reload()
{
    const ArchiveItemList items = m_list ? m_list->filtered : ArchiveItemList();
    // An empty list, as when a filter matches nothing, leaves the archive and its open folders as
    // they were; only entries of another archive clear them.
    if (!items.isEmpty() && items.first()->archiveUrl != m_archiveUrl) {
        m_archiveUrl = items.first()->archiveUrl;
        m_expanded.clear();
    }
    {
        // While the outline's rows are swapped, nothing may reach selectionToWindow, or the
        // window's selection could be overwritten before selectFromWindow reads it.
        const QSignalBlocker blocker(m_outline->selectionModel());
        m_model->setItems(items);
    }
    // Folders are opened parents first, so that each one's row exists when it opens.
    QStringList open(m_expanded.begin(), m_expanded.end());
    // A path sorts before any longer path that begins with it, so "docs/" comes before
    // "docs/img/". Working on a copy also lets the expanded handler insert into m_expanded during
    // the loop.
    std::sort(open.begin(), open.end());
    for (const QString& path : std::as_const(open)) {
        const QModelIndex index = m_model->indexOfPath(path);
        // A folder missing from the current rows is passed over but stays in m_expanded, so it
        // opens again when it returns.
        if (index.isValid())
            m_outline->expand(index);
    }
    showSortIndicator();
    selectFromWindow();
}

void ArchiveView::selectFromWindow()
{
    // The flag is set while selectionToWindow is passing on the outline's own selection, which
    // must not be applied to the outline a second time.
    if (!m_global || m_settingSelection)
        return;
    QItemSelection selection;
    for (const ArchiveItemPtr& item : m_global->archiveSelection()) {
        const QModelIndex index = m_model->indexOfPath(item->path);
        // The range runs from the first to the last column, so the whole row is selected.
        if (index.isValid())
            selection.select(index, index.siblingAtColumn(ArchiveOutlineModel::ColumnCount - 1));
    }
    // Without the block the result would go back through selectionToWindow, and selected items
    // that have no row at present would drop out of the window's selection.
    const QSignalBlocker blocker(m_outline->selectionModel());
    m_outline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The outline hears of selection changes through the signal that was just blocked, so it has
    // to be told to repaint.
    m_outline->viewport()->update();
}

void ArchiveView::selectionToWindow()
{
    if (!m_global)
        return;
    QList<ArchiveItemPtr> items;
    for (const QModelIndex& index : m_outline->selectionModel()->selectedRows())
        items.append(m_model->itemAt(index));
    m_settingSelection = true;
    m_global->setArchiveSelection(items);
    m_settingSelection = false;
}

void ArchiveView::showSortIndicator()
{
    if (!m_global)
        return;
    const FolderViewOptions& applied = m_global->applied;
    const auto found = std::find(columnSortKeys.begin(), columnSortKeys.end(), applied.sorting);
    QHeaderView* header = m_outline->header();
    const QSignalBlocker blocker(header);
    if (found == columnSortKeys.end()) {
        // Section -1 takes the arrow away when the window sorts by a key that has no column here.
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    // The position in columnSortKeys is the column number: DateModified is found at 1, which is
    // DateColumn.
    header->setSortIndicator(int(found - columnSortKeys.begin()),
        applied.sortOrder == FileOrderType::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// A click on the column already sorted by reverses the order; a click on another column only
// changes the key. The rows are not sorted here but arrive in order from the list.
void ArchiveView::onHeaderClicked(int section)
{
    if (!m_global || section < 0 || section >= int(columnSortKeys.size()))
        return;
    const FileSortType key = columnSortKeys[size_t(section)];
    if (m_global->applied.sorting == key) {
        m_global->setSortOrder(m_global->applied.sortOrder == FileOrderType::Ascending
                ? FileOrderType::Descending
                : FileOrderType::Ascending);
    } else {
        m_global->setSorting(key);
    }
    // The header moves its arrow by itself on a click, so it is set back to what the window really
    // applies.
    showSortIndicator();
}

// Read from the window, so it can include entries that have no row in the outline at present.
// Empty without a States object.
QStringList ArchiveView::selectedEntryPaths() const
{
    QStringList paths;
    if (m_global) {
        for (const ArchiveItemPtr& item : m_global->archiveSelection())
            paths.append(item->path);
    }
    return paths;
}

bool ArchiveView::archiveIsWritable() const
{
    const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(m_archiveUrl);
    // A format that is not recognised is judged by the rule for zip.
    return m_archiveUrl.isLocalFile() && !ArchiveFormats::isReadOnly(format.value_or(ArchiveFormat::zip));
}

// The caller decides when the menu is deleted. Extract stays enabled for a read-only archive, as
// it changes nothing inside. The key combinations shown for the other two are the ones eventFilter
// handles.
QMenu* ArchiveView::makeContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* extract = menu->addAction(tr("Extract"), this, &ArchiveView::extractSelection);
    extract->setObjectName(QStringLiteral("extract"));
    menu->addSeparator();
    QAction* trash = menu->addAction(tr("Move to Trash"), this, &ArchiveView::trashSelection);
    trash->setObjectName(QStringLiteral("trash"));
    trash->setShortcut(QKeySequence(Qt::Key_Delete));
    QAction* remove = menu->addAction(tr("Delete Immediately…"), this, &ArchiveView::deleteSelection);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    const bool writable = archiveIsWritable();
    trash->setEnabled(writable);
    remove->setEnabled(writable);
    return menu;
}

bool ArchiveView::validateAction(Command action) const
{
    return action == Command::unarchive && m_archiveUrl.isLocalFile() && !selectedEntryPaths().isEmpty();
}

void ArchiveView::performAction(Command action, const QVariant&)
{
    if (action == Command::unarchive)
        extractSelection();
}

void ArchiveView::extractSelection()
{
    const QStringList paths = selectedEntryPaths();
    if (paths.isEmpty() || !m_archiveUrl.isLocalFile())
        return;
    // The entries go to the folder that holds the archive: for "/home/me/a.zip" that is
    // "/home/me". A list with paths in it also means that m_global is not null.
    FileOperation::create(m_global)->extractArchiveEntries(
        paths, m_archiveUrl, QFileInfo(localFilePath(m_archiveUrl)).path());
}

void ArchiveView::trashSelection()
{
    const QStringList paths = selectedEntryPaths();
    // Checked again although the menu disables the action, because the Delete key comes here
    // without passing the menu.
    if (!paths.isEmpty() && archiveIsWritable())
        FileOperation::create(m_global)->moveArchiveEntriesToTrash(paths, m_archiveUrl);
}

void ArchiveView::deleteSelection()
{
    const QStringList paths = selectedEntryPaths();
    // The question comes last, so it is asked only when there is something that can be deleted.
    if (!paths.isEmpty() && archiveIsWritable() && confirmPermanentDeletion(window(), false))
        FileOperation::create(m_global)->deleteArchiveEntries(paths, m_archiveUrl);
}

bool ArchiveView::eventFilter(QObject* watched, QEvent* event)
{
    // Delete acts on the entries here, not on the window's files.
    if (watched == m_outline
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift is masked out and told apart below; with another modifier, such as Ctrl, the key
        // takes its usual course.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
            // Accepting the ShortcutOverride makes Qt deliver the key as a KeyPress here instead
            // of firing a shortcut. Only the KeyPress acts, so one stroke does not run the command
            // twice.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (key->modifiers() & Qt::ShiftModifier)
                    deleteSelection();
                else
                    trashSelection();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
