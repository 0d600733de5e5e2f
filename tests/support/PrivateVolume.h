#pragma once

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <stdexcept>

#include <sched.h>
#include <sys/mount.h>

// A second volume for tests: a small tmpfs mounted on a folder of its own. A test program that
// includes this header runs in a mount namespace of its own, entered before main while the program
// has one thread (so every later thread shares it): its mounts are seen by no one else and go with
// the process. Needs CAP_SYS_ADMIN (tests run as root); without it `isMounted()` is false.
namespace PrivateVolumeDetail {

inline bool enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    // Keep our mounts from reaching the namespace we came from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

inline const bool inPrivateMountNamespace = enterPrivateMountNamespace();

} // namespace PrivateVolumeDetail

class PrivateVolume
{
public:
    // `size` as tmpfs takes it ("1m", "64k"): a small volume fills up for real.
    explicit PrivateVolume(const char* size = "16m")
        : m_root(m_folder.path())
    {
        mount(size);
    }
    // The volume mounted on `mountPoint`, an existing folder (a card in a folder of another volume).
    PrivateVolume(const QString& mountPoint, const char* size)
        : m_root(mountPoint)
    {
        mount(size);
    }
    ~PrivateVolume()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH);
    }
    PrivateVolume(const PrivateVolume&) = delete;
    PrivateVolume& operator=(const PrivateVolume&) = delete;

    bool isMounted() const { return m_mounted; }
    // The volume's top folder.
    const QString& path() const { return m_root; }
    QString filePath(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    QString mkdir(const QString& relative) const
    {
        QDir().mkpath(filePath(relative));
        return filePath(relative);
    }
    QString write(const QString& relative, const QByteArray& contents = {}) const
    {
        const QString path = filePath(relative);
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
            throw std::runtime_error("PrivateVolume: cannot write " + path.toStdString());
        return path;
    }
    // Writes the file `relative` until the volume is full: nothing more fits on it.
    void fill(const QString& relative) const
    {
        QFile file(filePath(relative));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray chunk(4096, 'f');
        while (file.write(chunk) == chunk.size()) { }
    }

private:
    void mount(const char* size)
    {
        const QByteArray options = QByteArray("mode=0755,size=") + size;
        m_mounted = PrivateVolumeDetail::inPrivateMountNamespace
            && ::mount("tmpfs", QFile::encodeName(m_root).constData(), "tmpfs", 0, options.constData()) == 0;
    }

    TempDir m_folder;
    QString m_root;
    bool m_mounted = false;
};
