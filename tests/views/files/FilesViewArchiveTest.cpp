#include "FilesViewFixture.h"
#include "views/menus/CommandRouter.h"

#include "archives/EntryList.h"
#include "archives/widgets/ArchiveOutlineModel.h"
#include "archives/widgets/ArchiveView.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/utilities/SharedObjects.h"
#include "operations/ProgressCenter.h"
#include "platform/FileRoutines.h"
#include "platform/ThemeIcons.h"
#include "support/OwnTrashes.h"
#include "support/TestArchives.h"
#include "views/files/FilesArchiveView.h"
#include "views/fileview/FilesEmptyState.h"
#include "views/fileview/LoadingIndicator.h"

#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <future>

namespace {

// The file area over archives written in a temporary folder, with a working folder for their copies.
class FilesViewArchiveTest : public FilesViewFixture
{
protected:
    void SetUp() override
    {
        ThemeIcons::ensureIconTheme();
        saved = workingFolders().appWorkFolderURL();
        setWork(QUrl::fromLocalFile(temp.mkdir(QStringLiteral(".work"))));
    }
    void TearDown() override
    {
        outlineTester.reset();
        FilesViewFixture::TearDown();
        for (const char* key : {"sortingArchive", "sortOrderArchive"})
            Preferences::shared().storage().remove(QString::fromLatin1(key));
        setWork(saved);
        FileFaults::reset();
    }
    static void setWork(const std::optional<QUrl>& url)
    {
        workingFolders().set(
            workingFolders().privateTrashFolderURL(), url, workingFolders().favoritesFolderURL());
    }

    EntryList& entries() const { return *view->archiveEntryList(); }
    // The shown tree as "name" with the children in brackets.
    static QString shownTree(const ArchiveItemList& items)
    {
        QStringList parts;
        for (const MutableArchiveItemPtr& item : items)
            parts << item->fileName + (item->children ? u'[' + shownTree(*item->children) + u']' : QString());
        return parts.join(u' ');
    }
    std::string shown() const { return shownTree(entries().filtered).toStdString(); }
    // The sheet's writes when the user confirms a password, in its order.
    void confirmPassword(const QString& password)
    {
        states->setArchivePasswordValue(password);
        states->archivePasswordForBrowsing = false;
        states->setRetryArchiveBrowse(!states->retryArchiveBrowse());
        states->setArchivePassword(false);
    }
    bool waitForListing() const
    {
        return waitUntil([&] { return !view->isLoading() && !entries().filtered.isEmpty(); });
    }

    ArchiveView* outlineView() const { return view->archiveHost()->controller(); }
    ArchiveOutlineModel* outlineModel() const { return outlineView()->model(); }
    QTreeView* outline() const { return outlineView()->outline(); }
    // The rows the outline draws, expanded folders' children indented by two spaces.
    QStringList drawnRows(const QModelIndex& parent = {}, const QString& indent = {}) const
    {
        QStringList rows;
        for (int row = 0; row < outlineModel()->rowCount(parent); ++row) {
            const QModelIndex index = outlineModel()->index(row, 0, parent);
            rows << indent + index.data().toString();
            if (outline()->isExpanded(index))
                rows << drawnRows(index, indent + QStringLiteral("  "));
        }
        return rows;
    }
    void watchOutline()
    {
        outlineTester = std::make_unique<QAbstractItemModelTester>(
            outlineModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    std::optional<QUrl> saved;
    std::unique_ptr<QAbstractItemModelTester> outlineTester;
};

const QList<TestArchiveEntry> sampleEntries {{"docs/readme.txt", "hello"}, {"docs/notes.md", "abc"},
    {"top.bin", "12345678"}, {"__MACOSX/._top.bin", "xx"}, {".hidden", "h"}};

// Each format lists into a tree without its hidden entries; the counts take the top-level items of
// the whole tree, and the monitor watches the archive file.
TEST_F(FilesViewArchiveTest, anArchiveIsListedAsATreeWithItsCounts)
{
    struct Case
    {
        QString name;
        std::function<void(const QString&)> write;
    };
    const QList<Case> cases {
        {"sample.zip", [](const QString& p) { writeTestZip(p, sampleEntries); }},
        {"sample.tar.gz",
            [](const QString& p) {
                writeTestArchive(p, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, sampleEntries);
            }},
        {"sample.7z",
            [](const QString& p) {
                writeTestArchive(p, ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, sampleEntries);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = temp.filePath(c.name);
        c.write(path);
        showFolder(path);
        ASSERT_TRUE(waitForListing());
        EXPECT_EQ(shown(), "docs[notes.md readme.txt] top.bin");
        EXPECT_TRUE(states->applied.isArchive);
        EXPECT_EQ(states->itemCount(), 4);
        EXPECT_EQ(states->selectedCount(), 0);
        EXPECT_EQ(states->selectedSize(), 5 + 3 + 8 + 2 + 1);
        EXPECT_FALSE(states->accessDenied());
        EXPECT_FALSE(states->archivePassword());
        EXPECT_EQ(view->folderMonitor()->url, std::optional<QUrl>(QUrl::fromLocalFile(path)));
        EXPECT_EQ(view->folderMonitor()->size, std::optional<qint64>(QFileInfo(path).size()));
        EXPECT_TRUE(folderEntries(temp.filePath(QStringLiteral(".work"))).isEmpty());
        TearDown();
        SetUp();
    }
}

// A zip with one encrypted entry among plain ones asks for a password before anything is listed; the
// password the sheet hands back lists it.
TEST_F(FilesViewArchiveTest, encryptedEntriesAskForAPasswordThatThenListsThem)
{
    const QString path = temp.filePath(QStringLiteral("locked.zip"));
    writeTestZip(path, {{"open.txt", "abc"}, {"secret.txt", "words", false, true}}, "pw");
    showFolder(temp.path());
    ASSERT_FALSE(rowNames().isEmpty());
    navigate(path);
    ASSERT_TRUE(waitUntil([&] { return states->archivePassword(); }));
    EXPECT_TRUE(rowNames().isEmpty());
    EXPECT_EQ(states->itemCount(), 0);
    EXPECT_TRUE(states->archivePassword());
    EXPECT_TRUE(states->archivePasswordForBrowsing);
    EXPECT_EQ(states->archiveURL, std::optional<QUrl>(QUrl::fromLocalFile(path)));
    EXPECT_TRUE(entries().filtered.isEmpty());
    EXPECT_FALSE(view->updateArchiveFiles(states->currDir()));
    EXPECT_TRUE(view->archiveHost()->isVisible());
    EXPECT_FALSE(view->tableHost()->isVisible());

    confirmPassword(QStringLiteral("pw"));
    ASSERT_TRUE(waitForListing());
    EXPECT_EQ(shown(), "open.txt secret.txt");
    EXPECT_FALSE(states->archivePassword());
    EXPECT_EQ(states->itemCount(), 2);
}

// 7z archives made by 7-Zip with a password ask for it before anything is listed, and the password
// lists the entries, also when the names themselves are encrypted (read through the 7-Zip command);
// it is not asked again.
TEST_F(FilesViewArchiveTest, encrypted7zAsksForThePasswordOnce)
{
    struct Case
    {
        const char* fixture;
        std::string listed;
    };
    const QList<Case> cases {{"sealed-contents.7z", "docs[readme.txt] top.bin"},
        {"sealed-headers.7z", "docs[readme.txt] top.bin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = temp.filePath(QString::fromLatin1(c.fixture));
        ASSERT_TRUE(QFile::copy(
            QFileInfo(QStringLiteral(__FILE__))
                .dir()
                .filePath(QStringLiteral("../../fixtures/archives/") + QString::fromLatin1(c.fixture)),
            path));
        showFolder(path);
        ASSERT_TRUE(states->archivePassword());
        EXPECT_TRUE(entries().data.isEmpty());
        confirmPassword(QStringLiteral("open sesame"));
        ASSERT_TRUE(waitUntil([&] {
            return !view->isLoading() && shown() == c.listed && states->itemCount() >= 0;
        })) << shown();
        spinEventLoop(std::chrono::milliseconds(100));
        EXPECT_FALSE(states->archivePassword());
        EXPECT_EQ(states->itemCount(), c.listed.empty() ? 0 : 2);
        TearDown();
        SetUp();
    }
}

// A 7z that cannot be opened may be encrypted: the password is asked once; when the archive still
// cannot be opened with it, it shows as unreadable instead of asking again.
TEST_F(FilesViewArchiveTest, anUnopenable7zAsksOnceThenShowsUnreadable)
{
    const QString path = temp.write(QStringLiteral("sealed.7z"), "7z\xBC\xAF\x27\x1C not really");
    showFolder(path);
    ASSERT_TRUE(states->archivePassword());
    confirmPassword(QStringLiteral("guess"));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && states->itemCount() == 0; }));
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_FALSE(states->archivePassword());
    EXPECT_FALSE(states->accessDenied());
    EXPECT_TRUE(entries().data.isEmpty());
}

// Archives that cannot be read leave nothing listed; only a refused read counts as denied access.
TEST_F(FilesViewArchiveTest, unreadableArchivesListNothingAndTellARefusal)
{
    struct Case
    {
        QString name;
        std::function<void(const QString&)> spoil;
        bool denied;
    };
    const QList<Case> cases {
        {"corrupt.zip", [](const QString&) {}, false},
        {"refused.zip", [](const QString& p) { FileFaults::deny(p); }, true},
        {"nowhere.zip", [](const QString&) { setWork(std::nullopt); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = temp.filePath(c.name);
        if (c.name == u"corrupt.zip")
            temp.write(c.name, "PK\x03\x04 broken");
        else
            writeTestZip(path, sampleEntries);
        c.spoil(path);
        showFolder(path);
        EXPECT_EQ(states->itemCount(), 0);
        EXPECT_EQ(states->selectedSize(), 0);
        EXPECT_EQ(states->accessDenied(), c.denied);
        EXPECT_FALSE(states->archivePassword());
        EXPECT_TRUE(entries().filtered.isEmpty());
        EXPECT_TRUE(view->archiveHost()->isVisible());
        TearDown();
        SetUp();
    }
}

// A change of the archive file lists it again: selected entries that are still there stay selected
// (as the new items), the others go; an archive that became empty clears the selection.
TEST_F(FilesViewArchiveTest, relistingKeepsTheSelectedEntriesThatRemain)
{
    const QString path = temp.filePath(QStringLiteral("box.zip"));
    writeTestZip(path, {{"a.txt", "aaaa"}, {"b.txt", "b"}, {"c.txt", "cc"}});
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    const auto find = [&](const char* name) {
        return ArchiveItemPtr(archiveItemInTree(entries().filtered, QString::fromLatin1(name)));
    };
    states->setArchiveSelection({find("a.txt"), find("c.txt")});
    EXPECT_EQ(states->selectedCount(), 2);
    EXPECT_EQ(states->selectedSize(), 6);

    writeTestZip(path, {{"a.txt", "aaaaa"}, {"b.txt", "b"}});
    QSignalSpy finished(view.get(), &FilesView::loadFinished);
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(shown(), "a.txt b.txt");
    ASSERT_EQ(states->archiveSelection().size(), 1);
    EXPECT_EQ(states->archiveSelection().first().get(), find("a.txt").get());
    EXPECT_EQ(states->selectedCount(), 1);
    EXPECT_EQ(states->selectedSize(), 5);

    // libzip removes a zip left without entries; libarchive writes one.
    writeTestArchive(path, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {});
    states->setArchiveNameEncodingChanged(states->archiveNameEncodingChanged() + 1);
    ASSERT_TRUE(finished.wait());
    EXPECT_TRUE(states->archiveSelection().isEmpty());
    EXPECT_EQ(states->itemCount(), 0);
    EXPECT_TRUE(entries().data.isEmpty());
    EXPECT_FALSE(states->accessDenied());
}

// Showing hidden entries and re-sorting work on the listed tree without reading the archive again.
TEST_F(FilesViewArchiveTest, hiddenEntriesAndSortOrderFollowTheOptions)
{
    const QString path = temp.filePath(QStringLiteral("sample.zip"));
    writeTestZip(path, sampleEntries);
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    QSignalSpy finished(view.get(), &FilesView::loadFinished);

    states->applied.showHiddenFiles = true;
    states->sendChange();
    // Folders first, as archives are shown by default; dotted names after plain ones.
    EXPECT_EQ(shown(), "__MACOSX[._top.bin] docs[notes.md readme.txt] top.bin .hidden");
    EXPECT_EQ(states->itemCount(), 4);
    states->applied.sortOrder = FileOrderType::Descending;
    states->sendChange();
    EXPECT_EQ(shown(), "docs[readme.txt notes.md] __MACOSX[._top.bin] .hidden top.bin");
    states->applied.showHiddenFiles = false;
    states->sendChange();
    EXPECT_EQ(shown(), "docs[readme.txt notes.md] top.bin");
    EXPECT_EQ(states->itemCount(), 2);
    EXPECT_EQ(finished.count(), 0);
}

// Leaving an archive before its listing arrives drops the listing: the folder's items and monitor stay.
TEST_F(FilesViewArchiveTest, aListingThatArrivesAfterLeavingIsDropped)
{
    const QString path = temp.filePath(QStringLiteral("late.zip"));
    writeTestZip(path, sampleEntries);
    temp.write(QStringLiteral("folder/one.txt"));
    states = std::make_unique<States>(Preferences::shared());
    startAt(*states, folderNode(path));
    view = std::make_unique<FilesView>(states.get());
    view->show();
    navigate(temp.filePath(QStringLiteral("folder")));
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {QStringLiteral("one.txt")}; }));
    spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_TRUE(entries().data.isEmpty());
    EXPECT_FALSE(states->applied.isArchive);
    EXPECT_EQ(view->folderMonitor()->url->adjusted(QUrl::StripTrailingSlash),
        QUrl::fromLocalFile(temp.filePath(QStringLiteral("folder"))));
}

// The archive shows as an outline in place of the table: folders open, a click selects into the
// window's archive selection, a header click sorts by that column and turns the order, the
// selection and open folders survive a re-listing; a folder brings the table back.
TEST_F(FilesViewArchiveTest, theOutlineTakesThePlaceOfTheTable)
{
    const QString path = temp.filePath(QStringLiteral("Project Files.zip"));
    writeTestZip(path,
        {{"Documents/Quarterly report with a long name.pdf", QByteArray(120'000, 'r')},
            {"Documents/notes.txt", "some notes"}, {"Pictures/", {}, true}, {"README.md", "read me"},
            {"setup.sh", "#!/bin/sh"}});
    temp.write(QStringLiteral("folder/one.txt"));
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    watchOutline();
    EXPECT_TRUE(view->archiveHost()->isVisible());
    EXPECT_FALSE(view->tableHost()->isVisible());
    EXPECT_FALSE(view->archiveHost()->emptyState()->isVisible());
    EXPECT_EQ(drawnRows().join(u'|').toStdString(), "Documents|Pictures|README.md|setup.sh");

    outline()->expand(outlineModel()->indexOfPath(QStringLiteral("Documents")));
    const QModelIndex notes = outlineModel()->indexOfPath(QStringLiteral("Documents/notes.txt"));
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, outline()->visualRect(notes).center());
    ASSERT_EQ(states->archiveSelection().size(), 1);
    EXPECT_EQ(states->archiveSelection().first()->path, QStringLiteral("Documents/notes.txt"));
    EXPECT_EQ(states->selectedSize(), 10);
    keepScreenshot(view->grab().toImage(), QStringLiteral("archive-outline"));

    // Size, largest first, then smallest first.
    const QHeaderView* header = outline()->header();
    const auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                header->height() / 2));
    };
    clickHeader(ArchiveOutlineModel::SizeColumn);
    EXPECT_EQ(states->applied.sorting, FileSortType::OriginalSize);
    clickHeader(ArchiveOutlineModel::SizeColumn);
    EXPECT_EQ(states->applied.sortOrder, FileOrderType::Descending);
    // Folders stay first; the window applies new options on its next turn.
    const QString bySize = QStringLiteral(
        "Documents|  Quarterly report with a long name.pdf|  notes.txt|Pictures|setup.sh|README.md");
    ASSERT_TRUE(waitUntil([&] { return drawnRows().join(u'|') == bySize; }))
        << drawnRows().join(u'|').toStdString();
    EXPECT_EQ(header->sortIndicatorSection(), int(ArchiveOutlineModel::SizeColumn));
    EXPECT_EQ(outline()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(outlineModel()->itemAt(outline()->selectionModel()->selectedRows().first())->path,
        QStringLiteral("Documents/notes.txt"));

    navigate(temp.filePath(QStringLiteral("folder")));
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {QStringLiteral("one.txt")}; }));
    EXPECT_TRUE(view->tableHost()->isVisible());
    EXPECT_FALSE(view->archiveHost()->isVisible());
}

// An archive without entries shows the empty area with the archive symbol.
TEST_F(FilesViewArchiveTest, anEmptyArchiveShowsTheEmptyArea)
{
    const QString path = temp.filePath(QStringLiteral("empty.zip"));
    writeTestArchive(path, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {});
    showFolder(path);
    ASSERT_TRUE(waitUntil([&] { return view->archiveHost()->emptyState()->isVisible(); }));
    EXPECT_FALSE(view->archiveHost()->loadingIndicator()->isVisible());
    EXPECT_EQ(states->itemCount(), 0);
    keepScreenshot(view->grab().toImage(), QStringLiteral("archive-empty"));
}

// A listing slower than the loading delay empties the visible entries and shows the loading
// indicator until it arrives; the copy of the archive is held back here to make it slow.
TEST_F(FilesViewArchiveTest, aSlowListingShowsTheLoadingIndicatorUntilItArrives)
{
    const QString path = temp.filePath(QStringLiteral("slow.zip"));
    writeTestZip(path, sampleEntries);
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    outline()->expand(outlineModel()->indexOfPath(QStringLiteral("docs")));

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    FileFaults::forceMethod(FileRoutines::CopyMethod::ReadWrite);
    FileFaults::atBlock(1, [released] { released.wait(); });
    QSignalSpy finished(view.get(), &FilesView::loadFinished);
    states->setArchiveNameEncodingChanged(states->archiveNameEncodingChanged() + 1);
    ASSERT_TRUE(waitUntil([&] { return states->itemCount() == -1; }));
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(entries().filtered.isEmpty());
    EXPECT_FALSE(entries().data.isEmpty());
    EXPECT_TRUE(view->archiveHost()->loadingIndicator()->isVisible());
    EXPECT_FALSE(view->archiveHost()->emptyState()->isVisible());

    release.set_value();
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(shown(), "docs[notes.md readme.txt] top.bin");
    EXPECT_EQ(states->itemCount(), 4);
    EXPECT_FALSE(view->archiveHost()->loadingIndicator()->isVisible());
    // The folder opened before is open again.
    EXPECT_EQ(drawnRows().join(u'|').toStdString(), "docs|  notes.md|  readme.txt|top.bin");
}

} // namespace

// Delete in the outline moves the selected entries out of the archive into the Trash, the outline
// lists what is left, and undo puts them back; the context menu extracts entries beside the archive.
TEST_F(FilesViewArchiveTest, deleteMovesSelectedEntriesToTheTrashAndTheMenuExtracts)
{
    const OwnTrashes trashes(temp);
    const QPointer<States> previousKeyWindow = keyWindowStates();
    keyWindowStates() = states.get();
    const auto restoreKeyWindow = qScopeGuard([&] { keyWindowStates() = previousKeyWindow; });
    const QString path = temp.filePath(QStringLiteral("box.tar.gz"));
    writeTestArchive(path, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, sampleEntries);
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    const auto find = [&](const char* name) {
        return ArchiveItemPtr(archiveItemInTree(entries().filtered, QString::fromLatin1(name)));
    };
    states->setArchiveSelection({find("docs")});
    QMenu* menu = outlineView()->makeContextMenu();
    QAction* extract = menu->findChild<QAction*>(QStringLiteral("extract"));
    ASSERT_TRUE(extract);
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("trash"))->isEnabled());
    extract->trigger();
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("docs/readme.txt"))); }));
    EXPECT_EQ(fileContents(temp.filePath(QStringLiteral("docs/notes.md"))), "abc");
    delete menu;

    // File > Extract takes the selected entries while the outline has the focus.
    outline()->setFocus();
    states->setArchiveSelection({});
    EXPECT_FALSE(CommandRouter::validate(Command::unarchive, outline()));
    states->setArchiveSelection({find("top.bin")});
    ASSERT_TRUE(CommandRouter::sendAction(Command::unarchive, {}, outline()));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("top.bin"))); }));
    EXPECT_EQ(fileContents(temp.filePath(QStringLiteral("top.bin"))), "12345678");

    states->setArchiveSelection({find("top.bin"), find("docs")});
    outline()->setFocus();
    const qint64 size = QFileInfo(path).size();
    QTest::keyClick(outline(), Qt::Key_Delete);
    // The monitor notices the archive's new size; here it is told.
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo(path).size() != size && ProgressCenter::shared().entries().isEmpty(); }));
    QSignalSpy finished(view.get(), &FilesView::loadFinished);
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(fileContents(trashes.homeTrashFiles + QStringLiteral("/top.bin")), "12345678");
    EXPECT_EQ(fileContents(trashes.homeTrashFiles + QStringLiteral("/docs/readme.txt")), "hello");
    // The table's files were not touched.
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("docs/readme.txt"))));

    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Move from Archive to Trash"));
    const qint64 emptied = QFileInfo(path).size();
    states->undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() != emptied; }))
        << states->errorText.toStdString();
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(shown(), "docs[notes.md readme.txt] top.bin");
    EXPECT_FALSE(QFileInfo::exists(trashes.homeTrashFiles + QStringLiteral("/top.bin")));

    // A read-only format offers no way to take entries out.
    const QString stream = temp.filePath(QStringLiteral("one.gz"));
    writeTestArchive(stream, ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_GZIP, {{"data", "data"}});
    showFolder(stream);
    ASSERT_TRUE(waitForListing());
    QMenu* readOnly = outlineView()->makeContextMenu();
    EXPECT_FALSE(readOnly->findChild<QAction*>(QStringLiteral("trash"))->isEnabled());
    EXPECT_FALSE(readOnly->findChild<QAction*>(QStringLiteral("delete"))->isEnabled());
    delete readOnly;
}
