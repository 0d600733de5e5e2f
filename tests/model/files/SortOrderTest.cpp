#include "model/files/SortOrder.h"

#include "model/utilities/NameCollation.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

FileItemPtr named(const QString& name, bool folder = false)
{
    auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/tmp/sort/") + name));
    item->fileName = name;
    item->isDirectory = folder;
    return item;
}

QStringList namesOf(const QList<FileItemPtr>& items)
{
    QStringList names;
    for (const FileItemPtr& item : items)
        names.append(item->fileName);
    return names;
}

QStringList sorted(QList<FileItemPtr> items, const SortOptions& options)
{
    sortFileItems(items, options);
    return namesOf(items);
}

TEST(SortOrder, namesCompareCaseInsensitivelyNumericallyAndDotNamesLast)
{
    EXPECT_FALSE(compareFileItems(*named("Readme"), *named("README"), SortOptions {}));
    EXPECT_FALSE(compareFileItems(*named("README"), *named("Readme"), SortOptions {}));
    const QList<FileItemPtr> items {
        named(".hidden"), named("file10"), named("zeta"), named("file2"), named("alpha")};
    EXPECT_EQ(sorted(items, {}), (QStringList {"alpha", "file2", "file10", "zeta", ".hidden"}));
    SortOptions descending;
    descending.ascending = false;
    EXPECT_EQ(sorted(items, descending), (QStringList {".hidden", "zeta", "file10", "file2", "alpha"}));
}

TEST(SortOrder, foldersFirstHoldsInBothDirectionsAndWinsOverFoldersLast)
{
    TempDir dir;
    dir.mkdir(QStringLiteral("realFolder"));
    dir.write(QStringLiteral("realFile"));
    auto linkItem = [&](const QString& name, const QString& target) {
        const QString path = dir.symlink(target, name);
        auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(path));
        item->fileName = name;
        item->isSymlink = true;
        return item;
    };
    const QList<FileItemPtr> items {named("b-file"), named("a-folder", true),
        linkItem("c-link-folder", dir.filePath("realFolder")),
        linkItem("d-link-file", dir.filePath("realFile")), linkItem("e-broken", dir.filePath("nothing")),
        named("z-folder", true)};
    SortOptions options;
    options.foldersFirst = true;
    options.ascending = false;
    EXPECT_EQ(sorted(items, options),
        (QStringList {"z-folder", "c-link-folder", "a-folder", "e-broken", "d-link-file", "b-file"}));
    options.foldersLast = true;
    options.ascending = true;
    EXPECT_EQ(sorted(items, options).first(), QStringLiteral("a-folder"));
    options.foldersFirst = false;
    EXPECT_EQ(sorted(items, options).last(), QStringLiteral("z-folder"));
}

TEST(SortOrder, datesByDayFallBackToNames)
{
    const QDate day(2024, 3, 5);
    auto dated = [&](const QString& name, int hour) {
        auto item = named(name);
        item->contentModificationDate = QDateTime(day, QTime(hour, 0)).toUTC();
        return item;
    };
    const QList<FileItemPtr> items {dated("b", 9), dated("a", 17), named("undated")};
    SortOptions options;
    options.sorting = FileSortType::DateModified;
    EXPECT_EQ(sorted(items, options), (QStringList {"undated", "b", "a"}));
    options.dateOnly = true;
    EXPECT_EQ(sorted(items, options), (QStringList {"undated", "a", "b"}));
}

TEST(SortOrder, tagsSortByTheirNamesCaseSensitively)
{
    auto tagged = [](const QString& name, const QStringList& tags) {
        auto item = named(name);
        item->setTags(tags);
        return item;
    };
    const QList<FileItemPtr> items {tagged("x", {"red"}), tagged("y", {"Red\n6"}), named("none"),
        tagged("b", {"A", "B"}), tagged("a", {"A", "B"}), tagged("c", {"B", "A"})};
    SortOptions options;
    options.sorting = FileSortType::Tags;
    EXPECT_EQ(sorted(items, options), (QStringList {"none", "a", "b", "c", "y", "x"}));
    EXPECT_EQ(tagSortText({"\nx", "Red\n6", "Work"}), QStringLiteral("Red, Work"));

    // Many long tags make a short key: items alike that far are ordered by name.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << QString(255, QChar(u'a' + i % 26));
    EXPECT_EQ(tagSortText(many).size(), maximumTagSortTextLength);
    const QList<FileItemPtr> alike {
        tagged("second", many + QStringList {"B"}), tagged("first", many + QStringList {"A"})};
    EXPECT_EQ(sorted(alike, options), (QStringList {"first", "second"}));
}

TEST(SortOrder, pixelCountsSaturateInsteadOfOverflowing)
{
    EXPECT_EQ(saturatedPixelCount(std::numeric_limits<qint64>::max(), 3), std::numeric_limits<qint64>::max());
    EXPECT_EQ(saturatedPixelCount(std::numeric_limits<qint64>::min(), 2), std::numeric_limits<qint64>::min());
    EXPECT_EQ(saturatedPixelCount(std::nullopt, 5), 0);
    auto image = [](const QString& name, qint64 w, qint64 h) {
        auto item = named(name);
        item->imPixelWidth = w;
        item->imPixelHeight = h;
        return item;
    };
    const QList<FileItemPtr> items {
        image("huge", std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::max()),
        image("small", 2, 2), named("text")};
    SortOptions options;
    options.sorting = FileSortType::PixelSize;
    EXPECT_EQ(sorted(items, options), (QStringList {"text", "small", "huge"}));
}

TEST(SortOrder, folderKeyGroupsByParentNameThenPath)
{
    auto in = [](const QString& folder, const QString& parentName, const QString& name) {
        auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(folder + u'/' + name));
        item->fileName = name;
        item->containingFolderName = parentName;
        return item;
    };
    const QList<FileItemPtr> items {
        in("/b/Docs", "Docs", "1"), in("/a/docs", "docs", "2"), in("/c/Apps", "Apps", "3")};
    SortOptions options;
    options.sorting = FileSortType::Folder;
    EXPECT_EQ(sorted(items, options), (QStringList {"3", "2", "1"}));
}

TEST(SortOrder, unorderedKeysLeaveEveryPairUndecided)
{
    for (FileSortType key : {FileSortType::OriginalSize, FileSortType::CompressedSize, FileSortType::Other}) {
        SortOptions options;
        options.sorting = key;
        options.foldersFirst = true;
        EXPECT_FALSE(compareFileItems(*named("a", true), *named("b"), options));
        EXPECT_FALSE(compareFileItems(*named("b"), *named("a", true), options));
    }
    // Sizes: a stable sort keeps equal sizes in name order.
    auto sized = [](const QString& name, qint64 size) {
        auto item = named(name);
        item->setFileSize(size);
        return item;
    };
    SortOptions bySize;
    bySize.sorting = FileSortType::Size;
    EXPECT_EQ(sorted({sized("b", 5), sized("c", -1), sized("a", 5)}, bySize), (QStringList {"c", "a", "b"}));
}

TEST(SortOrder, metadataValuesOrderMissingFirstThenByValueAndEqualValuesGiveBFirst)
{
    const QDateTime early(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    const QDateTime late(QDate(2021, 1, 1), QTime(8, 0), Qt::UTC);
    using Answer = std::optional<bool>; // a first, b first, or no decision
    const struct
    {
        QVariant a;
        QVariant b;
        bool ascending;
        Answer answer;
    } rows[] = {
        {{}, {}, true, std::nullopt},
        {{}, 5.0, true, true},
        {{}, 5.0, false, false},
        {5.0, {}, true, false},
        {5.0, {}, false, true},
        {early, late, true, true},
        {early, late, false, false},
        {late, early, false, true},
        {2.0, 10.0, true, true},
        {qint64(10), 2.0, true, false},
        {10.0, 10.0, true, false},
        {10.0, 10.0, false, false},
        {QStringLiteral("file2"), QStringLiteral("file10"), true, true},
        {QStringLiteral("b"), QStringLiteral("a"), false, true},
        {QStringList {"a", "c"}, QStringList {"a", "b"}, true, false},
        {QStringList {"a", "b"}, QStringLiteral("a, b"), true, false},
        // A list of other things than texts is the empty text.
        {QVariantList {1, 2}, QStringLiteral("a"), true, true},
        // Different kinds by kind: dates, numbers, texts.
        {QStringLiteral("1"), 5.0, true, false},
        {early, 5.0, true, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(compareMetadataValues(metadataSortValue(row.a), metadataSortValue(row.b), row.ascending),
            row.answer)
            << row.a.toString().toStdString() << " / " << row.b.toString().toStdString() << " "
            << row.ascending;
    }
}

TEST(SortOrder, metadataKeySortsWithoutFolderPlacementAndFallsBackToNames)
{
    const QString key = QStringLiteral("isoSpeed");
    auto valued = [&](const QString& name, const QVariant& value, bool folder = false) {
        auto item = named(name, folder);
        if (value.isValid())
            item->editRare().metadataRawValues.insert(key, value);
        return item;
    };
    const QList<FileItemPtr> items {
        valued("d", 400.0), valued("c", {}), valued("b", 100.0, true), valued("a", {}), valued("e", 400.0)};
    SortOptions options;
    options.sorting = FileSortType::Other;
    options.metadataKey = key;
    options.foldersFirst = true;
    // Missing values first in name order; equal values keep their order.
    EXPECT_EQ(sorted(items, options), (QStringList {"a", "c", "b", "d", "e"}));
    options.ascending = false;
    EXPECT_EQ(sorted(items, options), (QStringList {"d", "e", "b", "c", "a"}));
    // Without a key nothing is decided: the list stays as it is.
    options.metadataKey.clear();
    EXPECT_EQ(sorted(items, options), (QStringList {"d", "c", "b", "a", "e"}));
}

} // namespace

// The key workers read a list that another owner shares: none of them may copy it for itself.
TEST(SortOrder, aSharedLargeListSortsOnAllCoresAndLeavesTheOtherOwnerAlone)
{
    QList<FileItemPtr> original;
    original.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        original.append(named(QStringLiteral("f%1").arg((i * 7919) % 100000, 6, 10, QLatin1Char('0'))));
    const QStringList before = namesOf(original);
    for (int round = 0; round < 5; ++round) {
        QList<FileItemPtr> shared = original;
        sortFileItems(shared, {});
        ASSERT_EQ(shared.size(), original.size());
        EXPECT_EQ(shared.first()->fileName, QStringLiteral("f000000"));
        EXPECT_EQ(shared.last()->fileName, QStringLiteral("f099999"));
    }
    EXPECT_EQ(namesOf(original), before);
}

// Large lists are sorted in runs on several threads and merged: the result must be the stable
// order of the whole keys, also where names share their first bytes or end early.
TEST(SortOrder, largeListsSortInTheStableOrderOfTheWholeKeys)
{
    const QStringList stems {QStringLiteral("common-prefix-long-"), QStringLiteral("a"), QStringLiteral("A"),
        QStringLiteral("ab"), QStringLiteral("report 2"), QStringLiteral("report 10"),
        QStringLiteral("Éclair"), QStringLiteral("eclair"), QStringLiteral(".dot"), QStringLiteral("x")};
    QList<FileItemPtr> items;
    for (int i = 0; i < 40000; ++i) {
        const int n = (i * 7919) % 40000;
        // Every fifth name is given twice: equal keys must keep their input order.
        const QString name = stems[n % stems.size()] + (n % 5 == 0 ? QString() : QString::number(n / 3));
        items.append(named(name));
        items.last()->url = QUrl::fromLocalFile(QStringLiteral("/tmp/sort/%1/%2").arg(i).arg(name));
    }
    // The order of the whole keys, by a plain stable sort.
    QList<FileItemPtr> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const FileItemPtr& a, const FileItemPtr& b) {
        const bool dotA = a->fileName.startsWith(u'.');
        const bool dotB = b->fileName.startsWith(u'.');
        if (dotA != dotB)
            return dotB;
        const QByteArray x = NameCollation::sortKey(a->fileName);
        const QByteArray y = NameCollation::sortKey(b->fileName);
        const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        return c != 0 ? c < 0 : x.size() < y.size();
    });
    QList<FileItemPtr> actual = items;
    sortFileItems(actual, {});
    EXPECT_TRUE(actual == expected);

    // An order that decides nothing leaves the list as it was.
    SortOptions undecided;
    undecided.sorting = FileSortType::Other;
    QList<FileItemPtr> kept = items;
    sortFileItems(kept, undecided);
    EXPECT_TRUE(kept == items);

    // Items that come in runs of every size, merged in as they come, end in the same stable order,
    // and are in order whenever they are asked for: after every run, or after some runs that wait
    // merged among themselves; an undecided order keeps them as they came.
    for (const auto& [options, askedEvery] :
        {std::pair {SortOptions {}, 1}, std::pair {SortOptions {}, 3}, std::pair {undecided, 1},
            std::pair {undecided, 3}}) {
        GrowingItemSort growing(options);
        qsizetype taken = 0;
        int runs = 0;
        for (const qsizetype runSize : {qsizetype(0), qsizetype(1), qsizetype(999), qsizetype(1),
                 qsizetype(15000), qsizetype(3), qsizetype(23996)}) {
            growing.add(items.mid(taken, runSize));
            taken += runSize;
            ASSERT_EQ(growing.size(), taken);
            if (++runs % askedEvery != 0)
                continue;
            QList<FileItemPtr> soFar = items.mid(0, taken);
            sortFileItems(soFar, options);
            ASSERT_TRUE(growing.items() == soFar) << taken;
        }
        ASSERT_EQ(taken, items.size());
        EXPECT_TRUE(growing.take() == (options == undecided ? items : expected));
        EXPECT_EQ(growing.size(), 0);
    }

    // A large list still shared with the rows shown when it is taken is merged in pieces at once,
    // with the last run when the take brings one: the same stable order, the present item first
    // where later runs tie with it and earlier runs before later ones, and the rows shown left as
    // they were.
    const QList<FileItemPtr> many = items + items.mid(0, 30000);
    QList<FileItemPtr> manySorted = many;
    sortFileItems(manySorted, {});
    for (const auto& [shownCount, lastRun] :
        {std::pair {qsizetype(50000), qsizetype(0)}, std::pair {qsizetype(50000), qsizetype(9993)},
            std::pair {qsizetype(50000), qsizetype(19993)}, std::pair {qsizetype(1000), qsizetype(60000)}}) {
        GrowingItemSort growing({});
        growing.add(many.mid(0, shownCount));
        const QList<FileItemPtr> shown = growing.items();
        QList<FileItemPtr> shownSorted = many.mid(0, shownCount);
        sortFileItems(shownSorted, {});
        growing.add(many.mid(shownCount, 7));
        growing.add(many.mid(shownCount + 7, many.size() - shownCount - 7 - lastRun));
        EXPECT_TRUE(growing.take(many.mid(many.size() - lastRun)) == manySorted) << shownCount << lastRun;
        EXPECT_TRUE(shown == shownSorted);
    }
}

// Where the primary key ties, the earlier keys decide in turn, each in its own direction, before the
// name; keys that never tie (a metadata value) end the comparison.
TEST(SortOrder, earlierKeysBreakTiesBeforeTheName)
{
    auto item = [](const QString& name, qint64 size, int day, int rating) {
        auto made = named(name);
        made->setFileSize(size);
        made->contentModificationDate = QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC);
        made->starRating = rating;
        return made;
    };
    const QList<FileItemPtr> items {
        item("a", 10, 3, 1), item("b", 10, 1, 2), item("c", 20, 2, 2), item("d", 10, 1, 1)};
    struct Case
    {
        const char* what;
        FileSortType sorting;
        bool ascending;
        QList<SortKeySpec> thenBy;
        QStringList expected;
    };
    const Case cases[] = {
        {"size alone ties by name", FileSortType::Size, true, {}, {"a", "b", "d", "c"}},
        {"size, then date descending", FileSortType::Size, true, {{FileSortType::DateModified, false, {}}},
            {"a", "b", "d", "c"}},
        {"size, then date ascending", FileSortType::Size, true, {{FileSortType::DateModified, true, {}}},
            {"b", "d", "a", "c"}},
        {"size descending, then date, then rating descending", FileSortType::Size, false,
            {{FileSortType::DateModified, true, {}}, {FileSortType::Rating, false, {}}},
            {"c", "b", "d", "a"}},
        {"rating, then size descending", FileSortType::Rating, true, {{FileSortType::Size, false, {}}},
            {"a", "d", "c", "b"}},
        // The name ends a tie of every key in the primary key's direction.
        {"rating descending, then size", FileSortType::Rating, false, {{FileSortType::Size, true, {}}},
            {"b", "c", "d", "a"}},
    };
    for (const Case& c : cases) {
        SortOptions options;
        options.sorting = c.sorting;
        options.ascending = c.ascending;
        options.thenBy = c.thenBy;
        EXPECT_EQ(sorted(items, options), c.expected) << c.what;
        // A single comparison agrees with the sort.
        QList<FileItemPtr> copy = items;
        sortFileItems(copy, options);
        for (qsizetype i = 1; i < copy.size(); ++i)
            EXPECT_FALSE(compareFileItems(*copy[i], *copy[i - 1], options)) << c.what;
    }
}

// The first items of a folder found from its names batch by batch: the positions each batch gives
// as never among the first are indeed after them in the stable order of the whole listing (ties and
// folder placement included), the later batches give most of theirs so, and the first come back in
// order.
TEST(SortOrder, theFirstItemsByNameAreFoundAndTheRestGivenUpAsTheyCome)
{
    // Names in no order, with case-only ties, names beginning with "." and a few folders; some not
    // plain ASCII, or whose numbers differ in leading zeros alone, which the bytes alone do not order.
    QList<FileItemPtr> items;
    for (int i = 0; i < 6000; ++i) {
        const int n = (i * 7919) % 6000;
        const QString pattern = n % 13 == 0 ? QStringLiteral(".file %1")
            : n % 11 == 0                   ? QStringLiteral("été %1")
            : n % 17 == 0                   ? QStringLiteral("file 00%1")
            : n % 5 == 0                    ? QStringLiteral("File %1")
                                            : QStringLiteral("file %1");
        items.append(named(pattern.arg(n / 2), n % 97 == 0));
    }
    SortOptions descending;
    descending.ascending = false;
    SortOptions foldersFirst;
    foldersFirst.foldersFirst = true;
    SortOptions foldersLast;
    foldersLast.foldersLast = true;
    constexpr qsizetype count = 100;
    for (const SortOptions& options : {SortOptions {}, descending, foldersFirst, foldersLast}) {
        QList<FileItemPtr> whole = items;
        sortFileItems(whole, options);
        QSet<FileItem*> firstOnes;
        for (qsizetype i = 0; i < count; ++i)
            firstOnes.insert(whole[i].get());

        FirstItemsByName first(options, count);
        qsizetype givenUp = 0;
        qsizetype givenUpOfTheLast = 0;
        for (qsizetype offset = 0; offset < items.size(); offset += 1000) {
            std::vector<QByteArray> encoded;
            std::vector<bool> folders;
            for (qsizetype i = offset; i < offset + 1000; ++i) {
                encoded.push_back(encodedFileName(items[i]->fileName));
                folders.push_back(items[i]->isDirectory);
            }
            const std::vector<QByteArrayView> names(encoded.begin(), encoded.end());
            const std::vector<qsizetype> never = first.add(offset, names, folders);
            ASSERT_TRUE(std::is_sorted(never.begin(), never.end()));
            for (const qsizetype position : never) {
                ASSERT_GE(position, offset);
                ASSERT_LT(position, offset + 1000);
                ASSERT_FALSE(firstOnes.contains(items[position].get())) << position;
            }
            givenUp += qsizetype(never.size());
            if (offset + 1000 == items.size())
                givenUpOfTheLast = qsizetype(never.size());
        }
        // Every batch keeps at most `count`; the last one far fewer, once the first ones are known.
        EXPECT_GE(givenUp, items.size() - 6 * count);
        EXPECT_GT(givenUpOfTheLast, 1000 - count / 2);
        QList<FileItemPtr> found;
        for (const qsizetype position : first.take())
            found.append(items[position]);
        EXPECT_TRUE(found == whole.first(count));
    }
}
