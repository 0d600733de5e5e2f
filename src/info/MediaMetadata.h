#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// What a sound or film says about itself, for the media metadata section: labelled rows, playing
// time and picture size. Read with libav* (the container's tags, the common ones first) and TagLib
// (a format's own tags, when the common ones say nothing). Blocking: off the interface thread.

// One tag prepared for display: its key decides how its value reads.
struct MetadataEntry
{
    QString key; // a common key ("creationDate") or the format's own ("ALBUMARTIST")
    QString label;
    QString value;
};

struct MediaMetadataValues
{
    QMap<QString, QString> rows; // label → text
    std::optional<std::chrono::milliseconds> duration;
    // Absent without a picture; 0 × 0 when the film could not be read.
    std::optional<QSizeF> size;
};

// The format keys with labels of their own, and those never shown.
const QHash<QString, QString>& formatKeyLabels();
const QSet<QString>& skippedFormatKeys();
// The indexed attributes that tell a sound carries tags the index shows.
const QStringList& indexedAudioAttributeKeys();

// "creationDate" reads "Creation Date".
QString commonKeyLabel(const QString& key);
// The text of a trimmed value: ISO 8601 creation dates in UTC, ISO 6709 locations in degrees.
QString mediaRowText(const QString& key, const QString& value);
// Whether our readers find one of indexedAudioAttributeKeys in the file.
bool hasIndexedAudioAttributes(const QUrl& url);
// The file's own tags (TagLib's property names), labelled.
QList<MetadataEntry> loadFormatMetadataEntries(const QString& path);

MediaMetadataValues loadMediaMetadata(const QUrl& url);

