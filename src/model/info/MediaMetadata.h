#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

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

// One metadata item as one of a file's metadata formats lists it: its common key when it has one,
// else its own key (a text, or a number in some formats).
struct MediaMetadataItem
{
    QString commonKey;
    QVariant key;
    QString value;
};
// The items of one format; none when the format could not be read.
using MediaMetadataFormat = std::optional<QList<MediaMetadataItem>>;

// Every item of every format labelled, in the formats' order and each format's own, nothing merged:
// common keys by commonKeyLabel, own keys by formatKeyLabels or their words; skipped keys and keys
// that are no text give no entry. No formats (or none readable) give no entries.
QList<MetadataEntry> metadataEntriesOf(const std::optional<QList<MediaMetadataFormat>>& formats);
// The file's metadata in all its formats: the container's tags that stand for a common key (libav),
// then the file's own tags (TagLib's property names). Blocking: off the interface thread.
QList<MetadataEntry> loadAllMetadataItems(const QString& path);

// The format keys with labels of their own, and those never shown.
const QHash<QString, QString>& formatKeyLabels();
const QSet<QString>& skippedFormatKeys();
// The indexed attributes that tell a sound carries tags the index shows.
const QStringList& indexedAudioAttributeKeys();

// "creationDate" reads "Creation Date".
QString commonKeyLabel(const QString& key);
// The text of a trimmed value: ISO 8601 creation dates in UTC, ISO 6709 locations in degrees.
QString mediaRowText(const QString& key, const QString& value);
// Whether our readers find one of indexedAudioAttributeKeys in the file (the loading tasks'
// `hasIndexedAudioMetadata`: the whole media load runs off the interface thread, so the probe does
// too). Our readers read the file itself, so any file with such a tag answers true. Blocking.
bool hasIndexedAudioAttributes(const QUrl& url);
// The file's own tags (TagLib's property names), labelled.
QList<MetadataEntry> loadFormatMetadataEntries(const QString& path);

// The picture size a film shows (its display matrix's quarter turns applied); no value for a file
// without a picture. Throws MyError when the file cannot be read. Blocking: off the interface thread.
std::optional<QSizeF> videoPixelSize(const QUrl& url);
// A film's width over height for its player: 16/9 without a picture or a usable size. Throws as
// videoPixelSize does. Blocking: off the interface thread.
double videoAspectRatio(const QUrl& url);
// The proportions the panel's film player takes: the ratio held to 0.75 … 4, or 2 when the size
// could not be read (none); and the player's picture height for them, 273 points wide.
double videoPlayerAspect(std::optional<double> ratio);
double videoPlayerHeight(double aspect);

// A local file's rows, time and size: the common tags; without any, and when the file has none of
// the audio attributes, every item of loadAllMetadataItems. Blocking: off the interface thread.
MediaMetadataValues loadMediaMetadata(const QUrl& url);
// The same for an item anywhere: a device file is read from a private copy, removed afterwards.
// None when that copy cannot be made (said on standard output). Blocking: off the interface thread.
std::optional<MediaMetadataValues> loadItemMediaMetadata(const QUrl& url);
