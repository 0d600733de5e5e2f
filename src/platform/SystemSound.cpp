#include "platform/SystemSound.h"

#include "platform/DispatchQueue.h"
#include "platform/Diagnostics.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <canberra.h>

#include <cstdio>
#include <mutex>

namespace {

// Registered ids start far above the well-known ones.
constexpr quint32 firstRegisteredID = 0x10000;

struct SoundRegistry
{
    std::mutex lock;
    quint32 nextID = firstRegisteredID;
    QHash<quint32, QString> paths;
};

SoundRegistry& soundRegistry()
{
    static SoundRegistry instance;
    return instance;
}

// Loaded effects, kept on the main thread and owned by the application object.
QHash<quint32, QPointer<QSoundEffect>>& effects()
{
    static QHash<quint32, QPointer<QSoundEffect>> instance;
    return instance;
}

// Canberra may talk to the sound server, which can be slow: it gets a queue of its own.
DispatchQueue& themeQueue()
{
    static DispatchQueue queue(QStringLiteral("com.quenlith.arvenzo.theme-sounds"));
    return queue;
}

ca_context* canberraContext()
{
    static ca_context* context = [] {
        ca_context* created = nullptr;
        if (int result = ca_context_create(&created); result != CA_SUCCESS) {
            writeDiagnostic(QStringLiteral("SystemSound.playThemeSound: ") + QString::fromUtf8(ca_strerror(result)));
            return static_cast<ca_context*>(nullptr);
        }
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Arvenzo Pro", CA_PROP_APPLICATION_ID,
            "com.quenlith.arvenzo-pro", nullptr);
        return created;
    }();
    return context;
}

QUrl urlForPath(const QString& path)
{
    if (path.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

} // namespace

namespace SystemSound {

quint32 create(const QString& path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return 0;
    SoundRegistry& r = soundRegistry();
    std::lock_guard guard(r.lock);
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
    if (const QString event = themeEventForID(id); !event.isEmpty()) {
        playThemeSound(event);
        return;
    }
    const QString path = pathForID(id);
    if (path.isEmpty() || !QCoreApplication::instance())
        return;
    DispatchQueue::main().async([id, path] {
        QPointer<QSoundEffect>& effect = effects()[id];
        if (!effect) {
            effect = new QSoundEffect(QCoreApplication::instance());
            effect->setSource(urlForPath(path));
        }
        effect->play();
    });
}

void playThemeSound(const QString& eventName)
{
    if (eventName.isEmpty())
        return;
    themeQueue().async([name = eventName.toUtf8()] {
        ca_context* context = canberraContext();
        if (!context)
            return;
        // A missing sound server or theme is normal on many desktops; it is not worth a line each time.
        ca_context_play(context, 0, CA_PROP_EVENT_ID, name.constData(), nullptr);
    });
}

} // namespace SystemSound
