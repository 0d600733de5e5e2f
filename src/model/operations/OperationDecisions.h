#pragma once

#include "model/operations/Queue.h"

#include <QUrl>

#include <exception>

struct BridgedError;

// Small decisions the file operations take before and during their runs. Each reads at most what
// the file system reports and never throws. Any thread.

// The transfers whose progress title counts their items.
enum class TransferVerb { copying, moving, duplicating };
// "Copying 1 item...", "Duplicating 3 items...": the title of a transfer once its items are counted.
QString transferTitle(TransferVerb verb, uint64_t items);

// Whether anything has the name (a dangling link does).
bool itemExists(const QString& path);
// The item `name` in `folder`.
QUrl childURL(const QUrl& folder, const QString& name);
// The path a local or device URL names, by its bytes (QUrl::path turns a byte that is no UTF-8 into
// U+FFFD, naming a look-alike); any other URL's path.
QString itemPathOf(const QUrl& url);
// A URL of the kind of `like` (local, device, other) for `path`, every byte of it kept.
QUrl withItemPath(const QUrl& like, const QString& path);

// Parallel copy workers for a list: 1 for device items, an empty list or no destination; else the
// first destination's folder decides: 4 on a network volume; on a local one, one per processor the
// process may run on, from 4 to 8.
int copyWorkerCount(const PairList& pairs);

// The same list with destinations made distinct within it by the copy-naming rule (the disk is not
// consulted: existing items are met later as conflicts).
PairList uniqueDestinationURLs(const PairList& pairs);

// Whether a folder lies on a network file system (NFS, SMB, FUSE mounts such as sshfs and gvfs).
bool isOnNetworkVolume(const QUrl& url);

// A failure the privileged helper may retry: EACCES or EPERM, or a refused write (513). A refused
// read (257) does not count here, unlike the error reporting's test.
bool isPermissionError(const BridgedError& error);
// Local and writable: the helper only works on such volumes.
bool isOnLocalWritableVolume(const QUrl& url);
// Immutable or append-only: not even root may change it.
bool hasImmutableOrRestrictedFlag(const QUrl& url);
// Whether removing the item needs an administrator: its folder is not writable for us, but lies on
// a local writable volume and neither it nor the item is immutable.
bool isProtectedLocalLocation(const QUrl& url);
// Whether a failure of a step of `kind` may be retried as administrator.
bool isEscalatable(const std::exception& error, OpKind kind, const QUrl& source, const QUrl& destination);
