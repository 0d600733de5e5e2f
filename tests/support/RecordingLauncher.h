#pragma once

#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>

// A small program of the tests' own standing in for a desktop application, so that opening and
// launching are tested for real without starting anything else: a shell script that appends its
// working directory and arguments to the file named by $ARVENZO_LAUNCH_RECORD, a desktop entry
// "arvenzo-test-recorder.desktop" that runs it with the documents (%F), and a mimeapps.list that makes
// it the default application for text/plain and folders. Each object points the record at a file of its own.
class RecordingLauncher
{
public:
    RecordingLauncher()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        scriptPath = data + QStringLiteral("/arvenzo-test/record-launch.sh");
        entryPath = data + QStringLiteral("/applications/") + desktopFileId;
        writeOnce(scriptPath,
            "#!/bin/sh\n"
            "{ printf 'cwd=%s\\n' \"$PWD\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; printf "
            "'end\\n'; } "
            ">> \"$ARVENZO_LAUNCH_RECORD\"\n",
            0755);
        writeOnce(entryPath,
            "[Desktop Entry]\nType=Application\nName=Arvenzo Test Recorder\nIcon=text-x-generic\n"
            "MimeType=text/plain;inode/directory;\nExec=\""
                + QFile::encodeName(scriptPath) + "\" %F\n",
            0644);
        writeOnce(config + QStringLiteral("/mimeapps.list"),
            "[Default Applications]\ntext/plain=" + desktopFileId.toUtf8()
                + "\ninode/directory=" + desktopFileId.toUtf8() + "\n",
            0644);
        recordPath = m_dir.filePath(QStringLiteral("launches.txt"));
        qputenv("ARVENZO_LAUNCH_RECORD", QFile::encodeName(recordPath));
    }

    // Every launch so far: its lines ("cwd=...", "arg=...") without the closing "end", each byte of a
    // path kept (a name that is not UTF-8 stays that name).
    QList<QStringList> launches() const
    {
        QFile file(recordPath);
        QList<QStringList> all;
        if (!file.open(QIODevice::ReadOnly))
            return all;
        QStringList current;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line == "end") {
                all.append(current);
                current.clear();
            } else if (!line.isEmpty()) {
                current.append(decodedFileName(line));
            }
        }
        return all;
    }

    bool waitForLaunches(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        return waitUntil([&] { return launches().size() >= count; }, timeout);
    }

    static inline const QString desktopFileId = QStringLiteral("arvenzo-test-recorder.desktop");
    QString scriptPath;
    QString entryPath;
    QString recordPath;

    // Written whole and renamed into place, so test programs running at once never see half a file.
    static void writeOnce(const QString& path, const QByteArray& contents, int mode)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents)
            return;
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            ::fchmod(file.handle(), mode_t(mode));
            file.write(contents);
            file.commit();
        }
    }

private:
    TempDir m_dir;
};
