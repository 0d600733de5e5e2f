/*
 * Exercises the settings store against real property list files, nearly always in a temporary
 * folder. Values are set through one instance, then checked in memory, in the file parsed apart
 * from the store, or through a later instance. Reads fall from the user's values to the site files
 * and then to registered defaults, and saving puts just the user's values on disk. Scope blocks
 * and reset() matter here, because destroying a store also writes what is still pending. Load and
 * write problems are looked for on stdout, which is why some tests capture it, and later tests let
 * several stores and processes write one file.
 */
#include "platform/UserDefaults.h"

#include "platform/AppIdentity.h"
#include "platform/PropertyList.h"
#include "support/PlistFixtures.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty bytes as an empty file, so a caller that must
// tell them apart has to check existence itself.
QByteArray readDefaultsFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Goes through the parser and not through UserDefaults, so it shows what is on disk even when a
// store holds newer values in memory. A missing or unparsable file gives an empty map, which lets
// a polling caller start before the file exists.
QVariantMap storedDictionary(const QString& path)
{
    const std::optional<QVariant> root = PropertyList::parse(readDefaultsFile(path));
    return root ? root->toMap() : QVariantMap();
}

// The keys in these tests are ASCII, for which Latin-1 and UTF-8 give the same text.
QString defaultsKey(const char* text)
{
    return QString::fromLatin1(text);
}

// Builds the date in UTC, so the time zone of the machine running the tests plays no part.
QDateTime utc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

} // namespace

TEST(UserDefaults, siteSettingsPresetValuesBelowTheUsersAndTheFileIsWrittenAsXml)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("user/Defaults.plist"));
    // The user's file in the binary form of older versions: still read.
    dir.write(QStringLiteral("user/Defaults.plist"),
        *PropertyList::serialize(QVariantMap {{defaultsKey("kept"), QStringLiteral("user")}}, PropertyList::Format::Binary));
    // The order of the list passed to the constructor is the rank of the site files: "theme"
    // stands in both and the first one wins, while "kept" loses to the user's own value.
    const QString important = dir.write(QStringLiteral("site1/Defaults.plist"),
        *PropertyList::serialize(QVariantMap {{defaultsKey("kept"), QStringLiteral("site")},
                                     {defaultsKey("theme"), QStringLiteral("first site")}},
            PropertyList::Format::Xml));
    // "iconSize" is set by this site file and by registerDefaults below. 64 wins over 16, so site
    // files rank above registered defaults.
    const QString lesser = dir.write(QStringLiteral("site2/Defaults.plist"),
        *PropertyList::serialize(QVariantMap {{defaultsKey("theme"), QStringLiteral("second site")},
                                     {defaultsKey("iconSize"), 64}},
            PropertyList::Format::Binary));
    const QString broken = dir.write(QStringLiteral("site3/Defaults.plist"), "not a list");
    // A file that does not parse and one that does not exist are passed over, and the layers
    // around them still answer.
    UserDefaults defaults(path, {important, lesser, broken, dir.filePath(QStringLiteral("missing.plist"))});
    defaults.registerDefaults({{defaultsKey("iconSize"), 16}, {defaultsKey("other"), 1}});

    EXPECT_EQ(defaults.string(defaultsKey("kept")), "user");
    EXPECT_EQ(defaults.string(defaultsKey("theme")), "first site");
    EXPECT_EQ(defaults.integer(defaultsKey("iconSize")), 64);
    EXPECT_EQ(defaults.integer(defaultsKey("other")), 1);
    // contains() asks about the user's own values, so a key that a site file supplies can be read
    // and still is not contained.
    EXPECT_FALSE(defaults.contains(defaultsKey("theme")));

    // A write keeps only the user's values, in XML.
    ASSERT_TRUE(defaults.set(defaultsKey("other"), 2));
    ASSERT_TRUE(defaults.synchronize());
    const QByteArray written = readDefaultsFile(path);
    EXPECT_TRUE(written.startsWith("<?xml")) << written.left(40).toStdString();
    // The saved file has the user's two values and neither "theme" nor "iconSize". If site values
    // were copied in, a later change by the site would no longer reach this user.
    EXPECT_EQ(storedDictionary(path),
        (QVariantMap {{defaultsKey("kept"), QStringLiteral("user")}, {defaultsKey("other"), qint64(2)}}));
    // The site file still starts with the binary signature, so saving did not convert it to XML
    // along with the user's file.
    EXPECT_EQ(readDefaultsFile(lesser).left(6), "bplist");
}

// Each value reads back with its own type, through its typed getter and from a later instance.
TEST(UserDefaults, valuesKeepTheirTypeInMemoryAndOnDisk)
{
    // One row is run twice, against the store that wrote the value and against a fresh one that
    // read it from disk.
    struct Row
    {
        const char* name;
        QVariant value;
        // Differs from the value set where the store widens the type: int 42 becomes a qint64, a
        // float 0.5 a double, and a QStringList a QVariantList.
        QVariant expected; // as stored
        // Wraps the typed getter in a QVariant, so that one loop can compare results of different
        // C++ types.
        std::function<QVariant(const UserDefaults&, const QString&)> typed;
    };
    // The byte array is given with its length, since its leading NUL would otherwise end it at
    // zero bytes.
    const QVariantMap nested {{defaultsKey("list"), QVariantList {qint64(1), QStringLiteral("two"), 3.5}},
        {defaultsKey("flag"), false}, {defaultsKey("bytes"), QByteArray("\x00\x01", 2)}};
    const std::vector<Row> rows = {
        {"bool", true, true, [](auto& d, auto& k) { return QVariant(d.boolValue(k)); }},
        {"int", 42, qint64(42), [](auto& d, auto& k) { return QVariant(d.integer(k)); }},
        {"negative", qint64(-5000000000LL), qint64(-5000000000LL),
            [](auto& d, auto& k) { return QVariant(d.integer(k)); }},
        {"int64max", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(),
            [](auto& d, auto& k) { return QVariant(d.integer(k)); }},
        {"real", 597.25, 597.25, [](auto& d, auto& k) { return QVariant(d.real(k)); }},
        {"float", 0.5f, 0.5, [](auto& d, auto& k) { return QVariant(d.real(k)); }},
        {"text", QStringLiteral("Grüße 😀"), QStringLiteral("Grüße 😀"),
            [](auto& d, auto& k) { return QVariant(d.string(k)); }},
        {"emptyText", QString(""), QString(""), [](auto& d, auto& k) { return QVariant(d.string(k)); }},
        {"data", QByteArray("a\0b\xff", 4), QByteArray("a\0b\xff", 4),
            [](auto& d, auto& k) { return QVariant(d.data(k)); }},
        {"stringList", QStringList {QStringLiteral("a"), QStringLiteral("b")},
            QVariantList {QStringLiteral("a"), QStringLiteral("b")},
            [](auto& d, auto& k) { return QVariant(d.array(k)); }},
        {"dictionary", nested, nested, [](auto& d, auto& k) { return QVariant(d.dictionary(k)); }},
        // The file is XML, whose dates keep whole seconds.
        {"date", utc(1718000000000), utc(1718000000000),
            [](auto& d, auto& k) { return QVariant(d.date(k)); }},
        {"dateBefore2001", utc(-1000000000000), utc(-1000000000000),
            [](auto& d, auto& k) { return QVariant(d.date(k)); }},
    };

    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("Defaults.plist"));
    {
        UserDefaults defaults(path);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            ASSERT_TRUE(defaults.set(defaultsKey(row.name), row.value));
            EXPECT_EQ(defaults.object(defaultsKey(row.name)), row.expected);
            // QVariant equality converts between number types, so an int 42 equals a qint64 42.
            // The type needs a check of its own.
            EXPECT_EQ(defaults.object(defaultsKey(row.name)).typeId(), row.expected.typeId());
            EXPECT_EQ(row.typed(defaults, defaultsKey(row.name)), row.expected);
        }
        EXPECT_TRUE(defaults.synchronize());
    }
    // This instance starts from the file alone, so the same three checks now prove the way through
    // XML and back.
    UserDefaults reread(path);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(reread.object(defaultsKey(row.name)), row.expected);
        EXPECT_EQ(reread.object(defaultsKey(row.name)).typeId(), row.expected.typeId());
        EXPECT_EQ(row.typed(reread, defaultsKey(row.name)), row.expected);
    }
    // The row names differ from each other, so the number of keys must match the number of rows. A
    // stray key in the file would show here.
    EXPECT_EQ(reread.keys().size(), qsizetype(rows.size()));
}

// A stored value of another type than asked reads as the registered default, or as the fallback.
TEST(UserDefaults, aValueOfAnotherTypeReadsAsTheDefault)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Defaults.plist")));
    defaults.set(defaultsKey("yes"), QStringLiteral("yes"));
    defaults.set(defaultsKey("one"), 1);
    defaults.set(defaultsKey("half"), 0.5);
    defaults.set(defaultsKey("bytes"), QByteArray("x"));
    defaults.set(defaultsKey("map"), QVariantMap {{defaultsKey("a"), 1}});
    defaults.set(defaultsKey("flag"), true);

    // The text "yes" is not interpreted as a truth value. Without a fallback the getter gives
    // false, and with a fallback of true it gives true.
    EXPECT_FALSE(defaults.boolValue(defaultsKey("yes")));
    EXPECT_TRUE(defaults.boolValue(defaultsKey("yes"), true));
    // The integer 1 does not pass for a boolean, nor does the boolean "flag" pass for the integer
    // 1 two checks below.
    EXPECT_FALSE(defaults.boolValue(defaultsKey("one")));
    // 0.5 is not rounded or cut to 0: a real is no integer, so the fallback 7 comes back.
    EXPECT_EQ(defaults.integer(defaultsKey("half"), 7), 7);
    EXPECT_EQ(defaults.integer(defaultsKey("flag"), 7), 7);
    EXPECT_EQ(defaults.string(defaultsKey("bytes"), QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_TRUE(defaults.data(defaultsKey("yes")).isEmpty());
    EXPECT_TRUE(defaults.array(defaultsKey("map")).isEmpty());
    EXPECT_TRUE(defaults.dictionary(defaultsKey("one")).isEmpty());
    EXPECT_FALSE(defaults.date(defaultsKey("yes")).isValid());
    EXPECT_DOUBLE_EQ(defaults.real(defaultsKey("flag"), 2.5), 2.5);
    // Integers are numbers too.
    EXPECT_DOUBLE_EQ(defaults.real(defaultsKey("one")), 1.0);

    // The same keys are registered with other types than the stored ones. For "half" the stored
    // 0.5 is no integer, so integer() goes on to the registered 9. "flag" now has a stored boolean
    // and a registered text, and each getter finds the one of its own type.
    defaults.registerDefaults(
        {{defaultsKey("yes"), true}, {defaultsKey("half"), 9}, {defaultsKey("flag"), QStringLiteral("registered")}});
    EXPECT_TRUE(defaults.boolValue(defaultsKey("yes")));
    EXPECT_EQ(defaults.integer(defaultsKey("half")), 9);
    EXPECT_EQ(defaults.string(defaultsKey("flag")), QStringLiteral("registered"));
    // The stored value of the asked type still wins over the registered one.
    EXPECT_TRUE(defaults.boolValue(defaultsKey("flag")));
}

TEST(UserDefaults, registeredDefaultsAnswerButAreNeverStored)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("Defaults.plist"));
    UserDefaults defaults(path);
    // NAN has no place in a property list. It is dropped alone, and the two good entries of the
    // same call still register.
    defaults.registerDefaults({{defaultsKey("showHome"), true}, {defaultsKey("themeColorIndex"), 17}, {defaultsKey("bad"), NAN}});

    EXPECT_TRUE(defaults.boolValue(defaultsKey("showHome")));
    EXPECT_EQ(defaults.integer(defaultsKey("themeColorIndex")), 17);
    // Registered values are widened like stored ones: the int 17 reads back as a qint64.
    EXPECT_EQ(defaults.object(defaultsKey("themeColorIndex")), QVariant(qint64(17)));
    EXPECT_FALSE(defaults.object(defaultsKey("bad")).isValid());
    EXPECT_FALSE(defaults.contains(defaultsKey("showHome")));
    EXPECT_TRUE(defaults.keys().isEmpty());
    // The merged view takes in registered defaults, although keys() and contains() leave them out.
    // "bad" is missing here too.
    EXPECT_EQ(defaults.dictionaryRepresentation(),
        (QVariantMap {{defaultsKey("showHome"), true}, {defaultsKey("themeColorIndex"), qint64(17)}}));

    // Once the user sets 3, it covers the registered 17 in the getter and in the merged view
    // alike.
    ASSERT_TRUE(defaults.set(defaultsKey("themeColorIndex"), 3));
    EXPECT_EQ(defaults.integer(defaultsKey("themeColorIndex")), 3);
    EXPECT_EQ(defaults.dictionaryRepresentation().value(defaultsKey("themeColorIndex")), QVariant(qint64(3)));
    ASSERT_TRUE(defaults.synchronize());
    // "showHome" was registered and read but never set, so it stays out of the file. Storing it
    // would freeze today's default for this user.
    EXPECT_EQ(storedDictionary(path), (QVariantMap {{defaultsKey("themeColorIndex"), qint64(3)}}));
}

TEST(UserDefaults, jsonValuesAreStoredAsDataHoldingTheirText)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("Defaults.plist"));
    // The non-ASCII letter checks the text encoding on the way to bytes and back, and the empty
    // object must survive as an element of its own.
    const QJsonValue history = QJsonArray {
        QJsonObject {{QStringLiteral("path"), QStringLiteral("/home/ä")}, {QStringLiteral("count"), 3}},
        QJsonObject {}};
    {
        UserDefaults defaults(path);
        ASSERT_TRUE(defaults.setJson(defaultsKey("history"), history));
        // A JSON null is a value and is stored as the four bytes null. Undefined has no JSON text,
        // so it is refused and leaves no key behind.
        ASSERT_TRUE(defaults.setJson(defaultsKey("favoritesOrder"), QJsonValue(QJsonValue::Null)));
        ASSERT_TRUE(defaults.setJson(defaultsKey("metadataSortKey1"), QStringLiteral("kMDItemFSName")));
        EXPECT_FALSE(defaults.setJson(defaultsKey("undefined"), QJsonValue(QJsonValue::Undefined)));
        EXPECT_EQ(defaults.data(defaultsKey("favoritesOrder")), QByteArray("null"));
        // The quotes are part of the stored bytes: a bare string is kept as JSON text, not as a
        // property list string.
        EXPECT_EQ(defaults.data(defaultsKey("metadataSortKey1")), QByteArray("\"kMDItemFSName\""));
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reread(path);
    EXPECT_EQ(reread.json(defaultsKey("history")), history);
    // The type in the file is data, so string() would not return this value; json() is the way to
    // read it.
    EXPECT_EQ(reread.object(defaultsKey("history")).typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(reread.json(defaultsKey("favoritesOrder")).isNull());
    EXPECT_EQ(reread.json(defaultsKey("metadataSortKey1")), QJsonValue(QStringLiteral("kMDItemFSName")));
    EXPECT_FALSE(reread.contains(defaultsKey("undefined")));

    // Text values holding JSON read too; text that is not one JSON value reads as undefined, with why.
    reread.set(defaultsKey("asText"), QStringLiteral("{\"a\": [1, 2]}"));
    EXPECT_EQ(reread.json(defaultsKey("asText")), QJsonValue(QJsonObject {{QStringLiteral("a"), QJsonArray {1, 2}}}));
    // "1, 2" would be a valid array once put in brackets, so a reader that wraps scalars to parse
    // them must still make sure that exactly one value came out. Stored empty bytes are an error
    // as well, unlike a key that is absent.
    for (const QByteArray& garbage :
        {QByteArray("{\"a\":"), QByteArray("1, 2"), QByteArray("1],[2"), QByteArray()}) {
        SCOPED_TRACE(garbage.constData());
        reread.set(defaultsKey("garbage"), garbage);
        QString error;
        EXPECT_TRUE(reread.json(defaultsKey("garbage"), &error).isUndefined());
        EXPECT_FALSE(error.isEmpty());
    }
    // Starts with old text to show that the call clears it. A missing key gives undefined like
    // garbage does, and the empty error is what tells the two apart.
    QString error = QStringLiteral("stale");
    EXPECT_TRUE(reread.json(defaultsKey("missing"), &error).isUndefined());
    EXPECT_TRUE(error.isEmpty());
}

TEST(UserDefaults, valuesThatCannotBeStoredAreRefusedAndChangeNothing)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Defaults.plist")));
    ASSERT_TRUE(defaults.set(defaultsKey("width"), 1000.0));
    // Connected after "width" was set, so that write is not counted and the final 0 means that no
    // refused value announced a change.
    int notices = 0;
    QObject::connect(&defaults, &UserDefaults::changed, [&] { ++notices; });

    // Each value has a type or content that the store does not take. In "nested infinity" the bad
    // number sits two levels down and the whole list is refused. "beyond int64" is
    // 9223372036854775807 + 1, which fits the unsigned type but not the signed one that is stored.
    // NUL cannot be written in XML text.
    const std::vector<std::pair<const char*, QVariant>> refused = {
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"float infinity", std::numeric_limits<float>::infinity()},
        {"nested infinity",
            QVariantList {1.0, QVariantMap {{defaultsKey("x"), -std::numeric_limits<double>::infinity()}}}},
        {"invalid", QVariant()},
        {"url", QUrl(QStringLiteral("file:///tmp"))},
        {"text with NUL", QString(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"))},
        {"beyond int64", QVariant(qulonglong(std::numeric_limits<qint64>::max()) + 1)},
        {"date too late", QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"invalid date", QDateTime()},
    };
    for (const auto& [name, value] : refused) {
        SCOPED_TRACE(name);
        // The refusals aim at a key that already has a value, to show that the old one survives.
        // An invalid QVariant in particular does not act as a removal.
        EXPECT_FALSE(defaults.set(defaultsKey("width"), value));
        EXPECT_EQ(defaults.object(defaultsKey("width")), QVariant(1000.0));
    }
    // The value is fine here and the null key is the reason for the refusal.
    EXPECT_FALSE(defaults.set(QString(), 1));
    EXPECT_EQ(defaults.keys(), QStringList {defaultsKey("width")});
    EXPECT_EQ(notices, 0);
}

TEST(UserDefaults, removalForgetsTheStoredValueAndPersists)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("Defaults.plist"));
    {
        // This store is saved and gone before the next one loads, so the removal below acts on a
        // value that came from disk.
        UserDefaults defaults(path);
        defaults.set(defaultsKey("sorting"), QStringLiteral("Name"));
        defaults.set(defaultsKey("keep"), 1);
        ASSERT_TRUE(defaults.synchronize());
    }
    {
        UserDefaults defaults(path);
        // With a default registered, removal uncovers "Kind" instead of leaving the key without an
        // answer.
        defaults.registerDefaults({{defaultsKey("sorting"), QStringLiteral("Kind")}});
        QStringList changes;
        QObject::connect(&defaults, &UserDefaults::changed, [&](const QString& k) { changes << k; });
        defaults.remove(defaultsKey("sorting"));
        // Nothing is stored under this key, so no change is announced and the list below has a
        // single entry.
        defaults.remove(defaultsKey("neverStored"));
        EXPECT_FALSE(defaults.contains(defaultsKey("sorting")));
        EXPECT_EQ(defaults.string(defaultsKey("sorting")), QStringLiteral("Kind"));
        EXPECT_EQ(changes, QStringList {defaultsKey("sorting")});
    }
    // The block above does not call synchronize(), so the removal got to the file through the
    // destructor at the latest.
    EXPECT_EQ(storedDictionary(path), (QVariantMap {{defaultsKey("keep"), qint64(1)}}));
}

TEST(UserDefaults, changedIsEmittedAfterEachWriteOnTheObjectsThread)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Defaults.plist")));
    QStringList seen;
    std::vector<bool> onOwnThread;
    // Connected without a context object, so Qt runs the lambda on whichever thread emits. Finding
    // the object's own thread there means that the store itself moves the emission over, also for
    // a write from elsewhere.
    QObject::connect(&defaults, &UserDefaults::changed, [&](const QString& k) {
        // The new value is in place when the signal arrives.
        seen << k + QLatin1Char('=') + defaults.object(k).toString();
        onOwnThread.push_back(QThread::currentThread() == defaults.thread());
    });
    defaults.set(defaultsKey("a"), 1);
    defaults.set(defaultsKey("a"), 2);
    defaults.setJson(defaultsKey("b"), QJsonArray {});
    // No event loop has run yet, so writes on the object's own thread announce themselves before
    // set() returns. The two writes of "a" give two notices and are not merged into one.
    EXPECT_EQ(seen, (QStringList {defaultsKey("a=1"), defaultsKey("a=2"), defaultsKey("b=[]")}));

    // set() may be called from another thread. The value is there as soon as the call is over,
    // while the notice has to wait until the object's thread handles it.
    std::thread writer([&] { defaults.set(defaultsKey("fromWorker"), QStringLiteral("w")); });
    writer.join();
    EXPECT_TRUE(defaults.contains(defaultsKey("fromWorker"))); // in memory at once
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen.last(), defaultsKey("fromWorker=w"));
    // Three writes from this thread and one from the worker make four entries.
    EXPECT_EQ(onOwnThread, std::vector<bool>(4, true));
}

// Writes reach the file in the background without synchronize, and at destruction at the latest.
TEST(UserDefaults, writesReachTheFileWithoutSynchronize)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("Defaults.plist"));
    // Held by pointer so that the test can destroy the store at a chosen moment.
    auto defaults = std::make_unique<UserDefaults>(path);
    defaults->set(defaultsKey("background"), true);
    // The file may not exist at first. storedDictionary() then gives an empty map and the polling
    // goes on.
    ASSERT_TRUE(waitUntil([&] { return storedDictionary(path).contains(defaultsKey("background")); }));

    defaults->set(defaultsKey("atDestruction"), 5);
    defaults.reset();
    // Read without waiting, so the destructor must have finished the write when reset() returns.
    EXPECT_EQ(storedDictionary(path).value(defaultsKey("atDestruction")), QVariant(qint64(5)));
}

// Two stores over one file put in only their own changes, so neither loses the other's keys.
TEST(UserDefaults, writesMergeWithWhatAnotherWriterStored)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("Defaults.plist"));
    {
        // Written when the block ends, so both stores below load "old" and "shared" with the value
        // 1.
        UserDefaults seed(path);
        seed.set(defaultsKey("old"), 1);
        seed.set(defaultsKey("shared"), 1);
    }
    // Both load before either changes anything, so from the first save on, the other one holds an
    // outdated picture of the file.
    UserDefaults first(path);
    UserDefaults second(path);
    first.set(defaultsKey("fromFirst"), 1);
    first.remove(defaultsKey("old"));
    second.set(defaultsKey("fromSecond"), 2);
    second.set(defaultsKey("shared"), 2);
    ASSERT_TRUE(first.synchronize());
    ASSERT_TRUE(second.synchronize());
    // The first store takes out "old" and adds "fromFirst". The second adds "fromSecond" and sets
    // "shared" to 2, and must not bring back the "old" it still holds in memory. Their changes
    // touch different keys, so the order of the saves does not alter the result.
    EXPECT_EQ(storedDictionary(path),
        (QVariantMap {
            {defaultsKey("fromFirst"), qint64(1)}, {defaultsKey("fromSecond"), qint64(2)}, {defaultsKey("shared"), qint64(2)}}));
}

TEST(UserDefaults, aCorruptFileGivesDefaultsAndIsKeptWhenFirstReplaced)
{
    // The text has a NUL inside, so its length comes from sizeof, less one for the terminator. A
    // length taken by strlen would stop too early.
    static const char garbage[] = "\x00\x13garbage\xff\xfe not a property list";
    // "array root" is a well-formed property list, yet it counts as corrupt, because settings need
    // a dictionary at the top.
    const std::vector<std::pair<const char*, QByteArray>> corrupt = {
        {"garbage bytes", QByteArray(garbage, sizeof garbage - 1)},
        {"truncated binary", PropertyList::serialize(QVariantMap {{defaultsKey("a"), 1}})->left(20)},
        {"array root", *PropertyList::serialize(QVariantList {1, 2}, PropertyList::Format::Xml)},
        {"empty file", QByteArray()},
        // Deep enough to overflow the stack of a reader that recurses per level.
        {"binary nested 100,000 deep", PlistFixtures::nested(100000)},
    };
    for (const auto& [name, bytes] : corrupt) {
        SCOPED_TRACE(name);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("Defaults.plist"), bytes);
        // Capturing starts before the store is made, because the message is printed while the
        // constructor loads the file.
        testing::internal::CaptureStdout();
        {
            UserDefaults defaults(path);
            const std::string output = testing::internal::GetCapturedStdout();
            EXPECT_NE(output.find("UserDefaults.load: "), std::string::npos) << output;
            defaults.registerDefaults({{defaultsKey("showHome"), true}});
            EXPECT_TRUE(defaults.keys().isEmpty());
            EXPECT_TRUE(defaults.boolValue(defaultsKey("showHome")));
            // Removing a key that is not there gives nothing to write, so synchronize() succeeds
            // and the damaged file stays byte for byte as it was.
            defaults.remove(defaultsKey("anything"));
            EXPECT_TRUE(defaults.synchronize());
        }
        EXPECT_EQ(readDefaultsFile(path), bytes) << "replaced before any value was set";
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".corrupt")));

        testing::internal::CaptureStdout();
        {
            // A new store meets the same damaged bytes. This time a value is set, and that first
            // real write moves the old content aside to ".corrupt" before the new file takes its
            // place.
            UserDefaults defaults(path);
            ASSERT_TRUE(defaults.set(defaultsKey("showHome"), false));
            EXPECT_TRUE(defaults.synchronize());
        }
        // Ends the capture and drops the text, since the load message was already checked above.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(storedDictionary(path), (QVariantMap {{defaultsKey("showHome"), false}}));
        EXPECT_EQ(readDefaultsFile(path + QStringLiteral(".corrupt")), bytes);
    }
}

// A real the file holds but a property list cannot write back (edited by hand) reads as absent and
// does not stop later writes.
TEST(UserDefaults, aNonFiniteRealInTheFileReadsAsAbsentAndWritesGoOn)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("Defaults.plist"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>windowWidth</key><real>nan</real><key>themeColorIndex</key>"
        "<integer>3</integer></dict></plist>");
    UserDefaults defaults(path);
    // The nan entry is left out on loading while its neighbour is kept. Holding on to it would
    // make each later save fail, as the format cannot take it back.
    EXPECT_EQ(defaults.keys(), QStringList {defaultsKey("themeColorIndex")});
    EXPECT_DOUBLE_EQ(defaults.real(defaultsKey("windowWidth"), 1000.0), 1000.0);
    ASSERT_TRUE(defaults.set(defaultsKey("windowHeight"), 550.0));
    ASSERT_TRUE(defaults.synchronize());
    // The save has dropped "windowWidth" from the file for good.
    EXPECT_EQ(storedDictionary(path),
        (QVariantMap {{defaultsKey("themeColorIndex"), qint64(3)}, {defaultsKey("windowHeight"), 550.0}}));
}

// Something in the file's place that cannot be read as a file: defaults, no crash, and it is left alone.
TEST(UserDefaults, anUnreadableSettingsPathGivesDefaultsAndIsLeftAlone)
{
    TempDir dir;
    // A folder stands where the file should be. The file put inside it shows at the end that
    // nothing was cleared away to make room.
    const QString path = dir.mkdir(QStringLiteral("Defaults.plist"));
    dir.write(QStringLiteral("Defaults.plist/inside"), "x");
    testing::internal::CaptureStdout();
    auto defaults = std::make_unique<UserDefaults>(path);
    EXPECT_NE(
        testing::internal::GetCapturedStdout().find("UserDefaults.load: cannot read"), std::string::npos);
    EXPECT_TRUE(defaults->keys().isEmpty());

    // The result of set() speaks for the value in memory. Whether it could be saved is what
    // synchronize() reports.
    EXPECT_TRUE(defaults->set(defaultsKey("a"), 1)); // kept in memory
    EXPECT_EQ(defaults->integer(defaultsKey("a")), 1);
    // This one capture spans synchronize() and the destructor, so a message from either will do.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(defaults->synchronize());
    defaults.reset(); // tries once more
    EXPECT_NE(testing::internal::GetCapturedStdout().find("UserDefaults.write: "), std::string::npos);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(readDefaultsFile(path + QStringLiteral("/inside")), QByteArray("x"));
}

TEST(UserDefaults, suitesAreSeparateFilesInTheConfigurationFolder)
{
    // A suite is one shared instance per name, so asking again must give the same address. Two
    // instances over one file would each hold their own values in memory.
    UserDefaults& first = UserDefaults::suite(QStringLiteral("scene-1A2B"));
    UserDefaults& second = UserDefaults::suite(QStringLiteral("scene-3C4D"));
    EXPECT_EQ(&first, &UserDefaults::suite(QStringLiteral("scene-1A2B")));
    EXPECT_NE(&first, &second);
    EXPECT_EQ(first.filePath(), AppIdentity::configDirectory() + QStringLiteral("/suites/scene-1A2B.plist"));
    EXPECT_NE(first.filePath(), UserDefaults::standard().filePath());

    first.set(defaultsKey("tabTitle"), QStringLiteral("Work"));
    EXPECT_FALSE(second.contains(defaultsKey("tabTitle")));
    EXPECT_FALSE(UserDefaults::standard().contains(defaultsKey("tabTitle")));
    ASSERT_TRUE(first.synchronize());
    EXPECT_EQ(storedDictionary(first.filePath()).value(defaultsKey("tabTitle")), QVariant(QStringLiteral("Work")));
    // These stores write to the configuration folder and not to a TempDir, so the test takes its
    // key out again and saves.
    first.remove(defaultsKey("tabTitle"));
    first.synchronize();

    // The name becomes part of a file path, so separators and leading dots are refused, since they
    // could lead out of the folder or hide the file. A non-ASCII letter and a name of 129
    // characters are refused as well.
    for (const QString& name :
        {QString(), QStringLiteral(".."), QStringLiteral("../escape"), QStringLiteral("a/b"),
            QStringLiteral(".hidden"), QStringLiteral("tab\u00e9"), QString(129, u'x')}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(UserDefaults::isValidSuiteName(name));
        // suite() must hold to the same rule as isValidSuiteName(), so that a caller who skips the
        // check gets an exception and no file.
        EXPECT_THROW(UserDefaults::suite(name), std::invalid_argument);
    }
}

// Run on its own it checks sequential writes; the test below also runs it in several processes at
// once, each over the same file with its own prefix.
TEST(UserDefaultsWriter, keepsEveryKeyItWrites)
{
    TempDir dir;
    // The two variables switch the role. Without them the test writes to its own folder under the
    // prefix "solo"; as a child process it gets the shared file and a prefix that no sibling uses.
    const QString shared = qEnvironmentVariable("ARVENZO_DEFAULTS_FILE");
    const QString path = shared.isEmpty() ? dir.filePath(QStringLiteral("Defaults.plist")) : shared;
    const QString prefix = qEnvironmentVariable("ARVENZO_DEFAULTS_PREFIX", QStringLiteral("solo"));
    {
        UserDefaults defaults(path);
        // Saving after each key makes 60 separate writes, which gives other processes many moments
        // to come in between.
        for (int i = 0; i < 60; ++i) {
            ASSERT_TRUE(defaults.set(prefix + QString::number(i), i));
            ASSERT_TRUE(defaults.synchronize());
        }
        // Removals run the same risk the other way round: a key taken out here must not return
        // through a sibling that read the file earlier.
        for (int i = 0; i < 10; ++i) {
            defaults.remove(prefix + QString::number(i));
            ASSERT_TRUE(defaults.synchronize());
        }
    }
    // Siblings may still be writing at this point, so the read must find a whole file; a
    // half-written one would not parse and would fail the checks. It looks at its own prefix and
    // leaves the other keys to the parent test.
    const QVariantMap stored = storedDictionary(path);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(stored.contains(prefix + QString::number(i)), i >= 10) << i;
}

TEST(UserDefaults, processesWritingAtOnceLoseNoKeyOfEachOther)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("Defaults.plist"));
    const QStringList prefixes = {QStringLiteral("p1-"), QStringLiteral("p2-"), QStringLiteral("p3-")};
    // QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& prefix : prefixes) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ARVENZO_DEFAULTS_FILE"), path);
        environment.insert(QStringLiteral("ARVENZO_DEFAULTS_PREFIX"), prefix);
        process->setProcessEnvironment(environment);
        // Error output goes straight through to this process, while standard output is kept for
        // the failure message below.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same test program again, limited by the filter to the writer test. Without
        // the filter the child would run this test too and start children of its own.
        process->start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=UserDefaultsWriter.keepsEveryKeyItWrites")});
        writers.push_back(std::move(process));
    }
    // Waiting begins after all three have been started; waiting inside the first loop would run
    // them one after another and test nothing shared.
    for (auto& process : writers) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardOutput().toStdString();
    }
    const QVariantMap stored = storedDictionary(path);
    // Each writer sets 60 keys and removes 10, which leaves 50, so three of them leave 150.
    EXPECT_EQ(stored.size(), 3 * 50);
    for (const QString& prefix : prefixes)
        for (int i = 10; i < 60; ++i)
            EXPECT_EQ(stored.value(prefix + QString::number(i)), QVariant(qint64(i)))
                << prefix.toStdString() << i;
}

// Settings linked to something that is not a regular file (a FIFO here, a device node in the wild)
// are not saved through the link: the link and what it leads to stay, the values stay in memory.
TEST(UserDefaults, settingsLinkedToAnythingButARegularFileAreKeptInMemoryOnly)
{
    TempDir dir;
    // Opening a FIFO to read normally blocks until someone writes to it, so a store that opened
    // the link without looking at what it leads to could hang here.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString path = dir.symlink(fifo, QStringLiteral("Defaults.plist"));
    UserDefaults defaults(path);
    defaults.set(defaultsKey("kept"), 7);
    // Saving by replacing the path would put a plain file where the link was, and writing through
    // it would feed the FIFO. Failing keeps both, and the value can still be read from memory.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integer(defaultsKey("kept")), 7);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    // The word struct is needed because stat is also the name of a function. The empty braces zero
    // the fields.
    struct stat status
    {
    };
    // lstat does not follow links, so it reports on what stands at this path itself.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // Once the link leads to a regular file, that file takes the values and the link stays.
    const QString real = dir.write(QStringLiteral("real.plist"), *PropertyList::serialize(QVariantMap()));
    ::unlink(QFile::encodeName(path).constData());
    // The old link had to go first, since a symlink cannot be made over an existing name. The
    // store was not told of the swap, so it must look at the path anew on each save.
    dir.symlink(real, QStringLiteral("Defaults.plist"));
    // No value is set again: the 7 from the failed save is still pending and goes out now.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    // Reads the target by its own path, which proves that the value went through the link and not
    // into a file put in its place.
    EXPECT_EQ(storedDictionary(real).value(defaultsKey("kept")), QVariant(qint64(7)));
}
