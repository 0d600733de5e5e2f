/*
 * Checks the field in which a path is typed and the pop-up that suggests folders for it. Some
 * tests feed strings to the suggestions data source alone through rowsFor; the others open the
 * real bar with editAt, send keys to the field and read the outcome from states->replacePath(),
 * the field's text and the pop-up. An editing begins with states->setGoToFolder(true) and ends
 * with Return on a usable path or with Escape, both of which hide the field. Checking the text and
 * listing folders finish later, so the tests wait before they read.
 */
#include "PathBarFixture.h"

#include "model/utilities/PathHelpers.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>

#include <QListView>
#include <QSignalSpy>

namespace {

// The rows of the data source for a text, once its folder has been listed.
QStringList rowsFor(
    PathSuggestionsDataSource& source, const QString& text, QStringList* completions = nullptr)
{
    // Setting the text may start a listing of its folder. Rows are read only once that has ended,
    // as they could otherwise be missing.
    source.setInputString(text);
    waitUntil([&] { return !source.isListing(); });
    QStringList labels;
    for (int row = 0; row < source.suggestionCount(); ++row) {
        // The label shows only the last name, while the data holds the whole text that choosing
        // the row would put in the field: "Desktop/" against "~/Desktop/".
        const Suggestion suggestion = source.suggestionAt(row);
        labels << suggestion.displayText;
        if (completions)
            *completions << suggestion.data.toString();
    }
    return labels;
}

} // namespace

// Adds the steps shared by the tests: opening the field, replacing its text as a user would, and
// reaching the pop-up.
class PathFieldTest : public PathBarFixture
{
protected:
    // The bar with its typed path field open over `folder`.
    void editAt(const QString& folder, qint64 position = 2)
    {
        // Set before the bar is shown, so that it opens at the wanted end: 1 is the top and 2, the
        // default, the bottom.
        Preferences::shared().setPathBarPosition(position);
        goTo(folder);
        showBar();
        states->setGoToFolder(true);
        // A failed ASSERT leaves only this helper, so the calling test goes on to its own checks.
        ASSERT_TRUE(waitUntil([&] { return field()->isEditing() && field()->hasFocus(); }));
    }
    // May be null before the first suggestions, which is why the tests check it for null when they
    // wait for the first rows after editAt.
    SuggestionsWindowController* popup() const
    {
        return bar->suggestionsTextFieldDelegate()->suggestionsWindowController();
    }
    // Selecting everything first makes the keys replace the old text. They are sent one by one, so
    // the field sees each shorter text on the way.
    void type(const QString& text)
    {
        field()->selectAll();
        QTest::keyClicks(field(), text);
    }
    // hasValidInput() has no value while the text is still being checked. Afterwards it holds true
    // or false, so this asks whether there is an answer and not which one.
    bool answered() const { return field()->hasValidInput().has_value(); }
};

TEST_F(PathFieldTest, returnOnAFolderGoesThereAndEndsEditing)
{
    temp.mkdir(QStringLiteral("Start"));
    temp.mkdir(QStringLiteral("Target"));
    editAt(temp.filePath(QStringLiteral("Start")));
    EXPECT_EQ(field()->text(), temp.filePath(QStringLiteral("Start/")));
    // oldString keeps the text from the start of the editing, which Escape and Return on an empty
    // field bring back.
    EXPECT_EQ(field()->oldString(), temp.filePath(QStringLiteral("Start/")));

    type(temp.filePath(QStringLiteral("Target")));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return states->replacePath() == temp.filePath(QStringLiteral("Target")); }));
    EXPECT_FALSE(field()->isVisible());
    EXPECT_FALSE(states->goToFolder());
}

TEST_F(PathFieldTest, trashColonOpensTheTrashAndAPathAfterItAFolderInside)
{
    temp.mkdir(QStringLiteral("Start"));
    const QString trash = Trash::homeTrashFilesPath();
    // Removes the whole Trash directory, so that the first half starts without one.
    QDir(Trash::homeTrashDirectory()).removeRecursively();
    // The destructor also runs when an ASSERT leaves the test early, so no made-up Trash stays
    // behind for other tests.
    struct Cleanup
    {
        ~Cleanup() { QDir(Trash::homeTrashDirectory()).removeRecursively(); }
    } cleanup;
    // A fresh account has no Trash folder yet: going there makes it.
    editAt(temp.filePath(QStringLiteral("Start")));
    type(QStringLiteral("trash:"));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return states->replacePath() == trash; }));
    EXPECT_TRUE(QFileInfo(trash).isDir());

    QDir().mkpath(trash + QStringLiteral("/Old Letters"));
    // Starts a second editing in the same window. The old request is cleared first, so that only
    // the new one can fill replacePath.
    states->setReplacePath(QString());
    states->setGoToFolder(true);
    ASSERT_TRUE(waitUntil([&] { return field()->isEditing() && field()->hasFocus(); }));
    // What follows the colon is taken from the Trash's files folder and not from the root of the
    // disk.
    type(QStringLiteral("trash:/Old Letters"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return states->replacePath() == trash + QStringLiteral("/Old Letters"); }));
}

TEST_F(PathFieldTest, anUnusableTextIsTintedAndReturnKeepsEditing)
{
    temp.mkdir(QStringLiteral("Start"));
    temp.write(QStringLiteral("Start/notes.txt"), "x");
    editAt(temp.filePath(QStringLiteral("Start")));
    // Taken before anything is typed, as the colour to compare the tint with.
    const QColor plain = field()->palette().color(QPalette::Base);
    type(temp.filePath(QStringLiteral("Start/notes.txt")));
    ASSERT_TRUE(waitUntil([&] { return answered(); }));
    // The file exists, but it is neither a folder nor an archive, so there is nowhere to go.
    EXPECT_FALSE(*field()->hasValidInput());
    EXPECT_NE(field()->palette().color(QPalette::Base), plain);
    QTest::keyClick(field(), Qt::Key_Return);
    // Return should do nothing here, which gives no signal to wait for, so a wrongly started
    // navigation gets a moment to show itself.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(field()->isEditing());
    EXPECT_TRUE(states->replacePath().isEmpty());

    // Escape gives up: the text shown at the start comes back and the field hides.
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_FALSE(field()->isVisible());
    EXPECT_EQ(field()->text(), temp.filePath(QStringLiteral("Start/")));
    EXPECT_FALSE(states->goToFolder());
    EXPECT_TRUE(states->replacePath().isEmpty());
}

TEST_F(PathFieldTest, anEmptyTextRestoresThePreviousOneAndGoesThereAgain)
{
    temp.mkdir(QStringLiteral("Start"));
    editAt(temp.filePath(QStringLiteral("Start")));
    field()->selectAll();
    QTest::keyClick(field(), Qt::Key_Backspace);
    EXPECT_TRUE(field()->text().isEmpty());
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !states->replacePath().isEmpty(); }));
    // The restored text is "Start/", while the path gone to has no slash at its end.
    EXPECT_EQ(states->replacePath(), temp.filePath(QStringLiteral("Start")));
    EXPECT_FALSE(field()->isVisible());
}

TEST_F(PathFieldTest, relativeTextsAndArchivesAreTakenFromTheWindowsFolder)
{
    temp.mkdir(QStringLiteral("Start/Inner"));
    temp.write(QStringLiteral("Start/Backups.zip"), "PK");
    for (const QString& typed : {QStringLiteral("Inner"), QStringLiteral("Backups.zip")}) {
        editAt(temp.filePath(QStringLiteral("Start")));
        type(typed);
        QTest::keyClick(field(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !states->replacePath().isEmpty(); }));
        // "Inner" typed in "Start" means "Start/Inner", and the archive is entered just like a
        // folder.
        EXPECT_EQ(states->replacePath(), temp.filePath(QStringLiteral("Start/") + typed));
        // The wait above accepts any path that is not empty, so the first round's result would let
        // the second pass too early.
        states->setReplacePath(QString());
        window.reset();
    }
}

TEST_F(PathFieldTest, theFieldStartsWithAnArchivesPathWithoutSlash)
{
    temp.write(QStringLiteral("Backups.zip"), "PK");
    editAt(temp.filePath(QStringLiteral("Backups.zip")));
    // Folders start with a slash at the end, as in "Start/". An archive is a file on disk and
    // keeps its bare name, although the bar can open it.
    EXPECT_EQ(field()->text(), temp.filePath(QStringLiteral("Backups.zip")));
}

TEST_F(PathFieldTest, suggestionsListMatchingFoldersAndArchivesInCodePointOrder)
{
    temp.mkdir(QStringLiteral("Home/Desktop"));
    temp.mkdir(QStringLiteral("Home/Documents"));
    temp.mkdir(QStringLiteral("Home/Downloads"));
    temp.mkdir(QStringLiteral("Home/.dotted"));
    temp.mkdir(QStringLiteral("Home/alpha"));
    temp.mkdir(QStringLiteral("Home/Zeta"));
    temp.write(QStringLiteral("Home/diary.txt"), "x");
    temp.write(QStringLiteral("Home/data.zip"), "PK");
    PathSuggestionsDataSource source;
    // Makes "~" stand for a folder of the test, so the rows do not depend on the account that runs
    // it.
    source.setHomePath(temp.filePath(QStringLiteral("Home")));
    source.setCurrentFolder(temp.filePath(QStringLiteral("Home")));

    EXPECT_EQ(rowsFor(source, QString()), QStringList {"/"});
    QStringList completions;
    // The text splits at its last slash into the folder "~/" and the beginning "d", which matches
    // in either case. "diary.txt" is left out as neither folder nor archive, and "data.zip" comes
    // last because "D" (68) sorts before "d" (100).
    EXPECT_EQ(rowsFor(source, QStringLiteral("~/d"), &completions),
        (QStringList {"Desktop/", "Documents/", "Downloads/", "data.zip"}));
    // The completions keep the "~" as typed and do not spell out the home path.
    EXPECT_EQ(completions, (QStringList {"~/Desktop/", "~/Documents/", "~/Downloads/", "~/data.zip"}));
    EXPECT_EQ(rowsFor(source, QStringLiteral("~/DO")), (QStringList {"Documents/", "Downloads/"}));
    // With nothing after the slash every visible folder and archive is listed. "Zeta/" comes
    // before "alpha/" because "Z" (90) is below "a" (97), unlike in the chevron's menu, where case
    // is ignored.
    EXPECT_EQ(rowsFor(source, temp.filePath(QStringLiteral("Home/"))),
        (QStringList {"Desktop/", "Documents/", "Downloads/", "Zeta/", "alpha/", "data.zip"}));
    // Relative texts list the window's folder.
    EXPECT_EQ(rowsFor(source, QStringLiteral("Z")), QStringList {"Zeta/"});
    // A text with a network scheme is not read as a relative path in the current folder, and a
    // missing folder gives no rows instead of an error.
    EXPECT_TRUE(rowsFor(source, QStringLiteral("smb://server/share")).isEmpty());
    EXPECT_TRUE(rowsFor(source, temp.filePath(QStringLiteral("Missing/"))).isEmpty());
}

TEST_F(PathFieldTest, theKeystrokesOfOneFolderFilterItsListingWithoutReadingItAgain)
{
    temp.mkdir(QStringLiteral("Many/apple"));
    temp.mkdir(QStringLiteral("Many/apricot"));
    PathSuggestionsDataSource source;
    EXPECT_EQ(rowsFor(source, temp.filePath(QStringLiteral("Many/a"))).size(), 2);
    temp.mkdir(QStringLiteral("Many/avocado"));
    // Same folder: the listing is filtered at once, the new folder is not there yet.
    source.setInputString(temp.filePath(QStringLiteral("Many/ap")));
    // Checked straight after the text is set, with no wait between, so a new read of the folder
    // would be noticed.
    EXPECT_FALSE(source.isListing());
    EXPECT_EQ(source.suggestionCount(), 2);
    // A new editing reads the folder again.
    source.resetListing();
    // "apple", "apricot" and now "avocado", which was made after the first listing.
    EXPECT_EQ(rowsFor(source, temp.filePath(QStringLiteral("Many/a"))).size(), 3);
}

TEST_F(PathFieldTest, thePopUpOpensUnderTheFieldAndAChosenFolderListsItsContents)
{
    temp.mkdir(QStringLiteral("Start/Projects/Alpha"));
    temp.mkdir(QStringLiteral("Start/Projects/Beta"));
    temp.mkdir(QStringLiteral("Start/Pictures"));
    editAt(temp.filePath(QStringLiteral("Start")), 1);
    ASSERT_TRUE(waitUntil([&] { return popup() && popup()->showsRows(); }));
    type(temp.filePath(QStringLiteral("Start/P")));
    // "P" matches "Projects" and "Pictures". The count is waited for as well because rows of an
    // earlier text may still be showing.
    ASSERT_TRUE(waitUntil(
        [&] { return popup()->showsRows() && bar->suggestionsDataSource()->suggestionCount() == 2; }));
    const QRect shown = popup()->window()->geometry();
    EXPECT_GE(shown.top(), field()->mapToGlobal(QPoint(0, field()->height())).y());
    // As wide as the field from where it opens: names are not cut.
    EXPECT_GE(shown.right() + 1, field()->mapToGlobal(QPoint(field()->width(), 0)).x());

    // Down selects the first row; Return takes it without navigating, and the pop-up lists its folder.
    QTest::keyClick(field(), Qt::Key_Down);
    EXPECT_EQ(popup()->selectedRow(), std::optional<int>(0));
    QTest::keyClick(field(), Qt::Key_Return);
    // "Pictures" sorts before "Projects", so it was row 0. The slash at the end makes its contents
    // the next thing to suggest.
    EXPECT_EQ(field()->text(), temp.filePath(QStringLiteral("Start/Pictures/")));
    EXPECT_TRUE(field()->isEditing());
    EXPECT_TRUE(states->replacePath().isEmpty());
    EXPECT_EQ(popup()->selectedRow(), std::nullopt);

    type(temp.filePath(QStringLiteral("Start/Projects/")));
    ASSERT_TRUE(waitUntil(
        [&] { return bar->suggestionsDataSource()->suggestionCount() == 2 && popup()->showsRows(); }));
    EXPECT_EQ(bar->suggestionsDataSource()->suggestionAt(0).displayText, QStringLiteral("Alpha/"));
    // Up from no selection takes the last row; Up from the first clears it.
    QTest::keyClick(field(), Qt::Key_Up);
    // There are two rows, so the last is 1. The next Up reaches 0 and the one after it leaves the
    // list.
    EXPECT_EQ(popup()->selectedRow(), std::optional<int>(1));
    QTest::keyClick(field(), Qt::Key_Up);
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(popup()->selectedRow(), std::nullopt);
    // Emptying the field closes it.
    field()->selectAll();
    QTest::keyClick(field(), Qt::Key_Backspace);
    // The data source by itself answers an empty text with the row "/", yet no pop-up stays open
    // for it.
    EXPECT_FALSE(popup()->isVisible());
}

TEST_F(PathFieldTest, thePopUpOpensAboveABarAtTheBottomAndItsHeightStopsAtSevenRows)
{
    for (int i = 0; i < 12; ++i)
        temp.mkdir(QStringLiteral("Start/Folder %1").arg(i, 2, 10, QLatin1Char('0')));
    editAt(temp.filePath(QStringLiteral("Start")), 2);
    ASSERT_TRUE(waitUntil([&] {
        return popup() && popup()->showsRows() && bar->suggestionsDataSource()->suggestionCount() == 12;
    }));
    const QRect shown = popup()->window()->geometry();
    // Twelve rows of 20 with 6 above and below would need 252, so the height is cut to 160 and the
    // remaining rows have to be scrolled to.
    EXPECT_EQ(shown.height(), 160);
    EXPECT_LE(shown.bottom(), field()->mapToGlobal(QPoint(0, 0)).y());
    // The rows' text starts where the next name will be typed: 35 left of the end of the last "/".
    EXPECT_GT(shown.left(), field()->mapToGlobal(QPoint(0, 0)).x());

    type(temp.filePath(QStringLiteral("Start/Folder 0")));
    // The numbers are padded to two digits, so "Folder 0" matches 00 to 09, which is ten, and
    // "Folder 1" below matches just 10 and 11.
    ASSERT_TRUE(waitUntil([&] { return bar->suggestionsDataSource()->suggestionCount() == 10; }));
    type(temp.filePath(QStringLiteral("Start/Folder 1")));
    ASSERT_TRUE(waitUntil([&] { return bar->suggestionsDataSource()->suggestionCount() == 2; }));
    // Two rows give 52, well under the limit, so the pop-up shrinks to fit them.
    EXPECT_EQ(popup()->window()->height(), 6 + 2 * 20 + 6);

    // A click elsewhere in the window closes the pop-up.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    EXPECT_FALSE(popup()->isVisible());
}
