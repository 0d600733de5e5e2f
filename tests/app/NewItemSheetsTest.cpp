/*
 * Drives the sheets that make folders, files, clipboard files, documents and text tags in a
 * BrowserWindow over a temporary folder, then checks the disk, the window's States and the undo
 * manager. A sheet is opened by a command or by a flag on States, with any input it needs (items,
 * format, clipboard) put in place first, and is then looked up as a child widget of the window. It
 * counts as closed once both the widget is gone and its flag is down. Since sheets come and go
 * through the event loop, conditions are polled with waitUntil, and the sheet pointer is fetched
 * anew after every reopening.
 */
#include "WindowFixture.h"

#include "model/files/FileItem.h"
#include "model/files/TagChanges.h"
#include "platform/FileSystem.h"
#include "sheets/NewItemSheets.h"
#include "sheets/NewTagSheet.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Adds the steps for the New Folder sheet; the tests of the other sheets bring their own open and
// close lambdas, because each sheet has its own type and its own flag on States.
class NewItemSheetsTest : public WindowFixture
{
protected:
    // Opens the sheet through the window's command rather than by its flag. A timeout is recorded
    // as a failure but the last lookup is still returned, possibly null, so callers assert on the
    // result before using it.
    NewFolderSheet* openSheet(BrowserWindow* window)
    {
        activate(window);
        window->performAction(Command::newFolder, {});
        NewFolderSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<NewFolderSheet*>();
            // Being found is not enough: findChild also returns widgets that are still hidden. The
            // capture by reference leaves the last pointer found in `sheet`.
            return sheet && sheet->isVisible();
        }));
        return sheet;
    }

    // A window showing the folder `relative` (made first).
    BrowserWindow* windowAt(const QString& relative)
    {
        temp.mkdir(relative);
        BrowserWindow* window = openWindow();
        // EXPECT rather than ASSERT, since a fatal assertion can only return from a void function.
        EXPECT_TRUE(goTo(statesOf(window), relative));
        return window;
    }

    // Waits for the widget and the flag together, so a following openSheet can neither find the
    // old sheet nor start with the flag still up.
    bool sheetClosed(BrowserWindow* window)
    {
        return waitUntil([&] {
            return window->findChild<NewFolderSheet*>() == nullptr && !statesOf(window)->newFolder();
        });
    }
};

// New Folder names the window's folder, offers "Untitled folder" and creates it there; the same name
// again fails with the error alert and closes the sheet; Escape creates nothing.
TEST_F(NewItemSheetsTest, createsTheNamedFolderInTheWindowsFolder)
{
    BrowserWindow* window = windowAt(QStringLiteral("Projects"));
    NewFolderSheet* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Untitled folder"));
    EXPECT_EQ(
        sheet->message()->text(), QStringLiteral("A new folder will be created inside \u201CProjects\u201D"));
    // No items wait in urlsToAdd, so there is nothing to announce as moving.
    EXPECT_FALSE(sheet->moveNote()->isVisible());
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("new-folder"));
    // Return goes to the name field, where the user types, so the keyboard route is exercised
    // without touching the OK button.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(sheetClosed(window));
    // Read once without waiting: the folder has to be on disk by the time the sheet has closed.
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Projects/Untitled folder"))).isDir());
    EXPECT_FALSE(statesOf(window)->showError());

    // The offered name is accepted again, and "Projects/Untitled folder" now exists, so this
    // attempt collides.
    sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(sheetClosed(window));
    EXPECT_TRUE(waitUntil([&] { return statesOf(window)->showError(); }));
    // Return dismisses the alert. The flag has to drop before the next sheet is opened, or the
    // error would carry over into the Escape case.
    QTest::keyClick(window->findChild<QMessageBox*>(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !statesOf(window)->showError(); }));

    sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    // A name unlike the earlier ones, so that a folder made in spite of Escape could be told
    // apart.
    sheet->nameField()->setText(QStringLiteral(" spaced "));
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    EXPECT_TRUE(sheetClosed(window));
    // That nothing happens cannot be polled for, so the event loop gets 50 ms in which a late
    // creation would show up.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("Projects/ spaced "))));
}

// A name that is not one path component is refused, so nothing is made outside the target folder.
TEST_F(NewItemSheetsTest, aNameLeavingTheFolderIsRefused)
{
    // Two levels deep, so that "../Escaped" would land in Projects, still inside the temporary
    // folder where the test can look for it.
    BrowserWindow* window = windowAt(QStringLiteral("Projects/Inner"));
    NewFolderSheet* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    // A step up with a name, the parent, the folder itself, a nested path and an empty name: none
    // of them is a single new component.
    for (const QString& name : {QStringLiteral("../Escaped"), QStringLiteral(".."), QStringLiteral("."),
             QStringLiteral("a/b"), QString()}) {
        sheet->nameField()->setText(name);
        EXPECT_FALSE(sheet->okButton()->isEnabled()) << name.toStdString();
        // The disabled button alone does not prove the refusal, as Return in the field could take
        // another route; the sheet has to stay open as well.
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        EXPECT_TRUE(sheet->isVisible()) << name.toStdString();
    }
    // The loop ended on the empty name, so the escaping one is put back for the screenshot and the
    // check below.
    sheet->nameField()->setText(QStringLiteral("../Escaped"));
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("new-folder-refused"));
    spinEventLoop(std::chrono::milliseconds(50));
    // "../Escaped" taken from Projects/Inner resolves to Projects/Escaped.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("Projects/Escaped"))));
    // Two leading dots are fine when more follows: "..hidden dots" is one ordinary component, so
    // the rule must not merely look at how the name starts.
    sheet->nameField()->setText(QStringLiteral("..hidden dots"));
    EXPECT_TRUE(sheet->okButton()->isEnabled());
}

// With items to add, the folder is made in the window's folder and the items move into it; Cancel
// empties the list so the next New Folder is a plain one.
TEST_F(NewItemSheetsTest, theSelectionMovesIntoTheNewFolder)
{
    temp.write(QStringLiteral("Box/one.txt"), "1");
    temp.write(QStringLiteral("Box/two.txt"), "2");
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    ASSERT_TRUE(goTo(states, QStringLiteral("Box")));
    const QList<QUrl> items {QUrl::fromLocalFile(temp.filePath(QStringLiteral("Box/one.txt"))),
        QUrl::fromLocalFile(temp.filePath(QStringLiteral("Box/two.txt")))};

    // Set before the sheet opens, because the waiting items are what make it show the move note.
    states->urlsToAdd = items;
    NewFolderSheet* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->moveNote()->isVisible());
    QTest::mouseClick(dialogButton(sheet, QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_TRUE(sheetClosed(window));
    EXPECT_TRUE(states->urlsToAdd.isEmpty());

    // Cancel emptied the list, so it is filled again for the run that goes through.
    states->urlsToAdd = items;
    sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    sheet->nameField()->setText(QStringLiteral("Both"));
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_TRUE(sheetClosed(window));
    // Both files are looked for directly after the close, so the move has to be finished by then
    // and not only the folder made.
    for (const char* name : {"Both/one.txt", "Both/two.txt"})
        EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Box/") + QLatin1String(name))).isFile()) << name;
    // Gone from the old place: the items were moved, not copied.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("Box/one.txt"))));
}

// In a folder whose name is not UTF-8, beside the look-alike a conversion to text and back names,
// New Folder and New Empty File make their item in the folder itself.
TEST_F(NewItemSheetsTest, newItemsInAFolderWhoseNameIsNotUtf8AreMadeInIt)
{
    // The byte E9 followed by nothing is not valid UTF-8, so this name survives only in the
    // special decoded form and not through ordinary text.
    const QString folder = decodedFileName("dossier\xe9");
    // With this folder present, a path that went through display text would quietly succeed in the
    // wrong place instead of failing. That is why the test ends by checking that it is still
    // empty.
    const QString lookAlike = temp.mkdir(displayedFileName(folder));
    BrowserWindow* window = windowAt(folder);
    States* states = statesOf(window);

    NewFolderSheet* folderSheet = openSheet(window);
    ASSERT_TRUE(folderSheet);
    // The message is for reading, so the byte appears as the replacement character, while the path
    // used for the work keeps the byte itself.
    EXPECT_EQ(folderSheet->message()->text(),
        QStringLiteral("A new folder will be created inside \u201Cdossier\uFFFD\u201D"));
    folderSheet->nameField()->setText(QStringLiteral("neuf"));
    QTest::keyClick(folderSheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return pathIsFolder(temp.filePath(folder + QStringLiteral("/neuf"))); }));

    activate(window);
    // This sheet is opened by its flag on States, not by a command.
    states->setNewFile(true);
    NewFileSheet* fileSheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        fileSheet = window->findChild<NewFileSheet*>();
        return fileSheet && fileSheet->isVisible();
    }));
    fileSheet->nameField()->setText(QStringLiteral("note.txt"));
    QTest::keyClick(fileSheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(
        waitUntil([&] { return pathIsRegularFile(temp.filePath(folder + QStringLiteral("/note.txt"))); }));
    // Holds only if neither the folder nor the file went to the look-alike.
    EXPECT_TRUE(QDir(lookAlike).isEmpty());
    EXPECT_FALSE(states->showError());
}

// New File offers "Untitled.txt" with its stem selected, so typing keeps the extension; an existing
// name closes the sheet, leaves the file as it was and shows the error.
TEST_F(NewItemSheetsTest, newFileReplacesTheStemAndKeepsAnExistingFile)
{
    BrowserWindow* window = windowAt(QStringLiteral("Notes"));
    // The content is checked at the end, to tell an untouched file from one that was replaced or
    // emptied.
    temp.write(QStringLiteral("Notes/kept.txt"), "keep me");
    States* states = statesOf(window);
    // Returns once the stem is selected as well as the sheet shown. Keys sent before the selection
    // is there would be inserted into the name instead of replacing "Untitled".
    const auto openFileSheet = [&] {
        activate(window);
        states->setNewFile(true);
        NewFileSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<NewFileSheet*>();
            return sheet && sheet->isVisible()
                && sheet->nameField()->selectedText() == QStringLiteral("Untitled");
        }));
        return sheet;
    };
    NewFileSheet* sheet = openFileSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->message()->text(),
        QStringLiteral("A new empty file will be created inside \u201CNotes\u201D"));
    EXPECT_EQ(sheet->nameField()->selectedText(), QStringLiteral("Untitled"));
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("new-file"));
    QTest::keyClicks(sheet->nameField(), QStringLiteral("todo"));
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("todo.txt"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<NewFileSheet*>() && !states->newFile(); }));
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Notes/todo.txt"))).isFile());

    sheet = openFileSheet();
    ASSERT_TRUE(sheet);
    // setText replaces the whole text, extension included, so the name is exactly that of the
    // existing file.
    sheet->nameField()->setText(QStringLiteral("kept.txt"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<NewFileSheet*>() && !states->newFile(); }));
    EXPECT_TRUE(waitUntil([&] { return states->showError(); }));
    // The error has to name the file in the way, not just report that something failed.
    EXPECT_TRUE(states->errorText.contains(QStringLiteral("kept.txt")));
    // Existence would prove little here, as a truncated file exists too; the bytes are compared.
    QFile kept(temp.filePath(QStringLiteral("Notes/kept.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

// New File from Clipboard names text by what it holds and writes it as it is; an image is saved in
// the picked format, its extension after the typed name; an empty clipboard leaves OK disabled.
TEST_F(NewItemSheetsTest, clipboardContentsBecomeAFileNamedByWhatTheyHold)
{
    BrowserWindow* window = windowAt(QStringLiteral("Inbox"));
    States* states = statesOf(window);
    // The clipboard must be filled before this is called, since the sheet's name, picker and note
    // are checked against it as soon as it shows.
    const auto openClipboardSheet = [&] {
        activate(window);
        states->setNewClipboardFile(true);
        NewClipboardFileSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<NewClipboardFileSheet*>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    };
    const auto sheetGone = [&] {
        return waitUntil(
            [&] { return !window->findChild<NewClipboardFileSheet*>() && !states->newClipboardFile(); });
    };

    // The leading spaces and the final newline are there to show that the text is written
    // untrimmed, although it is still recognised as JSON.
    QGuiApplication::clipboard()->setText(QStringLiteral("  {\"name\": \"Ada\"}\n"));
    NewClipboardFileSheet* sheet = openClipboardSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Untitled.json"));
    // Text has one way to be written, so no format is offered, and the note about an empty
    // clipboard stays hidden too.
    EXPECT_FALSE(sheet->formatPicker()->isVisible());
    EXPECT_FALSE(sheet->emptyNote()->isVisible());
    // The selection may come after the sheet is visible, and the typing below depends on it:
    // "person" over "Untitled" gives "person.json".
    EXPECT_TRUE(waitUntil([&] { return sheet->nameField()->selectedText() == QStringLiteral("Untitled"); }));
    QTest::keyClicks(sheet->nameField(), QStringLiteral("person"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(sheetGone());
    QFile json(temp.filePath(QStringLiteral("Inbox/person.json")));
    // Waited for separately, since the sheet may be gone before the file is there.
    ASSERT_TRUE(waitUntil([&] { return json.exists(); }));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_EQ(json.readAll(), QByteArray("  {\"name\": \"Ada\"}\n"));
    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Create File from Clipboard"));

    // Width and height differ, so a picture with swapped sides would not pass the size check.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    sheet = openClipboardSheet();
    ASSERT_TRUE(sheet);
    // No extension in the field this time: the picker beside it supplies one.
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Untitled"));
    ASSERT_TRUE(sheet->formatPicker()->isVisible());
    EXPECT_EQ(sheet->formatPicker()->currentText(), QStringLiteral(".png"));
    QStringList offered;
    for (int i = 0; i < sheet->formatPicker()->count(); ++i)
        offered << sheet->formatPicker()->itemText(i);
    // The order counts as well as the content, with .png first and preselected.
    EXPECT_EQ(offered, (QStringList {".png", ".jpg", ".jp2", ".gif", ".tiff", ".bmp"}));
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("new-clipboard-file-image"));
    sheet->formatPicker()->showPopup();
    // The list opens in a window of its own, so a grab of the sheet would not include it.
    keepScreenshot(sheet->formatPicker()->view()->window()->grab().toImage(),
        QStringLiteral("new-clipboard-file-formats"));
    sheet->formatPicker()->hidePopup();
    // Found by the item's data, "jpg", and not by its label, ".jpg".
    sheet->formatPicker()->setCurrentIndex(sheet->formatPicker()->findData(QStringLiteral("jpg")));
    // An extension typed by hand stays part of the name, and the picked one is added after it:
    // "shot.png" with jpg becomes "shot.png.jpg".
    sheet->nameField()->setText(QStringLiteral("shot.png"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(sheetGone());
    const QString picture = temp.filePath(QStringLiteral("Inbox/shot.png.jpg"));
    // A size above zero rather than mere existence, so the picture is not read while the file is
    // still empty. A new QFileInfo on each poll avoids a remembered size.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(picture).size() > 0; }));
    // JPEG is lossy, so the dimensions are compared and not the pixels.
    EXPECT_EQ(QImage(picture, "jpg").size(), QSize(8, 6));

    // The image went away while the sheet was open: the sheet says so and stays.
    QGuiApplication::clipboard()->setImage(image);
    sheet = openClipboardSheet();
    ASSERT_TRUE(sheet);
    // Cleared only after the sheet has opened for an image, so the failure comes when the picture
    // is fetched on Return.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return states->showError(); }));
    EXPECT_EQ(states->errorText, QStringLiteral("Could not read an image from the clipboard."));
    QTest::keyClick(window->findChild<QMessageBox*>(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !states->showError(); }));
    // Unlike a name collision, this failure leaves the sheet open with OK enabled, so the user can
    // copy an image again and retry.
    EXPECT_TRUE(window->findChild<NewClipboardFileSheet*>());
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    ASSERT_TRUE(sheetGone());

    // The clipboard is still empty from the clear above, so this time the sheet opens with nothing
    // to save.
    sheet = openClipboardSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Untitled"));
    EXPECT_TRUE(sheet->emptyNote()->isVisible());
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("new-clipboard-file-empty"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    ASSERT_TRUE(sheetGone());
    // The complete listing shows that the failed attempt and the two escaped sheets left no file
    // behind. QDir returns the names sorted.
    EXPECT_EQ(QDir(temp.filePath(QStringLiteral("Inbox"))).entryList(QDir::Files),
        (QStringList {"person.json", "shot.png.jpg"}));
}

// New Document writes the chosen format from its template beside the typed name; Escape forgets the
// format; the name of an existing document closes the sheet and leaves that document alone.
TEST_F(NewItemSheetsTest, newDocumentWritesTheChosenFormatFromItsTemplate)
{
    BrowserWindow* window = windowAt(QStringLiteral("Letters"));
    States* states = statesOf(window);
    // Sets the format anew on every call, because closing the sheet forgets it, and sets it before
    // the flag that brings the sheet up.
    const auto openDocSheet = [&] {
        activate(window);
        states->newDocFormat = QStringLiteral("rtf");
        states->setNewDoc(true);
        NewDocSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<NewDocSheet*>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    };
    const auto sheetGone
        = [&] { return waitUntil([&] { return !window->findChild<NewDocSheet*>() && !states->newDoc(); }); };
    NewDocSheet* sheet = openDocSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Untitled"));
    // The extension sits in a label beside the field, so the typed name never contains it.
    EXPECT_EQ(sheet->extensionLabel()->text(), QStringLiteral(".rtf"));
    EXPECT_EQ(sheet->message()->text(),
        QStringLiteral("A new empty document will be created inside \u201CLetters\u201D"));
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("new-document"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(sheetGone());
    // The format is dropped after a successful creation too, not just after Escape.
    EXPECT_FALSE(states->newDocFormat);
    QFile document(temp.filePath(QStringLiteral("Letters/Untitled.rtf")));
    ASSERT_TRUE(waitUntil([&] { return document.exists(); }));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    // An RTF file begins with this marker, so the document came with real content and is not an
    // empty file with the right extension.
    EXPECT_TRUE(document.readAll().startsWith("{\\rtf1"));
    document.close();
    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Create File"));

    sheet = openDocSheet();
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    ASSERT_TRUE(sheetGone());
    EXPECT_FALSE(states->newDocFormat);

    // The sheet joins the typed "Kept" and ".rtf", which makes exactly this file's name.
    temp.write(QStringLiteral("Letters/Kept.rtf"), "mine");
    sheet = openDocSheet();
    ASSERT_TRUE(sheet);
    sheet->nameField()->setText(QStringLiteral("Kept"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(sheetGone());
    EXPECT_TRUE(waitUntil([&] { return states->showError(); }));
    // The error shows the full file name, although only "Kept" was typed.
    EXPECT_TRUE(states->errorText.contains(QStringLiteral("Kept.rtf")));
    QFile kept(temp.filePath(QStringLiteral("Letters/Kept.rtf")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
}

// A new text tag goes to every item as typed (spaces and the comma are part of it); one undo step
// takes it off exactly the items that received it. Cancel forgets the items.
TEST_F(NewItemSheetsTest, aNewTextTagGoesToTheItemsAndItsUndoTakesItOffThoseThatGotIt)
{
    BrowserWindow* window = windowAt(QStringLiteral("Tagged"));
    States* states = statesOf(window);
    QList<FileItemPtr> items;
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        items.append(std::make_shared<FileItem>(
            QUrl::fromLocalFile(temp.write(QStringLiteral("Tagged/") + QLatin1String(name), "x"))));
    // Trimming would lose the outer spaces and splitting at the comma would make two tags, so
    // either would fail the comparisons below.
    const QString tag = QStringLiteral(" urgent, now ");
    // The second item has the tag beforehand. It gains nothing from the sheet, so the later undo
    // must leave its tag alone.
    ASSERT_TRUE(FileItem::changeTextTag({{items[1]->url, true}}, tag, *states));
    // Control goes back to the event loop, so that step is an undo group of its own.
    spinEventLoop(std::chrono::milliseconds(20));
    // Reads the tags through a new FileItem, so the answer comes from the file and not from what
    // the test's own items may remember.
    const auto tagsOf = [](const FileItemPtr& item) {
        FileItem fresh(item->url);
        fresh.readTags();
        return fresh.tags();
    };
    const auto openTagSheet = [&](const QList<FileItemPtr>& forItems) {
        activate(window);
        // The items are handed over before the flag goes up, as the sheet works on affectedItems.
        states->affectedItems = forItems;
        states->setNewTextTagSheet(true);
        NewTagSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<NewTagSheet*>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    };
    const auto sheetGone = [&] {
        return waitUntil([&] { return !window->findChild<NewTagSheet*>() && !states->newTextTagSheet(); });
    };

    NewTagSheet* sheet = openTagSheet(items);
    ASSERT_TRUE(sheet);
    // The field starts empty, and an empty tag cannot be added.
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("new-text-tag"));
    QTest::keyClicks(sheet->tagField(), tag);
    QTest::keyClick(sheet->tagField(), Qt::Key_Return);
    ASSERT_TRUE(sheetGone());
    EXPECT_TRUE(states->affectedItems.isEmpty());
    // Comparing with a list of one also shows that the second item did not get the tag twice.
    for (const FileItemPtr& item : items)
        EXPECT_EQ(tagsOf(item), QStringList {tag}) << item->url.fileName().toStdString();
    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Change Text Tag"));
    // A single undo covers the whole sheet action: the first and third items lose the tag, the
    // second keeps the one it had before.
    states->undoManager.undo();
    EXPECT_TRUE(tagsOf(items[0]).isEmpty());
    EXPECT_EQ(tagsOf(items[1]), QStringList {tag});
    EXPECT_TRUE(tagsOf(items[2]).isEmpty());

    sheet = openTagSheet({items[0]});
    ASSERT_TRUE(sheet);
    // Something is typed before Escape, so an accidental accept would leave a visible tag on the
    // item.
    QTest::keyClicks(sheet->tagField(), QStringLiteral("never"));
    QTest::keyClick(sheet->tagField(), Qt::Key_Escape);
    ASSERT_TRUE(sheetGone());
    EXPECT_TRUE(states->affectedItems.isEmpty());
    EXPECT_TRUE(tagsOf(items[0]).isEmpty());
}

} // namespace
