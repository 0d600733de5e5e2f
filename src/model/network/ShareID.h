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
