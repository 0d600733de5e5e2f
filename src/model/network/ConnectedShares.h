#pragma once

#include "model/network/ShareID.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct NetworkEntry2;

// One mounted network volume: its share, the volume's creation date (Linux volumes have none), the
// mount point and the URL that mounts the share again.
struct ConnectedShare
{
    ShareID id;
    std::optional<QDateTime> created;
    QUrl volume;
    QUrl remountUrl;
};

// The share mounted at `volume`, from the mount table: none for a local volume, for a mount whose
// source names no share URL, or for a URL without a share identity. Reads no file system; any thread.
std::optional<ConnectedShare> connectedShares(const QUrl& volume);

// Whether a network mount's server is gone: a stat that fails at once with ETIMEDOUT or ENOTCONN.
// A stat still hanging after the timeout does not count. Blocks at most `timeoutMs`; any thread.
bool isDeadMount(const QString& path, int timeoutMs = 2000);

// The mounted network volumes (network mounts, and the share folders of gvfs's FUSE mount): those
// that answer, can be read and name a share, and those whose server is gone. Probes each volume for
// at most two seconds. Blocks: never on the main thread.
struct MountedShareScan
{
    std::vector<ConnectedShare> connected;
    std::vector<ConnectedShare> dead;
};
MountedShareScan scanMountedShares();
// The share of the mounted network volume at `volume` whose server no longer answers (isDeadMount),
// mounted again by the URL the mount table tells; none for anything else. Blocks.
std::optional<ConnectedShare> deadShare(const QString& volume);

// The share-identity test: the first share of `connected` with the identity of `url`; failing that,
// when `created` is given, the first whose creation date equals it and whose family and share agree
// (the host may differ). Any thread.
std::optional<ConnectedShare> matchShare(
    const QUrl& url, const std::optional<QDateTime>& created, const std::vector<ConnectedShare>& connected);
// The test applied to a history entry's URL and creation date.
std::optional<ConnectedShare> matchConnectedShare(
    const NetworkEntry2& entry, const std::vector<ConnectedShare>& connected);

// Server history (the settings' "netHistory2"). Main thread.

// Index of the entry whose URL is `url`; failing that, of the first naming the same share; failing
// that, with a date, of one whose volume creation date matches by the share-identity test.
std::optional<qsizetype> networkHistoryIndex(
    const std::optional<QUrl>& url, const std::optional<QDateTime>& created);
// Makes sure the history holds one entry for the share: a new one named `name` at the end, or the
// matching entries folded into the first pinned one (else the first), which takes the share's
// creation date and stays pinned and shown when any was pinned, else hidden when any was hidden.
// Stores the list and answers the entry.
NetworkEntry2 updateNetworkHistory(const ConnectedShare& share, const QString& name);
// The URL with its password, if any, taken out: what the history stores and shows.
QUrl withoutPassword(const QUrl& url);
// The entries that are pinned and not hidden, in history order.
QList<NetworkEntry2> pinnedNetworkEntries();
