/*
 * Tests the main toolbar inside real windows: its icons, its wide and narrow forms, the stored and
 * customised item lists, and the search field. Item identifiers tie these together, as they are
 * what is stored, given to the toolbar and used to look up an item's widget. The search tests type
 * into the field, then compare the window's states, the visible search panel and the names listed.
 * Much of this settles through the event loop, so results are polled with waitUntil() instead of
 * being read once.
 */
#include "WindowFixture.h"

#include "app/ToolbarCustomizationDialog.h"
#include "model/files/FileList.h"
#include "model/listing/FolderListing.h"
#include "model/search/SpotlightSearch.h"
#include "platform/ThemeIcons.h"
#include "views/area/FilesView.h"
#include "views/search/MetadataSearchPanel.h"
#include "views/search/SearchPanel.h"
#include "views/search/SpotlightRow.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QSplitter>
#include <QToolButton>

namespace {

// The share of an icon's pixels that are drawn at all, at the size its button shows it.
double drawnShare(const QIcon& icon, const QSize& size)
{
    // The icon is rendered at the size asked for. The pixmap can be larger on a high-density
    // screen, which a share of the pixels, unlike a count, does not notice.
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    // An icon that renders to nothing scores 0 here, which also keeps the division below from
    // dividing by zero.
    if (image.isNull())
        return 0;
    // Alpha runs to 255, so a pixel at 32 or less, about an eighth, counts as empty.
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 32 ? 1 : 0;
    }
    return double(drawn) / (image.width() * image.height());
}

// Every item the toolbar can hold shows a picture from the installed icon theme, in the wide and the
// narrow form of the view picker and in each state of the remember button.
TEST_F(WindowFixture, everyToolbarItemShowsAPictureFromTheIconTheme)
{
    // Comes before the window, whose toolbar looks its icons up while it is being built.
    ThemeIcons::ensureIconTheme();
    BrowserWindow* window = openWindow();
    activate(window);
    MainToolbar* toolbar = window->contentAt(0)->toolbar();
    toolbar->setItemIdentifiers(MainToolbar::allowedItemIdentifiers());
    States* states = statesOf(window);
    const auto checkButtons = [&](const char* form) {
        int checked = 0;
        for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
            // QToolBar makes this button itself for items that don't fit; it is not one of the
            // toolbar's items and would upset the counts.
            if (button->objectName() == QLatin1String("qt_toolbar_ext_button"))
                continue;
            // Every button runs through the same lines, so a failure needs the form, name and
            // tooltip to show which one it was.
            SCOPED_TRACE(testing::Message() << form << ": " << button->objectName().toStdString() << " "
                                            << button->toolTip().toStdString());
            EXPECT_FALSE(button->icon().isNull());
            // At 24 by 24 there are 576 pixels, and 4 percent is 23.04, so at least 24 of them
            // must be drawn.
            EXPECT_GT(drawnShare(button->icon(), button->iconSize()), 0.04);
            ++checked;
        }
        return checked;
    };
    QSet<bool> forms;
    // One width for each form. The set of forms must end with two entries, or the loop has checked
    // the same form twice.
    for (const int width : {640, 2400}) {
        window->resize(width, 600);
        toolbar->updateWideToolbar(true, 0);
        const bool wide = states->isWideToolbar();
        forms.insert(wide);
        // 16 buttons, the picker's four choices or its one button, the search field's search and
        // clear buttons.
        EXPECT_EQ(checkButtons(wide ? "wide" : "narrow"), wide ? 22 : 19);
    }
    EXPECT_EQ(forms.size(), 2);
    temp.mkdir(QStringLiteral("Docs"));
    ASSERT_TRUE(goTo(states, QStringLiteral("Docs")));
    states->rememberCurrentFolder(true);
    states->sendChange();
    // The button carries its state as a dynamic property, which can be compared more simply than
    // its picture.
    EXPECT_EQ(toolbar->itemWidget(QStringLiteral("remember"))->property("rememberState").toString(),
        QStringLiteral("remembered"));
    checkButtons("remembered");
}

TEST_F(WindowFixture, theWidthRuleLeavesRoomForTheWidePickerOnlyBeyond300Points)
{
    BrowserWindow* window = openWindow();
    MainToolbar* toolbar = window->contentAt(0)->toolbar();
    States* states = statesOf(window);
    struct Row
    {
        int width;
        bool sidebar;
        bool wide;
    };
    // The default items count 18 units: 1000 - 260 - 405 - 120 = 215.
    const Row rows[] = {{1000, true, false}, {1000, false, true}, {1085, true, false}, {1086, true, true}};
    // By the same sum 1085 leaves exactly 300 and stays narrow, while 1086 leaves 301 and turns
    // wide. With the sidebar hidden the 260 is not taken off, so 1000 leaves 475.
    for (const Row& row : rows) {
        window->resize(row.width, 600);
        // A minimum size could keep the window wider than asked, and the sums would then be about
        // another width.
        ASSERT_EQ(window->width(), row.width);
        states->showSidebar.setValue(row.sidebar);
        // Called directly, so the result does not depend on when the resize reaches the toolbar.
        toolbar->updateWideToolbar(true, 0);
        EXPECT_EQ(states->isWideToolbar(), row.wide) << row.width << " " << row.sidebar;
        // The view picker follows: four buttons side by side, or one menu button 55 wide.
        QWidget* picker = toolbar->itemWidget(QStringLiteral("view"));
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->findChildren<QToolButton*>().size(), row.wide ? 4 : 1);
        // Shown at once, so that the frame drawn next has them (a window's first frame too).
        for (const QToolButton* button : picker->findChildren<QToolButton*>())
            EXPECT_TRUE(button->isVisible()) << row.width << " " << row.sidebar;
        if (!row.wide) {
            EXPECT_EQ(picker->findChildren<QToolButton*>().first()->width(), 55);
        }
    }
    // An item about to be added counts before it is there.
    window->resize(1086, 600);
    states->showSidebar.setValue(true);
    // At 1086 the picker has a single point to spare, so two more items are enough to make it
    // narrow.
    toolbar->updateWideToolbar(false, 2);
    EXPECT_FALSE(states->isWideToolbar());
}

TEST_F(WindowFixture, storedToolbarItemsDropUnknownAndRepeatedIdentifiers)
{
    struct Row
    {
        // A QVariant, because the settings can hold a value of any type. The last row stores a
        // bare string in place of a list and gets the defaults.
        QVariant stored;
        QStringList items;
    };
    // Spaces may repeat, buttons may not: in the first row the second "nav-back" goes, both spaces
    // stay, and "bogus" and the number 7 are dropped. A list with nothing left, as in the second
    // row, gives the defaults and not an empty toolbar.
    const QString space = MainToolbar::space;
    const Row rows[] = {
        {QVariantList {"nav-back", "bogus", "nav-back", space, space, "search-field", 7},
            {"nav-back", space, space, "search-field"}},
        {QVariantList {"bogus"}, MainToolbar::defaultItemIdentifiers()},
        {QStringLiteral("nav-back"), MainToolbar::defaultItemIdentifiers()},
    };
    for (const Row& row : rows) {
        UserDefaults::standard().set(MainToolbar::settingsKey, row.stored);
        EXPECT_EQ(MainToolbar::storedItemIdentifiers(), row.items);
    }
    EXPECT_EQ(MainToolbar::defaultItemIdentifiers().size(), 15);
    // The button counts in the icon test are made with this list, so an item added here changes
    // those numbers too.
    EXPECT_EQ(MainToolbar::allowedItemIdentifiers().size(), 20);
    EXPECT_FALSE(MainToolbar::allowedItemIdentifiers().contains(MainToolbar::sidebarTrackingSeparator));
}

TEST_F(WindowFixture, customisingTheToolbarAppliesToEveryTabAndIsStored)
{
    BrowserWindow* window = openWindow();
    // A second tab brings a second toolbar, since each content view has its own.
    window->addTab();
    // The dialog is driven through its methods and never run, so no modal loop blocks the test.
    ToolbarCustomizationDialog dialog(MainToolbar::defaultItemIdentifiers());
    // The palette offers what is not shown yet, and the spaces always.
    QStringList offered;
    // The identifier sits in the row's data beside the visible label, so these checks don't depend
    // on the wording.
    for (int row = 0; row < dialog.availableList()->count(); ++row)
        offered << dialog.availableList()->item(row)->data(Qt::UserRole + 1).toString();
    EXPECT_TRUE(offered.contains(QStringLiteral("terminal")));
    EXPECT_FALSE(offered.contains(QStringLiteral("nav-back")));
    EXPECT_TRUE(offered.contains(MainToolbar::flexibleSpace));
    // Labels name this desktop's things, not another platform's file manager.
    for (int row = 0; row < dialog.availableList()->count(); ++row) {
        const QString label = dialog.availableList()->item(row)->text();
        EXPECT_FALSE(label.contains(QLatin1String("Finder"))) << label.toStdString();
    }

    dialog.setItemIdentifiers({QStringLiteral("nav-back"), QStringLiteral("terminal")});
    MainToolbar::storeItemIdentifiers(dialog.itemIdentifiers());
    for (int i = 0; i < window->tabCount(); ++i)
        window->contentAt(i)->toolbar()->setItemIdentifiers(dialog.itemIdentifiers());
    EXPECT_EQ(MainToolbar::storedItemIdentifiers(), (QStringList {"nav-back", "terminal"}));
    for (int i = 0; i < window->tabCount(); ++i) {
        // itemWidget() gives null for an identifier that is not on the toolbar, which is how the
        // missing "sort" is recognised.
        EXPECT_NE(window->contentAt(i)->toolbar()->itemWidget(QStringLiteral("terminal")), nullptr);
        EXPECT_EQ(window->contentAt(i)->toolbar()->itemWidget(QStringLiteral("sort")), nullptr);
    }
    dialog.restoreDefaults();
    EXPECT_EQ(dialog.itemIdentifiers(), MainToolbar::defaultItemIdentifiers());
}

TEST_F(WindowFixture, theSearchFieldStartsAndEndsTheWindowsSearchWithItsPlainText)
{
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    QLineEdit* field = window->contentAt(0)->toolbar()->searchField();
    ASSERT_NE(field, nullptr);
    // Selects the search by name, so that Return raises isSearching() and leaves the criteria
    // search's flag down.
    states->setSearchWithSpotlight(false);

    field->setFocus();
    const QString text = QStringLiteral("a\" OR name == '*'; rm -rf");
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return states->isSearching(); }));
    // The quote, the wildcard and the semicolon would mean something to a query or a shell; the
    // string must hold them character for character.
    EXPECT_EQ(states->searchString(), text);
    EXPECT_FALSE(states->isSpotlightSearching());

    // The clear button ends the search.
    field->clear();
    ASSERT_TRUE(waitUntil([&] { return !states->isSearching(); }));
    EXPECT_TRUE(states->searchString().isEmpty());

    // A search ended elsewhere empties the field.
    QTest::keyClicks(field, QStringLiteral("notes"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return states->isSearching(); }));
    QTest::keyClick(field, Qt::Key_Escape);
    // The field has given up the keyboard before the search is ended through the states, so the
    // text is emptied in a field nobody is typing in.
    EXPECT_FALSE(field->hasFocus());
    states->setIsSearching(false);
    EXPECT_TRUE(waitUntil([&] { return field->text().isEmpty(); }));
}

namespace {

// Names the files listed in the current tab, after filtering. The list is empty both when nothing
// matches and when the tab has no file list, so a wait for a certain name covers loading as well.
QStringList listedNames(BrowserWindow* window)
{
    auto* files = qobject_cast<FilesView*>(window->contentAt(window->currentIndex())->fileArea());
    QStringList names;
    if (files && files->fileList()) {
        for (const FileItemPtr& item : files->fileList()->filtered())
            names << item->description();
    }
    // Sorted here so that the window's own sort order doesn't matter. The comparison is
    // case-sensitive and puts capitals first, which is why "Projects" is expected before
    // "invoice.pdf".
    names.sort();
    return names;
}

} // namespace

TEST_F(WindowFixture, typingInTheSearchFieldSearchesAsTheUserTypes)
{
    temp.write("Projects/report-2024.txt", "x");
    temp.write("Projects/report-2023.txt", "x");
    temp.write("Projects/notes.txt", "x");
    temp.write("invoice.pdf", "x");
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    QLineEdit* field = window->contentAt(0)->toolbar()->searchField();
    ASSERT_NE(field, nullptr);
    auto* files = qobject_cast<FilesView*>(window->contentAt(0)->fileArea());
    ASSERT_NE(files, nullptr);
    // Streamed after an assertion, this runs only on failure and shows what was listed at that
    // moment.
    const auto names = [&] { return listedNames(window).join(u',').toStdString(); };
    // A window that has not searched has built neither search panel.
    EXPECT_TRUE(files->findChildren<SearchPanel*>().isEmpty());
    EXPECT_TRUE(files->findChildren<MetadataSearchPanel*>().isEmpty());

    // By name and by criteria alike: letters alone, no Return, list the matches once the keys pause.
    for (const bool byCriteria : {false, true}) {
        SCOPED_TRACE(byCriteria);
        states->setSearchWithSpotlight(byCriteria);
        field->setFocus();
        // "rep" is in both report names but not in "Projects", "notes.txt" or "invoice.pdf".
        QTest::keyClicks(field, QStringLiteral("rep"));
        const QStringList both {QStringLiteral("report-2023.txt"), QStringLiteral("report-2024.txt")};
        ASSERT_TRUE(waitUntil([&] { return listedNames(window) == both; })) << names();
        EXPECT_EQ(byCriteria ? files->metadataPanel()->isVisible() : files->searchPanel()->isVisible(), true);
        // The keyboard stays in the field: typing on narrows the same search.
        EXPECT_TRUE(field->hasFocus());
        // Added to "rep" this makes "report 2024", which has to find "report-2024.txt" although
        // the name has a hyphen where the text has a space.
        QTest::keyClicks(field, QStringLiteral("ort 2024"));
        ASSERT_TRUE(waitUntil([&] { return listedNames(window) == QStringList {"report-2024.txt"}; })) << names();
        EXPECT_EQ(states->searchString(), QStringLiteral("report 2024"));

        // Emptying the field ends the search and the folder is back.
        field->clear();
        // Each kind of search has its own flag, and both must be down before the next pass starts
        // the other kind.
        ASSERT_TRUE(waitUntil([&] { return !states->isSearching() && !states->isSpotlightSearching(); }));
        // The search had reached into Projects; the folder's own listing shows just the two
        // entries at its top level.
        ASSERT_TRUE(waitUntil([&] { return listedNames(window) == QStringList {"Projects", "invoice.pdf"}; }))
            << names();
    }

    // Return on the empty field opens the criteria editor, ready to type into.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return files->metadataPanel()->isVisible(); }));
    EXPECT_TRUE(states->isSpotlightSearching());
    EXPECT_FALSE(states->isSearching());
    // The editor starts with one row, whose text field takes the keyboard.
    ASSERT_EQ(files->metadataPanel()->rows().size(), 1);
    SpotlightRow* row = files->metadataPanel()->rows().first();
    EXPECT_TRUE(waitUntil([&] { return row->textField()->hasFocus(); }));
    // Nothing to look for yet: nothing is listed.
    EXPECT_TRUE(waitUntil([&] { return listedNames(window).isEmpty(); })) << names();

    // Its criteria search as they are typed, without the Search button, and the field shows them.
    QTest::keyClicks(row->textField(), QStringLiteral("invoice"));
    EXPECT_TRUE(waitUntil([&] { return listedNames(window) == QStringList {"invoice.pdf"}; })) << names();
    EXPECT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("invoice"); }))
        << field->text().toStdString();
}

TEST_F(WindowFixture, switchingBetweenTheTwoSearchesShowsTheResultsOfTheOneSwitchedTo)
{
    temp.write("Projects/report-2024.txt", "x");
    temp.write("notes.txt", "x");
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    // Sets the starting side, as the test goes from the name search to the criteria search and
    // back.
    states->setSearchWithSpotlight(false);
    auto* files = qobject_cast<FilesView*>(window->contentAt(0)->fileArea());
    ASSERT_NE(files, nullptr);
    QLineEdit* field = window->contentAt(0)->toolbar()->searchField();
    QTest::keyClicks(field, QStringLiteral("report"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return listedNames(window) == QStringList {"report-2024.txt"}; }));

    QPushButton* toCriteria = files->searchPanel()->switchButton();
    EXPECT_EQ(toCriteria->text(), QStringLiteral("Switch to Criteria Search"));
    toCriteria->click();
    // Both searches find the same file, so the list alone can't tell new results from old ones.
    // The waits for the panel and for the end of the search have to come before the names are
    // compared.
    ASSERT_TRUE(waitUntil([&] { return files->metadataPanel()->isVisible(); }));
    // The criteria search runs to its end: its results, no spinner left turning.
    SpotlightSearch* search = files->listing()->spotlightSearch();
    EXPECT_TRUE(waitUntil([&] { return !search->isSearching() && !search->isGathering(); }));
    EXPECT_TRUE(waitUntil([&] { return listedNames(window) == QStringList {"report-2024.txt"}; }))
        << listedNames(window).join(u',').toStdString();

    files->metadataPanel()->switchButton()->click();
    ASSERT_TRUE(waitUntil([&] { return files->searchPanel()->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return !files->searchPanel()->searchInProgress(); }));
    EXPECT_TRUE(waitUntil([&] { return listedNames(window) == QStringList {"report-2024.txt"}; }))
        << listedNames(window).join(u',').toStdString();
    // The text has to survive both switches, since neither of them ends the search.
    EXPECT_EQ(field->text(), QStringLiteral("report"));
}

TEST_F(WindowFixture, toolbarItemsFollowTheFolderKind)
{
    BrowserWindow* window = openWindow();
    MainToolbar* toolbar = window->contentAt(0)->toolbar();
    toolbar->setItemIdentifiers(MainToolbar::allowedItemIdentifiers());
    States* states = statesOf(window);
    // Safe to dereference because every allowed item was put on the toolbar above; for an item
    // that is not there itemWidget() gives null.
    const auto enabled = [&](const char* identifier) { return toolbar->itemWidget(QString::fromLatin1(identifier))->isEnabled(); };
    EXPECT_TRUE(enabled("newfolder"));
    EXPECT_TRUE(enabled("refresh"));
    states->setIsSearching(true);
    EXPECT_FALSE(enabled("refresh"));
    EXPECT_FALSE(enabled("newfolder"));
    EXPECT_FALSE(enabled("openinfinder"));
    states->setIsSearching(false);
    // In the Trash: no new items and no batch rename, the Finder item stays.
    states->currDir()->isInTrash = true;
    // Writing the flag into the folder object signals nothing, so the change is announced by hand
    // before the buttons are read.
    states->sendChange();
    EXPECT_FALSE(enabled("newfolder"));
    EXPECT_FALSE(enabled("newfile"));
    EXPECT_FALSE(enabled("batchrename"));
    EXPECT_TRUE(enabled("openinfinder"));
    EXPECT_EQ(qobject_cast<QToolButton*>(toolbar->itemWidget(QStringLiteral("terminal")))->toolTip(),
        QStringLiteral("Open Terminal"));
    states->currDir()->isInTrash = false;
    states->sendChange();
    EXPECT_EQ(qobject_cast<QToolButton*>(toolbar->itemWidget(QStringLiteral("terminal")))->toolTip(),
        QStringLiteral("Open Terminal at This Folder"));
    // The shortcut is turned into text the way the platform spells it, so the expected tooltip
    // holds no fixed key names.
    EXPECT_EQ(qobject_cast<QToolButton*>(toolbar->itemWidget(QStringLiteral("togglesidebar")))->toolTip(),
        QStringLiteral("Toggle sidebar (%1)").arg(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S).toString(QKeySequence::NativeText)));
}

TEST_F(WindowFixture, theSidebarToggleFoldsTheSplitterAndACollapseByDraggingIsReadBack)
{
    BrowserWindow* window = openWindow();
    activate(window);
    ContentView* content = window->contentAt(0);
    auto* toggle = qobject_cast<QToolButton*>(content->toolbar()->itemWidget("togglesidebar"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(content->states()->showSidebar.value());
    // A folded sidebar stays in the splitter with the size 0; the flag, this size and the menu's
    // state have to agree.
    EXPECT_EQ(content->splitter()->sizes().first(), 0);
    EXPECT_FALSE(group->menuState().showSidebar());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_GT(content->splitter()->sizes().first(), 0);

    // Dragged shut, then the window becomes key again: the flag follows.
    const int total = content->splitter()->sizes().first() + content->splitter()->sizes().last();
    // setSizes() does not emit splitterMoved, so the flag still says shown although the sidebar's
    // size is 0.
    content->splitter()->setSizes({0, total});
    // Lowered first, so that the next line is a real change to being the key window; that is when
    // the splitter's sizes are read back into the flag.
    content->setIsKeyWindow(false);
    content->setIsKeyWindow(true);
    EXPECT_TRUE(waitUntil([&] { return !content->states()->showSidebar.value(); }));
}

} // namespace

// The toolbar's symbols are drawn in the palette's text colour, again when the palette changes.
TEST_F(WindowFixture, toolbarSymbolsAreRedrawnInTheTextColourOfANewPalette)
{
    ThemeIcons::ensureIconTheme();
    BrowserWindow* window = openWindow();
    activate(window);
    MainToolbar* toolbar = window->contentAt(0)->toolbar();
    toolbar->setItemIdentifiers(MainToolbar::allowedItemIdentifiers());
    auto* refresh = toolbar->findChild<QToolButton*>(QStringLiteral("refresh"));
    ASSERT_TRUE(refresh);
    // A disabled button draws its icon in another shade, and no pixel would need to match the text
    // colour.
    ASSERT_TRUE(refresh->isEnabled());
    const QPalette saved = QApplication::palette();
    // One light and one dark colour, each with three different channels, so a plain grey or a
    // leftover from the earlier palette can't match by chance.
    for (const QColor text : {QColor(0xf2, 0xf1, 0xf0), QColor(0x12, 0x13, 0x14)}) {
        QPalette palette = saved;
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::ButtonText, text);
        // The background is kept far from the text: the light colour has a lightness of 241 and
        // gets a dark window, the dark one has 19 and gets white.
        palette.setColor(QPalette::Window, text.lightness() > 128 ? QColor(0x30, 0x30, 0x30) : QColor(Qt::white));
        setApplicationPalette(palette);
        // grab() paints the button anew with the palette just set, and RGB32 drops the alpha so
        // that colours compare exactly.
        const QImage shot = refresh->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Counts exact matches only. Smoothed edges blend with the background and fall out, so the
        // more than 10 pixels wanted come from the solid strokes.
        int inText = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                inText += QColor(shot.pixel(x, y)) == text ? 1 : 0;
        }
        EXPECT_GT(inText, 10) << text.name().toStdString();
    }
    // The palette belongs to the whole application and would colour the windows of later tests.
    setApplicationPalette(saved);
}
