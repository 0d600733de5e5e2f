#pragma once

#include "model/prefs/StoredRecords.h"
#include "platform/DispatchQueue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class CloudKeyValueStore;
class Preferences;
class UserDefaults;
struct Notification;

// The answers to the question asked when sync is switched on while the shared settings folder (the
// folder the user chose for the shared store) already holds settings.
enum class FirstSyncChoice { Pull, Push, Cancel };

// Asks that question and answers the user's choice. Main thread.
using FirstSyncQuestion = std::function<FirstSyncChoice()>;

// The question the shared sync asks; the interface installs its message box at start-up. Until then
// the answer is Cancel, which changes nothing.
void setFirstSyncQuestion(FirstSyncQuestion question);

// Mirrors the synced settings between the local user defaults and the cloud key-value store while
// "iCloudSync" is on: local changes are uploaded as they happen, other machines' changes are written
// into the local settings through `Preferences`, and switching sync on asks once whether the cloud
// or this machine wins (without asking when the cloud holds none of the keys).
//
// "customActions" hold shell commands that the application runs, so they stay on each machine: a
// store another machine (or anyone with access to the shared folder) wrote can never plant one here.
//
// Main thread, except where a method says otherwise. The cloud store is read and written on the
// serial queue "com.quenlith.arvenzo.preferences-sync".
class PreferencesSync : public QObject
{
    Q_OBJECT

public:
    // The application's instance over `Preferences::shared()` and `CloudKeyValueStore::defaultStore()`.
    // Any thread; creating it registers nothing and reads nothing from the cloud.
    static PreferencesSync& shared();
    // Called once while the application starts: takes the shared instance on a background queue and
    // starts it there. Any thread; returns at once.
    static void startInBackground();

    PreferencesSync(Preferences& preferences, CloudKeyValueStore& icloud, FirstSyncQuestion question,
        QObject* parent = nullptr);
    // Waits for the work already scheduled on the sync queue.
    ~PreferencesSync() override;

    // Reads the cloud (applying its values when sync is on) and starts following both sides. Any
    // thread; the work runs on the sync queue and then on the main thread.
    void start();
    // Called right after the user switched "iCloudSync" on: uploads this machine's settings when the
    // cloud holds none of them, otherwise asks which side wins. Returns at once.
    void beginSync();

    // The user defaults announced a change.
    void localDidChange();
    // The cloud store announced a change from elsewhere. Reads on the calling thread; any thread.
    void remoteDidChange(const Notification& notification);

    bool didStart() const { return m_didStart; }
    // Waits until the sync queue has run what was scheduled so far; for tests and quit.
    void waitUntilIdle();

    // The keys mirrored, each also the key in the cloud store.
    static const QStringList& syncedKeys();

    // The order to upload: the cloud's positions for sections this machine does not know, everything
    // else from `local` in its order.
    static QList<TreeOrderItem2> mergeTreeOrderForPush(
        const QList<TreeOrderItem2>& cloud, const QList<TreeOrderItem2>& local);
    // The order to take over: only sections this machine knows, in the remote order, with this
    // machine's label, icon and disabled flag but the remote colour; sections known only here follow
    // their nearest preceding neighbour.
    static QList<TreeOrderItem2> mergeTreeOrderForPull(
        const QList<TreeOrderItem2>& remote, const QList<TreeOrderItem2>& local);

private:
    using Updater = std::function<void(const QVariant&)>;

    void buildUpdaters();
    // Sync queue.
    void startOnQueue();
    QVariantMap cloudValues() const;
    void pushAll();
    void pushTreeOrder();
    void pushChanges(const QList<QPair<QString, QVariant>>& changes);
    // Main thread.
    void finishStart(bool enabled, const QVariantMap& values);
    void applyRemote(const QVariantMap& values);
    void takeSnapshot();
    void askFirstSync(const QVariantMap& values);
    void handleLocalChange();
    // Runs `work` on the main thread while this object lives.
    void onMain(std::function<void()> work);
    bool syncEnabled() const;

    CloudKeyValueStore* m_icloud;
    UserDefaults* m_local;
    Preferences* m_preferences;
    FirstSyncQuestion m_question;
    QHash<QString, Updater> m_updaters;
    bool m_isApplyingRemote = false;
    bool m_lastSyncEnabled = false;
    bool m_didStart = false;
    QVariantMap m_snapshot;
    DispatchQueue m_syncQueue;
};
