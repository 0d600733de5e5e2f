// The archive outline's commands, their validation and its context menu.

#include "model/dirs/DirItem.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "views/archives/ArchiveDataSource.h"
#include "views/archives/ArchiveOutlineView.h"
#include "views/menus/MenuKeyItems.h"
#include "views/menus/OpenWithMenu.h"
#include "views/operations/DeleteConfirmation.h"

#include <QFileInfo>
#include <QPainter>

namespace {

// Must not be 0: validateMenuItem takes tag 0 for an ordinary command item and refuses an item
// whose tag is neither 0 nor this one.
constexpr int openWithTag = 2;
// Dynamic property under which makeEncodingMenu keeps the code page's number on its action.
const char* const codePageProperty = "archiveCodePage";

// The mark of the encoding chosen automatically: a short dash where a check mark would be.
QIcon mixedStateMark(const QPalette& palette)
{
    QPixmap mark(16, 16);
    // A new QPixmap holds undefined pixels, so it is cleared before the line is drawn.
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setPen(QPen(palette.color(QPalette::WindowText), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 8), QPointF(12, 8));
    return QIcon(mark);
}

} // namespace

// Works from the facts alone and touches no view, so the main menu and the context menu share one
// set of rules. A command not named in the switch is allowed.
bool validateArchiveCommand(Command command, const ArchiveCommandFacts& facts)
{
    // Extracting counts as a write although it leaves the archive as it is: its output goes beside
    // the archive, which for an archive in the Trash would be the Trash itself.
    const bool writes = command == Command::trash || command == Command::rm || command == Command::paste
        || command == Command::rename || command == Command::moveItemHere || command == Command::pasteIntoDir
        || command == Command::unarchive;
    if (facts.archiveInTrash && writes)
        return false;
    // Reading the clipboard facts is not enough for a paste: a search, a running query or a
    // read-only archive also rules it out.
    const bool pasteAllowed
        = !facts.searching && !facts.querying && !facts.readOnlyArchive && facts.clipboardHasFiles;
    switch (command) {
    case Command::preview:
    case Command::copy:
        return facts.hasEntries;
    // Folders alone do not enable Open. A selection of one folder and one file does, and
    // performAction then opens just the file.
    case Command::open:
        return facts.hasFileEntries;
    case Command::trash:
    case Command::rm:
        return facts.hasEntries && !facts.searching && !facts.readOnlyArchive;
    // Stricter than trash and rm: exactly one picked entry, and no query still running.
    case Command::rename:
        return facts.hasOneEntry && !facts.searching && !facts.querying && !facts.readOnlyArchive;
    case Command::paste:
    case Command::moveItemHere:
        return pasteAllowed;
    case Command::pasteIntoDir:
        return pasteAllowed && facts.hasCommonFolder;
    case Command::deselectAll:
        return false;
    // Extract ends here, so it stays available while searching and for read-only archives.
    default:
        return true;
    }
}

// Expands the picked items into pairs of entry and relative path. A path without a slash marks an
// entry that was picked itself, and affectedPaths, pickedFileEntries and commandFacts all rely on
// that.
QList<ArchiveItemWithPath> ArchiveOutlineView::affectedItemsOf(const QList<MutableArchiveItemPtr>& picked)
{
    QList<ArchiveItemWithPath> all;
    for (const MutableArchiveItemPtr& item : picked)
        all.append(archiveItemDescendants(item));
    // An entry reached twice (itself selected inside a selected folder) keeps its longer path.
    QHash<QString, qsizetype> longest;
    // The first pass finds the greatest path length per entry, the second keeps the pairs that
    // reach it. If docs/a.txt turns up both as "docs/a.txt" (10 characters) and as "a.txt" (5),
    // the longer one stays. It contains a slash, so the file no longer counts as picked and is not
    // handled a second time beside its folder. Pairs of equal length are both kept.
    for (const ArchiveItemWithPath& pair : std::as_const(all)) {
        qsizetype& length = longest[pair.first->path];
        length = std::max(length, pair.second.size());
    }
    QList<ArchiveItemWithPath> kept;
    for (const ArchiveItemWithPath& pair : std::as_const(all)) {
        if (pair.second.size() >= longest.value(pair.first->path))
            kept.append(pair);
    }
    return kept;
}

// Finds the folder that holds all the items and is itself one of them, or null. For docs, docs/a
// and docs/b/c the shared part is "docs", and that item is returned. For docs/a and docs/b alone
// the shared part is the same, but no item has that path, so the result is null.
MutableArchiveItemPtr ArchiveOutlineView::commonFolder(const QList<MutableArchiveItemPtr>& items)
{
    if (items.isEmpty())
        return nullptr;
    if (items.size() == 1)
        return items.first()->isDirectory ? items.first() : nullptr;
    QList<QStringList> pieces;
    qsizetype shortest = std::numeric_limits<qsizetype>::max();
    for (const MutableArchiveItemPtr& item : items) {
        // Empty pieces are dropped, so "docs/" and "docs" both split into one piece.
        pieces.append(item->path.split(u'/', Qt::SkipEmptyParts));
        shortest = std::min(shortest, pieces.last().size());
    }
    // A path with no pieces at all leaves nothing to share.
    if (shortest < 1)
        return nullptr;
    qsizetype shared = 0;
    // The bound is tested first, since path[shared] would run past the end of the shortest path.
    // Whole pieces are compared, so "doc" and "docs" share nothing.
    while (shared < shortest && std::all_of(pieces.cbegin(), pieces.cend(), [&](const QStringList& path) {
        return path[shared] == pieces.first()[shared];
    }))
        ++shared;
    if (shared == 0)
        return nullptr;
    const QString prefix = pieces.first().mid(0, shared).join(u'/');
    for (const MutableArchiveItemPtr& item : items) {
        // A folder's path may be written with or without its closing slash.
        if (item->isDirectory && (item->path == prefix || item->path == prefix + u'/'))
            return item;
    }
    return nullptr;
}

// Empty when no directory is current. Callers that need a file on disk test isLocalFile() on the
// result, which is false for an empty URL.
QUrl ArchiveOutlineView::archiveUrl() const
{
    return m_global && m_global->currDir() ? m_global->currDir()->destinationUrl : QUrl();
}

QList<QUrl> ArchiveOutlineView::clipboardFiles() const
{
    // Files only: other kinds of item have no place in an archive.
    QList<QUrl> files;
    for (const QUrl& url : Pasteboard::general().fileURLs()) {
        if (url.isLocalFile() && !localFilePath(url).isEmpty())
            files.append(url);
    }
    return files;
}

// With docs picked, affectedItems holds "docs" and also "docs/a.txt", but the result names just
// docs. Listing both would give the operation the same entry twice.
QStringList ArchiveOutlineView::affectedPaths() const
{
    // The picked entries; the operations take everything below each of them along.
    QStringList paths;
    for (const auto& [item, relative] : affectedItems) {
        if (!relative.contains(u'/'))
            paths.append(item->path);
    }
    return paths;
}

// Gathers the state that validateArchiveCommand judges. It reads affectedItems as it stands, so
// callers bring that up to date first.
ArchiveCommandFacts ArchiveOutlineView::commandFacts() const
{
    ArchiveCommandFacts facts;
    facts.hasEntries = !affectedItems.isEmpty();
    facts.hasFileEntries = !pickedFileEntries().isEmpty();
    // Counts picked entries, not their contents: one folder with fifty files in it is still one
    // entry and can be renamed.
    facts.hasOneEntry = std::count_if(affectedItems.cbegin(), affectedItems.cend(),
                            [](const ArchiveItemWithPath& pair) { return !pair.second.contains(u'/'); })
        == 1;
    if (m_global) {
        facts.searching = m_global->isSearching();
        facts.querying = m_global->isQuerying;
        if (const DirItemPtr& dir = m_global->currDir()) {
            facts.archiveInTrash = dir->isInTrash;
            facts.readOnlyArchive = dir->isReadOnlyArchive;
        }
    }
    facts.clipboardHasFiles = Pasteboard::general().hasFileURL();
    // The contents go in along with the picked entries. A single picked folder is still found,
    // because its own path is the part they all share.
    QList<MutableArchiveItemPtr> entries;
    for (const ArchiveItemWithPath& pair : affectedItems)
        entries.append(pair.first);
    facts.hasCommonFolder = commonFolder(entries) != nullptr;
    return facts;
}

// While the context menu is up, affectedItems belongs to the clicked row, which need not be
// selected. Reading the selection then would make the command act on other entries than those the
// menu was built for.
void ArchiveOutlineView::refreshAffectedItems()
{
    if (!m_showingMenu)
        affectedItems = affectedItemsOf(selectedArchiveItems());
}

// Goes together with the switch in performAction: a command added there must be listed here too.
// Command::nothing is claimed but has no effect when performed.
bool ArchiveOutlineView::respondsToAction(Command action) const
{
    switch (action) {
    case Command::trash:
    case Command::rm:
    case Command::unarchive:
    case Command::preview:
    case Command::open:
    case Command::copy:
    case Command::rename:
    case Command::paste:
    case Command::moveItemHere:
    case Command::pasteIntoDir:
    case Command::selectAll:
    case Command::deselAll:
    case Command::deselectAll:
    case Command::selectFirst:
    case Command::nothing:
        return true;
    default:
        return false;
    }
}

bool ArchiveOutlineView::validateAction(Command action) const
{
    // The check is const, yet it must judge the present selection, so affectedItems is refreshed
    // through the cast.
    const_cast<ArchiveOutlineView*>(this)->refreshAffectedItems();
    const ArchiveCommandFacts facts = commandFacts();
    // The main menu's Extract takes the selected entries; the whole archive is the context menu's.
    if (action == Command::unarchive && !facts.hasEntries)
        return false;
    return validateArchiveCommand(action, facts);
}

// Gives the move command a title that fits the clipboard: one URL yields the singular, none or
// several the plural. Other commands return nullopt.
std::optional<CommandForm> ArchiveOutlineView::commandForm(Command action) const
{
    if (action != Command::moveItemHere)
        return std::nullopt;
    const qsizetype count = Pasteboard::general().fileURLs().size();
    return CommandForm {Command::moveItemHere, count == 1 ? tr("Move Item Here") : tr("Move Items Here"),
        QStringLiteral("arrow.forward.page.on.clipboard")};
}

bool ArchiveOutlineView::validateMenuItem(QAction* item)
{
    if (ValidatingMenu::tagOf(item) == openWithTag) {
        // With nothing picked the submenu is for the archive. With folders alone picked there is
        // no file to hand to an application, so the item is disabled.
        if (!archiveUrl().isLocalFile() || (!affectedItems.isEmpty() && pickedFileEntries().isEmpty()))
            return false;
        // Made afresh at every opening, for the picked entries, else for the archive itself.
        if (QMenu* previous = item->menu())
            previous->deleteLater();
        item->setMenu(
            affectedItems.isEmpty() ? makeOpenWithMenu({archiveUrl()}, this) : makeEntriesOpenWithMenu(this));
        return true;
    }
    if (ValidatingMenu::tagOf(item) != 0)
        return false;
    const std::optional<Command> command = ValidatingMenu::commandOf(item);
    if (!command)
        return true;
    refreshAffectedItems();
    // Calls the shared rules directly and not validateAction, which refuses Extract when nothing
    // is picked. Extract All depends on this difference.
    return validateArchiveCommand(*command, commandFacts());
}

void ArchiveOutlineView::performMenuItem(Command command, QAction*)
{
    performAction(command, {});
}

void ArchiveOutlineView::performAction(Command action, const QVariant&)
{
    // Commands can arrive without a validation before them, so the selection is read again here;
    // with the context menu up this changes nothing.
    refreshAffectedItems();
    switch (action) {
    case Command::trash:
        trash();
        break;
    case Command::rm:
        remove();
        break;
    case Command::unarchive:
        unarchive();
        break;
    case Command::preview:
        preview();
        break;
    case Command::open:
        openEntries(pickedFileEntries());
        break;
    case Command::copy:
        copyEntries();
        break;
    case Command::rename:
        renameEntry();
        break;
    case Command::paste:
        paste();
        break;
    case Command::moveItemHere:
        moveItemHere();
        break;
    case Command::pasteIntoDir:
        pasteIntoDir();
        break;
    case Command::selectAll:
        selectAll();
        break;
    case Command::deselAll:
    case Command::deselectAll:
        clearSelection();
        break;
    case Command::selectFirst:
        // Leaves an existing selection alone and does nothing in an empty archive.
        if (selectionModel() && !selectionModel()->hasSelection() && model() && model()->rowCount() > 0)
            selectionModel()->select(
                model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        break;
    default:
        break;
    }
}

// Starts the inline editor on the first picked entry, skipping the contents that affectedItems
// also lists.
void ArchiveOutlineView::renameEntry()
{
    for (const auto& [item, relative] : std::as_const(affectedItems)) {
        if (relative.contains(u'/'))
            continue;
        const QModelIndex name = dataSource()->indexOfPath(item->path);
        if (!name.isValid())
            return;
        // The row is scrolled into view and made current before the editor opens on it.
        scrollTo(name);
        setCurrentIndex(name);
        edit(name);
        return;
    }
}

void ArchiveOutlineView::trash()
{
    const QStringList paths = affectedPaths();
    if (!paths.isEmpty())
        FileOperation::create(m_global)->moveArchiveEntriesToTrash(paths, archiveUrl());
}

void ArchiveOutlineView::remove()
{
    const QStringList paths = affectedPaths();
    QStringList names;
    // Takes the last piece that is not empty, so "docs/sub/" is shown as "sub" and not as an empty
    // name.
    for (const QString& path : paths)
        names << displayedFileName(path.section(u'/', -1, -1, QString::SectionSkipEmpty));
    // The order matters: with no paths the test stops before the question is put to the user.
    if (!paths.isEmpty() && confirmPermanentDeletion(window(), false, names))
        FileOperation::create(m_global)->deleteArchiveEntries(paths, archiveUrl());
}

void ArchiveOutlineView::unarchive()
{
    const QUrl archive = archiveUrl();
    if (!archive.isLocalFile())
        return;
    // For an archive at /data/pics.zip this is /data.
    const QString besideArchive = QFileInfo(localFilePath(archive)).path();
    // No picked entries means the whole archive, as with Extract All.
    if (affectedItems.isEmpty()) {
        FileOperation::create(m_global)->extractArchive(archive, besideArchive);
        return;
    }
    // The picked entries in a new folder beside the archive, never loose among the files there.
    FileOperation::create(m_global)->extractArchiveEntries(affectedPaths(), archive, besideArchive, true);
}

// Adds the clipboard's files at the archive's top level, which the empty destination stands for.
// Names inside the archive are taken relative to the files' common parent.
void ArchiveOutlineView::paste()
{
    const QList<QUrl> files = clipboardFiles();
    const std::optional<QUrl> parent = commonParentURL(files);
    // Files without a shared folder cannot be named inside the archive.
    if (files.isEmpty() || !parent)
        return;
    FileOperation::create(m_global)->addEntriesToArchive(files, *parent, archiveUrl(), QString());
    // Reached only once an add has been started; the early return above leaves both cut lists as
    // they were.
    cutItems().clear();
    cutToTrashItems().clear();
}

// Like paste(), but into the folder found among the affected entries. It is the same search that
// commandFacts makes, repeated because the command needs the folder itself and not just the fact
// that there is one.
void ArchiveOutlineView::pasteIntoDir()
{
    const QList<QUrl> files = clipboardFiles();
    QList<MutableArchiveItemPtr> entries;
    for (const ArchiveItemWithPath& pair : std::as_const(affectedItems))
        entries.append(pair.first);
    const MutableArchiveItemPtr folder = commonFolder(entries);
    const std::optional<QUrl> parent = commonParentURL(files);
    if (files.isEmpty() || !folder || !parent)
        return;
    FileOperation::create(m_global)->addEntriesToArchive(files, *parent, archiveUrl(), folder->path);
    cutItems().clear();
    cutToTrashItems().clear();
}

void ArchiveOutlineView::moveItemHere()
{
    // A file cannot be moved to a path inside another file: the files are added as Paste adds them,
    // and those the archive then holds whole go to the Trash, so that undo can bring both back.
    const QList<QUrl> files = clipboardFiles();
    const std::optional<QUrl> parent = commonParentURL(files);
    if (files.isEmpty() || !parent)
        return;
    // The callback may run when the States object is already gone, so it holds a guarded pointer
    // and not this view or a bare pointer.
    QPointer<States> global = m_global;
    FileOperation::create(m_global)->addEntriesToArchive(
        files, *parent, archiveUrl(), QString(), std::nullopt, [global](const QList<QUrl>& added) {
            // Only the files reported as added are moved, not the whole clipboard list; if none
            // were, no trash operation is started.
            if (global && !added.isEmpty())
                FileOperation::create(global)->moveToTrash(added);
        });
}

// Sets affectedItems from the click before building anything. A click on a selected row takes the
// whole selection, one on an unselected row takes that row and its contents without changing the
// selection, and one on blank space takes nothing, which stands for the archive as a whole. May
// return null.
ValidatingMenu* ArchiveOutlineView::makeContextMenu(const QPoint& viewportPoint)
{
    const QModelIndex clicked = indexAt(viewportPoint);
    const MutableArchiveItemPtr clickedItem = itemAt(clicked);
    if (clickedItem && isRowOfIndexSelected(clicked)) {
        affectedItems = affectedItemsOf(selectedArchiveItems());
    } else if (!clickedItem) {
        affectedItems.clear();
        setTarget(true);
    } else {
        affectedItems = archiveItemDescendants(clickedItem);
    }
    const bool entries = !affectedItems.isEmpty();
    // While a search or query runs, a click on blank space gets no menu.
    if (!entries && m_global && (m_global->isSearching() || m_global->isQuerying)) {
        // contextMenuEvent returns early on a null menu, so the mark set a few lines above has to
        // be taken off here.
        setTarget(false);
        return nullptr;
    }
    auto* menu = new ValidatingMenu(QString(), this);
    // Makes validateMenuItem of this view decide which items are enabled.
    menu->setValidator(this);
    const auto add = [menu](Command command, const QString& title, const char* name) {
        QAction* item = menu->addCommand(title, command);
        item->setObjectName(QLatin1String(name));
        if (const QString symbol = Commands::symbol(command); !symbol.isEmpty())
            item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol)));
        return item;
    };
    const auto addOpenWith = [menu] {
        QAction* item = menu->addAction(tr("Open With"));
        item->setObjectName(QStringLiteral("openWith"));
        ValidatingMenu::setTag(item, openWithTag);
        // An empty placeholder that makes the action a submenu; validateMenuItem puts the real one
        // in its place.
        item->setMenu(new QMenu(menu));
    };
    const DirItemPtr dir = m_global ? m_global->currDir() : nullptr;
    // Folders open in the outline itself: Open is for files.
    if (!pickedFileEntries().isEmpty()) {
        add(Command::open, tr("Open"), "open");
        addOpenWith();
        menu->addSeparator();
    }
    // In the Trash the menu offers reading commands and nothing that writes. Open With is added
    // here only when nothing is picked, so it cannot appear twice.
    if (dir && dir->isInTrash) {
        if (entries) {
            add(Command::preview, tr("Quick Look"), "preview");
            add(Command::copy, tr("Copy"), "copy");
        } else {
            addOpenWith();
        }
        return menu;
    }
    const bool readOnly = dir && dir->isReadOnlyArchive;
    const bool clipboardHasFiles = Pasteboard::general().hasFileURL();
    auto* keys = new MenuKeyItems(*menu);
    if (entries && !readOnly) {
        // The two items are added in separate statements because C++ does not fix the order in
        // which arguments are evaluated; as arguments of one call they could land in the menu
        // either way round.
        QAction* trashItem = add(Command::trash, tr("Move to Trash"), "trash");
        keys->addAlternate(trashItem, add(Command::rm, tr("Delete Permanently"), "rm"));
        menu->addSeparator();
    }
    if (entries) {
        add(Command::unarchive, tr("Extract"), "extract");
        add(Command::preview, tr("Quick Look"), "preview");
        menu->addSeparator();
        if (!readOnly)
            add(Command::rename, tr("Rename"), "rename");
        add(Command::copy, tr("Copy"), "copy");
    } else {
        add(Command::unarchive, tr("Extract All"), "extractAll");
        menu->addSeparator();
        addOpenWith();
        // The encoding concerns the archive's names as a whole, so it is offered only when no
        // entry is picked and the archive has legacy names.
        if (m_global && m_global->archiveLegacyNames)
            menu->addMenu(makeEncodingMenu(menu))->setObjectName(QStringLiteral("filenameEncodingItem"));
    }
    menu->addSeparator();
    if (clipboardHasFiles && !readOnly) {
        QAction* pasteItem = add(Command::paste, tr("Paste"), "paste");
        keys->addAlternate(pasteItem, add(Command::moveItemHere, tr("Move Item Here"), "moveItemHere"));
        QList<MutableArchiveItemPtr> picked;
        for (const ArchiveItemWithPath& pair : std::as_const(affectedItems))
            picked.append(pair.first);
        // The test behind hasCommonFolder, used here to leave the item out instead of showing it
        // disabled. With nothing picked the list is empty and the answer is null.
        if (commonFolder(picked))
            add(Command::pasteIntoDir, tr("Paste into Folder"), "pasteIntoDir");
    }
    return menu;
}

// Marks are set once, while building, and the context menu builds this afresh each time. An
// encoding the user chose gets a check mark; one found automatically gets the dash, and the check
// mark goes to Automatic.
QMenu* ArchiveOutlineView::makeEncodingMenu(QWidget* parent)
{
    auto* menu = new QMenu(tr("Filename Encoding"), parent);
    menu->setObjectName(QStringLiteral("filenameEncoding"));
    // Holding a shared pointer keeps the names alive while the menu is filled, even if the state
    // is given others.
    const std::shared_ptr<const LegacyNames> legacy = m_global ? m_global->archiveLegacyNames : nullptr;
    QPointer<ArchiveOutlineView> self(this);
    QAction* automatic = menu->addAction(tr("Automatic"), this, [self] {
        if (self)
            self->setArchiveNameEncoding(std::nullopt);
    });
    automatic->setObjectName(QStringLiteral("automatic"));
    automatic->setCheckable(true);
    automatic->setChecked(legacy && !legacy->isOverridden);
    menu->addSeparator();
    for (const LegacyCodePage codePage : LegacyNames::selectableEncodings()) {
        QAction* item = menu->addAction(LegacyCodePages::displayName(codePage), this, [self, codePage] {
            if (self)
                self->setArchiveNameEncoding(codePage);
        });
        item->setProperty(codePageProperty, int(codePage));
        // Only code pages every name of the archive decodes in.
        item->setEnabled(legacy && legacy->decodesAll(codePage));
        if (legacy && legacy->encoding == codePage) {
            if (legacy->isOverridden) {
                // Just the chosen code page is made checkable, so the others show no empty check
                // box.
                item->setCheckable(true);
                item->setChecked(true);
            } else {
                item->setIcon(mixedStateMark(palette()));
                // Some platforms and settings hide icons in menus; without this the dash could be
                // missing there.
                item->setIconVisibleInMenu(true);
            }
        }
    }
    return menu;
}

// Records the choice for this archive's names, nullopt meaning automatic, and then announces it.
void ArchiveOutlineView::setArchiveNameEncoding(std::optional<LegacyCodePage> codePage)
{
    if (!m_global || !m_global->archiveLegacyNames)
        return;
    LegacyNames::recordChoice(codePage, m_global->archiveLegacyNames->names);
    // A counter gives a new value each time, even when the same encoding is chosen twice. It moves
    // after the choice is recorded, so code reacting to it can already find that choice.
    m_global->setArchiveNameEncodingChanged(m_global->archiveNameEncodingChanged() + 1);
}

void ArchiveOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    ValidatingMenu* menu = makeContextMenu(event->pos());
    // Accepted even when there is no menu, since an ignored context menu event would go on to the
    // parent widget.
    event->accept();
    if (!menu)
        return;
    QPointer<ArchiveOutlineView> self(this);
    // From here until the menu closes, validation and commands must work on the entries
    // makeContextMenu picked.
    setShowingMenu(true);
    menu->exec(event->globalPos());
    delete menu;
    if (!self)
        return;
    setShowingMenu(false);
    // Takes off the whole-archive mark that a click on blank space put on.
    setTarget(false);
}

void ArchiveOutlineView::preview()
{
    showSharedQuickLookPanel(this);
}

bool ArchiveOutlineView::acceptsPreviewPanelControl(PreviewPanel*)
{
    return true;
}

// Makes the entries' data source feed the panel and this view answer for its keys, source frame
// and transition picture.
void ArchiveOutlineView::beginPreviewPanelControl(PreviewPanel* panel)
{
    m_previewPanel = panel;
    panel->setDataSource(dataSource());
    panel->setDelegate(this);
}

// Lets go only of what is still this view's own: if another view has already taken the panel, its
// data source and delegate stay in place.
void ArchiveOutlineView::endPreviewPanelControl(PreviewPanel* panel)
{
    if (panel->dataSource() == dataSource())
        panel->setDataSource(nullptr);
    if (panel->delegate() == this)
        panel->setDelegate(nullptr);
    if (m_previewPanel == panel)
        m_previewPanel = nullptr;
}

// Returns the screen rectangle of the entry's icon, or an empty one when the entry has no visible
// row. It also has a side effect: if the view is hidden or has no window, the panel is closed.
QRect ArchiveOutlineView::sourceFrameOnScreen(PreviewPanel* panel, const QUrl& item)
{
    if (!window() || !isVisible()) {
        if (panel)
            panel->close();
        return {};
    }
    // The entry whose copy the item is; only a row on screen has an icon to start from.
    for (const MutableArchiveItemPtr& entry : selectedArchiveItems()) {
        const std::optional<QUrl> copy = entry->tmpFileUrl();
        // Entries without an extracted copy are passed over. Paths are compared in encoded form
        // without a closing slash, so a folder's URL matches however it was written.
        if (!copy
            || copy->adjusted(QUrl::StripTrailingSlash).path(QUrl::FullyEncoded)
                != item.adjusted(QUrl::StripTrailingSlash).path(QUrl::FullyEncoded))
            continue;
        const QRect cell = visualRect(dataSource()->indexOfPath(entry->path));
        // A row scrolled out of sight or inside a closed folder has no usable rectangle.
        if (!cell.isValid() || !viewport()->rect().intersects(cell))
            return {};
        const int size = iconSize().height();
        // The icon is centred on the row's height. With a 16 pixel icon and a cell at left 20, top
        // 40, height 20, the centre is y 49 and the icon starts at (24, 41).
        const QRect icon(cell.left() + 4, cell.center().y() - size / 2, size, size);
        return QRect(viewport()->mapToGlobal(icon.topLeft()), icon.size());
    }
    return {};
}

QPixmap ArchiveOutlineView::transitionImage(PreviewPanel* panel, const QUrl& item)
{
    // No picture without a frame to start from. This call can also close the panel, as described
    // there.
    if (sourceFrameOnScreen(panel, item).isEmpty())
        return {};
    for (const MutableArchiveItemPtr& entry : selectedArchiveItems()) {
        const std::optional<QUrl> copy = entry->tmpFileUrl();
        if (copy
            && copy->adjusted(QUrl::StripTrailingSlash).path(QUrl::FullyEncoded)
                == item.adjusted(QUrl::StripTrailingSlash).path(QUrl::FullyEncoded))
            return entry->icon.pixmap(QSize(128, 128), devicePixelRatioF());
    }
    return {};
}

// Lets the arrow keys move the outline's selection while the panel has the keyboard. False means
// the key was not used here.
bool ArchiveOutlineView::handleEvent(PreviewPanel*, QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress || !selectionModel() || !model())
        return false;
    const int key = event->key();
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    QModelIndexList selected = selectionModel()->selectedRows();
    if ((!forward && !back) || selected.isEmpty())
        return false;
    // selectedRows() promises no order, so the rows are sorted by where they are drawn; the first
    // and last are then the top and bottom of the selection.
    std::sort(selected.begin(), selected.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    // The rows as drawn, wrapping round at either end.
    const QModelIndex first = model()->index(0, 0);
    // Walks down row by row because the last row drawn may lie inside an open folder, where the
    // count of top-level rows would miss it.
    QModelIndex last = first;
    for (QModelIndex row = first; row.isValid(); row = indexBelow(row))
        last = row;
    // From several selected rows, forward starts below the lowest and back above the highest. With
    // rows A, A/x and B drawn and B selected, Down finds nothing below and wraps to A; Up from A
    // wraps to B.
    QModelIndex next = forward ? indexBelow(selected.last().siblingAtColumn(0))
                               : indexAbove(selected.first().siblingAtColumn(0));
    if (!next.isValid())
        next = forward ? first : last;
    // A selection of several rows shrinks to the one row moved to.
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}
