#include "FilesViewFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/operations/FileOperation.h"
#include "model/operations/ProgressCenter.h"
#include "model/utilities/NameCollation.h"
#include "platform/DispatchQueue.h"
#include "support/RecordingLauncher.h"
#include "views/area/FilesArchiveView.h"
#include "views/common/FileViewController.h"
#include "views/common/FilesEmptyState.h"
#include "views/common/LoadingIndicator.h"
#include "views/gallery/FilesGalleryView.h"
#include "views/gallery/GalleryStripe.h"
#include "views/grid/CollectionItem.h"
#include "views/grid/FilesGrid.h"
#include "views/grid/MyCollectionView.h"
#include "views/list/FilesList.h"
#include "views/menus/CommandRouter.h"

#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

TEST_F(FilesViewFixture, showsTheCurrentFolderSortedWithCounts)
{
    temp.write(QStringLiteral("b.txt"), QByteArray(20, 'b'));
    temp.write(QStringLiteral("a.txt"), QByteArray(10, 'a'));
    temp.write(QStringLiteral(".secret"), "s");
    temp.mkdir(QStringLiteral("Sub"));
    showFolder(temp.path());

    EXPECT_EQ(states->applied.dirURL.adjusted(QUrl::StripTrailingSlash), QUrl::fromLocalFile(temp.path()));
    const QStringList expected = states->applied.foldersFirst ? QStringList {"Sub", "a.txt", "b.txt"}
                                                              : QStringList {"a.txt", "b.txt", "Sub"};
    EXPECT_EQ(rowNames(), expected);
    EXPECT_EQ(states->itemCount(), 3);
    // Nothing selected: the size is that of every file, the hidden one included.
    EXPECT_EQ(states->selectedSize(), 31);
    EXPECT_EQ(states->selectedCount(), 0);
    EXPECT_TRUE(view->tableHost()->emptyState()->isHidden());
    EXPECT_EQ(view->fileList()->data.size(), 4);

    // The hidden switch shows and hides the dot file without reloading.
    QSignalSpy resets(model(), &QAbstractItemModel::modelAboutToBeReset);
    states->setShowHiddenFiles(true);
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral(".secret")); }));
    EXPECT_EQ(states->itemCount(), 4);
    states->setShowHiddenFiles(false);
    ASSERT_TRUE(waitUntil([&] { return !rowNames().contains(QStringLiteral(".secret")); }));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(model()->isConsistent());
}

// A window opening on a folder reads it before its views are built, and a read done while the window
// is built is listed before the window first shows: the rows are in its first frame.
TEST_F(FilesViewFixture, aFolderReadWhileTheWindowIsBuiltIsListedBeforeItShows)
{
    temp.write(QStringLiteral("b.txt"), "b");
    temp.write(QStringLiteral("a.txt"), "a");
    states = std::make_unique<States>(Preferences::shared());
    startAt(*states, folderNode(temp.path()));
    view = std::make_unique<FilesView>(states.get(), nullptr, FilesView::Listing::AtOnce);
    EXPECT_TRUE(view->isLoading());
    // Only the work that goes first runs here, as when a window is about to show.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (view->fileList()->count() < 2 && std::chrono::steady_clock::now() < deadline) {
        DispatchQueue::main().runWaitingFirst();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rowNames(), (QStringList {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_FALSE(view->isVisible());
}

TEST_F(FilesViewFixture, anEmptyFolderShowsNothingToShowAndARefusalShowsWhy)
{
    // While the folder is first read the area is empty without saying so; once read, it says so.
    openNode(folderNode(temp.path()));
    FilesEmptyState* empty = view->tableHost()->emptyState();
    ASSERT_TRUE(view->isLoading());
    EXPECT_FALSE(empty->isVisible());
    EXPECT_FALSE(view->tableHost()->loadingIndicator()->isVisible());
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->texts(), QStringList {QStringLiteral("Nothing to show")});
    EXPECT_FALSE(view->tableHost()->loadingIndicator()->isVisible());
    // Every text gets the height its wrapped lines need, and the short title stays on one line.
    const auto wholeTexts = [&] {
        QCoreApplication::processEvents();
        for (QLabel* label : empty->findChildren<QLabel*>()) {
            if (label->isHidden() || label->text().isEmpty())
                continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            EXPECT_LE(label->width(), 360);
        }
    };
    QLabel* title = nullptr;
    for (QLabel* label : empty->findChildren<QLabel*>())
        if (label->text() == u"Nothing to show")
            title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_GE(title->width(), QFontMetrics(title->font()).horizontalAdvance(title->text()));
    wholeTexts();

    states->setAccessDenied(true);
    EXPECT_EQ(empty->texts().size(), 2);
    EXPECT_TRUE(empty->texts().first().startsWith(QStringLiteral("Arvenzo does not have permission")));
    wholeTexts();

    // While a slow load runs the indicator takes the empty area's place.
    states->setItemCount(-1);
    EXPECT_TRUE(view->tableHost()->loadingIndicator()->isVisible());
    EXPECT_FALSE(empty->isVisible());

    // A refusal lifted while it is hidden is gone when it shows again.
    states->setAccessDenied(false);
    states->setItemCount(0);
    ASSERT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->texts(), QStringList {QStringLiteral("Nothing to show")});
    wholeTexts();
}

TEST_F(FilesViewFixture, aRefreshAddsAndRemovesRowsAndKeepsTheSelection)
{
    temp.write(QStringLiteral("a.txt"));
    temp.write(QStringLiteral("b.txt"));
    temp.write(QStringLiteral("gone.txt"));
    showFolder(temp.path());
    clickRow(rowOf(QStringLiteral("b.txt")));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("b.txt")}; }));

    QSignalSpy resets(model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model(), &QAbstractItemModel::rowsRemoved);
    temp.write(QStringLiteral("c.txt"));
    QFile::remove(temp.filePath(QStringLiteral("gone.txt")));
    states->setRefreshFolder(true);
    EXPECT_FALSE(states->refreshFolder());
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("c.txt")); }));

    EXPECT_EQ(rowNames(), (QStringList {"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(selectedNames(), QStringList {QStringLiteral("b.txt")});
    const QModelIndexList rows = table()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().row(), rowOf(QStringLiteral("b.txt")));
}

TEST_F(FilesViewFixture, aChangeNoticeReadsTheFolderAgain)
{
    temp.write(QStringLiteral("a.txt"));
    showFolder(temp.path());
    temp.write(QStringLiteral("new.txt"));
    view->folderMonitor()->incrementFolderDidChange();
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("new.txt")); }));
    EXPECT_TRUE(model()->isConsistent());
    EXPECT_EQ(states->itemCount(), 2);
}

// The values a row shows of its file, to compare rows of two reads.
QStringList rowFacts(FileRowModel* model)
{
    QStringList facts;
    for (const FileItemPtr& item : model->items())
        facts << QStringLiteral("%1 %2 %3 %4")
                     .arg(item->fullFileName)
                     .arg(item->fileSize())
                     .arg(item->contentModificationDate ? item->contentModificationDate->toMSecsSinceEpoch()
                                                        : 0)
                     .arg(item->isDirectory);
    return facts;
}

TEST_F(FilesViewFixture, namedChangesAreReadAloneAndEndWithTheRowsAWholeReadGives)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt", "gone.txt", "old.txt", ".dot"})
        temp.write(QString::fromLatin1(name), "1");
    temp.mkdir(QStringLiteral("Sub"));
    showFolder(temp.path());
    clickRow(rowOf(QStringLiteral("b.txt")));
    clickRow(rowOf(QStringLiteral("old.txt")), Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == (QStringList {"b.txt", "old.txt"}); }));
    const FileItemPtr untouched = model()->itemAtRow(rowOf(QStringLiteral("a.txt")));

    QSignalSpy wholeReads(view.get(), &FilesView::loadFinished);
    QSignalSpy resets(model(), &QAbstractItemModel::modelAboutToBeReset);
    // One burst: a file created, one removed, one renamed, one written, one hidden, and a change
    // inside a subfolder; the monitor's notices name them in two parts.
    temp.write(QStringLiteral("new.txt"), "new");
    QFile::remove(temp.filePath(QStringLiteral("gone.txt")));
    QFile::rename(temp.filePath(QStringLiteral("old.txt")), temp.filePath(QStringLiteral("renamed.txt")));
    temp.write(QStringLiteral("c.txt"), QByteArray(500, 'c'));
    temp.write(QStringLiteral(".new-dot"));
    temp.write(QStringLiteral("Sub/inner.txt"));
    FolderMonitor2* monitor = view->folderMonitor();
    monitor->incrementFolderDidChange(EntryChanges {false, {"new.txt", "gone.txt", "old.txt"}});
    monitor->incrementFolderDidChange(EntryChanges {false, {"renamed.txt", "c.txt", ".new-dot", "Sub"}});
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("renamed.txt")); }));
    spinEventLoop(std::chrono::milliseconds(50));

    // Read without a whole read and without starting the rows over; records of untouched files stay.
    EXPECT_EQ(wholeReads.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(model()->isConsistent());
    EXPECT_EQ(model()->itemAtRow(rowOf(QStringLiteral("a.txt"))), untouched);
    EXPECT_EQ(model()->itemAtRow(rowOf(QStringLiteral("c.txt")))->fileSize(), 500);
    EXPECT_EQ(states->itemCount(), 6);
    // The selection keeps its file and follows the renamed one, in the window and in the table.
    EXPECT_EQ(selectedNames(), (QStringList {"b.txt", "renamed.txt"}));
    ASSERT_TRUE(waitUntil([&] { return table()->selectionModel()->selectedRows().size() == 2; }));
    QStringList tableSelection;
    for (const QModelIndex& index : table()->selectionModel()->selectedRows())
        tableSelection << model()->itemAtRow(index.row())->fullFileName;
    tableSelection.sort();
    EXPECT_EQ(tableSelection, (QStringList {"b.txt", "renamed.txt"}));

    const QStringList incremental = rowFacts(model());
    const int countBefore = states->itemCount();
    const auto showHidden = [&](bool shown) {
        states->setShowHiddenFiles(shown);
        ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral(".dot")) == shown; }));
    };
    showHidden(true);
    const QStringList incrementalWithHidden = rowFacts(model());
    EXPECT_TRUE(rowNames().contains(QStringLiteral(".new-dot")));
    showHidden(false);
    states->setRefreshFolder(true);
    ASSERT_TRUE(waitUntil([&] { return wholeReads.count() == 1; }));
    EXPECT_EQ(rowFacts(model()), incremental);
    EXPECT_EQ(states->itemCount(), countBefore);
    showHidden(true);
    EXPECT_EQ(rowFacts(model()), incrementalWithHidden);
    showHidden(false);
}

TEST_F(FilesViewFixture, aChangeNoNoticeCouldNameReadsTheWholeFolder)
{
    temp.write(QStringLiteral("a.txt"));
    showFolder(temp.path());
    QSignalSpy wholeReads(view.get(), &FilesView::loadFinished);
    // An overflow of the kernel's queue, or a notice from code that did not say what it changed:
    // besides the named file, one that no notice named.
    temp.write(QStringLiteral("named.txt"));
    temp.write(QStringLiteral("unnamed.txt"));
    view->folderMonitor()->incrementFolderDidChange(EntryChanges {false, {"named.txt"}});
    view->folderMonitor()->incrementFolderDidChange(EntryChanges::whole());
    ASSERT_TRUE(waitUntil([&] { return wholeReads.count() == 1; }));
    EXPECT_EQ(rowNames(), (QStringList {"a.txt", "named.txt", "unnamed.txt"}));

    // A changed ".hidden" file changes which other files are hidden: read as a whole too.
    temp.write(QStringLiteral(".hidden"), "a.txt\n");
    view->folderMonitor()->incrementFolderDidChange(EntryChanges {false, {".hidden"}});
    ASSERT_TRUE(waitUntil([&] { return wholeReads.count() == 2; }));
    EXPECT_EQ(rowNames(), (QStringList {"named.txt", "unnamed.txt"}));
}

TEST_F(FilesViewFixture, whatTheApplicationMakesOrRenamesIsReadAlone)
{
    // The operations' notices reach the shown folder through the shared monitor; they name the item.
    if (!DirMonitor2::shared())
        DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    temp.write(QStringLiteral("a.txt"));
    showFolder(temp.path());
    QSignalSpy wholeReads(view.get(), &FilesView::loadFinished);
    FileOperation(states.get()).createFolderAtPath(temp.filePath(QStringLiteral("Made")));
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("Made")); }));
    FileOperation(states.get())
        .performRename(temp.filePath(QStringLiteral("a.txt")), temp.filePath(QStringLiteral("b.txt")), false);
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("b.txt")); }));
    spinEventLoop(std::chrono::milliseconds(50));
    const QStringList expected
        = states->applied.foldersFirst ? QStringList {"Made", "b.txt"} : QStringList {"b.txt", "Made"};
    EXPECT_EQ(rowNames(), expected);
    EXPECT_EQ(wholeReads.count(), 0);
    EXPECT_TRUE(model()->isConsistent());
}

TEST_F(FilesViewFixture, aHeaderClickSortsByThatColumnAndMovesTheSelection)
{
    temp.write(QStringLiteral("a-big.txt"), QByteArray(300, 'x'));
    temp.write(QStringLiteral("b-small.txt"), QByteArray(1, 'x'));
    temp.write(QStringLiteral("c-middle.txt"), QByteArray(20, 'x'));
    showFolder(temp.path());
    clickRow(rowOf(QStringLiteral("a-big.txt")));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("a-big.txt")}; }));

    QSignalSpy resets(model(), &QAbstractItemModel::modelAboutToBeReset);
    QHeaderView* header = table()->horizontalHeader();
    const int sizeColumn = TableDataSource::columnOfId(QStringLiteral("fileSize"));
    const QPoint sizeHeader(header->sectionViewportPosition(sizeColumn) + header->sectionSize(sizeColumn) / 2,
        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
    ASSERT_TRUE(waitUntil([&] { return states->applied.sorting == FileSortType::Size; }));
    ASSERT_TRUE(waitUntil([&] { return rowNames().first() == u"b-small.txt"; }));

    const bool ascending = states->applied.sortOrder == FileOrderType::Ascending;
    const QStringList bySize {"b-small.txt", "c-middle.txt", "a-big.txt"};
    const QStringList bySizeDown {"a-big.txt", "c-middle.txt", "b-small.txt"};
    EXPECT_EQ(rowNames(), ascending ? bySize : bySizeDown);
    EXPECT_EQ(resets.count(), 0);
    const QModelIndexList rows = table()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(model()->itemAtRow(rows.first().row())->fullFileName, QStringLiteral("a-big.txt"));
    EXPECT_EQ(header->sortIndicatorSection(), sizeColumn);

    // A second click reverses the order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
    ASSERT_TRUE(waitUntil([&] { return rowNames().first() == u"a-big.txt"; }));
    EXPECT_EQ(states->applied.sortOrder, FileOrderType::Descending);
}

TEST_F(FilesViewFixture, openingAFolderAsksTheWindowToNavigateAndAFileOpensInItsApplication)
{
    RecordingLauncher launcher;
    temp.mkdir(QStringLiteral("Inner"));
    const QString note = temp.write(QStringLiteral("note.txt"), "text");
    showFolder(temp.path());

    const QPoint inner = cellCenter(rowOf(QStringLiteral("Inner")));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, inner);
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, inner);
    EXPECT_EQ(states->appendPath(), temp.filePath(QStringLiteral("Inner")));
    // The window moves only when the sidebar carries the request out.
    EXPECT_EQ(states->currDir()->destinationUrl.adjusted(QUrl::StripTrailingSlash),
        QUrl::fromLocalFile(temp.path()));

    table()->setFocus();
    table()->setCurrentIndex(model()->index(rowOf(QStringLiteral("note.txt")), 0));
    QTest::keyClick(table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !launcher.launches().isEmpty(); }));
    EXPECT_TRUE(launcher.launches().first().contains(QStringLiteral("arg=") + note));
}

TEST_F(FilesViewFixture, goingUpSelectsTheFolderThatWasShown)
{
    temp.mkdir(QStringLiteral("Child/Grandchild"));
    temp.write(QStringLiteral("other.txt"));
    showFolder(temp.filePath(QStringLiteral("Child")));
    EXPECT_EQ(rowNames(), QStringList {QStringLiteral("Grandchild")});

    QSignalSpy resets(model(), &QAbstractItemModel::modelAboutToBeReset);
    navigate(temp.path());
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("other.txt")); }));
    // A new location starts the rows over, once.
    EXPECT_EQ(resets.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return !table()->selectionModel()->selectedRows().isEmpty(); }));
    EXPECT_EQ(model()->itemAtRow(table()->selectionModel()->selectedRows().first().row())->fullFileName,
        QStringLiteral("Child"));
    EXPECT_FALSE(states->pendingSelectURLs);
}

TEST_F(FilesViewFixture, onlyTheLastOfQuickNavigationsIsPublished)
{
    temp.write(QStringLiteral("first/one.txt"));
    temp.write(QStringLiteral("second/two.txt"));
    temp.write(QStringLiteral("third/three.txt"));
    showFolder(temp.filePath(QStringLiteral("first")));
    QSignalSpy finished(view.get(), &FilesView::loadFinished);
    navigate(temp.filePath(QStringLiteral("second")));
    navigate(temp.filePath(QStringLiteral("third")));
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {QStringLiteral("three.txt")}; }));
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(rowNames(), QStringList {QStringLiteral("three.txt")});
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(states->applied.dirURL.adjusted(QUrl::StripTrailingSlash),
        QUrl::fromLocalFile(temp.filePath(QStringLiteral("third"))));
}

TEST_F(FilesViewFixture, aMissingFolderEmptiesTheArea)
{
    temp.write(QStringLiteral("a.txt"));
    showFolder(temp.path());
    const QString gone = temp.mkdir(QStringLiteral("gone"));
    QDir(gone).removeRecursively();
    navigate(gone);
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(rowNames().isEmpty());
    EXPECT_EQ(states->itemCount(), 0);
    EXPECT_FALSE(states->accessDenied());
    EXPECT_TRUE(view->tableHost()->emptyState()->isVisible());
}

TEST_F(FilesViewFixture, theHeaderMenuShowsAndHidesColumnsAndResetsTheLayout)
{
    temp.write(QStringLiteral("a.txt"));
    showFolder(temp.path());
    QHeaderView* header = table()->horizontalHeader();
    QMenu* menu = controller()->headerMenu();
    const QList<QAction*> actions = menu->actions();
    const auto action = [&](const QString& id) {
        for (QAction* item : actions) {
            if (item->objectName() == id)
                return item;
        }
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_TRUE(action(QStringLiteral("dateCreated")));
    // The columns are named for this desktop, not after another platform's file manager.
    for (QAction* item : actions)
        EXPECT_FALSE(item->text().contains(QLatin1String("Finder"))) << item->text().toStdString();
    EXPECT_FALSE(action(QStringLiteral("dateCreated"))->isChecked());
    EXPECT_TRUE(action(QStringLiteral("fileSize"))->isChecked());
    EXPECT_FALSE(action(QStringLiteral("fileName")));

    const int createdColumn = TableDataSource::columnOfId(QStringLiteral("dateCreated"));
    const int kindColumn = TableDataSource::columnOfId(QStringLiteral("fileType"));
    action(QStringLiteral("dateCreated"))->trigger();
    EXPECT_FALSE(header->isSectionHidden(createdColumn));
    ASSERT_TRUE(
        waitUntil([&] { return states->applied.tableSettings.contains(QStringLiteral("dateCreated")); }));
    EXPECT_FALSE(states->applied.tableSettings.value(QStringLiteral("dateCreated")).isHidden);

    // Kind dragged in front of Name; Reset Columns puts Name first and hides Date Created again.
    header->moveSection(header->visualIndex(kindColumn), 0);
    controller()->resetColumnLayout();
    EXPECT_EQ(header->visualIndex(0), 0);
    EXPECT_TRUE(header->isSectionHidden(createdColumn));
    EXPECT_FALSE(action(QStringLiteral("dateCreated"))->isChecked());
    // The name column's own width, which it fills beyond while the table has room.
    EXPECT_EQ(table()->nameColumnWidth(), 200);
    EXPECT_GE(header->sectionSize(0), 200);
    EXPECT_EQ(states->applied.tableSettings.value(QStringLiteral("fileName")).width, 200);
    EXPECT_FALSE(states->applied.tableSettings.value(QStringLiteral("fileName")).isHidden);
    EXPECT_TRUE(states->applied.tableSettings.value(QStringLiteral("dateCreated")).isHidden);
}

// A large folder shows rows of its first entries while the rest is read, then grows them by
// insertions into the whole sorted listing, the count so far shown meanwhile: the selection and the
// scroll position made on the first rows stay. The counts wait for the whole listing, and a refresh
// keeps the rows it has instead.
TEST_F(FilesViewFixture, aLargeFolderShowsItsFirstRowsThenGrowsThemIntoTheWholeListing)
{
    temp.write(QStringLiteral("small/one.txt"));
    const QString large = temp.mkdir(QStringLiteral("large"));
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(::close(::open(QFile::encodeName(large + QStringLiteral("/file %1").arg(i)).constData(),
                      O_CREAT | O_WRONLY | O_CLOEXEC, 0644)),
            0);
    showFolder(temp.filePath(QStringLiteral("small")));

    struct Shown
    {
        int rows;
        bool loading;
        qint64 itemCount;
        QStringList names;
    };
    QList<Shown> shown;
    QObject::connect(model(), &QAbstractItemModel::modelReset, view.get(), [&] {
        shown.append({model()->rowCount(), view->isLoading(), states->itemCount(), rowNames()});
    });
    // On the first rows, as the user would: one is selected and the table scrolled down a little.
    FileItemPtr selected;
    constexpr int scrolled = 120;
    QObject::connect(model(), &FileRowModel::rowsChanged, view.get(), [&] {
        if (selected || model()->rowCount() == 0 || !view->isLoading())
            return;
        selected = model()->itemAtRow(5);
        table()->selectionModel()->select(
            model()->index(5, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table()->verticalScrollBar()->setRange(0, 100000);
        table()->verticalScrollBar()->setValue(scrolled);
    });
    int insertedAfterFirstRows = 0;
    QObject::connect(model(), &QAbstractItemModel::rowsInserted, view.get(),
        [&] { insertedAfterFirstRows += selected != nullptr; });
    qint64 mostSoFar = 0;
    QObject::connect(states.get(), &States::itemCountChanged, view.get(),
        [&] { mostSoFar = std::max(mostSoFar, states->itemCount() < 0 ? states->itemCountSoFar() : 0); });
    QSignalSpy removedWhileGrowing(model(), &QAbstractItemModel::rowsRemoved);
    navigate(large);
    // Thousands of records read and checked by the model checker at every growth: on a loaded
    // machine under the sanitizers that takes longer than the fixture's usual wait.
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(model()->isConsistent());
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 5000; }));
    EXPECT_EQ(states->itemCount(), 5000);
    EXPECT_EQ(states->itemCountSoFar(), 0);

    const auto first = std::find_if(shown.begin(), shown.end(), [](const Shown& s) { return s.rows > 0; });
    ASSERT_NE(first, shown.end());
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const Shown& s) { return s.rows > 0; }), 1);
    EXPECT_TRUE(first->loading);
    EXPECT_LT(first->rows, 5000);
    EXPECT_EQ(first->itemCount, -1);
    const auto sortedByName = [](QStringList names) {
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return NameCollation::sortKey(a) < NameCollation::sortKey(b);
        });
        return names;
    };
    EXPECT_EQ(first->names, sortedByName(first->names));
    EXPECT_GE(mostSoFar, first->rows);

    EXPECT_GE(insertedAfterFirstRows, 1);
    EXPECT_EQ(removedWhileGrowing.count(), 0);
    EXPECT_EQ(rowNames(), sortedByName(rowNames()));
    ASSERT_TRUE(selected);
    ASSERT_TRUE(waitUntil([&] { return states->selection().size() == 1; }));
    EXPECT_EQ(states->selection().first(), selected);
    const QModelIndexList selectedRows = table()->selectionModel()->selectedRows();
    ASSERT_EQ(selectedRows.size(), 1);
    EXPECT_EQ(model()->itemAtRow(selectedRows.first().row()), selected);
    EXPECT_EQ(table()->verticalScrollBar()->value(), scrolled);

    shown.clear();
    QSignalSpy removed(model(), &QAbstractItemModel::rowsRemoved);
    states->setRefreshFolder(true);
    ASSERT_TRUE(waitForLoad());
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model()->rowCount(), 5000);

    // Rows that are shown are never covered by the loading indicator.
    states->setItemCount(-1);
    EXPECT_FALSE(view->tableHost()->loadingIndicator()->isVisible());
}

// The table lays its column headers out only once it shows. The layers over its rows stay below
// the headers, whether the window opened on the table or came to it from another view.
TEST_F(FilesViewFixture, theLayersOverTheTableStayBelowItsColumnHeaders)
{
    showFolder(temp.path());
    const auto restore = qScopeGuard([&] { states->setViewType(FileViewType::Table); });
    FilesEmptyState* empty = view->tableHost()->emptyState();
    const auto below = [&] {
        QCoreApplication::processEvents();
        const int header = table()->horizontalHeader()->height();
        EXPECT_GT(header, 0);
        EXPECT_EQ(empty->geometry().top(), header);
        EXPECT_EQ(empty->geometry().bottom(), view->tableHost()->rect().bottom());
    };
    ASSERT_TRUE(empty->isVisible());
    below();
    states->setViewType(FileViewType::Icons);
    ASSERT_TRUE(waitUntil([&] { return !view->tableHost()->isVisible(); }));
    view->resize(900, 560);
    QCoreApplication::processEvents();
    states->setViewType(FileViewType::Table);
    ASSERT_TRUE(waitUntil([&] { return empty->isVisible(); }));
    below();
}

// Items moved to the Trash, or removed by another program, leave the selection, and the status
// count follows the rows that stay, in each view over the window's rows.
// A window's first frame builds only the view it shows: each other one is built, once, when it first
// shows, and told to the window.
TEST_F(FilesViewFixture, eachViewIsBuiltWhenItFirstShows)
{
    temp.write(QStringLiteral("a.txt"), "a");
    showFolder(temp.path());
    // The view type is kept in the shared settings: later tests expect the table.
    const auto restore = qScopeGuard([&] { states->setViewType(FileViewType::Table); });
    ASSERT_TRUE(view->tableHost()->isVisible());
    const auto built = [&] {
        return std::array {view->findChildren<FilesList*>().size(), view->findChildren<FilesGrid*>().size(),
            view->findChildren<FilesGalleryView*>().size()};
    };
    EXPECT_EQ(built(), (std::array<qsizetype, 3> {0, 0, 0}));
    QSignalSpy added(view.get(), &FilesView::hostAdded);
    const struct
    {
        FileViewType type;
        std::array<qsizetype, 3> built;
    } cases[] {
        {FileViewType::List, {1, 0, 0}},
        {FileViewType::Icons, {1, 1, 0}},
        {FileViewType::Gallery, {1, 1, 1}},
        {FileViewType::List, {1, 1, 1}},
    };
    QWidget* before = view->focusProxy();
    for (const auto& step : cases) {
        SCOPED_TRACE(int(step.type));
        states->setViewType(step.type);
        ASSERT_TRUE(waitUntil([&] {
            QWidget* shown = view->focusProxy();
            return shown && shown != before && shown->isVisible();
        }));
        before = view->focusProxy();
        EXPECT_FALSE(view->tableHost()->isVisible());
        EXPECT_EQ(built(), step.built);
        EXPECT_EQ(added.size(), std::count(step.built.begin(), step.built.end(), 1));
    }
    // Asked for, the one host never shown is built too, hidden.
    EXPECT_FALSE(view->archiveHost()->isVisible());
    EXPECT_EQ(added.size(), 4);
}

TEST_F(FilesViewFixture, removedItemsLeaveTheSelectedCount)
{
    // The operations' notices reach the shown folder through the shared monitor.
    if (!DirMonitor2::shared())
        DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    // A Trash of the test's own, on the volume of its folders.
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.filePath(QStringLiteral("data"))));
    const auto restore = qScopeGuard([&] {
        EXPECT_TRUE(
            waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, std::chrono::seconds(30)));
        qputenv("XDG_DATA_HOME", savedDataHome);
        // The view type is kept in the shared settings: later tests expect the table.
        states->setViewType(FileViewType::Table);
    });
    const QStringList names {"a.txt", "b", "c.txt", "d", "e.txt"};
    const QStringList kept {QStringLiteral("c.txt")};
    for (const FileViewType type : {FileViewType::Table, FileViewType::List, FileViewType::Icons}) {
        for (const bool byCommand : {true, false}) {
            SCOPED_TRACE(
                testing::Message() << "view " << int(type) << (byCommand ? " by Trash" : " by another"));
            const QString folder = QStringLiteral("case%1%2").arg(int(type)).arg(byCommand);
            for (const QString& name : names) {
                if (name.contains(u'.'))
                    temp.write(folder + u'/' + name, "x");
                else
                    temp.mkdir(folder + u'/' + name);
            }
            showFolder(temp.filePath(folder));
            states->setViewType(type);
            QWidget* shown = view->focusProxy();
            ASSERT_TRUE(waitUntil([&] { return shown && shown->isVisible(); }));
            auto* itemView = qobject_cast<QAbstractItemView*>(shown);
            if (!itemView)
                itemView = shown->findChild<QAbstractItemView*>();
            ASSERT_TRUE(itemView);
            itemView->setFocus();
            QItemSelection selection;
            for (const QString& name : names) {
                if (!kept.contains(name))
                    selection.select(model()->index(rowOf(name), 0), model()->index(rowOf(name), 0));
            }
            model()->selectionModel()->select(
                selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            ASSERT_TRUE(waitUntil([&] { return states->selectedCount() == 4; }));
            if (byCommand) {
                ASSERT_TRUE(CommandRouter::sendAction(Command::trash, {}, itemView));
            } else {
                // Gone in one burst that the monitor names.
                EntryChanges changes {false, {}};
                for (const QString& name : names) {
                    if (!kept.contains(name)) {
                        const QString path = temp.filePath(folder + u'/' + name);
                        ASSERT_TRUE(
                            QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
                        changes.names.insert(name.toUtf8());
                    }
                }
                view->folderMonitor()->incrementFolderDidChange(changes);
            }
            ASSERT_TRUE(waitUntil([&] { return rowNames() == kept; }, std::chrono::seconds(10)))
                << rowNames().join(u',').toStdString();
            spinEventLoop(std::chrono::milliseconds(50));
            EXPECT_EQ(states->itemCount(), 1);
            EXPECT_TRUE(selectedNames().isEmpty() || selectedNames() == kept)
                << selectedNames().join(u',').toStdString();
            EXPECT_EQ(states->selectedCount(), qint64(states->selection().size()));
        }
    }
}

// A click on one item of several selects it alone; a slow click on the one selected item opens its
// rename field once the pointer rests there, while a key typed before that, or moving away, gives
// the rename up (the key selects by typing).
TEST_F(FilesViewFixture, aSlowClickRenamesTheOneSelectedItemAndAClickInASelectionSelectsItAlone)
{
    for (const char* name : {"apple.txt", "banana.txt", "cherry.txt"})
        temp.write(QString::fromLatin1(name));
    showFolder(temp.path());
    struct Case
    {
        const char* name;
        FileViewType type;
    };
    const Case cases[]
        = {{"table", FileViewType::Table}, {"icons", FileViewType::Icons}, {"list", FileViewType::List}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states->setViewType(c.type);
        QAbstractItemView* itemView = shownView(c.type).first;
        FileView* host = shownView(c.type).second;
        ASSERT_TRUE(waitUntil([&] { return itemView->isVisible(); }));
        itemView->setFocus();
        const int nameColumn
            = c.type == FileViewType::Table ? TableDataSource::columnOfId(QStringLiteral("fileName")) : 0;
        const auto nameAt = [&](const char* name) {
            const QRect cell
                = itemView->visualRect(model()->index(rowOf(QString::fromLatin1(name)), nameColumn));
            return c.type == FileViewType::Icons ? CollectionItem::nameRect(QRectF(cell)).center().toPoint()
                                                 : cell.center();
        };
        const auto click = [&](const char* name, Qt::KeyboardModifiers modifiers = {}) {
            QTest::mouseClick(itemView->viewport(), Qt::LeftButton, modifiers, nameAt(name));
        };
        const auto pending = [&] { return host->inputController->isRenamePending(); };

        click("apple.txt");
        click("banana.txt", Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"apple.txt", "banana.txt"}; }));
        click("banana.txt");
        EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"banana.txt"}; }));
        EXPECT_FALSE(pending());

        click("banana.txt");
        EXPECT_TRUE(pending());
        ASSERT_TRUE(waitUntil([&] { return host->isEditing; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !host->isEditing; }));

        itemView->setFocus();
        click("banana.txt");
        ASSERT_TRUE(pending());
        QTest::keyClicks(itemView, QStringLiteral("ch"));
        EXPECT_FALSE(pending());
        EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"cherry.txt"}; }));
        EXPECT_FALSE(host->isEditing);

        click("cherry.txt");
        ASSERT_TRUE(pending());
        QTest::mouseMove(itemView->viewport(), nameAt("apple.txt"));
        EXPECT_FALSE(pending());
        EXPECT_FALSE(host->isEditing);
        EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("banana.txt"))));
    }
}

// Names are shown and renamed as they are: in every view, F2 and Return with nothing typed leave each
// name byte for byte, whatever it holds, and a colon typed into a name is kept.
TEST_F(FilesViewFixture, f2AndReturnLeaveEveryNameAsItIsInEveryViewAndATypedColonStays)
{
    if (!DirMonitor2::shared())
        DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    QStringList expected {QStringLiteral("10:00 log.txt"), QStringLiteral("a\tb"),
        QStringLiteral("two\nlines"), QStringLiteral("a\u200Bb")};
    const QStringList kept = expected;
    for (const QString& name : kept)
        temp.write(name, "x");
    QString marker = QStringLiteral("marker.txt");
    temp.write(marker, "m");
    expected << marker;
    showFolder(temp.path());
    // The view type is kept in the shared settings: later tests expect the table.
    const auto restore = qScopeGuard([&] { states->setViewType(FileViewType::Table); });
    const auto onDisk = [&] {
        QStringList names = QDir(temp.path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    const auto rowNamed = [&](const QString& name) {
        const QList<FileItemPtr> items = model()->items();
        for (qsizetype row = 0; row < items.size(); ++row) {
            if (items[row]->url.name() == name)
                return int(row);
        }
        return -1;
    };
    const struct
    {
        const char* name;
        FileViewType type;
    } cases[] {{"table", FileViewType::Table}, {"list", FileViewType::List}, {"icons", FileViewType::Icons},
        {"gallery", FileViewType::Gallery}};
    int renames = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        states->setViewType(c.type);
        QAbstractItemView* itemView = shownView(c.type).first;
        FileView* host = shownView(c.type).second;
        ASSERT_TRUE(waitUntil([&] { return itemView->isVisible(); }));
        // Selects the item and asks for Rename (F2): a reload the last edit held back may replace the
        // rows between the two, and the next try comes after the double-click interval.
        const auto startRename = [&](const QString& name) {
            for (int attempt = 0; attempt < 5; ++attempt) {
                if (!waitUntil([&] { return rowNamed(name) >= 0 && !view->isLoading(); }))
                    return false;
                itemView->setFocus();
                itemView->selectionModel()->setCurrentIndex(model()->index(rowNamed(name), 0),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                CommandRouter::sendAction(Command::rename, {}, itemView);
                if (waitUntil([&] { return host->isEditing && QApplication::focusWidget() != itemView; },
                        std::chrono::milliseconds(1000)))
                    return true;
            }
            return false;
        };
        for (const QString& name : kept) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(startRename(name));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            ASSERT_TRUE(waitUntil([&] { return !host->isEditing; }));
        }
        // A typed name keeps its colon; the rename ends after any the Returns above could have asked.
        ASSERT_TRUE(startRename(marker));
        QWidget* field = QApplication::focusWidget();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        const QString typed = QStringLiteral("m 10:0%1.txt").arg(++renames);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        expected.replace(expected.indexOf(marker), typed);
        marker = typed;
        ASSERT_TRUE(waitUntil([&] { return rowNamed(marker) >= 0; }));
        QStringList sorted = expected;
        sorted.sort();
        EXPECT_EQ(onDisk(), sorted);
    }
}

namespace {

// A view that counts how often it is asked where an item stands.
template <typename View> class CountingView : public View
{
public:
    using View::View;
    QRect visualRect(const QModelIndex& index) const override
    {
        ++asked;
        return View::visualRect(index);
    }
    mutable int asked = 0;
};

template <typename View> int rectsAskedOnRedraw(States* states, FileRowModel* rows, FolderListing* listing)
{
    CountingView<View> view(states, rows);
    view.resize(800, 500);
    view.show();
    // Laid out and drawn once, so that a change of the rows would be drawn at once.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    view.asked = 0;
    listing->redraw();
    return view.asked;
}

} // namespace

// A change of every row (the pictures when another view takes over) draws the list, the grid and
// the gallery again without asking where each changed row stands: for each of its columns, that held
// the interface for a second in a large folder.
TEST_F(FilesViewFixture, aChangeOfEveryRowIsDrawnWithoutPlacingEachRow)
{
    constexpr int count = 2000;
    for (int i = 0; i < count; ++i)
        temp.write(QStringLiteral("file %1.txt").arg(i, 4, 10, QLatin1Char('0')));
    showFolder(temp.path());
    ASSERT_EQ(model()->rowCount(), count);
    const std::pair<const char*, std::function<int()>> views[] = {
        {"list", [&] { return rectsAskedOnRedraw<FilesList>(states.get(), model(), view->listing()); }},
        {"grid",
            [&] { return rectsAskedOnRedraw<MyCollectionView>(states.get(), model(), view->listing()); }},
        {"gallery",
            [&] { return rectsAskedOnRedraw<GalleryStripe>(states.get(), model(), view->listing()); }},
    };
    for (const auto& [name, asked] : views)
        EXPECT_LT(asked(), count / 10) << name;
}
