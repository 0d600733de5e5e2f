#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>

// A Samba server of our own on a private loopback port, with a guest share ("guest"), a password
// share ("secret", user "alice", password "wonderland"), a guest share anyone may write to
// ("public", its folder `root` + "/public") and no share "missing", and a private
// session bus on which gvfs mounts its shares. Its configuration, state and passwords live in the
// folder given to `start`; every process it starts is stopped by its id. For tests and benchmarks.
class SambaServer
{
public:
    // Why the server or its bus did not come up; empty when both did. Sets the process's session
    // bus and runtime folder to the private ones.
    static QString start(const QString& folder);
    static void stop();
    // Stops (SIGSTOP) or continues the server and the children that serve its connections: a
    // server that hangs.
    static void setPaused(bool paused);
    // "smb://127.0.0.1:PORT/name".
    static QUrl share(const QString& name);

    static inline QString root;
    static inline QProcess* smbd = nullptr;
    static inline qint64 busPid = 0;
    static inline quint16 port = 0;

private:
    static bool waitForPort();
};
