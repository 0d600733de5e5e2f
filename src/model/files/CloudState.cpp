/*
 * Works out the cloud state of an item and the badge that goes with a state. The provider's values
 * pass through an ordered series of tests in which the first match wins, and the resulting state
 * can then be turned into a symbol and a translated text. Nothing is kept between calls, and an
 * empty result means that there is no state or no badge to show.
 */
#include "model/files/CloudState.h"

#include <QCoreApplication>

std::optional<CloudState> cloudStateFromRawValue(int rawValue)
{
    // Checked before the cast because the enum is one byte wide: 256 would otherwise wrap to 0 and
    // pass for Unknown. The upper bound must follow when a state is added.
    if (rawValue < 0 || rawValue > 8)
        return std::nullopt;
    return static_cast<CloudState>(rawValue);
}

std::optional<std::pair<QString, QString>> cloudStateSymbolAndText(CloudState state)
{
    auto pair = [](const char* symbol, const char* text) {
        return std::make_pair(QString::fromLatin1(symbol), QCoreApplication::translate("CloudState", text));
    };
    switch (state) {
    case CloudState::Unknown:
    case CloudState::Current:
        return std::nullopt;
    case CloudState::NotDownloaded:
        return pair("icloud.and.arrow.down", "Not downloaded");
    case CloudState::Stale:
        return pair("arrow.counterclockwise.icloud", "Not synchronized");
    case CloudState::Downloading:
        return pair("arrow.triangle.2.circlepath.icloud", "Downloading");
    case CloudState::NotUploaded:
        return pair("icloud.and.arrow.up", "Not uploaded");
    case CloudState::Uploading:
        return pair("icloud", "Uploading");
    case CloudState::Excluded:
        return pair("icloud.slash", "Excluded from sync");
    case CloudState::Error:
        return pair("exclamationmark.icloud", "Sync error");
    }
    return std::nullopt;
}

std::optional<CloudState> cloudStateFromValues(const CloudItemValues& v)
{
    if (!v.isUbiquitousItem.value_or(false))
        return std::nullopt;
    if (v.isExcludedFromSync.value_or(false))
        return CloudState::Excluded;
    // Errors and conflicts outrank running transfers, so a failed upload that is still marked as
    // uploading shows as Error.
    if (v.hasUploadingError || v.hasDownloadingError || v.hasUnresolvedConflicts.value_or(false))
        return CloudState::Error;
    if (v.isDownloading.value_or(false) || v.downloadRequested.value_or(false))
        return CloudState::Downloading;
    if (v.isUploading.value_or(false))
        return CloudState::Uploading;
    if (v.downloadingStatus == downloadingStatusNotDownloaded)
        return CloudState::NotDownloaded;
    if (v.downloadingStatus == downloadingStatusDownloaded)
        return CloudState::Stale;
    // Tested before the Current status: an item whose local copy is current but not yet uploaded
    // gives NotUploaded. An absent value does not count as "not uploaded".
    if (v.isUploaded.has_value() && !*v.isUploaded)
        return CloudState::NotUploaded;
    if (v.downloadingStatus == downloadingStatusCurrent)
        return CloudState::Current;
    return std::nullopt;
}
