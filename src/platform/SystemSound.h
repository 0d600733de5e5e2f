#pragma once

#include <QString>
#include <QtGlobal>

// Short sounds by number, in the manner of system sound ids: an application registers its own sound
// files and plays them by id; a few well-known ids stand for the desktop theme's own sounds, which
// libcanberra plays by event name.
//
// Every function may be called from any thread; playing never blocks the caller.
namespace SystemSound {

// The theme's sounds that the well-known ids stand for.
constexpr quint32 completeSoundID = 1; // "complete"
constexpr quint32 trashSoundID = 16; // "trash-empty"
constexpr quint32 alertSoundID = 4096; // the user's alert sound: "dialog-warning"

// Registers a WAV file (a path or a Qt resource path such as ":/sounds/Done.wav"). Answers a new
// id, or 0 when the file does not exist.
quint32 create(const QString& path);

// The file registered under `id`, empty for an unknown id.
QString pathForID(quint32 id);

// Plays a registered sound, or the theme sound of a well-known id; unknown ids play nothing.
// Needs a running QGuiApplication for registered sounds.
void play(quint32 id);

// Plays the desktop theme's sound for a freedesktop sound event name ("complete", "dialog-question").
void playThemeSound(const QString& eventName);

// The theme event name a well-known id stands for, empty for other ids.
QString themeEventForID(quint32 id);

} // namespace SystemSound
