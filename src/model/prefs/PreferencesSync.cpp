/*
 * Keeps a fixed set of settings mirrored between the local defaults and the cloud store. Incoming
 * values run through a table of updaters, one per key, which convert them and call the setters of
 * `Preferences`. Outgoing values are found by comparing the local defaults with a snapshot of what
 * was last seen, and are written on the serial queue. The snapshot and the state flags are used on
 * the main thread, so queue work hands its results back through `onMain`. Changes on either side
 * are followed only after `finishStart` has run.
 */
#include "model/prefs/PreferencesSync.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/ModalDepth.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThread>

namespace {

// Not one of `syncedKeys`, so switching sync on or off on one machine is not mirrored to the
// others.
const QString iCloudSyncKey = QStringLiteral("iCloudSync");
// The one key that is merged section by section in both directions; the others are overwritten
// whole.
const QString treeOrderKey = QStringLiteral("treeOrderByType2");

// Two absent values are the same. The types must match too, because QVariant's own comparison
// converts between numeric types: an integer 1 and a real 1.0 count as different here.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || (a.typeId() == b.typeId() && a == b);
}

// A stored list of records, or nothing when the value is not JSON data of that list.
template <typename T> std::optional<QList<T>> decodedList(const QVariant& value)
{
    const std::optional<QByteArray> text = UserDefaultsBackedDetail::storedJsonText(value);
    if (!text)
        return std::nullopt;
    try {
        return jsonDecode<QList<T>>(JsonCoding::fromText(*text));
    } catch (const JsonDecodingError&) {
        // Data of another shape counts as no value, so callers leave the setting or the cloud
        // entry as it is, or start from an empty list.
        return std::nullopt;
    }
}

// Picks the stored-value reader for `T` at compile time. Types other than the three named ones go
// to the text reader, so a new kind of value needs its own branch. An empty result means the value
// could not be read, and the updaters then call no setter.
template <typename T> std::optional<T> converted(const QVariant& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return UserDefaultsBackedDetail::storedBool(value);
    else if constexpr (std::is_same_v<T, qint64>)
        return UserDefaultsBackedDetail::storedInteger(value);
    else if constexpr (std::is_same_v<T, double>)
        return UserDefaultsBackedDetail::storedReal(value);
    else
        return UserDefaultsBackedDetail::storedText(value);
}

FirstSyncQuestion& installedFirstSyncQuestion()
{
    // Built at the first call, so it can be set or read at any point of start-up.
    static FirstSyncQuestion question;
    return question;
}

} // namespace

void setFirstSyncQuestion(FirstSyncQuestion question)
{
    installedFirstSyncQuestion() = std::move(question);
}

// Decides what is mirrored in both directions: uploads and snapshots walk this list, and
// `buildUpdaters` drops a key that is not in it. A key added here also needs an updater, or other
// machines' values for it are ignored.
const QStringList& PreferencesSync::syncedKeys()
{
    // "customActions" is left out on purpose: its entries are commands this machine would run.
    static const QStringList keys {QStringLiteral("showFavorites"), QStringLiteral("showHome"),
        QStringLiteral("showHD"), QStringLiteral("showED"), QStringLiteral("showND"),
        QStringLiteral("showRemote"), QStringLiteral("showICloud"), QStringLiteral("showCS"),
        QStringLiteral("showRecents"), QStringLiteral("showTags"), QStringLiteral("showRatings"),
        QStringLiteral("showSearches"), QStringLiteral("showIDevices"), QStringLiteral("expandFavorites"),
        QStringLiteral("expandTags"), QStringLiteral("expandRatings"), QStringLiteral("expandHome"),
        QStringLiteral("expandICloud"), QStringLiteral("expandCS"), QStringLiteral("expandSearches"),
        QStringLiteral("autoScrollTree"), QStringLiteral("autoExpandTree"),
        QStringLiteral("reorderFavorites"), QStringLiteral("showTextTags"), QStringLiteral("shareTreeState"),
        QStringLiteral("inheritSorting"), QStringLiteral("preferredScheme"),
        QStringLiteral("themeColorIndex"), QStringLiteral("foldersInheritColor"),
        QStringLiteral("alternatingTableBackground"), QStringLiteral("recentDays"),
        QStringLiteral("fontSize"), QStringLiteral("iconSize"), QStringLiteral("listIconSize"),
        QStringLiteral("tableIconSize"), QStringLiteral("iconGap"), QStringLiteral("treeGap"),
        QStringLiteral("listGap"), QStringLiteral("tableGap"), QStringLiteral("mute"),
        QStringLiteral("systemSounds"), QStringLiteral("linking"), QStringLiteral("openArchives"),
        QStringLiteral("dropOperation"), QStringLiteral("return"), QStringLiteral("listView"),
        QStringLiteral("folderThumbnails"), QStringLiteral("pathBar"), QStringLiteral("pathBarPosition"),
        QStringLiteral("relativeDate"), QStringLiteral("dateStyle"), QStringLiteral("boldTreeNodes"),
        QStringLiteral("boldChanges"), QStringLiteral("backWithDelete"), QStringLiteral("trashWithDelete"),
        QStringLiteral("truncateAtEnd"), QStringLiteral("truncateInInfo"),
        QStringLiteral("truncateFoldersAtEnd"), QStringLiteral("showTreeHScroll"),
        QStringLiteral("showIndentGuides"), QStringLiteral("showExtension"),
        QStringLiteral("showFolderExtension"), QStringLiteral("containersInICloud"),
        QStringLiteral("showFolderColor"), QStringLiteral("showFolderIcon"),
        QStringLiteral("showProgressStripe"), QStringLiteral("rememberLastDir"),
        QStringLiteral("remountPinnedShares"), QStringLiteral("autoQuit"),
        QStringLiteral("restoreLastWindow"), QStringLiteral("showUpdates"), QStringLiteral("cutViaTrash"),
        QStringLiteral("internalCutForCS"), QStringLiteral("usePrivateTrash3"),
        QStringLiteral("warnContainerDestination"), QStringLiteral("searchWithSpotlight"),
        QStringLiteral("treeOrderByType2"), QStringLiteral("contextMenuOrder"),
        QStringLiteral("hideWarningForever"), QStringLiteral("hideSpotlightSearchWarningForever"),
        QStringLiteral("hideWheelHintForever"), QStringLiteral("hideOptionHintForever"),
        QStringLiteral("askReviewAfter"), QStringLiteral("reviewAsked")};
    return keys;
}

PreferencesSync& PreferencesSync::shared()
{
    // Initialised once even when several threads ask together. The object is never deleted, so its
    // destructor, which waits for the queue, does not run at exit.
    static PreferencesSync* const instance = [] {
        // Made without a parent, since Qt does not move an object that has one to another thread.
        auto* sync = new PreferencesSync(
            Preferences::shared(), CloudKeyValueStore::defaultStore(), [] {
                // Looked up at each question, so one installed after this instance was made is
                // still used.
                const FirstSyncQuestion& ask = installedFirstSyncQuestion();
                return ask ? ask() : FirstSyncChoice::Cancel;
            });
        // Made on whichever thread asks first; it lives with the interface.
        if (QCoreApplication::instance() && sync->thread() != QCoreApplication::instance()->thread())
            sync->moveToThread(QCoreApplication::instance()->thread());
        return sync;
    }();
    return *instance;
}

void PreferencesSync::startInBackground()
{
    // `shared()` is called inside the task, so that building the instance is also done off the
    // calling thread.
    DispatchQueue::global().async([] { PreferencesSync::shared().start(); });
}

// The store and the preferences are kept as plain pointers and must outlive this object. Only the
// updaters are built here; the connections wait for `finishStart`.
PreferencesSync::PreferencesSync(
    Preferences& preferences, CloudKeyValueStore& icloud, FirstSyncQuestion question, QObject* parent)
    : QObject(parent)
    , m_icloud(&icloud)
    , m_local(&preferences.storage())
    , m_preferences(&preferences)
    , m_question(std::move(question))
    , m_syncQueue(QStringLiteral("com.quenlith.arvenzo.preferences-sync"))
{
    buildUpdaters();
}

PreferencesSync::~PreferencesSync()
{
    // Queued tasks hold a plain `this`, so they have to finish before the members go away. Work
    // they have posted to the main thread is covered by the guard in `onMain`.
    m_syncQueue.waitUntilIdle();
}

void PreferencesSync::waitUntilIdle()
{
    m_syncQueue.waitUntilIdle();
}

// Fills the table that `applyRemote` looks keys up in. `add` filters by `syncedKeys`, so the whole
// binding list can be passed through it. A second updater for the same key would replace the
// first.
void PreferencesSync::buildUpdaters()
{
    const QSet<QString> synced(syncedKeys().cbegin(), syncedKeys().cend());
    // The closures outlive this function, so they copy this pointer instead of referring to a
    // local.
    Preferences* preferences = m_preferences;
    const auto add = [&](const QString& key, Updater updater) {
        if (synced.contains(key))
            m_updaters.insert(key, std::move(updater));
    };

#define ARVENZO_BINDING_UPDATER(Type, name, setter, key, defaultValue)                                       \
    add(QStringLiteral(key), [preferences](const QVariant& value) {                                          \
        if (const std::optional<Type> converted_ = converted<Type>(value))                                   \
            preferences->setter(*converted_);                                                                \
    });
    // Expands to one updater per binding. A cloud value that does not convert to the binding's
    // type leaves the local setting unchanged.
    ARVENZO_PREFERENCE_BINDINGS(ARVENZO_BINDING_UPDATER)
#undef ARVENZO_BINDING_UPDATER

    const auto plainBool = [&](const char* key, bool (Preferences::*setter)(bool)) {
        add(QString::fromLatin1(key), [preferences, setter](const QVariant& value) {
            if (const auto converted_ = converted<bool>(value))
                (preferences->*setter)(*converted_);
        });
    };
    // Key and setter names can differ, as they do here; the key is what has to match `syncedKeys`.
    plainBool("hideWarningForever", &Preferences::setHideExhaustiveSearchWarningForever);
    plainBool("hideSpotlightSearchWarningForever", &Preferences::setHideSpotlightSearchWarningForever);
    plainBool("hideWheelHintForever", &Preferences::setHideWheelHintForever);
    plainBool("hideOptionHintForever", &Preferences::setHideOptionHintForever);
    plainBool("reviewAsked", &Preferences::setReviewAsked);
    add(QStringLiteral("askReviewAfter"), [preferences](const QVariant& value) {
        if (const auto converted_ = converted<double>(value))
            preferences->setAskReviewAfter(*converted_);
    });
    // Two checks: the value must be text, and the text must name a scheme this program knows. A
    // name it does not know is ignored.
    add(QStringLiteral("preferredScheme"), [preferences](const QVariant& value) {
        if (const auto text = converted<QString>(value))
            if (const auto scheme = fromRawValue<AppColorScheme>(*text))
                preferences->setPreferredScheme(*scheme);
    });
    add(QStringLiteral("showExtension"), [preferences](const QVariant& value) {
        if (const auto text = converted<QString>(value))
            if (const auto shown = fromRawValue<ShowExtension>(*text))
                preferences->setShowExtension(*shown);
    });
    // Merged with the local order as it stands when the value is applied, so local labels and
    // icons survive.
    add(treeOrderKey, [preferences](const QVariant& value) {
        if (const auto remote = decodedList<TreeOrderItem2>(value))
            preferences->setTreeOrder(mergeTreeOrderForPull(*remote, preferences->treeOrder()));
    });
    // Unlike the tree order, this list replaces the local one whole.
    add(QStringLiteral("contextMenuOrder"), [preferences](const QVariant& value) {
        if (const auto order = decodedList<MenuOrderItem>(value))
            preferences->setContextMenuOrder(*order);
    });
}

void PreferencesSync::onMain(std::function<void()> work)
{
    // The guard is tested when the work runs, not when it is posted, so the closures passed in may
    // use `this`. The work is posted even when the caller is already on the main thread.
    DispatchQueue::main().async([guard = QPointer<PreferencesSync>(this), work = std::move(work)] {
        if (guard)
            work();
    });
}

bool PreferencesSync::syncEnabled() const
{
    // Read from the defaults at each call; a setting never stored counts as off.
    return m_local->boolValue(iCloudSyncKey, false);
}

void PreferencesSync::start()
{
    m_syncQueue.async([this] { startOnQueue(); });
}

void PreferencesSync::startOnQueue()
{
    m_icloud->synchronize();
    // Read once and handed on with the values, so both describe the same moment even if the switch
    // changes before `finishStart` runs.
    const bool enabled = syncEnabled();
    const QVariantMap values = enabled ? cloudValues() : QVariantMap();
    onMain([this, enabled, values] { finishStart(enabled, values); });
}

void PreferencesSync::finishStart(bool enabled, const QVariantMap& values)
{
    // A second `start` ends here; connecting twice would handle each change twice.
    if (m_didStart)
        return;
    m_didStart = true;
    m_lastSyncEnabled = enabled;
    // At launch the cloud wins without a question; keys it lacks are uploaded at their next change.
    if (enabled)
        applyRemote(values);
    else
        takeSnapshot();
    // Connected only after the snapshot is filled. With an empty snapshot, the first change would
    // make each stored setting look new and upload them all.
    connect(m_local, &UserDefaults::changed, this, [this](const QString&) { localDidChange(); });
    NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(CloudKeyValueStore::didChangeExternallyNotification), this,
        [this](const Notification& notification) { remoteDidChange(notification); }, m_icloud);
}

QVariantMap PreferencesSync::cloudValues() const
{
    QVariantMap values;
    for (const QString& key : syncedKeys()) {
        const QVariant value = m_icloud->object(key);
        // Keys the cloud lacks are left out, so applying the result does not touch their local
        // settings.
        if (value.isValid())
            values.insert(key, value);
    }
    return values;
}

void PreferencesSync::applyRemote(const QVariantMap& values)
{
    // The writes below announce local changes; they are not sent back.
    m_isApplyingRemote = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A key without an updater is skipped; changed keys reported by the store need not be
        // synced ones.
        const auto updater = m_updaters.constFind(it.key());
        if (updater != m_updaters.cend())
            (*updater)(it.value());
    }
    m_isApplyingRemote = false;
    // Makes the pulled values the new baseline. Had `fontSize` gone from 12 to 14 with the
    // snapshot still at 12, the next unrelated local change would queue it for upload.
    takeSnapshot();
}

// Replaces the whole snapshot. Absent settings get no entry, which `handleLocalChange` reads as
// "was not set".
void PreferencesSync::takeSnapshot()
{
    QVariantMap snapshot;
    for (const QString& key : syncedKeys()) {
        const QVariant value = m_local->object(key);
        if (value.isValid())
            snapshot.insert(key, value);
    }
    m_snapshot = std::move(snapshot);
}

void PreferencesSync::beginSync()
{
    m_syncQueue.async([this] {
        // The shared folder may just have been chosen: decide on its store, not the one before.
        m_icloud->waitForFolderChanges();
        bool cloudHoldsAny = false;
        for (const QString& key : syncedKeys()) {
            // A single stored key is enough to ask, since uploading would overwrite it.
            if (m_icloud->object(key).isValid()) {
                cloudHoldsAny = true;
                break;
            }
        }
        if (cloudHoldsAny) {
            // Read before the question is shown, so Pull applies what the cloud held at this
            // point.
            const QVariantMap values = cloudValues();
            onMain([this, values] { askFirstSync(values); });
        } else {
            pushAll();
            // The uploaded state becomes the baseline, so the next local change sends only what
            // differs from it.
            onMain([this] { takeSnapshot(); });
        }
    });
}

void PreferencesSync::askFirstSync(const QVariantMap& values)
{
    FirstSyncChoice choice;
    {
        // Covers only the question itself; the scope ends before the answer is acted on.
        ModalDepthScope modal;
        choice = m_question ? m_question() : FirstSyncChoice::Cancel;
    }
    switch (choice) {
    case FirstSyncChoice::Pull:
        applyRemote(values);
        break;
    case FirstSyncChoice::Push:
        // Back to the sync queue, where the cloud store is written.
        m_syncQueue.async([this] {
            pushAll();
            onMain([this] { takeSnapshot(); });
        });
        break;
    case FirstSyncChoice::Cancel:
        // Neither side's settings are touched. With the switch off again, later local changes are
        // not uploaded, and switching on once more counts as a new start.
        m_preferences->setICloudSync(false);
        break;
    }
}

// Overwrites the cloud with each setting that is stored locally. Keys absent here stay in the
// cloud.
void PreferencesSync::pushAll()
{
    for (const QString& key : syncedKeys()) {
        if (key == treeOrderKey) {
            // Merged, so sections that only other machines know are kept.
            pushTreeOrder();
            continue;
        }
        const QVariant value = m_local->object(key);
        if (value.isValid())
            m_icloud->set(key, value);
    }
}

void PreferencesSync::pushTreeOrder()
{
    const std::optional<QList<TreeOrderItem2>> local
        = decodedList<TreeOrderItem2>(m_local->object(treeOrderKey));
    // Without a readable local order the cloud's is left alone.
    if (!local)
        return;
    // A missing or unreadable cloud order counts as empty; the merge then yields the local list.
    const QList<TreeOrderItem2> cloud
        = decodedList<TreeOrderItem2>(m_icloud->object(treeOrderKey)).value_or(QList<TreeOrderItem2>());
    try {
        m_icloud->set(treeOrderKey, JsonCoding::toText(jsonEncode(mergeTreeOrderForPush(cloud, *local))));
    } catch (const JsonEncodingError&) {
        // Nothing is written.
    }
}

void PreferencesSync::localDidChange()
{
    // Handled directly on this object's own thread, so a change announced while `applyRemote` is
    // writing still finds `m_isApplyingRemote` set. A posted call would come after it is cleared.
    if (QThread::currentThread() == thread())
        handleLocalChange();
    else
        onMain([this] { handleLocalChange(); });
}

void PreferencesSync::handleLocalChange()
{
    if (!syncEnabled()) {
        // Remembered so that the next change with sync on is recognised as the switch.
        m_lastSyncEnabled = false;
        return;
    }
    const bool wasEnabled = m_lastSyncEnabled;
    m_lastSyncEnabled = true;
    // Switching sync on only records the switch; the first upload or download belongs to beginSync.
    if (m_isApplyingRemote || !wasEnabled)
        return;

    QList<QPair<QString, QVariant>> changes;
    // The announcement does not say here which key changed, so each synced key is compared with
    // the snapshot.
    for (const QString& key : syncedKeys()) {
        const QVariant current = m_local->object(key);
        const auto previous = m_snapshot.constFind(key);
        // No snapshot entry means the setting was absent, so it is unchanged only if it is still
        // absent.
        const bool unchanged
            = previous == m_snapshot.cend() ? !current.isValid() : sameValue(current, *previous);
        if (unchanged)
            continue;
        // The snapshot moves on at once, without waiting for the upload. With 12 in it and 14
        // stored, 14 is queued and recorded, and the next announcement finds no difference. An
        // invalid value is queued as well and stands for a removal.
        changes.append({key, current});
        if (current.isValid())
            m_snapshot.insert(key, current);
        else
            m_snapshot.remove(key);
    }
    if (!changes.isEmpty())
        m_syncQueue.async([this, changes] { pushChanges(changes); });
}

void PreferencesSync::pushChanges(const QList<QPair<QString, QVariant>>& changes)
{
    for (const auto& [key, value] : changes) {
        // The setting was removed locally, so its cloud entry goes too, if there is one.
        if (!value.isValid()) {
            if (m_icloud->object(key).isValid())
                m_icloud->remove(key);
        } else if (key == treeOrderKey) {
            // Reads the local order again instead of using the queued value, so the newest order
            // is merged.
            pushTreeOrder();
        } else if (!sameValue(m_icloud->object(key), value)) {
            // Reached only when the cloud holds something else, which spares a write of an equal
            // value.
            m_icloud->set(key, value);
        }
    }
}

void PreferencesSync::remoteDidChange(const Notification& notification)
{
    // While sync is off, remote changes are dropped, not queued.
    if (!syncEnabled())
        return;
    const QVariant keysValue
        = notification.userInfo.value(QString::fromLatin1(CloudKeyValueStore::changedKeysKey));
    // Without a list of changed keys there is nothing to look up.
    if (keysValue.typeId() != QMetaType::QStringList)
        return;
    QVariantMap values;
    for (const QString& key : keysValue.toStringList()) {
        const QVariant value = m_icloud->object(key);
        // A key removed elsewhere has no value and is left out, so the local setting stays.
        if (value.isValid())
            values.insert(key, value);
    }
    onMain([this, values] { applyRemote(values); });
}

// Known sections turn into empty slots that are refilled in local order, while unknown ones keep
// their place. Cloud A, X, B, C with local C, B, D, A gives slot, X, slot, slot, then C, X, B, D,
// and the left-over A goes to the end.
QList<TreeOrderItem2> PreferencesSync::mergeTreeOrderForPush(
    const QList<TreeOrderItem2>& cloud, const QList<TreeOrderItem2>& local)
{
    QSet<QString> known;
    for (const TreeOrderItem2& item : local)
        known.insert(item.id);
    QList<std::optional<TreeOrderItem2>> positions;
    positions.reserve(cloud.size());
    for (const TreeOrderItem2& item : cloud)
        positions.append(known.contains(item.id) ? std::nullopt : std::optional<TreeOrderItem2>(item));
    qsizetype next = 0;
    for (auto& slot : positions) {
        if (!slot && next < local.size())
            slot = local.at(next++);
    }
    QList<TreeOrderItem2> merged;
    merged.reserve(positions.size() + local.size());
    // Slots stay empty when the cloud lists a section twice and the local items run out; they are
    // dropped.
    for (const auto& slot : std::as_const(positions))
        if (slot)
            merged.append(*slot);
    for (; next < local.size(); ++next)
        merged.append(local.at(next));
    return merged;
}

// Remote c, x, a with local a, b, c: x is unknown here and skipped, which gives c, a; b then goes
// after its local neighbour a, for c, a, b.
QList<TreeOrderItem2> PreferencesSync::mergeTreeOrderForPull(
    const QList<TreeOrderItem2>& remote, const QList<TreeOrderItem2>& local)
{
    QHash<QString, TreeOrderItem2> byId;
    // The first of several local entries with the same id is the one used.
    for (const TreeOrderItem2& item : local)
        if (!byId.contains(item.id))
            byId.insert(item.id, item);
    QList<TreeOrderItem2> result;
    QSet<QString> seen;
    for (const TreeOrderItem2& item : remote) {
        const auto found = byId.constFind(item.id);
        // Skips sections unknown here and repeats of one already taken.
        if (found == byId.cend() || seen.contains(item.id))
            continue;
        TreeOrderItem2 taken = *found;
        taken.colorIndex = item.colorIndex;
        result.append(taken);
        seen.insert(item.id);
    }
    for (qsizetype i = 0; i < local.size(); ++i) {
        const TreeOrderItem2& item = local.at(i);
        if (seen.contains(item.id))
            continue;
        // Stays 0 for a new section at the head of the local list, which therefore goes to the
        // front.
        qsizetype position = 0;
        for (qsizetype j = i - 1; j >= 0; --j) {
            if (!seen.contains(local.at(j).id))
                continue;
            const QString& neighbour = local.at(j).id;
            for (qsizetype k = 0; k < result.size(); ++k) {
                if (result.at(k).id == neighbour) {
                    position = k + 1;
                    break;
                }
            }
            break;
        }
        result.insert(position, item);
        // Marks it as a neighbour for the next one, so a run of new sections keeps its local
        // order.
        seen.insert(item.id);
    }
    return result;
}
