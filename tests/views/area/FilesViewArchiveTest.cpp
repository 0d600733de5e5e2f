#include "FilesViewFixture.h"
#include "views/menus/CommandRouter.h"

#include "model/archives/EntryList.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/operations/ArchiveEntriesMimeData.h"
#include "model/operations/ProgressCenter.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "support/OwnTrashes.h"
#include "support/TestArchives.h"
#include "views/archives/ArchiveController.h"
#include "views/archives/ArchiveDataSource.h"
#include "views/archives/ArchiveOutlineView.h"
#include "views/archives/ArchiveView.h"
#include "views/area/FilesArchiveView.h"
#include "views/common/FilesEmptyState.h"
#include "views/common/LoadingIndicator.h"
#include "views/menus/MenuKeyItems.h"
#include "views/quicklook/PreviewPanel.h"

#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <future>

namespace {

const QList<TestArchiveEntry> sampleEntries {{"docs/readme.txt", "hello"}, {"docs/notes.md", "abc"},
    {"top.bin", "12345678"}, {"__MACOSX/._top.bin", "xx"}, {".hidden", "h"}};

// The file area over archives written in a temporary folder, with a working folder for their previews.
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
    // A zip of the sample entries, shown in the file area (listed once `waitForListing` is true).
    QString showSampleZip(const QString& name)
    {
        const QString path = temp.filePath(name);
        writeTestZip(path, sampleEntries);
        showFolder(path);
        return path;
    }
    bool waitForListing() const
    {
        return waitUntil([&] { return !view->isLoading() && !entries().filtered.isEmpty(); });
    }

    ArchiveView* outlineView() const { return view->archiveHost()->controller(); }
    ArchiveDataSource* outlineModel() const { return outlineView()->model(); }
    ArchiveOutlineView* outline() const { return outlineView()->outline(); }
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

// Each format lists into a tree without its hidden entries; the counts take the top-level items of
// the whole tree, and the monitor watches the archive file, read where it is.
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
    // Read in place: no working folder is needed for a listing.
    setWork(std::nullopt);
    showSampleZip(QStringLiteral("anywhere.zip"));
    ASSERT_TRUE(waitForListing());
    EXPECT_EQ(shown(), "docs[notes.md readme.txt] top.bin");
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
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_EQ(shown(), "a.txt b.txt");
    ASSERT_EQ(states->archiveSelection().size(), 1);
    EXPECT_EQ(states->archiveSelection().first().get(), find("a.txt").get());
    EXPECT_EQ(states->selectedCount(), 1);
    EXPECT_EQ(states->selectedSize(), 5);

    // libzip removes a zip left without entries; libarchive writes one.
    writeTestArchive(path, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {});
    states->setArchiveNameEncodingChanged(states->archiveNameEncodingChanged() + 1);
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_TRUE(states->archiveSelection().isEmpty());
    EXPECT_EQ(states->itemCount(), 0);
    EXPECT_TRUE(entries().data.isEmpty());
    EXPECT_FALSE(states->accessDenied());
}

// Showing hidden entries and re-sorting work on the listed tree without reading the archive again.
TEST_F(FilesViewArchiveTest, hiddenEntriesAndSortOrderFollowTheOptions)
{
    const QString path = showSampleZip(QStringLiteral("sample.zip"));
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
    // The window takes a new key on the next turn.
    clickHeader(ArchiveDataSource::OriginalColumn);
    ASSERT_TRUE(waitUntil([&] { return states->applied.sorting == FileSortType::OriginalSize; }));
    clickHeader(ArchiveDataSource::OriginalColumn);
    ASSERT_TRUE(waitUntil([&] { return states->applied.sortOrder == FileOrderType::Descending; }));
    // Folders stay first; the window applies new options on its next turn.
    const QString bySize = QStringLiteral(
        "Documents|  Quarterly report with a long name.pdf|  notes.txt|Pictures|setup.sh|README.md");
    ASSERT_TRUE(waitUntil([&] { return drawnRows().join(u'|') == bySize; }))
        << drawnRows().join(u'|').toStdString();
    EXPECT_EQ(header->sortIndicatorSection(), int(ArchiveDataSource::OriginalColumn));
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
// indicator until it arrives; the opening of the archive is held back here to make it slow.
TEST_F(FilesViewArchiveTest, aSlowListingShowsTheLoadingIndicatorUntilItArrives)
{
    const QString path = showSampleZip(QStringLiteral("slow.zip"));
    ASSERT_TRUE(waitForListing());
    outline()->expand(outlineModel()->indexOfPath(QStringLiteral("docs")));

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    FileFaults::atOpen([released] { released.wait(); });
    QSignalSpy finished(view.get(), &FilesView::loadFinished);
    states->setArchiveNameEncodingChanged(states->archiveNameEncodingChanged() + 1);
    ASSERT_TRUE(waitUntil([&] { return states->itemCount() == -1; }));
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(entries().filtered.isEmpty());
    EXPECT_FALSE(entries().data.isEmpty());
    EXPECT_TRUE(view->archiveHost()->loadingIndicator()->isVisible());
    EXPECT_FALSE(view->archiveHost()->emptyState()->isVisible());

    release.set_value();
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_EQ(shown(), "docs[notes.md readme.txt] top.bin");
    EXPECT_EQ(states->itemCount(), 4);
    EXPECT_FALSE(view->archiveHost()->loadingIndicator()->isVisible());
    // The folder opened before is open again.
    EXPECT_EQ(drawnRows().join(u'|').toStdString(), "docs|  notes.md|  readme.txt|top.bin");
}

// The outline's columns in the window's stored layout, applied entry by entry: entries for columns
// it does not have, repeated orders and widths of 40 or less (made 100) do not spoil the rest; a
// layout that does not decode leaves the defaults. A change is stored once; Reset Columns from the
// header menu puts back the defaults and stores them.
TEST_F(FilesViewArchiveTest, theFiveColumnsKeepTheirStoredLayoutEntryByEntry)
{
    const QString path = temp.filePath(QStringLiteral("columns.zip"));
    writeTestZip(path, sampleEntries);
    const auto column = [](double width, qint64 order) {
        return QJsonObject {{QStringLiteral("width"), width}, {QStringLiteral("isHidden"), false},
            {QStringLiteral("order"), order}};
    };
    QList<int> defaults;
    for (int section = 0; section < ArchiveDataSource::ColumnCount; ++section)
        defaults << ArchiveDataSource::defaultWidth(section);
    // Points, in pixels of the screen.
    EXPECT_NEAR(defaults.first(), 2 * defaults.last(), 1);
    struct Case
    {
        const char* name;
        std::function<void(UserDefaults&)> store;
        QString order;
        QList<int> widths;
    };
    const QList<Case> cases {
        {"no layout", [](UserDefaults& s) { s.remove(QStringLiteral("archiveTableSettings")); },
            "Name|Date Modified|Original|Compressed|Kind", defaults},
        {"does not decode",
            [](UserDefaults& s) { s.set(QStringLiteral("archiveTableSettings"), QByteArray("{broken")); },
            "Name|Date Modified|Original|Compressed|Kind", defaults},
        {"some entries bad",
            [&](UserDefaults& s) {
                s.setJson(QStringLiteral("archiveTableSettings"),
                    QJsonObject {{QStringLiteral("dateModified"), column(200, 4)},
                        {QStringLiteral("fileType"), column(30, 1)},
                        {QStringLiteral("bogus"), column(500, 0)},
                        {QStringLiteral("originalSize"), column(90, 4)}});
            },
            "Name|Kind|Original|Compressed|Date Modified", {defaults[0], 200, 90, defaults[3], 100}},
    };
    const auto shownOrder = [&] {
        QStringList titles;
        const QHeaderView* header = outline()->header();
        for (int visual = 0; visual < header->count(); ++visual)
            titles << outlineModel()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
        return titles.join(u'|');
    };
    const auto widths = [&] {
        QList<int> sizes;
        for (int section = 0; section < ArchiveDataSource::ColumnCount; ++section)
            sizes << outline()->header()->sectionSize(section);
        return sizes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.store(Preferences::shared().storage());
        showFolder(path);
        ASSERT_TRUE(waitForListing());
        EXPECT_EQ(shownOrder(), c.order);
        EXPECT_EQ(widths(), c.widths);
    }

    // A resize is stored at once, whole.
    outline()->header()->resizeSection(ArchiveDataSource::KindColumn, 150);
    ColumnSettingsMap stored = states->archiveTableSettings.value();
    EXPECT_EQ(stored.keys(),
        QStringList({"compressedSize", "dateModified", "fileName", "fileType", "originalSize"}));
    EXPECT_EQ(stored.value(QStringLiteral("fileType")).width, 150);
    EXPECT_EQ(stored.value(QStringLiteral("dateModified")).order, 4);

    // The header menu hides a column and resets them all.
    QMenu* menu = view->archiveHost()->controller()->controller()->headerMenu();
    QAction* kind = menu->findChild<QAction*>(QStringLiteral("fileType"));
    ASSERT_TRUE(kind);
    emit menu->aboutToShow();
    EXPECT_TRUE(kind->isChecked());
    kind->trigger();
    EXPECT_TRUE(outline()->header()->isSectionHidden(ArchiveDataSource::KindColumn));
    EXPECT_TRUE(states->archiveTableSettings.value().value(QStringLiteral("fileType")).isHidden);
    menu->findChild<QAction*>(QStringLiteral("resetColumns"))->trigger();
    EXPECT_EQ(shownOrder(), "Name|Date Modified|Original|Compressed|Kind");
    EXPECT_EQ(widths(), defaults);
    EXPECT_FALSE(outline()->header()->isSectionHidden(ArchiveDataSource::KindColumn));
    stored = states->archiveTableSettings.value();
    EXPECT_EQ(stored.value(QStringLiteral("fileType")).order, 4);
    EXPECT_EQ(stored.value(QStringLiteral("fileType")).width, defaults.last());
    EXPECT_FALSE(stored.value(QStringLiteral("fileType")).isHidden);
    keepScreenshot(view->grab().toImage(), QStringLiteral("archive-columns"));
    Preferences::shared().storage().remove(QStringLiteral("archiveTableSettings"));
}

// Each header click puts its column's key first; the keys before it break its ties. The window
// keeps the first key and its order.
TEST_F(FilesViewArchiveTest, headerClicksSortByEveryKeyInTurn)
{
    const QString path = temp.filePath(QStringLiteral("keys.zip"));
    writeTestZip(
        path, {{"a.txt", "aaaaa"}, {"b.txt", "bbb"}, {"c.md", "c"}, {"d.txt", "ddd"}, {"e.md", "eeeee"}});
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    const QHeaderView* header = outline()->header();
    const auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                header->height() / 2));
        // Not a double click.
        spinEventLoop(std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    };
    clickHeader(ArchiveDataSource::OriginalColumn);
    ASSERT_TRUE(waitUntil([&] { return drawnRows().join(u'|') == u"c.md|b.txt|d.txt|a.txt|e.md"; }))
        << drawnRows().join(u'|').toStdString();
    clickHeader(ArchiveDataSource::KindColumn);
    // By kind; inside a kind by size, then by name.
    ASSERT_TRUE(waitUntil([&] {
        const QString rows = drawnRows().join(u'|');
        return rows == u"c.md|e.md|b.txt|d.txt|a.txt" || rows == u"b.txt|d.txt|a.txt|c.md|e.md";
    })) << drawnRows().join(u'|').toStdString();
    EXPECT_EQ(states->applied.sorting, FileSortType::Kind);
    EXPECT_EQ(outlineModel()->sortDescriptors().size(), 3);
    EXPECT_EQ(outlineModel()->sortDescriptors().at(1).key, QStringLiteral("a_originalSize"));
    clickHeader(ArchiveDataSource::KindColumn);
    ASSERT_TRUE(waitUntil([&] { return states->applied.sortOrder == FileOrderType::Descending; }));
    EXPECT_EQ(header->sortIndicatorSection(), int(ArchiveDataSource::KindColumn));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// A listing of the archive whose tree matches the shown one replaces no rows: open folders,
// selection and scroll stay; a changed tree replaces them and keeps the open folders and the
// selection that remains.
TEST_F(FilesViewArchiveTest, aRelistingWithTheSameTreeReplacesNoRows)
{
    const QString path = temp.filePath(QStringLiteral("same.zip"));
    const QList<TestArchiveEntry> first {{"docs/a.txt", "a"}, {"docs/b.txt", "b"}, {"top.txt", "t"}};
    writeTestZip(path, first);
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    watchOutline();
    outline()->expand(outlineModel()->indexOfPath(QStringLiteral("docs")));
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {},
        outline()->visualRect(outlineModel()->indexOfPath(QStringLiteral("docs/b.txt"))).center());
    QSignalSpy resets(outlineModel(), &QAbstractItemModel::modelReset);
    QSignalSpy finished(view.get(), &FilesView::loadFinished);

    writeTestZip(path, {{"docs/a.txt", "changed"}, {"docs/b.txt", "b"}, {"top.txt", "t"}});
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(drawnRows().join(u'|').toStdString(), "docs|  a.txt|  b.txt|top.txt");
    // The new values show.
    EXPECT_EQ(
        outlineModel()->itemAt(outlineModel()->indexOfPath(QStringLiteral("docs/a.txt")))->originalSize, 7);
    ASSERT_EQ(outline()->selectedArchiveItems().size(), 1);
    EXPECT_EQ(outline()->selectedArchiveItems().first()->path, QStringLiteral("docs/b.txt"));

    writeTestZip(path, {{"docs/b.txt", "b"}, {"new.txt", "n"}, {"top.txt", "t"}});
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(drawnRows().join(u'|').toStdString(), "docs|  b.txt|new.txt|top.txt");
    ASSERT_EQ(outline()->selectedArchiveItems().size(), 1);
    EXPECT_EQ(outline()->selectedArchiveItems().first()->path, QStringLiteral("docs/b.txt"));
}

// The context menu: what it holds for the entries under the pointer, for the archive itself, with
// and without files on the clipboard, in a writable and a read-only archive; Alt shows the
// alternates (Delete Permanently, Move Item Here).
TEST_F(FilesViewArchiveTest, theContextMenuOffersWhatTheArchiveAllows)
{
    const QString writable = temp.filePath(QStringLiteral("menu.zip"));
    writeTestZip(writable, {{"docs/", {}, true}, {"docs/a.txt", "a"}, {"top.txt", "t"}});
    const QString readOnly = temp.filePath(QStringLiteral("menu.txt.gz"));
    writeTestArchive(readOnly, ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_GZIP, {{"data", "data"}});
    const QString loose = temp.write(QStringLiteral("loose.txt"), "loose");
    struct Case
    {
        const char* name;
        QString archive;
        const char* clicked;
        bool clipboardFiles;
        bool alt;
        const char* items;
    };
    const QList<Case> cases {
        {"a folder, files on the clipboard", writable, "docs", true, false,
            "trash|-|extract|preview|-|rename|copy|-|paste|pasteIntoDir"},
        {"the same with Alt", writable, "docs", true, true,
            "rm|-|extract|preview|-|rename|copy|-|moveItemHere|pasteIntoDir"},
        {"a file", writable, "top.txt", false, false,
            "open|openWith|-|trash|-|extract|preview|-|rename|copy|-"},
        {"the archive itself", writable, nullptr, true, false, "extractAll|-|openWith|-|paste"},
        {"a read-only archive", readOnly, nullptr, true, false, "extractAll|-|openWith|-"},
        {"an entry of a read-only archive", readOnly, "menu.txt", true, false,
            "open|openWith|-|extract|preview|-|copy|-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.clipboardFiles)
            Pasteboard::general().writeURLs({QUrl::fromLocalFile(loose)});
        else
            Pasteboard::general().writeText(QStringLiteral("words"));
        showFolder(c.archive);
        ASSERT_TRUE(waitForListing());
        const QModelIndex row
            = c.clicked ? outlineModel()->indexOfPath(QString::fromLatin1(c.clicked)) : QModelIndex();
        const QPoint point = row.isValid() ? outline()->visualRect(row).center()
                                           : QPoint(10, outline()->viewport()->height() - 5);
        std::unique_ptr<ValidatingMenu> menu(outline()->makeContextMenu(point));
        ASSERT_TRUE(menu);
        EXPECT_EQ(outline()->isTarget(), !row.isValid());
        if (auto* keys = menu->findChild<MenuKeyItems*>())
            keys->showAlternates(c.alt);
        // As while the menu is open: its entries are the ones it was made for.
        outline()->setShowingMenu(true);
        menu->validateItems();
        QStringList shown;
        for (QAction* item : menu->actions()) {
            if (item->isVisible())
                shown << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
        }
        EXPECT_EQ(shown.join(u'|').toStdString(), c.items);
        // Everything offered can run, but Paste into Folder needs a folder.
        for (QAction* item : menu->actions()) {
            if (item->isVisible() && !item->isSeparator())
                EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        }
        outline()->setShowingMenu(false);
        outline()->setTarget(false);
    }
    Pasteboard::general().clear();
}

// Names stored in a legacy code page: the submenu marks the guessed code page and offers only those
// every name decodes in; choosing one lists the archive again with the names in it.
TEST_F(FilesViewArchiveTest, theFilenameEncodingSubmenuDecodesTheNamesAgain)
{
    const QString path = temp.filePath(QStringLiteral("legacy.zip"));
    // "Привет.txt" in DOS Russian (CP866).
    writeTestZip(path, {{"\x8f\xe0\xa8\xa2\xa5\xe2.txt", "hi"}});
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    ASSERT_TRUE(states->archiveLegacyNames);
    std::unique_ptr<ValidatingMenu> menu(
        outline()->makeContextMenu(QPoint(10, outline()->viewport()->height() - 5)));
    ASSERT_TRUE(menu);
    auto* encodings = menu->findChild<QMenu*>(QStringLiteral("filenameEncoding"));
    ASSERT_TRUE(encodings);
    QAction* automatic = encodings->findChild<QAction*>(QStringLiteral("automatic"));
    EXPECT_TRUE(automatic->isChecked());
    QAction* russian = nullptr;
    int enabled = 0;
    for (QAction* item : encodings->actions()) {
        if (item->property("archiveCodePage").toInt() == int(LegacyCodePage::cp866)
            && item->property("archiveCodePage").isValid())
            russian = item;
        enabled += item->isEnabled() && item->property("archiveCodePage").isValid();
    }
    ASSERT_TRUE(russian);
    EXPECT_TRUE(russian->isEnabled());
    // Some code pages cannot decode these bytes.
    EXPECT_LT(enabled, int(LegacyNames::selectableEncodings().size()));
    QSignalSpy finished(view.get(), &FilesView::loadFinished);
    russian->trigger();
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_EQ(shown(), "Привет.txt");
    EXPECT_TRUE(states->archiveLegacyNames && states->archiveLegacyNames->isOverridden);
    LegacyNames::recordChoice(std::nullopt, states->archiveLegacyNames->names);
}

// Space shows the selected entry in the Quick Look panel, from a copy extracted into the archive's
// temporary folder; a folder entry comes with its contents.
TEST_F(FilesViewArchiveTest, spacePreviewsTheSelectedEntry)
{
    const QString path = temp.filePath(QStringLiteral("look.tar.gz"));
    writeTestArchive(path, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, sampleEntries);
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    outline()->setFocus();
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {},
        outline()->visualRect(outlineModel()->indexOfPath(QStringLiteral("top.bin"))).center());
    QTest::keyClick(outline(), Qt::Key_Space);
    PreviewPanel* panel = PreviewPanel::shared();
    const auto closePanel = qScopeGuard([panel] { panel->close(); });
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->currentPreviewItem().isLocalFile(); }));
    EXPECT_EQ(panel->currentController(), outline());
    const QString copy = panel->currentPreviewItem().toLocalFile();
    EXPECT_EQ(fileContents(copy), "12345678");
    EXPECT_TRUE(copy.startsWith(temp.filePath(QStringLiteral(".work")))) << copy.toStdString();

    // Down in the panel moves to the next row, a folder, which arrives with what is inside it.
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {},
        outline()->visualRect(outlineModel()->indexOfPath(QStringLiteral("docs"))).center());
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo(panel->currentPreviewItem().toLocalFile()).fileName() == u"docs"; }));
    EXPECT_EQ(
        fileContents(panel->currentPreviewItem().toLocalFile() + QStringLiteral("/readme.txt")), "hello");
    // An empty selection closes the panel.
    outline()->clearSelection();
    EXPECT_FALSE(panel->isVisible());
}

// Entries dragged out are written when the drop asks for files, each with what is inside it, into
// a private folder; files dropped onto a folder entry are added inside it. Entries of the archive
// itself are refused.
TEST_F(FilesViewArchiveTest, entriesDragOutAsFilesAndFilesDropIn)
{
    const OwnTrashes trashes(temp);
    const QString path = showSampleZip(QStringLiteral("drag.zip"));
    ASSERT_TRUE(waitForListing());
    const QModelIndex docs = outlineModel()->indexOfPath(QStringLiteral("docs"));
    std::unique_ptr<QMimeData> dragged(outlineModel()->mimeData({docs}));
    ASSERT_TRUE(dragged);
    const QList<QUrl> files = dragged->urls();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().fileName(), QStringLiteral("docs"));
    EXPECT_EQ(fileContents(files.first().toLocalFile() + QStringLiteral("/notes.md")), "abc");
    EXPECT_TRUE(files.first().toLocalFile().startsWith(temp.filePath(QStringLiteral(".work"))));
    EXPECT_FALSE(outline()->dropDestination(dragged.get(), outline()->visualRect(docs).center()));

    const QString added = temp.write(QStringLiteral("outside/new.txt"), "new");
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(added)});
    EXPECT_EQ(
        outline()->dropDestination(&drop, outline()->visualRect(docs).center()), QStringLiteral("docs"));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/x.txt"))});
    EXPECT_FALSE(outline()->dropDestination(&web, outline()->visualRect(docs).center()));
    const QPoint onDocs = outline()->visualRect(docs).center();
    QDragEnterEvent enter(onDocs, Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &enter);
    QDragMoveEvent move(onDocs, Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(outline()->dropTarget(), QPersistentModelIndex(docs));
    QDropEvent event(QPointF(onDocs), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &event);
    EXPECT_TRUE(event.isAccepted());
    QSignalSpy finished(view.get(), &FilesView::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return ProgressCenter::shared().entries().isEmpty(); }));
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(shown(), "docs[new.txt notes.md readme.txt] top.bin");
    // The file stays where it was.
    EXPECT_TRUE(QFileInfo::exists(added));
}

// Files another program drops are taken by the outline as they come (it does not look at the file
// system); the operation then refuses a drop of nothing but symbolic links, naming them, before
// anything is written, while one link among files is added with them.
TEST_F(FilesViewArchiveTest, aDropOfOnlySymbolicLinksIsRefusedByItsOperation)
{
    const OwnTrashes trashes(temp);
    const QString path = showSampleZip(QStringLiteral("links.zip"));
    ASSERT_TRUE(waitForListing());
    const QPointer<States> previousKeyWindow = keyWindowStates();
    keyWindowStates() = states.get();
    const auto restoreKeyWindow = qScopeGuard([&] { keyWindowStates() = previousKeyWindow; });
    const QString real = temp.write(QStringLiteral("dropped/real.txt"), "real");
    const QString first = temp.symlink(real, QStringLiteral("dropped/first link"));
    const QString second = temp.symlink(QStringLiteral("/etc"), QStringLiteral("dropped/second link"));
    struct Case
    {
        QStringList dropped;
        QString error;
        const char* tree;
    };
    const QList<Case> cases {
        {{first}, QStringLiteral("“first link” was not added to “links.zip”: it is a symbolic link."),
            "docs[notes.md readme.txt] top.bin"},
        {{first, second},
            QLocale().createSeparatedList({QStringLiteral("“first link”"), QStringLiteral("“second link”")})
                + QStringLiteral(" were not added to “links.zip”: they are symbolic links."),
            "docs[notes.md readme.txt] top.bin"},
        {{second, real}, QString(), "docs[notes.md readme.txt] real.txt second link top.bin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped.join(u' ').toStdString());
        const QByteArray before = fileContents(path);
        QMimeData drop;
        QList<QUrl> urls;
        for (const QString& item : c.dropped)
            urls << QUrl::fromLocalFile(item);
        drop.setUrls(urls);
        const QPoint point = outline()->viewport()->rect().bottomLeft() + QPoint(20, -4);
        QDragEnterEvent enter(point, Qt::CopyAction, &drop, Qt::LeftButton, {});
        QApplication::sendEvent(outline()->viewport(), &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &drop, Qt::LeftButton, {});
        QApplication::sendEvent(outline()->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent event(QPointF(point), Qt::CopyAction, &drop, Qt::LeftButton, {});
        QApplication::sendEvent(outline()->viewport(), &event);
        EXPECT_TRUE(event.isAccepted());
        ASSERT_TRUE(waitUntil([&] { return ProgressCenter::shared().entries().isEmpty(); }));
        if (c.error.isEmpty()) {
            QSignalSpy finished(view.get(), &FilesView::loadFinished);
            view->folderMonitor()->incrementArchiveDidChange();
            ASSERT_TRUE(finished.wait(10'000));
        } else {
            ASSERT_TRUE(waitUntil([&] { return states->showError(); }));
            EXPECT_EQ(states->errorText, c.error);
            states->setShowError(false);
            EXPECT_EQ(fileContents(path), before);
        }
        EXPECT_EQ(shown(), c.tree);
    }
}
} // namespace

// A large drag of entries shows its first 42 rows, far more than a drag of files in the table.
TEST_F(FilesViewArchiveTest, aDragOfManyEntriesShowsItsFirstFortyTwoRows)
{
    QList<TestArchiveEntry> many;
    for (int i = 0; i < 50; ++i)
        many.append({QStringLiteral("file%1.txt").arg(i, 2, 10, QLatin1Char('0')).toUtf8(), "x"});
    const QString path = temp.filePath(QStringLiteral("many.zip"));
    writeTestZip(path, many);
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    const int rowHeight = outline()->visualRect(outlineModel()->index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    const struct
    {
        int dragged;
        int drawn;
    } cases[] = {{1, 1}, {8, 8}, {42, 42}, {50, 42}};
    for (const auto& c : cases) {
        QModelIndexList indexes;
        for (int row = 0; row < c.dragged; ++row)
            indexes << outlineModel()->index(row, 0);
        const QPixmap picture = outline()->dragPicture(indexes).pixmap;
        ASSERT_FALSE(picture.isNull()) << c.dragged;
        EXPECT_EQ(qRound(picture.height() / picture.devicePixelRatio()), c.drawn * rowHeight) << c.dragged;
    }
}

// Between two rows, at the top level or among an open folder's entries, a drop is refused and the
// whole-archive border stays as it was; at the bottom of the last row or under the rows the files go
// to the top level.
TEST_F(FilesViewArchiveTest, aDropBetweenTwoRowsIsRefused)
{
    const QString path = temp.filePath(QStringLiteral("gaps.zip"));
    writeTestZip(path,
        {{"docs/guide.txt", "g"}, {"docs/readme.txt", "hello"}, {"mid.txt", "m"}, {"top.bin", "12345678"}});
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    const QString added = temp.write(QStringLiteral("outside/new.txt"), "new");
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(added)});
    const QModelIndex docs = outlineModel()->indexOfPath(QStringLiteral("docs"));
    const QModelIndex mid = outlineModel()->indexOfPath(QStringLiteral("mid.txt"));
    const QModelIndex top = outlineModel()->indexOfPath(QStringLiteral("top.bin"));
    ASSERT_EQ(top.row(), outlineModel()->rowCount() - 1);
    const auto upper
        = [&](const QModelIndex& index) { return outline()->visualRect(index).topLeft() + QPoint(30, 1); };
    const auto lower = [&](const QModelIndex& index) {
        return outline()->visualRect(index).bottomLeft() + QPoint(30, -1);
    };
    const auto middle = [&](const QModelIndex& index) { return outline()->visualRect(index).center(); };
    const QPoint underTheRows = lower(top) + QPoint(0, 40);
    const std::optional<QString> refused;
    const QString topLevel;
    struct DropCase
    {
        const char* place;
        QPoint point;
        std::optional<QString> destination;
    };
    const auto expectDestinations = [&](std::initializer_list<DropCase> cases) {
        for (const DropCase& c : cases)
            EXPECT_EQ(outline()->dropDestination(&drop, c.point), c.destination) << c.place;
    };
    expectDestinations({
        {"on the folder", middle(docs), QStringLiteral("docs")},
        {"on a top-level file", middle(mid), topLevel},
        {"above the first row", upper(docs), refused},
        {"between folder and file", lower(docs), refused},
        {"between two files, upper", upper(top), refused},
        {"between two files, lower", lower(mid), refused},
        {"at the bottom of the last row", lower(top), topLevel},
        {"under the rows", underTheRows, topLevel},
    });

    // In an open folder the gaps lie between the folder and its first entry and between its entries;
    // the middle of an entry still drops into the folder.
    outline()->expand(docs);
    spinEventLoop(std::chrono::milliseconds(10));
    const QModelIndex guide = outlineModel()->indexOfPath(QStringLiteral("docs/guide.txt"));
    const QModelIndex readme = outlineModel()->indexOfPath(QStringLiteral("docs/readme.txt"));
    ASSERT_EQ(guide.parent(), docs);
    ASSERT_EQ(readme.row(), guide.row() + 1);
    expectDestinations({
        {"on the open folder", middle(docs), QStringLiteral("docs")},
        {"on an entry of the folder", middle(readme), QStringLiteral("docs")},
        {"between folder and its first entry", lower(docs), refused},
        {"above the folder's first entry", upper(guide), refused},
        {"between two entries, lower", lower(guide), refused},
        {"between two entries, upper", upper(readme), refused},
        {"below the folder's last entry", lower(readme), refused},
        {"above the next top-level row", upper(mid), refused},
        {"at the bottom of the last row", lower(top), topLevel},
    });
    // Moving from an entry into a gap among the entries unlights the folder and drops nothing.
    QDragEnterEvent enterOnEntry(middle(readme), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &enterOnEntry);
    EXPECT_TRUE(enterOnEntry.isAccepted());
    EXPECT_EQ(outline()->dropTarget(), QPersistentModelIndex(docs));
    EXPECT_FALSE(outline()->isTarget());
    QDragMoveEvent amongEntries(upper(readme), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &amongEntries);
    EXPECT_FALSE(amongEntries.isAccepted());
    EXPECT_FALSE(outline()->dropTarget().isValid());
    EXPECT_FALSE(outline()->isTarget());
    const qint64 sizeBefore = QFileInfo(path).size();
    QDropEvent dropAmongEntries(QPointF(lower(guide)), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &dropAmongEntries);
    EXPECT_FALSE(dropAmongEntries.isAccepted());
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(ProgressCenter::shared().entries().isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), sizeBefore);
    QDragLeaveEvent leave;
    QApplication::sendEvent(outline()->viewport(), &leave);
    outline()->collapse(docs);
    spinEventLoop(std::chrono::milliseconds(10));

    // Moving from a top-level file into a gap leaves the border lit and no row; a drop there does nothing.
    QDragEnterEvent enter(middle(mid), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(outline()->isTarget());
    QDragMoveEvent onDocs(middle(docs), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &onDocs);
    EXPECT_TRUE(onDocs.isAccepted());
    EXPECT_FALSE(outline()->isTarget());
    EXPECT_EQ(outline()->dropTarget(), QPersistentModelIndex(docs));
    QDragMoveEvent onTop(middle(top), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &onTop);
    EXPECT_TRUE(outline()->isTarget());
    QDragMoveEvent between(upper(top), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &between);
    EXPECT_FALSE(between.isAccepted());
    EXPECT_TRUE(outline()->isTarget());
    EXPECT_FALSE(outline()->dropTarget().isValid());
    // Entering right at a gap still takes the drag, so that the moves after it can drop.
    QDragEnterEvent enterAtGap(lower(docs), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &enterAtGap);
    EXPECT_TRUE(enterAtGap.isAccepted());
    EXPECT_EQ(enterAtGap.dropAction(), Qt::IgnoreAction);
    const qint64 size = QFileInfo(path).size();
    QDropEvent event(QPointF(upper(top)), Qt::CopyAction, &drop, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &event);
    EXPECT_FALSE(event.isAccepted());
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(ProgressCenter::shared().entries().isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), size);
}

// Entries of another archive made only of symbolic links are refused; one ordinary entry among them
// makes the drag acceptable.
TEST_F(FilesViewArchiveTest, aDragOfOnlySymbolicLinkEntriesIsRefused)
{
    const QString path = showSampleZip(QStringLiteral("links.zip"));
    ASSERT_TRUE(waitForListing());
    const QPoint onDocs = outline()->visualRect(outlineModel()->indexOfPath(QStringLiteral("docs"))).center();
    const QUrl other = QUrl::fromLocalFile(temp.filePath(QStringLiteral("other.tar")));
    const auto entry = [&](const char* name, ArchiveEntryType type) {
        SomeArchiveEntry listed;
        listed.path = QString::fromLatin1(name);
        listed.type = type;
        return std::make_shared<ArchiveItem>(other, listed);
    };
    const MutableArchiveItemPtr link = entry("link", ArchiveEntryType::symlink);
    const MutableArchiveItemPtr link2 = entry("link2", ArchiveEntryType::symlink);
    const MutableArchiveItemPtr file = entry("a.txt", ArchiveEntryType::file);
    const MutableArchiveItemPtr folder = entry("pics/", ArchiveEntryType::directory);
    const QObject otherOutline;
    const struct
    {
        const char* dragged;
        QList<MutableArchiveItemPtr> items;
        bool accepted;
    } cases[] = {
        {"one link", {link}, false},
        {"two links", {link, link2}, false},
        {"nothing", {}, false},
        {"a link and a file", {link, file}, true},
        {"a folder and a link", {folder, link}, true},
        {"a file", {file}, true},
    };
    for (const auto& c : cases) {
        const ArchiveEntriesMimeData promised(other, c.items, std::nullopt, &otherOutline);
        EXPECT_EQ(outline()->dropDestination(&promised, onDocs).has_value(), c.accepted) << c.dragged;
        QDragEnterEvent enter(onDocs, Qt::CopyAction, &promised, Qt::LeftButton, {});
        QApplication::sendEvent(outline()->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.dragged;
        QDragLeaveEvent leave;
        QApplication::sendEvent(outline()->viewport(), &leave);
    }
}

// Delete in the outline moves the selected entries out of the archive into the Trash, the outline
// lists what is left, and undo puts them back; the context menu extracts entries into a new folder
// named after the archive, never loose among the files beside it.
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
    QMenu* menu = outline()->makeContextMenu(
        outline()->visualRect(outlineModel()->indexOfPath(QStringLiteral("docs"))).center());
    QAction* extract = menu->findChild<QAction*>(QStringLiteral("extract"));
    ASSERT_TRUE(extract);
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("trash"))->isEnabled());
    extract->trigger();
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("box/docs/readme.txt"))); }));
    EXPECT_EQ(fileContents(temp.filePath(QStringLiteral("box/docs/notes.md"))), "abc");
    delete menu;

    // File > Extract takes the selected entries while the outline has the focus.
    outline()->setFocus();
    states->setArchiveSelection({});
    EXPECT_FALSE(CommandRouter::validate(Command::unarchive, outline()));
    states->setArchiveSelection({find("top.bin")});
    ASSERT_TRUE(CommandRouter::sendAction(Command::unarchive, {}, outline()));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("box-1/top.bin"))); }));
    EXPECT_EQ(fileContents(temp.filePath(QStringLiteral("box-1/top.bin"))), "12345678");
    EXPECT_EQ(folderEntries(temp.filePath(QStringLiteral("box"))), QStringList {"docs"});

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
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("box/docs/readme.txt"))));

    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Move from Archive to Trash"));
    const qint64 emptied = QFileInfo(path).size();
    states->undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() != emptied; }))
        << states->errorText.toStdString();
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(shown(), "docs[notes.md readme.txt] top.bin");
    // The Trash gives its copies up once the archive holds the entries again.
    EXPECT_TRUE(
        waitUntil([&] { return !QFileInfo::exists(trashes.homeTrashFiles + QStringLiteral("/top.bin")); }));

    // A read-only format offers no way to take entries out.
    const QString stream = temp.filePath(QStringLiteral("one.gz"));
    writeTestArchive(stream, ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_GZIP, {{"data", "data"}});
    showFolder(stream);
    ASSERT_TRUE(waitForListing());
    states->setArchiveSelection({ArchiveItemPtr(entries().filtered.first())});
    QMenu* readOnly = outline()->makeContextMenu(outline()->visualRect(outlineModel()->index(0, 0)).center());
    ASSERT_TRUE(readOnly);
    EXPECT_TRUE(readOnly->findChild<QAction*>(QStringLiteral("extract")));
    EXPECT_FALSE(readOnly->findChild<QAction*>(QStringLiteral("trash")));
    EXPECT_FALSE(readOnly->findChild<QAction*>(QStringLiteral("rm")));
    delete readOnly;
}

// Entries the Trash took when their drag ended leave the archive for the Trash without a copy being
// written for the drop, and undo puts them back; entries of another archive's outline dropped onto a
// folder entry are received into it, while this outline's own are refused.
TEST_F(FilesViewArchiveTest, entriesTakenByTheTrashLeaveTheArchiveAndOtherArchivesEntriesAreReceived)
{
    const OwnTrashes trashes(temp);
    const QPointer<States> previousKeyWindow = keyWindowStates();
    keyWindowStates() = states.get();
    const auto restoreKeyWindow = qScopeGuard([&] { keyWindowStates() = previousKeyWindow; });
    const QString path = showSampleZip(QStringLiteral("box.zip"));
    ASSERT_TRUE(waitForListing());
    const QModelIndex top = outlineModel()->indexOfPath(QStringLiteral("top.bin"));
    std::unique_ptr<QMimeData> dragged(outlineModel()->mimeData({top}));
    const auto* entries = ArchiveEntriesMimeData::of(dragged.get());
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->mayLeaveArchive());
    // A drag that ended anywhere but on the Trash changes nothing.
    const qint64 size = QFileInfo(path).size();
    outline()->draggingSessionEnded(*entries);
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(ProgressCenter::shared().entries().isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), size);
    entries->setTakenByTrash();
    outline()->draggingSessionEnded(*entries);
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo(path).size() != size && ProgressCenter::shared().entries().isEmpty(); }));
    QSignalSpy finished(view.get(), &FilesView::loadFinished);
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(shown(), "docs[notes.md readme.txt]");
    EXPECT_EQ(fileContents(trashes.homeTrashFiles + QStringLiteral("/top.bin")), "12345678");
    // Nothing was written out for the drop itself, and the run's own work folder goes.
    EXPECT_TRUE(waitUntil([&] { return folderEntries(temp.filePath(QStringLiteral(".work"))).isEmpty(); }));
    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Move from Archive to Trash"));
    const qint64 emptied = QFileInfo(path).size();
    states->undoManager.undo();
    ASSERT_TRUE(waitUntil([&] {
        return QFileInfo(path).size() != emptied && ProgressCenter::shared().entries().isEmpty();
    })) << states->errorText.toStdString();
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(shown(), "docs[notes.md readme.txt] top.bin");

    // This outline's own entries are refused; another archive's go into the folder entry.
    const QModelIndex docs = outlineModel()->indexOfPath(QStringLiteral("docs"));
    const QPoint onDocs = outline()->visualRect(docs).center();
    std::unique_ptr<QMimeData> own(outlineModel()->mimeData({docs}));
    EXPECT_FALSE(outline()->dropDestination(own.get(), onDocs));
    const QString other = temp.filePath(QStringLiteral("other.tar.gz"));
    writeTestArchive(other, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP,
        {{"pics/a.png", "png"}, {"pics/b/c.txt", "c"}});
    const QObject otherOutline;
    const ArchiveEntriesMimeData promised(QUrl::fromLocalFile(other),
        {std::make_shared<ArchiveItem>(QStringLiteral("pics/"), QUrl::fromLocalFile(other))}, std::nullopt,
        &otherOutline);
    EXPECT_EQ(outline()->dropDestination(&promised, onDocs), QStringLiteral("docs"));
    QDragEnterEvent enter(onDocs, Qt::CopyAction, &promised, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(onDocs), Qt::CopyAction, &promised, Qt::LeftButton, {});
    QApplication::sendEvent(outline()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    const qint64 before = QFileInfo(path).size();
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo(path).size() != before && ProgressCenter::shared().entries().isEmpty(); }));
    view->folderMonitor()->incrementArchiveDidChange();
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(shown(), "docs[pics[b[c.txt] a.png] notes.md readme.txt] top.bin");
    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Add Entries to Archive"));
    // The entries went through a private folder, which goes when the run ends.
    EXPECT_TRUE(waitUntil([&] { return folderEntries(temp.filePath(QStringLiteral(".work"))).isEmpty(); }));
}

// The Table & Archive View settings reach an open archive at once: the row height follows the gap and
// the stripes follow their switch.
TEST_F(FilesViewArchiveTest, theTableSettingsReachAnOpenArchive)
{
    const QString path = temp.filePath(QStringLiteral("rows.zip"));
    writeTestZip(path, {{"a.txt", "a"}, {"b.txt", "b"}});
    showFolder(path);
    ASSERT_TRUE(waitForListing());
    Preferences& preferences = Preferences::shared();
    const double gap = preferences.tableGap();
    const bool stripes = preferences.alternatingTableBackground();
    const QModelIndex first = outlineModel()->index(0, 0);
    ASSERT_TRUE(first.isValid());
    preferences.setTableGap(-3.0);
    const int low = outline()->visualRect(first).height();
    preferences.setTableGap(6.0);
    EXPECT_EQ(outline()->visualRect(first).height(), low + 9);
    preferences.setAlternatingTableBackground(!stripes);
    EXPECT_EQ(outline()->alternatingRowColors(), !stripes);
    preferences.setAlternatingTableBackground(stripes);
    EXPECT_EQ(outline()->alternatingRowColors(), stripes);
    preferences.setTableGap(gap);
}

// A refused password says so and asks again; an archive that cannot be read says why when opened
// (a later part of a set, damage), instead of showing an empty archive.
TEST_F(FilesViewArchiveTest, aWrongPasswordAsksAgainAndAnUnreadableArchiveSaysWhy)
{
    const auto fixture = [&](const char* name) {
        const QString path = temp.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QFile::copy(QFileInfo(QStringLiteral(__FILE__))
                                    .dir()
                                    .filePath(QStringLiteral("../../fixtures/archives/") + QString::fromLatin1(name)),
            path));
        return path;
    };
    showFolder(fixture("sealed-headers.7z"));
    ASSERT_TRUE(states->archivePassword());
    confirmPassword(QStringLiteral("not it"));
    ASSERT_TRUE(waitUntil([&] { return states->archivePassword(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(states->archivePasswordProblem.contains(QStringLiteral("incorrect")))
        << states->archivePasswordProblem.toStdString();
    EXPECT_FALSE(states->showError());
    confirmPassword(QStringLiteral("open sesame"));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && !entries().filtered.isEmpty(); }, std::chrono::seconds(30)))
        << shown();

    const struct
    {
        QString path;
        QString says;
    } unreadable[] = {
        {fixture("rar5_multiarchive.part03.rar"), QStringLiteral("first part")},
        {fixture("rar5_encrypted_filenames.rar"), QStringLiteral("encrypted")},
        {temp.write(QStringLiteral("corrupt.zip"), "PK\x03\x04 broken"), QString()},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.path.toStdString());
        states->setShowError(false);
        states->errorText.clear();
        showFolder(c.path);
        ASSERT_TRUE(waitUntil([&] { return states->showError(); }, std::chrono::seconds(30)));
        EXPECT_FALSE(states->errorText.isEmpty());
        EXPECT_TRUE(states->errorText.contains(c.says)) << states->errorText.toStdString();
        EXPECT_FALSE(states->archivePassword());
        EXPECT_TRUE(entries().filtered.isEmpty());
    }
}
