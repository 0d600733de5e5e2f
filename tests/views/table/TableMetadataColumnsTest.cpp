#include "views/area/FilesViewFixture.h"

#include "model/info/MetadataAttributes.h"
#include "platform/ExtendedAttributes.h"

#include <QBuffer>
#include <QCollator>
#include <QDir>
#include <QPainter>

#include <exiv2/exiv2.hpp>

namespace {

// The submenu of the header menu titled `title`.
QMenu* groupMenu(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

QAction* itemOf(const QMenu* menu, const QString& id)
{
    for (QAction* action : menu->actions()) {
        if (action->objectName() == id)
            return action;
    }
    return nullptr;
}

// Each test starts from the default order, whatever an earlier test of the program stored.
void forgetStoredOrder()
{
    for (const char* key : {"metadataSortKey1", "sorting", "sortOrder"})
        Preferences::shared().storage().remove(QString::fromLatin1(key));
}

// Clicks the header of `column`, scrolled into view first.
void clickHeader(MyTableView* table, int column)
{
    table->scrollTo(table->model()->index(0, column));
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
}

} // namespace

// The header menu lists every metadata table in a submenu of its own, sorted by label, each item
// showing and hiding its column; Reset Columns hides them all again.
TEST_F(FilesViewFixture, headerMenuShowsMetadataColumnsByGroup)
{
    forgetStoredOrder();
    temp.write(QStringLiteral("a.txt"));
    showFolder(temp.path());
    // The default columns, whatever layout an earlier test stored.
    controller()->resetColumnLayout();
    QMenu* menu = controller()->headerMenu();
    QHeaderView* header = table()->horizontalHeader();

    const std::pair<const char*, const AttributeLabelTable*> groups[] = {
        {"Common Metadata", &commonAttributeLabels()},
        {"Audio Metadata", &audioAttributeLabels()},
        {"Video Metadata", &videoAttributeLabels()},
        {"Image Metadata", &imageAttributeLabels()},
        {"EXIF Data", &imagePropertyLabels()},
    };
    const QList<QAction*> actions = menu->actions();
    // Twelve standard items (the Trash's two left out here), a separator, the five groups, a
    // separator, Reset Columns.
    emit menu->aboutToShow();
    ASSERT_EQ(actions.size(), 20);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(actions[i]->isVisible(), i >= 2) << actions[i]->objectName().toStdString();
    EXPECT_TRUE(actions[12]->isSeparator());
    EXPECT_TRUE(actions[18]->isSeparator());
    EXPECT_EQ(actions[19]->objectName(), QStringLiteral("resetColumns"));
    QCollator collator;
    collator.setNumericMode(true);
    for (int group = 0; group < 5; ++group) {
        const auto& [title, table] = groups[group];
        SCOPED_TRACE(title);
        EXPECT_EQ(actions[13 + group]->text(), QLatin1String(title));
        QMenu* submenu = groupMenu(menu, QLatin1String(title));
        ASSERT_TRUE(submenu);
        const QList<QAction*> items = submenu->actions();
        ASSERT_EQ(items.size(), table->size());
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_FALSE(items[i]->isChecked());
            EXPECT_GE(TableDataSource::columnOfId(items[i]->objectName()), 0);
            if (i > 0)
                EXPECT_LE(collator.compare(items[i - 1]->text(), items[i]->text()), 0);
        }
    }
    // Every metadata column is hidden and 150 wide when shown; one column for an attribute of two tables.
    for (const MetadataAttributeLabel& attribute : allAttributeLabels().rows()) {
        const int column = TableDataSource::columnOfId(attribute.name);
        ASSERT_GE(column, 12);
        EXPECT_TRUE(header->isSectionHidden(column));
        EXPECT_EQ(model()->headerData(column, Qt::Horizontal).toString(), attribute.label);
    }
    QAction* audioCodecs
        = itemOf(groupMenu(menu, QStringLiteral("Audio Metadata")), QStringLiteral("kMDItemCodecs"));
    QAction* videoCodecs
        = itemOf(groupMenu(menu, QStringLiteral("Video Metadata")), QStringLiteral("kMDItemCodecs"));
    ASSERT_TRUE(audioCodecs && videoCodecs);

    const int make = TableDataSource::columnOfId(QStringLiteral("deviceMake"));
    itemOf(groupMenu(menu, QStringLiteral("EXIF Data")), QStringLiteral("deviceMake"))->trigger();
    EXPECT_FALSE(header->isSectionHidden(make));
    EXPECT_EQ(header->sectionSize(make), 150);
    EXPECT_FALSE(
        states->applied.tableSettings.value(QStringLiteral("deviceMake"), {0, true, 0}).isHidden);
    audioCodecs->trigger();
    emit menu->aboutToShow();
    // Both items of the attribute follow its one column.
    EXPECT_TRUE(videoCodecs->isChecked());

    // As the user sees it (kept for a look with ARVENZO_SCREENSHOT_DIR set).
    const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QMenu* exif = groupMenu(menu, QStringLiteral("EXIF Data"));
        menu->popup(view->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        exif->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
        ASSERT_TRUE(waitUntil([&] { return exif->isVisible(); }));
        const QImage main = menu->grab().toImage();
        const QImage sub = exif->grab().toImage();
        QImage both(main.width() + sub.width(), std::max(main.height(), sub.height()), QImage::Format_ARGB32);
        both.fill(Qt::darkGray);
        QPainter painter(&both);
        painter.drawImage(0, 0, main);
        painter.drawImage(main.width(), 0, sub);
        painter.end();
        both.save(QDir(folder).filePath(QStringLiteral("table-header-menu-metadata.png")));
        exif->hide();
        menu->hide();
        view->grab().save(QDir(folder).filePath(QStringLiteral("table-metadata-columns.png")));
    }

    controller()->resetColumnLayout();
    EXPECT_TRUE(header->isSectionHidden(make));
    EXPECT_FALSE(audioCodecs->isChecked());
    EXPECT_FALSE(
        itemOf(groupMenu(menu, QStringLiteral("EXIF Data")), QStringLiteral("deviceMake"))
            ->isChecked());
    EXPECT_TRUE(itemOf(menu, QStringLiteral("fileSize"))->isChecked());
    EXPECT_FALSE(states->applied.tableSettings.contains(QStringLiteral("deviceMake")));
}

// Values of a metadata column are read in the background once the column shows, for that column
// only, and again with every listing while it stays shown.
TEST_F(FilesViewFixture, metadataCellsShowValuesOfShownColumnsOnly)
{
    forgetStoredOrder();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImage(16, 16, QImage::Format_RGB32).save(&buffer, "JPEG");
    const QString photo = temp.write(QStringLiteral("photo.jpg"), jpeg);
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(photo.toStdString()).release());
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = "Quenlith";
    image->exifData()["Exif.Image.Model"] = "QX-100";
    image->writeMetadata();
    const QString download = temp.write(QStringLiteral("download.txt"), "text");
    ExtendedAttributes::set(download, QStringLiteral("xdg.origin.url"), "https://example.org/d");
    showFolder(temp.path());
    // The default columns, whatever layout an earlier test stored.
    controller()->resetColumnLayout();

    const auto cell = [&](const QString& name, const char* id) {
        return model()
            ->index(rowOf(name), TableDataSource::columnOfId(QLatin1String(id)))
            .data(Qt::DisplayRole)
            .toString();
    };
    QMenu* menu = controller()->headerMenu();
    EXPECT_TRUE(cell(QStringLiteral("photo.jpg"), "deviceMake").isEmpty());
    itemOf(groupMenu(menu, QStringLiteral("EXIF Data")), QStringLiteral("deviceMake"))->trigger();
    itemOf(groupMenu(menu, QStringLiteral("Common Metadata")), QStringLiteral("kMDItemWhereFroms"))
        ->trigger();
    ASSERT_TRUE(waitUntil(
        [&] { return cell(QStringLiteral("photo.jpg"), "deviceMake") == u"Quenlith"; }));
    ASSERT_TRUE(waitUntil([&] {
        return cell(QStringLiteral("download.txt"), "kMDItemWhereFroms") == u"https://example.org/d";
    }));
    EXPECT_TRUE(cell(QStringLiteral("download.txt"), "deviceMake").isEmpty());
    if (const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR"); !folder.isEmpty())
        view->grab().save(QDir(folder).filePath(QStringLiteral("table-metadata-cells.png")));
    // The hidden model column was not read.
    EXPECT_FALSE(model()
                     ->itemAtRow(rowOf(QStringLiteral("photo.jpg")))
                     ->metadataStrings()
                     .contains(QStringLiteral("deviceModel")));

    // A new listing reads the shown columns again, without any column being switched on.
    image->exifData()["Exif.Image.Make"] = "Arvenzo";
    image->writeMetadata();
    states->setRefreshFolder(true);
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(
        waitUntil([&] { return cell(QStringLiteral("photo.jpg"), "deviceMake") == u"Arvenzo"; }));
}

// A click on a metadata column's header sorts by that attribute (sort type Other with the attribute
// as key); a click on a standard column sorts by it and forgets the attribute.
TEST_F(FilesViewFixture, headerClickOnMetadataColumnSortsByItsValues)
{
    const std::pair<const char*, const char*> origins[]
        = {{"b.txt", "https://c.example/"}, {"c.txt", "https://a.example/"}, {"a.txt", nullptr}};
    for (const auto& [name, origin] : origins) {
        const QString path = temp.write(QLatin1String(name), "x");
        if (origin)
            ExtendedAttributes::set(path, QStringLiteral("xdg.origin.url"), origin);
    }
    showFolder(temp.path());
    // The default columns, whatever layout an earlier test stored.
    controller()->resetColumnLayout();
    itemOf(groupMenu(controller()->headerMenu(), QStringLiteral("Common Metadata")),
        QStringLiteral("kMDItemWhereFroms"))
        ->trigger();
    const int column = TableDataSource::columnOfId(QStringLiteral("kMDItemWhereFroms"));
    ASSERT_TRUE(waitUntil(
        [&] { return !model()->index(rowOf(QStringLiteral("c.txt")), column).data().toString().isEmpty(); }));

    clickHeader(table(), column);
    ASSERT_TRUE(waitUntil([&] { return states->applied.sorting == FileSortType::Other; }));
    EXPECT_EQ(states->applied.metadataSortKey, QStringLiteral("kMDItemWhereFroms"));
    const FileOrderType order = states->applied.sortOrder;
    const QStringList byOrigin = order == FileOrderType::Ascending ? QStringList {"a.txt", "c.txt", "b.txt"}
                                                                   : QStringList {"b.txt", "c.txt", "a.txt"};
    EXPECT_TRUE(waitUntil([&] { return rowNames() == byOrigin; })) << rowNames().join(u' ').toStdString();
    EXPECT_EQ(table()->horizontalHeader()->sortIndicatorSection(), column);

    const int kind = TableDataSource::columnOfId(QStringLiteral("fileType"));
    clickHeader(table(), kind);
    ASSERT_TRUE(waitUntil([&] { return states->applied.sorting == FileSortType::Kind; }));
    EXPECT_EQ(states->applied.metadataSortKey, std::nullopt);
}
