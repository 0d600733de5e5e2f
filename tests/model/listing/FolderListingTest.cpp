#include "ListingFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "model/files/TagChanges.h"
#include "model/files/TagVocabulary.h"
#include "platform/DispatchQueue.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTimer>

// A window's listing lists a real folder, sorted and counted, and publishes its rows through the
// list's change notices without any widget in the process.
TEST_F(ListingFixture, listsAFolderAndPublishesRowsWithoutAWidget)
{
    temp.write(QStringLiteral("b.txt"), "bb");
    temp.write(QStringLiteral("a.txt"), "a");
    temp.mkdir(QStringLiteral("c"));
    temp.write(QStringLiteral(".hidden-file"), "h");
    states = std::make_unique<States>(Preferences::shared());
    startAt(*states, folderNode(temp.path()));
    listing = std::make_unique<FolderListing>(states.get());
    QList<FileListChange> changes;
    QObject::connect(listing->fileList().get(), &FileList::filteredChanged,
        [&](const FileListChange& change) { changes.append(change); });
    QSignalSpy finished(listing.get(), &FolderListing::loadFinished);
    // Nothing is read before the window's file area asks for it.
    EXPECT_FALSE(listing->isLoading());
    listing->start();
    EXPECT_TRUE(listing->isLoading());
    ASSERT_TRUE(waitForLoad());

    // Folders first, as the stored defaults ask.
    EXPECT_EQ(rowNames(), (QStringList {"c", "a.txt", "b.txt"}));
    EXPECT_EQ(states->itemCount(), 3);
    EXPECT_EQ(finished.size(), 1);
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_TRUE(changes.last().reset);
    ASSERT_TRUE(listing->listedLocation());
    EXPECT_EQ(QDir::cleanPath(listing->listedLocation()->destinationUrl.toLocalFile()), temp.path());
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

// Going up from a folder whose name is not UTF-8, in a folder of such a name, selects the folder
// left and not the look-alike beside it that a conversion to text and back names.
TEST_F(ListingFixture, goingUpSelectsTheFolderLeftWhateverBytesItsNameHolds)
{
    const QString parent = temp.mkdir(decodedFileName("dossier\xe9"));
    const QString child = temp.mkdir(decodedFileName("dossier\xe9/caf\xe9"));
    temp.mkdir(decodedFileName("dossier\xe9/") + displayedFileName(decodedFileName("caf\xe9")));
    showFolder(child);
    navigate(parent);
    ASSERT_TRUE(waitUntil([&] { return states->pendingSelectURLs.has_value(); }));
    const QList<QUrl> selected = *states->pendingSelectURLs;
    ASSERT_EQ(selected.size(), 2);
    for (const QUrl& url : selected)
        EXPECT_EQ(QDir::cleanPath(localFilePath(url)), child) << url.toString().toStdString();
}

// A file that appears while the folder is listed is read and inserted as a row, not by a new listing;
// a change of the sort order moves the rows.
TEST_F(ListingFixture, followsTheFolderAndItsSortOrder)
{
    temp.write(QStringLiteral("a.txt"), "a");
    temp.write(QStringLiteral("c.txt"), "c");
    showFolder(temp.path());
    QSignalSpy finished(listing.get(), &FolderListing::loadFinished);
    QList<FileListChange> changes;
    QObject::connect(listing->fileList().get(), &FileList::filteredChanged,
        [&](const FileListChange& change) { changes.append(change); });

    temp.write(QStringLiteral("b.txt"), "b");
    listing->folderMonitor()->incrementFolderDidChange(EntryChanges {false, {"b.txt"}});
    ASSERT_TRUE(waitUntil([&] { return rowNames().size() == 3; }));
    EXPECT_EQ(rowNames(), (QStringList {"a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(finished.isEmpty());
    const auto inserted = [&](const FileListChange& change) {
        return change.inserted == QList<ItemRange> {{1, 1}};
    };
    EXPECT_EQ(std::count_if(changes.cbegin(), changes.cend(), inserted), 1);
    EXPECT_TRUE(
        std::none_of(changes.cbegin(), changes.cend(), [](const FileListChange& c) { return c.reset; }));
    EXPECT_EQ(states->itemCount(), 3);

    changes.clear();
    states->setSortOrder(FileOrderType::Descending);
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {"c.txt", "b.txt", "a.txt"}; }));
    EXPECT_TRUE(
        std::any_of(changes.cbegin(), changes.cend(), [](const FileListChange& c) { return c.reordered; }));
    EXPECT_TRUE(
        std::none_of(changes.cbegin(), changes.cend(), [](const FileListChange& c) { return c.reset; }));
}

// The rating and the comment are read for the view the window shows: while the table shows, whatever
// view type is chosen, its shown columns get their values; with no view that has columns, they are
// not read.
TEST_F(ListingFixture, theExtrasLoaderReadsWhatTheShownViewNeeds)
{
    const QString rated = temp.write(QStringLiteral("rated.txt"), "r");
    ExtendedAttributes::set(rated, starRatingAttributeName, *PropertyList::serialize(qint64(4)));
    const struct
    {
        std::optional<FileViewType> shown;
        bool read;
    } cases[] = {
        {FileViewType::Table, true},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        states = std::make_unique<States>(Preferences::shared());
        startAt(*states, folderNode(temp.path()));
        // The table's rating column shows, while the chosen type has no view yet.
        ColumnSettingsMap columns = states->applied.tableSettings;
        columns[QStringLiteral("rating")] = ColumnSettings {100, false, qint64(columns.size())};
        states->setTableColumnOptions(columns);
        states->setViewType(FileViewType::List);
        listing = std::make_unique<FolderListing>(states.get());
        listing->setShownView(c.shown);
        listing->start();
        ASSERT_TRUE(waitForLoad());
        ASSERT_TRUE(record(QStringLiteral("rated.txt")));
        if (c.read) {
            EXPECT_TRUE(waitUntil([&] { return record(QStringLiteral("rated.txt"))->starRating == 4; }));
        } else {
            QTest::qWait(300);
            EXPECT_EQ(record(QStringLiteral("rated.txt"))->starRating, 0);
        }
        listing.reset();
    }
}

// Sorting by date and then by size keeps the date behind the size: files of one size follow their
// dates, not their names.
TEST_F(ListingFixture, aNewSortKeepsTheEarlierOneForTies)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct
    {
        const char* name;
        QByteArray data;
        int daysOld;
    } files[] = {{"a.txt", "12", 3}, {"b.txt", "12", 1}, {"c.txt", "1", 2}, {"d.txt", "12", 2}};
    for (const auto& file : files) {
        const QString path = temp.write(QString::fromLatin1(file.name), file.data);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addDays(-file.daysOld), QFileDevice::FileModificationTime));
    }
    showFolder(temp.path());
    states->setSorting(FileSortType::DateModified);
    states->setSortOrder(FileOrderType::Descending);
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {"b.txt", "c.txt", "d.txt", "a.txt"}; }));
    states->setSorting(FileSortType::Size);
    states->setSortOrder(FileOrderType::Ascending);
    ASSERT_TRUE(waitUntil([&] { return rowNames().first() == "c.txt"; }));
    EXPECT_EQ(rowNames(), (QStringList {"c.txt", "b.txt", "d.txt", "a.txt"}));
    ASSERT_GE(states->sortDescriptors.size(), 2);
    EXPECT_EQ(states->sortDescriptors.mid(0, 2),
        (QList<SortDescriptor> {{"fileSize", true}, {"dateModified", false}}));

    // Hiding the date column drops it: the name decides again.
    ColumnSettingsMap layout;
    layout.insert(QStringLiteral("dateModified"), ColumnSettings {140, true, 3});
    states->setTableColumnOptions(layout);
    states->setSortOrder(FileOrderType::Ascending);
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {"c.txt", "a.txt", "b.txt", "d.txt"}; }));
}

// A tag set from this window (or by another program) shows on its row at once: the folder's monitor
// reports the attribute change, the entry is read again with its tags, and the row's change notice
// names it, without a reload of the list.
TEST_F(ListingFixture, aTagChangeUpdatesItsRowAtOnce)
{
    ASSERT_EQ(DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/"))).start(), std::nullopt);
    const QString path = temp.write(QStringLiteral("note.txt"), "x");
    temp.write(QStringLiteral("other.txt"), "y");
    showFolder(temp.path());
    QList<FileListChange> changes;
    QObject::connect(listing->fileList().get(), &FileList::filteredChanged,
        [&](const FileListChange& change) { changes.append(change); });
    const auto listed = [&] { return listing->fileList()->filtered().first(); };
    // The folder's watch is in place once a new file shows through it. The watch is placed in the
    // background, perhaps after a first probe was written, so a new probe goes in now and then.
    int probes = 0;
    QElapsedTimer sinceProbe;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList names = rowNames();
            if (std::any_of(names.cbegin(), names.cend(),
                    [](const QString& name) { return name.startsWith(QStringLiteral("zz-probe")); }))
                return true;
            if (!sinceProbe.isValid() || sinceProbe.elapsed() > 500) {
                temp.write(QStringLiteral("zz-probe%1.txt").arg(++probes), "p");
                sinceProbe.start();
            }
            return false;
        },
        std::chrono::seconds(20)));

    ASSERT_TRUE(FileItem::changeColorTag(
        {ColorTagChange {QUrl::fromLocalFile(path), true, std::nullopt}}, 2, *states));
    ASSERT_TRUE(waitUntil([&] { return listed()->colorTagNumbers().contains(2); }, std::chrono::seconds(20)));
    ASSERT_TRUE(FileItem::changeTextTag(
        {TextTagChange {QUrl::fromLocalFile(path), true}}, QStringLiteral("Draft"), *states));
    ASSERT_TRUE(waitUntil(
        [&] { return listed()->tags().contains(QStringLiteral("Draft")); }, std::chrono::seconds(20)));
    EXPECT_TRUE(std::any_of(changes.cbegin(), changes.cend(), [](const FileListChange& c) {
        return c.changed == QList<ItemRange> {{0, 1}};
    }));
    EXPECT_TRUE(
        std::none_of(changes.cbegin(), changes.cend(), [](const FileListChange& c) { return c.reset; }));
}

// The pixel size of pictures comes from their headers: for the shown column, and before the rows
// show when the folder is sorted by it.
TEST_F(ListingFixture, picturesTakeTheirPixelSizeFromTheirHeaders)
{
    ASSERT_TRUE(QImage(30, 20, QImage::Format_RGB32).save(temp.filePath(QStringLiteral("wide.png"))));
    ASSERT_TRUE(QImage(8, 40, QImage::Format_RGB32).save(temp.filePath(QStringLiteral("tall.jpg"))));
    temp.write(QStringLiteral("text.txt"), "t");
    const auto pixels = [&](const char* name) {
        const FileItemPtr item = record(QString::fromLatin1(name));
        return item && item->imPixelWidth && item->imPixelHeight
            ? QSize(int(*item->imPixelWidth), int(*item->imPixelHeight))
            : QSize();
    };

    // The column shows.
    states = std::make_unique<States>(Preferences::shared());
    startAt(*states, folderNode(temp.path()));
    ColumnSettingsMap columns = states->applied.tableSettings;
    columns[QStringLiteral("pixelSize")] = ColumnSettings {90, false, qint64(columns.size())};
    states->setTableColumnOptions(columns);
    listing = std::make_unique<FolderListing>(states.get());
    listing->setShownView(FileViewType::Table);
    listing->start();
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(waitUntil([&] { return pixels("wide.png").isValid() && pixels("tall.jpg").isValid(); }));
    EXPECT_EQ(pixels("wide.png"), QSize(30, 20));
    EXPECT_EQ(pixels("tall.jpg"), QSize(8, 40));
    EXPECT_FALSE(pixels("text.txt").isValid());
    listing.reset();

    // Sorted by pixel count, with the column hidden.
    states = std::make_unique<States>(Preferences::shared());
    startAt(*states, folderNode(temp.path()));
    states->setTableColumnOptions({});
    states->setSorting(FileSortType::PixelSize);
    listing = std::make_unique<FolderListing>(states.get());
    listing->start();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(pixels("wide.png"), QSize(30, 20));
    EXPECT_EQ(rowNames(), (QStringList {"text.txt", "tall.jpg", "wide.png"}));
}

// The settings the rows are made or drawn with reach a listed folder at once: names are read again
// when extensions are hidden or shown, and the texts or pictures are drawn again for the others.
TEST_F(ListingFixture, displaySettingsReachTheListedRows)
{
    temp.write(QStringLiteral("notes.txt"), "n");
    showFolder(temp.path());
    ASSERT_TRUE(record(QStringLiteral("notes.txt")));
    EXPECT_EQ(record(QStringLiteral("notes.txt"))->fileName, QStringLiteral("notes.txt"));
    Preferences& preferences = Preferences::shared();
    const ShowExtension before = preferences.showExtension();
    const bool bold = preferences.boldChanges();
    const qint64 folderThumbnails = preferences.folderThumbnails();

    preferences.setShowExtension(ShowExtension::Hide);
    EXPECT_TRUE(waitUntil([&] {
        const FileItemPtr notes = record(QStringLiteral("notes.txt"));
        return notes && notes->fileName == QStringLiteral("notes");
    }));
    preferences.setShowExtension(ShowExtension::Show);
    EXPECT_TRUE(waitUntil([&] {
        const FileItemPtr notes = record(QStringLiteral("notes.txt"));
        return notes && notes->fileName == QStringLiteral("notes.txt");
    }));

    QList<FileListChange> changes;
    QObject::connect(listing->fileList().get(), &FileList::filteredChanged,
        [&](const FileListChange& change) { changes.append(change); });
    preferences.setBoldChanges(!bold);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.last().values, FileValues(FileValue::Texts));
    preferences.setFolderThumbnails(folderThumbnails == 2 ? 3 : 2);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.last().values, FileValues(FileValue::Picture));
    // A setting the rows are not drawn with draws nothing again.
    preferences.setTreeGap(preferences.treeGap());
    EXPECT_EQ(changes.size(), 2);

    preferences.setShowExtension(before);
    preferences.setBoldChanges(bold);
    preferences.setFolderThumbnails(folderThumbnails);
}

// Files made at any moment around a folder's first read show, however large the folder: while the
// read is queued, when its first rows show, when it is published and on the turn after. The folder
// is watched before it is read, so what the read missed comes as a change.
TEST_F(ListingFixture, filesMadeAroundTheFirstReadAreListed)
{
    ASSERT_EQ(DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/"))).start(), std::nullopt);
    for (const int count : {3, 300, 5000}) {
        SCOPED_TRACE(count);
        const QString folder = temp.mkdir(QStringLiteral("f%1").arg(count));
        for (int i = 0; i < count; ++i)
            temp.write(QStringLiteral("f%1/old-%2").arg(count).arg(i));
        const auto make
            = [&](const char* name) { temp.write(QStringLiteral("f%1/%2").arg(count).arg(name)); };

        listing.reset();
        states = std::make_unique<States>(Preferences::shared());
        startAt(*states, folderNode(folder));
        listing = std::make_unique<FolderListing>(states.get());
        bool firstRows = false;
        const auto rowsShown = QObject::connect(listing->fileList().get(), &FileList::filteredChanged, [&] {
            if (!std::exchange(firstRows, true))
                make("new-at-first-rows");
        });
        const auto published = QObject::connect(listing.get(), &FolderListing::loadFinished, [&] {
            make("new-at-publish");
            QTimer::singleShot(0, [&] { make("new-after-publish"); });
        });
        listing->start();
        make("new-while-queued");
        ASSERT_TRUE(waitForLoad());
        QObject::disconnect(rowsShown);
        QObject::disconnect(published);
        const QStringList made {
            "new-while-queued", "new-at-first-rows", "new-at-publish", "new-after-publish"};
        EXPECT_TRUE(waitUntil(
            [&] {
                const QStringList names = rowNames();
                return std::all_of(
                    made.cbegin(), made.cend(), [&](const QString& n) { return names.contains(n); });
            },
            std::chrono::seconds(20)))
            << rowNames().filter(QStringLiteral("new-")).join(u' ').toStdString();
        EXPECT_EQ(rowNames().size(), count + made.size());
    }
}

// The first rows a large folder shows are its listing's first rows, and they stay in front while the
// rest comes in, even when the entries read last sort first (names made from the last to the first,
// a folder made last that the folders-first order puts on top): a view never reshuffles under the
// user. Grouped, the rows wait for the whole listing.
TEST_F(ListingFixture, theFirstRowsShownAreTheListingsFirstRows)
{
    const QString folder = temp.mkdir(QStringLiteral("large"));
    for (int i = 19999; i >= 0; --i)
        temp.write(QStringLiteral("large/Report %1").arg(i));
    temp.mkdir(QStringLiteral("large/zz folder"));
    for (const FileGroupType grouping : {FileGroupType::None, FileGroupType::Kind}) {
        SCOPED_TRACE(int(grouping));
        listing.reset();
        states = std::make_unique<States>(Preferences::shared());
        startAt(*states, folderNode(folder));
        states->grouping1.setValue(grouping);
        listing = std::make_unique<FolderListing>(states.get());
        QList<QStringList> shown;
        QObject::connect(listing->fileList().get(), &FileList::filteredChanged, [&] {
            if (listing->isLoading() && listing->fileList()->count() > 0)
                shown.append(rowNames());
        });
        listing->start();
        ASSERT_TRUE(waitForLoad());
        const QStringList listed = rowNames();
        ASSERT_EQ(listed.size(), 20001);
        EXPECT_EQ(listed.first(), QStringLiteral("zz folder"));
        EXPECT_EQ(listed.at(1), QStringLiteral("Report 0"));
        if (grouping != FileGroupType::None) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        ASSERT_FALSE(shown.isEmpty());
        const qsizetype firstRows = shown.first().size();
        EXPECT_LT(firstRows, listed.size());
        for (const QStringList& rows : std::as_const(shown))
            EXPECT_EQ(rows.first(firstRows), listed.first(firstRows));
    }
}

// A window about to show waits for the read of the folder it opens to hand over its rows, and shows
// them with no turn of the event loop: its first frame holds them. The wait ends when they are
// handed, not at its limit, and with no such read under way it returns at once.
TEST_F(ListingFixture, aWindowAboutToShowWaitsForTheRowsOfTheFolderItOpens)
{
    temp.write(QStringLiteral("b.txt"), "b");
    temp.write(QStringLiteral("a.txt"), "a");
    states = std::make_unique<States>(Preferences::shared());
    startAt(*states, folderNode(temp.path()));
    listing = std::make_unique<FolderListing>(states.get());
    listing->start();
    const auto waited = [&] {
        QElapsedTimer clock;
        clock.start();
        listing->waitForOpeningRows(std::chrono::seconds(60));
        return std::chrono::milliseconds(clock.elapsed());
    };
    EXPECT_LT(waited(), std::chrono::seconds(30));
    DispatchQueue::main().runWaitingFirst();
    EXPECT_EQ(rowNames(), (QStringList {"a.txt", "b.txt"}));

    ASSERT_TRUE(waitForLoad());
    listing->reload();
    EXPECT_LT(waited(), std::chrono::seconds(30));
    ASSERT_TRUE(waitForLoad());
}
