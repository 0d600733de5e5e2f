#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The application's own URL schemes: "arvenzo" opens a folder or archive in a window,
// "arvenzoreveal" reveals an item in its folder. A scheme URL is the item's file URL with the scheme
// replaced; "arvenzo:///%23" asks for a new window at the default folder. Qt Core alone: the
// launcher that hands a start to the running instance reads them too.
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
