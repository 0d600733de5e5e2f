#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

class DispatchQueue;
class FileEventStream;
class UserDefaults;

// A small key-value store that several machines share: a JSON file in a folder the user chooses,
// which a sync tool (Syncthing, Nextcloud, a network share) keeps alike between machines. Without a
// folder there is no account: nothing is read or written and `hasAccount` is false.
//
// Values are property-list values (bool, qint64, double, QString, QByteArray, QVariantList,
// QVariantMap, QDateTime), each kept in the file under its key with its type, so a real stays a
// real and data stays data. Reads are served from memory. A write changes memory at once and reaches
// the file shortly after on a background queue; `synchronize` writes at once. Each write takes a
// lock, re-reads the file and puts in only the keys this object changed or removed, then replaces
// the file atomically, so different keys written by two machines (or processes) are all kept.
//
// When the file changes under us (another machine's write arriving through the sync tool, usually
// as a new file renamed over the old one), the keys whose values differ are taken over and the
// notification `didChangeExternallyNotification` is posted through NotificationCenter with this
// store as its object and the user info `changedKeysKey` (QStringList) and `changeReasonKey` (int,
// a ChangeReason). Keys this object has written but not yet stored keep their local value.
//
// A file that is not a JSON object reads as empty, with a diagnostic line; before the next write it
// is kept beside the new file as "<file>.corrupt", never overwritten unseen.
//
// Every method may be called from any thread.
class CloudKeyValueStore : public QObject
{
    Q_OBJECT

public:
    enum class ChangeReason : int {
        ServerChange = 0,
        InitialSyncChange = 1,
        QuotaViolationChange = 2,
        AccountChange = 3,
    };

    static constexpr const char* didChangeExternallyNotification
        = "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";
    static constexpr const char* changedKeysKey = "NSUbiquitousKeyValueStoreChangedKeysKey";
    static constexpr const char* changeReasonKey = "NSUbiquitousKeyValueStoreChangeReasonKey";

    // The user-defaults key that names the shared folder of `defaultStore`.
    static constexpr const char* folderSettingKey = "cloudSyncFolder";
    // The file's name inside the shared folder.
    static QString fileName();

    // A store over `folder`; an empty folder means no account.
    explicit CloudKeyValueStore(const QString& folder = {}, QObject* parent = nullptr);
    // Writes what is still pending.
    ~CloudKeyValueStore() override;

    // The application's store: its folder is the standard user defaults' `folderSettingKey`, followed
    // as that setting changes.
    static CloudKeyValueStore& defaultStore();

    // Switches to another shared folder (empty: no account). Pending writes go to the old folder
    // first. Keys whose values differ between the two are announced with `AccountChange`. Blocks on
    // disk I/O.
    void setFolder(const QString& folder);
    // Takes the folder from `key` of `defaults` now and whenever that key is written. A later change
    // is carried out on a queue of the store's own, so that the thread writing the setting (the
    // interface) never waits for the shared folder; its `AccountChange` arrives as usual.
    void followFolderSetting(UserDefaults& defaults, const QString& key);
    // Waits until the folder changes asked for so far are carried out. Any thread; blocks on disk I/O.
    void waitForFolderChanges();

    // The folder whose values the store holds (the one before while a followed change is carried out).
    QString folder() const;
    // The shared file's path; empty without an account.
    QString filePath() const;
    // A folder is chosen and exists.
    bool hasAccount() const;

    // The value under `key`; an invalid QVariant when there is none.
    QVariant object(const QString& key) const;
    // Stores `value`. False, changing nothing, without an account, for an empty key, or for a value
    // a property list cannot keep (a non-finite real, an unsupported type).
    bool set(const QString& key, const QVariant& value);
    // Removes the key; nothing without an account.
    void remove(const QString& key);
    QVariantMap dictionaryRepresentation() const;

    // Carries out pending folder changes, writes pending changes now and reads the file again
    // (announcing what changed there). False without an account or when the file could not be
    // written. Blocks on disk I/O.
    bool synchronize();

    struct State;

private:
    // Call with m_folderMutex held.
    void startWatching();
    void stopWatching();

    std::shared_ptr<State> m_state;
    std::mutex m_folderMutex; // one change of folder at a time; guards m_stream
    std::unique_ptr<FileEventStream> m_stream;
    // Where followed changes of the folder setting are carried out; made by followFolderSetting.
    std::unique_ptr<DispatchQueue> m_folderQueue;
};
