/*
 * Shows a ShelfStore as a list whose rows can be opened, copied, cut, renamed, compressed,
 * previewed and dragged. Menu commands pass through performAction() and commandTable() to the
 * method that does the work, while keys call those methods directly. Commands act on
 * affectedEntries(): the selection, or, while a shelf menu is up, the rows it was opened on, which
 * is why contextMenuAt() has to fill m_affected before setShowingMenu(true). Reading items off an
 * iOS device runs on the global queue and returns to the main queue, where the view and the window
 * are checked for still being there.
 */
#include "views/shelf/ShelfTableView.h"

#include "model/devices/AFCQuickLook.h"
#include "model/devices/DevicePaths.h"
#include "model/devices/DeviceTemporaryCopies.h"
#include "model/files/FileItem.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/shelf/ShelfListModel.h"
#include "model/shelf/ShelfStore.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "platform/UndoManager.h"
#include "platform/Workspace.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/MenuKeyItems.h"
#include "views/menus/OpenWithMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QUuid>

#include <cmath>

namespace {

// The widest a dragged row's name is drawn, and where it starts to fade out.
constexpr int widestDragLabel = 300;
// Names up to this wide are drawn in full strength to their end.
constexpr int dragLabelFadeStart = 120;
// Rows farther than this from the pointer's row are left out of a drag's picture.
constexpr int dragRowsAround = 12;

// An item in the Trash counts as reachable; only the unreachable state shuts an entry out.
bool isReachable(const ShelfEntryPtr& entry)
{
    return entry->state != ShelfEntry::State::unreachable;
}

// Keeps the order of the entries, and includes items on a device, whose URLs are not local files.
QList<QUrl> reachableURLs(const std::vector<ShelfEntryPtr>& entries)
{
    QList<QUrl> urls;
    for (const ShelfEntryPtr& entry : entries)
        if (isReachable(entry))
            urls << entry->url();
    return urls;
}

QList<QUrl> reachableLocalURLs(const std::vector<ShelfEntryPtr>& entries)
{
    QList<QUrl> urls;
    for (const QUrl& url : reachableURLs(entries))
        if (url.isLocalFile())
            urls << url;
    return urls;
}

QString deviceItemName(const QUrl& url)
{
    // Without the trim a folder's URL would give an empty name: ".../DCIM/100/" has to yield
    // "100".
    return url.adjusted(QUrl::StripTrailingSlash).fileName();
}

// One reachable item that is not a folder: it is compressed as a single stream.
bool isSingleFile(const std::vector<ShelfEntryPtr>& entries)
{
    // Entries that cannot be reached are not counted, so one file beside two missing items is
    // still a single file. An entry without an item is taken for a file, as nothing marks it as a
    // folder.
    const auto reachable = std::count_if(entries.begin(), entries.end(), isReachable);
    if (reachable != 1)
        return false;
    const auto entry = std::find_if(entries.begin(), entries.end(), isReachable);
    return !((*entry)->item && (*entry)->item->isDirectory);
}

QString shelfText(const char* source)
{
    // The free functions and the view's menus share the "Shelf" translation context; a text passed
    // to tr() in the view is looked up under the class's name instead.
    return QCoreApplication::translate("Shelf", source);
}

// Draws a name as a drag shows it: in one line, fading out towards its end when it is long.
void drawDragLabel(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
    const QRect& rect, bool rightToLeft)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft)), text);
    if (rect.width() > dragLabelFadeStart) {
        QLinearGradient fade(
            rightToLeft ? rect.topRight() : rect.topLeft(), rightToLeft ? rect.topLeft() : rect.topRight());
        fade.setColorAt(0, color);
        // The fade's start is a share of the width: for a name 300 wide it begins at 120 / 300 =
        // 0.4. The gradient runs from the text's leading end, so it is turned round for
        // right-to-left.
        fade.setColorAt(double(dragLabelFadeStart) / rect.width(), color);
        fade.setColorAt(1, withAlpha(color, 0));
        // SourceIn paints the gradient only where something is already drawn, which here means the
        // letters. It relies on the rectangle having been transparent before the text; a
        // background would be recoloured with it.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(rect, fade);
    }
    painter.restore();
}

} // namespace

// The caller deletes the menu after use; the parent is only there for placement and as a last
// owner.
QMenu* makeHideShelfMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(shelfText("Hide Shelf"), menu, [] { Preferences::shared().setShelfEnabled(false); });
    return menu;
}

ShelfTableView::ShelfTableView(ShelfStore& store, QWidget* parent)
    : QListView(parent)
    , m_store(store)
    , m_model(new ShelfListModel(store, this))
{
    setObjectName(QStringLiteral("ShelfTableView"));
    // setModel() gives the view a new selection model, so the selectionChanged connection below
    // must come after it.
    setModel(m_model);
    setItemDelegate(new ShelfRowDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Holds because the row height depends on settings and font alone, not on the item. A height
    // that varied by row would be laid out wrongly with this on.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows draw their own selection.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // A double click opens the clicked row alone, even when more rows are selected.
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const ShelfEntryPtr entry = m_model->entryAt(index.row()))
            openEntries({entry});
    });
    // A run of selected rows is drawn as one block: a row's neighbours change with it.
    connect(
        selectionModel(), &QItemSelectionModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    // These are the settings that the row's size or drawing depends on. One that the delegate
    // starts to read has to join the list, or the rows keep their old look until something else
    // redraws them.
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        static const QStringList shown {QStringLiteral("fontSize"), QStringLiteral("tableIconSize"),
            QStringLiteral("tableGap"), QStringLiteral("truncateAtEnd"), QStringLiteral("themeColorIndex")};
        if (shown.contains(key))
            applySettings();
    });
    applySettings();
}

void ShelfTableView::applySettings()
{
    const Preferences& preferences = Preferences::shared();
    // Starts from the application's font each time and not from the view's own, so the setting
    // does not add up: 10 points and a setting of 2 give 12 however often this runs. Below 6
    // points the size stops shrinking.
    QFont font = QApplication::font(this);
    font.setPointSizeF(std::max(6.0, font.pointSizeF() + preferences.fontSize()));
    setFont(font);
    const int side = ShelfRowDelegate::iconSide();
    setIconSize({side, side});
    // The row height may have changed, which a repaint alone would not show.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void ShelfTableView::focusInEvent(QFocusEvent* event)
{
    // The focus takes the first row when nothing is selected.
    if (!selectionModel()->hasSelection() && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0));
    QListView::focusInEvent(event);
    // The block behind selected rows is stronger with the focus than without, so all of them have
    // to be drawn again, not just the current one.
    viewport()->update();
}

void ShelfTableView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

std::vector<ShelfEntryPtr> ShelfTableView::selectedEntries() const
{
    std::vector<ShelfEntryPtr> entries;
    QModelIndexList selected = selectionModel()->selectedRows();
    // The selection model lists rows in the order of its ranges, not from top to bottom. Sorted,
    // the copied paths and URLs follow the list.
    std::sort(selected.begin(), selected.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : selected)
        if (const ShelfEntryPtr entry = m_model->entryAt(index.row()))
            entries.push_back(entry);
    return entries;
}

std::vector<ShelfEntryPtr> ShelfTableView::affectedEntries() const
{
    // The menu may be open on a row outside the selection, so the two answers can differ while it
    // shows.
    return m_isShowingMenu ? m_affected : selectedEntries();
}

bool ShelfTableView::isAffectedRow(int row) const
{
    const ShelfEntryPtr entry = m_model->entryAt(row);
    // Compares the entries themselves and not row numbers, so the outline stays with an item whose
    // row moves while the menu is open.
    return entry && std::find(m_affected.begin(), m_affected.end(), entry) != m_affected.end();
}

void ShelfTableView::setShowingMenu(bool showing)
{
    if (showing == m_isShowingMenu)
        return;
    m_isShowingMenu = showing;
    // The rows the menu acts on gain or lose their outline.
    viewport()->update();
}

void ShelfTableView::openEntries(const std::vector<ShelfEntryPtr>& entries)
{
    for (const ShelfEntryPtr& entry : entries) {
        if (!isReachable(entry))
            continue;
        // A folder is shown in the key window instead of being handed to another program; with no
        // such window it is skipped. Device folders go in as the whole URL, local ones as a plain
        // path.
        if (entry->item && entry->item->isDirectory) {
            if (States* states = keyWindowStates())
                states->setReplacePath(
                    entry->url().isLocalFile() ? localFilePath(entry->url()) : entry->url().toString());
            continue;
        }
        // A file on a device has no local path to hand to a program, so nothing happens for it
        // here.
        if (!entry->url().isLocalFile())
            continue;
        // Caught for each item, so one that fails is reported and the rest are still opened.
        try {
            Workspace::openURL(entry->url());
        } catch (const std::exception& error) {
            QMessageBox::warning(this, tr("The item cannot be opened"), QString::fromUtf8(error.what()));
        }
    }
}

void ShelfTableView::copyEntries(const std::vector<ShelfEntryPtr>& entries)
{
    const QList<QUrl> urls = reachableURLs(entries);
    // With nothing to copy, the clipboard and the items waiting from an earlier Cut both stay as
    // they are.
    if (urls.isEmpty())
        return;
    Pasteboard::general().writeURLs(urls, false);
    // A paste after a copy copies; what a Cut marked is no longer waiting.
    cutItems().clear();
}

void ShelfTableView::cutEntries(const std::vector<ShelfEntryPtr>& entries)
{
    States* states = keyWindowStates();
    const QList<QUrl> urls = reachableURLs(entries);
    if (!states || urls.isEmpty())
        return;
    // Items already in the Trash are only marked: the paste takes them out of it.
    const bool inTrash = std::any_of(entries.begin(), entries.end(),
        [](const ShelfEntryPtr& entry) { return entry->state == ShelfEntry::State::trashed; });
    // The entries stay and follow their items.
    FileOperation::create(states)->cutViaTrash(urls, inTrash);
}

// One matching item decides for all: of three URLs with one under /Library/CloudStorage/, the
// title is the plain "Cut" when internalCutForCS() is on. With cutViaTrash() off the URLs are not
// looked at.
QString ShelfTableView::cutTitle(const QList<QUrl>& urls)
{
    const Preferences& preferences = Preferences::shared();
    if (!preferences.cutViaTrash())
        return shelfText("Cut");
    const bool cloud = preferences.internalCutForCS()
        && std::any_of(urls.begin(), urls.end(),
            [](const QUrl& url) { return url.toString().contains(QLatin1String("/Library/CloudStorage/")); });
    return cloud ? shelfText("Cut") : shelfText("Cut via Trash");
}

void ShelfTableView::removeEntries(const std::vector<ShelfEntryPtr>& entries)
{
    // All positions are taken from the same unchanged list before anything is removed, since
    // removing one by one would shift those that follow. Entries that have left the store in the
    // meantime are passed over.
    ShelfStore::IndexedEntries pairs;
    for (const ShelfEntryPtr& entry : entries)
        if (const auto found = std::find(m_store.entries().begin(), m_store.entries().end(), entry);
            found != m_store.entries().end())
            pairs.emplace_back(int(found - m_store.entries().begin()), entry);
    if (pairs.empty())
        return;
    // The callback may be unset or may return null; the entries are then removed without an undo
    // step.
    UndoManager* undo = undoManager ? undoManager() : nullptr;
    m_store.removeIndexed(pairs, undo);
    if (undo)
        undo->setActionName(tr("Remove from Shelf"));
}

// Unlike Copy, this includes entries that cannot be reached, as only text is written. An item on a
// device gives the path part of its URL; several paths go one to a line.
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
        if (isReachable(entry) && entry->item)
            items << entry->item;
    if (!states || items.isEmpty())
        return;
    // The window's sheet takes these items before its own selection.
    states->batchRenameFiles = items;
    // The flag comes after the list, so whatever reacts to it finds the items in place.
    states->setBatchRename(true);
}

// Archives either local items or items on a device, not a mixture. All refusals that depend on the
// selection come before the folder is made, so they leave nothing on the disk. Local items go
// straight to compressInto(); device items are copied on the global queue first.
void ShelfTableView::compressEntries(const std::vector<ShelfEntryPtr>& entries, ArchiveFormat format)
{
    States* states = keyWindowStates();
    const std::optional<QUrl> work = workingFolders().appWorkFolderURL();
    const QList<QUrl> urls = reachableURLs(entries);
    if (!states || !work || urls.isEmpty())
        return;
    QList<QUrl> onDevice;
    QSet<QString> deviceNames;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            continue;
        onDevice << url;
        // Their copies share one folder, so the archive names them as the device does.
        const QString name = deviceItemName(url);
        // For example, IMG_1.JPG from two folders of the device would be written to the same path,
        // and one copy would stand for both.
        if (deviceNames.contains(name)) {
            QMessageBox::warning(this, tr("The items cannot be compressed"),
                tr("Two of the items on the iOS device are named “%1”. Compress them one at a time.")
                    .arg(name));
            return;
        }
        deviceNames.insert(name);
    }
    // Passes when none or all of the items are on a device; 2 of 5 is refused.
    if (!onDevice.isEmpty() && onDevice.size() != urls.size()) {
        QMessageBox::warning(this, tr("The items cannot be compressed"),
            tr("Items on an iOS device and items on this computer cannot go into one archive. Compress each "
               "group on its own."));
        return;
    }
    // A folder of its own, so the archive's name is never taken.
    const QString folder
        = localFilePath(*work) + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(
            this, tr("The items cannot be compressed"), tr("The folder “%1” could not be made.").arg(folder));
        return;
    }
    // isSingleFile() tells a file from a folder here: a lone folder still gets an archive of the
    // kind used for several items.
    const bool single = urls.size() == 1 && isSingleFile(entries);
    const QUrl archive
        = compressionTarget(urls, !single, localFileURL(folder), format, tr("Archive")).destination;
    if (onDevice.isEmpty()) {
        // The items are their own sources, and the empty last argument says there are no copies to
        // clear away.
        compressInto(urls, urls, archive, states, {});
        return;
    }
    // Device items are read into a private folder first and the archive is made of those copies.
    const QString copies = folder + QStringLiteral("/.items");
    // The view or the window may be closed while the device is being read. These pointers turn
    // null then; they are tested only back on the main queue, where the objects live.
    const QPointer<ShelfTableView> self = this;
    const QPointer<States> window = states;
    DispatchQueue::global().async([self, window, urls, archive, copies] {
        QList<QUrl> local;
        QString failure;
        try {
            // Closed to other users before the first item is copied in, not after.
            if (!QDir().mkpath(copies)
                || !QFile::setPermissions(
                    copies, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
                throw MyError(tr("The folder “%1” could not be made.").arg(copies));
            for (const QUrl& url : urls) {
                const QString name = deviceItemName(url);
                // The name comes from the device and is about to become part of a local path, so
                // it is checked before it is joined on. One unusable name stops the whole archive.
                if (!isUsableDeviceName(name))
                    throw MyError(
                        tr("The iOS device gives an item the name “%1”, which cannot be used.").arg(name));
                const QString path = copies + QLatin1Char('/') + name;
                copyItemFromAFC(url, path);
                local << localFileURL(path);
            }
        } catch (const std::exception& error) {
            // No exception may leave the queued block, and a message box belongs to the main
            // thread, so the error travels there as text.
            failure = QString::fromUtf8(error.what());
        }
        DispatchQueue::main().async([self, window, urls, local, archive, copies, failure] {
            // Three cases end here: the reading failed, the view is gone, or the window is gone.
            // The copies are removed in each; a message appears only after a failure with a view
            // left to show it.
            if (!failure.isEmpty() || !self || !window) {
                // Started before the message box, which blocks until it is answered, and on the
                // global queue because deleting large copies can take a while.
                DispatchQueue::global().async([copies] { removeDeviceCopiesFolder(copies); });
                if (self && !failure.isEmpty())
                    QMessageBox::warning(self, tr("The items cannot be compressed"),
                        tr("The items could not be read from the iOS device: %1").arg(failure));
                return;
            }
            self->compressInto(urls, local, archive, window, copies);
        });
    });
}

// `shelved` are the URLs as the shelf knows them, `items` the files that go into the archive. They
// are equal for local items; for device items the second list holds the copies, and `copies` names
// the folder to delete afterwards.
void ShelfTableView::compressInto(const QList<QUrl>& shelved, const QList<QUrl>& items, const QUrl& archive,
    States* states, const QString& copies)
{
    // The completion holds the store and not the view, as the archive may be finished after the
    // view has gone. The store therefore has to outlive the operation.
    ShelfStore* store = &m_store;
    const QPointer<States> window = states;
    FileOperation::create(states)->compress(
        items, archive, std::nullopt, [store, shelved, window, copies](const QUrl& made) {
            if (!copies.isEmpty())
                DispatchQueue::global().async([copies] { removeDeviceCopiesFolder(copies); });
            // The compressed items leave only now that their archive exists.
            if (store->removeAfterUse())
                store->remove(shelved, window ? &window->undoManager : nullptr);
            // Keeps the archive from being listed twice if the shelf already holds its URL.
            if (!store->containsURL(made))
                store->add({made});
        });
}

void ShelfTableView::preview()
{
    setFocus(Qt::OtherFocusReason);
    showSharedQuickLookPanel(this);
}

// `entries` only word the titles and settle the single-file wording. What a command acts on is
// asked for again through affectedEntries() when it is validated or run, so an action does not
// hold a list that may have gone stale.
ValidatingMenu* ShelfTableView::makeShelfMenu(const std::vector<ShelfEntryPtr>& entries)
{
    const auto symbol = [](const char* name) {
        return ThemeIcons::icon(ThemeIcons::namesForSymbol(QString::fromLatin1(name)));
    };
    auto* menu = new ValidatingMenu(QString(), this);
    menu->setValidator(this);
    const QPointer<ShelfTableView> self = this;
    QAction* remove = menu->addItem(
        shelfText("Remove from Shelf"),
        [self] {
            if (self)
                self->removeEntries(self->affectedEntries());
        },
        [self] { return self && !self->affectedEntries().empty(); });
    remove->setIcon(symbol("xmark"));
    menu->addSeparator();
    menu->addCommand(shelfText("Open"), Command::open)->setIcon(symbol("arrow.up.forward"));
    auto* openWith = new QAction(symbol("arrow.up.forward.app"), shelfText("Open With"), menu);
    // The tag leads validateMenuItem() to this item, where its submenu is built; until then the
    // action has none.
    ValidatingMenu::setTag(openWith, 2);
    menu->addAction(openWith);
    menu->addSeparator();
    QAction* rename = menu->addItem(
        shelfText("Batch Rename..."),
        [self] {
            if (self)
                self->batchRename(self->affectedEntries());
        },
        [self] { return self && keyWindowStates() && !reachableURLs(self->affectedEntries()).isEmpty(); });
    rename->setIcon(symbol("rectangle.and.pencil.and.ellipsis"));
    menu->addSeparator();
    const bool single = isSingleFile(entries);
    menu->addCommand(shelfText("Compress to ")
                + CompressMenu::formatTitle(
                    ArchiveFormats::displayName(Preferences::shared().lastCompressionFormat()), single),
            Command::compress)
        ->setIcon(symbol("doc.zipper"));
    auto* formats = new ValidatingMenu(shelfText("Compress to"), menu);
    // The submenu needs the validator set for itself as well. Its items carry the format's raw
    // value, which comes back as the argument of compressTo.
    formats->setValidator(this);
    for (ArchiveFormat format : CompressMenu::offeredFormats())
        formats->addCommand(CompressMenu::formatTitle(ArchiveFormats::displayName(format), single),
            Command::compressTo, ArchiveFormats::rawValue(format));
    // Tagged so that the submenu's own entry is enabled by the same rule as the formats within it.
    ValidatingMenu::setTag(menu->addMenu(formats), CompressMenu::compressToTag);
    menu->addSeparator();
    menu->addCommand(shelfText("Quick Look"), Command::preview)->setIcon(symbol("eye"));
    menu->addSeparator();
    menu->addCommand(cutTitle(reachableURLs(entries)), Command::cut)->setIcon(symbol("scissors"));
    QAction* copy = menu->addCommand(shelfText("Copy"), Command::copy);
    copy->setIcon(symbol("doc.on.doc"));
    QAction* copyAsPath = menu->addCommand(shelfText("Copy as Path"), Command::copyAsPath);
    copyAsPath->setIcon(symbol("doc.viewfinder"));
    // Shown in the place of Copy while Alt is held, as in the other context menus.
    (new MenuKeyItems(*menu))->addAlternate(copy, copyAsPath);
    // No sharing service answers on this desktop: the item stays, disabled.
    auto* share = new QAction(symbol("square.and.arrow.up"), shelfText("Share"), menu);
    ValidatingMenu::setTag(share, 3);
    menu->addAction(share);
    return menu;
}

// Picks the rows the menu will act on and leaves the selection alone. On a selected row that is
// the whole selection, on another row just that one. Beside the rows, or when no entry is found,
// only the Hide Shelf menu comes back.
QMenu* ShelfTableView::contextMenuAt(const QPoint& position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return makeHideShelfMenu(this);
    if (selectionModel()->isRowSelected(index.row(), {}))
        m_affected = selectedEntries();
    else if (const ShelfEntryPtr entry = m_model->entryAt(index.row()))
        m_affected = {entry};
    else
        m_affected.clear();
    if (m_affected.empty())
        return makeHideShelfMenu(this);
    return makeShelfMenu(m_affected);
}

void ShelfTableView::mousePressEvent(QMouseEvent* event)
{
    // A secondary click leaves the selection as it is: its menu acts on the clicked row.
    if (event->button() == Qt::RightButton) {
        // The list view would otherwise select the pressed row and lose the selection before the
        // menu opens.
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ShelfTableView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(contextMenuAt(event->pos()));
    // Only the shelf menu is a ValidatingMenu, so opening the Hide Shelf menu outlines no rows.
    const bool shelfMenu = qobject_cast<ValidatingMenu*>(menu.get()) != nullptr;
    // The selection stays as it is; the menu's commands act on the rows it was opened on.
    setShowingMenu(shelfMenu);
    // A chosen action runs before exec() returns, so its command still finds the flag set and acts
    // on the menu's rows. Clearing the flag any earlier would send it to the selection.
    menu->exec(event->globalPos());
    setShowingMenu(false);
}

bool ShelfTableView::validateMenuItem(QAction* item)
{
    const std::vector<ShelfEntryPtr> entries = affectedEntries();
    switch (ValidatingMenu::tagOf(item)) {
    case 2: {
        const QList<QUrl> urls = reachableLocalURLs(entries);
        if (urls.isEmpty())
            return false;
        // The submenu is built anew at each validation, as the programs offered depend on the
        // URLs. The old one is deleted later, because it may still be in use by the event being
        // handled.
        QMenu* old = item->menu();
        QMenu* openWith = makeOpenWithMenu(urls, qobject_cast<QWidget*>(item->parent()));
        openWith->setTitle(item->text());
        openWith->setIcon(item->icon());
        item->setMenu(openWith);
        if (old && old != openWith)
            old->deleteLater();
        return true;
    }
    case 3:
        return false;
    case CompressMenu::compressToTag:
        return validateAction(Command::compressTo);
    default:
        break;
    }
    // An item that carries neither a known tag nor a command stays disabled.
    const std::optional<Command> command = ValidatingMenu::commandOf(item);
    return command && validateAction(*command);
}

void ShelfTableView::performMenuItem(Command command, QAction* item)
{
    performAction(command, ValidatingMenu::argumentOf(item));
}

bool ShelfTableView::respondsToAction(Command action) const
{
    return commandTable().handles(action);
}

// A new command needs a case here as well as an entry in commandTable(): without the case it falls
// to the default and stays disabled.
bool ShelfTableView::validateAction(Command action) const
{
    const std::vector<ShelfEntryPtr> entries = affectedEntries();
    switch (action) {
    case Command::copyAsPath:
        return !entries.empty();
    case Command::open:
    case Command::preview:
    case Command::copy:
        return !reachableURLs(entries).isEmpty();
    case Command::cut:
        return keyWindowStates() && !reachableURLs(entries).isEmpty();
    case Command::compress:
    case Command::compressTo:
        // Asks for the same three things that compressEntries() checks again before it starts.
        return keyWindowStates() && workingFolders().appWorkFolderURL() && !reachableURLs(entries).isEmpty();
    default:
        return false;
    }
}

void ShelfTableView::performAction(Command action, const QVariant& argument)
{
    commandTable().perform(*this, action, affectedEntries(), argument);
}

const CommandDispatch<ShelfTableView, const std::vector<ShelfEntryPtr>&, const QVariant&>&
ShelfTableView::commandTable()
{
    using View = ShelfTableView;
    using Entries = const std::vector<ShelfEntryPtr>&;
    using Argument = const QVariant&;
    // Built once and shared by all views; the handlers capture nothing and get their view as an
    // argument.
    static const CommandDispatch<View, Entries, Argument> table {
        {Command::open, [](View& view, Entries entries, Argument) { view.openEntries(entries); }},
        {Command::preview,
            [](View& view, Entries entries, Argument) {
                // Opened from the menu on rows that are not the selection: the panel shows those rows.
                if (entries != view.selectedEntries()) {
                    // The preview panel gets its items from the selection through
                    // previewEntries(), so the menu's rows have to become the selection first.
                    view.selectionModel()->clearSelection();
                    for (const ShelfEntryPtr& entry : entries)
                        view.selectionModel()->select(
                            view.m_model->index(view.m_model->rowOf(entry)), QItemSelectionModel::Select);
                }
                view.preview();
            }},
        {Command::cut, [](View& view, Entries entries, Argument) { view.cutEntries(entries); }},
        {Command::copy, [](View& view, Entries entries, Argument) { view.copyEntries(entries); }},
        {Command::copyAsPath, [](View& view, Entries entries, Argument) { view.copyPaths(entries); }},
        {Command::compress,
            [](View& view, Entries entries, Argument) {
                view.compressEntries(entries, Preferences::shared().lastCompressionFormat());
            }},
        {Command::compressTo,
            [](View& view, Entries entries, Argument argument) {
                // The chosen format becomes the remembered one.
                if (const std::optional<ArchiveFormat> chosen
                    = ArchiveFormats::fromRawValue(argument.toString()))
                    Preferences::shared().setLastCompressionFormat(*chosen);
                // A raw value that names no format leaves the setting alone, and the remembered
                // format is used.
                view.compressEntries(entries, Preferences::shared().lastCompressionFormat());
            }},
    };
    return table;
}

// The panel's item numbers are positions in this list. It is made afresh for each question, and
// the sort by row keeps the numbering the same as long as the selection does not change.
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
    // For a device item the panel may know the local copy that previewItemAt() handed out, so the
    // URL is turned back into the shelf's own before it is compared.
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
    beginDeviceFilePreviews();
    panel->setDataSource(this);
    panel->setDelegate(this);
}

void ShelfTableView::endPreviewPanelControl(PreviewPanel* panel)
{
    endDeviceFilePreviews();
    // Another view may have taken the panel over already; only what still points to this view is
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
    // The selection can shrink between the panel's count and its request, so the index is checked
    // against the present list.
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
    // A row scrolled out of sight has no place on the screen to grow from, and an empty rectangle
    // says so.
    if (!viewport()->rect().intersects(row))
        return {};
    const QRect icon = QStyle::visualRect(layoutDirection(), row, ShelfRowDelegate::iconRect(row));
    // Row rectangles are in the viewport's coordinates, so the viewport and not the view maps
    // them.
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
    // The arrows step through the shelf while the panel is in front, going round at either end.
    if (event->type() != QEvent::KeyPress)
        return false;
    const bool forward = event->key() == Qt::Key_Down || event->key() == Qt::Key_Right;
    const bool backward = event->key() == Qt::Key_Up || event->key() == Qt::Key_Left;
    QModelIndexList selected = selectionModel()->selectedRows();
    const int rows = m_model->rowCount();
    if ((!forward && !backward) || selected.isEmpty() || rows == 0)
        return false;
    std::sort(selected.begin(), selected.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Steps from the selection's edge in the direction of travel. Of 5 rows with 1 to 3 selected,
    // forward gives 4 and backward 0; from 4 forward (4 + 1) % 5 is 0, and from 0 backward (0 - 1
    // + 5) % 5 is 4. Adding `rows` keeps the remainder from going negative.
    const int row = forward ? (selected.last().row() + 1) % rows : (selected.first().row() - 1 + rows) % rows;
    setCurrentIndex(m_model->index(row));
    // Makes this row the whole selection, whatever the held modifiers made of the call before.
    selectionModel()->select(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    // Asking for shared() without this test could create a panel just to reload it.
    if (PreviewPanel::sharedExists())
        PreviewPanel::shared()->reloadData();
    return true;
}

bool ShelfTableView::event(QEvent* event)
{
    // Accepting the override makes Qt deliver the key to keyPressEvent() instead of to a window
    // shortcut on the same key, so Delete in the shelf takes rows off it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held
            = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && held == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QListView::event(event);
}

void ShelfTableView::keyPressEvent(QKeyEvent* event)
{
    // Only these three modifiers count. The keypad flag is left out, so the keypad's Enter and
    // Delete work like the others.
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Modifiers must be absent because Shift+Delete is also a standard key for Cut on some
    // platforms and has to reach that branch below.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && held == Qt::NoModifier) {
        removeEntries(selectedEntries());
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && held == Qt::NoModifier) {
        openEntries(selectedEntries());
        return;
    }
    // Shift or Alt with Space still looks (Ctrl+Space stays the view's own selection toggle); with
    // nothing selected the view has the key.
    if (event->key() == Qt::Key_Space && !held.testFlag(Qt::ControlModifier)
        && selectionModel()->hasSelection()) {
        const std::vector<ShelfEntryPtr> entries = selectedEntries();
        if (std::any_of(entries.begin(), entries.end(), isReachable))
            preview();
        // The key is used up even when none of the selected items can be previewed; passed on, it
        // would reach the view's own handling of Space.
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copyEntries(selectedEntries());
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cutEntries(selectedEntries());
        return;
    }
    QListView::keyPressEvent(event);
}

// Draws the dragged rows' icons and names as they lie in the list, around the row under the
// pointer. The rows may come unsorted and repeated; with none reachable the picture stays null and
// startDrag() sets no pixmap.
ShelfDragPicture ShelfTableView::dragPicture(const QList<int>& rows, const QPoint& pointer) const
{
    // Rows that cannot be reached are not dragged.
    QList<int> dragged;
    for (int row : rows)
        if (const ShelfEntryPtr entry = m_model->entryAt(row); entry && isReachable(entry))
            dragged << row;
    std::sort(dragged.begin(), dragged.end());
    dragged.erase(std::unique(dragged.begin(), dragged.end()), dragged.end());
    if (dragged.isEmpty())
        return {};
    // Off the rows this is -1, which is not among the dragged ones, so the first dragged row
    // becomes the anchor.
    const int pointerRow = indexAt(pointer).row();
    const int anchor = dragged.contains(pointerRow) ? pointerRow : dragged.first();
    // Keeps a drag of thousands of rows from making a huge pixmap. With row 20 as the anchor, rows
    // 8 to 32 are drawn. The anchor itself passes the test, so the list is not empty.
    QList<int> drawn;
    for (int row : std::as_const(dragged))
        if (std::abs(row - anchor) <= dragRowsAround)
            drawn << row;

    // The view's own row height, so the picture lines up with the list; computed directly when the
    // view gives no height.
    const int step = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : ShelfRowDelegate::rowHeight(fontMetrics());
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const QRect rowRect(0, 0, viewport()->width(), step);
    const QRect icon = ShelfRowDelegate::iconRect(rowRect);
    const int labelLeft = ShelfRowDelegate::textLeft(rowRect);
    const QFontMetrics metrics(font());
    int width = 0;
    for (int row : std::as_const(drawn)) {
        const QString name = m_model->index(row).data().toString();
        const int label = std::min(int(std::ceil(metrics.horizontalAdvance(name))), widestDragLabel);
        // The picture is as wide as its widest row: names 80 and 100 wide, starting at 42, give 42
        // + 100 + 2 = 144.
        width = std::max(width, labelLeft + label + 2);
    }
    const int top = drawn.first();
    // Rows between the dragged ones keep their room and stay transparent: rows 2, 3 and 6 at a
    // step of 33 make (6 - 2 + 1) * 33 = 165.
    const int height = (drawn.last() - top + 1) * step;
    const qreal ratio = devicePixelRatioF();
    ShelfDragPicture picture;
    // Allocated in device pixels, painted in logical points: at a ratio of 2 a picture 144 wide
    // has 288 pixels across.
    picture.pixmap = QPixmap(QSize(width, height) * ratio);
    picture.pixmap.setDevicePixelRatio(ratio);
    picture.pixmap.fill(Qt::transparent);
    QPainter painter(&picture.pixmap);
    const QColor labelColor = palette().color(QPalette::WindowText);
    // Mirroring happens within the picture, which is usually narrower than the viewport.
    const QRect whole(0, 0, width, height);
    for (int row : std::as_const(drawn)) {
        const QModelIndex index = m_model->index(row);
        const int y = (row - top) * step;
        const QRect iconAt = icon.translated(0, y);
        index.data(Qt::DecorationRole)
            .value<QIcon>()
            .paint(&painter, mirrored ? QStyle::visualRect(Qt::RightToLeft, whole, iconAt) : iconAt,
                Qt::AlignCenter);
        const QString name = index.data().toString();
        const int label = std::min(int(std::ceil(metrics.horizontalAdvance(name))), widestDragLabel);
        if (label <= 0)
            continue;
        const QRect labelAt(labelLeft, y, label, step);
        drawDragLabel(painter, name, font(), labelColor,
            mirrored ? QStyle::visualRect(Qt::RightToLeft, whole, labelAt) : labelAt, mirrored);
    }
    // The painter has to let go of the pixmap before the picture is handed on.
    painter.end();
    // The pointer keeps its place on its row; the other rows lie above and below as in the list.
    const QRect anchorRect = visualRect(m_model->index(anchor));
    const int xInRow
        = mirrored ? width - (anchorRect.right() - pointer.x()) : pointer.x() - anchorRect.left();
    // With anchor row 6, top row 2, a step of 33 and the pointer 10 below its row's top, the hot
    // spot is at 4 * 33 + 10 = 142. Sideways it is held within the picture, since the pointer may
    // be right of where a short name ends.
    picture.hotSpot
        = QPoint(std::clamp(xInRow, 0, width), (anchor - top) * step + (pointer.y() - anchorRect.top()));
    return picture;
}

void ShelfTableView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    QMimeData* data = m_model->mimeData(indexes);
    if (!data)
        return;
    // Read before the drag takes the data over; these are the URLs that may leave the shelf once
    // the drop is done.
    const QList<QUrl> urls = Pasteboard::itemURLs(data);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        rows << index.row();
    // The pointer is taken in the viewport's coordinates, the ones that indexAt() and visualRect()
    // use.
    const ShelfDragPicture picture = dragPicture(rows, viewport()->mapFromGlobal(QCursor::pos()));
    if (!picture.pixmap.isNull()) {
        drag->setPixmap(picture.pixmap);
        drag->setHotSpot(picture.hotSpot);
    }
    const Qt::DropAction done = drag->exec(supportedActions, Qt::CopyAction);
    // Items used elsewhere leave the shelf when the user asked for that; a drop within the shelf
    // only reorders.
    QWidget* target = qobject_cast<QWidget*>(drag->target());
    // A drop in another program leaves no target widget and so counts as use elsewhere.
    const bool withinShelf = target && (target == viewport() || isAncestorOf(target));
    // An ignored drag was cancelled or refused, and its items stay on the shelf.
    if (done != Qt::IgnoreAction && !withinShelf && m_store.removeAfterUse())
        m_store.remove(urls, undoManager ? undoManager() : nullptr);
}
