#include "FilesViewFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "model/files/MergedListings.h"
#include "model/listing/TableColumns.h"
#include "model/operations/TrashState.h"
#include "model/prefs/DateFormatter.h"
#include "model/utilities/PathHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "views/info/InfoSection.h"
#include "views/info/ItemDetailsSections.h"
#include "views/info/ItemHeader.h"

#include <QDir>
#include <QScopeGuard>

namespace {

// Puts a record's deletion date back as another program might have written it.
void setDeletionDate(const QString& trashedItem, const QDateTime& date)
{
    const QString trash = *Trash::trashDirectoryOf(trashedItem);
    const QString info = Trash::infoPathForItem(trash, QFileInfo(trashedItem).fileName());
    Trash::TrashInfo record = *Trash::readTrashInfo(info);
    record.deletionDate = date;
    QFile file(info);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Trash::trashInfoContents(record));
}

} // namespace

// The Trash in the table: each item shows when it was deleted and the folder it came from, read
// from the records that moving it there wrote; both columns sort, are offered in the header's menu
// there and nowhere else, and the info panel names both. Empty Trash follows what the Trash holds.
TEST_F(FilesViewFixture, theTrashShowsWhenEachItemWasDeletedAndWhereItCameFrom)
{
    // The desktop's change notices, as the application follows them.
    ASSERT_EQ(DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/"))).start(), std::nullopt);
    const QString trash = standardizedPath(Trash::homeTrashFilesPath());
    ASSERT_EQ(userTrashPath(), trash);
    // The program's own data folder: nothing of other tests stays in its Trash.
    QDir(QFileInfo(trash).path()).removeRecursively();
    QDir().mkpath(trash);
    const auto emptied = qScopeGuard([&] { QDir(QFileInfo(trash).path()).removeRecursively(); });

    showFolder(trash);
    EXPECT_TRUE(waitUntil([] { return TrashState::shared().isEmpty() == true; }));
    const int deleted = TableDataSource::columnOfId(QStringLiteral("dateDeleted"));
    const int original = TableDataSource::columnOfId(QStringLiteral("originalLocation"));
    QHeaderView* header = table()->horizontalHeader();
    EXPECT_FALSE(header->isSectionHidden(deleted));
    EXPECT_FALSE(header->isSectionHidden(original));

    // Two files from different folders, moved there by the Trash's own road.
    const QString reports = temp.mkdir(QStringLiteral("Reports"));
    const QString photos = temp.mkdir(QStringLiteral("Photos"));
    const QString older = Trash::moveToTrash(temp.write(QStringLiteral("Reports/older.txt"), "o"));
    const QString newer = Trash::moveToTrash(temp.write(QStringLiteral("Photos/newer.png"), "n"));
    setDeletionDate(older, QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    setDeletionDate(newer, QDateTime(QDate(2026, 11, 20), QTime(17, 5)));
    // The shown Trash follows, and so does what Empty Trash knows of it.
    ASSERT_TRUE(waitUntil([&] { return rowNames().size() == 2; }, std::chrono::seconds(20)))
        << rowNames().join(u',').toStdString();
    EXPECT_TRUE(waitUntil([] { return TrashState::shared().isEmpty() == false; }));

    const std::shared_ptr<DateFormatter> dates = Preferences::shared().dateFormatter();
    const struct
    {
        QString name;
        QString folder;
        QDateTime date;
    } expected[] = {{QStringLiteral("older.txt"), reports, QDateTime(QDate(2026, 3, 1), QTime(9, 30))},
        {QStringLiteral("newer.png"), photos, QDateTime(QDate(2026, 11, 20), QTime(17, 5))}};
    for (const auto& e : expected) {
        const int row = rowOf(e.name);
        ASSERT_GE(row, 0) << e.name.toStdString();
        EXPECT_EQ(model()->index(row, original).data().toString(), e.folder);
        EXPECT_EQ(model()->index(row, original).data(Qt::ToolTipRole).toString(), e.folder + u'/' + e.name);
        EXPECT_EQ(model()->index(row, deleted).data().toString(), dates->string(e.date));
    }

    // A click on a header sorts by it, both ways.
    const struct
    {
        int column;
        Qt::SortOrder order;
        QStringList names;
    } sorts[] = {{deleted, Qt::AscendingOrder, {"older.txt", "newer.png"}},
        {deleted, Qt::DescendingOrder, {"newer.png", "older.txt"}},
        {original, Qt::AscendingOrder, {"newer.png", "older.txt"}},
        {original, Qt::DescendingOrder, {"older.txt", "newer.png"}}};
    for (const auto& sort : sorts) {
        header->setSortIndicator(sort.column, sort.order);
        EXPECT_TRUE(waitUntil([&] { return rowNames() == sort.names; }))
            << sort.column << " " << int(sort.order) << ": " << rowNames().join(u',').toStdString();
    }

    // The header's menu offers both here.
    const auto offered = [&] {
        QStringList ids;
        emit controller()->headerMenu()->aboutToShow();
        for (QAction* item : controller()->headerMenu()->actions())
            if (isTrashColumn(item->objectName()) && item->isVisible() && item->isChecked())
                ids << item->objectName();
        return ids;
    };
    EXPECT_EQ(offered(), (QStringList {"dateDeleted", "originalLocation"}));

    // The info panel names both for a trashed item.
    ItemDates panel;
    panel.showItem(InfoItem {model()->itemAtRow(rowOf(QStringLiteral("older.txt"))), states.get()}, false);
    const QList<std::pair<QString, QString>> rows = panel.rows();
    EXPECT_TRUE(rows.contains(std::pair(QStringLiteral("Deleted: "), dates->string(expected[0].date))));
    EXPECT_TRUE(rows.contains(
        std::pair(QStringLiteral("Original location: "), reports + QStringLiteral("/older.txt"))));

    // The panel calls the Trash itself "Trash", not by its folder's name.
    EXPECT_EQ(
        ItemHeader::nameOf(*FileItem::fromLocalUrl(QUrl::fromLocalFile(trash))), QStringLiteral("Trash"));
    EXPECT_EQ(
        ItemHeader::nameOf(*FileItem::fromLocalUrl(QUrl::fromLocalFile(reports))), QStringLiteral("Reports"));

    // Anywhere else the columns and their menu items are gone, and they come back in the Trash.
    navigate(reports);
    ASSERT_TRUE(waitUntil([&] { return !isUserTrashURL(states->applied.dirURL); }));
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(header->isSectionHidden(deleted));
    EXPECT_TRUE(header->isSectionHidden(original));
    EXPECT_TRUE(offered().isEmpty());
    navigate(trash);
    ASSERT_TRUE(waitUntil([&] { return isUserTrashURL(states->applied.dirURL); }));
    ASSERT_TRUE(waitForLoad());
    EXPECT_FALSE(header->isSectionHidden(deleted));
    EXPECT_FALSE(header->isSectionHidden(original));

    // Emptied by another program: Empty Trash knows without being asked.
    for (const QString& name : QDir(trash).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(trash + u'/' + name));
    EXPECT_TRUE(waitUntil([] { return TrashState::shared().isEmpty() == true; }, std::chrono::seconds(20)));
}
