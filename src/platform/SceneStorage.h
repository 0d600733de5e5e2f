#pragma once

#include <QString>

class UserDefaults;

// The per-window (per-tab) storage of values a window keeps for itself across launches ("tabTitle",
// "tabColor", "lastDirPathIds"): a user-defaults group of its own for each scene, named by the
// scene's identifier. Main thread.
namespace SceneStorage {

// A new, unused scene identifier ("scene-" and a UUID without braces).
QString newIdentifier();

// The storage of a scene; made on first use. Throws std::invalid_argument for an identifier that is
// not a valid group name.
UserDefaults& storage(const QString& identifier);

// Forgets everything the scene stored (its tab was closed): the values go at once and the group's
// file is removed in the background.
void discard(const QString& identifier);

} // namespace SceneStorage
