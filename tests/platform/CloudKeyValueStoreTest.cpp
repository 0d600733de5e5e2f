#include "platform/CloudKeyValueStore.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

QString key(const char* text)
{
    return QString::fromLatin1(text);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What another machine's sync tool does: write a new file beside the old one and rename it over.
void replaceBySyncTool(const QString& path, const QByteArray& contents)
{
    const QString temporary = path + QStringLiteral(".syncthing.tmp");
    QFile file(temporary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

struct Change
{
    QStringList keys;
    int reason = -1;
};

// Collects the external-change notifications of one store.
class ChangeRecorder
{
public:
    explicit ChangeRecorder(const CloudKeyValueStore& store)
    {
        m_token = NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(CloudKeyValueStore::didChangeExternallyNotification), nullptr,
            [this](const Notification& notification) {
                changes.push_back(
                    {notification.userInfo.value(key(CloudKeyValueStore::changedKeysKey)).toStringList(),
                        notification.userInfo.value(key(CloudKeyValueStore::changeReasonKey)).toInt()});
            },
            &store);
    }
    ~ChangeRecorder() { NotificationCenter::defaultCenter().removeObserver(m_token); }

    std::vector<Change> changes;

private:
    NotificationCenter::Token m_token;
};

} // namespace

// Two machines sharing one folder: each one's keys reach the other, and a write from one never
// drops the keys the other wrote.
TEST(CloudKeyValueStore, twoMachinesKeepEachOthersKeysAndHearOfThem)
{
    TempDir shared;
    CloudKeyValueStore first(shared.path());
    CloudKeyValueStore second(shared.path());
    ChangeRecorder heardBySecond(second);
    ChangeRecorder heardByFirst(first);

    ASSERT_TRUE(first.set(key("mute"), true));
    ASSERT_TRUE(first.synchronize());
    ASSERT_TRUE(waitUntil([&] { return !heardBySecond.changes.empty(); }));
    EXPECT_EQ(second.object(key("mute")), QVariant(true));
    ASSERT_EQ(heardBySecond.changes.size(), 1u);
    EXPECT_EQ(heardBySecond.changes[0].keys, QStringList {key("mute")});
    EXPECT_EQ(heardBySecond.changes[0].reason, int(CloudKeyValueStore::ChangeReason::ServerChange));

    // The second machine writes another key without having read the first's newest file.
    ASSERT_TRUE(second.set(key("fontSize"), 13.5));
    ASSERT_TRUE(second.synchronize());
    ASSERT_TRUE(waitUntil([&] { return first.object(key("fontSize")).isValid(); }));
    EXPECT_EQ(first.object(key("fontSize")), QVariant(13.5));
    EXPECT_EQ(first.object(key("mute")), QVariant(true));

    CloudKeyValueStore third(shared.path());
    EXPECT_EQ(third.dictionaryRepresentation(), (QVariantMap {{key("mute"), true}, {key("fontSize"), 13.5}}));

    // A store's own writes are no news to itself.
    spinEventLoop(400ms);
    for (const Change& change : heardByFirst.changes)
        EXPECT_FALSE(change.keys.contains(key("mute")));
}

// Values keep their property-list type through the JSON file: an integral real stays a real, data
// stays data, and nested values come back whole.
TEST(CloudKeyValueStore, valuesKeepTheirTypeThroughTheFile)
{
    TempDir shared;
    const QVariantMap values {
        {key("bool"), false},
        {key("integer"), QVariant(qint64(9007199254740993))},
        {key("real"), 12.0},
        {key("text"), QStringLiteral("grüße \"quoted\"")},
        {key("data"), QByteArray("\x00\x01[{\"json\":1}]", 15)},
        {key("date"), QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc())},
        {key("nested"), QVariantMap {{key("list"), QVariantList {qint64(1), 2.5, QStringLiteral("x")}}}},
    };
    {
        CloudKeyValueStore writer(shared.path());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ASSERT_TRUE(writer.set(it.key(), it.value())) << it.key().toStdString();
        EXPECT_FALSE(writer.set(key("nan"), std::nan("")));
        EXPECT_FALSE(writer.set(QString(), true));
        ASSERT_TRUE(writer.synchronize());
    }
    CloudKeyValueStore reader(shared.path());
    const QVariantMap read = reader.dictionaryRepresentation();
    ASSERT_EQ(read.keys(), values.keys());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        EXPECT_EQ(read.value(it.key()).typeId(), it.value().typeId()) << it.key().toStdString();
        EXPECT_EQ(read.value(it.key()), it.value()) << it.key().toStdString();
    }
}

// Another machine's file arriving by rename announces exactly the keys that differ: changed, added
// and removed ones, but not those that stayed the same.
TEST(CloudKeyValueStore, replacedFileAnnouncesTheChangedKeys)
{
    TempDir shared;
    CloudKeyValueStore store(shared.path());
    ASSERT_TRUE(store.set(key("same"), qint64(1)));
    ASSERT_TRUE(store.set(key("changed"), qint64(1)));
    ASSERT_TRUE(store.set(key("removed"), qint64(1)));
    ASSERT_TRUE(store.synchronize());
    ChangeRecorder recorder(store);

    replaceBySyncTool(store.filePath(),
        R"({"same": {"integer": 1}, "changed": {"integer": 2}, "added": {"string": "new"}})");

    ASSERT_TRUE(waitUntil([&] { return !recorder.changes.empty(); }));
    EXPECT_EQ(recorder.changes[0].keys, (QStringList {key("added"), key("changed"), key("removed")}));
    EXPECT_EQ(recorder.changes[0].reason, int(CloudKeyValueStore::ChangeReason::ServerChange));
    EXPECT_EQ(store.object(key("changed")), QVariant(qint64(2)));
    EXPECT_EQ(store.object(key("added")), QVariant(QStringLiteral("new")));
    EXPECT_FALSE(store.object(key("removed")).isValid());

    // The watch survives the rename: a second replacement is heard too.
    replaceBySyncTool(store.filePath(), R"({"same": {"integer": 5}})");
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() >= 2; }));
    EXPECT_EQ(store.object(key("same")), QVariant(qint64(5)));
}

// A file that is not JSON reads as empty with a diagnostic line, and is kept as ".corrupt" before
// the next write replaces it; an entry this store cannot read survives a write untouched.
TEST(CloudKeyValueStore, corruptFileIsKeptAndUnreadableEntriesSurvive)
{
    TempDir shared;
    const QString path = QDir(shared.path()).absoluteFilePath(CloudKeyValueStore::fileName());
    const QByteArray garbage = "{\"mute\": {\"bool\": tru";
    shared.write(CloudKeyValueStore::fileName(), garbage);

    testing::internal::CaptureStdout();
    CloudKeyValueStore store(shared.path());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("CloudKeyValueStore.read: "), std::string::npos) << output;
    EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());

    ASSERT_TRUE(store.set(key("mute"), true));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store.synchronize());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(path + QStringLiteral(".corrupt")), garbage);
    EXPECT_EQ(CloudKeyValueStore(shared.path()).object(key("mute")), QVariant(true));

    // An entry of a kind this version does not know is kept as it is.
    replaceBySyncTool(path, R"({"mute": {"bool": true}, "future": {"colour": "#fff"}})");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store.set(key("iconGap"), 4.0));
    ASSERT_TRUE(store.synchronize());
    testing::internal::GetCapturedStdout();
    const QJsonObject written = QJsonDocument::fromJson(readFile(path)).object();
    EXPECT_EQ(
        written.value(key("future")).toObject().value(key("colour")).toString(), QStringLiteral("#fff"));
    EXPECT_EQ(written.value(key("iconGap")).toObject().value(key("real")).toDouble(), 4.0);
}

// No folder chosen means no account: nothing is kept or written. Choosing one takes over its values
// and announces them as an account change; clearing it again empties the store.
TEST(CloudKeyValueStore, folderSettingIsTheAccount)
{
    TempDir shared;
    {
        CloudKeyValueStore other(shared.path());
        ASSERT_TRUE(other.set(key("mute"), true));
    }

    TempDir settings;
    UserDefaults defaults(settings.filePath(QStringLiteral("settings.plist")));
    CloudKeyValueStore store;
    store.followFolderSetting(defaults, key(CloudKeyValueStore::folderSettingKey));
    ChangeRecorder recorder(store);
    EXPECT_FALSE(store.hasAccount());
    EXPECT_FALSE(store.set(key("mute"), false));
    EXPECT_FALSE(store.object(key("mute")).isValid());
    EXPECT_FALSE(store.synchronize());

    defaults.set(key(CloudKeyValueStore::folderSettingKey), shared.path());
    ASSERT_TRUE(waitUntil([&] { return store.hasAccount(); }));
    EXPECT_EQ(store.object(key("mute")), QVariant(true));
    ASSERT_TRUE(waitUntil([&] { return !recorder.changes.empty(); }));
    EXPECT_EQ(recorder.changes[0].keys, QStringList {key("mute")});
    EXPECT_EQ(recorder.changes[0].reason, int(CloudKeyValueStore::ChangeReason::AccountChange));

    defaults.set(key(CloudKeyValueStore::folderSettingKey), QString());
    ASSERT_TRUE(waitUntil([&] { return !store.hasAccount(); }));
    EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());
    // The shared file is left as it was.
    EXPECT_EQ(CloudKeyValueStore(shared.path()).object(key("mute")), QVariant(true));

    // A chosen folder that is not there (an unmounted share) is no account, and is never created.
    const QString missing = shared.filePath(QStringLiteral("gone"));
    store.setFolder(missing);
    EXPECT_FALSE(store.hasAccount());
    store.set(key("mute"), false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.synchronize());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(QFileInfo::exists(missing));
}
