/*
 * Checks how groupFileItems turns a flat list of items into titled, ordered groups, and which sort
 * field and loaded details each grouping goes with. Small builders make records in memory with the
 * fields a grouping reads, and titles() and names() reduce a result to string lists, so one
 * comparison covers both content and order. The reference time is passed in as an argument, which
 * keeps the date cases independent of the clock. The folder test works on real files, because a
 * link has to be followed to learn what it leads to, and one date test changes the time zone of
 * the whole process while it runs.
 */
#include "model/files/FileGrouping.h"
#include "model/files/TagVocabulary.h"

#include "support/TempDir.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <limits>

namespace {

// The highest order key. The Unknown group of sizes and dates carries it, and so does a Folders
// section placed last, so isCatchAll is what tells the two apart.
constexpr qint64 lastOrder = std::numeric_limits<qint64>::max();

// Sets fileName by hand because names() reads that field back to identify the record. The path
// stands for no real file, so this suits groupings that work from the record's fields.
FileItemPtr item(const QString& name)
{
    auto record = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name));
    record->fileName = name;
    return record;
}

// A size of -1 stands for an unknown size and ends up in the Unknown group, apart from the
// zero-byte files.
FileItemPtr sized(const QString& name, qint64 size)
{
    FileItemPtr record = item(name);
    record->setFileSize(size);
    return record;
}

QStringList titles(const QList<FileGroup>& groups)
{
    QStringList list;
    for (const FileGroup& group : groups)
        list.append(group.key.title);
    return list;
}

QStringList names(const FileGroup& group)
{
    QStringList list;
    for (const FileItemPtr& record : group.items)
        list.append(record->fileName);
    return list;
}

// Local time, at noon, so that an hour earlier is still the same day. The rows of the first date
// test are reckoned from 15 March 2026.
const QDateTime now(QDate(2026, 3, 15), QTime(12, 0));

TEST(FileGrouping, noneAndEmptyListsGiveNoGroups)
{
    // The folder and reverse flags are set here to show that they add nothing: type None gives no
    // groups whatever they say, and an empty list does not produce an empty Folders section.
    const QList<FileItemPtr> items {sized("a", 1), sized("b", -1)};
    EXPECT_TRUE(groupFileItems(items, FileGroupType::None, true, true, true, now).isEmpty());
    EXPECT_TRUE(groupFileItems({}, FileGroupType::Size, true, false, false, now).isEmpty());
}

TEST(FileGrouping, sizesRunFromTheLargestDownAndTheUnknownComesLast)
{
    // 99'999 and 100'000 sit on either side of the border between Tiny and Small. The seven items
    // give six groups, since a group appears when something falls into it and both tiny files
    // share one.
    const QList<FileItemPtr> items {sized("unknown", -1), sized("zero", 0), sized("tiny", 99'999),
        sized("small", 100'000), sized("medium", 5'000'000), sized("gigantic", 1'000'000'000),
        sized("tiny2", 1)};
    const QList<FileGroup> groups = groupFileItems(items, FileGroupType::Size, false, false, false, now);
    EXPECT_EQ(titles(groups), (QStringList {"Gigantic", "Medium", "Small", "Tiny", "Zero bytes", "Unknown"}));
    EXPECT_EQ(names(groups[3]), (QStringList {"tiny", "tiny2"}));
    // The order key belongs to the size class and is not the position in the result: Tiny stands
    // at index 3 here but has order 1.
    EXPECT_EQ(groups[3].key.order, 1);
    EXPECT_TRUE(groups.last().key.isCatchAll);
    EXPECT_EQ(groups.last().key.order, lastOrder);

    // Reversing turns the known sizes round and leaves the catch-all at the end.
    const QList<FileGroup> reversed = groupFileItems(items, FileGroupType::Size, false, false, true, now);
    EXPECT_EQ(
        titles(reversed), (QStringList {"Zero bytes", "Tiny", "Small", "Medium", "Gigantic", "Unknown"}));
}

TEST(FileGrouping, datesFallIntoDaysMonthsAndYears)
{
    struct Row
    {
        const char* name;
        std::optional<QDateTime> date;
    };
    // The borders are local midnights, not multiples of 24 hours before noon. 8 March at 00:00 is
    // seven days before the start of today and still counts as the week, while 23:00 on 7 March
    // falls into the 30 days. 10 February is 33 days back, so it goes under its month, and
    // December 2025 goes under its year. One second after the reference time is already Future,
    // although it is the same day.
    const Row rows[] = {
        {"later", now.addSecs(1)},
        {"earlierToday", now.addSecs(-3600)},
        {"yesterday", QDateTime(QDate(2026, 3, 14), QTime(23, 59))},
        {"week", QDateTime(QDate(2026, 3, 8), QTime(0, 0))},
        {"month", QDateTime(QDate(2026, 3, 7), QTime(23, 0))},
        {"february", QDateTime(QDate(2026, 2, 10), QTime(8, 0))},
        {"january", QDateTime(QDate(2026, 1, 1), QTime(8, 0))},
        {"lastYear", QDateTime(QDate(2025, 12, 20), QTime(8, 0))},
        {"none", std::nullopt},
    };
    QList<FileItemPtr> items;
    for (const Row& row : rows) {
        FileItemPtr record = item(row.name);
        record->contentModificationDate = row.date;
        items.append(record);
    }
    const QList<FileGroup> groups
        = groupFileItems(items, FileGroupType::DateModified, false, false, false, now);
    const QLocale locale;
    // Some locales write month names in lower case, so the expected title gets a capital first
    // letter in the same locale.
    auto monthTitle = [&](int month) {
        const QString name = locale.standaloneMonthName(month);
        return locale.toUpper(name.left(1)) + name.mid(1);
    };
    const QStringList expectedTitles {"Future", "Today", "Yesterday", "Previous 7 Days", "Previous 30 Days",
        monthTitle(2), monthTitle(1), "2025", "Unknown"};
    EXPECT_EQ(titles(groups), expectedTitles);
    // Months and years have number ranges of their own, which keeps them behind the day groups:
    // February is one month back and has 101, January two months back and has 102, and 2025 is one
    // year back and has 1001.
    const QList<qint64> expectedOrders {0, 1, 2, 3, 4, 101, 102, 1001, lastOrder};
    // Bounded by both lists, so a wrong number of groups shows up in the title check above instead
    // of as a read past the end.
    for (qsizetype i = 0; i < groups.size() && i < expectedOrders.size(); ++i)
        EXPECT_EQ(groups[i].key.order, expectedOrders[i]) << groups[i].key.title.toStdString();
    EXPECT_TRUE(groups.last().key.isCatchAll);

    // Reversed: the latest years first become last; the catch-all stays at the end.
    const QList<FileGroup> reversed
        = groupFileItems(items, FileGroupType::DateModified, false, false, true, now);
    EXPECT_EQ(reversed.first().key.title, QStringLiteral("2025"));
    EXPECT_EQ(reversed.last().key.title, QStringLiteral("Unknown"));
}

// Runs a test in the local time zone `zone`, putting the previous one back after it.
class LocalTimeZone
{
public:
    // The old value is saved by the member initialisers, which run before the body overwrites TZ.
    // The environment belongs to the process, so other threads would see the change as well.
    explicit LocalTimeZone(const char* zone)
        : m_previous(qgetenv("TZ"))
        , m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        // The C library works from the zone it parsed last, so each change of TZ is followed by
        // tzset().
        qputenv("TZ", zone);
        ::tzset();
    }
    ~LocalTimeZone()
    {
        // An empty TZ is not the same as none: empty means UTC, unset means the system's zone.
        // Hence the separate branch for unsetting it.
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_previous;
    // Needed beside the saved value, because qgetenv returns an empty array both for an empty and
    // for a missing variable.
    bool m_hadPrevious;
};

TEST(FileGrouping, datesGoByTheLocalDayAcrossAChangeOfOffset)
{
    // Central European time (a rule, so no zone database is needed): UTC+1 becomes UTC+2 at 01:00
    // UTC on the last Sunday of March, 29 March 2026.
    const LocalTimeZone central("CET-1CEST,M3.5.0,M10.5.0/3");
    auto utc = [](int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::UTC);
    };
    struct Row
    {
        const char* name;
        QDateTime date;
        const char* title;
    };
    // 29 March has 23 hours here. It starts at 23:00 UTC on the 28th, while the offset is one
    // hour, and its last second is 21:59:59 UTC, when the offset is two. Counting back in steps of
    // 24 hours would misplace the rows at the borders. The last row is Future because it lies
    // after the reference noon.
    const Row rows[] = {
        {"lastSecondOf27th", utc(27, 22, 59, 59), "Previous 7 Days"},
        {"midnightOf28th", utc(27, 23, 0, 0), "Yesterday"},
        {"lastSecondOf28th", utc(28, 22, 59, 59), "Yesterday"},
        {"midnightOf29th", utc(28, 23, 0, 0), "Today"},
        {"beforeTheChange", utc(29, 0, 30, 0), "Today"},
        {"afterTheChange", utc(29, 1, 30, 0), "Today"},
        {"lastSecondOf29th", utc(29, 21, 59, 59), "Future"},
    };
    QList<FileItemPtr> items;
    for (const Row& row : rows) {
        FileItemPtr record = item(row.name);
        record->contentModificationDate = row.date;
        items.append(record);
    }
    const QDateTime noon = utc(29, 10, 0, 0);
    // Confirms that the zone rule took effect, without which the expected titles would mean
    // nothing.
    ASSERT_EQ(noon.toLocalTime().time(), QTime(12, 0));
    const QList<FileGroup> groups
        = groupFileItems(items, FileGroupType::DateModified, false, false, false, noon);
    for (const Row& row : rows) {
        // Looks the group up by the item it holds, so a wrong title is reported for the row that
        // caused it.
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const FileGroup& candidate) {
            return names(candidate).contains(QString::fromLatin1(row.name));
        });
        ASSERT_NE(group, groups.end()) << row.name;
        EXPECT_EQ(group->key.title, QString::fromLatin1(row.title)) << row.name;
    }
}

TEST(FileGrouping, foldersAndLinksToFoldersFormTheirOwnSection)
{
    TempDir dir;
    const QString folder = dir.mkdir("folder");
    const QString file = dir.write("file.txt", "x");
    const QString linkToFolder = dir.symlink(folder, "linkToFolder");
    const QString linkToFile = dir.symlink(file, "linkToFile");
    // A link to a folder gets isDirectory false and a size of its own, as a record of the link
    // itself has. Putting it among the folders therefore depends on what the path leads to.
    auto local = [](const QString& path, bool directory, bool link, qint64 size) {
        auto record = std::make_shared<FileItem>(QUrl::fromLocalFile(path));
        record->fileName = QUrl::fromLocalFile(path).fileName();
        record->isDirectory = directory;
        record->isSymlink = link;
        record->setFileSize(size);
        return record;
    };
    const QList<FileItemPtr> items {local(file, false, false, 1), local(folder, true, false, -1),
        local(linkToFolder, false, true, 10), local(linkToFile, false, true, 10)};

    const QList<FileGroup> first = groupFileItems(items, FileGroupType::Size, true, false, false, now);
    EXPECT_EQ(titles(first), (QStringList {"Folders", "Tiny"}));
    // The lowest possible key puts the leading section before every other group.
    EXPECT_EQ(first[0].key.order, std::numeric_limits<qint64>::min());
    EXPECT_EQ(names(first[0]), (QStringList {"folder", "linkToFolder"}));
    EXPECT_EQ(names(first[1]), (QStringList {"file.txt", "linkToFile"}));

    const QList<FileGroup> last = groupFileItems(items, FileGroupType::Size, false, true, false, now);
    EXPECT_EQ(titles(last), (QStringList {"Tiny", "Folders"}));
    EXPECT_EQ(last[1].key.order, lastOrder);
    EXPECT_FALSE(last[1].key.isCatchAll);
    // With both folder flags set, the leading position wins.
    EXPECT_EQ(titles(groupFileItems(items, FileGroupType::Size, true, true, false, now)).first(), "Folders");

    // Without the split, folders are grouped like everything else.
    EXPECT_EQ(titles(groupFileItems(items, FileGroupType::Size, false, false, false, now)),
        (QStringList {"Tiny", "Unknown"}));
    // Grouping by kind has a Folders group of its own with order 0, and it takes in links to
    // folders even when the split is off.
    const QList<FileGroup> kinds = groupFileItems(items, FileGroupType::Kind, false, false, false, now);
    ASSERT_FALSE(kinds.isEmpty());
    EXPECT_EQ(kinds[0].key, (FileGroupKey {0, "Folders", false}));
    EXPECT_EQ(names(kinds[0]), (QStringList {"folder", "linkToFolder"}));
}

TEST(FileGrouping, kindsRunInTheirFixedOrderThenByKindText)
{
    auto typed = [](const QString& name, std::optional<UniformType> type, const QString& kind = {}) {
        FileItemPtr record = item(name);
        record->contentType = type;
        record->fileType = kind;
        return record;
    };
    FileItemPtr app = item("app");
    app->isApp = true;
    FileItemPtr zip = typed("zip", UniformType::zip());
    zip->isArchive = true;
    // The app is placed by its flag alone and the disk image by its type alone. The last four have
    // no type and go by their kind text: it is trimmed, "type 9" gets a capital, "data of MINE"
    // stays as written, 9 comes before 10 as a number would, and a text of blanks counts as
    // Unknown.
    const QList<FileItemPtr> items {typed("notes", UniformType::plainText()),
        typed("film", UniformType::mpeg4Movie()), typed("song", UniformType::mp3()),
        typed("photo", UniformType::jpeg()), zip, typed("disk", UniformType::diskImage()), app,
        typed("doc", UniformType::pdf()), typed("nine", std::nullopt, "  type 9 "),
        typed("ten", std::nullopt, "type 10"), typed("upper", std::nullopt, "data of MINE"),
        typed("blank", std::nullopt, " \t")};
    const QList<FileGroup> groups = groupFileItems(items, FileGroupType::Kind, false, false, false, now);
    EXPECT_EQ(titles(groups),
        (QStringList {"Applications", "Images", "Movies", "Music", "Documents", "Archives", "data of MINE",
            "Type 9", "Type 10", "Unknown"}));
    // Inside a group the items keep the order of the input, so notes comes before doc.
    EXPECT_EQ(names(groups[4]), (QStringList {"notes", "doc"}));
    EXPECT_EQ(names(groups[5]), (QStringList {"zip", "disk"}));
    EXPECT_TRUE(groups.last().key.isCatchAll);
    EXPECT_EQ(groups.last().key.order, 100);
}

TEST(FileGrouping, pixelSizesAndTags)
{
    auto image = [](const QString& name, std::optional<qint64> w, std::optional<qint64> h) {
        FileItemPtr record = item(name);
        record->imPixelWidth = w;
        record->imPixelHeight = h;
        return record;
    };
    // A picture needs both sides, so a width alone is not enough. The sides of the huge one
    // multiply to 4'294'967'294, more than a signed 32-bit integer holds.
    const QList<FileItemPtr> images {image("small", 100, 1000), image("veryLarge", 4000, 3000),
        image("widthOnly", 100, std::nullopt), image("tiny", 10, 10),
        image("huge", std::numeric_limits<qint32>::max(), 2)};
    EXPECT_EQ(titles(groupFileItems(images, FileGroupType::PixelSize, false, false, false, now)),
        (QStringList {"Huge", "Very Large", "Small", "Tiny", "Not an Image"}));

    auto tagged = [](const QString& name, const QStringList& tags) {
        FileItemPtr record = item(name);
        record->setTags(tags);
        return record;
    };
    // A tag may carry a number after a line break, which is not part of the title: "Alpha\n9"
    // groups as Alpha.
    const QList<FileItemPtr> items {tagged("plain", {"Zeta"}), tagged("rot", {"Rot", "Alpha"}),
        tagged("none", {}), tagged("green", {"Green\n2"}), tagged("alpha", {"Alpha\n9"})};
    const QList<FileGroup> groups = groupFileItems(items, FileGroupType::Tags, false, false, false, now);
    const QStringList& labels = TagVocabulary::labelNames();
    // Expected label titles come from the vocabulary, so the test holds whatever words it uses.
    // Labels come first by their index, then other tags by name under the shared order 100.
    EXPECT_EQ(titles(groups), (QStringList {labels[2], labels[6], "Alpha", "Zeta", "No Tags"}));
    EXPECT_EQ(groups[1].key.order, 6);
    EXPECT_EQ(groups[2].key.order, 100);
}

TEST(FileGrouping, groupingsNameTheirSortFields)
{
    EXPECT_EQ(sortKeyForGroupType(FileGroupType::None), std::nullopt);
    EXPECT_EQ(sortKeyForGroupType(FileGroupType::DateAdded), FileSortType::DateAdded);
    EXPECT_EQ(sortKeyForGroupType(FileGroupType::PixelSize), FileSortType::PixelSize);
    EXPECT_EQ(sortKeyForGroupType(FileGroupType::Kind), FileSortType::Kind);
    for (FileGroupType type : {FileGroupType::Tags, FileGroupType::PixelSize})
        EXPECT_TRUE(dependsOnLoadedDetails(type));
    for (FileGroupType type : {FileGroupType::None, FileGroupType::Size, FileGroupType::DateOpened})
        EXPECT_FALSE(dependsOnLoadedDetails(type));
}

} // namespace
