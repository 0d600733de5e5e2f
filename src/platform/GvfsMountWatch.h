#pragma once

#include <QObject>

class QDBusMessage;

// Tells when the desktop's gvfs mounts or unmounts a share, whoever asked for it (this program, a
// file chooser, `gio mount`): its mount tracker says so on the session bus. The share folders of
// gvfs's FUSE mount come and go without a change of the mount table, which is why this is listened
// to. Costs nothing while no share changes. Main thread.
class GvfsMountWatch : public QObject
{
    Q_OBJECT
public:
    static GvfsMountWatch& shared();

    // Starts listening, when it does not yet: a session bus that was not there before (a session
    // that started its bus later) is tried again at each call.
    void listen();

signals:
    // A share was mounted or unmounted; which one is read from the FUSE folder.
    void mountsChanged();

private:
    GvfsMountWatch() = default;
    Q_SLOT void onTrackerSignal(const QDBusMessage& message);

    bool m_listening = false;
};
