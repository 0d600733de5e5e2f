/*
 * Keeps settings in three layers, the stored values, the site's presets and the registered
 * defaults, and answers a read from the first layer whose value has the wanted type. The
 * constructor loads the files and then enrols the shared state, so that flushAll reaches it when
 * the process ends. A change is made in memory under the state's mutex, marked for a delayed write
 * and announced by key. The write merges just the changed keys into what the file holds by then,
 * under a lock file.
 */
#include "platform/UserDefaults.h"

#include "platform/AppIdentity.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/PropertyList.h"
#include "platform/SmallFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Writes that follow each other within this time become one write of the file.
constexpr auto writeDelay = 100ms;
// A settings file is a few kilobytes; a larger one is not one of ours.
constexpr qint64 maximumSettingsFileSize = 64 * 1024 * 1024;

// The dictionary a settings file holds; nothing when it holds something else.
std::optional<QVariantMap> settingsDictionary(const QByteArray& bytes)
{
    // The root may parse and still be, say, an array or a string; that counts as no dictionary,
    // like bytes that do not parse.
    const std::optional<QVariant> root = PropertyList::parse(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

DispatchQueue& writeQueue()
{
    // Never destroyed: writes may still be queued while the process ends.
    static DispatchQueue* queue = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo-pro.user-defaults"));
    return *queue;
}

} // namespace

// Held by shared_ptr, apart from the QObject, so that flushAll can keep a state alive while it
// writes, even if its UserDefaults is being destroyed on another thread.
struct UserDefaults::State : WriteBehindStore
{
    State()
        : WriteBehindStore(writeQueue(), writeDelay)
    { }

    // Guarded by `mutex`.
    QVariantMap registered;
    // The site's presets; read once, never written.
    QVariantMap site;

    void load();
    void loadSite(const QStringList& paths);

    // Looks through the layers from most to least important. A value that `accept` refuses does
    // not end the search: with the text "yes" stored and true preset by the site, boolValue gives
    // true. `accept` runs with the mutex held. An invalid QVariant means that no layer had a
    // fitting value.
    template <typename Accept> QVariant lookup(const QString& key, Accept accept) const
    {
        std::lock_guard lock(mutex);
        auto it = values.constFind(key);
        if (it != values.cend() && accept(*it))
            return *it;
        it = site.constFind(key);
        if (it != site.cend() && accept(*it))
            return *it;
        it = registered.constFind(key);
        if (it != registered.cend() && accept(*it))
            return *it;
        return {};
    }

protected:
    bool write(const QString& path, const Changes& changes) override;
};

namespace {

// Lists the states to flush at the end of the process. The pointers are weak, so the list keeps no
// state alive; `mutex` guards the list and `hookedApplication`.
struct DefaultsRegistry
{
    std::mutex mutex;
    std::vector<std::weak_ptr<UserDefaults::State>> states;
    QCoreApplication* hookedApplication = nullptr;
};

DefaultsRegistry& registry()
{
    // Never destroyed, because flushAll uses it at exit. enrol registers flushAll before it first
    // comes here, so a plain static object would be destroyed before flushAll ran.
    static DefaultsRegistry* shared = new DefaultsRegistry;
    return *shared;
}

void flushAll()
{
    // The strong references are gathered under the registry's mutex and flushed after it is
    // released, so slow file writes do not block enrol. The function can run several times as a
    // process ends; a setting changed after one run is left for the next.
    std::vector<std::shared_ptr<UserDefaults::State>> live;
    {
        DefaultsRegistry& shared = registry();
        std::lock_guard lock(shared.mutex);
        for (const auto& weak : shared.states)
            if (auto state = weak.lock())
                live.push_back(std::move(state));
    }
    for (const auto& state : live)
        state->flush();
}

// Pending writes must reach the disk however the process ends: at quit, when the application object
// goes, and at exit.
void enrol(const std::shared_ptr<UserDefaults::State>& state)
{
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(flushAll); });

    DefaultsRegistry& shared = registry();
    std::lock_guard lock(shared.mutex);
    // A destroyed UserDefaults leaves an expired pointer behind; these are cleared out whenever a
    // new state joins.
    std::erase_if(shared.states, [](const auto& weak) { return weak.expired(); });
    shared.states.push_back(state);
    QCoreApplication* application = QCoreApplication::instance();
    // Hooks each application object once, not once per state. When no application exists yet, the
    // exit handler is the only hook until a later enrol finds one.
    if (application && application != shared.hookedApplication) {
        shared.hookedApplication = application;
        // A direct connection flushes during the signal itself; a queued call might find no event
        // loop left to run it.
        QObject::connect(
            application, &QCoreApplication::aboutToQuit, application, flushAll, Qt::DirectConnection);
        qAddPostRoutine(flushAll);
    }
}

} // namespace

// Called by the constructor before enrol makes the state reachable from other threads, so `values`
// is set without the mutex. After a missing, unreadable or malformed file `values` stays empty,
// and reads fall through to the site's presets and the registered defaults.
void UserDefaults::State::load()
{
    const SmallFileRead file = readSmallFile(path, maximumSettingsFileSize);
    switch (file.outcome) {
    case SmallFileRead::Outcome::Missing:
        return;
    case SmallFileRead::Outcome::Unreadable:
        writeDiagnostic(
            QStringLiteral("UserDefaults.load: cannot read %1: %2; using defaults").arg(path, file.error));
        return;
    case SmallFileRead::Outcome::Read:
        if (std::optional<QVariantMap> stored = settingsDictionary(file.bytes))
            values = std::move(*stored);
        else
            writeDiagnostic(
                QStringLiteral("UserDefaults.load: %1 is not a property-list dictionary; using defaults")
                    .arg(path));
        return;
    }
}

void UserDefaults::State::loadSite(const QStringList& paths)
{
    // The least important first, so that each more important file overrides it.
    for (auto path = paths.crbegin(); path != paths.crend(); ++path) {
        const SmallFileRead file = readSmallFile(*path, maximumSettingsFileSize);
        if (file.outcome == SmallFileRead::Outcome::Missing)
            continue;
        const std::optional<QVariantMap> preset
            = file.outcome == SmallFileRead::Outcome::Read ? settingsDictionary(file.bytes) : std::nullopt;
        if (!preset) {
            writeDiagnostic(QStringLiteral("UserDefaults.load: site settings %1 unreadable or no dictionary; passed over")
                                .arg(*path));
            continue;
        }
        std::lock_guard lock(mutex);
        // Replaces whole values key by key. For the paths A, B the file B goes in first and A
        // overwrites the keys they share; a nested dictionary is replaced, not merged.
        site.insert(*preset);
    }
}

bool UserDefaults::State::write(const QString& path, const Changes& changes)
{
    // The folder comes first, since the lock file is created in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Held until the function returns, so reading the current file, merging and writing happen
    // under one lock, and another process using the same lock cannot slip a change in between.
    ExclusiveFileLock lock(path + QStringLiteral(".lock"));
    if (lock.error() != 0) {
        writeDiagnostic(
            QStringLiteral("UserDefaults.write: cannot lock %1: %2").arg(path, errnoText(lock.error())));
        return false;
    }
    // Filled by takeCurrent and changed by merged. Both callbacks capture locals by reference, so
    // they are valid only during the writeMergedFile call below.
    QVariantMap merged;
    MergedFileWrite write;
    write.path = path;
    write.takeCurrent = [&](const QByteArray& bytes) {
        std::optional<QVariantMap> stored = settingsDictionary(bytes);
        if (stored)
            merged = std::move(*stored);
        return stored.has_value();
    };
    // Applies only the changed keys, so keys another process has written since this one loaded the
    // file survive. An entry without a value stands for a removed key: a file with a=1, b=2 and
    // the changes b removed, c=3 gives a=1, c=3.
    write.merged = [&]() -> std::optional<QByteArray> {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value())
                merged.insert(it.key(), *it.value());
            else
                merged.remove(it.key());
        }
        // XML, which a person or a site's tools can read and preset; either form is read.
        std::optional<QByteArray> bytes = PropertyList::serialize(merged, PropertyList::Format::Xml);
        if (!bytes)
            writeDiagnostic(QStringLiteral("UserDefaults.write: cannot encode the settings of %1").arg(path));
        return bytes;
    };
    write.writer = QStringLiteral("UserDefaults.write");
    write.fileNoun = QStringLiteral("settings file");
    write.restoreOwnerAccess = true;
    return writeMergedFile(write);
}

// The path must be set before load reads it. enrol comes last, so flushAll never meets a
// half-loaded state.
UserDefaults::UserDefaults(const QString& filePath, const QStringList& siteFilePaths, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->path = filePath;
    }
    m_state->loadSite(siteFilePaths);
    m_state->load();
    enrol(m_state);
}

UserDefaults::~UserDefaults()
{
    // Writes what is pending while the state is still owned here; afterwards its registry entry
    // expires and flushAll passes it over.
    m_state->flush();
}

namespace {

// Keeps the order of the directories, the most important first, as loadSite expects. `below` must
// start with a slash, because it is appended as it is.
QStringList sitePaths(const QString& below)
{
    QStringList paths;
    for (const QString& folder : AppIdentity::siteConfigDirectories())
        paths << folder + below;
    return paths;
}

// Objects made on first use from any thread still belong to the GUI thread, where their signals run.
UserDefaults* adoptedByApplication(UserDefaults* defaults)
{
    QCoreApplication* application = QCoreApplication::instance();
    // moveToThread has to be called on the object's current thread; that holds here, as the caller
    // has just created the object. Without an application it stays on the creating thread.
    if (application && defaults->thread() != application->thread())
        defaults->moveToThread(application->thread());
    return defaults;
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    // Never destroyed: pending writes are flushed at quit and exit.
    const QString name = QLatin1Char('/') + QLatin1String(AppIdentity::bundleIdentifier) + QStringLiteral(".plist");
    // The initializer runs once even when several threads arrive together; the others wait for it.
    static UserDefaults* shared = adoptedByApplication(
        new UserDefaults(AppIdentity::configDirectory() + name, sitePaths(name)));
    return *shared;
}

// The name becomes part of a file path, so it has to remain a single path component: a slash is
// not among the allowed characters, and the test for a leading dot refuses "..". Only ASCII
// letters and digits pass, and 128 characters is the longest name accepted.
bool UserDefaults::isValidSuiteName(const QString& name)
{
    if (name.isEmpty() || name.size() > 128 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'_' || c == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

UserDefaults& UserDefaults::suite(const QString& name)
{
    // An invalid name throws instead of returning a fallback, so check names from outside with
    // isValidSuiteName first.
    if (!isValidSuiteName(name))
        throw std::invalid_argument("UserDefaults.suite: invalid suite name \"" + name.toStdString() + '"');
    static std::mutex mutex;
    static auto* suites = new QHash<QString, UserDefaults*>;
    std::lock_guard lock(mutex);
    // A new name gives a null slot, filled below. The mutex stays locked through construction, so
    // two threads asking for the same suite get one object, and no insertion can move the slot
    // while the reference is in use.
    UserDefaults*& defaults = (*suites)[name];
    if (!defaults)
        defaults = adoptedByApplication(new UserDefaults(
            AppIdentity::configDirectory() + QStringLiteral("/suites/") + name + QStringLiteral(".plist"),
            sitePaths(QStringLiteral("/suites/") + name + QStringLiteral(".plist"))));
    return *defaults;
}

QString UserDefaults::filePath() const
{
    return m_state->path;
}

// Adds to what earlier calls registered and replaces the keys they share. A value that cannot be
// normalized is reported and skipped, and the rest are kept. Registered values are neither marked
// for writing nor announced.
void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    QVariantMap accepted;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (std::optional<QVariant> normal = PropertyList::normalized(it.value()))
            accepted.insert(it.key(), std::move(*normal));
        else
            writeDiagnostic(
                QStringLiteral("UserDefaults.registerDefaults: cannot keep the value of %1").arg(it.key()));
    }
    std::lock_guard lock(m_state->mutex);
    m_state->registered.insert(accepted);
}

QVariant UserDefaults::object(const QString& key) const
{
    return m_state->lookup(key, [](const QVariant&) { return true; });
}

// Looks at the stored values alone, so it can be false for a key that object answers from a preset
// or a registered default.
bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->values.contains(key);
}

namespace {

auto ofType(QMetaType::Type type)
{
    // Compares the exact type and converts nothing: a stored text "1" is passed over by integer
    // and boolValue.
    return [type](const QVariant& value) { return value.typeId() == type; };
}

} // namespace

bool UserDefaults::boolValue(const QString& key, bool fallback) const
{
    const QVariant value = m_state->lookup(key, ofType(QMetaType::Bool));
    return value.isValid() ? value.toBool() : fallback;
}

qint64 UserDefaults::integer(const QString& key, qint64 fallback) const
{
    // Finds only LongLong, so a stored 2.5 is not cut to 2; the search goes on to the next layer
    // and ends at the fallback.
    const QVariant value = m_state->lookup(key, ofType(QMetaType::LongLong));
    return value.isValid() ? value.toLongLong() : fallback;
}

double UserDefaults::real(const QString& key, double fallback) const
{
    // Whole numbers count too: a stored integer 2 reads as 2.0.
    const QVariant value = m_state->lookup(key, [](const QVariant& v) {
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong;
    });
    return value.isValid() ? value.toDouble() : fallback;
}

QString UserDefaults::string(const QString& key, const QString& fallback) const
{
    const QVariant value = m_state->lookup(key, ofType(QMetaType::QString));
    return value.isValid() ? value.toString() : fallback;
}

QByteArray UserDefaults::data(const QString& key, const QByteArray& fallback) const
{
    const QVariant value = m_state->lookup(key, ofType(QMetaType::QByteArray));
    return value.isValid() ? value.toByteArray() : fallback;
}

QVariantList UserDefaults::array(const QString& key, const QVariantList& fallback) const
{
    const QVariant value = m_state->lookup(key, ofType(QMetaType::QVariantList));
    return value.isValid() ? value.toList() : fallback;
}

QVariantMap UserDefaults::dictionary(const QString& key, const QVariantMap& fallback) const
{
    const QVariant value = m_state->lookup(key, ofType(QMetaType::QVariantMap));
    return value.isValid() ? value.toMap() : fallback;
}

QDateTime UserDefaults::date(const QString& key, const QDateTime& fallback) const
{
    const QVariant value = m_state->lookup(key, ofType(QMetaType::QDateTime));
    return value.isValid() ? value.toDateTime() : fallback;
}

// Returns Undefined both for an absent key and for text that is not one JSON value. `error` tells
// them apart: it stays empty for the first and is set for the second.
QJsonValue UserDefaults::json(const QString& key, QString* error) const
{
    if (error)
        error->clear();
    const QVariant value = m_state->lookup(key, [](const QVariant& v) {
        return v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QString;
    });
    if (!value.isValid())
        return QJsonValue(QJsonValue::Undefined);
    const QByteArray text
        = value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
    // QJsonDocument reads only arrays and objects at the top; a bare value goes in an array of one.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &parseError);
    // The size test catches what the added brackets make valid: "1,2" becomes an array of two and
    // an empty text an array of none, and both are refused.
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a single JSON value");
        return QJsonValue(QJsonValue::Undefined);
    }
    return document.array().first();
}

bool UserDefaults::setJson(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        return false;
    const QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    // Cuts off the brackets added for QJsonDocument: 5 is written as "[5]" and stored as the bytes
    // "5". This relies on the compact form, in which the brackets are the first and last bytes.
    return set(key, wrapped.mid(1, wrapped.size() - 2));
}

// Returns false, with nothing changed or announced, for an empty key, a key with a null character
// or a value that cannot be normalized. Setting an equal value again still marks and announces the
// key.
bool UserDefaults::set(const QString& key, const QVariant& value)
{
    if (key.isEmpty() || key.contains(QChar(u'\0')))
        return false;
    std::optional<QVariant> normal = PropertyList::normalized(value);
    if (!normal)
        return false;
    {
        // The value and its change mark are set under one lock, so no holder of the mutex sees one
        // without the other. The block ends before announce, because a slot may read settings and
        // needs the same mutex.
        std::lock_guard lock(m_state->mutex);
        m_state->values.insert(key, std::move(*normal));
        m_state->markChanged(key);
    }
    announce(key);
    return true;
}

void UserDefaults::remove(const QString& key)
{
    {
        std::lock_guard lock(m_state->mutex);
        // A key that is not stored causes neither a write nor a signal. After a removal the key
        // can still read as a preset or registered value.
        if (m_state->values.remove(key) == 0)
            return;
        m_state->markChanged(key);
    }
    announce(key);
}

QStringList UserDefaults::keys() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->values.keys();
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_state->mutex);
    // Starts with the least important layer and lets each later one overwrite it, giving the
    // precedence of lookup without its type test.
    QVariantMap all = m_state->registered;
    all.insert(m_state->site);
    all.insert(m_state->values);
    return all;
}

bool UserDefaults::synchronize()
{
    return m_state->flush();
}

void UserDefaults::announce(const QString& key)
{
    // On the object's own thread the slots run before set or remove returns. From another thread
    // the signal is queued, and by the time it arrives the key may have changed again, so a slot
    // should read the current value. A queued call is dropped if the object is destroyed first.
    if (QThread::currentThread() == thread())
        emit changed(key);
    else
        QMetaObject::invokeMethod(
            this, [this, key] { emit changed(key); }, Qt::QueuedConnection);
}
