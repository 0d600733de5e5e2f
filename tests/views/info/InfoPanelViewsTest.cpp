#include "model/archives/ArchiveItem.h"
#include "model/archives/SomeArchive.h"
#include "model/devices/AFCLocalPreview.h"
#include "model/info/FolderIconAttribute.h"
#include "views/info/ArchiveEntryInfoViews.h"
#include "views/info/CustomFolderIcon.h"
#include "views/info/InfoView.h"
#include "views/info/ItemHeader.h"
#include "views/info/ItemPreview.h"
#include "views/info/MediaPlayers.h"
#include "views/info/MultiFileInfoView.h"
#include "views/info/MultiImage.h"
#include "views/info/PermissionsView.h"
#include "views/info/SearchInfoView.h"
#include "views/info/SingleFileInfoView.h"
#include "views/info/SizeLine.h"
#include "views/info/TitledText.h"
#include "model/dirs/DirItem.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/ExtendedAttributes.h"
#include "support/MediaFixtures.h"
#include "support/ScriptedDevice.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"
#include "views/quicklook/MyQLPreviewView.h"
#include "views/quicklook/PdfPagesView.h"
#include "views/quicklook/QLImage.h"

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <QLocale>

namespace {

FileItemPtr panelItem(const QString& path)
{
    return FileItem::fromLocalUrl(QUrl::fromLocalFile(path));
}

QString writePanelJpeg(
    const TempDir& dir, const QString& name, QSize size, QColor color = QColor(30, 120, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path, "JPEG");
    return path;
}

// A window state over a real folder, with the panel beside nothing else.
class InfoPanelViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        states.setCurrDir(
            DirItem::create({.path = temp.path()}), FolderFacts {.url = QUrl::fromLocalFile(temp.path())});
        keyWindowStates() = &states;
        panel = std::make_unique<InfoView>(&states);
        panel->resize(InfoView::panelWidth, 1200);
        panel->show();
    }
    void TearDown() override
    {
        panel.reset();
        keyWindowStates() = nullptr;
    }

    TempDir temp;
    States states;
    std::unique_ptr<InfoView> panel;
};

} // namespace

// A click on a photo shows its thumbnail 293 points wide at its own proportions; a film shows its
// poster, and a click on the poster starts the player.
TEST_F(InfoPanelViewsTest, aPhotoShowsItsThumbnailAndAFilmItsPosterThatPlays)
{
    const QString photo = writePanelJpeg(temp, QStringLiteral("photo.jpg"), {1200, 600});
    const QString film = writeVideo(temp, QStringLiteral("film.mp4"), 10);
    ASSERT_FALSE(film.isEmpty());

    states.setSelection({panelItem(photo)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    ItemPreview* preview = panel->singleView()->section<ItemPreview>();
    ASSERT_TRUE(waitUntil([&] { return preview->loadsFinished() > 0; }));
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isPoster());
    EXPECT_FALSE(preview->pictureLabel()->picture().isNull());
    EXPECT_DOUBLE_EQ(preview->pictureLabel()->pictureHeight(), 146.5);
    EXPECT_TRUE(panel->singleView()->section<SizeLine>()->openButton()->isVisible());
    keepScreenshot(panel->grab().toImage(), QStringLiteral("info-photo"));

    const int before = preview->loadsFinished();
    states.setSelection({panelItem(film)});
    ASSERT_TRUE(waitUntil([&] { return preview->loadsFinished() > before; }));
    EXPECT_TRUE(preview->isPoster());
    // The poster is a frame of the film: red.
    const QImage poster = preview->pictureLabel()->picture();
    ASSERT_FALSE(poster.isNull());
    EXPECT_GT(QColor(poster.pixel(poster.width() / 2, poster.height() / 2)).red(), 180);
    keepScreenshot(panel->grab().toImage(), QStringLiteral("info-film"));
    QTest::mouseClick(preview->pictureLabel(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return preview->player() != nullptr; }));
    EXPECT_FALSE(preview->isPoster());
    // 320 × 240: the picture is 273 points wide at 4:3; the click asked for the film to play.
    QWidget* picture = preview->player()->findChild<QWidget*>(QStringLiteral("picture"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height(), 205);
    EXPECT_TRUE(waitUntil([&] {
        return preview->player()->property("playing").toBool()
            || preview->player()->property("failed").toBool();
    }));

    // A text too long for the editor shows its first lines live, in place of a picture; a short one
    // goes to the editor and the preview steps aside.
    const QString notes
        = temp.write(QStringLiteral("notes.txt"), "first line\nsecond line\n" + QByteArray(120000, 'x'));
    const int beforeText = preview->loadsFinished();
    states.setSelection({panelItem(notes)});
    ASSERT_TRUE(waitUntil([&] { return preview->loadsFinished() > beforeText; }));
    EXPECT_TRUE(preview->textView()->isVisible());
    EXPECT_FALSE(preview->pictureLabel()->isVisible());
    EXPECT_TRUE(preview->textView()->toPlainText().startsWith(QStringLiteral("first line\nsecond line")));
    const QString memo = temp.write(QStringLiteral("memo.txt"), "short\n");
    states.setSelection({panelItem(memo)});
    ASSERT_TRUE(waitUntil([&] {
        return panel->singleView()->file() && panel->singleView()->file()->fullFileName == u"memo.txt";
    }));
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_FALSE(preview->isVisible());

    // Another film brings the poster back.
    const QString second = writeVideo(temp, QStringLiteral("second.mp4"), 10);
    states.setSelection({panelItem(second)});
    ASSERT_TRUE(waitUntil([&] { return preview->isPoster(); }));
}

// A PDF shows live in the picture's frame: the pages after the first are reached by scrolling, each
// drawn as it comes into view; the window's reload request reads the file again; a photo afterwards
// goes back to its picture.
// A click on a film's poster whose size comes back after the item left the view opens no player.
TEST_F(InfoPanelViewsTest, aPlayerStartedForAnItemNoLongerShownNeverOpens)
{
    const QString film = writeVideo(temp, QStringLiteral("late.mp4"), 10);
    ASSERT_FALSE(film.isEmpty());
    states.setSelection({panelItem(film)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    ItemPreview* preview = panel->singleView()->section<ItemPreview>();
    ASSERT_TRUE(waitUntil([&] { return preview->isPoster() && preview->loadsFinished() > 0; }));
    QTest::mouseClick(preview->pictureLabel(), Qt::LeftButton);
    preview->clearItem();
    spinEventLoop(std::chrono::milliseconds(500));
    EXPECT_EQ(preview->player(), nullptr);
}

TEST_F(InfoPanelViewsTest, aPdfShowsLiveWithEveryPageInThePicturesFrame)
{
    const QList<QColor> colours {
        QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 60, 200), QColor(220, 180, 20)};
    const QString paper = writePdf(temp, QStringLiteral("paper.pdf"), colours, QPageSize::A4);
    states.setSelection({panelItem(paper)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    ItemPreview* preview = panel->singleView()->section<ItemPreview>();
    ASSERT_TRUE(waitUntil([&] { return preview->loadsFinished() > 0; }));
    ASSERT_TRUE(preview->showsQuickLook());
    QLImage* live = preview->quickLookImage();
    MyQLPreviewView* view = live->previewView();
    ASSERT_TRUE(waitUntil([&] { return view->shownKind() == PreviewContent::Kind::Pdf; }));
    EXPECT_TRUE(live->isVisible());
    // The frame is the thumbnail's: A4 at the panel's width.
    EXPECT_NEAR(preview->pictureLabel()->pictureHeight(), 293.0 * 842 / 595, 2);
    EXPECT_EQ(live->geometry(), preview->pictureLabel()->rect());

    PdfPagesView* pages = view->pdfPages();
    ASSERT_EQ(pages->pageCount(), 4);
    // The wheel over the document turns its pages.
    const QPointF inside(pages->viewport()->width() / 2.0, pages->viewport()->height() / 2.0);
    QWheelEvent wheel(inside, pages->viewport()->mapToGlobal(inside), {}, {0, -360}, Qt::NoButton, {},
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pages->viewport(), &wheel);
    EXPECT_GT(pages->verticalScrollBar()->value(), 0);
    pages->scrollToPage(2);
    ASSERT_TRUE(waitUntil([&] { return !pages->drawnPage(2).isNull(); }));
    const QImage third = pages->drawnPage(2);
    const QColor middle = third.pixelColor(third.width() / 2, third.height() * 3 / 4);
    EXPECT_GT(middle.blue(), 150);
    EXPECT_LT(middle.red(), 100);
    keepScreenshot(panel->grab().toImage(), QStringLiteral("info-pdf-page-3"));

    // The window's request to read the selection again reads the document again.
    const int reads = view->readsStarted();
    states.setSelectionNeedsUpdate(true);
    ASSERT_TRUE(waitUntil([&] { return view->readsStarted() == reads + 1; }));

    const QString photo = writePanelJpeg(temp, QStringLiteral("photo.jpg"), {600, 600});
    states.setSelection({panelItem(photo)});
    ASSERT_TRUE(waitUntil([&] { return !preview->showsQuickLook() && !live->isVisible(); }));
    EXPECT_FALSE(view->previewItem().isValid());
}

// A folder's size is summed at once where the window computes folder sizes, else on request.
TEST_F(InfoPanelViewsTest, aFolderSizeIsSummedAutomaticallyOrOnRequest)
{
    const QString folder = temp.mkdir(QStringLiteral("Box"));
    temp.write(QStringLiteral("Box/a.bin"), QByteArray(9000, 'a'));
    const QString empty = temp.mkdir(QStringLiteral("Empty"));

    states.applied.calcFolderSizes = false;
    const FileItemPtr item = panelItem(folder);
    states.setSelection({item});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    SizeLine* line = panel->singleView()->section<SizeLine>();
    ASSERT_TRUE(waitUntil([&] { return line->calculateButton()->isVisible(); }));
    EXPECT_EQ(item->fileSize(), -1);
    EXPECT_FALSE(line->openButton()->isVisible());
    QTest::mouseClick(line->calculateButton(), Qt::LeftButton);
    EXPECT_FALSE(line->calculateButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return item->fileSize() > 0; }));
    ASSERT_TRUE(waitUntil([&] { return panel->singleView()->section<KindLine>()->text().contains(u"KB"); }))
        << panel->singleView()->section<KindLine>()->text().toStdString();

    // An empty folder offers nothing to calculate.
    states.setSelection({panelItem(empty)});
    spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_FALSE(line->calculateButton()->isVisible());

    // Computed without asking in a window that computes folder sizes.
    states.applied.calcFolderSizes = true;
    const FileItemPtr again = panelItem(folder);
    states.setSelection({again});
    ASSERT_TRUE(waitUntil([&] { return again->fileSize() > 0; }));
    EXPECT_FALSE(line->calculateButton()->isVisible());
}

// The folder icon picker writes the emoji into the folder's attribute and the panel reloads; clearing
// removes it. Files have no such row.
TEST_F(InfoPanelViewsTest, aFolderTakesAnEmojiIconAndLosesItAgain)
{
    const QString folder = temp.mkdir(QStringLiteral("Projects"));
    const QString file = temp.write(QStringLiteral("note.txt"), "n");
    ASSERT_TRUE(TempDir::supportsUserAttributes(folder));

    states.setSelection({panelItem(folder)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    CustomFolderIcon* row = panel->singleView()->section<CustomFolderIcon>();
    ASSERT_TRUE(waitUntil([&] { return row->isVisible(); }));
    QTest::mouseClick(row->customizeButton(), Qt::LeftButton);
    ASSERT_TRUE(row->isCustomizing());
    ASSERT_TRUE(row->picker());
    keepScreenshot(row->picker()->grab().toImage(), QStringLiteral("info-icon-picker"));

    // Each request is raised, then answered (lowered) by the panel: two announcements.
    int announcements = 0;
    QObject::connect(&states, &States::selectionNeedsUpdateChanged, [&] { ++announcements; });
    const auto reloads = [&] { return announcements / 2; };
    emit row->picker()->selectedIconChanged(QStringLiteral("🍎"));
    EXPECT_EQ(iconDescriptionFromJSON(QUrl::fromLocalFile(folder)), QStringLiteral("🍎"));
    EXPECT_EQ(reloads(), 1);
    // The same icon again writes nothing.
    emit row->picker()->selectedIconChanged(QStringLiteral("🍎"));
    EXPECT_EQ(reloads(), 1);
    row->setCustomizing(false);
    keepScreenshot(panel->grab().toImage(), QStringLiteral("info-folder-icon"));
    row->applyCustomIcon(std::nullopt);
    EXPECT_FALSE(ExtendedAttributes::get(folder, FolderIconAttribute::attributeName()));
    EXPECT_EQ(reloads(), 2);

    states.setSelection({panelItem(file)});
    ASSERT_TRUE(
        waitUntil([&] { return panel->singleView()->file() && !panel->singleView()->file()->isDirectory; }));
    EXPECT_FALSE(row->isVisible());
}

TEST(MultiImageOrder, itemsKeepThePlaceTheyJoinedAt)
{
    const auto item = [](const char* name) { return std::make_shared<FileItem>(QUrl::fromLocalFile(name)); };
    const FileItemPtr a = item("/a"), b = item("/b"), c = item("/c"), d = item("/d");
    QList<FileItemPtr> ordered = orderedSelectionAfter({}, {a});
    ordered = orderedSelectionAfter(ordered, {a, b, c});
    EXPECT_EQ(ordered, (QList<FileItemPtr> {a, b, c}));
    // D joins last, whatever the sort order; deselecting the top brings the one before it up.
    ordered = orderedSelectionAfter(ordered, {d, a, b, c});
    EXPECT_EQ(ordered, (QList<FileItemPtr> {a, b, c, d}));
    ordered = orderedSelectionAfter(ordered, {a, b, c});
    EXPECT_EQ(ordered, (QList<FileItemPtr> {a, b, c}));
    EXPECT_EQ(orderedSelectionAfter(ordered, {c, b}), (QList<FileItemPtr> {b, c}));
}

// Several items: the count, the pile of the last three (the newest on top, with a thumbnail's
// shadow), one block per item with its own size, and a note instead of blocks beyond twenty.
TEST_F(InfoPanelViewsTest, severalItemsShowThePileAndOneBlockEach)
{
    const QString red = writePanelJpeg(temp, QStringLiteral("red.jpg"), {400, 300}, Qt::red);
    const QString green = writePanelJpeg(temp, QStringLiteral("green.jpg"), {300, 400}, Qt::green);
    const QString folder = temp.mkdir(QStringLiteral("Box"));
    temp.write(QStringLiteral("Box/a.bin"), QByteArray(20000, 'a'));
    const FileItemPtr box = panelItem(folder);
    states.setSelection({panelItem(red), panelItem(green), box});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Several; }));
    auto* view = qobject_cast<SeveralItemsView*>(panel->contentView(InfoContent::Several));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title()->text(), QStringLiteral("3 Items Selected"));
    ASSERT_EQ(view->blocks().size(), 3);
    EXPECT_EQ(view->blocks()[2]->nameText(), QStringLiteral("Box"));
    ASSERT_TRUE(view->permissions());
    EXPECT_EQ(view->permissions()->files().size(), 3);
    ASSERT_TRUE(waitUntil([&] { return box->fileSize() > 0; }));
    ASSERT_TRUE(waitUntil([&] { return view->blocks()[2]->sizeText().contains(u"KB"); }));
    EXPECT_NE(view->blocks()[0]->sizeText(), QStringLiteral("···"));

    MultiImage* pile = view->pile();
    ASSERT_TRUE(pile && pile->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !pile->isLoading() && !pile->layers()[2].image.isNull(); }));
    // The window sorts by name: Box, green, red; red joined last and lies on top.
    EXPECT_EQ(pile->layers()[0].url, QUrl::fromLocalFile(red));
    EXPECT_TRUE(pile->layers()[0].isThumbnail);
    EXPECT_FALSE(pile->layers()[0].shadow.isNull());
    EXPECT_EQ(pile->layers()[2].url, QUrl::fromLocalFile(folder));
    keepScreenshot(panel->grab().toImage(), QStringLiteral("info-several"));

    // Two items leave the bottom layer empty.
    states.setSelection({panelItem(red), panelItem(green)});
    ASSERT_TRUE(waitUntil([&] { return pile->layers()[2].image.isNull() && !pile->isLoading(); }));

    QList<FileItemPtr> many;
    for (int i = 0; i < 21; ++i)
        many.append(panelItem(temp.write(QStringLiteral("f%1.txt").arg(i), "x")));
    states.setSelection(many);
    ASSERT_TRUE(waitUntil([&] { return view->tooManyNote()->isVisible(); }));
    EXPECT_TRUE(view->blocks().isEmpty());
    EXPECT_EQ(view->title()->text(), QStringLiteral("21 Items Selected"));
}

// Several items add up to a total, the folders among them by what they hold, also beyond the
// twenty that have blocks; a folder's block shows its space on disk beside its size.
TEST_F(InfoPanelViewsTest, severalItemsShowTheirTotalWithFoldersByWhatTheyHold)
{
    const QString box = temp.mkdir(QStringLiteral("Box"));
    temp.write(QStringLiteral("Box/a.bin"), QByteArray(20000, 'a'));
    temp.write(QStringLiteral("Box/inner/b.bin"), QByteArray(3000, 'b'));
    QList<FileItemPtr> few {panelItem(box),
        panelItem(temp.write(QStringLiteral("one.txt"), QByteArray(100, '1'))),
        panelItem(temp.write(QStringLiteral("two.txt"), QByteArray(50, '2')))};
    QList<FileItemPtr> many {panelItem(box)};
    for (int i = 0; i < 21; ++i)
        many.append(panelItem(temp.write(QStringLiteral("m%1.txt").arg(i), QByteArray(10, 'm'))));
    const struct
    {
        const char* what;
        QList<FileItemPtr> selection;
        qint64 total;
    } cases[] = {{"three items", few, 23150}, {"beyond twenty", many, 23210}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        states.setSelection(c.selection);
        ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Several; }));
        auto* view = qobject_cast<SeveralItemsView*>(panel->contentView(InfoContent::Several));
        ASSERT_TRUE(view);
        const QString title = QStringLiteral("%1 Items Selected").arg(c.selection.size());
        ASSERT_TRUE(waitUntil([&] { return view->title()->text() == title; }));
        ASSERT_TRUE(waitUntil([&] { return view->total()->shownText() != u"···"; }));
        EXPECT_EQ(c.selection.first()->fileSize(), 23000);
        EXPECT_EQ(view->total()->shownText(), formatByteCount(c.total, false, false));
        EXPECT_TRUE(view->total()->isVisible());
    }
    states.setSelection(few);
    auto* view = qobject_cast<SeveralItemsView*>(panel->contentView(InfoContent::Several));
    ASSERT_TRUE(waitUntil([&] { return view->blocks().size() == 3; }));
    const qint64 onDisk = *few.first()->rare().allocatedSize;
    EXPECT_GT(onDisk, 0);
    ASSERT_TRUE(waitUntil([&] { return view->blocks()[0]->sizeText().contains(u"on disk"); }));
    EXPECT_EQ(view->blocks()[0]->sizeText(),
        formatByteCount(23000, false, false) + QStringLiteral(" (") + formatByteCount(onDisk, false, false)
            + QStringLiteral(" on disk)"));
}

namespace {

QList<ArchiveItemPtr> panelArchiveItems(const QString& archive, const QString& tmp)
{
    SomeArchive opened(
        QUrl::fromLocalFile(archive), ArchiveAccessMode::read, std::nullopt, QUrl::fromLocalFile(archive));
    QList<ArchiveItemPtr> items;
    for (const SomeArchiveEntry& entry : opened.entries()) {
        auto item = std::make_shared<ArchiveItem>(QUrl::fromLocalFile(archive), entry);
        item->path = item->path.endsWith(u'/') ? item->path.chopped(1) : item->path;
        item->tmpDirUrl = QUrl::fromLocalFile(tmp + u'/');
        items.append(item);
    }
    return items;
}

} // namespace

// One entry of an open archive is extracted into its own folder and previewed, its sizes written
// into the shared item; a folder entry shows the folder icon; several entries show one block each.
TEST_F(InfoPanelViewsTest, archiveEntriesAreDescribedAndOnePreviewed)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.save(&buffer, "PNG");
    const QString archive = temp.filePath(QStringLiteral("a.zip"));
    writeTestZip(archive, {{"pics/", {}, true}, {"pics/blue.png", png}, {"notes.txt", "hello"}});
    const QString tmp = temp.mkdir(QStringLiteral("work"));
    QList<ArchiveItemPtr> items = panelArchiveItems(archive, tmp);
    ASSERT_EQ(items.size(), 3);
    // The listing's sizes are stale: the panel reads them afresh.
    const_cast<ArchiveItem*>(items[1].get())->originalSize = 1;

    auto dir = DirItem::create({.path = archive});
    dir->isArchive = true;
    states.setCurrDir(dir, FolderFacts {.url = QUrl::fromLocalFile(archive), .isArchive = true});
    states.setArchiveSelection({items[1]});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::ArchiveEntry; }));
    auto* single = qobject_cast<SingleArchiveEntryInfoView*>(panel->contentView(InfoContent::ArchiveEntry));
    ASSERT_TRUE(single);
    ASSERT_TRUE(waitUntil([&] { return single->runsFinished() > 0; }));
    EXPECT_EQ(single->nameText(), QStringLiteral("blue.png"));
    EXPECT_EQ(items[1]->originalSize, png.size());
    EXPECT_DOUBLE_EQ(single->preview()->pictureHeight(), 146.5);
    EXPECT_EQ(folderEntries(tmp), QStringList {items[1]->id()});
    EXPECT_EQ(fileContents(tmp + u'/' + items[1]->id() + QStringLiteral("/blue.png")), png);
    ASSERT_FALSE(single->facts()->rows().isEmpty());
    EXPECT_EQ(single->facts()->rows().first().first, QStringLiteral("Original Size: "));
    keepScreenshot(panel->grab().toImage(), QStringLiteral("info-archive-entry"));

    // A folder entry: the folder icon 293 high, no sizes, nothing written.
    states.setArchiveSelection({items[0]});
    ASSERT_TRUE(waitUntil([&] { return single->entry() == items[0]; }));
    EXPECT_DOUBLE_EQ(single->preview()->pictureHeight(), 293);
    EXPECT_TRUE(single->facts()->rows().isEmpty()
        || single->facts()->rows().first().first == QStringLiteral("Last modified: "));

    // A run overtaken by a newer selection changes nothing.
    const_cast<ArchiveItem*>(items[2].get())->originalSize = 77;
    states.setArchiveSelection({items[2]});
    QCoreApplication::processEvents();
    states.setArchiveSelection({items[0]});
    spinEventLoop(std::chrono::milliseconds(500));
    EXPECT_EQ(items[2]->originalSize, 77);

    states.setArchiveSelection({items[1], items[2]});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::ArchiveEntries; }));
    auto* several = qobject_cast<ArchiveEntriesView*>(panel->contentView(InfoContent::ArchiveEntries));
    ASSERT_TRUE(several);
    ASSERT_EQ(several->blocks().size(), 2);
    EXPECT_EQ(several->title()->text(), QStringLiteral("2 Items Selected"));
    keepScreenshot(panel->grab().toImage(), QStringLiteral("info-archive-entries"));
}

// With nothing selected during a search, the panel says what is searched and how many were found.
TEST_F(InfoPanelViewsTest, aSearchSaysWhatItLooksForAndHowManyItFound)
{
    states.setIsSearching(true);
    states.setSearchString(QStringLiteral("report"));
    states.setItemCount(-1);
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Search; }));
    auto* view = qobject_cast<SearchInfoView*>(panel->contentView(InfoContent::Search));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->titleText(), QStringLiteral("Searching “report”"));
    EXPECT_EQ(view->statusText(), QStringLiteral("Search in progress..."));
    states.setItemCount(0);
    EXPECT_EQ(view->statusText(), QStringLiteral("0 items"));
    states.setItemCount(1);
    EXPECT_EQ(view->statusText(), QStringLiteral("1 item"));

    // A metadata search: its query in words and its place; a negative count shows no status line.
    states.setIsSearching(false);
    states.setIsSpotlightSearching(true);
    states.setQueryString(QStringLiteral("kMDItemFSName == '*invoice*'c && kMDItemFSSize > 1000000"));
    states.setQueryScope(QStringLiteral("Home"));
    states.setItemCount(-1);
    ASSERT_TRUE(waitUntil([&] { return view->titleText() == QStringLiteral("Searching"); }));
    EXPECT_EQ(view->descriptionText(),
        "Name contains " + QLocale().quoteString(QStringLiteral("invoice"))
            + "\nFile size is greater than 1000000");
    EXPECT_EQ(view->locationText(), QStringLiteral("Location: Home"));
    EXPECT_TRUE(view->statusText().isEmpty());
    states.setItemCount(12);
    keepScreenshot(panel->grab().toImage(), QStringLiteral("info-search"));
}

// Items on a phone: a film shows its poster made from a copy and plays on a click from a private copy
// of its own; a PDF shows live from its copy; a sound gets its player once its copy is there. Every
// copy goes when another item is shown, and an unplugged phone leaves the poster.
TEST_F(InfoPanelViewsTest, deviceFilmsDocumentsAndSoundsPlayAndShowFromPrivateCopies)
{
    const QString phone = temp.mkdir(QStringLiteral("phone"));
    TempDir phoneFiles;
    ASSERT_TRUE(QFile::copy(writeVideo(phoneFiles, QStringLiteral("clip.mp4"), 10), phone + "/clip.mp4"));
    ASSERT_TRUE(
        QFile::copy(writePdf(phoneFiles, QStringLiteral("paper.pdf"), {QColor(200, 40, 40)}, QPageSize::A4),
            phone + "/paper.pdf"));
    ASSERT_TRUE(QFile::copy(writeSound(phoneFiles, QStringLiteral("memo.wav"), 2), phone + "/memo.wav"));
    const ScriptedDevice device(phone, QStringLiteral("00008030-00EE"));
    const auto& afc = device.afc;
    const auto copies = [&] { return device.copiesLeft(); };
    const auto onPhone = [&](const QString& name) { return device.item(QLatin1Char('/') + name); };
    const QString workFolder = device.workFolder();

    const FileItemPtr film = onPhone(QStringLiteral("clip.mp4"));
    states.setSelection({film});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    ItemPreview* preview = panel->singleView()->section<ItemPreview>();
    ASSERT_TRUE(waitUntil([&] { return preview->loadsFinished() > 0; }));
    EXPECT_TRUE(preview->isPoster());
    const QImage poster = preview->pictureLabel()->picture();
    ASSERT_FALSE(poster.isNull());
    EXPECT_GT(QColor(poster.pixel(poster.width() / 2, poster.height() / 2)).red(), 180)
        << "not the film's frame";
    ASSERT_TRUE(waitUntil([&] { return preview->devicePreview()->url().has_value(); }));
    EXPECT_EQ(preview->player(), nullptr) << "it played by itself";
    QTest::mouseClick(preview->pictureLabel(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return preview->player() != nullptr; }));
    EXPECT_FALSE(preview->isPoster());
    const QString filmCopy = localFilePath(*preview->devicePreview()->url());
    EXPECT_EQ(QFileInfo(filmCopy).fileName(), QStringLiteral("clip.mp4"));

    const FileItemPtr paper = onPhone(QStringLiteral("paper.pdf"));
    states.setSelection({paper});
    ASSERT_TRUE(waitUntil([&] { return panel->singleView()->file() == paper; }));
    EXPECT_FALSE(QFileInfo::exists(filmCopy));
    EXPECT_EQ(preview->player(), nullptr);
    ASSERT_TRUE(preview->showsQuickLook());
    MyQLPreviewView* live = preview->quickLookImage()->previewView();
    ASSERT_TRUE(waitUntil([&] { return live->shownKind() == PreviewContent::Kind::Pdf; }));
    EXPECT_TRUE(preview->quickLookImage()->isVisible());
    EXPECT_TRUE(live->previewItem().toLocalFile().startsWith(workFolder))
        << live->previewItem().toString().toStdString();

    const FileItemPtr memo = onPhone(QStringLiteral("memo.wav"));
    states.setSelection({memo});
    auto* sound = panel->singleView()->section<MediaPlayerSection>();
    ASSERT_TRUE(waitUntil([&] { return sound->player() != nullptr; }));
    EXPECT_FALSE(preview->isVisible()) << "the sound's place is the player's";
    EXPECT_TRUE(waitUntil([&] { return copies().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return sound->player()->property("duration").toLongLong() > 1900; }));
    EXPECT_FALSE(sound->player()->property("playing").toBool());

    // Unplugged while the film's copy is read: the poster stays and a click plays nothing.
    afc->readBudget = 1000;
    const FileItemPtr again = onPhone(QStringLiteral("clip.mp4"));
    states.setSelection({again});
    ASSERT_TRUE(waitUntil([&] { return panel->singleView()->file() == again; }));
    ASSERT_TRUE(
        waitUntil([&] { return afc->disconnected.load() && !preview->devicePreview()->isPreparing(); }));
    QTest::mouseClick(preview->pictureLabel(), Qt::LeftButton);
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_TRUE(preview->isPoster());
    EXPECT_EQ(preview->player(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return copies().isEmpty(); })) << copies().join(u' ').toStdString();
    EXPECT_FALSE(afc->calledOnMainThread) << "the interface thread waited on the device";
}
