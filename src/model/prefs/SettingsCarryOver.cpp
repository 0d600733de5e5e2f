/*
 * Brings settings stored in older forms into the current ones. The older sidebar order and server
 * history are converted, stored in the new form and then emptied, so that each is converted only
 * once. The steps that add missing sections and refresh labels run at each call and are written to
 * be repeatable.
 */
#include "model/prefs/SettingsCarryOver.h"

#include "model/prefs/Preferences.h"

#include <algorithm>

namespace {

// Gives the first match, or -1 when the section is not in the list.
qsizetype indexOfSection(const QList<TreeOrderItem2>& order, const QString& id)
{
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order.at(i).id == id)
            return i;
    }
    return -1;
}

// Inserts a section that is missing right after `after`, or at the end without it.
void insertMissing(Preferences& preferences, const TreeOrderItem2& item, const QString& after)
{
    QList<TreeOrderItem2> order = preferences.treeOrder();
    // A section already present keeps its place and content, so repeated calls add no duplicates.
    if (indexOfSection(order, item.id) >= 0)
        return;
    // -1 also covers an anchor that is not in the list; the section then goes to the end. With
    // "icloud" at 2, "cs" is inserted at 3.
    const qsizetype anchor = after.isEmpty() ? -1 : indexOfSection(order, after);
    if (anchor >= 0)
        order.insert(anchor + 1, item);
    else
        order.append(item);
    preferences.setTreeOrder(std::move(order));
}

void carryOverTreeOrder(Preferences& preferences)
{
    QList<TreeOrderItem> old = preferences.treeOrderOld();
    // A filled older list replaces the current order; an empty one leaves it alone.
    if (!old.isEmpty()) {
        for (auto& item : old) {
            if (item.id == QLatin1String("nd"))
                item.label = QStringLiteral("Network shares");
            if (item.id == QLatin1String("home"))
                item.disabled = false;
        }
        if (std::none_of(
                old.cbegin(), old.cend(), [](const auto& i) { return i.id == QLatin1String("ratings"); }))
            old.append({QStringLiteral("ratings"), QStringLiteral("Star Rating"),
                QStringLiteral("star.circle"), false});
        QList<TreeOrderItem2> carried;
        carried.reserve(old.size());
        // The older records have no colour, so "favorites" gets index 7 and the rest 0.
        for (const auto& item : old)
            carried.append({item.id, item.label, item.icon, item.disabled,
                item.id == QLatin1String("favorites") ? qint64(7) : qint64(0)});
        preferences.setTreeOrder(std::move(carried));
        // Emptied after the new list is set; otherwise the next call would overwrite later
        // reordering.
        preferences.setTreeOrderOld({});
    }

    // Runs after the conversion, which would otherwise replace the list and drop these additions.
    insertMissing(preferences,
        {QStringLiteral("cs"), QStringLiteral("Cloud storage"), QStringLiteral("globe.americas"), false, 0},
        QStringLiteral("icloud"));
    insertMissing(preferences,
        {QStringLiteral("remote"), QStringLiteral("Remote connections"), QStringLiteral("network"), false, 0},
        QStringLiteral("nd"));
    insertMissing(preferences,
        {QStringLiteral("searches"), QStringLiteral("Saved Searches"), QStringLiteral("magnifyingglass"),
            false, 0},
        {});
    insertMissing(preferences,
        {QStringLiteral("trash"), QStringLiteral("Trash"), QStringLiteral("trash"), false, 0}, {});

    // Stored labels follow the user's language; the list is stored even when nothing changed, once:
    // each storing is announced to the sidebar.
    QList<TreeOrderItem2> order = preferences.treeOrder();
    bool relabelled = false;
    for (auto& item : order) {
        // Sections without a label of their own keep the stored one.
        if (const auto label = treeSectionLabel(item.id)) {
            item.label = *label;
            relabelled = true;
        }
    }
    if (relabelled)
        preferences.setTreeOrder(std::move(order));
}

void carryOverServerHistory(Preferences& preferences)
{
    const QList<NetworkEntry>& old = preferences.netHistoryOld();
    if (old.isEmpty())
        return;
    // A newer history that already has entries is kept, and the older one is just emptied.
    if (preferences.netHistory().isEmpty()) {
        QList<NetworkEntry2> carried;
        carried.reserve(old.size());
        for (const auto& entry : old)
            carried.append({entry.name, entry.url, false, false, std::nullopt});
        // If storing fails, the older list stays, so the next call can try again.
        if (!preferences.setNetHistory(std::move(carried)))
            return;
    }
    // Once carried over, the older list is emptied, so a history the user empties later stays empty.
    preferences.setNetHistoryOld({});
}

} // namespace

void carryOverStoredSettings(Preferences& preferences)
{
    carryOverTreeOrder(preferences);
    carryOverServerHistory(preferences);
}
