#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Hands files to other applications: the desktop's default application for a content type, or a
// chosen application given by its .desktop entry (or an executable program such as an AppImage).
// Built on GIO's application registry, which follows the XDG application folders and mimeapps.list.
//
// Every function may be called from any thread. Launching reads desktop entries and starts a process,
// so callers on the main thread run it on a queue of their own.
namespace Workspace {

// A started application.
struct LaunchedApplication
{
    // The desktop-file ID ("org.gnome.TextEditor.desktop"); empty for a plain program.
    QString desktopFileId;
    QString displayName;
    // The started process; 0 when the launcher did not say (a D-Bus activated application).
    qint64 processIdentifier = 0;
};

// Opens one item with the default application for its content type. A desktop entry that its owner
// may execute (a launcher the user trusted) and an executable AppImage are started themselves; any
// other desktop entry opens as a document. Throws SystemError (the launcher's error domain and
// message) when no application handles the item or it cannot be started.
LaunchedApplication openURL(const QUrl& url);

// Opens the items together with the application at `applicationURL`: the file URL of a desktop entry
// (Type=Application) or of an executable program. Items are handed over in the order given. Throws
// SystemError when the application cannot be read or started.
LaunchedApplication openURLs(const QList<QUrl>& urls, const QUrl& applicationURL);

// Starts an application without documents: a desktop entry or an executable program, in
// `workingDirectory` when that is not empty. Throws SystemError when it cannot be started.
LaunchedApplication launchApplication(const QUrl& applicationURL, const QString& workingDirectory = {});

// The desktop-file ID of the default application for a MIME type; none when there is none.
std::optional<QString> defaultApplicationIdForType(const QString& mimeType);
// The file path of an installed application's desktop entry, found by its desktop-file ID (with or
// without ".desktop"); none when not installed.
std::optional<QString> applicationPathForId(const QString& desktopFileId);
// The name an application shows ("Name" of its entry); none when the entry cannot be read.
std::optional<QString> applicationDisplayName(const QUrl& applicationURL);
// The icon name or path of an application's entry ("Icon"); empty when it has none.
QString applicationIconName(const QUrl& applicationURL);
// The MIME types a desktop entry declares it opens ("MimeType"); empty for anything else.
QStringList applicationSupportedTypes(const QUrl& applicationURL);
// The applications a user may pick: every installed desktop entry that is shown in menus, as the file
// URLs of the entries, in no particular order.
QList<QUrl> installedApplications();
// The desktop-file ID of an entry inside an XDG application folder ("kde4-okular.desktop" for
// .../applications/kde4/okular.desktop); none for a file anywhere else.
std::optional<QString> desktopFileIdForPath(const QString& path);
// Makes the application the default for the MIME type in the user's mimeapps.list
// ($XDG_CONFIG_HOME), the desktop's standard place; system files stay untouched. A program that is
// no desktop entry gets a user entry of its own first. Throws SystemError when it cannot.
void setDefaultApplicationForType(const QUrl& applicationURL, const QString& mimeType);

} // namespace Workspace
