#include "model/files/FileItem.h"
#include "model/files/ItemBadges.h"

#include <QGuiApplication>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

FileItemPtr record(const QString& name = QStringLiteral("item"))
{
    return std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/tmp/folder/") + name));
}

QDateTime yesterday()
{
    return QDateTime::currentDateTimeUtc().addDays(-2);
}

TEST(FileItem, newRecordHasTheInitialValues)
{
    const FileItemPtr item = record();
    EXPECT_EQ(item->fileSize(), -1);
    EXPECT_EQ(item->cloudState, CloudState::Unknown);
    EXPECT_TRUE(item->fileName.isEmpty());
    EXPECT_FALSE(item->itemCount);
    EXPECT_EQ(item->starRating, 0);
    EXPECT_EQ(item->description(), QStringLiteral("item"));
}

TEST(FileItem, identityIsTheUrlAlone)
{
    const FileItemPtr a = record();
    const FileItemPtr b = record();
    b->fileName = QStringLiteral("other");
    b->starRating = 4;
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(qHash(*a), qHash(*b));
    EXPECT_FALSE(*a == *record(QStringLiteral("else")));
}

TEST(FileItem, statusTextTakesTheFirstRuleThatApplies)
{
    const QString thin(QChar(0x2009));
    struct Case
    {
        const char* what;
        std::function<void(FileItem&)> setUp;
        QString expected;
    };
    const QLocale locale;
    const std::vector<Case> cases {
        {"three stars win over a comment",
            [](FileItem& i) {
                i.starRating = 3;
                i.setFinderComment(QStringLiteral("note"));
            },
            QStringLiteral("★★★☆☆")},
        {"comment over pixel size",
            [](FileItem& i) {
                i.setFinderComment(QStringLiteral("note"));
                i.isImage = true;
                i.imPixelWidth = 10;
                i.imPixelHeight = 20;
            },
            QStringLiteral("note")},
        {"application shows its kind even when created today",
            [](FileItem& i) {
                i.isApp = true;
                i.fileType = QStringLiteral("Application");
                i.creationDate = QDateTime::currentDateTimeUtc();
            },
            QStringLiteral("Application")},
        {"image size with grouping",
            [](FileItem& i) {
                i.isImage = true;
                i.imPixelWidth = 1920;
                i.imPixelHeight = 1080;
            },
            locale.toString(1920) + thin + QChar(0x00D7) + thin + locale.toString(1080)},
        {"duration", [](FileItem& i) { i.setDuration(std::chrono::milliseconds(3'725'250)); },
            QStringLiteral("1:02:05")},
        {"empty folder",
            [](FileItem& i) {
                i.isDirectory = true;
                i.itemCount = 0;
            },
            QStringLiteral("Empty")},
        {"folder count",
            [](FileItem& i) {
                i.isDirectory = true;
                i.itemCount = 12;
            },
            QStringLiteral("12 items")},
        {"no access",
            [](FileItem& i) {
                i.isDirectory = true;
                i.itemCount = -1;
            },
            QStringLiteral("No access")},
        {"other negative count goes on",
            [](FileItem& i) {
                i.isDirectory = true;
                i.itemCount = -2;
            },
            QString()},
        {"modified today",
            [](FileItem& i) {
                i.creationDate = yesterday();
                i.contentModificationDate = QDateTime::currentDateTimeUtc();
            },
            QStringLiteral("Modified today")},
        {"created today whatever the modification",
            [](FileItem& i) {
                i.creationDate = QDateTime::currentDateTimeUtc();
                i.contentModificationDate = yesterday();
            },
            QStringLiteral("Created today")},
        {"not downloaded", [](FileItem& i) { i.cloudState = CloudState::NotDownloaded; },
            QStringLiteral("Not downloaded")},
        {"plain folder", [](FileItem& i) { i.isDirectory = true; }, QString()},
    };
    for (const Case& c : cases) {
        const FileItemPtr item = record();
        c.setUp(*item);
        EXPECT_EQ(item->statusText(), c.expected) << c.what;
    }
    const FileItemPtr sized = record();
    sized->setFileSize(2048);
    EXPECT_FALSE(sized->statusText().isEmpty());
}

TEST(FileItem, cloudStatusShowsOnlyForCloudItemsInAVisibleState)
{
    const FileItemPtr item = record();
    item->isUbiquitousItem = true;
    item->cloudState = CloudState::Current;
    EXPECT_FALSE(item->stateText());
    EXPECT_FALSE(item->showsCloudStatus());
    item->cloudState = CloudState::Uploading;
    ASSERT_TRUE(item->stateText());
    EXPECT_EQ(item->stateText()->first, QStringLiteral("icloud"));
    EXPECT_EQ(item->stateText()->second, QStringLiteral("Uploading"));
    EXPECT_TRUE(item->showsCloudStatus());
    item->isUbiquitousItem = false;
    item->cloudState = CloudState::NotDownloaded;
    EXPECT_FALSE(item->showsCloudStatus());
    EXPECT_TRUE(item->isAwaitingDownload());
}

TEST(FileItem, observersHearBeforeAPublishedFieldChanges)
{
    const FileItemPtr item = record();
    std::vector<qint64> seen;
    const int token = item->subscribe([&] { seen.push_back(item->fileSize()); });
    item->setFileSize(10);
    item->setFileSize(20);
    item->unsubscribe(token);
    item->setFileSize(30);
    EXPECT_EQ(seen, (std::vector<qint64> {-1, 10}));
}

// A selection of many records subscribes to each of them: that gives none the block of rarely set
// values, and a record that ends while watched leaves no observer for another.
TEST(FileItem, observersTakeNoRoomInTheRecordAndEndWithIt)
{
    const FileItemPtr untouched = record();
    const FileItemPtr item = record();
    int told = 0;
    item->unsubscribe(item->subscribe([&] { ++told; }));
    EXPECT_EQ(&item->rare(), &untouched->rare());
    {
        const FileItemPtr gone = record();
        gone->subscribe([&] { ++told; });
        gone->announceChange();
    }
    EXPECT_EQ(told, 1);
    for (int i = 0; i < 100; ++i)
        record()->announceChange();
    item->announceChange();
    EXPECT_EQ(told, 1);
}

// A comment, a playing time and pictures are kept apart from the record: an empty one makes no room
// for them, a set one reads back, and a stored preview answer is kept whichever it was.
TEST(FileItem, valuesKeptApartTakeRoomOnlyWhenSet)
{
    const FileItemPtr untouched = record();
    const FileItemPtr item = record();
    item->setFinderComment(QString());
    item->setDuration(std::nullopt);
    item->clearThumbnail(16);
    EXPECT_EQ(&item->rare(), &untouched->rare());
    EXPECT_FALSE(item->thumbnail(16));
    EXPECT_EQ(item->editThumbnail(32), nullptr);

    item->setFinderComment(QStringLiteral("note"));
    item->setDuration(std::chrono::milliseconds(1500));
    *item->editThumbnail(96) = QImage(2, 2, QImage::Format_RGB32);
    EXPECT_EQ(item->finderComment(), QStringLiteral("note"));
    EXPECT_EQ(item->duration(), std::chrono::milliseconds(1500));
    EXPECT_FALSE(item->thumbnail(64));
    ASSERT_TRUE(item->thumbnail(96));
    EXPECT_EQ(item->thumbnail(96)->size(), QSize(2, 2));
    untouched->copyThumbnails(*item);
    item->clearThumbnail(96);
    EXPECT_FALSE(item->thumbnail(96));
    EXPECT_TRUE(untouched->thumbnail(96));

    for (const bool stored : {true, false}) {
        const FileItemPtr document = record(QStringLiteral("report.pdf"));
        document->storeNeedsQLPreview(stored);
        EXPECT_EQ(document->needsQLPreview(), stored);
    }
}

TEST(FileItem, destroyingARecordCancelsItsTasks)
{
    const TaskHandle task;
    {
        const FileItemPtr item = record();
        item->editRare().itemCountTask = task;
    }
    EXPECT_TRUE(task.isCancelled());
}

struct CloudCase
{
    const char* what;
    CloudItemValues values;
    std::optional<CloudState> expected;
};

TEST(CloudState, decisionTable)
{
    auto cloud = [](std::function<void(CloudItemValues&)> f) {
        CloudItemValues v;
        v.isUbiquitousItem = true;
        f(v);
        return v;
    };
    const std::vector<CloudCase> cases {
        {"outside the cloud drive", CloudItemValues {}, std::nullopt},
        {"excluded wins over downloading", cloud([](auto& v) {
             v.isExcludedFromSync = true;
             v.isDownloading = true;
         }),
            CloudState::Excluded},
        {"upload error while uploading", cloud([](auto& v) {
             v.hasUploadingError = true;
             v.isUploading = true;
         }),
            CloudState::Error},
        {"conflicts", cloud([](auto& v) { v.hasUnresolvedConflicts = true; }), CloudState::Error},
        {"download requested", cloud([](auto& v) { v.downloadRequested = true; }), CloudState::Downloading},
        {"stale before not uploaded", cloud([](auto& v) {
             v.downloadingStatus = downloadingStatusDownloaded;
             v.isUploaded = false;
         }),
            CloudState::Stale},
        {"current but not uploaded", cloud([](auto& v) {
             v.downloadingStatus = downloadingStatusCurrent;
             v.isUploaded = false;
         }),
            CloudState::NotUploaded},
        {"current, upload unknown", cloud([](auto& v) { v.downloadingStatus = downloadingStatusCurrent; }),
            CloudState::Current},
        {"not downloaded", cloud([](auto& v) { v.downloadingStatus = downloadingStatusNotDownloaded; }),
            CloudState::NotDownloaded},
        {"nothing known", cloud([](auto&) {}), std::nullopt},
    };
    for (const CloudCase& c : cases)
        EXPECT_EQ(cloudStateFromValues(c.values), c.expected) << c.what;
    EXPECT_EQ(cloudStateFromRawValue(9), std::nullopt);
    EXPECT_EQ(cloudStateFromRawValue(4), CloudState::Current);
}

TEST(CloudState, aVanishedItemIsNotActualized)
{
    const auto [state, actualized] = record(QStringLiteral("no-such-file-here"))->computeCloudState();
    EXPECT_FALSE(state);
    EXPECT_FALSE(actualized);
    const auto [rootState, rootActualized]
        = std::make_shared<FileItem>(QUrl::fromLocalFile("/"))->computeCloudState();
    EXPECT_FALSE(rootState);
    EXPECT_TRUE(rootActualized);
}

TEST(ItemBadges, cloudBadgeHasTheGapOnTheNameSide)
{
    const FileItemPtr item = record();
    item->cloudState = CloudState::Current;
    EXPECT_TRUE(item->statusBadgeImage(12, 4).isNull());
    item->cloudState = std::nullopt;
    EXPECT_TRUE(item->statusBadgeImage(12, 4).isNull());

    item->cloudState = CloudState::NotDownloaded;
    const QImage plain = item->statusBadgeImage(12, 0);
    const QImage gapped = item->statusBadgeImage(12, 4);
    ASSERT_FALSE(plain.isNull());
    const double ratio = gapped.devicePixelRatio();
    EXPECT_NEAR(gapped.width() / ratio - plain.width() / ratio, 4.0, 1.0);

    // Left to right the gap is the leftmost column; right to left it is the rightmost.
    auto columnIsEmpty = [](const QImage& image, int x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(columnIsEmpty(gapped, 0));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QImage mirrored = item->statusBadgeImage(12, 4);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_TRUE(columnIsEmpty(mirrored, mirrored.width() - 1));
}

// Every cloud badge is seven tenths opaque at most, also where its strokes meet.
TEST(ItemBadges, cloudBadgesAreEvenlyTranslucent)
{
    const FileItemPtr item = record();
    int drawn = 0;
    for (int raw = 0; raw <= 8; ++raw) {
        item->cloudState = cloudStateFromRawValue(raw);
        const QImage badge = item->statusBadgeImage(24, 0);
        if (badge.isNull())
            continue;
        ++drawn;
        int strongest = 0;
        for (int y = 0; y < badge.height(); ++y)
            for (int x = 0; x < badge.width(); ++x)
                strongest = std::max(strongest, qAlpha(badge.pixel(x, y)));
        EXPECT_LE(strongest, 179) << raw;
        EXPECT_GE(strongest, 170) << raw;
    }
    EXPECT_GE(drawn, 5);
}

TEST(ItemBadges, gitBadgeSymbols)
{
    EXPECT_EQ(ItemBadges::gitSymbolName(GitFileStatus::modified, true), QStringLiteral("m.square.fill"));
    EXPECT_EQ(ItemBadges::gitSymbolName(GitFileStatus::modified, false), QStringLiteral("m.square"));
    EXPECT_EQ(
        ItemBadges::gitSymbolName(GitFileStatus::ignored, false), QStringLiteral("exclamationmark.square"));
    EXPECT_FALSE(ItemBadges::symbolImage(QStringLiteral("z.square"), 12, Qt::black));

    const FileItemPtr item = record();
    EXPECT_FALSE(item->gitStatusBadge(12, 4));
    item->gitStatus = GitFileStatus::added;
    const std::optional<QImage> badge = item->gitStatusBadge(12, 4);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(QStringLiteral("Description")), QStringLiteral("A"));
}

} // namespace
