/*
 * Lists the shelf's entries, draws each as an icon with two lines of text, and carries out what
 * the user asks of them by key, menu, double-click, drag or preview panel. Key presses and the
 * context menu collect their entries through affectedEntries(), which weighs the clicked row
 * against the selection, and hand them to one action method. Folder, reveal and rename actions
 * work through the key window's state. The preview panel uses this view as data source and
 * delegate and reads the selection anew on each request.
 */
#include "shelf/ShelfTableView.h"

#include "devices/AFCQuickLook.h"
#include "model/files/FileItem.h"
#include "model/prefs/States.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "platform/Workspace.h"
#include "shelf/ShelfListModel.h"
#include "shelf/ShelfStore.h"
#include "views/menus/OpenWithMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>

namespace {

constexpr int rowIconSize = 32;
constexpr int rowMargin = 6;

} // namespace

// Gives the second line of a row: a fixed text for trashed and unreachable entries, and the folder
// for the rest.
QString ShelfRowDelegate::detailText(const QModelIndex& index)
{
    switch (ShelfEntry::State(index.data(ShelfListModel::EntryStateRole).toInt())) {
    case ShelfEntry::State::trashed:
        return QCoreApplication::translate("Shelf", "In the Trash");
    case ShelfEntry::State::unreachable:
        return QCoreApplication::translate("Shelf", "Not reachable: its volume is not mounted");
    case ShelfEntry::State::present:
        break;
    }
    return index.data(ShelfListModel::FolderRole).toString();
}

QSize ShelfRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int lines = option.fontMetrics.height() * 2 + 2;
    // The taller of the icon and the two text lines decides. A font 16 high gives 34 + 12 = 46;
    // one 14 high gives 30, less than the icon, so 32 + 12 = 44. The width is nominal, since
    // paint() cuts the text to the rectangle it is given.
    return {200, std::max(rowIconSize, lines) + 2 * rowMargin};
}

void ShelfRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem base = option;
    // Fills the option from the index, so the text and icon can only be cleared after it.
    initStyleOption(&base, index);
    // The selection and hover backgrounds as the style draws them, without the text and icon.
    base.text.clear();
    base.icon = QIcon();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);

    const bool selected = option.state & QStyle::State_Selected;
    const auto state = ShelfEntry::State(index.data(ShelfListModel::EntryStateRole).toInt());
    const bool dimmed = state == ShelfEntry::State::unreachable;
    const QRect rect = option.rect.adjusted(rowMargin, rowMargin, -rowMargin, -rowMargin);
    const QRect iconRect(
        rect.left(), rect.top() + (rect.height() - rowIconSize) / 2, rowIconSize, rowIconSize);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    icon.paint(painter, iconRect, Qt::AlignCenter, dimmed ? QIcon::Disabled : QIcon::Normal);

    const QRect textRect = rect.adjusted(rowIconSize + rowMargin, 0, 0, 0);
    const QFontMetrics metrics = option.fontMetrics;
    const QPalette::ColorGroup group = dimmed ? QPalette::Disabled : QPalette::Active;
    // The pen and font set below must not leak into the rows painted next with the same painter.
    painter->save();
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // Centres a block of two full-size lines. The second is drawn in a smaller font, but keeps to
    // this block's top.
    const int top = textRect.top() + (textRect.height() - 2 * metrics.height()) / 2;
    const QRect nameRect(textRect.left(), top, textRect.width(), metrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameRect.width()));
    QFont small = option.font;
    // A 12 pt font gives 10.2. A font sized in pixels reports -1 here, and the lower bound turns
    // that into 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    painter->setFont(small);
    const QFontMetrics smallMetrics(small);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    // QRect::bottom() is the last row inside the rectangle, so adding 2 leaves one free pixel: a
    // name at top 10 with height 16 ends at 25 and the detail starts at 27.
    const QRect detailRect(textRect.left(), nameRect.bottom() + 2, textRect.width(), smallMetrics.height());
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
        smallMetrics.elidedText(detailText(index), Qt::ElideMiddle, detailRect.width()));
    painter->restore();
}

ShelfTableView::ShelfTableView(ShelfStore& store, QWidget* parent)
    : QListView(parent)
    , m_store(store)
    , m_model(new ShelfListModel(store, this))
{
    setObjectName(QStringLiteral("ShelfTableView"));
    setModel(m_model);
    setItemDelegate(new ShelfRowDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Holds because the delegate's sizeHint() ignores the index; a height that varied by row would
    // break the layout.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setIconSize({rowIconSize, rowIconSize});
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const ShelfEntryPtr entry = m_model->entryAt(index.row()))
            openEntries({entry});
    });
}

// Picks what a command acts on. With rows 1 and 2 selected, a right-click on row 5 gives only row
// 5, a right-click on row 2 gives both selected rows, and a click on empty space or a key press
// (m_clickedRow is -1) gives the selection.
std::vector<ShelfEntryPtr> ShelfTableView::affectedEntries() const
{
    std::vector<ShelfEntryPtr> entries;
    QModelIndexList selected = selectionModel()->selectedRows();
    // The selection model does not promise row order, and the copied URLs and paths should follow
    // the list.
    std::sort(selected.begin(), selected.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const bool clickedIsSelected = std::any_of(selected.begin(), selected.end(),
        [&](const QModelIndex& index) { return index.row() == m_clickedRow; });
    if (m_clickedRow >= 0 && !clickedIsSelected) {
        if (const ShelfEntryPtr entry = m_model->entryAt(m_clickedRow))
            entries.push_back(entry);
        return entries;
    }
    for (const QModelIndex& index : selected)
        if (const ShelfEntryPtr entry = m_model->entryAt(index.row()))
            entries.push_back(entry);
    return entries;
}

void ShelfTableView::openEntries(const std::vector<ShelfEntryPtr>& entries)
{
    for (const ShelfEntryPtr& entry : entries) {
        // Unreachable entries are passed over without a message.
        if (entry->state == ShelfEntry::State::unreachable)
            continue;
        // A folder is shown in the key window, and without such a window nothing happens. An entry
        // with no item is treated as a file.
        if (entry->item && entry->item->isDirectory) {
            if (States* states = keyWindowStates())
                states->setReplacePath(
                    entry->url().isLocalFile() ? localFilePath(entry->url()) : entry->url().toString());
            continue;
        }
        if (!entry->url().isLocalFile())
            continue;
        // Caught for each entry, so one failure shows its warning and the remaining entries are
        // still opened.
        try {
            Workspace::openURL(entry->url());
        } catch (const std::exception& error) {
            QMessageBox::warning(this, tr("The item cannot be opened"), QString::fromUtf8(error.what()));
        }
    }
}

// Acts on the first entry only; the menu enables it for exactly one.
void ShelfTableView::revealEntries(const std::vector<ShelfEntryPtr>& entries)
{
    if (entries.empty() || !entries.front()->url().isLocalFile())
        return;
    const QString path = localFilePath(entries.front()->url());
    // Cuts the path at its last slash but keeps at least one character: "/a/b.txt" gives "/a", and
    // "/b.txt" gives "/" instead of an empty path.
    if (States* states = keyWindowStates())
        states->setReplacePath(path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 1)));
}

void ShelfTableView::copyEntries(const std::vector<ShelfEntryPtr>& entries)
{
    QList<QUrl> urls;
    for (const ShelfEntryPtr& entry : entries)
        if (entry->state != ShelfEntry::State::unreachable)
            urls << entry->url();
    // With nothing to copy, the pasteboard keeps what it holds.
    if (!urls.isEmpty())
        Pasteboard::general().writeURLs(urls, false);
}

// Looks positions up at the time of the call, because the entries may have been collected before a
// menu was opened and the store may have changed since. Entries no longer in the store are left
// out. The positions all refer to the list before anything is removed.
void ShelfTableView::removeEntries(const std::vector<ShelfEntryPtr>& entries)
{
    ShelfStore::IndexedEntries pairs;
    for (const ShelfEntryPtr& entry : entries)
        if (const auto found = std::find(m_store.entries().begin(), m_store.entries().end(), entry);
            found != m_store.entries().end())
            pairs.emplace_back(int(found - m_store.entries().begin()), entry);
    if (pairs.empty())
        return;
    // The callback may be unset or return null; the removal then goes ahead without undo.
    UndoManager* undo = undoManager ? undoManager() : nullptr;
    m_store.removeIndexed(pairs, undo);
    if (undo)
        undo->setActionName(tr("Remove from Shelf"));
}

// Takes unreachable entries as well, unlike copyEntries(), since a path is plain text and needs no
// mounted volume. A URL that is not a local file contributes its path part.
void ShelfTableView::copyPaths(const std::vector<ShelfEntryPtr>& entries)
{
    QStringList paths;
    for (const ShelfEntryPtr& entry : entries)
        paths << (entry->url().isLocalFile() ? localFilePath(entry->url()) : entry->url().path());
    if (!paths.isEmpty())
        Pasteboard::general().writeText(paths.join(QLatin1Char('\n')));
}

void ShelfTableView::batchRename(const std::vector<ShelfEntryPtr>& entries)
{
    States* states = keyWindowStates();
    QList<FileItemPtr> items;
    for (const ShelfEntryPtr& entry : entries)
        if (entry->state != ShelfEntry::State::unreachable && entry->item)
            items << entry->item;
    if (!states || items.isEmpty())
        return;
    // The window's sheet takes these items before its own selection.
    states->batchRenameFiles = items;
    // Comes after the list is filled, so that whatever reacts to this flag finds the items in
    // place.
    states->setBatchRename(true);
}

void ShelfTableView::preview()
{
    setFocus(Qt::OtherFocusReason);
    showSharedQuickLookPanel(this);
}

// The reachable selected entries in row order. numberOfPreviewItems() and previewItemAt() both
// call this, so the count and the indexes agree as long as the selection stays the same. The
// clicked row plays no part.
std::vector<ShelfEntryPtr> ShelfTableView::previewEntries() const
{
    std::vector<ShelfEntryPtr> entries;
    QModelIndexList selected = selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : selected)
        if (const ShelfEntryPtr entry = m_model->entryAt(index.row());
            entry && entry->state != ShelfEntry::State::unreachable)
            entries.push_back(entry);
    return entries;
}

QModelIndex ShelfTableView::indexOfShown(const QUrl& item) const
{
    // The panel hands back a URL that previewItemAt() got from prepare(), so it goes through
    // localURL() before being compared with the entries' own URLs.
    const QUrl known = AFCQuickLook::shared().localURL(item);
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->entryAt(row)->url() == known)
            return m_model->index(row);
    return {};
}

bool ShelfTableView::acceptsPreviewPanelControl(PreviewPanel*)
{
    return true;
}

void ShelfTableView::beginPreviewPanelControl(PreviewPanel* panel)
{
    // Reloading makes the panel ask previewItemAt() again once a copy has finished. The
    // sharedExists() check avoids creating a panel just for that, and the lambda captures nothing,
    // so it does not depend on this view still existing.
    AFCQuickLook::shared().onCopyFinished = [] {
        if (PreviewPanel::sharedExists())
            PreviewPanel::shared()->reloadData();
    };
    panel->setDataSource(this);
    panel->setDelegate(this);
}

void ShelfTableView::endPreviewPanelControl(PreviewPanel* panel)
{
    AFCQuickLook::shared().cleanUp();
    // Another view may have taken the panel over by now, so only links that still point here are
    // cleared.
    if (panel->dataSource() == this)
        panel->setDataSource(nullptr);
    if (panel->delegate() == this)
        panel->setDelegate(nullptr);
}

int ShelfTableView::numberOfPreviewItems(PreviewPanel*) const
{
    return int(previewEntries().size());
}

QUrl ShelfTableView::previewItemAt(PreviewPanel*, int index) const
{
    const std::vector<ShelfEntryPtr> entries = previewEntries();
    // The selection can shrink between the panel's count and this request, so an index out of
    // range gives an empty URL.
    if (index < 0 || index >= int(entries.size()))
        return {};
    return AFCQuickLook::shared().prepare(entries[size_t(index)]->url()).value_or(QUrl());
}

QRect ShelfTableView::sourceFrameOnScreen(PreviewPanel*, const QUrl& item)
{
    const QModelIndex index = indexOfShown(item);
    if (!index.isValid() || !isVisible())
        return {};
    const QRect row = visualRect(index);
    // A row scrolled out of sight has no place on screen to name, so the result is an empty
    // rectangle.
    if (!viewport()->rect().intersects(row))
        return {};
    // Repeats the icon position used in ShelfRowDelegate::paint(); a change to one needs the same
    // change in the other.
    const QRect icon(
        row.left() + rowMargin, row.top() + (row.height() - rowIconSize) / 2, rowIconSize, rowIconSize);
    return QRect(viewport()->mapToGlobal(icon.topLeft()), icon.size());
}

QPixmap ShelfTableView::transitionImage(PreviewPanel*, const QUrl& item)
{
    const QModelIndex index = indexOfShown(item);
    return index.isValid()
        ? index.data(Qt::DecorationRole).value<QIcon>().pixmap(QSize(128, 128), devicePixelRatioF())
        : QPixmap();
}

bool ShelfTableView::handleEvent(PreviewPanel*, QKeyEvent* event)
{
    // Up and down step through the shelf while the panel is in front.
    if (event->type() != QEvent::KeyPress || (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down))
        return false;
    const int step = event->key() == Qt::Key_Down ? 1 : -1;
    // With no current row, row() is -1, so Down gives 0 and Up gives -2, held to 0. At either end
    // the row stays put. The inner maximum keeps the upper bound from falling below the lower one
    // when the shelf is empty.
    const int row = std::clamp(currentIndex().row() + step, 0, std::max(m_model->rowCount() - 1, 0));
    setCurrentIndex(m_model->index(row));
    // The panel reads the selection only when asked, so it has to be told after the current row
    // moves.
    if (PreviewPanel::sharedExists())
        PreviewPanel::shared()->reloadData();
    return true;
}

void ShelfTableView::keyPressEvent(QKeyEvent* event)
{
    // Leaves the keypad modifier out, so Enter on the numeric keypad counts as unmodified.
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Key commands act on the selection, so affectedEntries() must not see a clicked row.
    m_clickedRow = -1;
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && held == Qt::NoModifier) {
        removeEntries(affectedEntries());
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && held == Qt::NoModifier) {
        openEntries(affectedEntries());
        return;
    }
    if (event->key() == Qt::Key_Space && held == Qt::NoModifier) {
        preview();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copyEntries(affectedEntries());
        return;
    }
    QListView::keyPressEvent(event);
}

void ShelfTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // Has to be set before affectedEntries() is called. A click below the last row gives an
    // invalid index, whose row is -1.
    m_clickedRow = indexAt(event->pos()).row();
    const std::vector<ShelfEntryPtr> entries = affectedEntries();
    // False for an empty list too, which disables the actions that need a reachable entry.
    const bool usable = std::any_of(entries.begin(), entries.end(),
        [](const ShelfEntryPtr& entry) { return entry->state != ShelfEntry::State::unreachable; });
    QMenu menu(this);
    // The entries are captured by value, so the action works on what the menu was opened for even
    // if the selection changes meanwhile.
    QAction* open = menu.addAction(tr("Open"), this, [this, entries] { openEntries(entries); });
    open->setEnabled(usable);
    QList<QUrl> reachable;
    for (const ShelfEntryPtr& entry : entries)
        if (entry->state != ShelfEntry::State::unreachable && entry->url().isLocalFile())
            reachable << entry->url();
    // Needs at least one reachable local file; otherwise the submenu is left out altogether
    // instead of being disabled.
    if (!reachable.isEmpty()) {
        QMenu* openWith = makeOpenWithMenu(reachable, &menu);
        openWith->setTitle(tr("Open With"));
        menu.addMenu(openWith);
    }
    QAction* reveal
        = menu.addAction(tr("Show in Enclosing Folder"), this, [this, entries] { revealEntries(entries); });
    reveal->setEnabled(usable && entries.size() == 1);
    QAction* quickLook = menu.addAction(tr("Quick Look"), this, [this] { preview(); });
    quickLook->setEnabled(usable);
    menu.addSeparator();
    QAction* rename = menu.addAction(tr("Batch Rename..."), this, [this, entries] { batchRename(entries); });
    rename->setEnabled(usable && keyWindowStates());
    menu.addSeparator();
    QAction* copy = menu.addAction(tr("Copy"), this, [this, entries] { copyEntries(entries); });
    copy->setEnabled(usable);
    QAction* copyPath = menu.addAction(tr("Copy as Path"), this, [this, entries] { copyPaths(entries); });
    copyPath->setEnabled(!entries.empty());
    menu.addSeparator();
    QAction* remove
        = menu.addAction(tr("Remove from Shelf"), this, [this, entries] { removeEntries(entries); });
    remove->setEnabled(!entries.empty());
    QAction* clear = menu.addAction(tr("Clear the Shelf"), this, [this] { m_store.setEntries({}); });
    clear->setEnabled(!m_store.entries().empty());
    menu.exec(event->globalPos());
    // exec() returns only after the menu has closed. Clearing the row here keeps it from affecting
    // later calls.
    m_clickedRow = -1;
}

void ShelfTableView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    QMimeData* data = m_model->mimeData(indexes);
    if (!data)
        return;
    // Read before the drag starts, because QDrag takes ownership of the mime data and the list is
    // still needed after exec().
    const QList<QUrl> urls = Pasteboard::itemURLs(data);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (!indexes.isEmpty()) {
        const QIcon icon = indexes.front().data(Qt::DecorationRole).value<QIcon>();
        drag->setPixmap(icon.pixmap(rowIconSize, rowIconSize));
    }
    const Qt::DropAction done = drag->exec(supportedActions, Qt::CopyAction);
    // Items used elsewhere leave the shelf when the user asked for that; a drop within the shelf
    // only reorders.
    QWidget* target = qobject_cast<QWidget*>(drag->target());
    // A drop on another application has no target widget here, so it counts as outside the shelf.
    const bool withinShelf = target && (target == viewport() || isAncestorOf(target));
    // A cancelled drag reports IgnoreAction and leaves the entries where they are.
    if (done != Qt::IgnoreAction && !withinShelf && m_store.removeAfterUse())
        m_store.remove(urls, undoManager ? undoManager() : nullptr);
}
