#pragma once

#include <array>
#include <atomic>

#include <QString>
#include <QtGlobal>

// The sounds that end operations. They follow the settings `mute` and `systemSounds`; errors and
// questions also ask for the user's attention, even when muted.
enum class OperationSound { Delete, Done, Error, Question, Trash };

// The ids of the application's five sounds, 0 until registered at launch. Any thread.
class RegisteredSoundIDs
{
public:
    quint32 id(OperationSound sound) const { return m_ids[index(sound)].load(); }
    void setID(OperationSound sound, quint32 id) { m_ids[index(sound)].store(id); }

private:
    static size_t index(OperationSound sound) { return static_cast<size_t>(sound); }
    std::array<std::atomic<quint32>, 5> m_ids {};
};

RegisteredSoundIDs& registeredSoundIDs();

// Registers the application's five sounds into registeredSoundIDs; the application shell calls it
// once at launch. A sound that cannot be found keeps the id 0.
void registerOperationSounds();

// Any thread.
void playDoneSound();
void playDeleteSound();
void playTrashSound();
void playQuestionSound();
// Plays the sound, then (for every sound, muted or not) asks for the user's attention on the main
// queue. Used for questions and errors.
void playSoundRequestingAttention(OperationSound sound);

// The theme sound that stands in for an operation sound: its well-known id and the theme event
// the desktop plays for it.
struct SystemSoundChoice
{
    quint32 id;
    QString themeEvent;
};
SystemSoundChoice systemSoundFor(OperationSound sound);

// Where sounds and attention requests go. The real one plays through the platform and alerts the
// application's windows; tests put in one that records.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // A registered sound of the application.
    virtual void playRegistered(quint32 id) = 0;
    // A theme sound, by its well-known id and its event name.
    virtual void playSystem(const SystemSoundChoice& choice) = 0;
    // Called on the main thread.
    virtual void requestAttention() = 0;
};

// Replaces the output; nullptr restores the real one. The caller keeps ownership. Main thread, not
// while sounds are being played.
void setSoundOutput(SoundOutput* output);
