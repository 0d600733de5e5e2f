#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

// The synchronisation state of an item in a cloud drive. The raw values are stable. One byte: every
// record holds one.
enum class CloudState : std::uint8_t {
    Unknown = 0,
    NotDownloaded = 1,
    Stale = 2,
    Downloading = 3,
    Current = 4,
    NotUploaded = 5,
    Uploading = 6,
    Excluded = 7,
    Error = 8,
};

// No value for an integer that names no state.
std::optional<CloudState> cloudStateFromRawValue(int rawValue);

// The badge of a state: (symbol name, localised text); none for Unknown and Current.
std::optional<std::pair<QString, QString>> cloudStateSymbolAndText(CloudState state);

// What the cloud provider says of one item. Absent values count as false or as no status.
struct CloudItemValues
{
    std::optional<bool> isUbiquitousItem;
    // "NSURLUbiquitousItemDownloadingStatusNotDownloaded", "...Downloaded" or "...Current".
    std::optional<QString> downloadingStatus;
    std::optional<bool> isUploaded;
    std::optional<bool> isDownloading;
    std::optional<bool> downloadRequested;
    std::optional<bool> isUploading;
    std::optional<bool> isExcludedFromSync;
    bool hasUploadingError = false;
    bool hasDownloadingError = false;
    std::optional<bool> hasUnresolvedConflicts;
};

inline const QString downloadingStatusNotDownloaded
    = QStringLiteral("NSURLUbiquitousItemDownloadingStatusNotDownloaded");
inline const QString downloadingStatusDownloaded
    = QStringLiteral("NSURLUbiquitousItemDownloadingStatusDownloaded");
inline const QString downloadingStatusCurrent = QStringLiteral("NSURLUbiquitousItemDownloadingStatusCurrent");

// The state those values describe; none for an item outside the cloud drive or one the table does
// not decide. Never Unknown. Any thread.
std::optional<CloudState> cloudStateFromValues(const CloudItemValues& values);
