#pragma once

#include <QString>

#include <vector>

class Preferences;

// The setting that shows or hides each sidebar section, by section id, in the sections' default order.
struct SectionSwitch
{
    const char* id;
    // The setting's key ("showHD").
    const char* key;
    bool (Preferences::*get)() const;
    bool (Preferences::*set)(const bool&);
};

const std::vector<SectionSwitch>& sectionSwitches();
// The switch of a section id; null for an id without one.
const SectionSwitch* sectionSwitch(const QString& id);

// Shows or hides the section `id`. Home and Hard drives are never both hidden: hiding one shows the
// other. Main thread.
void setSectionShown(Preferences& preferences, const QString& id, bool shown);
