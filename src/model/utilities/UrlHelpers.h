#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

// The application's own URL schemes: "arvenzo" opens a folder or archive in a window,
// "arvenzoreveal" reveals an item in its folder. A scheme URL is the item's file URL with the scheme
// replaced; "arvenzo:///%23" asks for a new window at the default folder.
inline const QString openScheme = QStringLiteral("arvenzo");
inline const QString revealScheme = QStringLiteral("arvenzoreveal");

// A copy of `url` (resolved against nothing: Qt URLs carry no base) with another scheme.
QUrl replacingScheme(const QUrl& url, const QString& scheme);

// The scheme URL of a local file or folder; an invalid URL for anything but a file URL.
QUrl schemeURL(const QUrl& fileURL, const QString& scheme);
// The scheme URL that asks for a new window at the default folder.
QUrl newWindowSchemeURL();

// What a scheme URL received from another program asks for. Nothing is run or extracted because of
// one: it names a location, that is all.
struct SchemeRequest
{
    enum class Action { Open, Reveal, NewWindow };
    Action action;
    QUrl fileURL; // empty for NewWindow
};
// The local path a URL from outside names: decoded and standardised (absolute, "." and ".."
// resolved, ".." above the root staying at the root); none when it holds NUL, names a host other
// than "localhost", or carries a query, fragment, user or port. The scheme is not looked at.
std::optional<QString> localPathOfURL(const QUrl& url);

// Decodes and standardises the path (absolute, "." and ".." resolved, no NUL, no host but
// "localhost"); none for anything else.
std::optional<SchemeRequest> parseSchemeURL(const QUrl& url);

// True only when the item itself is a folder: a symbolic link to one is not. Any thread.
bool isDirectoryResource(const QUrl& url);

// Whether dragged or copied data carries items of an iOS device.
bool containsDeviceItems(const QMimeData* data);

// The custom icon the user gave an item: the symbol name or the emoji of the first icon description
// among its extended attributes; none when it has none. Any thread.
std::optional<QString> iconDescriptionFromJSON(const QUrl& url);
// Whether `name` is a plain symbol name (letters, digits, ".", "_", "-"), the only kind used.
bool isPlainSymbolName(const QString& name);

// Notification names.
const QString& openSettingsTreeTabNotification(); // "arvenzo-open-settings-tree-tab"
const QString& requestSearchResetNotification(); // "arvenzo-request-search-reset"
