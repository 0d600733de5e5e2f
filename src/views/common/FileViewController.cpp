#include "views/common/FileViewController.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/LinkTargetProbes.h"
#include "model/dirs/PathResolution.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/search/SpotlightSearch.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "views/common/FileDrops.h"
#include "views/common/FileView.h"
#include "views/common/FileViewContextMenu.h"
#include "views/common/ItemDrag.h"
#include "views/common/SelectionBand.h"
#include "views/menus/CommandRouter.h"
#include "views/quicklook/PreviewPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QTimer>

#include <algorithm>

FileViewController::FileViewController(QAbstractItemView* view, FileView* host, Surface menuSurface)
    : QObject(view)
    , m_view(view)
    , m_host(host)
    , m_viewport(view->viewport())
    , m_menuSurface(menuSurface)
{
    host->inputController = this;
    m_slowClickTimer.setSingleShot(true);
    connect(&m_slowClickTimer, &QTimer::timeout, this, &FileViewController::slowClickElapsed);
    // The view's own handlers run after ours; events we take never reach them.
    view->installEventFilter(this);
    m_viewport->installEventFilter(this);
    // Items a Cut waits to move are drawn dimmed: a new clipboard may mark or release them. Queued,
    // so that whoever changed the clipboard has set the cut list by then.
    connect(
        &Pasteboard::general(), &Pasteboard::changed, this,
        [viewport = view->viewport()] { viewport->update(); }, Qt::QueuedConnection);
}

bool FileViewController::opensNewWindows() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&FileViewController::openInNewWindowRequested));
}

bool FileViewController::opensNewTabs() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&FileViewController::openInNewTabRequested));
}

void FileViewController::watchRows()
{
    auto* rows = qobject_cast<FileRowModel*>(m_view->model());
    if (!rows || m_watchedRows == rows)
        return;
    // A new location's rows come after its reset: the first of them becomes current while the view
    // has the keyboard.
    m_watchedRows = rows;
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { m_currentAfterReset = true; });
    connect(rows, &FileRowModel::rowsChanged, this, [this] {
        if (m_currentAfterReset && m_view->hasFocus())
            showCurrentItem();
    });
}

void FileViewController::showCurrentItem()
{
    auto* rows = qobject_cast<FileRowModel*>(m_view->model());
    QItemSelectionModel* selection = m_view->selectionModel();
    if (!rows || !selection)
        return;
    if (selection->currentIndex().isValid()) {
        m_currentAfterReset = false;
        return;
    }
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->itemAtRow(row)) {
            selection->setCurrentIndex(rows->index(row, 0), QItemSelectionModel::NoUpdate);
            m_currentAfterReset = false;
            return;
        }
    }
}

States* FileViewController::states() const
{
    return m_host->states();
}

FileItemPtr FileViewController::itemAt(const QPoint& viewportPoint) const
{
    auto* rows = qobject_cast<FileRowModel*>(m_view->model());
    const QModelIndex index = m_view->indexAt(viewportPoint);
    return rows && index.isValid() ? rows->itemAtRow(index.row()) : nullptr;
}

bool FileViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as pointers only: a view being destroyed still sends events to its children.
    const bool onViewport = watched == m_viewport;
    if (!onViewport && watched != m_view)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        if (!onViewport && m_host->isEditing && m_host->resizeEndsRename())
            cancelRename();
        return false;
    case QEvent::FocusIn:
        if (!onViewport) {
            CommandRouter::noteFocusedFileView(m_view);
            watchRows();
            // A click makes its own item current; moving to the first one first would scroll the
            // view under the pointer.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
                showCurrentItem();
        }
        return false;
    case QEvent::FocusOut:
    case QEvent::Wheel:
        cancelSlowClickRename();
        return false;
    case QEvent::KeyPress:
        if (onViewport)
            return false;
        // A key typed before the rename field opened is no part of the name: it selects by typing.
        cancelSlowClickRename();
        return keyPressed(*static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
        if (onViewport) {
            auto* press = static_cast<QMouseEvent*>(event);
            cancelSlowClickRename();
            m_click.reset();
            if (press->button() == Qt::LeftButton) {
                ++m_leftPressCount;
                const QModelIndex index = m_view->indexAt(press->position().toPoint());
                m_lastLeftPressHitItem = index.isValid();
                const bool selectable = index.isValid() && (index.flags() & Qt::ItemIsSelectable)
                    && m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
                if (selectable && press->modifiers().testFlag(Qt::ShiftModifier)) {
                    selectRangeTo(index, press->modifiers().testFlag(Qt::ControlModifier));
                    press->accept();
                    return true;
                }
                if (selectable) {
                    m_rangeAnchor = index;
                    leftPressed(*press, index);
                }
            }
        }
        return false;
    case QEvent::MouseMove:
        if (onViewport)
            pointerMoved(*static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::MouseButtonRelease:
        if (onViewport && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            leftReleased(*static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::MouseButtonDblClick: {
        cancelSlowClickRename();
        m_click.reset();
        // A double click on an item opens it; elsewhere the view has it.
        auto* click = static_cast<QMouseEvent*>(event);
        const FileItemPtr item
            = onViewport && click->button() == Qt::LeftButton ? itemAt(click->position().toPoint()) : nullptr;
        if (!item)
            return false;
        m_host->affectedItems = {item};
        openItems({item});
        event->accept();
        return true;
    }
    case QEvent::ContextMenu: {
        auto* request = static_cast<QContextMenuEvent*>(event);
        const QPoint point
            = onViewport ? request->pos() : m_view->viewport()->mapFrom(m_view, request->pos());
        request->accept();
        contextMenuRequested(point, request->globalPos());
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (!onViewport)
            return false;
        dragged(*static_cast<QDragMoveEvent*>(event), event->type() == QEvent::DragEnter);
        return true;
    case QEvent::DragLeave:
        if (!onViewport)
            return false;
        m_host->showDropTarget({});
        event->accept();
        return true;
    case QEvent::Drop:
        if (!onViewport)
            return false;
        dropped(*static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

void FileViewController::selectRangeTo(const QModelIndex& index, bool adding)
{
    QItemSelectionModel* selection = m_view->selectionModel();
    QAbstractItemModel* model = m_view->model();
    // Without an anchor of its own (the selection was made by keys), the range starts at the current
    // item.
    const QModelIndex anchor = m_rangeAnchor.isValid() && selection->isSelected(m_rangeAnchor)
        ? QModelIndex(m_rangeAnchor)
        : selection->currentIndex();
    const int from = anchor.isValid() ? anchor.row() : index.row();
    const int first = std::min(from, index.row());
    const int last = std::max(from, index.row());
    // Group headers between are no items: the runs of items around them are taken.
    const QItemSelection range = SelectionBand::itemRows(*model, first, last);
    if (!m_rangeAnchor.isValid() && anchor.isValid())
        m_rangeAnchor = anchor;
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selection->select(range, adding ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
}

// --- clicks ------------------------------------------------------------------------------------------

namespace {

constexpr Qt::KeyboardModifiers clickModifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

void FileViewController::leftPressed(const QMouseEvent& press, const QModelIndex& index)
{
    QItemSelectionModel* selection = m_view->selectionModel();
    if ((press.modifiers() & clickModifiers) || !selection)
        return;
    m_click = Click {index, press.position().toPoint(), selection->isRowSelected(index.row(), index.parent()),
        selection->selectedRows().size()};
}

void FileViewController::pointerMoved(const QMouseEvent& move)
{
    const QPoint at = move.position().toPoint();
    const int distance = QApplication::startDragDistance();
    // A press that moves on is a drag: the selection stays for it.
    if (m_click && move.buttons().testFlag(Qt::LeftButton)
        && (at - m_click->point).manhattanLength() >= distance)
        m_click.reset();
    if (!m_slowClickTimer.isActive())
        return;
    // The field opens once the pointer rests near the click; moving away gives it up.
    if ((at - m_slowClickPoint).manhattanLength() >= distance)
        cancelSlowClickRename();
    else
        m_slowClickTimer.start();
}

void FileViewController::leftReleased(const QMouseEvent& release)
{
    if (!m_click)
        return;
    const Click click = *std::exchange(m_click, std::nullopt);
    const QPoint at = release.position().toPoint();
    const QModelIndex index = m_view->indexAt(at);
    QItemSelectionModel* selection = m_view->selectionModel();
    if (!selection || !index.isValid() || !click.index.isValid() || index.row() != click.index.row()
        || !click.wasSelected || (release.modifiers() & clickModifiers))
        return;
    if (click.selectedCount > 1) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_rangeAnchor = index;
        return;
    }
    if (click.selectedCount == 1 && m_host->slowClickRenamesAt(at))
        startSlowClickRename(index, at);
}

void FileViewController::startSlowClickRename(const QModelIndex& index, const QPoint& point)
{
    m_slowClickIndex = index;
    m_slowClickPoint = point;
    // Moves without a button come only while the viewport tracks the pointer.
    m_trackedBefore = m_view->viewport()->hasMouseTracking();
    m_view->viewport()->setMouseTracking(true);
    // A second click within the interval is a double click, which opens instead.
    m_slowClickTimer.start(QApplication::doubleClickInterval());
}

void FileViewController::cancelSlowClickRename()
{
    if (!m_slowClickIndex.isValid() && !m_slowClickTimer.isActive())
        return;
    m_slowClickTimer.stop();
    m_slowClickIndex = QPersistentModelIndex();
    m_view->viewport()->setMouseTracking(m_trackedBefore);
}

void FileViewController::slowClickElapsed()
{
    const QPersistentModelIndex index = m_slowClickIndex;
    cancelSlowClickRename();
    auto* rows = qobject_cast<FileRowModel*>(m_view->model());
    const FileItemPtr item = rows && index.isValid() ? rows->itemAtRow(index.row()) : nullptr;
    if (!item || m_host->isEditing)
        return;
    const QList<FileItemPtr> selected = m_host->selectedItems();
    if (selected.size() != 1 || selected.first() != item)
        return;
    m_host->affectedItems = {item};
    if (m_host->validateAction(Command::rename))
        m_host->renameInPlace(item);
}

// --- keys --------------------------------------------------------------------------------------------

bool FileViewController::keyPressed(QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event.key();
    const bool returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool renaming = m_host->isEditing;
    if (renaming) {
        // The Return that ends a rename reaches the view too; it only commits.
        if (returnKey) {
            event.accept();
            return true;
        }
        return false;
    }
    const auto taken = [&event] {
        event.accept();
        return true;
    };
    if (m_host->shelveSelectionOnKey(event))
        return taken();
    // Return opens when the setting gives it that job and no modifier is held; otherwise it renames
    // (never while searching). Ctrl+Down opens.
    const bool opens = (returnKey && !modifiers && Preferences::shared().retKey() == 1)
        || (key == Qt::Key_Down && modifiers == Qt::ControlModifier);
    if (opens) {
        m_host->affectedItems = m_host->itemsToOpen();
        if (!m_host->affectedItems.isEmpty())
            openItems(m_host->affectedItems);
        return taken();
    }
    if (returnKey) {
        if (!(states() && states()->isSearching())) {
            m_host->affectedItems = m_host->selectedItems();
            if (m_host->validateAction(Command::rename))
                m_host->performAction(Command::rename, {});
        }
        return taken();
    }
    // Space brings the Quick Look panel up (an open one is reloaded, not closed).
    if (key == Qt::Key_Space && !modifiers) {
        showSharedQuickLookPanel(m_host->quickLookOwner());
        return taken();
    }
    // Escape clears the selection and leaves the keyboard here, as on the Linux desktops: the next
    // arrow key moves in the files (the sidebar is a Tab away). A rename field or a menu takes its
    // own Escape before this view sees it.
    if (key == Qt::Key_Escape && !modifiers) {
        m_host->deselectAllItems();
        return taken();
    }
    // Ctrl with "=" or "-" grows or shrinks the icons.
    if (modifiers.testFlag(Qt::ControlModifier)
        && (key == Qt::Key_Equal || key == Qt::Key_Plus || key == Qt::Key_Minus || event.text() == u"=")
        && m_host->zoomIcons(key == Qt::Key_Minus ? -4 : 4))
        return taken();
    if (m_host->handleViewKey(event))
        return true;
    return typeSelect(event);
}

bool FileViewController::typeSelect(QKeyEvent& event)
{
    const bool used = m_typeSelect.handleKeyPress(event, m_host->typeSelectItems());
    if (used)
        event.accept();
    return used;
}

QMenu* FileViewController::makeContextMenu(const QPoint& viewportPoint)
{
    const QModelIndex index = m_view->indexAt(viewportPoint);
    const FileItemPtr clicked = itemAt(viewportPoint);
    const bool selected = clicked && m_view->selectionModel()
        && m_view->selectionModel()->isRowSelected(index.row(), QModelIndex());
    return makeMenuOn(clicked, selected);
}

QMenu* FileViewController::makeSelectionContextMenu()
{
    const QList<FileItemPtr> selected = m_host->selectedItems();
    return makeMenuOn(selected.isEmpty() ? nullptr : selected.first(), !selected.isEmpty());
}

QMenu* FileViewController::makeMenuOn(const FileItemPtr& clicked, bool clickedIsSelected)
{
    if (!m_host->takeMenuItems(clicked, clickedIsSelected, m_menuTarget))
        return nullptr;
    m_host->showMenuOutline(false, m_menuTarget);
    return makeFileViewContextMenu(m_host, m_menuSurface);
}

void FileViewController::showSelectionContextMenu(const QPoint& globalPoint)
{
    m_host->endRenameForMenu();
    execMenu(makeSelectionContextMenu(), globalPoint);
}

void FileViewController::contextMenuRequested(const QPoint& viewportPoint, const QPoint& globalPoint)
{
    m_host->endRenameForMenu();
    execMenu(makeContextMenu(viewportPoint), globalPoint);
}

void FileViewController::execMenu(QMenu* menu, const QPoint& globalPoint)
{
    if (!menu)
        return;
    QPointer<FileViewController> self(this);
    m_host->showMenuOutline(true, m_menuTarget);
    menu->exec(globalPoint);
    delete menu;
    if (!self)
        return;
    m_menuTarget = false;
    m_host->showMenuOutline(false, false);
}

void FileViewController::dragged(QDragMoveEvent& event, bool entering)
{
    const QPoint point = event.position().toPoint();
    const FileDropPlan plan
        = planFileDrop(states(), itemAt(point), event.mimeData(), event.possibleActions(), event.modifiers());
    m_host->showDropTarget(plan);
    answerFileDrag(&event, plan, entering);
    if (!entering)
        m_host->dragMovedTo(point);
}

void FileViewController::dropped(QDropEvent& event)
{
    const FileDropPlan plan = planFileDrop(states(), itemAt(event.position().toPoint()), event.mimeData(),
        event.possibleActions(), event.modifiers());
    m_host->showDropTarget({});
    answerFileDrop(&event, states(), plan);
}

std::function<bool()> FileViewController::renamedItemStaysSelected(FileView* view)
{
    QPointer<FileViewController> controller = view ? view->inputController : nullptr;
    const int presses = controller ? controller->leftPressCount() : 0;
    return [controller, presses] {
        return !(controller && controller->leftPressCount() != presses && controller->lastLeftPressHitItem());
    };
}

void FileViewController::cancelRename()
{
    // The delegate's own way out, as Escape takes it: the field goes without renaming.
    QWidget* editor = m_view->indexWidget(m_view->currentIndex());
    if (editor && m_view->itemDelegate())
        emit m_view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void FileViewController::startDrag(Qt::DropActions supported)
{
    startItemDrag(*m_view, dragActions(supported), m_view->defaultDropAction());
}

Qt::DropActions FileViewController::dragActions(Qt::DropActions supported) const
{
    if (states() && states()->isSearching())
        return supported & (Qt::CopyAction | Qt::LinkAction);
    return supported;
}

// --- opening ------------------------------------------------------------------------------------------

void FileViewController::openItems(const QList<FileItemPtr>& items)
{
    emit openingItems(items);
    auto navigated = std::make_shared<bool>(false);
    for (const FileItemPtr& item : items)
        openItem(item, navigated);
}

void FileViewController::openFolder(
    const FileItemPtr& item, const QString& path, bool replace, const std::shared_ptr<bool>& navigated)
{
    States* shown = states();
    if (!shown)
        return;
    if (*navigated) {
        m_host->itemOpening(item);
        emit openInNewWindowRequested(localFileURL(path));
        return;
    }
    *navigated = true;
    if (replace)
        shown->setReplacePath(path);
    else
        shown->setAppendPath(path);
}

void FileViewController::openItem(const FileItemPtr& item, const std::shared_ptr<bool>& navigated)
{
    States* shown = states();
    if (!shown || !item)
        return;
    // A folder of a device: its node in the sidebar, when there is one; it does not count as the
    // folder opened in this window.
    if (item->url.scheme() == u"idevice" && item->isDirectory) {
        if (const DirItemPtr child = dirItemChildForPath(shown->currDir(), true, item->fullFileName)) {
            shown->setNavigateToDirItem(child);
            return;
        }
    }
    const bool searching = shown->isSearching() || shown->isQuerying;
    const bool archivesOpen = Preferences::shared().openArchives() == 1;
    const QString path = item->url.scheme() == u"idevice" ? item->url.path() : item->path();
    if (item->isDirectory || (item->isArchive && archivesOpen && !item->isSymlink)) {
        openFolder(item, path, searching, navigated);
        return;
    }
    if (item->isSymlink) {
        // Whether the target is a folder is asked off the interface thread: it may lie on a share
        // that does not answer.
        const std::optional<QString> target = symlinkTargetPath(path);
        if (target) {
            QPointer<FileViewController> self(this);
            DispatchQueue::global().async([self, item, path, searching, archivesOpen, navigated] {
                const QString resolved = canonicalFilePath(path);
                const bool isFolder = !resolved.isEmpty() && isDirectoryResource(localFileURL(resolved));
                DispatchQueue::main().async(
                    [self, item, path, resolved, isFolder, searching, archivesOpen, navigated] {
                        if (!self || !self->states())
                            return;
                        if (isFolder) {
                            // In a folder the link's own path; search results show where it leads.
                            self->openFolder(item, searching ? resolved : path, searching, navigated);
                            return;
                        }
                        if (archivesOpen && !resolved.isEmpty() && ArchiveFormats::fromUrl(item->url)) {
                            self->openFolder(item, resolved, true, navigated);
                            return;
                        }
                        self->m_host->itemOpening(item);
                        item->open();
                    });
            });
            return;
        }
    }
    // A saved search runs in the window, as from the sidebar, instead of going to another program.
    if (!item->isSymlink && item->url.isLocalFile() && isSavedSearchFile(item->url.fileName())) {
        if (!*navigated) {
            *navigated = true;
            shown->setNavigateToDirItem(savedSearchLocation(path));
        }
        return;
    }
    m_host->itemOpening(item);
    item->open();
}

// --- the selection's place ----------------------------------------------------------------------------

void FileViewController::rememberSelectionPosition(qsizetype count)
{
    const QModelIndexList rows
        = m_view->selectionModel() ? m_view->selectionModel()->selectedRows() : QModelIndexList();
    m_selectNextTo = count == 1 && rows.size() == 1 ? std::optional<int>(rows.first().row()) : std::nullopt;
    States* shown = states();
    m_selectNextToFolder = shown && shown->currDir() ? shown->currDir()->destinationUrl : QUrl();
    if (!m_selectNextTo)
        return;
    // After the one item is gone, the row that takes its place is selected; a slow reload may empty
    // the list and fill it again, so the rows coming back take it too.
    QAbstractItemModel* model = m_view->model();
    if (!model)
        return;
    for (auto rowsChanged : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
        connect(model, rowsChanged, this, &FileViewController::selectionPositionLater, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::modelReset, this, &FileViewController::selectionPositionLater,
        Qt::UniqueConnection);
}

void FileViewController::selectionPositionLater()
{
    if (m_selectNextTo)
        QTimer::singleShot(0, this, &FileViewController::applySelectionPosition);
}

void FileViewController::applySelectionPosition()
{
    QAbstractItemModel* model = m_view->model();
    QItemSelectionModel* selection = m_view->selectionModel();
    if (!m_selectNextTo || !model || !selection)
        return;
    States* shown = states();
    if (!shown || !shown->currDir() || shown->currDir()->destinationUrl != m_selectNextToFolder) {
        m_selectNextTo.reset();
        return;
    }
    if (selection->hasSelection())
        return;
    // A reload that emptied the list first keeps the position for the rows that come back.
    const int count = model->rowCount();
    if (count == 0)
        return;
    int row = std::clamp(*std::exchange(m_selectNextTo, std::nullopt), 0, count - 1);
    // In grouped rows the place may now be a header: the nearest item takes it.
    if (auto* rows = qobject_cast<FileRowModel*>(model)) {
        const std::optional<int> item = rows->nearestItemRow(row);
        if (!item)
            return;
        row = *item;
    }
    const QModelIndex index = model->index(row, 0);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}
