/*
 * Turns each sound request into a line of text, so a test can compare kind and order in one string
 * list. The object installs itself for its lifetime, and a mutex guards the records.
 */
#pragma once

#include "model/prefs/OperationSounds.h"

#include <QStringList>

#include <mutex>

// Records what would be heard and which attention requests were made, and restores the real output
// when it goes.
class RecordingSoundOutput : public SoundOutput
{
public:
    // The previous output is not remembered, so two of these must not overlap: when one ends, it
    // also uninstalls the other.
    RecordingSoundOutput() { setSoundOutput(this); }
    ~RecordingSoundOutput() override { setSoundOutput(nullptr); }

    void playRegistered(quint32 id) override
    {
        std::lock_guard guard(m_lock);
        m_played << QStringLiteral("own %1").arg(id);
    }
    void playSystem(const SystemSoundChoice& choice) override
    {
        std::lock_guard guard(m_lock);
        m_played << QStringLiteral("system %1 %2").arg(choice.id).arg(choice.themeEvent);
    }
    void requestAttention() override
    {
        std::lock_guard guard(m_lock);
        ++m_attentionRequests;
    }

    QStringList played() const
    {
        std::lock_guard guard(m_lock);
        // Returns a copy made under the lock, so the caller can compare it while more sounds are
        // recorded.
        return m_played;
    }
    int attentionRequests() const
    {
        std::lock_guard guard(m_lock);
        return m_attentionRequests;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_played;
    int m_attentionRequests = 0;
};
