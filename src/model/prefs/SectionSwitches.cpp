/*
 * Ties each section id to its setting through one table of member pointers, so showing or hiding a
 * section by id needs no branch per section. `setSectionShown` finds the entry with
 * `sectionSwitch` and calls its setter.
 */
#include "model/prefs/SectionSwitches.h"

#include "model/prefs/Preferences.h"

const std::vector<SectionSwitch>& sectionSwitches()
{
    // Key, getter and setter of a row must belong to the same setting; the compiler cannot tell a
    // mixed-up row.
    static const std::vector<SectionSwitch> table = {
        {"favorites", "showFavorites", &Preferences::showFavorites, &Preferences::setShowFavorites},
        {"home", "showHome", &Preferences::showHome, &Preferences::setShowHome},
        {"hd", "showHD", &Preferences::showHD, &Preferences::setShowHD},
        {"ed", "showED", &Preferences::showED, &Preferences::setShowED},
        {"nd", "showND", &Preferences::showND, &Preferences::setShowND},
        {"remote", "showRemote", &Preferences::showRemote, &Preferences::setShowRemote},
        {"icloud", "showICloud", &Preferences::showICloud, &Preferences::setShowICloud},
        {"cs", "showCS", &Preferences::showCS, &Preferences::setShowCS},
        {"idevice", "showIDevices", &Preferences::showIDevices, &Preferences::setShowIDevices},
        {"recent", "showRecents", &Preferences::showRecents, &Preferences::setShowRecents},
        {"tags", "showTags", &Preferences::showTags, &Preferences::setShowTags},
        {"ratings", "showRatings", &Preferences::showRatings, &Preferences::setShowRatings},
        {"searches", "showSearches", &Preferences::showSearches, &Preferences::setShowSearches},
        {"trash", "showTrash", &Preferences::showTrash, &Preferences::setShowTrash},
    };
    return table;
}

// The result points into the static table, so it stays valid and is not to be deleted.
const SectionSwitch* sectionSwitch(const QString& id)
{
    for (const SectionSwitch& entry : sectionSwitches()) {
        if (id == QLatin1String(entry.id))
            return &entry;
    }
    return nullptr;
}

void setSectionShown(Preferences& preferences, const QString& id, bool shown)
{
    const SectionSwitch* entry = sectionSwitch(id);
    // An id without a switch changes nothing.
    if (!entry)
        return;
    (preferences.*(entry->set))(shown);
    // Only hiding needs the counterpart: hiding "home" stores false for it and then true for Hard
    // drives. Showing one leaves the other as it is.
    if (!shown && id == QLatin1String("home"))
        preferences.setShowHD(true);
    else if (!shown && id == QLatin1String("hd"))
        preferences.setShowHome(true);
}
