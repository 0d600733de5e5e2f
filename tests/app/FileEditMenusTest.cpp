#include "WindowFixture.h"

#include "app/FileEditMenus.h"
#include "views/menus/ValidatingMenu.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirMonitor2.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "model/operations/ProgressCenter.h"
#include "platform/Pasteboard.h"
#include "support/OwnFavorites.h"
#include "views/table/MyTableView.h"
#include "views/table/TableDataSource.h"
#include "views/menus/MenuKeyItems.h"
#include "views/menus/NewDocumentMenu.h"
#include "views/menus/TagMenuView.h"
#include "views/quicklook/PreviewPanel.h"
#include "views/sidebar/MyOutlineView.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QWidgetAction>

namespace {

class FileEditMenusTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        temp.mkdir(QStringLiteral("A"));
        temp.write(QStringLiteral("A/a.txt"), "a");
        temp.write(QStringLiteral("A/b.txt"), "b");
        window = openWindow();
        activate(window);
        ASSERT_TRUE(goTo(statesOf(window), QStringLiteral("A")));
        table = window->currentContent()->findChild<MyTableView*>();
        ASSERT_TRUE(table);
        ASSERT_TRUE(waitUntil([&] { return names() == QStringList {"a.txt", "b.txt"}; }));
        table->setFocus();
        ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    }

    QStringList names() const
    {
        QStringList result;
        auto* source = qobject_cast<FileRowModel*>(table->model());
        for (int row = 0; source && row < source->rowCount(); ++row)
            result << source->itemAtRow(row)->url.adjusted(QUrl::StripTrailingSlash).fileName();
        result.sort();
        return result;
    }

    void select(const QString& name)
    {
        table->clearSelection();
        auto* source = qobject_cast<FileRowModel*>(table->model());
        for (int row = 0; row < source->rowCount(); ++row) {
            if (source->itemAtRow(row)->url.fileName() == name)
                table->selectRow(row);
        }
    }

    QMenu* menu(const QString& title) const
    {
        for (QAction* action : window->menuBar()->actions()) {
            if (action->menu() && action->text().remove(u'&') == title)
                return action->menu();
        }
        return nullptr;
    }

    static QAction* item(QMenu* menu, const QString& name)
    {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name)
                return action;
        }
        return nullptr;
    }

    static QStringList shownTitles(QMenu* menu)
    {
        QStringList titles;
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && !action->isSeparator())
                titles << action->text();
        }
        return titles;
    }

    BrowserWindow* window = nullptr;
    MyTableView* table = nullptr;
};

// The keys of the menu bar reach the focused table through the router: copy puts the file itself
// on the clipboard, select all takes every row, duplicate copies, Delete moves to the Trash and
// undo brings the item back.
TEST_F(FileEditMenusTest, menuKeysActOnTheTablesItems)
{
    select(QStringLiteral("a.txt"));
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Pasteboard::general().fileURLs(),
        QList<QUrl> {QUrl::fromLocalFile(temp.filePath(QStringLiteral("A/a.txt")))});

    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2);
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());

    select(QStringLiteral("b.txt"));
    QTest::keyClick(table, Qt::Key_D, Qt::ControlModifier);
    const QDir folder(temp.filePath(QStringLiteral("A")));
    EXPECT_TRUE(waitUntil([&] { return folder.entryList(QDir::Files).size() == 3; }))
        << folder.entryList(QDir::Files).join(", ").toStdString();

    select(QStringLiteral("a.txt"));
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(temp.filePath(QStringLiteral("A/a.txt"))); }));
    // The step can be undone once the operation has ended and knows how to reverse itself.
    ASSERT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }));
    spinEventLoop(std::chrono::milliseconds(50));
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(temp.filePath(QStringLiteral("A/a.txt"))); }));
}

// Ctrl+Y, the File menu's Quick Look, shows the selected file in the panel; with nothing selected
// the item is disabled.
TEST_F(FileEditMenusTest, quickLookFromTheFileMenu)
{
    QMenu* file = menu(QStringLiteral("File"));
    ASSERT_TRUE(file);
    QAction* quickLook = nullptr;
    for (QAction* action : file->actions())
        quickLook = action->text() == u"Quick Look" ? action : quickLook;
    ASSERT_TRUE(quickLook);
    EXPECT_EQ(quickLook->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_Y));

    table->clearSelection();
    emit file->aboutToShow();
    EXPECT_FALSE(quickLook->isEnabled());
    emit file->aboutToHide();

    select(QStringLiteral("b.txt"));
    QTest::keyClick(table, Qt::Key_Y, Qt::ControlModifier);
    PreviewPanel* panel = PreviewPanel::shared();
    const QString path = temp.filePath(QStringLiteral("A/b.txt"));
    EXPECT_TRUE(waitUntil([&] {
        return panel->isVisible() && !panel->isLoading() && panel->shownContent().path == path;
    })) << panel->isVisible()
        << " " << panel->numberOfItems() << " " << panel->shownContent().path.toStdString();
    EXPECT_EQ(panel->shownContent().text, QStringLiteral("b"));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

// Compress names the remembered format; a format chosen from "Compress to" is remembered and used;
// Ctrl+R extracts the selected archive beside it, never over what is there.
TEST_F(FileEditMenusTest, compressAndExtractFromTheFileMenu)
{
    // The operations' change notices reach the shown folder through the shared monitor (not started).
    if (!DirMonitor2::shared())
        DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    Preferences::shared().setLastCompressionFormat(ArchiveFormat::zip);
    QMenu* file = menu(QStringLiteral("File"));
    ASSERT_TRUE(file);
    emit file->aboutToShow();
    EXPECT_TRUE(shownTitles(file).contains(QStringLiteral("Compress to .ZIP")));
    EXPECT_TRUE(shownTitles(file).contains(QStringLiteral("Extract")));
    emit file->aboutToHide();
    QMenu* compressTo = nullptr;
    for (QAction* item : file->actions())
        if (item->menu() && item->data().toInt() == 6)
            compressTo = item->menu();
    ASSERT_TRUE(compressTo);
    EXPECT_EQ(shownTitles(compressTo),
        (QStringList {".ZIP", ".7Z", ".TAR", "(.TAR).GZ", "(.TAR).BZ2", "(.TAR).XZ", "(.TAR).LZ4",
            "(.TAR).ZLIB", "Protected .ZIP", "Protected .7Z"}));

    select(QStringLiteral("a.txt"));
    table->setFocus();
    emit compressTo->aboutToShow();
    for (QAction* item : compressTo->actions())
        if (item->text() == QLatin1String("(.TAR).GZ")) {
            EXPECT_TRUE(item->isEnabled());
            item->trigger();
        }
    emit compressTo->aboutToHide();
    ASSERT_TRUE(
        waitUntil([&] { return names().contains(QStringLiteral("a.txt.gz")); }, std::chrono::seconds(10)));
    EXPECT_EQ(Preferences::shared().lastCompressionFormat(), ArchiveFormat::tarGz);
    emit file->aboutToShow();
    EXPECT_TRUE(shownTitles(file).contains(QStringLiteral("Compress to (.TAR).GZ")));
    emit file->aboutToHide();

    select(QStringLiteral("a.txt.gz"));
    QTest::keyClick(table, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(
        waitUntil([&] { return names().contains(QStringLiteral("a-1.txt")); }, std::chrono::seconds(10)))
        << QDir(temp.filePath(QStringLiteral("A"))).entryList().join(u',').toStdString();
    EXPECT_EQ(fileContents(temp.filePath(QStringLiteral("A/a-1.txt"))), "a");
    EXPECT_EQ(fileContents(temp.filePath(QStringLiteral("A/a.txt"))), "a");
    Preferences::shared().setLastCompressionFormat(ArchiveFormat::zip);
}

// In a text field the Edit menu acts on the text, not on the files.
TEST_F(FileEditMenusTest, theEditMenuActsOnAFocusedTextField)
{
    QLineEdit* field = nullptr;
    for (QLineEdit* candidate : window->findChildren<QLineEdit*>())
        if (candidate->isVisible() && !field)
            field = candidate;
    ASSERT_TRUE(field);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("report"));
    QMenu* edit = menu(QStringLiteral("Edit"));
    ASSERT_TRUE(edit);
    auto item = [&](const QString& title) {
        emit edit->aboutToShow();
        QAction* found = nullptr;
        for (QAction* action : edit->actions())
            if (action->text() == title)
                found = action;
        return found;
    };
    ASSERT_TRUE(item(QStringLiteral("Copy")));
    EXPECT_FALSE(item(QStringLiteral("Copy"))->isEnabled()); // nothing selected yet
    item(QStringLiteral("Select All"))->trigger();
    EXPECT_TRUE(item(QStringLiteral("Copy"))->isEnabled());
    item(QStringLiteral("Copy"))->trigger();
    emit edit->aboutToHide();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("report"));
    EXPECT_FALSE(Pasteboard::general().hasFileURL());
}

// The open menus show alternates only with Alt held and never show the items kept for their keys;
// closed, every item is there so its key works.
TEST_F(FileEditMenusTest, alternatesShowWithAltAndHiddenItemsOnlyKeepTheirKeys)
{
    QMenu* file = menu(QStringLiteral("File"));
    QMenu* edit = menu(QStringLiteral("Edit"));
    ASSERT_TRUE(file && edit);
    auto* keys = file->findChild<MenuKeyItems*>();
    ASSERT_TRUE(keys);

    emit file->aboutToShow();
    keys->showAlternates(false);
    QStringList shown = shownTitles(file);
    EXPECT_EQ(shown.count(QStringLiteral("Move to Trash")), 1);
    EXPECT_FALSE(shown.contains(QStringLiteral("Delete Permanently")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Close Window")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Close All Windows")));
    keys->showAlternates(true);
    shown = shownTitles(file);
    EXPECT_EQ(shown.count(QStringLiteral("Delete Permanently")), 1);
    EXPECT_FALSE(shown.contains(QStringLiteral("Move to Trash")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Open in New Window")));
    emit file->aboutToHide();
    shown = shownTitles(file);
    EXPECT_EQ(shown.count(QStringLiteral("Move to Trash")), 2);
    EXPECT_EQ(shown.count(QStringLiteral("Delete Permanently")), 2);

    // Open, as the user sees them (kept for a look with ARVENZO_SCREENSHOT_DIR set).
    for (QMenu* menu : {file, edit}) {
        menu->popup(window->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        keepScreenshot(
            menu->grab().toImage(), menu == file ? QStringLiteral("file-menu") : QStringLiteral("edit-menu"));
        menu->hide();
    }

    emit edit->aboutToShow();
    edit->findChild<MenuKeyItems*>()->showAlternates(false);
    EXPECT_EQ(shownTitles(edit),
        (QStringList {"Undo", "Redo", "Cut", "Cut via Trash", "Copy", "Paste", "Paste as Symlinks", "Delete",
            "Select All", "Preferences..."}));
    emit edit->aboutToHide();
}

// Open With, the colour-tag row and Text Tags & Ratings follow the focused table's selection each
// time the File menu opens, and label every selected file; Eject is for the sidebar's volumes.
TEST_F(FileEditMenusTest, itemMenusOfTheFileMenuActOnTheSelectedFiles)
{
    QMenu* file = menu(QStringLiteral("File"));
    ASSERT_TRUE(file);
    table->selectAll();
    emit file->aboutToShow();
    // As the user reads them: "&&" shows as "&".
    const QStringList shown = shownTitles(file).replaceInStrings("&&", "&");
    const auto follows = [&](const QString& first, const QString& second) {
        const qsizetype at = shown.indexOf(first);
        return at >= 0 && shown.value(at + 1) == second;
    };
    EXPECT_TRUE(follows("Open in New Tab", "Open With")) << shown.join(", ").toStdString();
    EXPECT_TRUE(follows("Extract", "Quick Look")) << shown.join(", ").toStdString();
    EXPECT_TRUE(follows("Quick Look", "Add to Favorites")) << shown.join(", ").toStdString();
    EXPECT_TRUE(follows("Add to Favorites", "Tags: ")) << shown.join(", ").toStdString();
    EXPECT_TRUE(follows("Tags: ", "Text Tags & Ratings")) << shown.join(", ").toStdString();
    EXPECT_TRUE(follows("Text Tags & Ratings", "Open Terminal")) << shown.join(", ").toStdString();
    QAction* eject = nullptr;
    for (QAction* action : file->actions())
        eject = action->text() == "Eject" ? action : eject;
    ASSERT_TRUE(eject);
    EXPECT_EQ(eject->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_E));
    EXPECT_FALSE(eject->isEnabled());

    // Open over the selection, as the user sees it (kept for a look with ARVENZO_SCREENSHOT_DIR set).
    file->popup(window->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(waitUntil([&] { return file->isVisible(); }));
    keepScreenshot(file->grab().toImage(), QStringLiteral("file-menu-selection"));
    file->hide();
    emit file->aboutToShow();

    QAction* openWith = item(file, QStringLiteral("openWith"));
    ASSERT_TRUE(openWith && openWith->menu());
    EXPECT_TRUE(openWith->isEnabled());
    QAction* ratings = item(file, QStringLiteral("textTags"));
    ASSERT_TRUE(ratings && ratings->isEnabled() && ratings->menu());
    QAction* three = ratings->menu()->findChild<QAction*>(QStringLiteral("rating3"));
    ASSERT_TRUE(three);
    three->trigger();
    emit file->aboutToHide();
    for (const char* name : {"A/a.txt", "A/b.txt"}) {
        SCOPED_TRACE(name);
        FileItem rated(QUrl::fromLocalFile(temp.filePath(QString::fromLatin1(name))));
        EXPECT_TRUE(waitUntil([&] {
            rated.readStarRating();
            return rated.starRating == 3;
        }));
    }

    // The colour row is the context menus' own: a colour only some selected files carry shows half
    // filled, and a click on it gives it to every one of them and closes the menu.
    const QColor red = TagVocabulary::tagColorByNumberText().value(QStringLiteral("6"));
    const auto hasRed = [&](const char* name) {
        FileItem labelled(QUrl::fromLocalFile(temp.filePath(QString::fromLatin1(name))));
        labelled.readTags();
        return labelled.colorTags().contains(red);
    };
    // The table's records, read again as the folder's monitor would have them after a change.
    const auto shownRed = [&](const QString& name) {
        auto* source = qobject_cast<FileRowModel*>(table->model());
        for (int row = 0; row < source->rowCount(); ++row) {
            if (source->itemAtRow(row)->url.fileName() == name)
                return source->itemAtRow(row)->colorTagNumbers().contains(6);
        }
        return false;
    };
    const auto clickColor = [&](qsizetype selected, int number, int expectedState) {
        // After the folder was read again and the last menu closed: the table has its records and the
        // focus of the active window.
        activate(window);
        table->setFocus();
        ASSERT_TRUE(
            waitUntil([&] { return table->hasFocus() && table->selectedItems().size() == selected; }));
        file->popup(window->mapToGlobal(QPoint(0, 0)));
        EXPECT_TRUE(waitUntil([&] { return file->isVisible(); }));
        auto* row = qobject_cast<QWidgetAction*>(item(file, QStringLiteral("tagRow")));
        ASSERT_TRUE(row && row->isEnabled());
        auto* view = qobject_cast<TagMenuView*>(row->defaultWidget());
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
        TagMenuButton* button = nullptr;
        for (TagMenuButton* each : view->buttons()) {
            EXPECT_EQ(each->state(), each->colorNumber() == 6 ? expectedState : int(MyButtonCell::off))
                << each->colorNumber();
            button = each->colorNumber() == number ? each : button;
        }
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !file->isVisible(); }));
        statesOf(window)->setRefreshFolder(true);
    };
    select(QStringLiteral("a.txt"));
    clickColor(1, 6, MyButtonCell::off);
    ASSERT_TRUE(waitUntil([&] { return hasRed("A/a.txt") && shownRed(QStringLiteral("a.txt")); }));
    EXPECT_FALSE(hasRed("A/b.txt"));
    table->selectAll();
    clickColor(2, 6, MyButtonCell::mixed);
    ASSERT_TRUE(waitUntil(
        [&] { return hasRed("A/a.txt") && hasRed("A/b.txt") && shownRed(QStringLiteral("b.txt")); }));
    // All carry it now: the button is filled, and a click takes it off all.
    table->selectAll();
    clickColor(2, 6, MyButtonCell::on);
    EXPECT_TRUE(waitUntil([&] { return !hasRed("A/a.txt") && !hasRed("A/b.txt"); }));

    // With nothing selected the item menus are off.
    table->clearSelection();
    emit file->aboutToShow();
    EXPECT_FALSE(item(file, QStringLiteral("openWith"))->isEnabled());
    EXPECT_FALSE(item(file, QStringLiteral("tagRow"))->isEnabled());
    EXPECT_FALSE(item(file, QStringLiteral("textTags"))->isEnabled());
    emit file->aboutToHide();
}

// Alt+0 to 5 rate the selected files with the menus closed; Text Tags & Ratings shows the keys.
TEST_F(FileEditMenusTest, ratingKeysRateTheSelectedFiles)
{
    const auto ratingOf = [&](const char* name) {
        FileItem item(QUrl::fromLocalFile(temp.filePath(QString::fromLatin1(name))));
        item.readStarRating();
        return item.starRating;
    };
    struct Case
    {
        bool all;
        Qt::Key key;
        int a;
        int b;
    };
    for (const Case& c :
        {Case {false, Qt::Key_4, 4, 0}, Case {true, Qt::Key_2, 2, 2}, Case {false, Qt::Key_0, 0, 2}}) {
        SCOPED_TRACE(c.key);
        if (c.all)
            table->selectAll();
        else
            select(QStringLiteral("a.txt"));
        QTest::keyClick(table, c.key, Qt::AltModifier);
        EXPECT_TRUE(waitUntil([&] { return ratingOf("A/a.txt") == c.a && ratingOf("A/b.txt") == c.b; }))
            << ratingOf("A/a.txt") << " " << ratingOf("A/b.txt");
    }
    // Nothing selected: nothing rated.
    table->clearSelection();
    QTest::keyClick(table, Qt::Key_5, Qt::AltModifier);
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(ratingOf("A/a.txt"), 0);
    EXPECT_EQ(ratingOf("A/b.txt"), 2);

    QMenu* file = menu(QStringLiteral("File"));
    ASSERT_TRUE(file);
    select(QStringLiteral("a.txt"));
    emit file->aboutToShow();
    QAction* ratings = item(file, QStringLiteral("textTags"));
    ASSERT_TRUE(ratings && ratings->menu());
    for (int stars = 0; stars <= 5; ++stars) {
        QAction* rating = ratings->menu()->findChild<QAction*>(QStringLiteral("rating%1").arg(stars));
        ASSERT_TRUE(rating);
        EXPECT_EQ(rating->shortcut(), QKeySequence(Qt::AltModifier | Qt::Key(Qt::Key_0 + stars)));
    }
    emit file->aboutToHide();
}

// Add to Favorites by its key and from the File menu: it links the selected folder into the
// favourites folder, then offers (and with the same key does) its removal.
TEST_F(FileEditMenusTest, addToFavoritesTogglesTheSelectedFolder)
{
    OwnFavorites favorites;
    temp.mkdir(QStringLiteral("A/Sub"));
    statesOf(window)->setRefreshFolder(true);
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("Sub")); }));
    QMenu* file = menu(QStringLiteral("File"));
    ASSERT_TRUE(file);
    // The item's title and state while the menu is open (closed, command items stay enabled for keys).
    const auto favoritesItem = [&] {
        emit file->aboutToShow();
        std::pair<QString, bool> shown;
        for (QAction* action : file->actions())
            if (action->shortcut() == QKeySequence(Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_T))
                shown = {action->text(), action->isEnabled()};
        emit file->aboutToHide();
        return shown;
    };

    select(QStringLiteral("a.txt"));
    EXPECT_EQ(favoritesItem(), std::make_pair(QStringLiteral("Add to Favorites"), false));

    select(QStringLiteral("Sub"));
    QTest::keyClick(table, Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier);
    const QString link = favorites.entry(QStringLiteral("Sub"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(link).isSymLink(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 1; }));
    // The selection is published a moment after the key; the item follows it.
    waitUntil(
        [&] { return favoritesItem() == std::make_pair(QStringLiteral("Remove from Favorites"), true); });
    ASSERT_EQ(favoritesItem(), std::make_pair(QStringLiteral("Remove from Favorites"), true));

    QTest::keyClick(table, Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo(link).isSymLink(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("A/Sub"))).isDir());
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().isEmpty(); }));
    EXPECT_EQ(favoritesItem(), std::make_pair(QStringLiteral("Add to Favorites"), true));
    // The application keeps the last modifiers it saw; a plain key lets Shift go for the next test.
    QTest::keyClick(table, Qt::Key_Escape);
}

// Eject takes a table row that is a volume the sidebar shows, as the sidebar would: the volume layer
// is asked (it knows no device here and says so), and a failure is reported, not swallowed.
TEST_F(FileEditMenusTest, ejectTakesAVolumeSelectedInTheTable)
{
    const QString point = temp.mkdir(QStringLiteral("B/USB"));
    DirItemPtr volume = DirItem::create({.path = point,
        .prefix = hashPrefix(fileURL(point, true)),
        .name = QStringLiteral("USB"),
        .children = DirItemList()});
    volume->isVolume = true;
    volume->isEjectable = true;
    DirTree::shared().allData.push_back(volume);
    ASSERT_TRUE(goTo(statesOf(window), QStringLiteral("B")));
    auto* source = qobject_cast<FileRowModel*>(table->model());
    ASSERT_TRUE(waitUntil([&] { return source->rowCount() == 1; }));
    table->setFocus();
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    QMenu* file = menu(QStringLiteral("File"));
    QAction* eject = nullptr;
    for (QAction* action : file->actions())
        eject = action->text() == "Eject" ? action : eject;
    ASSERT_TRUE(eject);

    table->clearSelection();
    emit file->aboutToShow();
    EXPECT_FALSE(eject->isEnabled());
    emit file->aboutToHide();
    table->selectRow(0);
    emit file->aboutToShow();
    EXPECT_TRUE(eject->isEnabled());
    eject->trigger();
    emit file->aboutToHide();
    EXPECT_TRUE(volume->isEjecting);

    States* states = statesOf(window);
    ASSERT_TRUE(waitUntil([&] { return states->showError(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(states->errorText.contains("cannot be ejected")) << states->errorText.toStdString();
    EXPECT_FALSE(volume->isEjecting);
}

} // namespace

// The New File submenu ends with the new-document entries: RTF, then the desktop's templates, each
// opening the New Document sheet for its format in the shown folder.
TEST_F(FileEditMenusTest, newFileMenuOffersTheDesktopsTemplates)
{
    const QString templates = temp.mkdir(QStringLiteral("templates"));
    temp.write(QStringLiteral("templates/Spreadsheet.ods"), "ods");
    const QString userDirs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/user-dirs.dirs");
    QDir().mkpath(QFileInfo(userDirs).path());
    {
        QFile file(userDirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("XDG_TEMPLATES_DIR=\"" + templates.toUtf8() + "\"\n");
    }
    bool read = false;
    NewDocumentMenu::refresh([&] { read = true; });
    ASSERT_TRUE(waitUntil([&] { return read; }));

    QMenu* file = menu(QStringLiteral("File"));
    ASSERT_TRUE(file);
    QMenu* newFile = nullptr;
    for (QAction* action : file->actions())
        if (action->menu() && action->text() == QStringLiteral("New File"))
            newFile = action->menu();
    ASSERT_TRUE(newFile);
    emit newFile->aboutToShow();
    EXPECT_EQ(shownTitles(newFile),
        (QStringList {
            "New Empty File...", "New File from Clipboard...", "New RTF File...", "New Spreadsheet..."}));
    QAction* spreadsheet = item(newFile, QStringLiteral("newDoc:ods"));
    ASSERT_TRUE(spreadsheet);
    EXPECT_TRUE(spreadsheet->isEnabled());
    States* states = statesOf(window);
    spreadsheet->trigger();
    emit newFile->aboutToHide();
    EXPECT_TRUE(states->newDoc());
    EXPECT_EQ(states->newDocFormat, std::optional<QString>(QStringLiteral("ods")));
    states->newDocFormat.reset();
    states->setNewDoc(false);

    // With the sidebar focused, the items make their documents in the shown folder.
    auto* sidebar = window->currentContent()->findChild<MyOutlineView*>();
    ASSERT_TRUE(sidebar);
    sidebar->setFocus();
    ASSERT_TRUE(waitUntil([&] { return sidebar->hasFocus(); }));
    emit newFile->aboutToShow();
    QAction* empty = nullptr;
    for (QAction* action : newFile->actions())
        if (action->text() == QStringLiteral("New Empty File..."))
            empty = action;
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEnabled());
    // Each opening lists the entries anew.
    spreadsheet = item(newFile, QStringLiteral("newDoc:ods"));
    ASSERT_TRUE(spreadsheet);
    EXPECT_TRUE(spreadsheet->isEnabled());
    spreadsheet->trigger();
    emit newFile->aboutToHide();
    EXPECT_TRUE(states->newDoc());
    EXPECT_EQ(states->newDocAtDir, nullptr);
    states->newDocFormat.reset();
    states->setNewDoc(false);
    QFile::remove(userDirs);
}

// A command never borrows the folder picture that stands for a symbol the theme table lacks.
TEST(FileEditMenuPictures, commandsHavePicturesOfTheirOwn)
{
    QWidget parent;
    for (ValidatingMenu* menu :
        {FileEditMenus::makeFileMenu(&parent), FileEditMenus::makeEditMenu(&parent)}) {
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator() || action->icon().isNull())
                continue;
            EXPECT_NE(action->icon().name(), QStringLiteral("folder")) << action->text().toStdString();
        }
    }
}
