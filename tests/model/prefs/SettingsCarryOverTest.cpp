/*
 * Runs the carry-over of settings against stores filled in the older form and looks at what the
 * settings object then returns. An older value is moved to its new key and the old key is emptied,
 * so a second run finds nothing to move. The same pass completes the sidebar order, refreshes the
 * labels of known sections and stores the result once. Several tests call it twice to show that
 * later changes by the user survive.
 */
#include "model/prefs/SettingsCarryOver.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/PrefsTestSupport.h"

#include <gtest/gtest.h>

namespace {

QStringList carriedIds(const QList<TreeOrderItem2>& order)
{
    QStringList result;
    for (const auto& item : order)
        result << item.id;
    return result;
}

} // namespace

TEST(SettingsCarryOver, theOlderSidebarOrderIsCarriedOverOnceAndCompleted)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    // Thirteen sections without "ratings", the older way.
    QJsonArray old;
    for (const char* id : {"favorites", "home", "hd", "ed", "nd", "remote", "icloud", "cs", "idevice",
             "recent", "tags", "searches", "trash"})
        old.append(QJsonObject {{"id", id}, {"label", "old label"}, {"icon", "i"},
            {"disabled", QString::fromLatin1(id) == "home"}});
    store.set(QStringLiteral("treeOrderByType"), QString::fromUtf8(JsonCoding::toText(old)));
    {
        Preferences prefs(store);
        carryOverStoredSettings(prefs);
        const auto order = prefs.treeOrder();
        // The stored order is kept and the one absent section, "ratings", goes to the end, giving
        // 14 entries.
        EXPECT_EQ(carriedIds(order),
            (QStringList {"favorites", "home", "hd", "ed", "nd", "remote", "icloud", "cs", "idevice",
                "recent", "tags", "searches", "trash", "ratings"}));
        // The older records have no colour, so it is filled in per section: 7 for favorites, 0 for
        // home.
        EXPECT_EQ(order.at(0).colorIndex, 7);
        EXPECT_EQ(order.at(1).colorIndex, 0);
        EXPECT_FALSE(order.at(1).disabled); // home is never switched off
        EXPECT_EQ(order.at(4).label, QStringLiteral("Network shares"));
        EXPECT_EQ(order.at(13).label, QStringLiteral("Star ratings")); // labels follow the language
        // The emptied list is what keeps the older order from being applied again.
        EXPECT_EQ(storedJson(store, QStringLiteral("treeOrderByType")), QJsonValue(QJsonArray()));
    }
    // The next launch does not repeat the carry-over.
    Preferences prefs(store);
    QList<TreeOrderItem2> reordered = prefs.treeOrder();
    // Moves "favorites" from the front to position 5; a repeated carry-over would put it back
    // first.
    reordered.move(0, 5);
    prefs.setTreeOrder(reordered);
    carryOverStoredSettings(prefs);
    EXPECT_EQ(carriedIds(prefs.treeOrder()), carriedIds(reordered));
}

// Each storing of the order is announced, and the sidebar is built again for each announcement.
TEST(SettingsCarryOver, aLaunchStoresTheSidebarOrderOnce)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    Preferences prefs(store);
    QList<TreeOrderItem2> order = prefs.treeOrder();
    ASSERT_GT(order.size(), 2);
    // Only a section with a known label gets it refreshed; without one, the stale label set below
    // would prove nothing.
    ASSERT_TRUE(treeSectionLabel(order.first().id));
    order.first().label = QStringLiteral("old label");
    prefs.setTreeOrder(order);
    int stored = 0;
    // Listens to the store itself and counts a single key, so each write of the order that the
    // store announces is seen, whatever else is written.
    QObject::connect(&store, &UserDefaults::changed, [&stored](const QString& key) {
        if (key == QLatin1String("treeOrderByType2"))
            ++stored;
    });
    carryOverStoredSettings(prefs);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(prefs.treeOrder().first().label, treeSectionLabel(order.first().id).value());
    EXPECT_EQ(carriedIds(prefs.treeOrder()), carriedIds(order));
}

TEST(SettingsCarryOver, missingSectionsAreInsertedWhereTheyBelong)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    Preferences prefs(store);
    // Holds a known section with a stale label, "x", and a section the program doesn't know, to
    // show that one is relabelled and the other kept.
    prefs.setTreeOrder({{"home", "Home", "house", false, 0}, {"icloud", "x", "icloud", false, 0},
        {"custom", "My own", "star", false, 2}});
    carryOverStoredSettings(prefs);
    // Four sections are added: "cs" directly after "icloud", and "remote", "searches" and "trash"
    // behind the custom one. Others, such as "tags", stay absent.
    EXPECT_EQ(carriedIds(prefs.treeOrder()),
        (QStringList {"home", "icloud", "cs", "custom", "remote", "searches", "trash"}));
    EXPECT_EQ(prefs.treeOrder().at(3).label, QStringLiteral("My own"));
    EXPECT_EQ(prefs.treeOrder().at(1).label, QStringLiteral("iCloud Drive folder"));

    // A fresh account ends with the default order stored.
    TestStore freshStore;
    UserDefaults& fresh = freshStore.defaults;
    Preferences first(fresh);
    carryOverStoredSettings(first);
    // Reading alone stores nothing, so the key can only come from the carry-over.
    EXPECT_TRUE(fresh.contains(QStringLiteral("treeOrderByType2")));
    EXPECT_EQ(carriedIds(first.treeOrder()), carriedIds(defaultTreeOrder()));
}

TEST(SettingsCarryOver, theOlderServerHistoryIsCarriedOverAndThenEmptied)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    // The older records have just a name and an address; the fields missing here must get their
    // defaults below.
    store.set(QStringLiteral("netHistory"),
        QStringLiteral(
            R"([{"name":"nas","url":"smb://nas/a"},{"name":"web","url":"https://dav.example/x"}])"));
    {
        Preferences prefs(store);
        carryOverStoredSettings(prefs);
        ASSERT_EQ(prefs.netHistory().size(), 2);
        EXPECT_EQ(prefs.netHistory().at(1).url, QUrl(QStringLiteral("https://dav.example/x")));
        EXPECT_FALSE(prefs.netHistory().at(0).pinned);
        EXPECT_EQ(prefs.netHistory().at(0).hidden, false);
        EXPECT_EQ(prefs.netHistory().at(0).rootCreated, std::nullopt);
        // Emptying the older list matters for the second run: otherwise both servers would come
        // back after the user cleared the history.
        EXPECT_TRUE(prefs.netHistoryOld().isEmpty());
        // The user empties the history.
        prefs.setNetHistory({});
    }
    Preferences prefs(store);
    carryOverStoredSettings(prefs);
    EXPECT_TRUE(prefs.netHistory().isEmpty());
}
