#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The identity of a network share: its family ("smb", "webdav", "nfs", ...), host and share.
struct ShareID
{
    QString family;
    QString host;
    QString share;

    bool operator==(const ShareID&) const = default;
};

size_t qHash(const ShareID& id, size_t seed = 0);

// None when the URL has no host. Any thread.
std::optional<ShareID> shareIDForURL(const QUrl& url);

// The URL of a share address a person typed: "server/share", "user@server:445/share", or a whole
// "smb://..." address whose scheme then wins over `scheme`. Trailing dots of the host go (a host
// "Server.local.." is "Server.local"), which the URL parser would refuse. Invalid when the text
// names no host.
QUrl shareAddressURL(const QString& scheme, const QString& typed);
