/*
 * Builds the items of the View and Go menus and ties them to whichever window is key when they
 * run. Toggles for bars and options change that window's States and mostly copy the result into
 * MenuState, from which titles, check marks and enabled tests are read; the view modes, folder
 * order, folder sizes and live text change MenuState directly. The builders hand their items to a
 * KeyWindowBlock, which hides them on opening when no window is key and brings them back on
 * closing. Sorting, Grouping and Recent Folders get their rows from content builders instead.
 */
#include "app/WindowMenus.h"

#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/ThemeIcons.h"
#include "views/menus/CommandRouter.h"
#include "model/commands/ShortcutTable.h"
#include "views/menus/SortGroupRows.h"
#include "views/menus/ValidatingMenu.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

namespace {

// Looks in the local table first and takes the shared names only as the default, so a local entry
// wins over a shared one of the same name. For example "eye.slash" gives view-conceal-symbolic and
// then view-hidden, while "tag" is not in the table and goes to ThemeIcons::namesForSymbol.
QIcon menuSymbol(const char* symbol)
{
    // The symbols of these menus the shared table does not name, with their closest theme names.
    static const QHash<QString, QStringList> own {
        {QStringLiteral("text.below.folder"), {QStringLiteral("folder-symbolic"), QStringLiteral("folder")}},
        {QStringLiteral("text.below.photo"),
            {QStringLiteral("image-x-generic-symbolic"), QStringLiteral("image-x-generic")}},
        {QStringLiteral("eye.slash"),
            {QStringLiteral("view-conceal-symbolic"), QStringLiteral("view-hidden")}},
        {QStringLiteral("photo.on.rectangle.angled"),
            {QStringLiteral("image-x-generic-symbolic"), QStringLiteral("image-x-generic")}},
        {QStringLiteral("clock.badge.xmark"),
            {QStringLiteral("preferences-system-time-symbolic"), QStringLiteral("document-open-recent")}},
        {QStringLiteral("info.circle"),
            {QStringLiteral("dialog-information-symbolic"), QStringLiteral("dialog-information")}},
        {QStringLiteral("character.cursor.ibeam"),
            {QStringLiteral("insert-text-symbolic"), QStringLiteral("format-text-plaintext-symbolic")}},
    };
    const QString name = QString::fromLatin1(symbol);
    return ThemeIcons::icon(own.value(name, ThemeIcons::namesForSymbol(name)));
}

// False also when no window is key or the window has no current folder. An enabled test that
// negates it is then true, which is why actions test for the window separately.
bool keyWindowInArchive()
{
    const States* key = keyWindowStates();
    return key && key->currDir() && key->currDir()->isArchive;
}

// Like the archive test, false without a key window; it reads the settings in force in the window,
// not the folder item.
bool keyWindowIsRemote()
{
    const States* key = keyWindowStates();
    return key && key->applied.isRemote;
}

// Items that exist only while a window is key. They stay visible and enabled while the menu is
// closed, so their keys reach the key window (each item tests the window itself when it runs).
class KeyWindowBlock : public QObject
{
public:
    // The menu is the parent, so the block lives as long as the menu and the builders need not
    // keep a pointer to it. Both connections are made here, before any item is added, and walk the
    // list as it stands when the menu opens or closes.
    explicit KeyWindowBlock(QMenu& menu)
        : QObject(&menu)
    {
        connect(&menu, &QMenu::aboutToShow, this, [this] {
            const bool present = keyWindowStates() != nullptr;
            for (const Entry& entry : std::as_const(m_entries)) {
                // The pointer turns null when the action is deleted; its entry stays in the list
                // and is passed over.
                if (!entry.item)
                    continue;
                entry.item->setVisible(present);
                // Titles are worked out at each opening, even with no key window, so a title
                // function must not rely on there being one.
                if (entry.title)
                    entry.item->setText(entry.title());
            }
        });
        connect(&menu, &QMenu::aboutToHide, this, [this] {
            for (const Entry& entry : std::as_const(m_entries)) {
                // Separators have no key to keep working, so they stay as the last opening left
                // them.
                if (entry.item && !entry.item->isSeparator()) {
                    entry.item->setVisible(true);
                    entry.item->setEnabled(true);
                }
            }
        });
    }

    // Returns the item itself, so that a call can be chained, as in add(...)->setIcon(...).
    // Without a title function the item's text is left alone.
    QAction* add(QAction* item, std::function<QString()> title = {})
    {
        m_entries.append({item, std::move(title)});
        return item;
    }

private:
    struct Entry
    {
        // The block does not own the action, so it must notice when the action goes away.
        QPointer<QAction> item;
        // Empty for separators and for items whose wording does not depend on state.
        std::function<QString()> title;
    };
    QList<Entry> m_entries;
};

// Runs `work` with the key window's state, if there is one.
void withKeyWindow(const std::function<void(States&)>& work)
{
    // The window is looked up at the moment of the call, so work that was deferred acts on the
    // window that is key by then. With none, nothing happens.
    if (const QPointer<States> key = keyWindowStates())
        work(*key);
}

// The wording for the off state comes first: with `on` true, "Show Shelf" and "Hide Shelf" give
// "Hide Shelf", the action a click would take.
QString titleFor(bool on, const QString& off, const QString& shown)
{
    return on ? shown : off;
}

} // namespace

namespace WindowMenus {

void addViewOptions(ValidatingMenu& view, MenuState& menuState)
{
    auto* block = new KeyWindowBlock(view);
    // The closures below keep this pointer, so the MenuState has to outlive the menu's items.
    MenuState* menu = &menuState;
    // The member pointers let one loop build all the view modes: the getter gives the check mark,
    // and getter and setter together make the toggle.
    struct ViewItem
    {
        Command command;
        bool (MenuState::*get)() const;
        void (MenuState::*set)(bool);
    };
    const ViewItem items[] = {
        {Command::viewAsIcons, &MenuState::viewAsIcons, &MenuState::setViewAsIcons},
        {Command::viewAsList, &MenuState::viewAsList, &MenuState::setViewAsList},
        {Command::viewAsTable, &MenuState::viewAsTable, &MenuState::setViewAsTable},
        {Command::viewAsGallery, &MenuState::viewAsGallery, &MenuState::setViewAsGallery},
    };
    for (const ViewItem& entry : items) {
        // Copied out of the entry because the closures outlive this local table; a captured
        // reference to the entry would dangle once the function returns.
        const auto get = entry.get;
        const auto set = entry.set;
        QAction* item = view.addItem(
            entry.command,
            [menu, get, set] {
                // Tested again besides the enabled test: KeyWindowBlock enables the items while
                // the menu is closed, so a shortcut could otherwise change the view mode inside an
                // archive.
                if (keyWindowStates() && !keyWindowInArchive())
                    (menu->*set)(!(menu->*get)());
            },
            [] { return !keyWindowInArchive(); }, [menu, get] { return (menu->*get)(); });
        block->add(item);
    }
    block->add(view.addSeparator());
    QAction* first = view.addItem(
        Command::foldersFirst,
        [menu] {
            // The key window only decides whether the item may act; the value is read and toggled
            // in MenuState.
            if (keyWindowStates())
                menu->setFoldersFirst(!menu->foldersFirst());
        },
        {}, [menu] { return menu->foldersFirst(); });
    first->setIcon(menuSymbol("text.below.folder"));
    block->add(first);
    QAction* last = view.addItem(
        Command::foldersLast,
        [menu] {
            if (keyWindowStates())
                menu->setFoldersLast(!menu->foldersLast());
        },
        {}, [menu] { return menu->foldersLast(); });
    last->setIcon(menuSymbol("text.below.photo"));
    block->add(last);

    auto* sorting = new ValidatingMenu(QCoreApplication::translate("WindowMenus", "Sorting"), &view);
    sorting->setIcon(menuSymbol("arrow.up.arrow.down"));
    sorting->setContentBuilder([menu](ValidatingMenu& m) {
        // The context is made afresh whenever the builder runs, so the rows fit the window that is
        // key then and not the one at the time the menu was built.
        const SortMenuContext context
            = sortMenuContextOf(keyWindowStates(), menu->viewAsTable(), menu->sorting());
        m.addSection(QCoreApplication::translate("WindowMenus", "Sort by"));
        // The enum value travels through the rows as an int and is cast back in the closure, so
        // the rows have to carry values of the same enum.
        addMenuRows(m, sortKeyRows(context), static_cast<int>(menu->sorting()),
            [menu](int value) { menu->setSorting(static_cast<FileSortType>(value)); });
        m.addSection(QCoreApplication::translate("WindowMenus", "Sort order"));
        // Which orders are offered follows the sorting the context reports as applied, while the
        // order passed along is the one held in MenuState.
        addMenuRows(m, sortOrderRows(context.appliedSorting), static_cast<int>(menu->sortOrder()),
            [menu](int value) { menu->setSortOrder(static_cast<FileOrderType>(value)); });
    });
    block->add(view.addMenu(sorting));
    auto* grouping = new ValidatingMenu(QCoreApplication::translate("WindowMenus", "Grouping"), &view);
    grouping->setIcon(menuSymbol("square.grid.3x1.below.line.grid.1x2"));
    grouping->setContentBuilder([menu](ValidatingMenu& m) {
        const SortMenuContext context
            = sortMenuContextOf(keyWindowStates(), menu->viewAsTable(), menu->sorting());
        addMenuRows(m, groupingRows(context), static_cast<int>(menu->grouping()),
            [menu](int value) { menu->setGrouping(static_cast<FileGroupType>(value)); });
    });
    QAction* groupingItem = block->add(view.addMenu(grouping));
    // KeyWindowBlock enables this item on each closing, so its state has to be worked out again on
    // each opening. The item is the context object, which ends the connection when the item is
    // deleted.
    QObject::connect(&view, &QMenu::aboutToShow, groupingItem, [groupingItem, menu] {
        groupingItem->setEnabled(groupingAvailable(keyWindowInArchive(), menu->viewAsGallery()));
    });
}

void addVisibilityToggles(ValidatingMenu& view, MenuState& menuState)
{
    auto* block = new KeyWindowBlock(view);
    MenuState* menu = &menuState;
    // Free functions have no tr() of their own. The context name has to equal the one in the
    // QT_TRANSLATE_NOOP marks below, or the marked strings would not be found.
    const auto tr = [](const char* text) { return QCoreApplication::translate("WindowMenus", text); };

    // The sidebar: the flag first, then the column folds or opens.
    QAction* sidebar = view.addItem(Command::toggleSidebar, [menu] {
        withKeyWindow([menu](States& s) {
            CommandRouter::sendAction(Command::toggleSidebar);
            // Read back from the window instead of negating the old value: if no responder changes
            // the flag, the mirror still agrees with the window.
            menu->setShowSidebar(s.showSidebar.value());
        });
    });
    sidebar->setIcon(menuSymbol("sidebar.leading"));
    block->add(sidebar,
        [menu, tr] { return titleFor(menu->showSidebar(), tr("Show Sidebar"), tr("Hide Sidebar")); });

    // One row for each bar that is toggled by a plain flag. The States flag is the value that
    // changes, and the MenuState pair mirrors it for the title. The texts are stored untranslated,
    // since QT_TRANSLATE_NOOP only marks them, and are translated when the title is asked for.
    struct Bar
    {
        const char* show;
        const char* hide;
        Command command;
        UserDefaultsBacked<bool> States::*flag;
        bool (MenuState::*get)() const;
        void (MenuState::*set)(bool);
    };
    const Bar bars[] = {
        {QT_TRANSLATE_NOOP("WindowMenus", "Show Path Bar"), QT_TRANSLATE_NOOP("WindowMenus", "Hide Path Bar"),
            Command::togglePathBar, &States::showPathBar, &MenuState::showPathBar,
            &MenuState::setShowPathBar},
        {QT_TRANSLATE_NOOP("WindowMenus", "Show Status Bar"),
            QT_TRANSLATE_NOOP("WindowMenus", "Hide Status Bar"), Command::toggleStatusBar,
            &States::showStatusBar, &MenuState::showStatusBar, &MenuState::setShowStatusBar},
        {QT_TRANSLATE_NOOP("WindowMenus", "Show Action Toolbar"),
            QT_TRANSLATE_NOOP("WindowMenus", "Hide Action Toolbar"), Command::toggleActionToolbar,
            &States::showActionToolbar, &MenuState::showActionToolbar, &MenuState::setShowActionToolbar},
    };
    for (const Bar& bar : bars) {
        const auto flag = bar.flag;
        const auto get = bar.get;
        const auto set = bar.set;
        QAction* item = view.addItem(bar.command, [menu, flag, set] {
            // Capturing by reference works here because withKeyWindow runs the work before it
            // returns.
            withKeyWindow([&](States& s) {
                (s.*flag).setValue(!(s.*flag).value());
                (menu->*set)((s.*flag).value());
            });
        });
        const char* show = bar.show;
        const char* hide = bar.hide;
        block->add(
            item, [menu, get, show, hide, tr] { return titleFor((menu->*get)(), tr(show), tr(hide)); });
    }
    // The shelf shows in every window at once.
    QAction* shelf = view.addItem(Command::toggleShelf, [] {
        // The choice lives in the shared Preferences and not in a window's States, so this action
        // needs no key window.
        Preferences& preferences = Preferences::shared();
        preferences.setShelfEnabled(!preferences.shelfEnabled());
    });
    block->add(shelf,
        [tr] { return titleFor(Preferences::shared().shelfEnabled(), tr("Show Shelf"), tr("Hide Shelf")); });
    block->add(view.addSeparator());

    // Unlike a Bar, a row here has no MenuState setter: the action writes only the window's flag,
    // and the title reads the mirror.
    struct TreeFlag
    {
        const char* show;
        const char* hide;
        const char* symbol;
        UserDefaultsBacked<bool> States::*flag;
        bool (MenuState::*get)() const;
    };
    const TreeFlag trees[] = {
        {QT_TRANSLATE_NOOP("WindowMenus", "Show Archives in Tree View"),
            QT_TRANSLATE_NOOP("WindowMenus", "Hide Archives in Tree View"), "doc.zipper",
            &States::showArchives, &MenuState::showArchives},
        {QT_TRANSLATE_NOOP("WindowMenus", "Show Packages in Tree View"),
            QT_TRANSLATE_NOOP("WindowMenus", "Hide Packages in Tree View"), "shippingbox",
            &States::showPackages, &MenuState::showPackages},
        {QT_TRANSLATE_NOOP("WindowMenus", "Show Hidden Folders in Tree View"),
            QT_TRANSLATE_NOOP("WindowMenus", "Hide Hidden Folders in Tree View"), nullptr,
            &States::showHiddenDirs, &MenuState::showHiddenDirs},
    };
    for (const TreeFlag& tree : trees) {
        const auto flag = tree.flag;
        const auto get = tree.get;
        QAction* item = view.addItem(tr(tree.show),
            [flag] { withKeyWindow([&](States& s) { (s.*flag).setValue(!(s.*flag).value()); }); });
        // The row for hidden folders has no symbol and so gets no icon.
        if (tree.symbol)
            item->setIcon(menuSymbol(tree.symbol));
        const char* show = tree.show;
        const char* hide = tree.hide;
        block->add(
            item, [menu, get, show, hide, tr] { return titleFor((menu->*get)(), tr(show), tr(hide)); });
    }
    block->add(view.addSeparator());

    QAction* hidden = view.addItem(Command::showHiddenFiles, [menu] {
        withKeyWindow([menu](States& s) {
            // The toggle starts from the applied value, the one in force, and the mirror is then
            // filled from it again. The title so shows what took effect, not what was asked for.
            s.setShowHiddenFiles(!s.applied.showHiddenFiles);
            menu->setShowHiddenFiles(s.applied.showHiddenFiles);
        });
    });
    hidden->setIcon(menuSymbol("eye.slash"));
    block->add(hidden, [menu, tr] {
        return titleFor(menu->showHiddenFiles(), tr("Show Hidden Files"), tr("Hide Hidden Files"));
    });

    // Thumbnails and item traits are never in force in a remote folder.
    QAction* thumbnails = view.addItem(
        tr("Show Thumbnails in This View"),
        [menu] {
            withKeyWindow([menu](States& s) {
                const bool remote = s.applied.isRemote;
                // Outside a remote folder this is a plain toggle: applied true asks for false. In
                // a remote folder it asks for true whatever the applied value is, because
                // thumbnails are off there and a click can only mean turning them on. The mirror
                // on the next line still gets false while the folder is remote.
                s.setShowThumbnails(remote || !s.applied.showThumbnails);
                menu->setShowThumbnails(!s.applied.isRemote && s.applied.showThumbnails);
            });
        },
        [] { return !keyWindowInArchive() && !keyWindowIsRemote(); });
    thumbnails->setIcon(menuSymbol("photo.on.rectangle.angled"));
    block->add(thumbnails, [menu, tr] {
        return titleFor(
            menu->showThumbnails(), tr("Show Thumbnails in This View"), tr("Hide Thumbnails in This View"));
    });
    QAction* traits = view.addItem(
        tr("Show Item Traits"),
        [menu] {
            withKeyWindow([menu](States& s) {
                const bool remote = s.applied.isRemote;
                // The same rule as for thumbnails: in a remote folder the setter gets true and the
                // mirror gets false.
                s.setShowSupplement(remote || !s.applied.showSupplement);
                menu->setShowSupplement(!s.applied.isRemote && s.applied.showSupplement);
            });
        },
        [menu] {
            // Needs icons or gallery as the view mode, and a folder that is neither remote nor in
            // an archive.
            return (menu->viewAsIcons() || menu->viewAsGallery()) && !keyWindowIsRemote()
                && !keyWindowInArchive();
        });
    traits->setIcon(menuSymbol("tag"));
    block->add(traits, [menu, tr] {
        return titleFor(menu->showSupplement(), tr("Show Item Traits"), tr("Hide Item Traits"));
    });
    // This pair reads the other way round: dates show their time while the option is off.
    QAction* dates = view.addItem(
        tr("Hide Time in Dates"),
        [menu] {
            withKeyWindow([menu](States& s) {
                s.setDateOnly(!s.applied.dateOnly);
                menu->setDateOnly(s.applied.dateOnly);
            });
        },
        [menu] { return menu->viewAsTable() || keyWindowInArchive(); });
    dates->setIcon(menuSymbol("clock.badge.xmark"));
    block->add(dates, [menu, tr] {
        // The flag is not inverted, only the wording: with dateOnly true the title is "Show Time
        // in Dates", with false "Hide Time in Dates".
        return titleFor(menu->dateOnly(), tr("Hide Time in Dates"), tr("Show Time in Dates"));
    });
    QAction* info = view.addItem(Command::showFileInfo, [menu] {
        withKeyWindow([menu](States& s) {
            s.setShowFileInfo(!s.applied.showFileInfo);
            menu->setShowFileInfo(s.applied.showFileInfo);
        });
    });
    info->setIcon(menuSymbol("info.circle"));
    block->add(info,
        [menu, tr] { return titleFor(menu->showFileInfo(), tr("Show File Info"), tr("Hide File Info")); });
    block->add(view.addSeparator());

    QAction* sizes = view.addItem(
        tr("Calculate All Folder Sizes"),
        [menu] {
            // The toggle changes only MenuState; whether a table is shown and sizes can be
            // calculated is left to the enabled test after it.
            if (keyWindowStates())
                menu->setCalcFolderSizes(!menu->calcFolderSizes());
        },
        [menu] { return menu->viewAsTable() && menu->canCalcFolderSizes() && !keyWindowInArchive(); },
        [menu] { return menu->calcFolderSizes(); });
    block->add(sizes, [menu, tr] {
        // The title tells how far the calculation reaches, not whether it is on; that is the check
        // mark's part, so the two can change independently.
        return menu->calcFolderSizesPerVolume() ? tr("Calculate All Folder Sizes on This Volume")
                                                : tr("Calculate All Folder Sizes");
    });
    QAction* liveText = view.addItem(
        tr("Use Live Text"),
        [menu] {
            if (keyWindowStates())
                menu->setLiveText(!menu->liveText());
        },
        [menu] { return menu->viewAsGallery() && !keyWindowInArchive(); },
        [menu] { return menu->liveText(); });
    liveText->setIcon(menuSymbol("character.cursor.ibeam"));
    block->add(liveText);
    block->add(view.addSeparator());
    // The item carries only its Command and no closure of its own; the check mark tells whether
    // the folder's options are remembered.
    QAction* remember = view.addCommand(Commands::title(Command::rememberViewOptions),
        Command::rememberViewOptions, {}, [menu] { return menu->folderRemembered(); });
    remember->setIcon(menuSymbol("bookmark"));
    block->add(remember);
}

// Items that stand for a plain command are made with addCommand, while Recent Folders, Go to
// Folder and Remount bring closures of their own. The caller gets the finished menu and still has
// to place it.
ValidatingMenu* makeGoMenu(QWidget* parent)
{
    auto* go = new ValidatingMenu(QCoreApplication::translate("WindowMenus", "&Go"), parent);
    auto* block = new KeyWindowBlock(*go);
    const auto tr = [](const char* text) { return QCoreApplication::translate("WindowMenus", text); };
    block->add(go->addCommand(Command::goBack))->setIcon(menuSymbol("chevron.backward"));
    block->add(go->addCommand(Command::goForward))->setIcon(menuSymbol("chevron.forward"));
    // The layout direction is read once, while the menu is being built, so the arrow suits the
    // direction set at that time.
    block->add(go->addCommand(Command::goUp))
        ->setIcon(menuSymbol(QApplication::layoutDirection() == Qt::RightToLeft ? "arrow.turn.right.up"
                                                                                : "arrow.turn.left.up"));
    block->add(go->addSeparator());
    auto* recent = new ValidatingMenu(tr("Recent Folders"), go);
    recent->setIcon(menuSymbol("clock"));
    recent->setContentBuilder([](ValidatingMenu& m) {
        for (const HistoryEntry& entry : Preferences::shared().history()) {
            // The closure runs long after this loop, so it holds its own copy of the path and not
            // a reference to the entry. A click sets the path on the window that is key at that
            // moment.
            const QString path = entry.path;
            m.addItem(entry.name, [path] { withKeyWindow([&](States& s) { s.setReplacePath(path); }); });
        }
    });
    block->add(go->addMenu(recent));
    block->add(go->addSeparator());
    QAction* goToFolder = go->addItem(Command::goToFolder, [] {
        // After the menu has closed, so the field it shows keeps the keyboard.
        DispatchQueue::main().async([] { withKeyWindow([](States& s) { s.setGoToFolder(true); }); });
    });
    goToFolder->setIcon(menuSymbol("arrow.forward.folder"));
    block->add(goToFolder);
    block->add(go->addSeparator());
    block->add(go->addCommand(Command::mountShare))->setIcon(menuSymbol("rectangle.connected.to.line.below"));
    // Works on the shared DirTree and not on a window, so the closure does not look for a key
    // window; the item is enabled only while the tree reports something to reconnect.
    QAction* remount = go->addItem(
        tr("Remount All Pinned Shares..."), [] { DirTree::shared().remountPinnedShares(); },
        [] { return DirTree::shared().isReconnectable(); });
    remount->setIcon(menuSymbol("link"));
    block->add(remount);
    return go;
}

} // namespace WindowMenus
