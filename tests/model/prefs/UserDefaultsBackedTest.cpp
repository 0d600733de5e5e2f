/*
 * Checks the wrappers that tie one typed value to one key of the defaults store. A wrapper reads
 * its key when it is made, falls back to its default if the stored value does not fit, and from
 * then on answers from its own copy. A write updates that copy and the store, then notifies the
 * holder set with setObjectWillChange(). A value that cannot be encoded changes neither. Plain
 * values, enumerations and JSON records have a wrapper each, and they differ in their storage form
 * and in when the notice is sent.
 */
#include "model/prefs/UserDefaultsBacked.h"

#include "model/prefs/PrefsTestSupport.h"
#include "model/prefs/StoredRecords.h"
#include "model/prefs/ViewEnums.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

TEST(UserDefaultsBacked, anAbsentKeyGivesTheDefaultAndReadingDoesNotCreateIt)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    UserDefaultsBacked<bool> flag(QStringLiteral("showSidebar"), true, store);
    UserDefaultsBackedEnum<FileViewType> view(QStringLiteral("fileView"), FileViewType::Table, store);
    UserDefaultsBackedEncodable<QList<HistoryEntry>> history(QStringLiteral("history"), {}, store);
    EXPECT_TRUE(flag.value());
    EXPECT_EQ(view.value(), FileViewType::Table);
    EXPECT_TRUE(history.value().isEmpty());
    // Falling back to a default must not store it, or the key would look as if the user had set
    // it.
    EXPECT_TRUE(store.keys().isEmpty());
}

TEST(UserDefaultsBacked, storedValuesOfAnotherKindReadAsTheDefault)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    store.set(QStringLiteral("flag"), QStringLiteral("yes"));
    // Text that looks like a number is not converted: the result is 4.0, not 12.
    store.set(QStringLiteral("real"), QStringLiteral("12"));
    // Of the right type, but no case has this name; the number stored next fails by its type. Both
    // give the wrapper's default.
    store.set(QStringLiteral("view"), QStringLiteral("Mosaic"));
    store.set(QStringLiteral("view2"), 3);
    EXPECT_FALSE(UserDefaultsBacked<bool>(QStringLiteral("flag"), false, store).value());
    EXPECT_EQ(UserDefaultsBacked<double>(QStringLiteral("real"), 4.0, store).value(), 4.0);
    EXPECT_EQ(UserDefaultsBackedEnum<FileViewType>(QStringLiteral("view"), FileViewType::List, store).value(),
        FileViewType::List);
    EXPECT_EQ(
        UserDefaultsBackedEnum<FileViewType>(QStringLiteral("view2"), FileViewType::List, store).value(),
        FileViewType::List);
}

TEST(UserDefaultsBacked, aRecordThatDoesNotDecodeFallsBackWholeAndKeepsTheStoredData)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    // The first element is complete and the second lacks its path. The good one is not rescued:
    // the whole list gives way to the default.
    const QString broken = QStringLiteral(R"([{"name":"a","path":"/a"},{"name":"b"}])");
    store.set(QStringLiteral("history"), broken);
    // The record is decoded in the constructor, so the wrapper has to be made while output is
    // captured and yet be readable afterwards; a pointer allows both.
    std::unique_ptr<UserDefaultsBackedEncodable<QList<HistoryEntry>>> history;
    const std::string out = capturedOutput([&] {
        history
            = std::make_unique<UserDefaultsBackedEncodable<QList<HistoryEntry>>>(QStringLiteral("history"),
                QList<HistoryEntry> {{QStringLiteral("d"), QStringLiteral("/d")}}, store);
    });
    EXPECT_EQ(history->value(), (QList<HistoryEntry> {{QStringLiteral("d"), QStringLiteral("/d")}}));
    // rfind with position 0 can match at the start alone, which makes this a "starts with" test.
    EXPECT_EQ(out.rfind("UserDefaultsBackedStructs decode: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    // The unreadable text stays in the store; falling back does not overwrite it.
    EXPECT_EQ(store.object(QStringLiteral("history")).toString(), broken);

    // Garbage and a value of the wrong kind behave alike.
    store.set(QStringLiteral("garbage"), QStringLiteral("{not json"));
    store.set(QStringLiteral("number"), 42);
    // The capture just keeps the expected decoding messages out of the test log; its result is not
    // used.
    capturedOutput([&] {
        EXPECT_TRUE((UserDefaultsBackedEncodable<QList<HistoryEntry>>(QStringLiteral("garbage"), {}, store)
                         .value()
                         .isEmpty()));
        EXPECT_TRUE((UserDefaultsBackedEncodable<QList<HistoryEntry>>(QStringLiteral("number"), {}, store)
                         .value()
                         .isEmpty()));
    });
}

TEST(UserDefaultsBacked, aRecordWriteStoresTheWholeValueAsJson)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    UserDefaultsBackedEncodable<QList<NetworkEntry2>> servers(QStringLiteral("netHistory2"), {}, store);
    ASSERT_TRUE(servers.setValue({{QStringLiteral("nas"), QUrl(QStringLiteral("smb://nas/share")), true,
        std::nullopt, std::nullopt}}));
    // Compared as parsed JSON, so the order of the keys does not matter. The two absent members do
    // not appear.
    EXPECT_EQ(storedJson(store, QStringLiteral("netHistory2")),
        parseJson(R"([{"pinned":true,"url":"smb://nas/share","name":"nas"}])"));

    // Nothing in an optional value is stored as null and reads back as nothing.
    UserDefaultsBackedEncodable<std::optional<QList<QUrl>>> order(
        QStringLiteral("favoritesOrder"), QList<QUrl> {QUrl(QStringLiteral("file:///a"))}, store);
    ASSERT_TRUE(order.setValue(std::nullopt));
    // The key exists and holds the JSON text null, which differs from a key that was never
    // written.
    EXPECT_EQ(store.object(QStringLiteral("favoritesOrder")).toByteArray(), QByteArray("null"));
    // The default here is an empty list, so reading nothing back proves that the value came from
    // the stored null.
    UserDefaultsBackedEncodable<std::optional<QList<QUrl>>> reread(
        QStringLiteral("favoritesOrder"), QList<QUrl> {}, store);
    EXPECT_EQ(reread.value(), std::nullopt);
}

TEST(UserDefaultsBacked, aValueThatCannotBeStoredIsRejectedAndChangesNothing)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    UserDefaultsBackedEncodable<ColumnSettingsMap> columns(QStringLiteral("tableSettings"), {}, store);
    // A good value goes in first, so there is something to lose when the next write is refused.
    ASSERT_TRUE(columns.setValue({{QStringLiteral("name"), {200, false, 0}}}));
    const QVariant before = store.object(QStringLiteral("tableSettings"));

    bool accepted = true;
    const std::string out = capturedOutput([&] {
        // JSON has no form for NaN, so the width cannot be encoded and the whole map is refused.
        accepted = columns.setValue(
            {{QStringLiteral("name"), {std::numeric_limits<double>::quiet_NaN(), false, 0}}});
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(out.rfind("UserDefaultsBackedStructs encode: ", 0), 0u) << out;
    // Both sides keep the old value, the wrapper's copy as well as the store. Changing one alone
    // would let them drift apart until the next start.
    EXPECT_EQ(columns.value().value(QStringLiteral("name")).width, 200);
    EXPECT_EQ(store.object(QStringLiteral("tableSettings")), before);

    UserDefaultsBacked<double> review(QStringLiteral("askReviewAfter"), 5.0, store);
    // The plain wrapper refuses infinity in the same way. As nothing was stored before, the key
    // must still be missing afterwards.
    capturedOutput([&] { EXPECT_FALSE(review.setValue(std::numeric_limits<double>::infinity())); });
    EXPECT_EQ(review.value(), 5.0);
    EXPECT_FALSE(store.contains(QStringLiteral("askReviewAfter")));
}

TEST(UserDefaultsBacked, plainWritesNotifyAtOnceEnumerationWritesOnTheNextTurn)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    // Held by pointer so that it can be destroyed before the wrappers that refer to it.
    auto holder = std::make_unique<ObservableObject>();
    int notices = 0;
    QObject::connect(holder.get(), &ObservableObject::changed, [&] { ++notices; });

    UserDefaultsBacked<bool> flag(QStringLiteral("showStatusBar"), true, store);
    UserDefaultsBackedEnum<FileSortType> sorting(QStringLiteral("sorting"), FileSortType::Name, store);
    flag.setObjectWillChange(holder.get());
    sorting.setObjectWillChange(holder.get());

    flag.setValue(false);
    // Counted without running the event loop, so the notice came from inside setValue().
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(store.object(QStringLiteral("showStatusBar")), QVariant(false));

    sorting.setValue(FileSortType::Size);
    EXPECT_EQ(store.object(QStringLiteral("sorting")).toString(), QStringLiteral("Size"));
    // The new value is in the store already, but its notice waits for the event loop; a listener
    // must not expect the signal before setValue() returns.
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(waitUntil([&] { return notices == 2; }));

    // A holder that has gone away hears nothing; the store is still written.
    holder.reset();
    EXPECT_TRUE(flag.setValue(true));
    EXPECT_TRUE(sorting.setValue(FileSortType::Kind));
    // Runs the loop so that a notice still queued for the destroyed holder would be delivered
    // here, where a stale pointer would show.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(store.object(QStringLiteral("sorting")).toString(), QStringLiteral("Kind"));
}

TEST(UserDefaultsBacked, eachWrapperReadsTheStoreOnlyWhenMade)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    UserDefaultsBacked<bool> first(QStringLiteral("showPathBar"), true, store);
    UserDefaultsBacked<bool> second(QStringLiteral("showPathBar"), true, store);
    first.setValue(false);
    // The second wrapper was made before the write and is not told of it. Wrappers on one key do
    // not follow each other; a fresh one reads the new value.
    EXPECT_TRUE(second.value());
    EXPECT_FALSE(UserDefaultsBacked<bool>(QStringLiteral("showPathBar"), true, store).value());
}
