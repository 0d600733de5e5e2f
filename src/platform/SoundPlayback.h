#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Sound files played with Qt Multimedia and the desktop theme's sounds with libcanberra
// (module "sound").
class SoundPlayer
{
public:
    static constexpr const char* moduleName = "sound";
    static constexpr const char* interfaceName = "SoundPlayer 1";

    virtual ~SoundPlayer() = default;

    // Plays the sound file at `url`, kept loaded under `id` for the next time. Main thread only.
    virtual void playFile(quint32 id, const QUrl& url) = 0;

    // Plays the theme's sound for a freedesktop event name; may wait on the sound server. Answers
    // why the sound system could not be opened, the first time only, else the empty text.
    virtual QString playThemeSound(const QByteArray& eventName) = 0;
};
