/*
 * Runs the batch rename sheet against real files in a temporary folder: operations are typed or
 * set, the new names, tints and tool tips are read back from the preview, and several tests then
 * start the renames and look at the disk. Renames finish after the call that starts them has
 * returned, so those tests first wait for an expected file and then for the shared progress list
 * to empty before they compare folders or undo. The fixture's States carries the selection, the
 * flag that the sheet is open and the undo manager, and the sheet works on its address.
 */
#include "views/rename/BatchRenameSheet.h"

#include "model/dirs/DirItem.h"
#include "model/files/FileList.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/States.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// A file that cannot be opened reads as "<missing>" and not as empty data, so inside a wait the
// comparison fails and is tried again while a rename is still under way.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden entries are listed too, so a dot file left behind by a rename would make a comparison
// fail. The order is by name with capitals first, which is why "Photo 1.jpg" comes before
// "notes.txt" in the expected lists.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// An operation replacing each `find` with `text`.
RenameOperation replacing(const QString& find, const QString& text)
{
    // The other fields keep their defaults. The tests count on these meaning a text replacement
    // that leaves the extension alone.
    RenameOperation operation;
    operation.find = find;
    operation.text = text;
    return operation;
}

class BatchRenameSheetTest : public ::testing::Test
{
protected:
    // Each file holds its own first name as contents, so after a rename the contents still tell
    // which file it was. The items come back in the order of `names`, and the tests count preview
    // rows in that order.
    QList<FileItemPtr> write(const QStringList& names)
    {
        QList<FileItemPtr> items;
        for (const QString& name : names)
            items.append(FileItem::fromLocalUrl(QUrl::fromLocalFile(dir.write(name, name.toUtf8()))));
        return items;
    }

    // A sheet over `items` given as the selection, shown as the window shows it.
    std::unique_ptr<BatchRenameSheet> open(const QList<FileItemPtr>& items)
    {
        // The selection goes in before the sheet is built, because the constructor is handed no
        // items and takes them from States. The null second argument means that no list of the
        // folder's other items is given.
        states.setSelection(items);
        states.setBatchRename(true);
        auto sheet = std::make_unique<BatchRenameSheet>(&states, nullptr);
        sheet->show();
        return sheet;
    }

    QString shown(BatchRenameSheet& sheet, int row, int column)
    {
        return sheet.preview()->model()->index(row, column).data().toString();
    }

    // The background is valid just for a refused row. The cell looked at is the one with the new
    // name.
    bool tinted(BatchRenameSheet& sheet, int row)
    {
        return sheet.preview()->model()->index(row, 1).data(Qt::BackgroundRole).isValid();
    }

    // Progress entries are shared by the whole process. Call this after an expected file has
    // appeared: before that, an empty list could also mean that the work has not begun.
    bool settled()
    {
        return waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 20s);
    }

    // Members are destroyed in reverse order, so States goes before the folder is removed. The
    // sheets are locals of the tests and go before both.
    TempDir dir;
    States states;
};

// Two files are renamed and undo() is called once; both old names must be back, which shows that
// the batch is a single undo step. The file notes.txt does not contain the search text and stays
// as it is throughout.
TEST_F(BatchRenameSheetTest, previewsTypedReplacementAndRenamesWithOneUndoStep)
{
    const QList<FileItemPtr> items = write({"IMG_1.jpg", "IMG_2.jpg", "notes.txt"});
    auto sheet = open(items);
    ASSERT_EQ(sheet->files().size(), 3);
    EXPECT_EQ(shown(*sheet, 0, 1), QStringLiteral("IMG_1.jpg"));
    EXPECT_FALSE(sheet->renameButton()->isEnabled()) << "nothing changes yet";

    // The line edits are told apart by their accessible names, so changing one of those names in
    // the sheet breaks this lookup.
    const QList<QLineEdit*> fields = sheet->findChildren<QLineEdit*>();
    QLineEdit* find = nullptr;
    QLineEdit* replacement = nullptr;
    for (QLineEdit* field : fields) {
        if (field->accessibleName() == QStringLiteral("Find text"))
            find = field;
        if (field->accessibleName() == QStringLiteral("Replace with"))
            replacement = field;
    }
    ASSERT_TRUE(find && replacement);
    // Sent as key presses so that the fields emit textEdited() as they do for a user; setText()
    // would not emit it.
    QTest::keyClicks(find, QStringLiteral("IMG_"));
    QTest::keyClicks(replacement, QStringLiteral("Photo "));
    EXPECT_EQ(shown(*sheet, 0, 1), QStringLiteral("Photo 1.jpg"));
    EXPECT_EQ(shown(*sheet, 2, 1), QStringLiteral("notes.txt"));
    ASSERT_TRUE(sheet->renameButton()->isEnabled());

    // The key goes to the sheet itself and not to the button, so this covers Return as a way to
    // accept. Other tests cover the click.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_FALSE(states.batchRename()) << "the sheet closes as it starts the renames";
    // One new name on disk does not show that the other file is done as well, hence the wait for
    // the progress list before the folder is compared.
    ASSERT_TRUE(waitUntil([&] { return exists(dir.filePath("Photo 2.jpg")); }, 20s));
    ASSERT_TRUE(settled());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {"Photo 1.jpg", "Photo 2.jpg", "notes.txt"}));
    EXPECT_EQ(states.undoManager.undoActionName(), QStringLiteral("Batch Rename"));
    states.undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return exists(dir.filePath("IMG_1.jpg")); }, 20s));
    ASSERT_TRUE(settled());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {"IMG_1.jpg", "IMG_2.jpg", "notes.txt"}));
}

TEST_F(BatchRenameSheetTest, swapsTwoNamesInOneBatchAndOneUndoSwapsThemBack)
{
    auto sheet = open(write({"a.txt", "b.txt"}));
    // The operations run in order on each name. "a" becomes "x", is passed over by the second step
    // and ends as "b"; "b" becomes "a" in the second step and stays so. The "x" of ".txt" is not
    // touched by the third step, since the extension is outside the default scope.
    sheet->setOperations({replacing("a", "x"), replacing("b", "a"), replacing("x", "b")});
    EXPECT_EQ(shown(*sheet, 0, 1), QStringLiteral("b.txt"));
    EXPECT_EQ(shown(*sheet, 1, 1), QStringLiteral("a.txt"));
    ASSERT_TRUE(sheet->renameButton()->isEnabled());
    QTest::mouseClick(sheet->renameButton(), Qt::LeftButton);
    // Both names exist before and after the swap, so a check for existence would pass at once. The
    // contents show when the files have really changed places.
    ASSERT_TRUE(waitUntil([&] { return readAll(dir.filePath("a.txt")) == "b.txt"; }, 20s));
    ASSERT_TRUE(settled());
    EXPECT_EQ(readAll(dir.filePath("b.txt")), "a.txt");
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {"a.txt", "b.txt"}));
    states.undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return readAll(dir.filePath("a.txt")) == "a.txt"; }, 20s));
    ASSERT_TRUE(settled());
    EXPECT_EQ(readAll(dir.filePath("b.txt")), "b.txt");
}

// A colon is an ordinary character of a name: adding a word keeps it, and an item whose new name is
// its own is left alone.
TEST_F(BatchRenameSheetTest, aNameWithAColonKeepsIt)
{
    auto sheet = open(write({"10:00 log.txt", "a:b.txt"}));
    sheet->setOperations({replacing(QStringLiteral("log"), QStringLiteral("old log"))});
    EXPECT_EQ(shown(*sheet, 0, 1), QStringLiteral("10:00 old log.txt"));
    EXPECT_FALSE(tinted(*sheet, 1));
    ASSERT_TRUE(sheet->renameButton()->isEnabled());
    QTest::mouseClick(sheet->renameButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return exists(dir.filePath("10:00 old log.txt")); }, 20s));
    ASSERT_TRUE(settled());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {"10:00 old log.txt", "a:b.txt"}));
}

TEST_F(BatchRenameSheetTest, invalidNamesAreTintedAndKeepRenameOff)
{
    auto sheet = open(write({"a.txt", "b.txt", "c.txt"}));
    struct Case
    {
        const char* what;
        QString text;
        bool replaceAll;
        QList<bool> tints;
        // Why the first row is refused, in its tool tip and the line under the preview.
        QString why;
    };
    // With ".txt" added, 251 letters make a name of exactly 255 bytes, the longest that is
    // accepted.
    const QString long255 = QString(251, QLatin1Char('n'));
    const QString twice = QStringLiteral("Another item in the list would get the same name.");
    // Tints are given in row order. Replacing "a" with "b" gives the first row the name the second
    // one keeps, so both are refused and "c.txt" is not. "B" clashes in the same way, because
    // names differing only in case count as equal until the volume is known to tell them apart.
    const QList<Case> cases {
        {"the same name twice", QStringLiteral("b"), false, {true, true, false}, twice},
        {"a name differing only in case", QStringLiteral("B"), false, {true, true, false}, twice},
        {"a slash", QStringLiteral("x/y"), false, {true, false, false},
            QStringLiteral("A name cannot contain “/”.")},
        {"empty", QString(), true, {true, true, true}, QStringLiteral("The name is empty.")},
        {"dot-dot", QStringLiteral(".."), true, {true, true, true},
            QStringLiteral("A name cannot be “.” or “..”.")},
        {"256 bytes", long255 + QStringLiteral("é"), false, {true, false, false},
            QStringLiteral("The name is too long: a name holds at most 255 bytes.")},
    };
    for (const Case& c : cases) {
        RenameOperation operation;
        operation.find = QStringLiteral("a");
        operation.text = c.text;
        // The whole name of every item replaced.
        operation.replaceAll = c.replaceAll;
        // With the default scope the extension would stay, and an empty text would give ".txt"
        // where the case needs an empty name.
        if (c.replaceAll)
            operation.applyTo = RenameOperationApplyTo::FileNameAndExtension;
        // The list replaces the one of the case before, so a single sheet serves for all cases and
        // must work out its rows afresh each time.
        sheet->setOperations({operation});
        QList<bool> tints;
        for (int row = 0; row < 3; ++row)
            tints.append(tinted(*sheet, row));
        EXPECT_EQ(tints, c.tints) << c.what;
        EXPECT_FALSE(sheet->renameButton()->isEnabled()) << c.what;
        // In the "empty" and "dot-dot" cases the three rows also share one name, yet the reason
        // expected is the bad name itself. That check therefore has to come ahead of the one for
        // duplicates.
        for (const int column : {0, 1})
            EXPECT_EQ(sheet->preview()->model()->index(0, column).data(Qt::ToolTipRole).toString(), c.why)
                << c.what;
        EXPECT_TRUE(sheet->refusalLine()->isVisible()) << c.what;
        EXPECT_TRUE(sheet->refusalLine()->text().contains(c.why)) << c.what;
    }
    // 255 bytes are fine, and so is any character but "/" and NUL.
    for (const QString& text : {long255, QStringLiteral("x:y"), QStringLiteral("x\ny")}) {
        RenameOperation fits;
        fits.find = QStringLiteral("a");
        fits.text = text;
        // The sheet was refusing names just before, so this also checks that the tint, the tool
        // tip and the line under the preview are cleared again.
        sheet->setOperations({fits});
        EXPECT_FALSE(tinted(*sheet, 0)) << text.toStdString();
        EXPECT_TRUE(sheet->renameButton()->isEnabled()) << text.toStdString();
        EXPECT_FALSE(sheet->refusalLine()->isVisible());
        EXPECT_TRUE(sheet->preview()->model()->index(0, 1).data(Qt::ToolTipRole).isNull());
    }
}

// A name an item of the folder holds that is not renamed is taken: the row says so and Rename
// stays off; the names the renamed items give up are free.
TEST_F(BatchRenameSheetTest, aNameAnotherItemOfTheFolderHoldsIsTaken)
{
    const QList<FileItemPtr> all = write({"a.txt", "b.txt", "c.txt"});
    auto list = std::make_shared<FileList>();
    // The list stands for the whole folder and the selection for two of its items. It is through
    // the list that the sheet knows of "c.txt", which is not being renamed.
    list->data = all;
    states.setSelection({all[0], all[1]});
    states.setBatchRename(true);
    BatchRenameSheet sheet(&states, list);
    sheet.show();
    sheet.setOperations({replacing(QStringLiteral("a"), QStringLiteral("c"))});
    EXPECT_TRUE(tinted(sheet, 0));
    EXPECT_EQ(sheet.preview()->model()->index(0, 1).data(Qt::ToolTipRole).toString(),
        QStringLiteral("The name is already taken by another item in the folder."));
    EXPECT_EQ(sheet.refusalLine()->text(),
        QStringLiteral("“c.txt” cannot be used: The name is already taken by another item in the folder."));
    EXPECT_FALSE(sheet.renameButton()->isEnabled());
    // "b.txt" is in the batch but does not contain "a", so it keeps its name and the first row
    // clashes with it.
    sheet.setOperations({replacing(QStringLiteral("a"), QStringLiteral("b"))});
    EXPECT_TRUE(tinted(sheet, 0));
    // Now the first row is the unchanged one. Its own name on disk must not count as taken by
    // another item.
    sheet.setOperations({replacing(QStringLiteral("b"), QStringLiteral("d"))});
    EXPECT_FALSE(tinted(sheet, 0));
    EXPECT_FALSE(tinted(sheet, 1));
    EXPECT_TRUE(sheet.renameButton()->isEnabled());
}

// The sheet opens wide enough for the preview's longest names, as far as the screen allows.
TEST_F(BatchRenameSheetTest, opensWideEnoughToReadThePreviewsNames)
{
    const QString longName = QStringLiteral("Quarterly report of the northern region, final draft.pdf");
    auto sheet = open(write({longName, "b.txt"}));
    // Lets the pending show and layout events run, so that the widths read below are the settled
    // ones.
    QCoreApplication::processEvents();
    const QTableView* preview = sheet->preview();
    const int needed = preview->fontMetrics().horizontalAdvance(longName) + 24;
    // Nine tenths of the usable screen width is the upper bound. On a screen 1000 wide that is
    // 900, and the sheet must be at least 900; on one 1920 wide it is 1728, and the 960 applies.
    const int screenBound = sheet->screen()->availableGeometry().width() * 9 / 10;
    EXPECT_GE(sheet->width(), std::min(screenBound, 960));
    // A sheet that has reached the bound may have to cut long names, so the column widths are
    // checked just below it.
    if (sheet->width() < screenBound) {
        EXPECT_GE(preview->columnWidth(0), needed);
        EXPECT_GE(preview->columnWidth(1), needed - 24);
    }
}

// The folder's volume is asked in the background; until it answers, names differing only in case
// clash. This folder's volume tells them apart, so the clash goes once it has answered.
TEST_F(BatchRenameSheetTest, caseOnlyClashesEndOnceTheVolumeSaysItTellsCaseApart)
{
    states.setCurrDir(
        DirItem::create({.path = dir.path()}), FolderFacts {.url = QUrl::fromLocalFile(dir.path())});
    auto sheet = open(write({"a.txt", "b.txt"}));
    sheet->setOperations({replacing(QStringLiteral("b"), QStringLiteral("A"))});
    EXPECT_EQ(shown(*sheet, 1, 1), QStringLiteral("A.txt"));
    // The tint before the answer is not checked, since the answer may already have come. The
    // temporary folder has to be on a volume that tells case apart; elsewhere this wait runs out
    // and the test fails.
    ASSERT_TRUE(waitUntil([&] { return sheet->caseSensitive(); }, 20s));
    EXPECT_FALSE(tinted(*sheet, 1));
    EXPECT_TRUE(sheet->renameButton()->isEnabled());
}

TEST_F(BatchRenameSheetTest, escapeClosesWithoutRenamingAndTheNextSheetStartsAfresh)
{
    const QList<FileItemPtr> items = write({"a.txt"});
    auto sheet = open(items);
    RenameOperation operation;
    operation.op = RenameOperationKind::AddText;
    operation.text = QStringLiteral("x");
    sheet->setOperations({operation, operation});
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(states.batchRename());
    EXPECT_TRUE(exists(dir.filePath("a.txt")));
    // The first sheet object still exists here; Escape has just cleared the flag in States. The
    // new sheet starts with one default operation and not with the two set above, so operations
    // are not carried over.
    auto next = open(items);
    EXPECT_EQ(next->operations(), QList<RenameOperation> {RenameOperation()});
}

} // namespace

TEST_F(BatchRenameSheetTest, previewRowsShowTheFilesSmallPicturesOnceTheyAreMade)
{
    // Twice as wide as high, so that fitting it into 16 by 16 gives about 16 by 8 and a stretched
    // picture would be noticed.
    QImage photo(300, 150, QImage::Format_RGB32);
    photo.fill(QColor(30, 40, 210));
    ASSERT_TRUE(photo.save(dir.filePath("photo.jpg"), "JPEG"));
    QDir().mkpath(dir.filePath("folder"));
    const QList<FileItemPtr> items {FileItem::fromLocalUrl(QUrl::fromLocalFile(dir.filePath("photo.jpg"))),
        FileItem::fromLocalUrl(QUrl::fromLocalFile(dir.filePath("folder")))};
    auto sheet = open(items);
    const QAbstractItemModel& rows = *sheet->preview()->model();
    ASSERT_TRUE(waitUntil([&] { return items[0]->thumbnail(16).has_value(); }, 30s));
    // The picture is fitted into the row's 16 by 16 points with its proportions.
    const QIcon shown = rows.index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    const QPixmap drawn = shown.pixmap(QSize(16, 16));
    ASSERT_FALSE(drawn.isNull());
    // Pixmap sizes are in device pixels: at a ratio of 2 the 16 points are 32 pixels wide.
    EXPECT_EQ(drawn.width(), 16 * drawn.devicePixelRatio());
    EXPECT_LT(drawn.height(), drawn.width());
    // JPEG and scaling both shift colours a little, so a blue from 170 to 250 is accepted.
    EXPECT_NEAR(drawn.toImage().pixelColor(drawn.width() / 2, drawn.height() / 2).blue(), 210, 40);
    // A folder keeps its icon and is never given a picture.
    spinEventLoop(200ms);
    EXPECT_FALSE(items[1]->thumbnail(16));
    // The claimed sizes are read with the claim lock held; the guard keeps it until the test ends.
    const std::lock_guard guard(thumbnailClaimLock());
    EXPECT_FALSE(items[1]->thumbnailsClaimed.contains(16));
}

// In a folder whose name is not UTF-8, beside the look-alike folder: the items are renamed where
// they are, and nothing moves into or out of the look-alike.
TEST_F(BatchRenameSheetTest, itemsInAFolderWhoseNameIsNotUtf8AreRenamedWhereTheyAre)
{
    // A lone E9 byte is not valid UTF-8. The look-alike folder has the displayed form of that name
    // as its real name, so a step that went by the displayed name would end up in the wrong
    // folder.
    const QString folder = decodedFileName("dossier\xe9");
    const QString lookAlike = displayedFileName(folder);
    const QString item = dir.write(folder + QStringLiteral("/a.txt"), "mine");
    dir.write(lookAlike + QStringLiteral("/a.txt"), "look-alike");
    auto sheet = open({FileItem::fromLocalUrl(localFileURL(item))});
    sheet->setOperations({replacing("a", "b")});
    ASSERT_TRUE(sheet->renameButton()->isEnabled());
    QTest::mouseClick(sheet->renameButton(), Qt::LeftButton);
    // The program's own path helpers are used here in place of exists() and readAll() above, which
    // pass the name through Qt's file classes.
    ASSERT_TRUE(waitUntil([&] { return fileContents(dir.filePath(folder + QStringLiteral("/b.txt"))) == "mine"; }, 20s));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(pathExists(item));
    EXPECT_EQ(fileContents(dir.filePath(lookAlike + QStringLiteral("/a.txt"))), "look-alike");
    EXPECT_FALSE(pathExists(dir.filePath(lookAlike + QStringLiteral("/b.txt"))));
}
