/*
 * Exercises the settings object against a throwaway store, mostly by writing through one side and
 * reading through the other. Setters must reach the store, and values put directly into the store
 * must show up in the getters, with defaults standing in for values of the wrong type or form.
 * Date formatters are cached and depend on the process-wide default locale, so the tests that
 * change the locale set it back at their end.
 */
#include "model/prefs/Preferences.h"

#include "model/prefs/PrefsTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

TEST(Preferences, aFreshAccountReadsEveryDefaultAndStoresNothing)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    Preferences prefs(store);
    EXPECT_TRUE(prefs.showFavorites());
    EXPECT_TRUE(prefs.showTrash());
    EXPECT_EQ(prefs.recentDays(), 30);
    EXPECT_EQ(prefs.iconGap(), 12.0);
    EXPECT_EQ(prefs.retKey(), 1);
    EXPECT_EQ(prefs.themeColorIndex(), 17);
    EXPECT_EQ(prefs.preferredScheme(), AppColorScheme::None);
    EXPECT_EQ(prefs.showExtension(), ShowExtension::Show);
    EXPECT_EQ(prefs.lastCompressionFormat(), ArchiveFormat::zip);
    EXPECT_EQ(prefs.treeOrder(), defaultTreeOrder());
    EXPECT_EQ(prefs.customActions(), sampleCustomActions());
    EXPECT_EQ(prefs.favoritesOrder(), std::nullopt);
    EXPECT_EQ(prefs.askReviewAfter(), Preferences::distantFuture);
    EXPECT_EQ(prefs.lastProposedUpdate(), QStringLiteral("0.0.0"));
    EXPECT_FALSE(prefs.terminalAppPath().isEmpty());
    EXPECT_TRUE(prefs.usePrivateTrash());
    // Reading must not write: if a getter saved its default, the store would now hold keys the
    // user never set.
    EXPECT_TRUE(store.keys().isEmpty());
}

TEST(Preferences, bindingsFollowTheStoreAndIgnoreValuesOfAnotherType)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    Preferences prefs(store);
    int changes = 0;
    // The signal carries the stored key, which for setRetKey is "return" and not the setter's
    // name.
    QObject::connect(&prefs, &Preferences::settingChanged, [&](const QString& key) {
        if (key == QLatin1String("return"))
            ++changes;
    });
    EXPECT_TRUE(prefs.setRetKey(2));
    EXPECT_EQ(store.object(QStringLiteral("return")).toLongLong(), 2);
    EXPECT_EQ(changes, 1);
    store.set(QStringLiteral("showHome"), false); // written by someone else
    EXPECT_FALSE(prefs.showHome());
    // QVariant could convert the text "7" to a number, but the getter goes by the stored type, so
    // recentDays stays at its default of 30.
    store.set(QStringLiteral("showHD"), QStringLiteral("no"));
    store.set(QStringLiteral("recentDays"), QStringLiteral("7"));
    EXPECT_TRUE(prefs.showHD());
    EXPECT_EQ(prefs.recentDays(), 30);
    // NaN is refused before it reaches the store. The capture keeps anything printed on the way
    // out of the test log.
    capturedOutput([&] { EXPECT_FALSE(prefs.setFontSize(std::numeric_limits<double>::quiet_NaN())); });
    EXPECT_FALSE(store.contains(QStringLiteral("fontSize")));
}

TEST(Preferences, windowSizeRepairsUnusableStoredValues)
{
    struct Case
    {
        QVariant stored;
        double width;
    };
    // Brackets the lower limit: 596 is replaced by 1000, while 597 is kept. Zero and the integer
    // -5 are replaced as well.
    const Case cases[] = {{596.0, 1000.0}, {597.0, 597.0}, {1400.0, 1400.0}, {0.0, 1000.0}, {-5, 1000.0}};
    for (const auto& c : cases) {
        TestStore testStore;
        UserDefaults& store = testStore.defaults;
        store.set(QStringLiteral("windowWidth"), c.stored);
        Preferences prefs(store);
        EXPECT_EQ(prefs.windowWidth(), c.width);
        // The repaired value is also written back, so the store no longer holds the unusable one.
        EXPECT_EQ(store.object(QStringLiteral("windowWidth")).toDouble(), c.width);
    }
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    // Just below the limit for heights: 399.5 becomes 550, while 400 further down is accepted
    // unchanged.
    store.set(QStringLiteral("windowHeight"), 399.5);
    Preferences prefs(store);
    EXPECT_EQ(prefs.windowHeight(), 550.0);
    EXPECT_EQ(store.object(QStringLiteral("windowHeight")).toDouble(), 550.0);
    store.set(QStringLiteral("windowHeight"), 400.0);
    EXPECT_EQ(prefs.windowHeight(), 400.0);
}

TEST(Preferences, fixedDateStyleIgnoresLocaleAndIsNeverRelative)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    Preferences prefs(store);
    prefs.setDateStyle(4);
    // One-digit month, day, minute and second show that the fixed form pads with zeros.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    for (const char* locale : {"en_US", "de_DE", "ja_JP"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        EXPECT_EQ(prefs.dateFormatter()->string(when), QStringLiteral("2024-03-05 14:07:09"));
        EXPECT_EQ(prefs.dateOnlyFormatter()->string(when), QStringLiteral("2024-03-05"));
    }
    // Today's date is the case in which a relative formatter would give a word, so the text has to
    // begin with the year.
    EXPECT_EQ(prefs.dateFormatter()->string(QDateTime::currentDateTime()).left(4),
        QString::number(QDate::currentDate().year()));
    // The default locale is shared by the whole process and would otherwise carry over into later
    // tests.
    QLocale::setDefault(QLocale::c());
}

TEST(Preferences, formattersAreRebuiltOnlyWhenAnInputChanges)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    Preferences prefs(store);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const auto first = prefs.dateFormatter();
    // Compares pointers: an unchanged setting and locale must give back the very same formatter,
    // not an equal new one.
    EXPECT_EQ(prefs.dateFormatter(), first);
    EXPECT_TRUE(first->isRelative());
    const QString today = first->string(QDateTime::currentDateTime());
    EXPECT_TRUE(today.contains(QStringLiteral("Today"), Qt::CaseInsensitive)) << today.toStdString();

    // Changing an input makes the next call build another formatter; the one already handed out is
    // not the one returned again.
    prefs.setRelativeDate(false);
    const auto plain = prefs.dateFormatter();
    EXPECT_NE(plain, first);
    EXPECT_FALSE(
        plain->string(QDateTime::currentDateTime()).contains(QStringLiteral("Today"), Qt::CaseInsensitive));

    prefs.setDateStyle(4);
    const auto fixed = prefs.dateFormatter();
    EXPECT_EQ(prefs.dateFormatter(), fixed);
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    EXPECT_NE(prefs.dateFormatter(), fixed); // the locale counts even for the fixed form
    QLocale::setDefault(QLocale::c());
}

TEST(Preferences, makeCopyDiffersOnlyInTheChangedSection)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    Preferences prefs(store);
    const PreferencesCopy before = prefs.makeCopy();
    prefs.setShowTrash(false);
    PreferencesCopy after = prefs.makeCopy();
    EXPECT_NE(before, after);
    // Undoing the single changed field must make the copies equal again, which shows that no other
    // compared field moved, without naming each of them.
    after.showTrash = before.showTrash;
    EXPECT_EQ(before, after);
}

TEST(Preferences, editingOneFolderEntryStoresTheWholeMapAndKeepsOtherKeys)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    // Stored before the folder entries are written, to show at the end that saving the map leaves
    // an unrelated key alone.
    store.set(QStringLiteral("showTags"), false);
    Preferences prefs(store);
    FolderSorting a;
    a.sorting = FileSortType::DateModified;
    ASSERT_TRUE(prefs.setFolderSortingEntry(QUrl(QStringLiteral("file:///a")), a));
    ASSERT_TRUE(prefs.setFolderSortingEntry(QUrl(QStringLiteral("file:///b")), FolderSorting {}));
    const QJsonArray stored = storedJson(store, QStringLiteral("folderSorting")).toArray();
    // The map is stored as a flat array in which each folder takes two elements, so 2 folders give
    // 4.
    EXPECT_EQ(stored.size(), 4);
    // A second object on the same store has to decode the saved text, so the result can't come
    // from the first object's memory.
    Preferences reread(store);
    EXPECT_EQ(reread.folderSorting().size(), 2);
    EXPECT_EQ(
        reread.folderSorting().value(QUrl(QStringLiteral("file:///a"))).sorting, FileSortType::DateModified);
    EXPECT_FALSE(reread.showTags());
}

TEST(Preferences, badStoredRecordsReadAsDefaultsAndTheNextWriteLosesNothingElse)
{
    TestStore testStore;
    UserDefaults& store = testStore.defaults;
    // Valid JSON, but the record has only an id, so the order as a whole reads as the default.
    store.set(QStringLiteral("treeOrderByType2"), QStringLiteral("[{\"id\":\"home\"}]"));
    store.set(QStringLiteral("history"), QStringLiteral("garbage"));
    store.set(QStringLiteral("preferredScheme"), QStringLiteral("Auto"));
    store.set(QStringLiteral("showExtension"), 3);
    store.set(QStringLiteral("mute"), true);
    std::unique_ptr<Preferences> prefs;
    const std::string out = capturedOutput([&] { prefs = std::make_unique<Preferences>(store); });
    // Counts printed lines: four of the stored values read as defaults, yet only two messages are
    // expected.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(prefs->treeOrder(), defaultTreeOrder());
    EXPECT_TRUE(prefs->history().isEmpty());
    EXPECT_EQ(prefs->preferredScheme(), AppColorScheme::None);
    EXPECT_EQ(prefs->showExtension(), ShowExtension::Show);

    // Writes one key only. The good value under "mute" and even the undecodable order must stay in
    // the store exactly as they were.
    prefs->setHistory({{QStringLiteral("Docs"), QStringLiteral("/home/u/Docs")}});
    EXPECT_TRUE(store.object(QStringLiteral("mute")).toBool());
    EXPECT_EQ(
        store.object(QStringLiteral("treeOrderByType2")).toString(), QStringLiteral("[{\"id\":\"home\"}]"));
    EXPECT_EQ(storedJson(store, QStringLiteral("history")),
        parseJson(R"([{"name":"Docs","path":"/home/u/Docs"}])"));
}
