/*
 * Hands out ids for sound files and plays them, or the desktop theme's sounds, without making the
 * caller wait. An id is first tried as a theme event and then looked up in a registry shared by
 * all threads under a lock. Both ways go through one queue where the sound module is loaded; theme
 * sounds play there, while files are passed on to the main thread.
 */
#include "platform/SystemSound.h"

#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/SoundPlayback.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QUrl>

#include <cstdio>
#include <mutex>

namespace {

// Registered ids start far above the well-known ones.
constexpr quint32 firstRegisteredID = 0x10000;

struct SoundRegistry
{
    // Guards both fields below.
    std::mutex lock;
    quint32 nextID = firstRegisteredID;
    QHash<quint32, QString> paths;
};

SoundRegistry& soundRegistry()
{
    static SoundRegistry instance;
    return instance;
}

// Loading the sound module and canberra's talk with the sound server can be slow: they get a queue
// of their own.
DispatchQueue& soundQueue()
{
    static DispatchQueue queue(QStringLiteral("com.quenlith.arvenzo.theme-sounds"));
    return queue;
}

// ":/sounds/Done.wav" becomes "qrc:/sounds/Done.wav", the URL form of a Qt resource.
QUrl urlForPath(const QString& path)
{
    if (path.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + path);
    return localFileURL(path);
}

} // namespace

namespace SystemSound {

quint32 create(const QString& path)
{
    // Existence is checked only at registration, not again when the sound is played.
    if (path.isEmpty() || !QFile::exists(path))
        return 0;
    SoundRegistry& r = soundRegistry();
    std::lock_guard guard(r.lock);
    // Registering the same path twice gives two ids.
    const quint32 id = r.nextID++;
    r.paths.insert(id, path);
    return id;
}

QString pathForID(quint32 id)
{
    SoundRegistry& r = soundRegistry();
    std::lock_guard guard(r.lock);
    return r.paths.value(id);
}

QString themeEventForID(quint32 id)
{
    switch (id) {
    case completeSoundID:
        return QStringLiteral("complete");
    case trashSoundID:
        return QStringLiteral("trash-empty");
    case alertSoundID:
        return QStringLiteral("dialog-warning");
    default:
        return {};
    }
}

void play(quint32 id)
{
    // The well-known ids, 4096 at most, lie below the first registered one, 0x10000, so this test
    // cannot hide a registered sound.
    if (const QString event = themeEventForID(id); !event.isEmpty()) {
        playThemeSound(event);
        return;
    }
    const QString path = pathForID(id);
    if (path.isEmpty() || !QCoreApplication::instance())
        return;
    // The module is loaded off the main thread; the sound then plays on it.
    soundQueue().async([id, url = urlForPath(path)] {
        if (SoundPlayer* player = loadedModule<SoundPlayer>())
            DispatchQueue::main().async([player, id, url] { player->playFile(id, url); });
    });
}

void playThemeSound(const QString& eventName)
{
    if (eventName.isEmpty())
        return;
    // The name is converted and captured by value, since the block may run after the caller's
    // string is gone.
    soundQueue().async([name = eventName.toUtf8()] {
        SoundPlayer* player = loadedModule<SoundPlayer>();
        if (!player)
            return;
        if (const QString problem = player->playThemeSound(name); !problem.isEmpty())
            writeDiagnostic(QStringLiteral("SystemSound.playThemeSound: ") + problem);
    });
}

} // namespace SystemSound
