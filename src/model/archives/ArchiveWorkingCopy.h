#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

// The file a listing of the archive at `url` reads in place: the regular file it names, through
// links, so that the other volumes of a multi-volume 7z archive are found beside it. Throws
// SystemError for a missing file or one that may not be read, a folder (EISDIR) or any other kind
// that is not a regular file (EINVAL). Worker thread.
QUrl archiveFileToRead(const QUrl& url);

// A folder of the application's own, removed with everything in it when the object goes.
class PrivateFolder
{
public:
    explicit PrivateFolder(QString path)
        : m_path(std::move(path))
    { }
    ~PrivateFolder();
    PrivateFolder(PrivateFolder&& other) noexcept
        : m_path(std::exchange(other.m_path, QString()))
    { }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const QString& path() const { return m_path; }

    // A new folder (mode 0700, a fresh hidden name) beside `path`, on its file system. Throws
    // SystemError when it cannot be made.
    static PrivateFolder beside(const QString& path);
    // A fresh folder (mode 0700) in the application's temporary working folder. Throws MyError "Could
    // not access temporary directory." when none can be made.
    static PrivateFolder inWorkingFolder();

private:
    QString m_path;
};

// Calls `work` with a fresh private folder (its owner's alone) in the application's temporary
// working folder, and removes the folder with everything in it when `work` returns or throws.
// Throws MyError "Could not access temporary directory." when no such folder can be made. Worker
// thread.
void withPrivateWorkFolder(const std::function<void(const QString& folder)>& work);
