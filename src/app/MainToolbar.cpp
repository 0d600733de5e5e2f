/*
 * Builds a window's toolbar from a stored list of identifiers and keeps it in step with the
 * window's States. build() makes the widgets through makeItem(), and refreshItems() then sets what
 * is enabled, checked and tinted. Clicks write into States, whose changed signal leads back to
 * refreshItems() and, a turn later, to syncSearchField(). Search text waits for a typing pause or
 * Return before applySearchText() hands it to States, also a turn later. Resizing the window leads
 * to updateWideToolbar(), which switches the view picker between a row of buttons and one menu
 * button.
 */
#include "app/MainToolbar.h"

#include "app/ContentParts.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/SystemHelpers.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "model/operations/ClipboardFiles.h"
#include "platform/ThemeIcons.h"
#include "platform/UserDefaults.h"
#include "views/menus/NewDocumentMenu.h"
#include "model/commands/ShortcutTable.h"
#include "views/menus/SortGroupRows.h"
#include "views/menus/ValidatingMenu.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QToolButton>

// These texts are written into the stored list. With another value here, storedItemIdentifiers()
// would drop the spaces and separators saved under the present ones.
const QString MainToolbar::flexibleSpace = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString MainToolbar::space = QStringLiteral("NSToolbarSpaceItem");
const QString MainToolbar::sidebarTrackingSeparator
    = QStringLiteral("NSToolbarSidebarTrackingSeparatorItemIdentifier");
// Serves both as the key of the stored item list and as the toolbar's object name.
const QString MainToolbar::settingsKey = QStringLiteral("MainToolbar");

namespace {

// The identifier is what the stored list and m_widgets use; the label is the untranslated text,
// which itemLabel() translates at each call.
struct ItemInfo
{
    const char* identifier;
    const char* label;
};

// The toolbar's own items, in the order the customisation dialog offers them.
constexpr ItemInfo toolbarItems[] = {
    {"togglesidebar", QT_TRANSLATE_NOOP("MainToolbar", "Toggle Sidebar")},
    {"duplicatewindow", QT_TRANSLATE_NOOP("MainToolbar", "Duplicate Window")},
    {"duplicatetab", QT_TRANSLATE_NOOP("MainToolbar", "Duplicate Tab")},
    {"nav-back", QT_TRANSLATE_NOOP("MainToolbar", "Back")},
    {"nav-fwd", QT_TRANSLATE_NOOP("MainToolbar", "Forward")},
    {"nav-up", QT_TRANSLATE_NOOP("MainToolbar", "Enclosing Folder")},
    {"refresh", QT_TRANSLATE_NOOP("MainToolbar", "Refresh")},
    {"newfolder", QT_TRANSLATE_NOOP("MainToolbar", "New Folder")},
    {"newfile", QT_TRANSLATE_NOOP("MainToolbar", "New File")},
    {"terminal", QT_TRANSLATE_NOOP("MainToolbar", "Open Terminal")},
    {"openinfinder", QT_TRANSLATE_NOOP("MainToolbar", "Open in File Manager")},
    {"batchrename", QT_TRANSLATE_NOOP("MainToolbar", "Batch Rename")},
    {"mountshare", QT_TRANSLATE_NOOP("MainToolbar", "Mount Share")},
    {"view", QT_TRANSLATE_NOOP("MainToolbar", "View")},
    {"sort", QT_TRANSLATE_NOOP("MainToolbar", "Sort")},
    {"group", QT_TRANSLATE_NOOP("MainToolbar", "Group")},
    {"remember", QT_TRANSLATE_NOOP("MainToolbar", "Remember View Options")},
    {"search-field", QT_TRANSLATE_NOOP("MainToolbar", "Search")},
};

QIcon symbolIcon(const QString& symbol)
{
    return ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol));
}

// The icon drawn in one colour (the remember button's tint).
QIcon tintedIcon(const QIcon& icon, QColor color, int size)
{
    QPixmap pixmap = icon.pixmap(size, size);
    // An icon without a picture, or a tint that is invalid or fully transparent, gives the icon
    // back unchanged. Filling with a transparent colour would otherwise wipe the picture out.
    if (pixmap.isNull() || !color.isValid() || color.alpha() == 0)
        return icon;
    QPainter painter(&pixmap);
    // SourceIn keeps the shape of the picture: the fill takes the place of its colours and is
    // multiplied by its opacity. A half transparent edge pixel under a tint of 0.75 opacity ends
    // at 0.375.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    // The painter has to let go of the pixmap before the icon takes a copy of it.
    painter.end();
    return QIcon(pixmap);
}

// Whether the clipboard holds something a new file can be made of: text, files, a picture or a
// document type.
bool isDeviceFolder(const DirItemPtr& dir)
{
    // Goes by the folder's prefix and answers false for a null folder, so callers may pass
    // currDir() unchecked.
    return dir && dir->prefix.startsWith(QLatin1String("idevice-"));
}

} // namespace

MainToolbar::MainToolbar(States* states, MenuState* menuState, QWidget* parent)
    : QToolBar(parent)
    , m_states(states)
    , m_menuState(menuState)
{
    setObjectName(settingsKey);
    setWindowTitle(tr("Toolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(18, 18));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Read before build(), which makes its widgets from this list.
    m_identifiers = storedItemIdentifiers();
    // Typing searches once the keys pause, so each letter does not start a walk of its own.
    m_typingPause = new QTimer(this);
    // Each edit starts the timer again, so it fires once, typingPauseMs after the last key.
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(typingPauseMs);
    connect(m_typingPause, &QTimer::timeout, this, [this] {
        // Looked up again when the timer fires, since a rebuilt toolbar may have no search field
        // by then. An empty field starts no search.
        if (m_searchField && !m_searchField->text().isEmpty())
            applySearchText(m_searchField->text());
    });
    // Comes after the timer is made, because the search field's handlers use it, and before the
    // connection below; build() does its own first refresh.
    build();
    if (states) {
        // The buttons follow at once, while the search field waits for the next turn.
        connect(states, &States::changed, this, [this] {
            refreshItems();
            // After the change has settled: the field follows a search ended elsewhere.
            if (!m_syncQueued) {
                // Several changes in one turn share a single sync: the first sets this flag and
                // queues the call, the others find it set, and syncSearchField() clears it.
                m_syncQueued = true;
                QTimer::singleShot(0, this, &MainToolbar::syncSearchField);
            }
        });
    }
}

MainToolbar::~MainToolbar() = default;

// The items before the tracking separator sit above the sidebar. The flexible space at the front
// pushes the three buttons there to the far end of that region.
QStringList MainToolbar::defaultItemIdentifiers()
{
    return {flexibleSpace, QStringLiteral("togglesidebar"), QStringLiteral("duplicatewindow"),
        QStringLiteral("duplicatetab"), sidebarTrackingSeparator, QStringLiteral("nav-back"),
        QStringLiteral("nav-fwd"), QStringLiteral("nav-up"), QStringLiteral("newfolder"), flexibleSpace,
        QStringLiteral("view"), QStringLiteral("sort"), QStringLiteral("group"), QStringLiteral("remember"),
        QStringLiteral("search-field")};
}

QStringList MainToolbar::allowedItemIdentifiers()
{
    QStringList result;
    for (const ItemInfo& item : toolbarItems)
        result << QString::fromLatin1(item.identifier);
    // The two spaces come last and may be used more than once. The tracking separator is not among
    // the allowed items, though a stored list may contain it.
    result << space << flexibleSpace;
    return result;
}

QString MainToolbar::itemLabel(const QString& identifier)
{
    for (const ItemInfo& item : toolbarItems) {
        if (identifier == QLatin1String(item.identifier))
            return QCoreApplication::translate("MainToolbar", item.label);
    }
    if (identifier == space)
        return tr("Space");
    if (identifier == flexibleSpace)
        return tr("Flexible Space");
    if (identifier == sidebarTrackingSeparator)
        return tr("Sidebar Separator");
    // Empty for an identifier that is not known.
    return QString();
}

QStringList MainToolbar::storedItemIdentifiers()
{
    const QVariant stored = UserDefaults::standard().object(settingsKey);
    // Nothing stored, or a value of another type, gives the default toolbar.
    if (stored.typeId() != QMetaType::QVariantList)
        return defaultItemIdentifiers();
    const QStringList allowed = allowedItemIdentifiers();
    QStringList result;
    // Keeps the stored order and drops what cannot be used. A list with Back twice, two flexible
    // spaces, a number and an unknown name comes out as Back once and the two spaces.
    for (const QVariant& value : stored.toList()) {
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString identifier = value.toString();
        const bool known = allowed.contains(identifier) || identifier == sidebarTrackingSeparator;
        // Spaces may repeat. Other items may not, since m_widgets holds one widget for each
        // identifier.
        const bool repeatable = identifier == space || identifier == flexibleSpace;
        if (known && (repeatable || !result.contains(identifier)))
            result << identifier;
    }
    // A list with nothing usable left, an empty one included, brings the default back, so the
    // toolbar does not come up bare.
    return result.isEmpty() ? defaultItemIdentifiers() : result;
}

void MainToolbar::storeItemIdentifiers(const QStringList& identifiers)
{
    // Stored as a list of variants, because storedItemIdentifiers() accepts that type and takes
    // the default for others.
    QVariantList list;
    for (const QString& identifier : identifiers)
        list << identifier;
    UserDefaults::standard().set(settingsKey, list);
}

void MainToolbar::setItemIdentifiers(const QStringList& identifiers)
{
    // Changes this toolbar alone; storeItemIdentifiers() is what writes the setting. The width is
    // judged again afterwards, as the room left for the view picker depends on which items are
    // shown.
    m_identifiers = identifiers;
    build();
    updateWideToolbar(true, 0);
}

// Can run again at any time. It forgets the old widgets, then fills the sidebar region with the
// items before the first tracking separator and the toolbar itself with the rest.
void MainToolbar::build()
{
    clear();
    m_widgets.clear();
    // Takes the items inside the region with it, which can include the view picker and the search
    // field. The pointers to them are therefore cleared below and set again only if makeItem()
    // makes those items anew.
    delete m_sidebarRegion;
    m_sidebarRegion = nullptr;
    m_viewHolder = nullptr;
    m_viewGroup = nullptr;
    m_viewMenuButton = nullptr;
    m_searchField = nullptr;

    // With no separator this is -1: the region is left out and the second loop starts at 0. In the
    // default list it is 4, so the region takes items 0 to 3 and the toolbar goes on from 5.
    const qsizetype separator = m_identifiers.indexOf(sidebarTrackingSeparator);
    if (separator >= 0) {
        m_sidebarRegion = new QWidget(this);
        auto* layout = new QHBoxLayout(m_sidebarRegion);
        layout->setContentsMargins(0, 0, 4, 0);
        layout->setSpacing(2);
        for (qsizetype i = 0; i < separator; ++i) {
            const QString& identifier = m_identifiers.at(i);
            if (identifier == flexibleSpace)
                layout->addStretch(1);
            else if (identifier == space)
                layout->addSpacing(12);
            else if (QWidget* item = makeItem(identifier, m_sidebarRegion))
                layout->addWidget(item);
        }
        addWidget(m_sidebarRegion);
        // A new region takes the width last set, so a rebuild keeps it in line with the sidebar.
        setSidebarWidth(m_sidebarWidth);
    }
    for (qsizetype i = separator + 1; i < m_identifiers.size(); ++i) {
        const QString& identifier = m_identifiers.at(i);
        if (identifier == flexibleSpace || identifier == space) {
            auto* spacer = new QWidget(this);
            if (identifier == flexibleSpace)
                spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            else
                spacer->setFixedWidth(12);
            addWidget(spacer);
        } else if (identifier == sidebarTrackingSeparator) {
            // The first separator is where this loop begins, so only a further one gets here; it
            // becomes a plain dividing line.
            addSeparator();
        } else if (QWidget* item = makeItem(identifier, this)) {
            addWidget(item);
        }
    }
    // New buttons start out enabled and untinted until this call brings them to the current state.
    refreshItems();
}

// Makes a flat icon button and registers it under its identifier, which is how refreshItems()
// finds it later. Items that open a menu pass an empty action and set InstantPopup themselves.
QToolButton* MainToolbar::makeButton(const QString& identifier, const QString& symbol, const QString& tooltip,
    QWidget* parent, std::function<void()> action)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(identifier);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(iconSize());
    button->setToolTip(tooltip);
    button->setAccessibleName(itemLabel(identifier));
    // The action is moved into the connection and lives as long as the button does.
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    m_widgets.insert(identifier, button);
    return button;
}

// Makes the widget for one identifier as a child of the given parent, which is the sidebar region
// or the toolbar. Null, for an unknown identifier or without States, tells build() to leave the
// item out.
QWidget* MainToolbar::makeItem(const QString& identifier, QWidget* parent)
{
    // The button handlers below capture this plain pointer, so the States must live for as long as
    // the buttons can be clicked.
    States* s = m_states;
    if (!s)
        return nullptr;
    // As with the other navigation buttons, the click just sets a request in States; no folder is
    // changed here.
    if (identifier == QLatin1String("nav-back"))
        return makeButton(identifier, QStringLiteral("chevron.backward"),
            ShortcutTable::withShortcut(tr("Go to the previous folder"), Command::goBack), parent,
            [s] { s->setNavigateBack(true); });
    if (identifier == QLatin1String("nav-fwd"))
        return makeButton(identifier, QStringLiteral("chevron.forward"),
            ShortcutTable::withShortcut(tr("Go to the next folder"), Command::goForward), parent,
            [s] { s->setNavigateFwd(true); });
    if (identifier == QLatin1String("nav-up"))
        return makeButton(identifier,
            rightToLeftLayout() ? QStringLiteral("arrow.turn.right.up")
                                : QStringLiteral("arrow.turn.left.up"),
            ShortcutTable::withShortcut(tr("Go to the enclosing folder"), Command::goUp), parent,
            [s] { s->setNavigateUp(true); });
    if (identifier == QLatin1String("refresh"))
        return makeButton(identifier, QStringLiteral("arrow.clockwise"),
            ShortcutTable::withShortcut(tr("Refresh"), Command::refresh), parent,
            [s] { s->setRefreshFolder(true); });
    if (identifier == QLatin1String("togglesidebar"))
        return makeButton(identifier, QStringLiteral("sidebar.leading"),
            ShortcutTable::withShortcut(tr("Toggle sidebar"), Command::toggleSidebar), parent,
            [this] { toggleSidebar(); });
    if (identifier == QLatin1String("duplicatewindow"))
        return makeButton(identifier, QStringLiteral("macwindow.on.rectangle"),
            tr("Open current directory in a new window"), parent,
            [this] { emit duplicateWindowRequested(); });
    if (identifier == QLatin1String("duplicatetab"))
        return makeButton(identifier, QStringLiteral("plus.rectangle.on.rectangle"),
            tr("Open current directory in a new tab"), parent, [this] { emit duplicateTabRequested(); });
    if (identifier == QLatin1String("newfolder"))
        return makeButton(identifier, QStringLiteral("folder.badge.plus"),
            ShortcutTable::withShortcut(tr("New folder"), Command::newFolder), parent,
            [s] { s->setNewFolder(true); });
    if (identifier == QLatin1String("terminal")) {
        return makeButton(identifier, QStringLiteral("terminal"), tr("Open Terminal"), parent, [s] {
            // Read at the click, not when the button was made, so it is the folder shown at that
            // moment.
            const DirItemPtr dir = s->currDir();
            // Search results, a query, an archive, the trash and a device offer no local folder to
            // start in. The terminal is then asked for with an empty address instead of being
            // refused.
            const bool atFolder = dir && !s->isSearching() && !s->isQuerying && !dir->isArchive
                && !dir->isInTrash && !isDeviceFolder(dir) && dir->destinationUrl.isLocalFile();
            // A terminal only ever gets a local folder as its working folder.
            openInTerminal(atFolder ? dir->destinationUrl : QUrl());
        });
    }
    if (identifier == QLatin1String("openinfinder"))
        return makeButton(identifier, QStringLiteral("finder"), tr("Open This Folder in the File Manager"), parent, [s] {
            // Without a current folder the click does nothing.
            if (const DirItemPtr dir = s->currDir())
                openInFinder(dir->destinationUrl);
        });
    if (identifier == QLatin1String("batchrename"))
        return makeButton(identifier, QStringLiteral("rectangle.and.pencil.and.ellipsis"), tr("Batch Rename"),
            parent, [s] { s->setBatchRename(true); });
    if (identifier == QLatin1String("mountshare"))
        return makeButton(identifier, QStringLiteral("rectangle.connected.to.line.below"),
            ShortcutTable::withShortcut(tr("Mount Network Share"), Command::mountShare), parent,
            [s] { s->setShowNetwork(true); });
    if (identifier == QLatin1String("newfile")) {
        QToolButton* button
            = makeButton(identifier, QStringLiteral("doc.badge.plus"), tr("New file"), parent, [] {});
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new ValidatingMenu(tr("New File"), button);
        // The rows come from a builder, so whether the clipboard can be made into a file is asked
        // when the builder runs, not when the toolbar is built.
        menu->setContentBuilder([s](ValidatingMenu& m) {
            QAction* empty
                = m.addAction(symbolIcon(QStringLiteral("doc.badge.plus")), tr("New Empty File..."));
            connect(empty, &QAction::triggered, s, [s] { s->setNewFile(true); });
            QAction* clip
                = m.addAction(symbolIcon(QStringLiteral("clipboard")), tr("New File from Clipboard..."));
            clip->setEnabled(canCreateFileFromClipboard());
            connect(clip, &QAction::triggered, s, [s] { s->setNewClipboardFile(true); });
            m.addSeparator();
            // The entries hold a weak pointer, and choosing one after the States are gone does
            // nothing.
            NewDocumentMenu::addItems(m, [s = QPointer<States>(s)](const NewDocumentMenu::Entry& entry) {
                if (s)
                    NewDocumentMenu::request(*s, nullptr, entry.format);
            });
        });
        button->setMenu(menu);
        return button;
    }
    if (identifier == QLatin1String("view"))
        return makeViewPicker(parent);
    if (identifier == QLatin1String("sort")) {
        QToolButton* button
            = makeButton(identifier, QStringLiteral("arrow.up.arrow.down"), tr("Sort"), parent, [] {});
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new ValidatingMenu(tr("Sort"), button);
        // Reads m_states each time it runs, so the ticks and rows come from the options applied
        // then.
        menu->setContentBuilder([this](ValidatingMenu& m) {
            States* st = m_states;
            if (!st)
                return;
            // Without a MenuState the rows are made as if this setting were off.
            const bool viewAsTable = m_menuState && m_menuState->viewAsTable();
            const SortMenuContext context = sortMenuContextOf(st, viewAsTable, st->applied.sorting);
            m.addSection(tr("Sort by"));
            // The rows carry the sort type as a number, which is turned back into the enumeration
            // when one is chosen.
            addMenuRows(m, sortKeyRows(context), static_cast<int>(st->applied.sorting),
                [st](int value) { st->setSorting(static_cast<FileSortType>(value)); });
            m.addSection(tr("Sort order"));
            addMenuRows(m, sortOrderRows(st->applied.sorting), static_cast<int>(st->applied.sortOrder),
                [st](int value) { st->setSortOrder(static_cast<FileOrderType>(value)); });
            m.addSeparator();
            QAction* first = m.addAction(tr("Group Folders First"));
            first->setCheckable(true);
            first->setChecked(st->applied.foldersFirst);
            // Connected after setChecked(), whose toggled signal would otherwise write the value
            // just read straight back into States. The same order is kept for "Group Folders
            // Last".
            connect(first, &QAction::toggled, st, [st](bool on) { st->setFoldersFirst(on); });
            QAction* last = m.addAction(tr("Group Folders Last"));
            last->setCheckable(true);
            last->setChecked(st->applied.foldersLast);
            connect(last, &QAction::toggled, st, [st](bool on) { st->setFoldersLast(on); });
        });
        button->setMenu(menu);
        return button;
    }
    if (identifier == QLatin1String("group")) {
        QToolButton* button = makeButton(
            identifier, QStringLiteral("square.grid.3x1.below.line.grid.1x2"), tr("Group"), parent, [] {});
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new ValidatingMenu(tr("Group"), button);
        menu->setContentBuilder([this](ValidatingMenu& m) {
            States* st = m_states;
            if (!st)
                return;
            const SortMenuContext context = sortMenuContextOf(st, false, st->applied.sorting);
            // Ticks the grouping in force; like the sort rows, these pass the enumeration as a
            // number.
            addMenuRows(m, groupingRows(context), static_cast<int>(st->applied.grouping),
                [st](int value) { st->setGrouping(static_cast<FileGroupType>(value)); });
        });
        button->setMenu(menu);
        return button;
    }
    if (identifier == QLatin1String("remember")) {
        // The click asks for the opposite of what folderRemembered() says at that moment, so the
        // same button turns remembering on and off.
        return makeButton(identifier, QStringLiteral("bookmark"),
            ShortcutTable::withShortcut(
                tr("Remember view options for this folder"), Command::rememberViewOptions),
            parent, [s] { s->rememberCurrentFolder(!s->folderRemembered()); });
    }
    if (identifier == QLatin1String("search-field")) {
        m_searchField = new QLineEdit(parent);
        m_searchField->setObjectName(identifier);
        m_searchField->setPlaceholderText(tr("Search"));
        m_searchField->setClearButtonEnabled(true);
        m_searchField->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
        m_searchField->setMinimumWidth(120);
        m_searchField->setMaximumWidth(240);
        m_searchField->setToolTip(ShortcutTable::withShortcut(tr("Search"), Command::find));
        // Lets eventFilter() see Escape before the field handles it.
        m_searchField->installEventFilter(this);
        connect(m_searchField, &QLineEdit::returnPressed, this, &MainToolbar::onSearchReturn);
        // textChanged also reports changes not typed by the user, such as a cleared field, so the
        // end of a search is handled there.
        connect(m_searchField, &QLineEdit::textChanged, this, &MainToolbar::onSearchTextChanged);
        // textEdited does not come from setText(), so text put in by syncSearchField() does not
        // start the typing pause.
        connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
            // An emptied field cancels the pending search; any other text starts the wait again.
            if (text.isEmpty())
                m_typingPause->stop();
            else
                m_typingPause->start();
        });
        m_widgets.insert(identifier, m_searchField);
        return m_searchField;
    }
    return nullptr;
}

// The holder stays in the toolbar while rebuildViewPicker() swaps what is inside, so a change of
// width does not call for a full build().
QWidget* MainToolbar::makeViewPicker(QWidget* parent)
{
    m_viewHolder = new QWidget(parent);
    m_viewHolder->setObjectName(QStringLiteral("view"));
    auto* layout = new QHBoxLayout(m_viewHolder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_widgets.insert(QStringLiteral("view"), m_viewHolder);
    // Has to be set before the rebuild, which chooses between buttons and menu by it. Until a
    // window width has been measured, it follows the value in States.
    m_pickerWide = !m_states || m_states->isWideToolbar();
    rebuildViewPicker();
    return m_viewHolder;
}

void MainToolbar::rebuildViewPicker()
{
    if (!m_viewHolder || !m_states)
        return;
    QLayout* layout = m_viewHolder->layout();
    // takeAt() hands the layout item over without deleting its widget, so both are deleted here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_viewGroup = nullptr;
    m_viewMenuButton = nullptr;
    struct Option
    {
        QString text;
        QString symbol;
        FileViewType value;
    };
    const Option options[] = {
        {tr("as Icons"), QStringLiteral("square.grid.2x2"), FileViewType::Icons},
        {tr("as List"), QStringLiteral("list.bullet"), FileViewType::List},
        {tr("as Table"), QStringLiteral("tablecells"), FileViewType::Table},
        {tr("as Gallery"), QStringLiteral("squares.below.rectangle"), FileViewType::Gallery},
    };
    // A weak copy for the handlers, which do nothing once the States are gone.
    QPointer<States> states = m_states;
    const FileViewType current = m_states->applied.view;
    if (m_pickerWide) {
        m_viewGroup = new QButtonGroup(m_viewHolder);
        m_viewGroup->setExclusive(true);
        for (const Option& option : options) {
            auto* button = new QToolButton(m_viewHolder);
            button->setObjectName(QStringLiteral("view-") + option.symbol);
            button->setCheckable(true);
            button->setAutoRaise(true);
            button->setIcon(symbolIcon(option.symbol));
            button->setIconSize(iconSize());
            button->setToolTip(option.text);
            button->setChecked(option.value == current);
            // The view's number serves as the button's id: idClicked gives it back as the view to
            // set, and refreshItems() finds the button to check by it.
            m_viewGroup->addButton(button, static_cast<int>(option.value));
            m_viewHolder->layout()->addWidget(button);
            // Shown now: a layout shows a child added to a shown holder only a turn later.
            button->show();
        }
        // idClicked comes from clicks and not from setChecked(), so refreshItems() can check a
        // button without setting the view again.
        connect(m_viewGroup, &QButtonGroup::idClicked, this, [states](int id) {
            if (states)
                states->setViewType(static_cast<FileViewType>(id));
        });
        return;
    }
    m_viewMenuButton = new QToolButton(m_viewHolder);
    m_viewMenuButton->setObjectName(QStringLiteral("view-menu"));
    m_viewMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_viewMenuButton->setAutoRaise(true);
    m_viewMenuButton->setFixedWidth(55);
    m_viewMenuButton->setIconSize(iconSize());
    auto* menu = new QMenu(m_viewMenuButton);
    for (const Option& option : options) {
        QAction* action = menu->addAction(symbolIcon(option.symbol), option.text);
        action->setCheckable(true);
        action->setChecked(option.value == current);
        // The current view lends the button its icon and tip, so the closed menu still shows which
        // view is on.
        if (option.value == current) {
            m_viewMenuButton->setIcon(symbolIcon(option.symbol));
            m_viewMenuButton->setToolTip(option.text);
        }
        const FileViewType value = option.value;
        connect(action, &QAction::triggered, this, [states, value] {
            if (states)
                states->setViewType(value);
        });
    }
    m_viewMenuButton->setMenu(menu);
    // Records which view the menu was made for. refreshItems() compares it with the applied view
    // and rebuilds the picker when they differ.
    m_viewMenuButton->setProperty("viewValue", static_cast<int>(current));
    m_viewHolder->layout()->addWidget(m_viewMenuButton);
    m_viewMenuButton->show();
}

// Derives the state of the items from States alone, so it can be called at any time and as often
// as needed.
void MainToolbar::refreshItems()
{
    if (!m_states)
        return;
    const States& s = *m_states;
    const DirItemPtr dir = s.currDir();
    const bool archive = dir && dir->isArchive;
    const bool trash = dir && dir->isInTrash;
    const bool device = isDeviceFolder(dir);
    const bool searching = s.isSearching();
    // An item that is not in the toolbar has no entry in the map and is passed over.
    const auto enable = [this](const char* identifier, bool enabled) {
        if (QWidget* widget = m_widgets.value(QString::fromLatin1(identifier)))
            widget->setEnabled(enabled);
    };
    enable("nav-back", !s.navBack().isEmpty());
    enable("nav-fwd", !s.navFwd().isEmpty());
    // There is no way up without a folder, from the root "/", or from a category, a search node or
    // a folder that cannot be listed.
    enable("nav-up",
        dir && dir->path != QLatin1String("/") && !dir->isCategory && !dir->isNonEnumerable
            && !dir->isSearchNode);
    enable("refresh", !searching);
    // A new file or folder needs a real folder to go into, which search results, queries, archives
    // and the trash are not taken to be.
    const bool canCreate = !searching && !s.isQuerying && !archive && !trash;
    enable("newfolder", canCreate);
    enable("newfile", canCreate);
    // Unlike the two above, this stays enabled in the trash, but not in a device folder.
    enable("openinfinder", !searching && !s.isQuerying && !archive && !device);
    enable("batchrename", !archive && !trash);
    enable("view", !archive);
    enable("group", !archive && s.applied.view != FileViewType::Gallery);
    enable("remember", !searching && !archive);
    // This button is not disabled; its tip changes instead, saying whether the terminal will open
    // at the folder shown.
    if (auto* terminal = qobject_cast<QToolButton*>(m_widgets.value(QStringLiteral("terminal")))) {
        const bool atFolder = !searching && !s.isQuerying && !archive && !trash && !device;
        terminal->setToolTip(atFolder ? tr("Open Terminal at This Folder") : tr("Open Terminal"));
    }
    if (auto* remember = qobject_cast<QToolButton*>(m_widgets.value(QStringLiteral("remember")))) {
        const int size = iconSize().width();
        QColor tint = themeColor();
        // Checked in order: a remembered folder gets a filled, tinted bookmark, inherited sorting
        // a hollow tinted one, anything else the plain icon. While searching, a remembered folder
        // skips the first case and can still show the inherited one.
        if (!searching && !archive && s.folderRemembered()) {
            // Scales the theme colour's own opacity: 1.0 becomes 0.75 and 0.8 becomes 0.6.
            tint.setAlphaF(tint.alphaF() * 0.75f);
            remember->setIcon(tintedIcon(symbolIcon(QStringLiteral("bookmark.fill")), tint, size));
            remember->setProperty("rememberState", QStringLiteral("remembered"));
        } else if (!archive && s.inheritedSortingSource()) {
            remember->setIcon(tintedIcon(symbolIcon(QStringLiteral("bookmark")), tint, size));
            remember->setProperty("rememberState", QStringLiteral("inherited"));
        } else {
            remember->setIcon(symbolIcon(QStringLiteral("bookmark")));
            remember->setProperty("rememberState", QStringLiteral("none"));
        }
    }
    // The row of buttons just moves its check mark, and the exclusive group unchecks the old
    // button. The menu button has icon, tip and ticks to change, so it is rebuilt.
    if (m_viewGroup) {
        if (QAbstractButton* button = m_viewGroup->button(static_cast<int>(s.applied.view));
            button && !button->isChecked())
            button->setChecked(true);
    } else if (m_viewMenuButton
        && m_viewMenuButton->property("viewValue").toInt() != static_cast<int>(s.applied.view)) {
        rebuildViewPicker();
    }
    // A spotlight search keeps the field usable wherever it runs, so its text can still be changed
    // or cleared. Otherwise the field is off during a query, in an archive and in the trash.
    if (m_searchField)
        m_searchField->setEnabled(s.isSpotlightSearching() || (!s.isQuerying && !archive && !trash));
}

// Estimates the room the other items need and decides whether the view picker has space for a row
// of buttons.
void MainToolbar::updateWideToolbar(bool allItems, int pendingUnits)
{
    Q_UNUSED(allItems);
    if (!m_states)
        return;
    // These cost nothing in the first count: the view picker, the search field, the separators and
    // spaces, and the buttons that usually sit above the sidebar.
    static const QSet<QString> sidebarAndFixed {QStringLiteral("view"), QStringLiteral("search-field"),
        sidebarTrackingSeparator, space, flexibleSpace, QStringLiteral("togglesidebar"),
        QStringLiteral("duplicatetab"), QStringLiteral("duplicatewindow")};
    static const QSet<QString> spacerAndMenu {
        space, flexibleSpace, QStringLiteral("sort"), QStringLiteral("group")};
    // An ordinary button counts 2, Sort and Group count 3 because they are in the second set as
    // well, and a space counts 1. The default toolbar comes to 18.
    int units = 0;
    for (const QString& identifier : std::as_const(m_identifiers)) {
        if (!sidebarAndFixed.contains(identifier))
            units += 2;
        if (spacerAndMenu.contains(identifier))
            units += 1;
    }
    units += pendingUnits;
    const double windowWidth = window() ? window()->width() : QToolBar::width();
    const double sidebar = m_states->showSidebar.value() ? 260.0 : 0.0;
    // The default 18 units take 405. With the sidebar shown, 260 + 405 + 120 + 300 makes 1085, so
    // the row of buttons appears from a window width of 1086; with the sidebar hidden it appears
    // from 826.
    const bool wide = (windowWidth - sidebar - 22.5 * units - 120.0) > 300.0;
    m_states->setIsWideToolbar(wide);
    // Rebuilt only when the answer changes, since this runs at each step of a window resize.
    if (wide != m_pickerWide) {
        m_pickerWide = wide;
        rebuildViewPicker();
    }
}

void MainToolbar::setSidebarWidth(int width)
{
    // Kept even when there is no region, so a later build() can apply it.
    m_sidebarWidth = width;
    if (!m_sidebarRegion)
        return;
    const int least = m_sidebarRegion->layout()->minimumSize().width();
    // Never narrower than the buttons need. If they need 120, a width of 200 gives 196, while 0,
    // as for a hidden sidebar, gives 120 and the buttons stay visible.
    m_sidebarRegion->setFixedWidth(std::max(width - 4, least));
}

void MainToolbar::toggleSidebar()
{
    if (!m_states)
        return;
    const bool shown = !m_states->showSidebar.value();
    // States takes the new value first; the MenuState, when there is one, is then given the same
    // value so that the two agree.
    m_states->showSidebar.setValue(shown);
    if (m_menuState)
        m_menuState->setShowSidebar(shown);
}

void MainToolbar::focusSearchField()
{
    // A disabled field does not take the keyboard. The old text is selected, so typing replaces
    // it.
    if (m_searchField && m_searchField->isEnabled()) {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    }
}

void MainToolbar::onSearchReturn()
{
    // Return searches at once, so the pending pause is dropped; it would apply the same text a
    // second time.
    m_typingPause->stop();
    if (!m_states || !m_searchField)
        return;
    const QString text = m_searchField->text();
    if (!text.isEmpty()) {
        applySearchText(text);
        return;
    }
    QPointer<States> states = m_states;
    // Noted before the delayed call, so the decision rests on the state in which Return was
    // pressed.
    const bool searching = states->isSearching() || states->isSpotlightSearching();
    const DirItemPtr dir = states->currDir();
    const bool canQuery = dir && !dir->isNonEnumerable && !dir->isArchive && !isDeviceFolder(dir);
    // The States are the context of the timer, so the call is dropped if they are destroyed first.
    QTimer::singleShot(0, states, [states, searching, canQuery] {
        states->setSearchString(QString());
        // Return on an empty field asks for criteria: the editor opens with one blank row.
        const bool openEditor = !searching && canQuery;
        // With a search in force both flags end up false, which ends it. Without one, the editor
        // opens if the folder can be queried, and otherwise nothing is started.
        states->setIsSpotlightSearching(openEditor);
        states->setIsSearching(false);
    });
}

void MainToolbar::applySearchText(const QString& text)
{
    QPointer<States> states = m_states;
    if (!states)
        return;
    const DirItemPtr dir = states->currDir();
    // In an archive or a folder that cannot be listed, the text stays in the field and no search
    // begins.
    if (dir && (dir->isNonEnumerable || dir->isArchive))
        return;
    // Plain text: it becomes the window's search string as it stands.
    QTimer::singleShot(0, states, [states, text] {
        // The text is set before the flags, so a search that starts with a flag finds its text in
        // place.
        states->setSearchString(text);
        if (states->isSearching() || states->isSpotlightSearching())
            return; // the search in force takes the new text
        // Asks for the folder again, as it may have changed since the call was queued. A device is
        // searched the plain way whatever searchWithSpotlight() says.
        if (isDeviceFolder(states->currDir())) {
            states->setIsSearching(true);
            states->setIsSpotlightSearching(false);
        } else {
            // Exactly one of the two flags is switched on.
            const bool spotlight = states->searchWithSpotlight();
            states->setIsSearching(!spotlight);
            states->setIsSpotlightSearching(spotlight);
        }
    });
}

void MainToolbar::onSearchTextChanged(const QString& text)
{
    // The clear button (or deleting the whole text) ends the search.
    if (text.isEmpty() && m_states && (m_states->isSearching() || m_states->isSpotlightSearching())) {
        // Without this, a wait begun by earlier typing could still run out after the search has
        // been ended.
        m_typingPause->stop();
        QPointer<States> states = m_states;
        // States change after the field has finished its own signal. The flags go off first, so no
        // search is in force when the text is emptied.
        QTimer::singleShot(0, states, [states] {
            states->setIsSearching(false);
            states->setIsSpotlightSearching(false);
            states->setSearchString(QString());
        });
    }
}

void MainToolbar::syncSearchField()
{
    // Cleared before anything else, the early return included; left set, it would keep later
    // changes from queuing another sync.
    m_syncQueued = false;
    if (!m_states || !m_searchField)
        return;
    refreshItems();
    // The user's typing comes first: a field with the focus, or text still waiting for its pause,
    // is not overwritten.
    if (m_searchField->hasFocus() || m_typingPause->isActive())
        return;
    // The field shows the text of the search in force, none when the window does not search.
    const bool searching = m_states->isSearching() || m_states->isSpotlightSearching();
    const QString shown = searching ? m_states->searchString() : QString();
    if (m_searchField->text() != shown) {
        // Without the blocker, emptying the field while a search without text is in force would
        // reach onSearchTextChanged() and end that search.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->setText(shown);
    }
}

void MainToolbar::showEvent(QShowEvent* event)
{
    QToolBar::showEvent(event);
    // Looked up at each showing, because the toolbar may have been placed in another window since.
    // The filter moves from the old window to the new one.
    QWidget* host = window();
    if (host != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = host;
        if (host && host != this)
            host->installEventFilter(this);
    }
    // Resizes are ignored while the toolbar is hidden, so the width is measured afresh here.
    updateWideToolbar(true, 0);
    // The picker just chosen is laid out before the first frame, not left to a later turn.
    if (layout())
        layout()->activate();
}

bool MainToolbar::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not held back: it goes on to the base class, and the window handles its resize
    // as usual.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize && isVisible())
        updateWideToolbar(false, 0);
    if (watched == m_searchField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape gives the keyboard back to the window.
        m_searchField->clearFocus();
        // Clearing the focus alone would leave the keyboard with no widget, so the window is given
        // it.
        if (QWidget* host = window())
            host->setFocus(Qt::OtherFocusReason);
        // Stops Escape here, so the field does not handle the key as well.
        return true;
    }
    return QToolBar::eventFilter(watched, event);
}

void MainToolbar::contextMenuEvent(QContextMenuEvent* event)
{
    // Can live on the stack because exec() returns only after the menu has closed;
    // customizeRequested is emitted before that.
    QMenu menu(this);
    QAction* customize = menu.addAction(tr("Customize Toolbar..."));
    connect(customize, &QAction::triggered, this, &MainToolbar::customizeRequested);
    menu.exec(event->globalPos());
}
