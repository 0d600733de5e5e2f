#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

// Mounts share URLs (smb://, sftp://, dav://, ...) through GIO, so that gvfs serves them and the
// desktop's other programs see the same mounts; gvfs chooses the mount point. Main thread: GIO answers
// through the GLib main context that Qt's event loop runs.
class NetworkMount : public QObject
{
    Q_OBJECT
public:
    static NetworkMount& shared();

    // Starts mounting `url` and returns at once. `done` runs on the main thread with the error text, or
    // an empty text once the share is mounted (also when it was mounted already). A URL whose mount is
    // under way is not mounted twice: its second caller hears when the first mount ends.
    void mount(const QUrl& url, std::function<void(const QString& error)> done);
    bool isMounting(const QUrl& url) const;

    // The end of a mount, from GIO's answer.
    void finish(const QUrl& key, const QString& error);

private:
    QHash<QUrl, std::vector<std::function<void(const QString&)>>> m_inFlight;
};
