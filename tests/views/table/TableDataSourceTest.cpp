#include "views/table/TableDataSource.h"
#include "model/dirs/DirItem.h"
#include "model/files/FileList.h"
#include "model/listing/TableColumns.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/TextDirection.h"
#include "platform/Volumes.h"
#include "support/TempDir.h"
#include "views/table/TableDelegate.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>

#include <random>
#include <string>
#include <utility>

namespace {

FileItemPtr record(const QString& name)
{
    auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/tmp/rows/") + name));
    item->fileName = name;
    item->fullFileName = name;
    return item;
}

} // namespace

struct TableRows : ::testing::Test
{
    States states;
    std::shared_ptr<FileList> list = std::make_shared<FileList>();
    // The window's rows with the table's columns.
    FileRowModel model {&states};
    TableDataSource columns {&states, &model};

    QString text(int row, const char* column) const
    {
        return model.data(model.index(row, TableDataSource::columnOfId(QString::fromLatin1(column))))
            .toString();
    }
};

TEST_F(TableRows, rowsFollowEveryChangeOfTheListWithoutAReset)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFileList(list);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    std::mt19937 random(11);
    QList<FileItemPtr> pool;
    for (int i = 0; i < 40; ++i)
        pool << record(QStringLiteral("f%1").arg(i));
    for (int round = 0; round < 200; ++round) {
        QList<FileItemPtr> next;
        for (const FileItemPtr& item : std::as_const(pool)) {
            if (random() % 3 != 0)
                next << (random() % 6 == 0 ? record(item->fullFileName) : item);
        }
        if (round % 3 == 0)
            std::shuffle(next.begin(), next.end(), random);
        list->setFiltered(next);
        ASSERT_TRUE(model.isConsistent()) << "round " << round;
        ASSERT_EQ(model.rowCount(), next.size());
    }
    EXPECT_EQ(resets.count(), 0);
    list->resetFiltered({pool[1]});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(model.isConsistent());
}

TEST_F(TableRows, aReSortMovesTheSelectedRowWithItsItem)
{
    const QList<FileItemPtr> items {record("a"), record("b"), record("c")};
    list->setFiltered(items);
    model.setFileList(list);
    const QPersistentModelIndex selected(model.index(0, 0));
    list->setFiltered({items[2], items[1], items[0]});
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(selected.row(), 2);
    EXPECT_EQ(model.itemAtRow(2), items[0]);
}

// New rows in many places at once come in at the end and are then moved to their places: every
// persistent row stays on its item, whether it was there before or was made as the new rows came,
// whether the records came over as a whole list or one by one (some read again), and whether the
// change was worked out ahead with the new rows' positions (a large folder's growth).
TEST_F(TableRows, manyScatteredNewRowsKeepEveryPersistentRowOnItsItem)
{
    for (const auto& [readAgain, ahead] :
        {std::pair {false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(readAgain ? "with a record read again" : "the list taken whole")
            + (ahead ? ", worked out ahead" : ""));
        list->resetFiltered({});
        model.setFileList(list);
        QList<FileItemPtr> shown;
        for (int i = 0; i < 40; ++i)
            shown << record(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')));
        list->setFiltered(shown);
        // New rows before the first, between many, after the last, and runs of several.
        QList<FileItemPtr> grown;
        for (int i = 0; i < shown.size(); ++i) {
            for (int k = 0; k < (i % 3 == 0 ? 2 : i % 3 == 1 ? 1 : 0); ++k)
                grown << record(QStringLiteral("n%1-%2").arg(i).arg(k));
            grown << (readAgain && i == 7 ? record(shown[i]->fullFileName) : shown[i]);
        }
        grown << record(QStringLiteral("n-last"));
        // More runs than the rows take one by one.
        ASSERT_GT(diffFileItemLists(shown, grown).inserted.size(), 16);

        QList<QPersistentModelIndex> held;
        QList<QString> heldNames;
        for (int row = 0; row < model.rowCount(); ++row) {
            held << QPersistentModelIndex(model.index(row, 0));
            heldNames << model.itemAtRow(row)->fullFileName;
        }
        // Rows made while the new ones sit at the end, which show the new records in their order.
        QStringList arrived;
        const QMetaObject::Connection arriving = QObject::connect(
            &model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    arrived << model.itemAtRow(row)->fullFileName;
                for (int row = first; row <= last; row += 5) {
                    held << QPersistentModelIndex(model.index(row, 0));
                    heldNames << model.itemAtRow(row)->fullFileName;
                }
            });
        if (ahead) {
            const PreparedFileListChange prepared = prepareFileListChange(list->filtered(), grown);
            ASSERT_FALSE(prepared.change.insertedPositions.isEmpty());
            list->setFiltered(grown, &prepared);
        } else {
            list->setFiltered(grown);
        }
        QObject::disconnect(arriving);
        // A record read again takes its old row instead.
        QStringList came;
        for (const FileItemPtr& item : std::as_const(grown)) {
            if (item->fullFileName.startsWith(u'n'))
                came << item->fullFileName;
        }
        EXPECT_EQ(arrived, came);

        ASSERT_EQ(model.rowCount(), grown.size());
        ASSERT_GT(held.size(), shown.size());
        for (qsizetype k = 0; k < held.size(); ++k) {
            SCOPED_TRACE(heldNames[k].toStdString());
            ASSERT_TRUE(held[k].isValid());
            EXPECT_EQ(model.itemAtRow(held[k].row())->fullFileName, heldNames[k]);
        }
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.itemAtRow(row), grown[row]) << "row " << row;
        EXPECT_TRUE(model.isConsistent());
    }
}

TEST_F(TableRows, lookupsByRowAndByURL)
{
    const QList<FileItemPtr> items {record("a"), record("b")};
    list->setFiltered(items);
    model.setFileList(list);
    EXPECT_EQ(model.rowForItem(*record("b")), 1);
    EXPECT_FALSE(model.rowForItem(*record("z")));
    EXPECT_FALSE(model.itemAtRow(-1));
    EXPECT_FALSE(model.itemAtRow(2));
    EXPECT_EQ(model.itemsAtRows({5, 1, 0, 1}), items);
}

TEST_F(TableRows, lookupsByURLFollowRowsThatComeGoAndAreReadAgain)
{
    model.setFileList(list);
    std::mt19937 random(7);
    QList<FileItemPtr> items;
    for (int i = 0; i < 200; ++i)
        items << record(QStringLiteral("f%1").arg(i));
    list->setFiltered(items);
    int fresh = 0;
    QList<FileItemPtr> gone;
    for (int round = 0; round < 300; ++round) {
        // Asked before each change, so that the lookups follow the change instead of starting over.
        ASSERT_TRUE(model.rowForURL(items.first()->url));
        QList<FileItemPtr> next = items;
        for (int n = int(random() % 4); n > 0 && next.size() > 1; --n)
            gone << next.takeAt(qsizetype(random() % next.size()));
        for (int n = int(random() % 4); n > 0; --n)
            next.insert(
                qsizetype(random() % (next.size() + 1)), record(QStringLiteral("new%1").arg(fresh++)));
        if (random() % 2) {
            const qsizetype read = qsizetype(random() % next.size());
            next[read] = record(next[read]->fullFileName);
        }
        if (round % 50 == 49)
            std::shuffle(next.begin(), next.end(), random);
        QSet<QUrl> urls;
        for (const FileItemPtr& item : std::as_const(next))
            urls.insert(item->url);
        list->setFiltered(next);
        items = next;
        ASSERT_TRUE(model.isConsistent()) << "round " << round;
        for (int row = 0; row < items.size(); ++row)
            ASSERT_EQ(model.rowForURL(items[row]->url), row) << "round " << round;
        for (const FileItemPtr& item : std::as_const(gone)) {
            if (!urls.contains(item->url))
                ASSERT_FALSE(model.rowForURL(item->url)) << "round " << round;
        }
    }
}

TEST_F(TableRows, cellTexts)
{
    const FileItemPtr file = record("photo.jpg");
    file->setFileSize(-1);
    file->imPixelWidth = 4000;
    file->imPixelHeight = 3000;
    file->setTags({QStringLiteral("Red"), QStringLiteral("Work\nmore")});
    file->fileType = QStringLiteral("JPEG image");
    const FileItemPtr folder = record("Folder");
    folder->isDirectory = true;
    folder->setFileSize(-1);
    folder->isHidden = true;
    const FileItemPtr approximate = record("big");
    approximate->setFileSize(2'000'000);
    approximate->isSizeApproximate = true;
    list->setFiltered({file, folder, approximate});
    model.setFileList(list);

    EXPECT_EQ(text(0, "fileName"), QStringLiteral("photo.jpg"));
    EXPECT_EQ(text(0, "fileSize"), QStringLiteral("\u00B7\u00B7\u00B7"));
    EXPECT_EQ(text(0, "pixelSize"),
        QLocale().toString(4000) + QStringLiteral("\u2009\u00D7\u2009") + QLocale().toString(3000));
    EXPECT_EQ(text(0, "tags"), QStringLiteral("Red, Work"));
    EXPECT_EQ(text(0, "rating"), QStringLiteral("0"));
    EXPECT_EQ(text(0, "fileType"), QStringLiteral("JPEG image"));
    EXPECT_EQ(text(0, "dateModified"), QString());
    // A folder whose size is not calculated shows nothing rather than the dots.
    EXPECT_EQ(text(1, "fileSize"), QString());
    EXPECT_TRUE(text(2, "fileSize").startsWith(QStringLiteral("≥ ")));
    EXPECT_TRUE(model.data(model.index(1, 0), TableDataSource::DimmedRole).toBool());
    EXPECT_FALSE(model.data(model.index(0, 0), TableDataSource::DimmedRole).toBool());
    EXPECT_EQ(model.data(model.index(0, 0), FileRowModel::ItemRole).value<FileItemPtr>(), file);
}

// Folder sizes are chosen per volume on named volumes and by the window's view options elsewhere; a
// folder whose size nobody asked for shows an empty cell instead of the placeholder.
TEST_F(TableRows, folderSizesFollowTheVolumeListOrTheViewOptions)
{
    TempDir temp;
    const QString table = temp.write(QStringLiteral("mountinfo"),
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n100 1 8:17 / /media/usb rw - ext4 /dev/sdb1 rw\n");
    Volumes volumes(table, std::chrono::hours(1));
    Volumes::setShared(&volumes);
    const QUrl onUsb = QUrl::fromLocalFile(QStringLiteral("/media/usb/Photos"));
    const std::optional<QString> usb = volumeIDForURL(onUsb);
    ASSERT_TRUE(usb);
    const QStringList keptVolumes = Preferences::shared().calcFolderSizesVolumes();

    struct Case
    {
        bool onUsb;
        bool windowOption;
        bool optionsNameAVolume;
        bool usbListed;
        bool calculated;
    };
    const QList<Case> cases {
        {false, true, false, false, true},
        {false, true, true, false, false},
        {false, false, false, true, false},
        {true, false, false, true, true},
        {true, true, false, false, false},
    };
    for (const Case& c : cases) {
        const FileItemPtr folder = std::make_shared<FileItem>(
            c.onUsb ? onUsb : QUrl::fromLocalFile(QStringLiteral("/tmp/rows/F")));
        folder->isDirectory = true;
        states.applied.calcFolderSizes = c.windowOption;
        states.applied.volumeID = c.optionsNameAVolume ? std::optional(*usb) : std::nullopt;
        Preferences::shared().setCalcFolderSizesVolumes(c.usbListed ? QStringList {*usb} : QStringList {});
        list->setFiltered({folder});
        model.setFileList(list);
        EXPECT_EQ(columns.calculatesFolderSizes(*folder), c.calculated) << c.onUsb << c.windowOption;
        EXPECT_EQ(text(0, "fileSize"), c.calculated ? QStringLiteral("\u00B7\u00B7\u00B7") : QString())
            << c.onUsb << c.windowOption;
        // Asked for by the command, the size shows whatever the options say.
        folder->showSize = true;
        EXPECT_EQ(text(0, "fileSize"), QStringLiteral("\u00B7\u00B7\u00B7"));
    }
    Preferences::shared().setCalcFolderSizesVolumes(keptVolumes);
    Volumes::setShared(nullptr);
}

TEST(TableColumnsTable, standardColumnsAndSortKeys)
{
    QStringList visible;
    for (const ColumnProperties& column : standardColumns()) {
        if (!column.isHidden)
            visible << column.id;
    }
    EXPECT_EQ(visible, (QStringList {"fileName", "dateModified", "fileSize", "fileType"}));
    for (const FileSortType sorting :
        {FileSortType::Name, FileSortType::Size, FileSortType::Kind, FileSortType::PixelSize}) {
        const std::optional<QString> key = sortKeyForSorting(sorting);
        ASSERT_TRUE(key);
        EXPECT_EQ(sortingForKey(*key), sorting);
    }
    EXPECT_FALSE(sortKeyForSorting(FileSortType::OriginalSize));
    EXPECT_FALSE(sortingForKey(QStringLiteral("kMDItemWhereFroms")));
}

namespace {

// The cell options the table draws with.
class ShownTableDelegate : public TableDelegate
{
public:
    using TableDelegate::TableDelegate;
    QStyleOptionViewItem shown(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        option.textElideMode = Qt::ElideMiddle;
        initStyleOption(&option, index);
        return option;
    }
};

} // namespace

// Names are cut at the end or in the middle as the settings say, other texts at the end; items
// changed since the folder opened are bold in every column while the settings ask for it.
TEST_F(TableRows, namesAreCutAndChangedItemsBoldAsTheSettingsSay)
{
    Preferences& preferences = Preferences::shared();
    const bool atEnd = preferences.truncateAtEnd();
    const bool bold = preferences.boldChanges();
    states.dateOpened = QDateTime::currentDateTime().addSecs(-60);
    const FileItemPtr old = record("old.txt");
    old->contentModificationDate = states.dateOpened.addDays(-1);
    const FileItemPtr changed = record("changed.txt");
    changed->creationDate = states.dateOpened.addDays(-1);
    changed->contentModificationDate = states.dateOpened.addSecs(5);
    list->setFiltered({old, changed});
    model.setFileList(list);
    ShownTableDelegate delegate(&states);
    const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
    const int kind = TableDataSource::columnOfId(QStringLiteral("fileType"));
    ASSERT_GE(name, 0);
    ASSERT_GE(kind, 0);

    struct Row
    {
        bool atEnd;
        bool bold;
    };
    for (const Row& row : {Row {false, true}, Row {true, false}}) {
        preferences.setTruncateAtEnd(row.atEnd);
        preferences.setBoldChanges(row.bold);
        EXPECT_EQ(
            delegate.shown(model.index(0, name)).textElideMode, row.atEnd ? Qt::ElideRight : Qt::ElideMiddle);
        EXPECT_EQ(delegate.shown(model.index(0, kind)).textElideMode, Qt::ElideRight);
        EXPECT_FALSE(delegate.shown(model.index(0, name)).font.bold());
        EXPECT_EQ(delegate.shown(model.index(1, name)).font.bold(), row.bold);
        EXPECT_EQ(delegate.shown(model.index(1, kind)).font.bold(), row.bold);
    }
    preferences.setTruncateAtEnd(atEnd);
    preferences.setBoldChanges(bold);
}

namespace {

// The style's own drawing of a cell whose text reads in its own direction, as the table's cells do.
class DirectedCellDelegate : public QStyledItemDelegate
{
protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = directedText(option->text, option->direction);
    }
};

} // namespace

// The table draws a cell's text from a layout it keeps; the cells look exactly as the style draws
// them: short and cut texts, either alignment, selected, bold, beside an icon, in both directions.
TEST(TableDelegateDrawing, cellsLookAsTheStyleDrawsThem)
{
    QStandardItemModel model(4, 3);
    const QStringList texts {QStringLiteral("Plain text document"),
        QStringLiteral("a name far too long for its column to show in full.txt"), QStringLiteral("12.5 KB"),
        QStringLiteral("Nov 27, 2026, 14:02")};
    QPixmap picture(16, 16);
    picture.fill(Qt::darkCyan);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            auto* cell = new QStandardItem(texts[(row + column) % texts.size()]);
            if (column == 2)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (row == 1)
                cell->setIcon(QIcon(picture));
            if (row == 3) {
                QFont bold = cell->font();
                bold.setBold(true);
                cell->setFont(bold);
            }
            model.setItem(row, column, cell);
        }
    }
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    TableDelegate ours(nullptr);
    DirectedCellDelegate styles;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QList<QImage> drawn;
        for (QAbstractItemDelegate* delegate :
            {static_cast<QAbstractItemDelegate*>(&ours), static_cast<QAbstractItemDelegate*>(&styles)}) {
            QTableView view;
            view.setStyle(fusion.get());
            view.setLayoutDirection(direction);
            view.setModel(&model);
            view.setItemDelegate(delegate);
            // As the window's table: one line to a cell.
            view.setWordWrap(false);
            // The leading column is inset by the table's delegate alone.
            view.setColumnHidden(0, true);
            view.horizontalHeader()->resizeSection(1, 90);
            view.horizontalHeader()->resizeSection(2, 160);
            view.resize(400, 200);
            view.selectionModel()->select(
                model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // Twice: the second time from the layouts kept.
            view.viewport()->grab();
            drawn.append(view.viewport()->grab().toImage());
        }
        EXPECT_EQ(drawn[0], drawn[1]) << (direction == Qt::LeftToRight ? "left to right" : "right to left");
    }
}
