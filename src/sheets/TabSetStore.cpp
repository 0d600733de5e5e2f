/*
 * Holds named lists of tabs in memory and writes them through to the user defaults as compact
 * JSON. Reading goes from load() through decode() to decodeSet(), which judges one set at a time
 * and reports how many it gave up on. Changes run the other way: saveTabSet(), renameSet() and
 * deleteSet() alter the list and then call save(), which stores the whole list and emits
 * setsChanged(). Names match ignoring case, while ids stay fixed through renames and replacements.
 */
#include "sheets/TabSetStore.h"

#include "model/prefs/ErrorReporting.h"
#include "platform/UserDefaults.h"
#include "platform/Diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

const QString TabSetStore::storageKey = QStringLiteral("savedTabSets");
const QString TabSetStore::unreadableKey = QStringLiteral("savedTabSets.unreadable");

bool operator==(const TabSpec& a, const TabSpec& b)
{
    return a.ids == b.ids && a.title == b.title && a.color == b.color;
}

bool operator==(const TabSet& a, const TabSet& b)
{
    return a.id == b.id && a.name == b.name && a.tabs == b.tabs;
}

namespace {

bool sameNameIgnoringCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<qint64> integerMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Decodes one set entirely or not at all: a single malformed tab rejects the set, so a set never
// comes back with some of its tabs silently gone. An empty tab array is accepted.
std::optional<TabSet> decodeSet(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue tabs = object.value(QLatin1String("tabs"));
    if (!id.isString() || !name.isString() || !tabs.isArray())
        return std::nullopt;
    TabSet set;
    set.id = QUuid::fromString(id.toString());
    // Text that is not a UUID parses to the null id. The length check also turns away the
    // 38-character form in braces, leaving 32 digits and 4 hyphens as encode() writes them.
    if (set.id.isNull() || id.toString().size() != 36)
        return std::nullopt;
    set.name = name.toString();
    for (const QJsonValue& tabValue : tabs.toArray()) {
        if (!tabValue.isObject())
            return std::nullopt;
        const QJsonObject tab = tabValue.toObject();
        const QJsonValue ids = tab.value(QLatin1String("ids"));
        const QJsonValue title = tab.value(QLatin1String("title"));
        const std::optional<qint64> color = integerMember(tab, "color");
        if (!ids.isString() || !title.isString() || !color)
            return std::nullopt;
        set.tabs.append(TabSpec {ids.toString(), title.toString(), *color});
    }
    return set;
}

} // namespace

TabSetStore& TabSetStore::shared()
{
    // Built on the first call and never deleted, so it stays usable while other statics are
    // destroyed. The message sits inside the initialiser, which is why it appears at most once per
    // run.
    static TabSetStore* store = [] {
        auto* made = new TabSetStore(UserDefaults::standard());
        if (made->hadUnreadableSets())
            showErrorText(tr("Some saved tab sets could not be read and are not listed. Their stored data is "
                             "kept under \u201CsavedTabSets.unreadable\u201D in the settings."));
        return made;
    }();
    return *store;
}

TabSetStore::TabSetStore(UserDefaults& storage, QObject* parent)
    : QObject(parent)
    , m_storage(&storage)
{
    load();
}

QByteArray TabSetStore::encode(const QList<TabSet>& sets)
{
    QJsonArray array;
    for (const TabSet& set : sets) {
        QJsonArray tabs;
        for (const TabSpec& tab : set.tabs) {
            tabs.append(QJsonObject {{QStringLiteral("ids"), tab.ids}, {QStringLiteral("title"), tab.title},
                {QStringLiteral("color"), static_cast<double>(tab.color)}});
        }
        // Upper case is only the written form: parsing accepts either case, so ids survive the
        // round trip.
        array.append(QJsonObject {{QStringLiteral("id"), set.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("name"), set.name}, {QStringLiteral("tabs"), tabs}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<TabSet> TabSetStore::decode(const QByteArray& data, int* skipped)
{
    int bad = 0;
    QList<TabSet> sets;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        bad = 1;
    } else {
        for (const QJsonValue& value : document.array()) {
            if (std::optional<TabSet> set = decodeSet(value))
                sets.append(*set);
            else
                ++bad;
        }
    }
    if (skipped)
        *skipped = bad;
    return sets;
}

void TabSetStore::load()
{
    const QVariant stored = m_storage->object(storageKey);
    // Anything but a byte array leaves the list empty and m_unreadable false.
    if (stored.typeId() != QMetaType::QByteArray)
        return;
    const QByteArray data = stored.toByteArray();
    int skipped = 0;
    m_sets = decode(data, &skipped);
    if (skipped == 0)
        return;
    // The flag stays set for the life of the store, whereas the bytes are dropped by the first
    // save().
    m_unreadable = true;
    m_unreadableBytes = data;
    writeDiagnostic(QStringLiteral("TabSetStore.load: %1 saved tab sets could not be read").arg(skipped));
}

void TabSetStore::save()
{
    // What could not be read is kept once, before the readable sets replace it.
    if (!m_unreadableBytes.isEmpty()) {
        // A copy already under unreadableKey, perhaps from an earlier run, is not overwritten.
        if (!m_storage->contains(unreadableKey))
            m_storage->set(unreadableKey, m_unreadableBytes);
        m_unreadableBytes.clear();
    }
    // This replaces the stored bytes, so it has to come after the copy above.
    m_storage->set(storageKey, encode(m_sets));
    emit setsChanged();
}

void TabSetStore::saveTabSet(const QString& name, const QList<TabSpec>& tabs)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || tabs.isEmpty())
        return;
    for (TabSet& set : m_sets) {
        // With "Work" stored, saving " work " lands here: the set keeps its id and position and is
        // now spelled "work".
        if (sameNameIgnoringCase(set.name, trimmed)) {
            set.name = trimmed;
            set.tabs = tabs;
            save();
            return;
        }
    }
    m_sets.append(TabSet {QUuid::createUuid(), trimmed, tabs});
    save();
}

std::optional<TabSet> TabSetStore::findSet(const QString& name) const
{
    for (const TabSet& set : m_sets) {
        // Returns a copy, so changes the caller makes to it do not reach the store.
        if (sameNameIgnoringCase(set.name, name))
            return set;
    }
    return std::nullopt;
}

bool TabSetStore::renameSet(const QUuid& id, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // A match with the same id is the set being renamed, which lets a change of case alone, such
    // as "work" to "Work", go through.
    if (const std::optional<TabSet> other = findSet(trimmed); other && other->id != id)
        return false;
    for (TabSet& set : m_sets) {
        if (set.id == id) {
            set.name = trimmed;
            save();
            return true;
        }
    }
    return false;
}

void TabSetStore::deleteSet(const QUuid& id)
{
    // An id that is not in the list removes nothing, but the list is still written and
    // setsChanged() still emitted.
    m_sets.removeIf([&](const TabSet& set) { return set.id == id; });
    save();
}
