#pragma once

#include "platform/ApplicationsForType.h"
#include "platform/Workspace.h"
#include "support/RecordingLauncher.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

// Desktop applications of the tests' own in the private XDG_DATA_HOME, all running the recording
// program of RecordingLauncher:
//   arvenzo-ow-alpha.desktop    "Alpha Reader"   OpenDocument text
//   arvenzo-ow-bravo.desktop    "bravo Writer"   OpenDocument text and EPUB
//   arvenzo-ow-charlie.desktop  "Charlie Books"  EPUB
//   arvenzo-ow-delta.desktop    "Delta Tool"     no types
//   arvenzo-ow-foxtrot.desktop  "Foxtrot Archive" ZIP, a supertype of OpenDocument
//   arvenzo-ow/echo.desktop     "Echo Viewer"    no types, in a subfolder (ID arvenzo-ow-echo.desktop)
//   arvenzo-ow-broken.desktop   "Broken Entry"   declares OpenDocument text but has no Exec line
// The system may list applications of its own for the same types, and whether GIO lists an entry
// without Exec depends on its version: tests look at the others only.
class OpenWithApps
{
public:
    OpenWithApps()
    {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/applications");
        const QByteArray exec = "Exec=\"" + QFile::encodeName(launcher.scriptPath) + "\" %F\n";
        // The subfolder's entry first: the registry rescans on a change of the folder it watches.
        write(QStringLiteral("arvenzo-ow/echo.desktop"),
            "[Desktop Entry]\nType=Application\nName=Echo Viewer\n" + exec);
        write(QStringLiteral("arvenzo-ow-broken.desktop"),
            "[Desktop Entry]\nType=Application\nName=Broken Entry\n"
            "MimeType=application/vnd.oasis.opendocument.text;\n");
        write(QStringLiteral("arvenzo-ow-alpha.desktop"),
            "[Desktop Entry]\nType=Application\nName=Alpha Reader\nIcon=text-x-generic\n"
            "MimeType=application/vnd.oasis.opendocument.text;\n"
                + exec);
        write(QStringLiteral("arvenzo-ow-bravo.desktop"),
            "[Desktop Entry]\nType=Application\nName=bravo Writer\n"
            "MimeType=application/vnd.oasis.opendocument.text;application/epub+zip;\n"
                + exec);
        write(QStringLiteral("arvenzo-ow-charlie.desktop"),
            "[Desktop Entry]\nType=Application\nName=Charlie Books\nIcon=/nonexistent/broken.png\n"
            "MimeType=application/epub+zip;\n"
                + exec);
        write(QStringLiteral("arvenzo-ow-foxtrot.desktop"),
            "[Desktop Entry]\nType=Application\nName=Foxtrot Archive\nMimeType=application/zip;\n" + exec);
        write(QStringLiteral("arvenzo-ow-delta.desktop"),
            "[Desktop Entry]\nType=Application\nName=Delta Tool\n" + exec);
        // The registry finds applications by type through the folder's cache, as
        // update-desktop-database writes it.
        write(QStringLiteral("mimeinfo.cache"),
            "[MIME Cache]\n"
            "application/vnd.oasis.opendocument.text=arvenzo-ow-alpha.desktop;arvenzo-ow-bravo.desktop;"
            "arvenzo-ow-broken.desktop;\n"
            "application/epub+zip=arvenzo-ow-bravo.desktop;arvenzo-ow-charlie.desktop;\n"
            "application/zip=arvenzo-ow-foxtrot.desktop;\n");
        // The registry notices new entries through its own file monitor.
        waitUntil(
            [] {
                return Workspace::applicationPathForId(QStringLiteral("arvenzo-ow-echo.desktop"))
                    && applicationsForType(QStringLiteral("application/epub+zip")).size() >= 2;
            },
            std::chrono::seconds(30));
    }

    QUrl app(const char* id) const
    {
        QString name = QString::fromUtf8(id);
        if (name == u"echo")
            return QUrl::fromLocalFile(folder + QStringLiteral("/arvenzo-ow/echo.desktop"));
        return QUrl::fromLocalFile(
            folder + QStringLiteral("/arvenzo-ow-") + name + QStringLiteral(".desktop"));
    }
    static QString id(const char* name)
    {
        return QStringLiteral("arvenzo-ow-%1.desktop").arg(QLatin1String(name));
    }

    // The display names among `names` that are ours.
    static QStringList ours(const QStringList& names)
    {
        static const QStringList own = {QStringLiteral("Alpha Reader"), QStringLiteral("bravo Writer"),
            QStringLiteral("Charlie Books"), QStringLiteral("Delta Tool"), QStringLiteral("Echo Viewer"),
            QStringLiteral("Foxtrot Archive"), QStringLiteral("Arvenzo Test Recorder")};
        QStringList kept;
        for (const QString& name : names) {
            if (own.contains(name))
                kept.append(name);
        }
        return kept;
    }

    RecordingLauncher launcher;
    QString folder;

private:
    void write(const QString& relative, const QByteArray& contents)
    {
        RecordingLauncher::writeOnce(folder + u'/' + relative, contents, 0644);
    }
};
