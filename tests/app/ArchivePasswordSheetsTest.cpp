/*
 * Drives the two password sheets through a real window, one for making a locked archive and one
 * for opening it. A test fills fields of the window's States and then sets the one that raises the
 * sheet; the sheet's answer is read back from the States, the preferences and the files on disk.
 * Compression and extraction finish later than the sheet closes, so their results are waited for.
 * The opening sheet serves two roads, extraction and browsing, which archivePasswordForBrowsing
 * tells apart.
 */
#include "WindowFixture.h"

#include "model/operations/ArchiveCreation.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/Preferences.h"
#include "sheets/ArchivePasswordSheets.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

class ArchivePasswordSheetsTest : public WindowFixture
{
protected:
    // A zip of `relative` (a file under the home folder) locked with `password`.
    QString lockedArchive(const QString& relative, const QString& password)
    {
        const QString item = temp.write(relative, "the plans");
        const QString archive = temp.filePath(relative + QStringLiteral(".zip"));
        writeArchive({item}, QFileInfo(item).path(), archive, ArchiveFormat::zip, password, {});
        // Extraction makes a folder named after the archive without ".zip", here "plans.txt",
        // which is the name this file holds. With it gone, a plans.txt found later can only come
        // from the archive.
        QFile::remove(item);
        return archive;
    }
};

} // namespace

TEST(NewArchivePasswordSheetTarget, namesTheArchiveAfterTheItemOrTheirCommonFolder)
{
    const auto url = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    struct Case
    {
        std::optional<ArchiveFormat> format;
        QList<QUrl> items;
        std::optional<QUrl> expected;
    };
    // Only the last suffix is dropped, so "archive.tar.gz" becomes "archive.tar" and then
    // "archive.tar.tar.gz"; the leading dot of ".profile" does not start a suffix. Several items
    // take the name of their deepest common folder and the archive goes inside it: /a/x and /a/y
    // share /a, giving /a/a.zip. The root has no name to lend, so "Archive" is used there. Without
    // a format or without items there is no target.
    const QList<Case> cases {
        {ArchiveFormat::zip, {url("/a/Report.pdf")}, url("/a/Report.zip")},
        {ArchiveFormat::zip, {url("/a/Photos")}, url("/a/Photos.zip")},
        {ArchiveFormat::tarGz, {url("/a/archive.tar.gz")}, url("/a/archive.tar.tar.gz")},
        {ArchiveFormat::sevenZ, {url("/a/.profile")}, url("/a/.profile.7z")},
        {ArchiveFormat::zip, {url("/a/b/one.txt"), url("/a/b/two.txt")}, url("/a/b/b.zip")},
        {ArchiveFormat::zip, {url("/a/x/one.txt"), url("/a/y/two.txt")}, url("/a/a.zip")},
        {ArchiveFormat::zip, {url("/x/one.txt"), url("/y/two.txt")}, url("/Archive.zip")},
        {std::nullopt, {url("/a/Report.pdf")}, std::nullopt},
        {ArchiveFormat::zip, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewArchivePasswordSheet::newArchiveURL(c.format, c.items), c.expected)
            << (c.items.isEmpty() ? std::string() : c.items.first().path().toStdString());
}

// The window shows the sheet while a format is chosen; OK compresses with the password and
// remembers the format, Cancel compresses nothing and leaves the remembered format; both clear the
// request.
TEST_F(ArchivePasswordSheetsTest, newArchiveSheetCompressesWithThePasswordOrNothing)
{
    // Differs from the zip asked for below, so that a format wrongly remembered on Cancel would
    // show.
    Preferences::shared().setLastCompressionFormat(ArchiveFormat::tarGz);
    temp.write(QStringLiteral("Work/Report.pdf"), "report");
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    ASSERT_TRUE(goTo(states, QStringLiteral("Work")));
    const QList<QUrl> items {QUrl::fromLocalFile(temp.filePath(QStringLiteral("Work/Report.pdf")))};

    // The items come first: setting the format raises the sheet, and its message already names the
    // archive made from them.
    states->urlsToAdd = items;
    states->setArchivePasswordFmt(ArchiveFormat::zip);
    auto* sheet = shownSheet<NewArchivePasswordSheet>(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("message"))->text(),
        QStringLiteral("\u201CReport.zip\u201D will be created with password protection."));
    EXPECT_EQ(sheet->passwordField()->echoMode(), QLineEdit::Password);
    // Typed only to be thrown away: the next sheet must open with an empty field.
    QTest::keyClicks(sheet->passwordField(), QStringLiteral("not used"));
    QTest::keyClick(sheet->passwordField(), Qt::Key_Escape);
    EXPECT_TRUE(sheetGone<NewArchivePasswordSheet>(window));
    EXPECT_TRUE(states->urlsToAdd.isEmpty());
    EXPECT_FALSE(states->archivePasswordFmt());
    EXPECT_EQ(Preferences::shared().lastCompressionFormat(), ArchiveFormat::tarGz);

    states->urlsToAdd = items;
    states->setArchivePasswordFmt(ArchiveFormat::zip);
    // Fetched again, since the sheet from the first round is gone and its pointer must not be
    // used.
    sheet = shownSheet<NewArchivePasswordSheet>(window);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->passwordField()->text().isEmpty());
    // A typo in the second field is refused: nothing is made and the sheet stays.
    QTest::keyClicks(sheet->passwordField(), QStringLiteral("s3cret"));
    // Return in the first field only moves on to the second: OK is not pressed.
    QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->mismatchLabel()->isVisible());
    EXPECT_EQ(sheet->focusWidget(), sheet->verifyField());
    EXPECT_EQ(sheet->verifyField()->echoMode(), QLineEdit::Password);
    // Two letters are swapped, so the lengths match and only a comparison of the text can find the
    // difference.
    QTest::keyClicks(sheet->verifyField(), QStringLiteral("s3cert"));
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->mismatchLabel()->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(states->archivePasswordFmt(), ArchiveFormat::zip);
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("new-archive-password"));
    // The right text is typed without clearing the field first. The archive later opens with
    // "s3cret", so the refusal must leave the field such that typing replaces "s3cert" and does
    // not add to it. The mismatch label goes as soon as the text changes, before OK is pressed
    // again.
    QTest::keyClicks(sheet->verifyField(), QStringLiteral("s3cret"));
    EXPECT_FALSE(sheet->mismatchLabel()->isVisible());
    QTest::keyClick(sheet->verifyField(), Qt::Key_Return);
    EXPECT_TRUE(sheetGone<NewArchivePasswordSheet>(window));
    EXPECT_TRUE(states->urlsToAdd.isEmpty());
    EXPECT_FALSE(states->archivePasswordFmt());
    // The format is remembered when OK is accepted; the archive itself may not exist yet, hence
    // the wait below.
    EXPECT_EQ(Preferences::shared().lastCompressionFormat(), ArchiveFormat::zip);
    const QString archive = temp.filePath(QStringLiteral("Work/Report.zip"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(archive); }, std::chrono::seconds(10)));

    // The archive opens with that password: its Archive Locked sheet extracts it.
    states->archiveURL = QUrl::fromLocalFile(archive);
    states->unarchiveTo = temp.filePath(QStringLiteral("Work"));
    states->archivePasswordForBrowsing = false;
    states->setArchivePassword(true);
    auto* locked = shownSheet<ArchivePasswordSheet>(window);
    ASSERT_TRUE(locked);
    QTest::keyClicks(locked->passwordField(), QStringLiteral("s3cret"));
    QTest::keyClick(locked->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(sheetGone<ArchivePasswordSheet>(window));
    EXPECT_FALSE(states->archivePassword());
    // Report.zip unpacks into a folder "Report" of its own, so the original Work/Report.pdf, which
    // is still there, cannot satisfy this check.
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("Work/Report/Report.pdf"))); },
            std::chrono::seconds(10)));
    Preferences::shared().setLastCompressionFormat(ArchiveFormat::zip);
}

// Extracting a locked archive without a password raises Archive Locked; a wrong password is reported
// by the extraction and does not raise it again; the right one extracts. Each time the field is empty.
TEST_F(ArchivePasswordSheetsTest, extractionRoadRetriesWithTheTypedPassword)
{
    const QString archive = lockedArchive(QStringLiteral("Vault/plans.txt"), QStringLiteral("open sesame"));
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    ASSERT_TRUE(goTo(states, QStringLiteral("Vault")));
    const QString folder = temp.filePath(QStringLiteral("Vault"));

    // Here the operation itself finds the archive locked and raises the sheet; the test sets none
    // of the States fields.
    FileOperation::create(states)->extractArchive(QUrl::fromLocalFile(archive), folder);
    auto* sheet = shownSheet<ArchivePasswordSheet>(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(states->unarchiveTo, folder);
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("archive-locked"));
    // The first sheet has no "problem" label at all. That makes the label's presence the sign by
    // which the second sheet is known below.
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("problem")), nullptr);
    QTest::keyClicks(sheet->passwordField(), QStringLiteral("wrong"));
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);

    // A wrong password brings the sheet back empty, saying so, with no alert beside it.
    sheet = nullptr;
    // The first sheet may still be among the window's children while it closes, so the search
    // takes only a visible sheet that has the "problem" label.
    ASSERT_TRUE(waitUntil([&] {
        for (ArchivePasswordSheet* shown : window->findChildren<ArchivePasswordSheet*>()) {
            if (shown->isVisible() && shown->findChild<QLabel*>(QStringLiteral("problem")))
                sheet = shown;
        }
        return sheet != nullptr;
    }));
    EXPECT_TRUE(
        sheet->findChild<QLabel*>(QStringLiteral("problem"))->text().contains(QStringLiteral("incorrect")));
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("archive-wrong-password"));
    EXPECT_FALSE(states->showError()) << states->errorText.toStdString();
    EXPECT_TRUE(sheet->passwordField()->text().isEmpty());
    QTest::keyClicks(sheet->passwordField(), QStringLiteral("open sesame"));
    QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
    // plans.txt.zip loses only ".zip", so the outer plans.txt is the folder made for the archive
    // and the inner one is the file.
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(temp.filePath(QStringLiteral("Vault/plans.txt/plans.txt"))); },
        std::chrono::seconds(10)));
    // A successful extraction leaves archiveURL set; Cancel, tested below, is what clears it.
    EXPECT_EQ(states->archiveURL, std::optional<QUrl>(QUrl::fromLocalFile(archive)));
}

// On the browsing road OK hands the password to the window and asks for the listing once more; Cancel,
// on either road, forgets the archive, its destination and the password.
TEST_F(ArchivePasswordSheetsTest, browsingRoadHandsThePasswordToTheWindowAndCancelForgetsAll)
{
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    // Only a path: no archive is written, because this test watches what the sheet hands to the
    // States and not a listing.
    const QUrl archive = QUrl::fromLocalFile(temp.filePath(QStringLiteral("locked.zip")));
    int retries = 0;
    // Counts the requests for a new listing, so that a second one, or one sent by Cancel, would be
    // noticed.
    QObject::connect(states, &States::retryArchiveBrowseChanged, [&] { ++retries; });

    states->archiveURL = archive;
    states->archivePasswordForBrowsing = true;
    states->setArchivePassword(true);
    auto* sheet = shownSheet<ArchivePasswordSheet>(window);
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->passwordField(), QStringLiteral("pw"));
    QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(sheetGone<ArchivePasswordSheet>(window));
    EXPECT_EQ(states->archivePasswordValue(), QStringLiteral("pw"));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(states->archiveURL, std::optional<QUrl>(archive));
    // The road is reset after use, so a later locked archive does not start out on the browsing
    // one by mistake.
    EXPECT_FALSE(states->archivePasswordForBrowsing);
    EXPECT_FALSE(states->archivePassword());

    // Cancel is tried on both roads. In the first round archivePasswordValue still holds "pw" from
    // the OK above, so finding it empty shows that Cancel clears an earlier password and does not
    // merely ignore the text just typed.
    for (const bool browsing : {true, false}) {
        states->archiveURL = archive;
        states->unarchiveTo = temp.path();
        states->archivePasswordForBrowsing = browsing;
        states->setArchivePassword(true);
        sheet = shownSheet<ArchivePasswordSheet>(window);
        ASSERT_TRUE(sheet);
        QTest::keyClicks(sheet->passwordField(), QStringLiteral("typed"));
        QTest::keyClick(sheet->passwordField(), Qt::Key_Escape);
        EXPECT_TRUE(sheetGone<ArchivePasswordSheet>(window));
        EXPECT_FALSE(states->archiveURL);
        EXPECT_TRUE(states->unarchiveTo.isEmpty());
        EXPECT_TRUE(states->archivePasswordValue().isEmpty());
        EXPECT_FALSE(states->archivePasswordForBrowsing);
        EXPECT_FALSE(states->archivePassword());
    }
    // Still the single request from OK: neither Cancel asked for a listing.
    EXPECT_EQ(retries, 1);
}
