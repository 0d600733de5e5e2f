/*
 * Plays the sound of a finished, failed or questioning file operation through a replaceable
 * output. The public play functions lead to playSound, which checks the mute setting, then picks
 * either the theme's sound or the one registered for the operation. registerOperationSounds fills
 * the table of ids and should run before the first sound, as an operation without an id falls back
 * to the theme. The output sits behind an atomic pointer, so it can be exchanged while another
 * thread is playing.
 */
#include "model/prefs/OperationSounds.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/SystemSound.h"

#include <QGuiApplication>
#include <QWindow>

#include <atomic>

namespace {

class PlatformSoundOutput : public SoundOutput
{
public:
    void playRegistered(quint32 id) override { SystemSound::play(id); }
    void playSystem(const SystemSoundChoice& choice) override
    {
        // Plays by theme event name; the numeric id in `choice` is not used here.
        SystemSound::playThemeSound(choice.themeEvent);
    }
    void requestAttention() override
    {
        // An alert on an active window does nothing, as the Parts want for an active application.
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // A duration of 0 keeps the alert going until the window becomes active.
            if (window->isVisible())
                window->alert(0);
        }
    }
};

PlatformSoundOutput& platformOutput()
{
    static PlatformSoundOutput output;
    return output;
}

std::atomic<SoundOutput*>& currentOutput()
{
    static std::atomic<SoundOutput*> output {&platformOutput()};
    return output;
}

void playSound(OperationSound sound)
{
    // Both settings are read from the store at every use, which any thread may do.
    const Preferences& preferences = Preferences::shared();
    if (preferences.mute())
        return;
    // Loaded once, so one sound goes to one output even if it is exchanged meanwhile.
    SoundOutput* output = currentOutput().load();
    const SystemSoundChoice fallback = systemSoundFor(sound);
    if (preferences.systemSounds()) {
        output->playSystem(fallback);
        return;
    }
    const quint32 id = registeredSoundIDs().id(sound);
    // Ids 0 and 1 are never our own sounds: 0 is "not registered", 1 the theme's "complete".
    if (id == 0 || id == SystemSound::completeSoundID)
        output->playSystem(fallback);
    else
        output->playRegistered(id);
}

} // namespace

void registerOperationSounds()
{
    // Needed when the resources are linked in from a static library, where they are not registered
    // by themselves. The macro cannot be used inside a namespace.
    Q_INIT_RESOURCE(sounds);
    const struct
    {
        OperationSound sound;
        const char* name;
    } sounds[] = {
        {OperationSound::Delete, "Delete"},
        {OperationSound::Done, "Done"},
        {OperationSound::Error, "Error"},
        {OperationSound::Question, "Question"},
        {OperationSound::Trash, "Trash"},
    };
    // The name becomes a resource path: "Done" gives ":/sounds/Done.wav".
    for (const auto& entry : sounds) {
        registeredSoundIDs().setID(entry.sound,
            SystemSound::create(QStringLiteral(":/sounds/%1.wav").arg(QLatin1String(entry.name))));
    }
}

SystemSoundChoice systemSoundFor(OperationSound sound)
{
    switch (sound) {
    case OperationSound::Done:
        return {SystemSound::completeSoundID, QStringLiteral("complete")};
    case OperationSound::Delete:
    case OperationSound::Trash:
        return {SystemSound::trashSoundID, QStringLiteral("trash-empty")};
    case OperationSound::Question:
        return {SystemSound::alertSoundID, QStringLiteral("dialog-question")};
    case OperationSound::Error:
        // Error shares the warning below with any value outside the enumeration.
        break;
    }
    return {SystemSound::alertSoundID, QStringLiteral("dialog-warning")};
}

void playDoneSound()
{
    playSound(OperationSound::Done);
}

void playDeleteSound()
{
    playSound(OperationSound::Delete);
}

void playTrashSound()
{
    playSound(OperationSound::Trash);
}

void playQuestionSound()
{
    playSoundRequestingAttention(OperationSound::Question);
}

void playSoundRequestingAttention(OperationSound sound)
{
    playSound(sound);
    // Asked for even when sounds are muted, since playSound returns early without stopping this.
    // Windows may be touched on the main thread only, hence the queue; the output is looked up
    // when the block runs.
    DispatchQueue::main().async([] { currentOutput().load()->requestAttention(); });
}

void setSoundOutput(SoundOutput* output)
{
    // Null brings the platform's output back. The pointer is not owned, so a replacement must
    // outlive its use here.
    currentOutput().store(output ? output : &platformOutput());
}

RegisteredSoundIDs& registeredSoundIDs()
{
    static RegisteredSoundIDs ids;
    return ids;
}
