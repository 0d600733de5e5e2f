#pragma once

#include "model/utilities/OperationSounds.h"

#include <QPointer>

#include <array>
#include <atomic>

class States;

// Objects that exist once per process and are reached from everywhere. Each accessor creates its
// object on first use (thread-safe) and the object lives until the process ends.

// The state of the active browser window; empty when none is active or that window has closed.
// Set by the window content when its window becomes active. Main thread only.
QPointer<States>& keyWindowStates();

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
