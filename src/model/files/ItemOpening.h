#pragma once

#include "model/files/CloudState.h"
#include "platform/Workspace.h"

#include <QList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class FileItem;
using FileItemPtr = std::shared_ptr<FileItem>;

// Where opening reaches the cloud drive: a download request and a fresh reading of an item's state.
// This system has no cloud drive, so the standard one refuses downloads and reads the state from the
// file system (FileItem::computeCloudState); tests put a drive of their own here.
class CloudDownloads
{
public:
    virtual ~CloudDownloads() = default;
    // Whether the item's contents are on this computer.
    virtual bool isDownloaded(const QUrl& url) = 0;
    // Asks for the item's contents; throws when the request is refused.
    virtual void startDownloading(const QUrl& url) = 0;
    // (state, actualized), as FileItem::computeCloudState answers.
    virtual std::pair<std::optional<CloudState>, bool> currentState(const FileItem& item) = 0;

    static CloudDownloads& shared();
    // Replaces the shared drive; nullptr restores the standard one. Main thread.
    static void setShared(CloudDownloads* downloads);
};

// What became of an open request: the started application, or the error. Main thread.
using OpenCompletion = std::function<void(
    const std::optional<Workspace::LaunchedApplication>& launched, std::exception_ptr error)>;

// Opens the items together, in the given order, with the application at `applicationURL` (a desktop
// entry or an executable program). Pending cloud items are downloaded first: every pending item gets
// its request, and the items open in one request once none is pending. The outcome goes to
// `completion`; without one, a failure is reported through the error reporting. Main thread; returns
// at once.
void openFileItems(
    const QList<FileItemPtr>& items, const QUrl& applicationURL, OpenCompletion completion = {});

// The waits for downloads before opening.
//
// The state is read again every pollInterval. A wait ends when its items are ready, when the item of
// FileItem::open is released, when a repeated request (the same item; the same items and application)
// replaces it, or at the time limit, which reports that the download did not finish.
namespace ItemOpening {

inline constexpr std::chrono::milliseconds pollInterval {200};
std::chrono::milliseconds downloadWaitLimit();
void setDownloadWaitLimit(std::chrono::milliseconds limit);
// Waits running now.
int runningWaits();
// Ends every wait without opening anything.
void cancelAllWaits();

} // namespace ItemOpening
