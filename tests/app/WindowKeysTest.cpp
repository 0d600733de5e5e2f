#include "WindowFixture.h"

#include "app/ContentParts.h"
#include "app/HelpCommands.h"
#include "model/listing/FileRowModel.h"
#include "platform/Pasteboard.h"
#include "support/OpenWithApps.h"
#include "support/TestArchives.h"
#include "views/archives/ArchiveOutlineView.h"
#include "views/common/FileView.h"
#include "views/info/InfoView.h"
#include "views/menus/ValidatingMenu.h"
#include "views/pathbar/MyPathCell.h"
#include "views/pathbar/MyPathControl.h"
#include "views/shelf/ShelfFlap.h"
#include "views/shelf/ShelfPanel.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/TreeViewDataSource.h"
#include "views/table/MyTableView.h"
#include "views/table/TableDataSource.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// Keys, focus and the Edit menu of a real window over a folder with "A" (holding "Sub"), "b.txt" and
// "c.txt", driven by QTest key and mouse events.
class WindowKeys : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        temp.mkdir(QStringLiteral("A/Sub"));
        temp.write(QStringLiteral("b.txt"), "b");
        temp.write(QStringLiteral("c.txt"), "c");
        window = openWindow();
        activate(window);
        table = window->currentContent()->findChild<MyTableView*>();
        outline = window->currentContent()->dirsView()->outlineView();
        ASSERT_TRUE(table && outline);
        ASSERT_TRUE(waitUntil([&] { return rowNames().size() == 3; }));
    }

    States* states() const { return statesOf(window); }

    QStringList rowNames() const
    {
        QStringList names;
        auto* source = qobject_cast<FileRowModel*>(table->model());
        for (int row = 0; source && row < source->rowCount(); ++row) {
            if (const FileItemPtr item = source->itemAtRow(row))
                names << item->url.adjusted(QUrl::StripTrailingSlash).fileName();
        }
        return names;
    }

    QStringList selectedNames() const
    {
        QStringList names;
        for (const FileItemPtr& item : table->selectedItems())
            names << item->url.adjusted(QUrl::StripTrailingSlash).fileName();
        return names;
    }

    void selectName(const QString& name)
    {
        const qsizetype row = rowNames().indexOf(name);
        ASSERT_GE(row, 0);
        table->selectRow(int(row));
    }

    // Presses a key where the keyboard is, as a person would.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key, modifiers);
    }

    bool fileListHasFocus() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == table || table->isAncestorOf(focus));
    }

    QString shownPath() const { return states()->currDir() ? states()->currDir()->path : QString(); }

    // Adds a document to the folder and waits for its row, the keyboard in the files.
    void listReport()
    {
        temp.write(QStringLiteral("report.odt"), "not really a document");
        ASSERT_TRUE(waitUntil([&] { return fileListHasFocus(); }));
        press(Qt::Key_F5);
        ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("report.odt")); }));
    }

    // Chooses the view style in the View menu, as a person does; the file view it shows once it lists
    // items (null when the menu had no such item).
    QAbstractItemView* showAs(Command style) const
    {
        bool chosen = false;
        for (QAction* action : window->menuBar()->actions()) {
            QMenu* menu = action->menu();
            if (!menu || action->text().remove(QLatin1Char('&')) != QLatin1String("View"))
                continue;
            emit menu->aboutToShow();
            for (QAction* entry : menu->actions())
                if (entry->text().remove(QLatin1Char('&')) == Commands::title(style) && entry->isEnabled()) {
                    entry->trigger();
                    chosen = true;
                }
            emit menu->aboutToHide();
        }
        const QHash<Command, const char*> classes {{Command::viewAsTable, "MyTableView"},
            {Command::viewAsList, "FilesList"}, {Command::viewAsIcons, "MyCollectionView"},
            {Command::viewAsGallery, "GalleryStripe"}};
        QAbstractItemView* shown = nullptr;
        const bool listed = chosen && waitUntil([&] {
            for (auto* view : window->currentContent()->findChildren<QAbstractItemView*>())
                if (dynamic_cast<FileView*>(view) && view->isVisible() && view->model()
                    && view->model()->rowCount() > 0 && view->inherits(classes.value(style)))
                    shown = view;
            return shown != nullptr;
        });
        return listed ? shown : nullptr;
    }

    BrowserWindow* window = nullptr;
    MyTableView* table = nullptr;
    MyOutlineView* outline = nullptr;
};

// Right after the window opens the file list has the keyboard: Ctrl+A and Ctrl+C act on the files.
TEST_F(WindowKeys, aNewWindowAndANewTabGiveTheKeyboardToTheFileList)
{
    ASSERT_TRUE(waitUntil([&] { return fileListHasFocus(); }));
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedNames().size(), 3);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Pasteboard::general().itemURLs().size(), 3);

    press(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(
        waitUntil([&] { return window->tabCount() == 2 && window->currentContent()->states()->currDir(); }));
    MyTableView* second = window->currentContent()->findChild<MyTableView*>();
    EXPECT_TRUE(waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == second || second->isAncestorOf(focus));
    }));
}

// A click on a sidebar folder opens it and hands the keyboard to its files; the sidebar answers Copy
// for its folder while it has the keyboard, and Undo is the window's wherever the keyboard is.
TEST_F(WindowKeys, aSidebarClickLeavesTheEditMenuWorkingOnTheFiles)
{
    auto* model = outline->dataSource();
    QModelIndex folderA;
    // The home folder's rows are read when it opens: look again until they are there.
    const auto findFolderA = [&] {
        for (int section = 0; section < model->rowCount() && !folderA.isValid(); ++section) {
            const QModelIndex parent = model->index(section, 0);
            outline->expand(parent);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const DirItemPtr node = outline->nodeAt(model->index(row, 0, parent));
                if (node && node->path == temp.filePath(QStringLiteral("A")))
                    folderA = model->index(row, 0, parent);
            }
            // Below the home folder's row.
            for (int row = 0; row < model->rowCount(parent) && !folderA.isValid(); ++row) {
                const QModelIndex home = model->index(row, 0, parent);
                outline->expand(home);
                for (int child = 0; child < model->rowCount(home); ++child) {
                    const DirItemPtr node = outline->nodeAt(model->index(child, 0, home));
                    if (node && node->path == temp.filePath(QStringLiteral("A")))
                        folderA = model->index(child, 0, home);
                }
            }
        }
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            findFolderA();
            return folderA.isValid();
        },
        std::chrono::seconds(10)));
    outline->scrollTo(folderA);
    outline->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(folderA).center());
    ASSERT_TRUE(waitUntil([&] { return shownPath() == temp.filePath(QStringLiteral("A")); }));
    EXPECT_TRUE(waitUntil([&] { return fileListHasFocus(); }));
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {"Sub"}; }));
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedNames(), QStringList {"Sub"});

    // Duplicate, then undo it with the keyboard in the sidebar.
    const auto entries = [&] {
        return QDir(temp.filePath(QStringLiteral("A"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    };
    press(Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 2; }, std::chrono::seconds(10)));
    outline->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return outline->hasFocus(); }));
    press(Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(Pasteboard::general().itemURLs().size(), 1);
    EXPECT_EQ(Pasteboard::general().itemURLs().first().adjusted(QUrl::StripTrailingSlash).fileName(),
        QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return states()->undoManager.canUndo(); }));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return entries() == QStringList {"Sub"}; }, std::chrono::seconds(10)))
        << entries().join(u' ').toStdString();
}

// The keys of a Linux file manager.
TEST_F(WindowKeys, theDesktopsNavigationKeysMoveThroughFolders)
{
    const QString home = temp.path();
    ASSERT_TRUE(waitUntil([&] { return fileListHasFocus(); }));
    selectName(QStringLiteral("A"));
    press(Qt::Key_Down, Qt::AltModifier); // open
    ASSERT_TRUE(waitUntil([&] { return shownPath() == temp.filePath(QStringLiteral("A")); }));
    press(Qt::Key_Left, Qt::AltModifier); // back
    ASSERT_TRUE(waitUntil([&] { return shownPath() == home; }));
    press(Qt::Key_Right, Qt::AltModifier); // forward
    ASSERT_TRUE(waitUntil([&] { return shownPath() == temp.filePath(QStringLiteral("A")); }));
    press(Qt::Key_Up, Qt::AltModifier); // enclosing folder
    ASSERT_TRUE(waitUntil([&] { return shownPath() == home; }));

    // F5 reloads: a file made behind the window's back shows.
    temp.write(QStringLiteral("d.txt"), "d");
    temp.write(QStringLiteral(".hidden"), "h");
    press(Qt::Key_F5);
    EXPECT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("d.txt")); }));
    // Ctrl+H shows hidden files, or hides them, and turns back.
    const bool shown = states()->applied.showHiddenFiles;
    ASSERT_EQ(rowNames().contains(QStringLiteral(".hidden")), shown);
    press(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral(".hidden")) != shown; }));
    press(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral(".hidden")) == shown; }));
    // Ctrl+L asks for a location.
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return states()->goToFolder(); }));
}

TEST_F(WindowKeys, homeEndRenameAndDeletePermanently)
{
    ASSERT_TRUE(waitUntil([&] { return fileListHasFocus(); }));
    selectName(QStringLiteral("b.txt"));
    press(Qt::Key_End);
    EXPECT_EQ(selectedNames(), QStringList {rowNames().last()});
    press(Qt::Key_Home);
    EXPECT_EQ(selectedNames(), QStringList {rowNames().first()});

    selectName(QStringLiteral("b.txt"));
    press(Qt::Key_F2);
    EXPECT_TRUE(waitUntil(
        [&] { return table->findChild<QLineEdit*>() && table->findChild<QLineEdit*>()->isVisible(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return fileListHasFocus(); }));

    // Shift+Delete asks first; Delete in the question removes the file for good (not to the Trash).
    selectName(QStringLiteral("c.txt"));
    bool asked = false;
    QTimer::singleShot(100, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible())
                continue;
            asked = true;
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                    button->click();
            }
        }
    });
    press(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(temp.filePath(QStringLiteral("c.txt"))); },
        std::chrono::seconds(10)));
}

// Tab goes from part to part of the window and back with Shift+Tab; the table's current cell stays.
TEST_F(WindowKeys, tabMovesBetweenTheWindowsPartsNotTableCells)
{
    ASSERT_TRUE(waitUntil([&] { return fileListHasFocus(); }));
    selectName(QStringLiteral("b.txt"));
    const QModelIndex current = table->currentIndex();
    const QList<QWidget*> parts = window->currentContent()->focusParts();
    ASSERT_GE(parts.size(), 2);
    const auto partOf = [&](QWidget* focus) -> qsizetype {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (focus && (focus == parts[i] || parts[i]->isAncestorOf(focus)))
                return i;
        }
        return -1;
    };
    const qsizetype start = partOf(QApplication::focusWidget());
    ASSERT_GE(start, 0);
    QList<qsizetype> visited;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        press(Qt::Key_Tab);
        visited << partOf(QApplication::focusWidget());
    }
    QList<qsizetype> expected;
    for (qsizetype i = 1; i <= parts.size(); ++i)
        expected << (start + i) % parts.size();
    EXPECT_EQ(visited, expected);
    EXPECT_TRUE(fileListHasFocus());
    EXPECT_EQ(table->currentIndex(), current);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(partOf(QApplication::focusWidget()), (start + parts.size() - 1) % parts.size());
    EXPECT_TRUE(parts.contains(outline));
}

// Help ends with About: the name, the version and the libraries with their licences.
TEST_F(WindowKeys, helpAboutNamesTheVersionAndTheLibraries)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    QAction* about = nullptr;
    for (QAction* item : window->menuBar()->findChildren<QAction*>()) {
        if (ValidatingMenu::offeredCommandOf(item) == Command::about)
            about = item;
    }
    ASSERT_TRUE(about);
    EXPECT_EQ(about->text(), QStringLiteral("About Arvenzo Pro"));
    about->trigger();
    ASSERT_TRUE(waitUntil([] { return AboutWindow::window() && AboutWindow::window()->isVisible(); }));
    const QString text = AboutWindow::window()->findChild<QTextBrowser*>()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Arvenzo Pro")));
    EXPECT_TRUE(text.contains(QStringLiteral("Version 9.8.7")));
    EXPECT_TRUE(text.contains(QStringLiteral("libplist")));
    EXPECT_TRUE(text.contains(QStringLiteral("LGPL 2.1")));
    AboutWindow::window()->close();
    // No Settings item stands in Edit while there is no settings window to open.
    for (QAction* item : window->menuBar()->findChildren<QAction*>())
        EXPECT_FALSE(item->text().startsWith(QStringLiteral("Settings")));
}

} // namespace

// Escape in any of the four file views leaves the keyboard there, as on the Linux desktops: it
// clears the selection, and after it closes a file's context menu the view keeps the keyboard too.
// The next arrow key then moves in the files, never opens another folder in the sidebar.
TEST_F(WindowKeys, escapeInEveryFileViewKeepsTheKeyboardThereAndClearsTheSelection)
{
    for (const Command style :
        {Command::viewAsTable, Command::viewAsList, Command::viewAsIcons, Command::viewAsGallery}) {
        SCOPED_TRACE(Commands::name(style).toStdString());
        QAbstractItemView* shown = showAs(style);
        ASSERT_TRUE(shown);
        shown->setFocus();
        ASSERT_TRUE(waitUntil([&] { return shown->hasFocus(); }));
        const QString folder = shownPath();
        const auto selectFirst = [&] {
            const QModelIndex first = shown->model()->index(0, 0);
            shown->setCurrentIndex(first);
            shown->selectionModel()->select(
                first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return first;
        };
        selectFirst();
        ASSERT_TRUE(shown->selectionModel()->hasSelection());
        press(Qt::Key_Escape);
        spinEventLoop(std::chrono::milliseconds(50));
        EXPECT_TRUE(shown->hasFocus());
        EXPECT_FALSE(outline->hasFocus());
        EXPECT_FALSE(shown->selectionModel()->hasSelection());

        // Escape ends a rename and nothing more: the item stays selected.
        selectFirst();
        press(Qt::Key_F2);
        ASSERT_TRUE(waitUntil([&] { return shown->isAncestorOf(QApplication::focusWidget()); }));
        press(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return shown->hasFocus(); }));
        spinEventLoop(std::chrono::milliseconds(50));
        EXPECT_TRUE(shown->selectionModel()->hasSelection());

        // Escape closes the context menu of a file; the view keeps the keyboard.
        shown->setFocus();
        ASSERT_TRUE(waitUntil([&] { return shown->hasFocus(); }));
        const QModelIndex first = selectFirst();
        bool menuShown = false;
        QTimer::singleShot(100, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuShown = true;
                QTest::keyClick(popup, Qt::Key_Escape);
            }
        });
        const QPoint point = shown->visualRect(first).center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, point, shown->viewport()->mapToGlobal(point));
        QApplication::sendEvent(shown->viewport(), &event);
        EXPECT_TRUE(menuShown);
        spinEventLoop(std::chrono::milliseconds(50));
        EXPECT_TRUE(shown->hasFocus());
        EXPECT_FALSE(outline->hasFocus());
        press(Qt::Key_Down);
        spinEventLoop(std::chrono::milliseconds(50));
        EXPECT_EQ(shownPath(), folder);
    }
}

// The same in an archive's outline: Escape clears its selection and the outline keeps the keyboard.
TEST_F(WindowKeys, escapeInAnArchiveKeepsTheKeyboardThere)
{
    writeTestZip(temp.filePath(QStringLiteral("box.zip")), {{"one.txt", "1"}, {"two.txt", "2"}});
    states()->setAppendPath(temp.filePath(QStringLiteral("box.zip")));
    ArchiveOutlineView* archive = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        archive = window->currentContent()->findChild<ArchiveOutlineView*>();
        return archive && archive->isVisible() && archive->model() && archive->model()->rowCount() == 2;
    }));
    archive->setFocus();
    ASSERT_TRUE(waitUntil([&] { return archive->hasFocus(); }));
    const QModelIndex first = archive->model()->index(0, 0);
    archive->setCurrentIndex(first);
    ASSERT_TRUE(archive->selectionModel()->hasSelection());
    press(Qt::Key_Escape);
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(archive->hasFocus());
    EXPECT_FALSE(outline->hasFocus());
    EXPECT_FALSE(archive->selectionModel()->hasSelection());
}

namespace {

// A focus stop as the chain is read: its class and its name, label or tip.
QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("none");
    QString name = widget->objectName();
    if (name.isEmpty())
        name = widget->accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); name.isEmpty() && button)
        name = button->text();
    if (name.isEmpty())
        name = widget->toolTip();
    return QString::fromLatin1(widget->metaObject()->className()) + u':' + name;
}

// Whether a control of `panel` that reads `text` shows.
bool showsControl(QWidget* panel, const QString& text)
{
    const QList<QWidget*> widgets = panel->findChildren<QWidget*>();
    return std::any_of(widgets.begin(), widgets.end(),
        [&](QWidget* widget) { return widget->isVisible() && describe(widget).endsWith(u':' + text); });
}

} // namespace

// Every Tab stop shows that it has the keyboard: what it draws with the keyboard differs from what
// it draws without, for a folder (its "Calculate Size") and a document (its "Open" and Open With).
TEST_F(WindowKeys, everyTabStopShowsAFocusMark)
{
    const OpenWithApps apps;
    ContentView* content = window->currentContent();
    listReport();
    states()->setShowFileInfo(true);
    QWidget* panel = content->infoView();
    const auto panelShows = [&](const QString& text) { return showsControl(panel, text); };
    for (const auto& shown : {std::pair {QStringLiteral("A"), QStringLiteral("Calculate Size")},
             std::pair {QStringLiteral("report.odt"), QStringLiteral("Other App...")}}) {
        const QString& name = shown.first;
        const QString& control = shown.second;
        SCOPED_TRACE(name.toStdString());
        selectName(name);
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panelShows(control); }));
        spinEventLoop(std::chrono::milliseconds(100));
        table->setFocus(Qt::MouseFocusReason);
        QList<QWidget*> visited;
        for (int i = 0; i < 200 && (visited.isEmpty() || visited.last() != table); ++i) {
            press(Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        for (QWidget* stop : visited) {
            stop->setFocus(Qt::TabFocusReason);
            spinEventLoop(std::chrono::milliseconds(20));
            const QImage focused = stop->grab().toImage();
            QWidget* other = stop == table ? static_cast<QWidget*>(outline) : table;
            other->setFocus(Qt::TabFocusReason);
            spinEventLoop(std::chrono::milliseconds(20));
            const QImage unfocused = stop->grab().toImage();
            EXPECT_NE(focused, unfocused) << describe(stop).toStdString();
        }
    }
}

// A control that goes while it has the keyboard hands it to the files, not to the next control: Space
// on "Calculate Size" sums the folder and the button goes.
TEST_F(WindowKeys, aControlThatGoesWithTheKeyboardHandsItToTheFiles)
{
    states()->setShowFileInfo(true);
    QWidget* panel = window->currentContent()->infoView();
    selectName(QStringLiteral("A"));
    QAbstractButton* calculate = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* button : panel->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == QStringLiteral("Calculate Size"))
                calculate = button;
        return calculate != nullptr;
    }));
    table->setFocus(Qt::MouseFocusReason);
    for (int i = 0; i < 100 && QApplication::focusWidget() != calculate; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), calculate);
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !calculate->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return fileListHasFocus(); }))
        << describe(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(selectedNames(), QStringList {QStringLiteral("A")});
}

// Tab stops at every control the mouse reaches, in the order they stand on screen: the toolbar's
// items from the left with the search field, the sidebar, the path bar at the top, the files, the
// info panel's fields and buttons from the top, the status bar's toggles, the path bar at the
// bottom; then round again. Shift+Tab goes back the same way.
TEST_F(WindowKeys, tabVisitsEveryControlInScreenOrderAndShiftTabGoesBack)
{
    // A document with applications to open it: the panel shows its Open With section.
    const OpenWithApps apps;
    ContentView* content = window->currentContent();
    listReport();
    selectName(QStringLiteral("report.odt"));
    states()->setShowFileInfo(true);
    QWidget* panel = content->infoView();
    const auto panelShows = [&](const QString& text) { return showsControl(panel, text); };
    ASSERT_TRUE(waitUntil([&] {
        return panel->isVisible() && panelShows(QStringLiteral("Hidden"))
            && panelShows(QStringLiteral("comment")) && panelShows(QStringLiteral("Other App..."));
    }));
    auto* pathControl = content->findChild<MyPathControl*>();
    QWidget* bar = content->toolbar();
    for (const qint64 position : {qint64(1), qint64(2)}) {
        SCOPED_TRACE(position == 1 ? "path bar at the top" : "path bar at the bottom");
        Preferences::shared().setPathBarPosition(position);
        ASSERT_TRUE(waitUntil([&] {
            return pathControl->isVisible()
                && (pathControl->mapTo(content, QPoint()).y()
                       < content->fileArea()->mapTo(content, QPoint()).y())
                == (position == 1);
        }));
        table->setFocus(Qt::MouseFocusReason);

        QList<QWidget*> forward;
        for (int i = 0; i < 200 && (forward.isEmpty() || forward.last() != table); ++i) {
            press(Qt::Key_Tab);
            forward << QApplication::focusWidget();
        }
        ASSERT_EQ(forward.last(), table) << "Tab never came round to the files";
        EXPECT_EQ(QSet<QWidget*>(forward.begin(), forward.end()).size(), forward.size());
        // Read from the toolbar's first item on.
        const auto first
            = std::find_if(forward.begin(), forward.end(), [&](QWidget* w) { return bar->isAncestorOf(w); });
        ASSERT_NE(first, forward.end());
        std::rotate(forward.begin(), first, forward.end());
        QStringList names;
        for (QWidget* widget : forward)
            names << describe(widget);
        SCOPED_TRACE(names.join(u", ").toStdString());
        const auto where = [&](const std::function<bool(QWidget*)>& matches) -> qsizetype {
            const auto found = std::find_if(forward.begin(), forward.end(), matches);
            return found == forward.end() ? -1 : found - forward.begin();
        };
        const auto named = [&](const QString& text) {
            return where([&](QWidget* w) { return describe(w).endsWith(u':' + text); });
        };
        const qsizetype search = where([&](QWidget* w) { return w == content->toolbar()->searchField(); });
        const qsizetype sidebar = where([&](QWidget* w) { return w == outline; });
        const qsizetype pathBar = where([&](QWidget* w) { return w == pathControl; });
        const qsizetype files = where([&](QWidget* w) { return w == table; });
        const qsizetype firstInfo = where([&](QWidget* w) { return panel->isAncestorOf(w); });
        const qsizetype toggles = where([&](QWidget* w) { return content->statusLine()->isAncestorOf(w); });
        EXPECT_GE(named(QStringLiteral("nav-up")), 0);
        EXPECT_LT(named(QStringLiteral("nav-up")), search);
        EXPECT_EQ(sidebar, search + 1);
        EXPECT_EQ(pathBar, position == 1 ? sidebar + 1 : forward.size() - 1);
        EXPECT_EQ(files, position == 1 ? pathBar + 1 : sidebar + 1);
        EXPECT_EQ(firstInfo, files + 1);
        // The panel's controls, among them the tags, the rating, the comment, Open With, Hidden and
        // the permissions' disclosure, all before the status bar.
        for (const QString& text :
            {QStringLiteral("Red"), QStringLiteral("3"), QStringLiteral("Clear"), QStringLiteral("comment"),
                QStringLiteral("Other App..."), QStringLiteral("Hidden"), QStringLiteral("Permissions")}) {
            const qsizetype at = named(text);
            EXPECT_GT(at, files) << text.toStdString();
            EXPECT_LT(at, toggles) << text.toStdString();
            EXPECT_TRUE(panel->isAncestorOf(forward.value(at))) << text.toStdString();
        }
        // After the panel the shelf's tab, then the status bar's toggles.
        const qsizetype shelf = where([&](QWidget* w) { return w == content->shelfFlap(); });
        EXPECT_TRUE(panel->isAncestorOf(forward.value(shelf - 1)));
        EXPECT_EQ(toggles, shelf + 1);
        EXPECT_LT(named(QStringLiteral("hidden")), named(QStringLiteral("fileInfo")));
        EXPECT_GT(named(QStringLiteral("hidden")), named(QStringLiteral("Permissions")));
        // Screen order: the toolbar from the left, the panel from the top.
        for (qsizetype i = 1; i <= search; ++i)
            EXPECT_LT(forward[i - 1]->mapTo(bar, QPoint()).x(), forward[i]->mapTo(bar, QPoint()).x())
                << names[i].toStdString();
        for (qsizetype i = firstInfo + 1; i < shelf; ++i) {
            const QRect before(forward[i - 1]->mapTo(panel, QPoint()), forward[i - 1]->size());
            const QRect after(forward[i]->mapTo(panel, QPoint()), forward[i]->size());
            EXPECT_GE(after.center().y(), before.top()) << names[i].toStdString();
            EXPECT_GE(after.bottom(), before.center().y()) << names[i].toStdString();
        }

        // Backwards, the same stops the other way round.
        QList<QWidget*> backward;
        for (qsizetype i = 0; i < forward.size(); ++i) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            backward.prepend(QApplication::focusWidget());
        }
        std::rotate(
            backward.begin(), std::find(backward.begin(), backward.end(), forward.first()), backward.end());
        EXPECT_EQ(backward, forward);
        EXPECT_TRUE(fileListHasFocus());

        // With the keyboard on the panel itself (a click on its background), Tab goes to its first
        // control and Shift+Tab to the files.
        for (const bool ahead : {true, false}) {
            panel->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(panel->hasFocus());
            press(ahead ? Qt::Key_Tab : Qt::Key_Backtab, ahead ? Qt::NoModifier : Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), forward.value(ahead ? firstInfo : files));
        }
    }
}

// Right to left, a row is read from the right: the toolbar's items come in the order they stand
// from the right edge.
TEST_F(WindowKeys, rightToLeftTheToolbarIsReadFromTheRight)
{
    window->setLayoutDirection(Qt::RightToLeft);
    QWidget* bar = window->currentContent()->toolbar();
    ASSERT_TRUE(waitUntil([&] { return fileListHasFocus(); }));
    spinEventLoop(std::chrono::milliseconds(50));
    QList<QWidget*> stops;
    for (int i = 0; i < 60 && !(stops.size() > 1 && !bar->isAncestorOf(stops.last())); ++i) {
        press(Qt::Key_Tab);
        if (bar->isAncestorOf(QApplication::focusWidget()) || !stops.isEmpty())
            stops << QApplication::focusWidget();
    }
    stops.removeLast();
    ASSERT_GE(stops.size(), 3);
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const int before = stops[i - 1]->mapTo(bar, QPoint(stops[i - 1]->width(), 0)).x();
        const int after = stops[i]->mapTo(bar, QPoint(stops[i]->width(), 0)).x();
        EXPECT_GT(before, after) << i;
    }
    EXPECT_EQ(stops.last(), window->currentContent()->toolbar()->searchField());
}

// With two tabs the tab bar is a stop of its own, between the toolbar and the sidebar.
TEST_F(WindowKeys, theTabBarStandsBetweenTheToolbarAndTheSidebar)
{
    ASSERT_TRUE(waitUntil([&] { return fileListHasFocus(); }));
    press(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(
        waitUntil([&] { return window->tabCount() == 2 && window->currentContent()->states()->currDir(); }));
    ContentView* content = window->currentContent();
    auto* tabs = window->findChild<QTabBar*>();
    ASSERT_TRUE(tabs && tabs->isVisible());
    QWidget* before = nullptr;
    for (int i = 0; i < 60 && QApplication::focusWidget() != tabs; ++i) {
        before = QApplication::focusWidget();
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), tabs);
    EXPECT_EQ(before, content->toolbar()->searchField());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), content->dirsView()->outlineView());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), tabs);
}

// The shelf's tab at the files' edge is a stop after the files; Space opens and closes the shelf,
// whose list then comes next.
TEST_F(WindowKeys, theShelfsTabOpensAndClosesWithTheKeyboard)
{
    ContentView* content = window->currentContent();
    ShelfFlap* flap = content->shelfFlap();
    ASSERT_TRUE(waitUntil([&] { return fileListHasFocus() && flap->isVisible(); }));
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), flap);
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return flap->isOpen() && !flap->isSliding(); }));
    press(Qt::Key_Tab);
    EXPECT_TRUE(content->shelfPanel()->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), flap);
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !flap->isOpen() && !flap->isSliding(); }));
}

// The path bar takes the keyboard: the arrows move between its components, Return and Space open
// the one framed, Down its menu of subfolders; the folder left is selected in the files.
TEST_F(WindowKeys, thePathBarsComponentsAreReachedAndOpenedWithKeys)
{
    temp.write(QStringLiteral("A/Sub/n.txt"), "n");
    ASSERT_TRUE(goTo(states(), QStringLiteral("A/Sub")));
    ASSERT_TRUE(waitUntil([&] { return fileListHasFocus(); }));
    auto* bar = window->currentContent()->findChild<MyPathControl*>();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitUntil([&] {
        return !bar->cell().components().empty()
            && bar->cell().lastComponent()->url().path().endsWith(QStringLiteral("/Sub"));
    }));
    for (int i = 0; i < 40 && QApplication::focusWidget() != bar; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), bar);
    const auto framedName = [&] {
        const auto& components = bar->cell().components();
        const int at = bar->focusedComponent();
        return at >= 0 && at < int(components.size()) ? components[size_t(at)]->title() : QString();
    };
    EXPECT_EQ(framedName(), QStringLiteral("Sub"));
    press(Qt::Key_Left);
    EXPECT_EQ(framedName(), QStringLiteral("A"));
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(framedName(), QStringLiteral("Sub"));

    QSignalSpy menus(bar, &MyPathControl::chevronMenuShown);
    press(Qt::Key_Left);
    press(Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return menus.size() == 1; }));
    auto* menu = menus.first().first().value<QMenu*>();
    ASSERT_TRUE(menu);
    QStringList offered;
    for (QAction* action : menu->actions())
        offered << action->text();
    EXPECT_EQ(offered, QStringList {QStringLiteral("Sub")});
    menu->close();

    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shownPath() == temp.filePath(QStringLiteral("A")); }));
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("Sub")}; }));
    ASSERT_TRUE(waitUntil([&] {
        return bar->cell().lastComponent() && bar->cell().lastComponent()->title() == QStringLiteral("A");
    }));
    EXPECT_EQ(framedName(), QStringLiteral("A"));
    press(Qt::Key_Left);
    press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return shownPath() == temp.path(); }));
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("A")}; }));
}

// In every view, Back and Up make the folder just left the current, selected item and bring it into
// sight; a view that gets the keyboard without a current item makes its first item current.
TEST_F(WindowKeys, backAndUpSelectTheFolderLeftInEveryView)
{
    // Enough folders before it that the one left lies out of sight at the top.
    for (int i = 0; i < 80; ++i)
        temp.mkdir(QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0')));
    temp.write(QStringLiteral("Z/Sub/n.txt"), "n");
    temp.write(QStringLiteral("Z/m.txt"), "m");
    for (const Command style :
        {Command::viewAsTable, Command::viewAsIcons, Command::viewAsList, Command::viewAsGallery}) {
        SCOPED_TRACE(Commands::name(style).toStdString());
        states()->setReplacePath(temp.path());
        ASSERT_TRUE(waitUntil([&] { return shownPath() == temp.path(); }));
        QAbstractItemView* view = showAs(style);
        ASSERT_TRUE(view);
        auto* rows = qobject_cast<FileRowModel*>(view->model());
        ASSERT_TRUE(rows);
        const auto nameOf = [&](const QModelIndex& index) {
            const FileItemPtr item = index.isValid() ? rows->itemAtRow(index.row()) : nullptr;
            return item ? item->url.adjusted(QUrl::StripTrailingSlash).fileName() : QString();
        };
        const auto shows = [&](const QString& name) {
            const QModelIndex current = view->currentIndex();
            const QModelIndexList selected = view->selectionModel()->selectedRows();
            return nameOf(current) == name && selected.size() == 1 && nameOf(selected.first()) == name
                && view->viewport()->rect().intersects(view->visualRect(current));
        };
        view->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));

        ASSERT_TRUE(goTo(states(), QStringLiteral("Z")));
        ASSERT_TRUE(waitUntil([&] { return view->hasFocus() && rows->rowCount() == 2; }));
        EXPECT_TRUE(waitUntil([&] { return view->currentIndex() == rows->index(0, 0); }))
            << nameOf(view->currentIndex()).toStdString();
        press(Qt::Key_Left, Qt::AltModifier); // back
        ASSERT_TRUE(waitUntil([&] { return shownPath() == temp.path(); }));
        EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Z")); }));

        ASSERT_TRUE(goTo(states(), QStringLiteral("Z/Sub")));
        view->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 1; }));
        press(Qt::Key_Up, Qt::AltModifier); // enclosing folder
        ASSERT_TRUE(waitUntil([&] { return shownPath() == temp.filePath(QStringLiteral("Z")); }));
        EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Sub")); }));
    }
}

// A click that gives a scrolled view the keyboard selects the item under the pointer: no first item
// is made current on the way.
TEST_F(WindowKeys, aClickIntoAScrolledViewSelectsTheItemClicked)
{
    for (int i = 0; i < 80; ++i)
        temp.mkdir(QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0')));
    press(Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return rowNames().size() == 83; }));
    table->selectionModel()->clear();
    table->scrollToBottom();
    outline->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return outline->hasFocus(); }));
    const QPoint point(table->viewport()->width() / 4, table->viewport()->height() - 12);
    const QModelIndex under = table->indexAt(point);
    ASSERT_TRUE(under.isValid());
    const QString name = rowNames().value(under.row());
    ASSERT_GT(under.row(), 10);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, point);
    EXPECT_TRUE(fileListHasFocus());
    EXPECT_EQ(selectedNames(), QStringList {name});
}

// A Help page with no browser to open it says so instead of doing nothing. Last of the program: the
// desktop's application lookup keeps the emptied folders it was first asked with.
TEST_F(WindowKeys, aHelpPageWithoutABrowserSaysSo)
{
    // No desktop entry anywhere: no program opens web pages. The variables come back for later tests.
    const TempDir empty;
    const char* const names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    QList<std::optional<QByteArray>> kept;
    for (const char* name : names) {
        kept.append(
            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        qputenv(name, empty.path().toUtf8());
    }
    const auto restore = qScopeGuard([&] {
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (kept[i])
                qputenv(names[i], *kept[i]);
            else
                qunsetenv(names[i]);
        }
    });
    QAction* guide = nullptr;
    for (QAction* item : window->menuBar()->findChildren<QAction*>()) {
        if (item->text() == QString::fromUtf8("User’s Guide"))
            guide = item;
    }
    ASSERT_TRUE(guide);
    guide->trigger();
    QMessageBox* alert = nullptr;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("noBrowserAlert") && top->isVisible())
                    alert = qobject_cast<QMessageBox*>(top);
            }
            return alert != nullptr;
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("/guide/")));
    alert->close();
}
