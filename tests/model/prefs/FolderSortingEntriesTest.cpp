#include "model/prefs/FolderSortingEntries.h"

#include "model/prefs/PrefsTestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

const QString folderSortingKey = QStringLiteral("folderSorting");

QUrl folder(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

FolderSorting options(FileSortType sorting, bool hidden = false)
{
    FolderSorting entry;
    entry.sorting = sorting;
    entry.showHiddenFiles = hidden;
    return entry;
}

QByteArray storedText(const UserDefaults& store)
{
    const QVariant value = store.object(folderSortingKey);
    EXPECT_EQ(value.typeId(), QMetaType::QByteArray);
    return value.toByteArray();
}

// The stored text read the way every other reader reads it: the whole array at once.
FolderSortingMap storedMap(const UserDefaults& store)
{
    return jsonDecode<FolderSortingMap>(JsonCoding::fromText(storedText(store)));
}

// Both the object that wrote and a fresh reader of the store agree with `expected`.
void expectEntries(const FolderSortingEntries& entries, UserDefaults& store, const FolderSortingMap& expected)
{
    const FolderSortingMap stored = storedMap(store);
    ASSERT_EQ(stored.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        ASSERT_TRUE(stored.contains(it.key())) << it.key().toString().toStdString();
        EXPECT_EQ(jsonEncode(stored.value(it.key())), jsonEncode(it.value()));
        const std::optional<FolderSorting> read = entries.entry(it.key());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(jsonEncode(*read), jsonEncode(it.value()));
    }
    EXPECT_EQ(entries.size(), expected.size());
    const FolderSortingEntries reread(folderSortingKey, store);
    EXPECT_EQ(reread.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(jsonEncode(reread.value(it.key())), jsonEncode(it.value()));
}

} // namespace

// Changing one folder rewrites only that folder's part of the stored text: the other entries keep
// their bytes (spacing and key order of whoever wrote them), and the value is still the one JSON
// array of URL texts and option objects that every machine reads.
TEST(FolderSortingEntries, writingOneEntryLeavesTheOthersAsStored)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    const QByteArray first = R"({ "view": "Icons", "sorting": "Size", "sortOrder": "Descending",
        "foldersFirst": false, "foldersLast": true, "showFileInfo": true, "showHiddenFiles": false,
        "showThumbnails": true, "showSupplement": false, "calcFolderSizes": false, "future": 1 })";
    const QByteArray third
        = R"({"calcFolderSizes":true,"foldersFirst":true,"foldersLast":false,"grouping":"Kind","showFileInfo":false,"showHiddenFiles":true,"showSupplement":true,"showThumbnails":false,"sortOrder":"Ascending","sorting":"Name","view":"Table"})";
    const QByteArray text = "[ \"file:///home/u/a\", " + first
        + ",\n \"file:///home/u/b\",{\"calcFolderSizes\":false,\"foldersFirst\":true,\"foldersLast\":false,"
          "\"showFileInfo\":false,\"showHiddenFiles\":false,\"showSupplement\":false,\"showThumbnails\":"
          "false,"
          "\"sortOrder\":\"Ascending\",\"sorting\":\"Name\",\"view\":\"List\"}, \"file:///home/u/c\" ,"
        + third + " ]";
    store.set(folderSortingKey, text);

    FolderSortingEntries entries(folderSortingKey, store);
    EXPECT_EQ(entries.value(folder(QStringLiteral("/home/u/a"))).sorting, FileSortType::Size);
    ASSERT_TRUE(entries.setEntry(folder(QStringLiteral("/home/u/b")), options(FileSortType::DateModified)));

    const QByteArray stored = storedText(store);
    EXPECT_TRUE(stored.contains(first)) << stored.toStdString();
    EXPECT_TRUE(stored.contains(third)) << stored.toStdString();
    EXPECT_FALSE(stored.contains("\"List\"")) << stored.toStdString();
    const FolderSortingMap map = storedMap(store);
    EXPECT_EQ(map.size(), 3);
    EXPECT_EQ(map.value(folder(QStringLiteral("/home/u/b"))).sorting, FileSortType::DateModified);
    EXPECT_EQ(map.value(folder(QStringLiteral("/home/u/c"))).grouping, FileGroupType::Kind);

    const QJsonArray array = JsonCoding::fromText(stored).toArray();
    ASSERT_EQ(array.size(), 6);
    EXPECT_EQ(array.at(2), QJsonValue(QStringLiteral("file:///home/u/b")));
    EXPECT_EQ(array.at(3), jsonEncode(options(FileSortType::DateModified)));
}

// Adding, changing and removing entries in any order keeps the stored array whole and equal to
// what the entries say, for this object and for a reader made afresh.
TEST(FolderSortingEntries, storedArrayFollowsEveryChange)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    FolderSortingEntries entries(folderSortingKey, store);
    FolderSortingMap expected;
    EXPECT_EQ(entries.size(), 0);
    EXPECT_FALSE(store.contains(folderSortingKey));

    QRandomGenerator random(7);
    for (int step = 0; step < 120; ++step) {
        const QUrl url = folder(QStringLiteral("/data/folder-%1").arg(random.bounded(12)));
        if (random.bounded(3) == 0) {
            ASSERT_TRUE(entries.removeEntry(url));
            expected.remove(url);
        } else {
            const FolderSorting entry = options(FileSortType(random.bounded(15)), random.bounded(2) == 1);
            ASSERT_TRUE(entries.setEntry(url, entry));
            expected.insert(url, entry);
        }
        ASSERT_NO_FATAL_FAILURE(expectEntries(entries, store, expected)) << "step " << step;
    }
    for (const QUrl& url : expected.keys())
        ASSERT_TRUE(entries.removeEntry(url));
    EXPECT_EQ(JsonCoding::fromText(storedText(store)), QJsonValue(QJsonArray()));
    ASSERT_TRUE(entries.setEntry(folder(QStringLiteral("/x")), options(FileSortType::Kind)));
    ASSERT_NO_FATAL_FAILURE(
        expectEntries(entries, store, {{folder(QStringLiteral("/x")), options(FileSortType::Kind)}}));
}

// A folder named twice counts with its last entry, as when the array is read whole; changing it
// changes what counts, and removing it removes every mention.
TEST(FolderSortingEntries, folderNamedTwiceCountsOnceAndGoesWhole)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    const QByteArray a = JsonCoding::toText(jsonEncode(options(FileSortType::Size)));
    const QByteArray b = JsonCoding::toText(jsonEncode(options(FileSortType::Kind)));
    store.set(folderSortingKey,
        QByteArray("[\"file:///t\",") + a + ",\"file:///other\"," + a + ",\"file:///t\"," + b + "]");
    FolderSortingEntries entries(folderSortingKey, store);
    EXPECT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.value(QUrl(QStringLiteral("file:///t"))).sorting, FileSortType::Kind);

    ASSERT_TRUE(entries.setEntry(QUrl(QStringLiteral("file:///t")), options(FileSortType::Tags)));
    EXPECT_EQ(FolderSortingEntries(folderSortingKey, store).value(QUrl(QStringLiteral("file:///t"))).sorting,
        FileSortType::Tags);

    ASSERT_TRUE(entries.removeEntry(QUrl(QStringLiteral("file:///t"))));
    ASSERT_NO_FATAL_FAILURE(expectEntries(
        entries, store, {{QUrl(QStringLiteral("file:///other")), options(FileSortType::Size)}}));
}

// An entry that does not decode reads as absent, with a diagnostic line, while the others read; it
// keeps its bytes through writes of other entries. Text that is not an array of pairs reads as no
// entries and is only replaced by the next write.
TEST(FolderSortingEntries, badStoredEntriesLoseNothingElse)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    const QByteArray good = JsonCoding::toText(jsonEncode(options(FileSortType::Size)));
    const QByteArray bad = R"({"view":"Table","sorting":"Name","sortOrder":"Ascending","foldersFirst":true,)"
                           R"("foldersLast":false,"showFileInfo":false,"showHiddenFiles":false,)"
                           R"("showThumbnails":false,"showSupplement":false})"; // no "calcFolderSizes"
    store.set(folderSortingKey, QByteArray("[\"file:///bad\",") + bad + ",\"file:///good\"," + good + "]");

    FolderSortingEntries entries(folderSortingKey, store);
    std::optional<FolderSorting> read;
    const std::string out
        = capturedOutput([&] { read = entries.entry(QUrl(QStringLiteral("file:///bad"))); });
    EXPECT_FALSE(read.has_value());
    EXPECT_NE(out.find("UserDefaultsBackedStructs decode: "), std::string::npos) << out;
    EXPECT_FALSE(entries.contains(QUrl(QStringLiteral("file:///bad"))));
    EXPECT_EQ(entries.value(QUrl(QStringLiteral("file:///good"))).sorting, FileSortType::Size);

    ASSERT_TRUE(entries.setEntry(QUrl(QStringLiteral("file:///new")), options(FileSortType::Kind)));
    EXPECT_TRUE(storedText(store).contains(bad));

    const std::vector<QByteArray> unreadable
        = {"garbage", "[\"file:///a\"]", "[1,{}]", "{\"file:///a\":{}}", "[\"\",{}]", "[\"file:///a\",{}"};
    for (const QByteArray& text : unreadable) {
        store.set(folderSortingKey, text);
        FolderSortingEntries broken(folderSortingKey, store);
        qsizetype size = -1;
        const std::string diagnostic = capturedOutput([&] { size = broken.size(); });
        EXPECT_EQ(size, 0) << text.toStdString();
        EXPECT_NE(diagnostic.find("UserDefaultsBackedStructs decode: "), std::string::npos)
            << text.toStdString();
        EXPECT_EQ(storedText(store), text);
        ASSERT_TRUE(broken.setEntry(QUrl(QStringLiteral("file:///z")), options(FileSortType::Kind)));
        ASSERT_NO_FATAL_FAILURE(
            expectEntries(broken, store, {{QUrl(QStringLiteral("file:///z")), options(FileSortType::Kind)}}));
    }
}

// A write that cannot be stored changes nothing: an entry that does not encode, or a folder URL that
// would make the whole stored array unreadable.
TEST(FolderSortingEntries, refusedWritesChangeNothing)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    FolderSortingEntries entries(folderSortingKey, store);
    ASSERT_TRUE(entries.setEntry(folder(QStringLiteral("/kept")), options(FileSortType::Size)));
    const QByteArray before = storedText(store);

    FolderSorting notEncodable = options(FileSortType::Name);
    notEncodable.tableSettings = ColumnSettingsMap {{QStringLiteral("name"), {qInf(), false, 0}}};
    bool written = true;
    std::string out
        = capturedOutput([&] { written = entries.setEntry(folder(QStringLiteral("/kept")), notEncodable); });
    EXPECT_FALSE(written);
    EXPECT_NE(out.find("UserDefaultsBackedStructs encode: "), std::string::npos) << out;
    out = capturedOutput([&] { written = entries.setEntry(QUrl(), options(FileSortType::Kind)); });
    EXPECT_FALSE(written);
    EXPECT_EQ(storedText(store), before);
    EXPECT_EQ(entries.value(folder(QStringLiteral("/kept"))).sorting, FileSortType::Size);
    EXPECT_EQ(entries.size(), 1);
}
