/*
 * Keeps settings in memory and mirrors them in one JSON file in a shared folder, so that other
 * writers of that file are noticed. `set` and `remove` change the map and mark the key;
 * `State::write` later merges only marked keys into the file. In the other direction the folder
 * watch calls `reload`, which takes over differing values and posts their keys. `m_folderMutex`
 * serialises folder switches and is taken before the state's `mutex`, which guards the data and is
 * not held while the file is read.
 */
#include "platform/CloudKeyValueStore.h"

#include "platform/AppIdentity.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileEventStream.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/SmallFiles.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Writes that follow each other within this time become one write of the file.
constexpr auto writeDelay = 100ms;
// Changes arriving within this time are read once.
constexpr auto watchLatency = 200ms;
// A settings store this large is not ours: it is not read.
constexpr qint64 maxFileSize = qint64(16) * 1024 * 1024;

// Used both for the delayed writes and for the watch's callbacks, by every store in the process.
DispatchQueue& storeQueue()
{
    // Never destroyed: writes and change readings may still be queued while the process ends.
    static DispatchQueue* queue
        = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo-pro.cloud-key-value-store"));
    return *queue;
}

// Each value is a one-member object naming its type, so that reals, integers and data survive JSON.
QJsonValue encodeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonObject {{QStringLiteral("bool"), value.toBool()}};
    case QMetaType::LongLong:
        return QJsonObject {{QStringLiteral("integer"), value.toLongLong()}};
    case QMetaType::Double:
        return QJsonObject {{QStringLiteral("real"), value.toDouble()}};
    case QMetaType::QString:
        return QJsonObject {{QStringLiteral("string"), value.toString()}};
    case QMetaType::QByteArray:
        return QJsonObject {{QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject {{QStringLiteral("date"), value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(encodeValue(element));
        return QJsonObject {{QStringLiteral("array"), array}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), encodeValue(it.value()));
        return QJsonObject {{QStringLiteral("dictionary"), object}};
    }
    // Inserting Undefined into a `QJsonObject` removes the key, so only the types matched above
    // can be stored as entries. `set` normalizes values before they get here.
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

// The reverse of `encodeValue`. One unreadable element makes the whole enclosing array or
// dictionary unreadable, so no shortened collection is passed on as the real one. The depth limit
// bounds the recursion on deeply nested input.
std::optional<QVariant> decodeValue(const QJsonValue& json, int depth = 0)
{
    if (!json.isObject() || depth > 256)
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // With more than one member the type name would be ambiguous.
    if (object.size() != 1)
        return std::nullopt;
    const QString type = object.constBegin().key();
    const QJsonValue payload = object.constBegin().value();
    if (type == u"bool" && payload.isBool())
        return QVariant(payload.toBool());
    if (type == u"integer" && payload.isDouble()) {
        const qint64 integer = payload.toInteger();
        // JSON has one number type, so `isDouble` holds for integers too. A fraction is refused
        // here: 2.5 has no integer form, `toInteger` gives 0, and 0 differs from 2.5. 3.0 passes
        // as 3.
        if (double(integer) != payload.toDouble())
            return std::nullopt;
        return QVariant(integer);
    }
    if (type == u"real" && payload.isDouble())
        return QVariant(payload.toDouble());
    if (type == u"string" && payload.isString())
        return QVariant(payload.toString());
    if (type == u"data" && payload.isString()) {
        // Without the abort option, characters outside the alphabet would be skipped and damaged
        // data would decode to other bytes.
        const auto decoded = QByteArray::fromBase64Encoding(
            payload.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }
    if (type == u"date" && payload.isString()) {
        const QDateTime date = QDateTime::fromString(payload.toString(), Qt::ISODateWithMs);
        if (!date.isValid())
            return std::nullopt;
        // Takes the same normalization as values given to `set`, so that a date read back can be
        // compared with the one held.
        return PropertyList::normalized(date.toUTC());
    }
    if (type == u"array" && payload.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : payload.toArray()) {
            std::optional<QVariant> decoded = decodeValue(element, depth + 1);
            if (!decoded)
                return std::nullopt;
            list.append(std::move(*decoded));
        }
        return QVariant(list);
    }
    if (type == u"dictionary" && payload.isObject()) {
        QVariantMap map;
        const QJsonObject members = payload.toObject();
        for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
            std::optional<QVariant> decoded = decodeValue(it.value(), depth + 1);
            if (!decoded)
                return std::nullopt;
            map.insert(it.key(), std::move(*decoded));
        }
        return QVariant(map);
    }
    return std::nullopt;
}

// The top-level JSON object of the file; nothing when the bytes are not one.
std::optional<QJsonObject> fileObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || (a.typeId() == b.typeId() && a == b);
}

} // namespace

// The part of the store that queued work touches. It is held by a shared pointer, and the watch
// callback keeps only a weak one, so a late callback finds either a whole state or none.
struct CloudKeyValueStore::State : WriteBehindStore
{
    State()
        : WriteBehindStore(storeQueue(), writeDelay)
    { }

    // The notifications' object; compared, never used after the store is gone.
    const QObject* owner = nullptr;
    // Guarded by `mutex`, like `path`, `values` and `dirty`, which hold keys changed here and not
    // written yet that a reading of the file leaves alone.
    QString folder;
    // The folder whose values `values` holds; behind `folder` while a switch is reading the new one.
    QString accountFolder;

    // Reads the file; the values it holds, or nothing when there is no folder to read.
    std::optional<QVariantMap> readFile() const;
    // Takes over what the file holds now and announces the keys that changed.
    void reload(ChangeReason reason);
    // Takes over `stored` but for keys changed here; answers the keys that changed. Call with `mutex` held.
    QStringList takeOver(const QVariantMap& stored);
    void announce(const QStringList& keys, ChangeReason reason) const;

protected:
    bool write(const QString& path, const Changes& changes) override;
};

// The two kinds of "nothing" differ. `nullopt` means there is no folder to read, and `reload` then
// keeps the values held. An empty map means the folder is there but the file is missing or
// unusable, and taking that over removes every key not changed here.
std::optional<QVariantMap> CloudKeyValueStore::State::readFile() const
{
    QString filePath;
    {
        // The path is copied out so that slow file reading does not block callers of `object` or
        // `set`.
        std::lock_guard lock(mutex);
        filePath = path;
    }
    if (filePath.isEmpty() || !QFileInfo(QFileInfo(filePath).absolutePath()).isDir())
        return std::nullopt; // no account, or a shared folder that is not there now (unmounted)
    const SmallFileRead file = readSmallFile(filePath, maxFileSize);
    if (file.outcome == SmallFileRead::Outcome::Missing)
        return QVariantMap();
    if (file.outcome == SmallFileRead::Outcome::Unreadable) {
        writeDiagnostic(QStringLiteral("CloudKeyValueStore.read: cannot read %1: %2; treated as empty")
                       .arg(filePath, file.error));
        return QVariantMap();
    }
    const std::optional<QJsonObject> object = fileObject(file.bytes);
    if (!object) {
        writeDiagnostic(QStringLiteral("CloudKeyValueStore.read: %1 is not a JSON object; treated as empty")
                       .arg(filePath));
        return QVariantMap();
    }
    QVariantMap result;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        // An entry that cannot be decoded is left out alone; the other entries still load.
        if (std::optional<QVariant> value = decodeValue(it.value()))
            result.insert(it.key(), std::move(*value));
        else
            writeDiagnostic(QStringLiteral("CloudKeyValueStore.read: the value of \"%1\" in %2 is not readable")
                           .arg(it.key(), filePath));
    }
    return result;
}

void CloudKeyValueStore::State::reload(ChangeReason reason)
{
    const std::optional<QVariantMap> stored = readFile();
    if (!stored)
        return;
    QStringList changed;
    {
        std::lock_guard lock(mutex);
        changed = takeOver(*stored);
    }
    // The mutex is released by now, so whatever the posting runs may call the store's methods,
    // which take it.
    announce(changed, reason);
}

QStringList CloudKeyValueStore::State::takeOver(const QVariantMap& stored)
{
    QStringList changed;
    // Keys from both sides are needed: those only in `values` were removed from the file, those
    // only in `stored` were added. With values {a:1, b:2}, stored {b:3, c:4} and nothing dirty, a
    // is removed, b replaced, c added, and all three are reported. If b is dirty it stays 2 and
    // only a and c are reported.
    QSet<QString> keys(values.keyBegin(), values.keyEnd());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        keys.insert(it.key());
    for (const QString& key : std::as_const(keys)) {
        if (dirty.contains(key))
            continue;
        // A key the file lacks gives an invalid variant, which leads to the removal below.
        const QVariant now = stored.value(key);
        if (sameValue(values.value(key), now))
            continue;
        if (now.isValid())
            values.insert(key, now);
        else
            values.remove(key);
        changed.append(key);
    }
    // A `QSet` has no defined order; sorting gives listeners a stable one.
    changed.sort();
    return changed;
}

void CloudKeyValueStore::State::announce(const QStringList& keys, ChangeReason reason) const
{
    if (keys.isEmpty())
        return;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(didChangeExternallyNotification),
        {{QString::fromLatin1(changedKeysKey), keys}, {QString::fromLatin1(changeReasonKey), int(reason)}},
        owner);
}

// Merges `changes` into what the file holds at this moment, not into what was last read, so
// entries written by others since then survive. False means the changes did not reach the file.
bool CloudKeyValueStore::State::write(const QString& filePath, const Changes& changes)
{
    const QString folderPath = QFileInfo(filePath).absolutePath();
    // Never create the shared folder: a missing one is an unmounted share or a folder the user removed.
    if (!QFileInfo(folderPath).isDir()) {
        writeDiagnostic(
            QStringLiteral("CloudKeyValueStore.write: the shared folder %1 is not there").arg(folderPath));
        return false;
    }
    // Held until the return, so it spans reading the current entries, merging and writing.
    // Releasing it earlier would let another holder of the lock write in between and lose its
    // change.
    ExclusiveFileLock lock(folderPath, ExclusiveFileLock::Kind::Folder);
    if (lock.error() != 0) {
        writeDiagnostic(QStringLiteral("CloudKeyValueStore.write: cannot lock %1: %2")
                       .arg(folderPath, errnoText(lock.error())));
        return false;
    }
    // Entry by entry, so that even entries we cannot read are kept as they are.
    QJsonObject merged;
    MergedFileWrite write;
    write.path = filePath;
    write.maxSize = maxFileSize;
    // Answers false when the current bytes are not a JSON object; `merged` is then left as it was.
    write.takeCurrent = [&](const QByteArray& bytes) {
        std::optional<QJsonObject> object = fileObject(bytes);
        if (object)
            merged = std::move(*object);
        return object.has_value();
    };
    // A change without a value is a removal. With a file of {a, b} and the changes a = 5 and b =
    // none, the result holds the new a and no b; an untouched entry c would stay as it is.
    write.merged = [&]() -> std::optional<QByteArray> {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value())
                merged.insert(it.key(), encodeValue(*it.value()));
            else
                merged.remove(it.key());
        }
        return QJsonDocument(merged).toJson(QJsonDocument::Indented);
    };
    write.writer = QStringLiteral("CloudKeyValueStore.write");
    write.fileNoun = QStringLiteral("store");
    return writeMergedFile(write);
}

QString CloudKeyValueStore::fileName()
{
    return QLatin1String(AppIdentity::bundleIdentifier) + QStringLiteral(".cloud-settings.json");
}

// An empty folder means no account: nothing is watched or read, and with an empty path `set`
// refuses every value.
CloudKeyValueStore::CloudKeyValueStore(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->owner = this;
    if (folder.isEmpty())
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->folder = folder;
        m_state->accountFolder = folder;
        m_state->path = QDir(folder).absoluteFilePath(fileName());
    }
    // Watch first, so that no change slips in between the reading and the watch.
    {
        std::lock_guard folderLock(m_folderMutex);
        startWatching();
    }
    // The first values are put in place directly, without a notification from here.
    if (std::optional<QVariantMap> stored = m_state->readFile()) {
        std::lock_guard lock(m_state->mutex);
        m_state->values = std::move(*stored);
    }
}

CloudKeyValueStore::~CloudKeyValueStore()
{
    // Folder changes still queued run first: they use this object.
    m_folderQueue.reset();
    std::lock_guard folderLock(m_folderMutex);
    stopWatching();
    // Comes after the watch has stopped, and writes what the write delay still holds back.
    m_state->flush();
}

// Made on the first call and never deleted.
CloudKeyValueStore& CloudKeyValueStore::defaultStore()
{
    static CloudKeyValueStore* shared = [] {
        auto* store = new CloudKeyValueStore();
        QCoreApplication* application = QCoreApplication::instance();
        // The first call may come from a worker thread. Left there, the store would depend on that
        // thread's event loop to receive the queued `changed` signal that `followFolderSetting`
        // connects.
        if (application && store->thread() != application->thread())
            store->moveToThread(application->thread());
        store->followFolderSetting(UserDefaults::standard(), QString::fromLatin1(folderSettingKey));
        return store;
    }();
    return *shared;
}

// Call with `m_folderMutex` held, since it replaces `m_stream`. It takes the state's mutex itself,
// so that one must be free.
void CloudKeyValueStore::startWatching()
{
    QString folderPath;
    {
        std::lock_guard lock(m_state->mutex);
        folderPath = m_state->folder;
    }
    if (folderPath.isEmpty())
        return;
    FileEventStream::Options options;
    options.latency = watchLatency;
    // The store is a single file directly in the folder, so subfolders are not watched.
    options.maxSubfoldersPerFolder = 0;
    auto stream = std::make_unique<FileEventStream>(
        storeQueue(),
        [weak = std::weak_ptr<State>(m_state)](const FileEventBatch&) {
            if (auto state = weak.lock())
                state->reload(ChangeReason::ServerChange);
        },
        options);
    // Without a watch the store still reads and writes; changes made by others are then picked up
    // by `synchronize`.
    if (const std::optional<QString> error = stream->start()) {
        writeDiagnostic(QStringLiteral("CloudKeyValueStore.watch: cannot watch %1: %2").arg(folderPath, *error));
        return;
    }
    stream->setWatchedFolders({QDir(folderPath).absolutePath()}, {});
    // Callers read the file right after this. Returning before the watch is in force would leave a
    // gap in which a change is neither read nor reported.
    stream->waitUntilApplied();
    m_stream = std::move(stream);
}

void CloudKeyValueStore::stopWatching()
{
    // Waits for a reading that is running now.
    m_stream.reset();
}

// Switches accounts in a fixed order: stop the old watch, write pending changes to the old file,
// change the path, watch the new folder, read it, then show folder and values together. Choosing
// the current folder again does nothing.
void CloudKeyValueStore::setFolder(const QString& folder)
{
    std::lock_guard folderLock(m_folderMutex);
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->folder == folder)
            return;
    }
    stopWatching();
    // Must run while `path` still names the old file, or the old account's changes would go into
    // the new one.
    m_state->flush();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->folder = folder;
        m_state->path = folder.isEmpty() ? QString() : QDir(folder).absoluteFilePath(fileName());
        // Unwritten changes of the old account do not go to the new one.
        m_state->dirty.clear();
    }
    startWatching();
    const std::optional<QVariantMap> stored = folder.isEmpty() ? std::nullopt : m_state->readFile();
    QStringList changed;
    {
        std::lock_guard lock(m_state->mutex);
        if (stored) {
            // Only real differences are reported: going from {a:1, b:2} to {a:1, c:3} announces b
            // and c, not a. Keys set here since the switch of the path are dirty and kept.
            changed = m_state->takeOver(*stored);
        } else {
            // No account (or none reachable): the store holds nothing.
            changed = m_state->values.keys();
            m_state->values.clear();
        }
        // The new folder shows together with its values.
        m_state->accountFolder = folder;
    }
    m_state->announce(changed, ChangeReason::AccountChange);
}

// The current setting is applied at once on the calling thread; later changes go through
// `m_folderQueue`. The queue exists before the connection is made, because the handler uses it
// unchecked.
void CloudKeyValueStore::followFolderSetting(UserDefaults& defaults, const QString& key)
{
    setFolder(defaults.string(key));
    if (!m_folderQueue)
        m_folderQueue = std::make_unique<DispatchQueue>(
            QStringLiteral("com.quenlith.arvenzo-pro.cloud-key-value-store.folder"));
    connect(
        &defaults, &UserDefaults::changed, this, [this, defaults = &defaults, key](const QString& changed) {
            if (changed != key)
                return;
            // Switching reads the new folder's file and may wait for a share: not on this thread.
            m_folderQueue->async([this, folder = defaults->string(key)] { setFolder(folder); });
        });
}

// The empty block has its turn after the switches queued before it, so returning from `sync` means
// they are done. Without a followed setting there is nothing to wait for.
void CloudKeyValueStore::waitForFolderChanges()
{
    if (m_folderQueue)
        m_folderQueue->sync([] {});
}

// Gives the folder that `values` belongs to. During a switch this is still the old one, while
// `filePath` already names the new file.
QString CloudKeyValueStore::folder() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->accountFolder;
}

QString CloudKeyValueStore::filePath() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->path;
}

// Looks at the disk on each call, so a chosen folder on an unmounted share counts as no account.
bool CloudKeyValueStore::hasAccount() const
{
    const QString chosen = folder();
    return !chosen.isEmpty() && QFileInfo(chosen).isDir();
}

// An unknown key gives an invalid variant.
QVariant CloudKeyValueStore::object(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->values.value(key);
}

// True means the value is held in memory and marked for writing, not that it is on disk. An empty
// key, a value that cannot be normalized, or having no folder gives false and changes nothing.
bool CloudKeyValueStore::set(const QString& key, const QVariant& value)
{
    if (key.isEmpty())
        return false;
    std::optional<QVariant> normal = PropertyList::normalized(value);
    if (!normal)
        return false;
    std::lock_guard lock(m_state->mutex);
    if (m_state->path.isEmpty())
        return false;
    m_state->values.insert(key, std::move(*normal));
    m_state->markChanged(key);
    return true;
}

void CloudKeyValueStore::remove(const QString& key)
{
    std::lock_guard lock(m_state->mutex);
    // Removing a key that is not held marks nothing, so it causes no write.
    if (m_state->path.isEmpty() || m_state->values.remove(key) == 0)
        return;
    m_state->markChanged(key);
}

QVariantMap CloudKeyValueStore::dictionaryRepresentation() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->values;
}

// Pending folder switches finish first, so the right file is used. Local changes are written
// before the reading, and keys changed by others are announced as `ServerChange`. The result tells
// only about the writing, not about the reading.
bool CloudKeyValueStore::synchronize()
{
    waitForFolderChanges();
    if (filePath().isEmpty())
        return false;
    const bool written = m_state->flush();
    m_state->reload(ChangeReason::ServerChange);
    return written;
}
