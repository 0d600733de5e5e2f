#pragma once

#include "model/files/CloudState.h"
#include "model/files/ItemOpening.h"

#include <QList>
#include <QUrl>

// Stands in for the cloud drive this machine lacks: every item is waiting for its download, and the
// downloads asked for are recorded.
class RecordingCloudDrive final : public CloudDownloads
{
public:
    bool isDownloaded(const QUrl&) override { return false; }
    void startDownloading(const QUrl& url) override { requests.append(url); }
    std::pair<std::optional<CloudState>, bool> currentState(const FileItem&) override
    {
        return {CloudState::NotDownloaded, true};
    }
    QList<QUrl> requests;
};
