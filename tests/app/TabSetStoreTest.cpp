/*
 * Tests TabSetStore on a defaults file in a temporary directory, away from the shared store. The
 * stores opened within a test work on the same UserDefaults, so a second one can read back what
 * the first wrote, and a test can inspect or plant the raw bytes under the storage key. Planted
 * bytes must be in place before the store that should read them is opened.
 */
#include "sheets/TabSetStore.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

class TabSetStoreTest : public ::testing::Test
{
protected:
    // Gives a separate store on each call, so what it returns comes from the stored bytes and not
    // from the memory of an earlier store.
    std::unique_ptr<TabSetStore> openStore()
    {
        return std::make_unique<TabSetStore>(defaults);
    }
    QByteArray stored() const { return defaults.data(TabSetStore::storageKey); }

    TempDir temp;
    // Must stay below temp: members are initialised in the order of declaration, and the path
    // comes from temp.
    UserDefaults defaults {temp.filePath(QStringLiteral("defaults.plist"))};
    // Covers both forms of a tab: a chain written as a JSON array, with commas in a path and in
    // the title, and a bare location with no title and colour 0.
    const QList<TabSpec> tabs {{QStringLiteral("[\"home:/h\",\"home:/h/a,b\"]"), QStringLiteral("A, B"), 6},
        {QStringLiteral("home:/h"), QString(), 0}};
};

TEST_F(TabSetStoreTest, savingTrimsTheNameAndReplacesASetOfTheSameNameInPlace)
{
    auto store = openStore();
    store->saveTabSet(QStringLiteral("  Work \n"), tabs);
    store->saveTabSet(QStringLiteral("Home"), {tabs.first()});
    ASSERT_EQ(store->sets().size(), 2);
    EXPECT_EQ(store->sets()[0].name, QStringLiteral("Work"));
    const QUuid id = store->sets()[0].id;

    store->saveTabSet(QStringLiteral("work"), {tabs.last()});
    ASSERT_EQ(store->sets().size(), 2);
    EXPECT_EQ(store->sets()[0].id, id);
    EXPECT_EQ(store->sets()[0].name, QStringLiteral("work"));
    EXPECT_EQ(store->sets()[0].tabs, QList<TabSpec> {tabs.last()});

    // Nothing is written for a blank name or no tabs.
    const QByteArray before = stored();
    store->saveTabSet(QStringLiteral(" \n\t"), tabs);
    store->saveTabSet(QStringLiteral("Empty"), {});
    EXPECT_EQ(stored(), before);

    // A new store reads the same sets back, chains with commas intact.
    auto again = openStore();
    EXPECT_EQ(again->sets(), store->sets());
    EXPECT_EQ(again->sets()[1].tabs.first().ids, tabs.first().ids);
}

TEST_F(TabSetStoreTest, renamingRefusesAnotherSetsNameButAllowsACaseChange)
{
    auto store = openStore();
    store->saveTabSet(QStringLiteral("Work"), tabs);
    store->saveTabSet(QStringLiteral("Home"), tabs);
    const QUuid home = store->sets()[1].id;
    // Three reasons to refuse: "WORK " matches the other set once trimmed and compared without
    // case, the next name is blank, and the last id is unknown.
    EXPECT_FALSE(store->renameSet(home, QStringLiteral("WORK ")));
    EXPECT_FALSE(store->renameSet(home, QStringLiteral("   ")));
    EXPECT_FALSE(store->renameSet(QUuid::createUuid(), QStringLiteral("Other")));
    EXPECT_EQ(store->sets()[1].name, QStringLiteral("Home"));
    // Matches only the set being renamed, so it is no clash.
    EXPECT_TRUE(store->renameSet(home, QStringLiteral("HOME")));
    EXPECT_EQ(store->sets()[1].name, QStringLiteral("HOME"));
    EXPECT_EQ(store->findSet(QStringLiteral("home"))->id, home);

    // An unknown id is ignored and removes nothing.
    store->deleteSet(QUuid::createUuid());
    EXPECT_EQ(store->sets().size(), 2);
    store->deleteSet(home);
    EXPECT_EQ(store->sets().size(), 1);
    EXPECT_EQ(openStore()->sets().size(), 1);
}

TEST_F(TabSetStoreTest, theStoredFormatIsAJsonArrayWithUpperCaseIdentities)
{
    auto store = openStore();
    store->saveTabSet(QStringLiteral("Work"), tabs);
    const QJsonArray array = QJsonDocument::fromJson(stored()).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject set = array[0].toObject();
    const QString id = set.value("id").toString();
    // 32 hex digits and 4 hyphens, so no braces. QUuid writes lower case by itself, which is why
    // the case is checked as well.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(set.value("tabs").toArray()[0].toObject().value("color").toInt(), 6);
}

TEST_F(TabSetStoreTest, oneBadSetIsSkippedAndItsBytesAreKeptBeforeTheFirstSave)
{
    // A valid set is encoded first and the others are copied from it, so each differs from it only
    // in the members changed below.
    const QByteArray good = TabSetStore::encode({TabSet {QUuid::createUuid(), QStringLiteral("Good"), tabs}});
    QJsonArray array = QJsonDocument::fromJson(good).array();
    // One tab without its colour, one set whose id is not a UUID, one extra member that is ignored.
    QJsonObject noColor = array[0].toObject();
    QJsonArray badTabs {QJsonObject {{"ids", "x"}, {"title", ""}}};
    // The missing colour is in a tab, yet the whole set is skipped, not just that tab.
    noColor.insert("tabs", badTabs);
    noColor.insert("name", "No colour");
    QJsonObject badId = array[0].toObject();
    badId.insert("id", "not-a-uuid");
    QJsonObject extra = array[0].toObject();
    extra.insert("name", "Extra");
    extra.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    extra.insert("unknown", 1);
    array.append(noColor);
    array.append(badId);
    array.append(extra);
    const QByteArray value = QJsonDocument(array).toJson(QJsonDocument::Compact);
    defaults.set(TabSetStore::storageKey, value);

    auto store = openStore();
    EXPECT_TRUE(store->hadUnreadableSets());
    // Of the four planted sets, the first and the last load, in their stored order.
    ASSERT_EQ(store->sets().size(), 2);
    EXPECT_EQ(store->sets()[0].name, QStringLiteral("Good"));
    EXPECT_EQ(store->sets()[1].name, QStringLiteral("Extra"));
    // Opening alone copies nothing; the first save does, before it overwrites the bytes.
    EXPECT_FALSE(defaults.contains(TabSetStore::unreadableKey));

    store->saveTabSet(QStringLiteral("New"), tabs);
    EXPECT_EQ(defaults.data(TabSetStore::unreadableKey), value);
    // The save writes only what was loaded, so the extra member now survives in the kept copy
    // alone.
    EXPECT_FALSE(stored().contains("unknown"));
    // Kept once: a later save leaves the first copy.
    store->saveTabSet(QStringLiteral("Newer"), tabs);
    EXPECT_EQ(defaults.data(TabSetStore::unreadableKey), value);

    // Not JSON at all: nothing loads, and the bytes are kept too.
    defaults.remove(TabSetStore::unreadableKey);
    // The earlier copy had to be removed first, because an existing one is left as it is and these
    // bytes would not be kept.
    defaults.set(TabSetStore::storageKey, QByteArray("{broken"));
    auto broken = openStore();
    EXPECT_TRUE(broken->sets().isEmpty());
    broken->saveTabSet(QStringLiteral("Fresh"), tabs);
    EXPECT_EQ(defaults.data(TabSetStore::unreadableKey), QByteArray("{broken"));
}

} // namespace
